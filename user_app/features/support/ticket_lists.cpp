/*
 * Polls the service for ticket lists, with one coroutine loop per filter shared by the pages that
 * watch it. watch() and unwatch() count the watchers: the first starts _loop(), the last ends it.
 * A loop cannot be cancelled from outside, so each one carries the value _generation had at its
 * start and returns after a wait if the number has moved on. TicketListFamily creates the streams
 * on demand, owns them as child objects and passes invalidation and the interval on to them.
 */
#include "support/ticket_lists.h"

#include "api/lms_repository.h"
#include "async_entry.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>

namespace lms {

Q_LOGGING_CATEGORY(lcTickets, "lms.tickets")

TicketListStream::TicketListStream(LmsRepository* repository, QString filter, QObject* parent)
    : QObject(parent), _repository(repository), _filter(std::move(filter)) {
    _pause.setSingleShot(true);
    connect(&_pause, &QTimer::timeout, this, [this] { emit _pauseOver(); });
}

TicketListStream::~TicketListStream() {
    // A loop waiting between reads ends now: there may be no event loop left to wake it.
    ++_generation;
    // self is still set inside this destructor, so it is the raised generation that makes the
    // woken loop return instead of reading again.
    if (_pause.isActive()) {
        _pause.stop();
        emit _pauseOver();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

QString TicketListStream::serviceStatus(const QString& filter) {
    if (filter == QLatin1String("closed") || filter == QLatin1String("archived"))
        return filter;
    return {};
}

void TicketListStream::watch() {
    // A page opened over a failed load tries again, even while the old page is still there.
    if ((++_watchers == 1 || !_error.isEmpty()) && !_running) {
        _error.clear();
        _loop(++_generation);
    }
}

void TicketListStream::unwatch() {
    // An unwatch() without a matching watch() is ignored, so the count never goes below zero.
    if (_watchers == 0 || --_watchers > 0)
        return;
    // Nobody shows it: stop polling and forget the list.
    ++_generation;
    // The outdated loop returns without clearing _running; left true, it would keep the next
    // watch() from starting a loop.
    _running = false;
    _value.reset();
    _error.clear();
    emit changed();
}

void TicketListStream::invalidate() {
    ++_generation;
    _running = false;
    // While watched, the old list stays in _value until the new read ends, so loading() stays
    // false if a list was there.
    if (_watchers > 0) {
        _error.clear();
        emit changed();
        _loop(++_generation);
    } else {
        _value.reset();
        _error.clear();
    }
}

QCoro::Task<> TicketListStream::_loop(quint64 generation) {
    QPointer<TicketListStream> self(this);
    _running = true;
    const QString serviceFilter = serviceStatus(_filter);
    // "active" and "all" both ask without a status and get the same reply; "active" is narrowed
    // down below.
    std::optional<QString> status;
    if (!serviceFilter.isEmpty())
        status = serviceFilter;
    while (true) {
        std::optional<QList<SupportTicket>> list;
        std::exception_ptr failure;
        try {
            list = co_await _repository->studentTickets(status);
        } catch (...) {
            failure = std::current_exception();
        }
        // A reply to an outdated request is thrown away: started as generation 3, it is ignored
        // once unwatch() has made it 4.
        if (!self || generation != _generation)
            co_return;
        if (!list) {
            qCWarning(lcTickets) << "ticket list failed:" << failureDescription(failure);
            _error = failureMessage(failure);
            // A failed poll also drops the list already shown, and the loop ends here without a
            // retry of its own.
            _value.reset();
            _running = false;
            emit changed();
            co_return;
        }
        if (_filter == QLatin1String("active")) {
            QList<SupportTicket> active;
            for (const SupportTicket& t : *list)
                if (t.status == u"open" || t.status == u"answered")
                    active.append(t);
            list = std::move(active);
        }
        _value = std::move(list);
        _error.clear();
        emit changed();
        // The pause starts after the reply, so reads of one loop never overlap: with 12 seconds
        // and a reply that takes 3, they begin about 15 seconds apart.
        _pause.start(_interval);
        co_await qCoro(this, &TicketListStream::_pauseOver);
        // An outdated loop may still be waiting here; it wakes with the next signal of the shared
        // timer and leaves.
        if (!self || generation != _generation)
            co_return;
    }
}

TicketListFamily::TicketListFamily(LmsRepository* repository, QObject* parent)
    : QObject(parent), _repository(repository) {}

TicketListStream* TicketListFamily::entry(const QString& filter) {
    auto it = _streams.find(filter);
    if (it != _streams.end())
        return *it;
    auto* stream = new TicketListStream(_repository, filter, this);
    stream->setInterval(_interval);
    _streams.insert(filter, stream);
    return stream;
}

void TicketListFamily::invalidate() {
    for (TicketListStream* s : std::as_const(_streams))
        s->invalidate();
}

void TicketListFamily::reset() {
    invalidate();
}

void TicketListFamily::setInterval(std::chrono::milliseconds interval) {
    _interval = interval;
    // A pause already running keeps its old length; the new interval counts from the next one.
    for (TicketListStream* s : std::as_const(_streams))
        s->setInterval(interval);
}

} // namespace lms
