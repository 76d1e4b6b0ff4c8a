/*
 * Fetches courses from the network, stores them as JSON cache entries and falls back on those when
 * a step fails. Both network-first functions await the fetch, then the store write, and return the
 * fresh value; an exception from either step sends them to the cache. The entry writers and the
 * peek functions share one layout, so a member renamed on one side must be renamed on the other.
 */
#include "storage/cached_reads.h"

#include "models/json_text.h"
#include "storage/json_cache_store.h"

#include <QDateTime>

#include <chrono>
#include <exception>

namespace lms::cached_reads {

// JsonCacheStore::fileNameFor leaves these characters alone, so course 42 is stored as
// course_42.json and no two ids share a file.
QString courseKey(qint64 courseId) {
    return QStringLiteral("course_") + QString::number(courseId);
}

QString cachedAtNow() {
    using namespace std::chrono;
    // One clock reading feeds both parts, so the fraction belongs to the printed second. A
    // remainder of 42 is padded to 000042.
    const qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) +
           QStringLiteral("%1").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}

std::optional<CachedListResult> peekList(const JsonCacheStore& store, const QString& key) {
    const std::optional<Json> entry = store.readMap(key);
    if (!entry)
        return std::nullopt;
    CachedListResult result;
    result.fromCache = true;
    if (const Json* data = json::member(*entry, "data"); data && !data->is_null())
        result.data = decodeArray<Course>(*data);
    return result;
}

std::optional<Course> peekCourse(const JsonCacheStore& store, const QString& key) {
    const std::optional<Json> entry = store.readMap(key);
    if (!entry)
        return std::nullopt;
    const Json* data = json::member(*entry, "data");
    // Giving nothing, not an empty course, lets networkFirstCourse rethrow the original failure.
    if (!data || !data->is_object())
        return std::nullopt;
    return Course::decode(*data);
}

namespace {

// {"cached_at":<time>,"data":<what writeData appends>}
template <typename F> QByteArray entryText(const QString& cachedAt, F&& writeData) {
    JsonText out;
    out.memberName("cached_at", true);
    out.string(cachedAt);
    out.memberName("data", false);
    writeData(out);
    out.raw('}');
    return out.take();
}

} // namespace

QByteArray listEntryText(const QString& cachedAt, const QList<Course>& courses) {
    return entryText(cachedAt, [&](JsonText& out) {
        out.array(courses.size(), [&](qsizetype i) {
            // If the text is 500 bytes long after the first of 80 courses, 500 * (80 + 10 + 1) =
            // 45500 bytes are reserved; the extra eighth is slack for longer courses.
            courses[i].appendJson(out);
            // Room for the rest at the first one's size, so a long list is not moved while it grows.
            if (i == 0)
                out.reserve(out.size() * (courses.size() + courses.size() / 8 + 1));
        });
    });
}

QByteArray courseEntryText(const QString& cachedAt, const Course& course) {
    return entryText(cachedAt, [&](JsonText& out) { course.appendJson(out); });
}

// The coroutine frame owns key and both callables, but store is a reference and must outlive the
// task.
QCoro::Task<CachedListResult> networkFirstList(JsonCacheStore& store, QString key,
                                               std::function<QCoro::Task<QList<Course>>()> fetch,
                                               std::function<std::optional<CachedListResult>()> fallback) {
    std::exception_ptr failure;
    try {
        CachedListResult fresh;
        fresh.data = co_await fetch();
        // A failed write also leads to the fallback. writeText replaces an entry only by its final
        // rename, so the earlier copy is still there to read.
        co_await store.writeText(key, listEntryText(cachedAtNow(), fresh.data));
        co_return fresh;
    } catch (...) {
        failure = std::current_exception();
    }
    if (std::optional<CachedListResult> cached = fallback())
        co_return std::move(*cached);
    std::rethrow_exception(failure);
}

QCoro::Task<CachedItemResult> networkFirstCourse(JsonCacheStore& store, QString key,
                                                 std::function<QCoro::Task<Course>()> fetch) {
    std::exception_ptr failure;
    try {
        // Not brace-initialised from co_await: GCC 12 destroys such a value twice.
        CachedItemResult fresh;
        fresh.data = co_await fetch();
        co_await store.writeText(key, courseEntryText(cachedAtNow(), fresh.data));
        co_return fresh;
    } catch (...) {
        failure = std::current_exception();
    }
    // A DecodeError thrown here reaches the caller in place of the kept failure.
    if (std::optional<Course> cached = peekCourse(store, key))
        co_return CachedItemResult{std::move(*cached)};
    std::rethrow_exception(failure);
}

} // namespace lms::cached_reads
