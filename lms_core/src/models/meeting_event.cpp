/*
 * Turns a meeting object from the service into a MeetingEvent. The fromJson wrapper gives an empty
 * optional where decode would throw, and startsAt stays raw text until startText formats it for
 * display.
 */
#include "models/meeting_event.h"

#include "text/jalali_format.h"

namespace lms {

MeetingEvent MeetingEvent::decode(const Json& j) {
    json::requireObject(j, "meeting");
    MeetingEvent m;
    m.title = json::text(j, "title");
    m.description = json::text(j, "description");
    m.meetingUrl = json::text(j, "meeting_url");
    m.startsAt = json::text(j, "starts_at");
    m.courseTitle = json::optionalText(j, "course_title");
    return m;
}

std::optional<MeetingEvent> MeetingEvent::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

QString MeetingEvent::startText() const {
    return JalaliFormat::fromIso(startsAt);
}

} // namespace lms
