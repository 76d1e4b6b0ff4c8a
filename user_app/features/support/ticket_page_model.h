#pragma once

#include "models/support_ticket.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class Providers;

// The ticket page: the thread, text and voice replies and the status actions. The ticket is
// loaded again silently whenever the shell's unread count changes.
class TicketPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(qint64 ticketId READ ticketId WRITE setTicketId NOTIFY ticketIdChanged)
    Q_PROPERTY(bool hasTicket READ hasTicket NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The first load's failure, shown in place of the ticket.
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    // The last failed action (or load) while the ticket is shown.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString subject READ subject NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(QString courseTitle READ courseTitle NOTIFY changed)
    Q_PROPERTY(bool canReply READ canReply NOTIFY changed)
    // One map per message: id, staff, sender, time, body, voice, voiceMs, voicePath.
    Q_PROPERTY(QVariantList messages READ messages NOTIFY changed)

public:
    explicit TicketPageModel(QObject* parent = nullptr);
    TicketPageModel(Providers& providers, qint64 ticketId, QObject* parent = nullptr);
    ~TicketPageModel() override;

    qint64 ticketId() const { return _ticketId; }
    void setTicketId(qint64 id);
    bool hasTicket() const { return _ticket.has_value(); }
    bool loading() const { return !_ticket && _loadError.isEmpty(); }
    QString loadError() const { return _ticket ? QString() : _loadError; }
    QString errorText() const { return _ticket ? _error : QString(); }
    bool busy() const { return _busy; }
    const std::optional<SupportTicket>& ticket() const { return _ticket; }
    QString subject() const { return _ticket ? _ticket->subject : QString(); }
    QString statusLabel() const { return _ticket ? _ticket->statusLabel() : QString(); }
    QColor statusColor() const { return _ticket ? _ticket->statusColor() : QColor(); }
    QString courseTitle() const { return _ticket ? _ticket->courseTitle.value_or(QString()).trimmed() : QString(); }
    bool canReply() const { return _ticket && _ticket->canReply(); }
    QVariantList messages() const;
    int silentLoads() const { return _silentLoads; }

    // Text reply: nothing is sent when the cleaned text is empty. Emits replySent on success.
    Q_INVOKABLE void sendText(const QString& text) { sendTextTask(text); }
    // A recorded file and its length; the text field's content goes with it as its caption.
    Q_INVOKABLE void sendVoice(const QString& file, qint64 durationMs, const QString& text) {
        sendVoiceTask(file, durationMs, text);
    }
    // "open", "closed" or "archived".
    Q_INVOKABLE void setStatus(const QString& status) { setStatusTask(status); }

    QCoro::Task<> loadTask(bool silent);
    QCoro::Task<bool> sendTextTask(QString text);
    QCoro::Task<bool> sendVoiceTask(QString file, qint64 durationMs, QString text);
    QCoro::Task<> setStatusTask(QString status);

    void classBegin() override;
    void componentComplete() override;

signals:
    void ticketIdChanged();
    void changed();
    // A reply went out: the page empties its field.
    void replySent();

private:
    void _bind(Providers* providers);
    void _start();
    void _changedOnService();
    void _setBusy(bool busy, const QString& error = {});

    Providers* _providers = nullptr;
    qint64 _ticketId = 0;
    bool _started = false;
    std::optional<SupportTicket> _ticket;
    QString _loadError;
    QString _error;
    bool _busy = false;
    int _lastUnread = 0;
    int _silentLoads = 0;
};

} // namespace lms
