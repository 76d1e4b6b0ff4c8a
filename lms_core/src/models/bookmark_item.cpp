/*
 * Reads bookmarks from JSON and builds the texts shown for them. A single test, whether kind is
 * "lesson", decides which title displayTitle picks and which parts subtitle joins; any other kind
 * is treated as a chapter. The text methods work from the decoded fields alone and change nothing.
 */
#include "models/bookmark_item.h"

#include <QStringList>

#include "text/bidi_isolate.h"
#include "text/jalali_format.h"

namespace lms {

BookmarkItem BookmarkItem::decode(const Json& j) {
    json::requireObject(j, "bookmark");
    BookmarkItem b;
    // A record without a kind counts as a lesson, and that steers both display texts.
    b.kind = json::text(j, "kind", QStringLiteral("lesson"));
    b.courseId = jsonInt(json::member(j, "course_id"));
    b.faslId = json::optionalInt(j, "fasl_id");
    b.lessonId = json::optionalInt(j, "lesson_id");
    b.positionSeconds = jsonInt(json::member(j, "position_seconds"));
    b.courseTitle = json::optionalText(j, "course_title");
    b.faslTitle = json::optionalText(j, "fasl_title");
    b.lessonTitle = json::optionalText(j, "lesson_title");
    return b;
}

std::optional<BookmarkItem> BookmarkItem::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

QString BookmarkItem::displayTitle() const {
    const std::optional<QString>& title = isLesson() ? lessonTitle : faslTitle;
    // An empty title is treated like a missing one, so a row is never blank.
    if (title && !title->isEmpty())
        return *title;
    return isLesson() ? QStringLiteral("جلسه") : QStringLiteral("فصل");
}

QString BookmarkItem::subtitle() const {
    QStringList parts;
    const auto add = [&parts](const QString& part) {
        // Empty parts are dropped here so that no separator is left dangling.
        if (!part.isEmpty())
            parts.append(part);
    };
    add(courseTitle.value_or(QString()));
    if (!isLesson()) {
        add(QStringLiteral("فصل"));
    } else {
        add(faslTitle.value_or(QString()));
        // Position 0 is not shown. Course "A", chapter "B" and 75 seconds give "A · B · 01:15".
        if (positionSeconds > 0)
            add(clock(positionSeconds));
    }
    return parts.join(QStringLiteral(" · "));
}

QString BookmarkItem::clock(qint64 seconds) {
    // Negative input counts as 0. 3725 seconds split into 62 minutes and 5 seconds; there is no
    // hour part.
    const qint64 s = std::max<qint64>(0, seconds);
    return ltrIsolate(JalaliFormat::two(s / 60) + u':' + JalaliFormat::two(s % 60));
}

} // namespace lms
