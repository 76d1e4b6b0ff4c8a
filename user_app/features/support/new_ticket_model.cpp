/*
 * Backs the form for a new support ticket: it offers the catalog's courses as choices and sends
 * the ticket as a coroutine. _bind() links the catalog's signals and componentComplete() starts
 * watching it, once each; the destructor gives that watch back. sendTask() runs one send at a
 * time, cleans the texts, waits for the repository and then either sets the error text or
 * refreshes the ticket lists and announces the new id.
 */
#include "support/new_ticket_model.h"

#include "api/lms_repository.h"
#include "async_entry.h"
#include "providers.h"
#include "shell_providers.h"
#include "support/ticket_lists.h"
#include "text/plain_text_guard.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

namespace lms {

Q_DECLARE_LOGGING_CATEGORY(lcTickets)

NewTicketModel::NewTicketModel(QObject* parent) : QObject(parent) {}

// Built from C++, no QML engine calls the parser hooks, so the constructor runs both steps itself.
NewTicketModel::NewTicketModel(Providers& providers, QObject* parent) : QObject(parent) {
    _bind(&providers);
    componentComplete();
}

NewTicketModel::~NewTicketModel() {
    if (_watching && _providers)
        _providers->catalogProvider()->unwatch();
}

void NewTicketModel::classBegin() {
    _bind(Providers::of(this));
}

void NewTicketModel::componentComplete() {
    // _watching pairs one watch() with the one unwatch() in the destructor, even if this is called
    // twice.
    if (!_providers || _watching)
        return;
    _watching = true;
    _providers->catalogProvider()->watch();
}

void NewTicketModel::_bind(Providers* providers) {
    // The first Providers stays; a second bind would connect the catalog's signals twice.
    if (!providers || _providers)
        return;
    _providers = providers;
    CourseListEntry* catalog = providers->catalogProvider();
    connect(catalog, &AsyncEntryBase::stateChanged, this, &NewTicketModel::coursesChanged);
    connect(catalog, &AsyncEntryBase::valueChanged, this, &NewTicketModel::coursesChanged);
}

QVariantList NewTicketModel::courses() const {
    // The entry with id 0 is there before the catalog has loaded and after it failed, so a ticket
    // without a course can still be chosen.
    QVariantList out{QVariantMap{{QStringLiteral("title"), QStringLiteral("عمومی")}, {QStringLiteral("id"), 0}}};
    if (!_providers || !_providers->catalogProvider()->hasValue())
        return out;
    for (const Course& c : _providers->catalogProvider()->value().data)
        out.append(QVariantMap{{QStringLiteral("title"), c.title}, {QStringLiteral("id"), c.id}});
    return out;
}

bool NewTicketModel::coursesLoading() const {
    // A catalog that has a value counts as neither loading nor failed, even if it also reports an
    // error.
    return _providers && !_providers->catalogProvider()->hasValue() && !_providers->catalogProvider()->hasError();
}

bool NewTicketModel::coursesFailed() const {
    return _providers && !_providers->catalogProvider()->hasValue() && _providers->catalogProvider()->hasError();
}

QCoro::Task<> NewTicketModel::sendTask(QString subject, QString message, qint64 courseId) {
    if (!_providers || _busy)
        co_return;
    // The model can be destroyed while the request is running; self is checked after the wait,
    // before any member is touched.
    QPointer<NewTicketModel> self(this);
    Providers* providers = _providers;
    _busy = true;
    _error.clear();
    emit changed();
    const QString cleanSubject = PlainTextGuard::sanitize(subject, subjectMaxLength);
    const QString cleanBody = PlainTextGuard::sanitize(message);
    std::optional<qint64> course;
    // Ids of 0 or below leave the optional empty, which sends the ticket without a course.
    if (courseId > 0)
        course = courseId;
    std::optional<SupportTicket> ticket;
    std::exception_ptr failure;
    try {
        ticket = co_await providers->repositoryProvider()->createTicket(cleanSubject, cleanBody, course);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _busy = false;
    if (!ticket) {
        qCWarning(lcTickets) << "creating a ticket failed:" << failureDescription(failure);
        _error = failureMessage(failure);
        emit changed();
        co_return;
    }
    providers->studentTicketsProvider()->invalidate();
    providers->studentUnreadTicketsProvider()->invalidate();
    emit changed();
    emit created(ticket->id);
}

} // namespace lms
