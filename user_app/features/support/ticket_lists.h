#pragma once

#include "models/support_ticket.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace lms {

class LmsRepository;

// The tickets of one status filter ("active", "closed", "archived", "all") as a stream:
// loaded on the first watch, then again 12 seconds after each load finished. A failed load
// ends the stream until it is invalidated or watched again (by any page); the last watcher
// stops it and drops its list.
class TicketListStream : public QObject {
    Q_OBJECT
public:
    TicketListStream(LmsRepository* repository, QString filter, QObject* parent = nullptr);
    ~TicketListStream() override;

    const QString& filter() const { return _filter; }
    bool loading() const { return !_value && _error.isEmpty(); }
    const std::optional<QList<SupportTicket>>& value() const { return _value; }
    QString errorText() const { return _error; }
    bool running() const { return _running; }

    void watch();
    void unwatch();
    // Starts the stream again (behind the list on screen) when watched.
    void invalidate();

    void setInterval(std::chrono::milliseconds interval) { _interval = interval; }
    // The service's status for a filter: none for "active" and "all".
    static QString serviceStatus(const QString& filter);

signals:
    void changed();
    // The pause between two reads is over (or cut short).
    void _pauseOver();

private:
    QCoro::Task<> _loop(quint64 generation);

    LmsRepository* _repository;
    QString _filter;
    std::optional<QList<SupportTicket>> _value;
    QString _error;
    int _watchers = 0;
    quint64 _generation = 0;
    bool _running = false;
    std::chrono::milliseconds _interval{12000};
    QTimer _pause;
};

// studentTicketsProvider: one stream per filter value, made on first read.
class TicketListFamily : public QObject {
    Q_OBJECT
public:
    explicit TicketListFamily(LmsRepository* repository, QObject* parent = nullptr);

    TicketListStream* entry(const QString& filter);
    // Every stream loads again (the ticket pages call it after a change).
    void invalidate();
    void reset();
    void setInterval(std::chrono::milliseconds interval);

private:
    LmsRepository* _repository;
    QHash<QString, TicketListStream*> _streams;
    std::chrono::milliseconds _interval{12000};
};

} // namespace lms
