#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// A teacher call the student booked.
struct CallBooking {
    QString startsAt; // ISO-8601 text as the service sent it; "" when missing
    QString status;

    bool isScheduled() const { return status == u"scheduled"; }

    static std::optional<CallBooking> fromJson(const Json& json, QString* error = nullptr);
    static CallBooking decode(const Json& json); // throws DecodeError
    friend bool operator==(const CallBooking&, const CallBooking&) = default;
};

// Free slots of one local day, in the order the service sent them.
struct CallSlotDay {
    QDate date;
    QString key;           // yyyy-MM-dd
    QStringList slotTexts; // "slots" is a Qt keyword
    friend bool operator==(const CallSlotDay&, const CallSlotDay&) = default;
};

// The free call slots the service offers (start times as ISO-8601 texts).
struct CallSlotsPayload {
    QStringList slotTexts; // "slots" is a Qt keyword

    // Slots grouped by local day, days ascending; unreadable texts are left out.
    QList<CallSlotDay> groupedByDay() const;
    // "HH:mm" of a slot in local time; an unreadable text comes back unchanged.
    static QString timeOnly(const QString& slot);

    static std::optional<CallSlotsPayload> fromJson(const Json& json, QString* error = nullptr);
    static CallSlotsPayload decode(const Json& json); // throws DecodeError
    friend bool operator==(const CallSlotsPayload&, const CallSlotsPayload&) = default;
};

} // namespace lms
