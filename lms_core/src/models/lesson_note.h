#pragma once

#include <QString>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// A time-stamped note on a lesson.
struct LessonNote {
    qint64 id = 0;
    qint64 courseId = 0;
    qint64 lessonId = 0;
    qint64 positionSeconds = 0;
    QString body;
    std::optional<QString> courseTitle;
    std::optional<QString> lessonTitle;

    // Integers are read without digit normalisation (unreadable gives 0); a present
    // "body", "course_title", "lesson_title" or "fasl_title" that is not a text fails.
    static std::optional<LessonNote> fromJson(const Json& json, QString* error = nullptr);
    static LessonNote decode(const Json& json); // throws DecodeError

    friend bool operator==(const LessonNote&, const LessonNote&) = default;
};

} // namespace lms
