#pragma once

#include "models/course.h"

#include <QString>
#include <QVariantMap>

namespace lms {

// The subtitle of a course row in the library: progress, then where to go on.
QString libraryCourseSubtitle(const Course& course);

// What the progress card on a course page shows.
struct CourseProgressSummaryView {
    bool visible = false; // owned and at least one lesson
    bool resume = false;  // a continue lesson at 5 s or more
    qint64 percent = 0;
    QString percentLabel;
    QString progressLine;
    QString resumeLine; // empty outside the resume state
    bool hasButton = false;
    QString buttonLabel;

    QVariantMap toMap() const;
};
CourseProgressSummaryView courseProgressSummary(const Course& course);

// The mark at the end of a lesson row.
enum class LessonTrailingKind { completed, locked, resume, play };
LessonTrailingKind lessonProgressTrailing(const Lesson& lesson, bool playable);
// The QML name of a trailing kind: "done", "lock", "resume" or "play".
QString trailingName(LessonTrailingKind kind);

} // namespace lms
