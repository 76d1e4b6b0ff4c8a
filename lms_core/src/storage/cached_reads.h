#pragma once

#include "models/course.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lms {

class JsonCacheStore;

// A course list and whether it came from the disk cache instead of the service.
struct CachedListResult {
    Q_GADGET
    Q_PROPERTY(QList<Course> data MEMBER data)
    Q_PROPERTY(bool fromCache MEMBER fromCache)
public:
    QList<Course> data;
    bool fromCache = false;
};

// One course; the caller does not learn where it came from.
struct CachedItemResult {
    Q_GADGET
    Q_PROPERTY(Course data MEMBER data)
public:
    Course data;
};

// Network first, disk cache when the network step fails.
namespace cached_reads {

inline const QString kCatalogKey = QStringLiteral("catalog");
inline const QString kMyCoursesKey = QStringLiteral("my_courses");
QString courseKey(qint64 courseId);

// Local time, no zone, microseconds: 2025-03-01T14:05:09.123456.
QString cachedAtNow();

// The text of an entry { "cached_at": cachedAt, "data": each course's toJson }, as
// dumping that object gives it, written straight from the courses.
QByteArray listEntryText(const QString& cachedAt, const QList<Course>& courses);
// The same for one course: { "cached_at": cachedAt, "data": course.toJson() }.
QByteArray courseEntryText(const QString& cachedAt, const Course& course);

// The cached list of `key`, or nothing when there is no entry. A missing "data"
// gives an empty list; an element that does not decode throws DecodeError.
std::optional<CachedListResult> peekList(const JsonCacheStore& store, const QString& key);
// The cached course of `key` when its "data" is an object; throws DecodeError when it does not decode.
std::optional<Course> peekCourse(const JsonCacheStore& store, const QString& key);

// Fetch, store { "cached_at", "data" }, give the fresh list; on any failure give
// `fallback()` or, when that has nothing, rethrow the first failure.
QCoro::Task<CachedListResult> networkFirstList(JsonCacheStore& store, QString key,
                                               std::function<QCoro::Task<QList<Course>>()> fetch,
                                               std::function<std::optional<CachedListResult>()> fallback);
QCoro::Task<CachedItemResult> networkFirstCourse(JsonCacheStore& store, QString key,
                                                 std::function<QCoro::Task<Course>()> fetch);

} // namespace cached_reads

} // namespace lms
