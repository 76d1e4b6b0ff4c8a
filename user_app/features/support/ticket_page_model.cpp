/*
 * Keeps one support ticket on screen: loads it, sends text and voice replies and changes its
 * status. _start() takes the unread count as a baseline, watches the poller and begins the first
 * load; later changes of the count load the ticket again silently. The tasks share a pattern:
 * check the preconditions, await the repository, make sure the model still exists, then store the
 * ticket or the error and emit changed. _busy lets one reply or status change run at a time, while
 * loads neither check nor set it. After a success, _changedOnService() refreshes the ticket lists
 * and the unread count.
 */
#include "support/ticket_page_model.h"

#include "api/lms_repository.h"
#include "async_entry.h"
#include "providers.h"
#include "shell_providers.h"
#include "support/ticket_lists.h"
#include "text/jalali_format.h"
#include "text/plain_text_guard.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

namespace lms {

Q_DECLARE_LOGGING_CATEGORY(lcTickets)

TicketPageModel::TicketPageModel(QObject* parent) : QObject(parent) {}

TicketPageModel::TicketPageModel(Providers& providers, qint64 ticketId, QObject* parent)
    : QObject(parent), _ticketId(ticketId) {
    // _ticketId is already set in the initializer list, which matters because componentComplete()
    // starts loading at once.
    _bind(&providers);
    componentComplete();
}

TicketPageModel::~TicketPageModel() {
    // Only a started model holds a watch on the poller, so only then is there one to give back.
    if (_started && _providers)
        _providers->studentUnreadTicketsProvider()->unwatch();
}

void TicketPageModel::classBegin() {
    _bind(Providers::of(this));
}

// QML has assigned the initial properties by now, so the first load uses the ticketId the page was
// given.
void TicketPageModel::componentComplete() {
    _start();
}

void TicketPageModel::setTicketId(qint64 id) {
    if (id == _ticketId)
        return;
    _ticketId = id;
    emit ticketIdChanged();
}

void TicketPageModel::_bind(Providers* providers) {
    if (!providers || _providers)
        return;
    _providers = providers;
}

void TicketPageModel::_start() {
    if (!_providers || _started)
        return;
    _started = true;
    UnreadTicketsPoller* unread = _providers->studentUnreadTicketsProvider();
    // Read before connecting, as the value later signals are compared with: from a baseline of 2,
    // a signal with 2 does nothing and one with 3 loads the ticket.
    _lastUnread = unread->count();
    connect(unread, &UnreadTicketsPoller::countChanged, this, [this, unread] {
        const int count = unread->count();
        if (count == _lastUnread)
            return;
        _lastUnread = count;
        ++_silentLoads;
        loadTask(true);
    });
    unread->watch();
    loadTask(false);
}

// Needs _providers to be set; the tasks that call it have checked that. If the refresh changes the
// unread count, a silent load follows and comes back here; the chain ends once the count equals
// _lastUnread.
void TicketPageModel::_changedOnService() {
    _providers->studentTicketsProvider()->invalidate();
    _providers->studentUnreadTicketsProvider()->invalidate();
}

// Both fields change under one signal. Starting an action with the default argument also clears
// the previous action's error.
void TicketPageModel::_setBusy(bool busy, const QString& error) {
    _busy = busy;
    _error = error;
    emit changed();
}

QVariantList TicketPageModel::messages() const {
    QVariantList out;
    if (!_ticket)
        return out;
    for (const SupportMessage& m : _ticket->messages) {
        // Staff messages get the support label whatever their userName is. For others the trimmed
        // name is used, and a missing name or one of spaces falls back to the general student
        // label.
        const QString sender = m.isStaff ? QStringLiteral("پشتیبانی")
                                         : (m.userName && !m.userName->trimmed().isEmpty()
                                                ? m.userName->trimmed()
                                                : QStringLiteral("دانشجو"));
        // voiceMs is -1 when no length is known, which keeps it apart from a real 0; voicePath is
        // empty unless the message has a voice recording.
        out.append(QVariantMap{
            {QStringLiteral("id"), m.id},
            {QStringLiteral("staff"), m.isStaff},
            {QStringLiteral("sender"), sender},
            {QStringLiteral("time"), m.createdAt ? JalaliFormat::fromIso(*m.createdAt) : QString()},
            {QStringLiteral("body"), m.body},
            {QStringLiteral("voice"), m.hasVoice},
            {QStringLiteral("voiceMs"), m.voiceDurationMs ? *m.voiceDurationMs : qint64(-1)},
            {QStringLiteral("voicePath"), m.hasVoice ? LmsRepository::ticketVoiceStreamPath(_ticket->id, m.id)
                                                      : QString()}});
    }
    return out;
}

QCoro::Task<> TicketPageModel::loadTask(bool silent) {
    if (!_providers)
        co_return;
    // Closing the page can destroy the model during the wait; self tells whether members may still
    // be used.
    QPointer<TicketPageModel> self(this);
    Providers* providers = _providers;
    std::optional<SupportTicket> ticket;
    std::exception_ptr failure;
    try {
        ticket = co_await providers->repositoryProvider()->studentTicket(_ticketId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!ticket) {
        // A failed silent load leaves the ticket and the error text as they are, because the user
        // did not ask for it.
        if (silent)
            co_return;
        qCWarning(lcTickets) << "loading ticket" << _ticketId << "failed:" << failureDescription(failure);
        // Both are set because the accessors choose by state: loadError() shows the text while
        // there is no ticket, errorText() when one is already shown.
        _loadError = _error = failureMessage(failure);
        emit changed();
        co_return;
    }
    _ticket = std::move(ticket);
    _error.clear();
    _loadError.clear();
    emit changed();
    _changedOnService();
}

QCoro::Task<bool> TicketPageModel::sendTextTask(QString text) {
    // Cleaned before the checks, so that a text with nothing left after cleaning is not sent and
    // _busy is never set for it.
    const QString body = PlainTextGuard::sanitize(text);
    if (!_providers || _busy || !_ticket || body.isEmpty())
        co_return false;
    QPointer<TicketPageModel> self(this);
    Providers* providers = _providers;
    _setBusy(true);
    std::optional<SupportTicket> ticket;
    std::exception_ptr failure;
    try {
        ticket = co_await providers->repositoryProvider()->replyTicket(_ticketId, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!ticket) {
        qCWarning(lcTickets) << "reply failed:" << failureDescription(failure);
        _setBusy(false, failureMessage(failure));
        co_return false;
    }
    // The reply call returns the ticket, so the thread is updated without another load.
    _ticket = std::move(ticket);
    _setBusy(false);
    emit replySent();
    _changedOnService();
    co_return true;
}

QCoro::Task<bool> TicketPageModel::sendVoiceTask(QString file, qint64 durationMs, QString text) {
    if (!_providers || _busy || !_ticket)
        co_return false;
    QPointer<TicketPageModel> self(this);
    Providers* providers = _providers;
    _setBusy(true);
    // Unlike in sendTextTask(), an empty text does not stop the send, since the recording is the
    // message.
    const QString body = PlainTextGuard::sanitize(text);
    std::exception_ptr failure;
    try {
        co_await providers->repositoryProvider()->replyTicketVoice(_ticketId, file, durationMs, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    // This call yields no ticket, so success is simply the absence of an exception.
    if (failure) {
        qCWarning(lcTickets) << "voice reply failed:" << failureDescription(failure);
        _setBusy(false, failureMessage(failure));
        co_return false;
    }
    _setBusy(false);
    emit replySent();
    // Fetches the thread with the new message and refreshes the lists through loadTask(). The
    // result is true even if this load fails, because the reply has gone out; no member is used
    // afterwards, so the model may be gone by then.
    co_await loadTask(false);
    co_return true;
}

QCoro::Task<> TicketPageModel::setStatusTask(QString status) {
    if (!_providers || _busy || !_ticket)
        co_return;
    QPointer<TicketPageModel> self(this);
    Providers* providers = _providers;
    _setBusy(true);
    std::optional<SupportTicket> ticket;
    std::exception_ptr failure;
    try {
        ticket = co_await providers->repositoryProvider()->studentUpdateTicketStatus(_ticketId, status);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!ticket) {
        qCWarning(lcTickets) << "status change failed:" << failureDescription(failure);
        _setBusy(false, failureMessage(failure));
        co_return;
    }
    // The returned ticket replaces the old one before changed is emitted, so the status label, its
    // color and canReply() switch together.
    _ticket = std::move(ticket);
    _setBusy(false);
    _changedOnService();
}

} // namespace lms
