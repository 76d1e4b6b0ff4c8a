/*
 * Reads a lesson note from JSON, leniently for the numbers and strictly for the texts.
 */
#include "models/lesson_note.h"

namespace lms {

namespace {

// Absent, null, unreadable and overflowing values all become 0; the text "42" gives 42.
qint64 noteInt(const Json& object, std::string_view key) {
    return json::plainInt(json::member(object, key)).value_or(0);
}

} // namespace

LessonNote LessonNote::decode(const Json& j) {
    json::requireObject(j, "note");
    LessonNote n;
    n.id = noteInt(j, "id");
    n.courseId = noteInt(j, "course_id");
    n.lessonId = noteInt(j, "lesson_id");
    n.positionSeconds = noteInt(j, "position_seconds");
    n.body = json::text(j, "body");
    n.courseTitle = json::optionalText(j, "course_title");
    n.lessonTitle = json::optionalText(j, "lesson_title");
    // Checked but not kept: a chapter title of the wrong type fails the note.
    json::optionalText(j, "fasl_title");
    return n;
}

std::optional<LessonNote> LessonNote::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

} // namespace lms
