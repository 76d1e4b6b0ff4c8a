/*
 * Turns the progress of a course or lesson into the texts and flags that rows, the progress card
 * and lesson marks show. One resume test, a continue lesson with enough seconds behind it, serves
 * both the row subtitle and the card, and in both it outranks the percentage. The functions keep
 * no state between calls.
 */
#include "library/progress_views.h"

#include "text/progress_format.h"

#include <QStringList>

#include <algorithm>

namespace lms {

namespace {

bool inResumeState(const Course& course) {
    // Both parts are needed: a lesson id without enough seconds is no resume. With a minimum of 5,
    // second 4 fails and second 5 passes.
    return course.continueLessonId && course.continuePositionSeconds >= ProgressFormat::resumeMinSeconds;
}

QString resumeText(const Course& course) {
    QStringList parts{ProgressFormat::continueFrom(course.continuePositionSeconds)};
    if (course.continueLessonTitle && !course.continueLessonTitle->isEmpty())
        parts << *course.continueLessonTitle;
    return parts.join(QStringLiteral(" · "));
}

} // namespace

QString libraryCourseSubtitle(const Course& course) {
    QStringList parts{ProgressFormat::courseProgressLine(course.completedLessonCount, course.lessonCount,
                                                         course.progressPercent)};
    // Resume is tested first, so a course at 100 percent with a lesson stopped at second 40 still
    // offers that lesson, not the completed text.
    if (inResumeState(course))
        parts << resumeText(course);
    else if (course.progressPercent <= 0)
        parts << QStringLiteral("شروع دوره");
    else if (course.progressPercent < 100)
        parts << QStringLiteral("ادامه تماشا");
    else
        parts << QStringLiteral("تکمیل‌شده");
    return parts.join(QStringLiteral(" · "));
}

QVariantMap CourseProgressSummaryView::toMap() const {
    return {{QStringLiteral("visible"), visible},           {QStringLiteral("resume"), resume},
            {QStringLiteral("percent"), percent},           {QStringLiteral("percentLabel"), percentLabel},
            {QStringLiteral("progressLine"), progressLine}, {QStringLiteral("resumeLine"), resumeLine},
            {QStringLiteral("hasButton"), hasButton},       {QStringLiteral("buttonLabel"), buttonLabel}};
}

CourseProgressSummaryView courseProgressSummary(const Course& course) {
    CourseProgressSummaryView v;
    // The lesson list counts too, so an owned course whose lessonCount is 0 but which carries
    // lessons still gets a card.
    v.visible = course.hasPurchase && (course.lessonCount > 0 || !course.flatLessons().isEmpty());
    if (!v.visible)
        return v;
    v.resume = inResumeState(course);
    // Kept within 0 to 100: 120 becomes 100 and -3 becomes 0.
    v.percent = std::clamp<qint64>(course.progressPercent, 0, 100);
    v.percentLabel = ProgressFormat::percentLabel(course.progressPercent);
    v.progressLine = ProgressFormat::courseProgressLine(course.completedLessonCount, course.lessonCount,
                                                        course.progressPercent);
    if (v.resume)
        v.resumeLine = resumeText(course);
    v.hasButton = course.primaryActionLesson().has_value();
    if (v.resume)
        v.buttonLabel = QStringLiteral("ادامه دوره");
    else if (course.progressPercent < 1)
        v.buttonLabel = QStringLiteral("شروع دوره");
    else
        v.buttonLabel = QStringLiteral("ادامه تماشا");
    return v;
}

LessonTrailingKind lessonProgressTrailing(const Lesson& lesson, bool playable) {
    // Completed comes before the playable test, so a finished lesson keeps its mark even when it
    // can't be played.
    if (lesson.isCompleted)
        return LessonTrailingKind::completed;
    if (!playable)
        return LessonTrailingKind::locked;
    if (ProgressFormat::canResume(lesson.durationSeconds, lesson.isCompleted, lesson.positionSeconds))
        return LessonTrailingKind::resume;
    return LessonTrailingKind::play;
}

QString trailingName(LessonTrailingKind kind) {
    switch (kind) {
    case LessonTrailingKind::completed:
        return QStringLiteral("done");
    case LessonTrailingKind::locked:
        return QStringLiteral("lock");
    case LessonTrailingKind::resume:
        return QStringLiteral("resume");
    case LessonTrailingKind::play:
        // Play shares the final return, which also answers for a value outside the enum.
        break;
    }
    return QStringLiteral("play");
}

} // namespace lms
