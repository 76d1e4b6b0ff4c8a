#pragma once

#include <QString>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// A live online session scheduled for the student.
struct MeetingEvent {
    QString title;
    QString description;
    QString meetingUrl;
    QString startsAt; // ISO-8601 text; "" when missing
    std::optional<QString> courseTitle;

    // Jalali date and time of the start, "—" when there is none.
    QString startText() const;

    static std::optional<MeetingEvent> fromJson(const Json& json, QString* error = nullptr);
    static MeetingEvent decode(const Json& json); // throws DecodeError
    friend bool operator==(const MeetingEvent&, const MeetingEvent&) = default;
};

} // namespace lms
