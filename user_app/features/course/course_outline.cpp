/*
 * Turns a course and its lessons into the texts and maps the page draws, without keeping any
 * state. courseOutline walks chapters and lessons and calls the smaller helpers for titles,
 * counts, subtitles and lock states. QML reads the resulting maps by key, so renaming a key here
 * means changing the page as well.
 */
#include "course/course_outline.h"

#include "catalog/course_browse.h"
#include "library/progress_views.h"
#include "text/progress_format.h"
#include "text/toman_format.h"

#include <QStringList>

namespace lms {

// A free lesson counts as open even when isUnlocked is false.
bool lessonLocked(const Lesson& lesson) {
    return !lesson.isUnlocked && !lesson.isFree;
}

// Recognised by the Persian word for instalment inside the lock reason, so it depends on the
// wording of that text. A reason without the word makes the lesson an ordinary locked one.
bool lessonLockedByInstalment(const Lesson& lesson) {
    return lessonLocked(lesson) && lesson.lockReasonText().contains(QStringLiteral("قسط"));
}

QString courseHeroMetaLine(const Course& course) {
    return courseCountsLine(course, QStringLiteral(" ساعت"));
}

// Only an exact 0 gives the free text; other amounts go through the toman format.
QString payableLabel(qint64 payableToman) {
    if (payableToman == 0)
        return QStringLiteral("رایگان با کد تخفیف");
    return TomanFormat::labeled(payableToman);
}

// The number is the chapter's sortOrder, not its place in the list, so gaps in the order show up
// in the titles.
QString faslHeaderTitle(const Fasl& fasl) {
    return QStringLiteral("فصل ") + QString::number(fasl.sortOrder) + QStringLiteral(": ") + fasl.title;
}

// With 2 of 5 lessons completed this gives "2/5", and with none completed "0/5".
QString faslLessonCount(const Fasl& fasl) {
    if (fasl.lessons.isEmpty())
        return QString();
    qsizetype done = 0;
    for (const Lesson& l : fasl.lessons)
        done += l.isCompleted ? 1 : 0;
    return QString::number(done) + u'/' + QString::number(fasl.lessons.size());
}

// The parts keep a fixed order: completed, resume point, percent, free, lock reason, duration. An
// unfinished free lesson at 40 percent with nothing to resume shows its percent, the free label
// and its length. A completed lesson leaves the percent out.
QString lessonSubtitle(const Lesson& lesson, bool coursePurchased) {
    QStringList parts;
    if (lesson.isCompleted)
        parts << QStringLiteral("تکمیل‌شده");
    if (lesson.canResume())
        parts << ProgressFormat::continueFrom(lesson.positionSeconds);
    if (!lesson.isCompleted && lesson.progressPercent > 0)
        parts << ProgressFormat::percentLabel(lesson.progressPercent);
    if (lesson.isFree)
        parts << QStringLiteral("رایگان");
    // The lesson's own reason comes first. Without one, a buyer reads just "locked", and others
    // are told to buy the course.
    if (lessonLocked(lesson)) {
        const QString reason = lesson.lockReasonText();
        if (!reason.trimmed().isEmpty())
            parts << reason;
        else
            parts << (coursePurchased ? QStringLiteral("قفل")
                                      : QStringLiteral("برای دیدن این درس دوره را بخرید."));
    }
    if (lesson.durationSeconds > 0)
        parts << ProgressFormat::clock(lesson.durationSeconds);
    // Blank parts are dropped before joining, so the line has no doubled or dangling separators.
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p;
    return kept.join(QStringLiteral(" · "));
}

// Chapters and lessons keep the order of the course. The values are plain data, which lets
// OutlineListModel compare an old and a new chapter and update just the changed rows.
QVariantList courseOutline(const Course& course) {
    QVariantList chapters;
    for (const Fasl& f : course.fasls) {
        QVariantList lessons;
        for (const Lesson& l : f.lessons) {
            const bool playable = l.isPlayable();
            // Gets the playable flag computed above, so the trailing mark and the "playable" key
            // agree.
            const LessonTrailingKind trailing = lessonProgressTrailing(l, playable);
            lessons << QVariantMap{
                {QStringLiteral("id"), l.id},
                {QStringLiteral("sortOrder"), l.sortOrder},
                {QStringLiteral("title"), l.title},
                {QStringLiteral("subtitle"), lessonSubtitle(l, course.hasPurchase)},
                {QStringLiteral("completed"), l.isCompleted},
                {QStringLiteral("playable"), playable},
                {QStringLiteral("instalmentLocked"), lessonLockedByInstalment(l)},
                {QStringLiteral("coverUrl"), l.coverUrlText()},
                {QStringLiteral("progressPercent"), l.progressPercent},
                {QStringLiteral("showProgress"), !l.isCompleted && l.progressPercent > 0},
                {QStringLiteral("bookmarked"), course.bookmarkedLessonIds.contains(l.id)},
                {QStringLiteral("trailing"), trailingName(trailing)},
                {QStringLiteral("percentLabel"), ProgressFormat::percentLabel(l.progressPercent)},
                {QStringLiteral("description"), l.description.trimmed()},
            };
        }
        chapters << QVariantMap{
            {QStringLiteral("id"), f.id},
            {QStringLiteral("title"), faslHeaderTitle(f)},
            {QStringLiteral("countText"), faslLessonCount(f)},
            {QStringLiteral("bookmarked"), course.bookmarkedFaslIds.contains(f.id)},
            {QStringLiteral("description"), f.description.trimmed()},
            {QStringLiteral("lessons"), lessons},
        };
    }
    return chapters;
}

} // namespace lms
