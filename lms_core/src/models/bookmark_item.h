#pragma once

#include <QString>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// A bookmarked chapter or lesson (a lesson bookmark also holds a position).
struct BookmarkItem {
    QString kind;
    qint64 courseId = 0;
    std::optional<qint64> faslId;
    std::optional<qint64> lessonId;
    qint64 positionSeconds = 0;
    std::optional<QString> courseTitle;
    std::optional<QString> faslTitle;
    std::optional<QString> lessonTitle;

    bool isLesson() const { return kind == u"lesson"; }
    // The lesson or chapter title, or the generic word when there is none.
    QString displayTitle() const;
    // Course title, "فصل" or the chapter title, and the position, joined by " · ".
    QString subtitle() const;
    // MM:SS with minutes padded to two digits and not limited to 59.
    static QString clock(qint64 seconds);

    static std::optional<BookmarkItem> fromJson(const Json& json, QString* error = nullptr);
    static BookmarkItem decode(const Json& json); // throws DecodeError
    friend bool operator==(const BookmarkItem&, const BookmarkItem&) = default;
};

} // namespace lms
