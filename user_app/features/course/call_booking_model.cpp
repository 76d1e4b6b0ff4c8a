/*
 * Loads, offers and books call slots for one course through coroutines started from QML.
 * classBegin fetches the repository, and loading waits until componentComplete has run and the
 * course id is positive. The tasks share _loading: picking and booking refuse to start while it is
 * set, but a new load may overtake an older one. Load failures become the card's error text, while
 * picker and booking failures go out as notices. A successful booking ends with a reload, so the
 * booked time comes from the service.
 */
#include "course/call_booking_model.h"

#include "api/lms_repository.h"
#include "async_entry.h"
#include "providers.h"
#include "text/jalali_format.h"

#include <QPointer>
#include <QVariantMap>

namespace lms {

namespace {

const QString kNoFreeSlot = QStringLiteral("برای این روز ساعت آزادی ثبت نشده است.");

} // namespace

CallBookingCardModel::CallBookingCardModel(QObject* parent) : QObject(parent) {}

CallBookingCardModel::CallBookingCardModel(Providers& providers, QObject* parent) : QObject(parent) {
    _providers = &providers;
    _repository = providers.repositoryProvider();
}

void CallBookingCardModel::classBegin() {
    _providers = Providers::of(this);
    _repository = _providers ? _providers->repositoryProvider() : nullptr;
}

// QML assigns the initial properties before this call, and setCourseId leaves the first load to
// it. An id of 7 set at creation is thus loaded once, not twice.
void CallBookingCardModel::componentComplete() {
    _complete = true;
    if (_courseId > 0)
        load();
}

void CallBookingCardModel::setCourseId(qint64 id) {
    if (id == _courseId)
        return;
    _courseId = id;
    // The old course's booking must not show while the new one loads.
    _bookedAt.reset();
    emit courseIdChanged();
    emit changed();
    if (_complete && id > 0)
        load();
}

QString CallBookingCardModel::bookedTime() const {
    return _bookedAt ? JalaliFormat::fromIso(*_bookedAt) : QString();
}

void CallBookingCardModel::_setLoading(bool loading) {
    if (loading == _loading)
        return;
    _loading = loading;
    emit changed();
}

QVariantList CallBookingCardModel::daysForPicker(const QList<CallSlotDay>& days) {
    QVariantList out;
    for (const CallSlotDay& day : days) {
        QVariantList times;
        for (const QString& slot : day.slotTexts)
            times.append(QVariantMap{{QStringLiteral("text"), slot},
                                     {QStringLiteral("time"), CallSlotsPayload::timeOnly(slot)}});
        out.append(QVariantMap{
            {QStringLiteral("key"), day.key},
            // Only digits and a date: a right-to-left mark keeps the date first in reading order.
            {QStringLiteral("label"), QChar(0x200F) + JalaliFormat::day(day.date) + QStringLiteral(" · ") +
                                          QString::number(day.slotTexts.size())},
            {QStringLiteral("slots"), times}});
    }
    return out;
}

QCoro::Task<> CallBookingCardModel::loadTask() {
    if (!_repository || _courseId <= 0)
        co_return;
    QPointer<CallBookingCardModel> self(this);
    // A reply is dropped when its number is no longer the latest. Switching from course 7 to 8
    // during the first request gives numbers 1 and 2; reply 1 then leaves _loading set for load 2
    // to clear.
    const quint64 generation = ++_loadGeneration;
    const qint64 courseId = _courseId;
    // Set directly, since _setLoading stays silent when a load is already running, and the cleared
    // error still has to be announced.
    _loading = true;
    _error.clear();
    emit changed();
    std::exception_ptr failure;
    QList<CallBooking> bookings;
    try {
        bookings = co_await _repository->myCourseCallBookings(courseId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != _loadGeneration)
        co_return;
    _loading = false;
    if (failure) {
        // A failed reload keeps the booking found earlier.
        _error = failureMessage(failure);
    } else {
        _bookedAt.reset();
        for (const CallBooking& b : bookings)
            if (b.isScheduled()) {
                _bookedAt = b.startsAt;
                break;
            }
    }
    emit changed();
}

QCoro::Task<> CallBookingCardModel::openPickerTask() {
    if (!_repository || _courseId <= 0 || _loading)
        co_return;
    QPointer<CallBookingCardModel> self(this);
    _setLoading(true);
    std::exception_ptr failure;
    CallSlotsPayload payload;
    try {
        payload = co_await _repository->courseCallSlots(_courseId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the signals below, so a handler may call book() at once; bookTask refuses
    // while _loading is set.
    _setLoading(false);
    if (failure) {
        emit notice(failureMessage(failure));
        co_return;
    }
    const QList<CallSlotDay> days = payload.groupedByDay();
    if (days.isEmpty()) {
        emit notice(kNoFreeSlot);
        co_return;
    }
    emit pickerReady(daysForPicker(days));
}

// The slot is a copy because book() passes on a reference, which may be gone once the request
// suspends.
QCoro::Task<> CallBookingCardModel::bookTask(QString slot) {
    if (!_repository || _courseId <= 0 || slot.isEmpty() || _loading)
        co_return;
    QPointer<CallBookingCardModel> self(this);
    _setLoading(true);
    std::exception_ptr failure;
    try {
        co_await _repository->bookCourseCall(_courseId, slot);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _setLoading(false);
    if (failure) {
        emit notice(failureMessage(failure));
        co_return;
    }
    emit notice(QStringLiteral("زمان تماس ثبت شد."));
    co_await loadTask();
}

} // namespace lms
