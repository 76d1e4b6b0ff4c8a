/*
 * Decodes booked calls and free call slots, and prepares the slots for display. Slot times stay as
 * the texts that arrived; groupedByDay and timeOnly parse them anew on each call and convert to
 * local time, so both agree on the day and hour of a slot.
 */
#include "models/call_booking.h"

#include <QMap>

#include "text/bidi_isolate.h"
#include "text/jalali_format.h"

namespace lms {

CallBooking CallBooking::decode(const Json& j) {
    json::requireObject(j, "call booking");
    CallBooking b;
    const Json* startsAt = json::member(j, "starts_at");
    // The none test has to come first, because the pointer is dereferenced otherwise.
    b.startsAt = json::isNone(startsAt) ? QString() : json::textForm(*startsAt);
    b.status = json::text(j, "status", QStringLiteral("scheduled"));
    return b;
}

std::optional<CallBooking> CallBooking::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

CallSlotsPayload CallSlotsPayload::decode(const Json& j) {
    json::requireObject(j, "call slots");
    CallSlotsPayload p;
    // A null list leaves slotTexts empty, which is a valid payload with nothing to offer.
    if (const Json* list = json::optionalArray(j, "slots")) {
        p.slotTexts.reserve(qsizetype(list->size()));
        for (const Json& slot : *list)
            p.slotTexts.append(json::textForm(slot));
    }
    return p;
}

std::optional<CallSlotsPayload> CallSlotsPayload::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

QList<CallSlotDay> CallSlotsPayload::groupedByDay() const {
    QMap<QString, CallSlotDay> days; // ordered by key, which sorts like the date
    for (const QString& slot : slotTexts) {
        const std::optional<QDateTime> at = JalaliFormat::parseIso(slot);
        if (!at)
            continue;
        // The day is taken after the conversion: 22:30 UTC is already the next day at +03:30.
        const QDate local = at->toLocalTime().date();
        // Zero padding makes text order match date order. Without it, "2024-10-1" would sort
        // before "2024-9-30".
        const QString key = QStringLiteral("%1-%2-%3")
                                .arg(local.year(), 4, 10, QLatin1Char('0'))
                                .arg(local.month(), 2, 10, QLatin1Char('0'))
                                .arg(local.day(), 2, 10, QLatin1Char('0'));
        // The first slot of a day creates the entry and later ones find it; rewriting date and key
        // then stores the same values.
        CallSlotDay& day = days[key];
        day.date = local;
        day.key = key;
        // The original text is kept, not the parsed time, so it can still be passed to timeOnly.
        // Duplicates stay in the list.
        day.slotTexts.append(slot);
    }
    return days.values();
}

QString CallSlotsPayload::timeOnly(const QString& slot) {
    const std::optional<QDateTime> at = JalaliFormat::parseIso(slot);
    if (!at)
        return JalaliFormat::fromIso(slot);
    const QTime t = at->toLocalTime().time();
    return ltrIsolate(JalaliFormat::two(t.hour()) + u':' + JalaliFormat::two(t.minute()));
}

} // namespace lms
