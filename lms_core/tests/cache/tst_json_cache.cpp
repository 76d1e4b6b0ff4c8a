/*
 * Tests the disk cache of courses: JsonCacheStore, which keeps one JSON file per key, and the
 * cached_reads functions, which ask the service first and turn to the stored entry when that
 * fails. The read tests fill a store in a temporary folder, through writeMap() or a successful
 * read, and then read again with a fetch that throws a connection failure. The state of the entry
 * decides what comes out: a cached result, the service's own failure or a decode error. A complete
 * entry is an object with "cached_at" first and the list or course under "data".
 */
#include "../common/await_task.h"
#include "test_files.h"

#include "api/api_error.h"
#include "api/failure.h"
#include "storage/cached_reads.h"
#include "storage/json_cache_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace lms;
using Json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

// Holds one fasl with one lesson because later tests reach into fasls[0] and lessons[0] to change
// or break them.
Json courseJson(qint64 id, const char* title) {
    return Json{
        {"id", id},
        {"title", title},
        {"price_toman", 1000},
        {"fasls", Json::array({Json{{"id", 1},
                                    {"title", "Intro"},
                                    {"lessons", Json::array({Json{{"id", 5}, {"title", "One"}}})}}})}};
}

// Built by decoding, the same way a stored entry is read, so a course that went through the cache
// can be compared with the original by ==.
Course course(qint64 id, const char* title) {
    return Course::decode(courseJson(id, title));
}

// The kind and the message are fixed so that a test can tell this very failure from one raised by
// the cache.
ApiError offline() {
    return ApiError(ApiErrorKind::ConnectionFailure, ApiRequest::get("/api/catalog"),
                    QStringLiteral("connection refused"));
}

// The list is captured by value, so a caller may pass a temporary. It lives in the lambda and not
// in the coroutine's frame, so the returned function must exist until its task has run.
std::function<QCoro::Task<QList<Course>>()> listFetch(QList<Course> courses) {
    return [courses]() -> QCoro::Task<QList<Course>> { co_return courses; };
}

std::function<QCoro::Task<QList<Course>>()> failingListFetch() {
    return []() -> QCoro::Task<QList<Course>> {
        throw offline();
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being delivered when the task is awaited.
        co_return {};
    };
}

std::function<QCoro::Task<Course>()> failingCourseFetch() {
    return []() -> QCoro::Task<Course> {
        throw offline();
        co_return {};
    };
}

} // namespace

// A macro and not a function, because QVERIFY2 has to return from the test that uses it. Each
// argument is evaluated once, into a copy. An argument with commas inside braces needs parentheses
// of its own, as in (Json{{"n", 3}}), or the preprocessor splits it.
#define JSON_COMPARE(actual, expected)                                                                       \
    do {                                                                                                     \
        const Json a_ = (actual), e_ = (expected);                                                           \
        QVERIFY2(a_ == e_, qPrintable(QStringLiteral("%1 != %2")                                             \
                                          .arg(QString::fromStdString(a_.dump()),                            \
                                               QString::fromStdString(e_.dump()))));                         \
    } while (false)

class TestJsonCache : public QObject {
    Q_OBJECT

private slots:
    // Sends QStandardPaths to separate test locations, so the default folder looked up below is
    // not the one with the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void fileNames_data();
    void fileNames();
    void roundTripKeepsMemberOrder();
    void unreadableEntriesReadAsAbsent_data();
    void unreadableEntriesReadAsAbsent();
    void writesRunInOrderAndFailuresStayTheirOwn();
    void defaultFolderIsPerUserCache();

    void entryTextIsTheEntrysDump_data();
    void entryTextIsTheEntrysDump();
    void freshListIsStoredWithTimestamp();
    void offlineListComesFromCache();
    void offlineListWithoutDataIsEmpty();
    void offlineWithoutCacheRethrowsTheServiceFailure();
    void failedWriteServesPreviousEntry();
    void courseFallback();
    void undecodableCacheFailsWithDecodeError();
};

void TestJsonCache::fileNames_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "catalog"
                           << "catalog.json";
    QTest::newRow("course id") << "course_12"
                               << "course_12.json";
    QTest::newRow("slash") << "a/b"
                           << "a_b.json";
    // Each dot and slash turns into one "_": the six characters of "../../" give six underscores
    // before the x, and no path separator is left.
    QTest::newRow("dots cannot climb") << "../../x"
                                       << "______x.json";
    QTest::newRow("dash kept, space and persian replaced") << "a-b c\u06F1"
                                                           << "a-b_c_.json";
}

void TestJsonCache::fileNames() {
    QFETCH(QString, key);
    QFETCH(QString, file);
    QCOMPARE(JsonCacheStore::fileNameFor(key), file);
    QTemporaryDir dir;
    // The store gets a subfolder that does not exist yet, so the write has to create it. The last
    // check can then list the parent and find nothing but "cache", which proves that no key wrote
    // outside it.
    JsonCacheStore store(dir.filePath("cache"));
    test::awaitTask(store.writeMap(key, Json{{"k", 1}}));
    QVERIFY(QFile::exists(dir.filePath("cache/" + file)));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"cache"});
}

void TestJsonCache::roundTripKeepsMemberOrder() {
    QTemporaryDir dir;
    JsonCacheStore store(dir.filePath("cache"));
    // "zeta" stands before "alpha" on purpose: a writer that sorted its members would swap them.
    // The file is compared byte for byte, so spacing and the unescaped Persian text are fixed too.
    const Json object = Json{{"zeta", 1}, {"alpha", "متن"}, {"list", Json::array({3, 2, 1})}};
    test::awaitTask(store.writeMap("order", object));
    QCOMPARE(test::readFile(store.pathFor("order")),
             QByteArray(R"({"zeta":1,"alpha":"متن","list":[3,2,1]})"));
    JSON_COMPARE(store.readMap("order").value(), object);
    QVERIFY(!store.readMap("missing").has_value());
}

void TestJsonCache::unreadableEntriesReadAsAbsent_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("truncated") << QByteArray(R"({"cached_at":"x","data":[)");
    // This row and the text, null and number rows are valid JSON, but an entry must be an object,
    // so they count as absent as well.
    QTest::newRow("array") << QByteArray("[1,2]");
    QTest::newRow("text") << QByteArray(R"("catalog")");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut inside a text") << QByteArray(R"({"cached_at":"2025-03-01T14:0)");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("number") << QByteArray("42");
    QTest::newRow("zero bytes") << QByteArray(4096, '\0');
    // The length is given because the bytes contain zeros; read as a C string, the row would end
    // after the fourth byte.
    QTest::newRow("binary garbage") << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11);
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is "(" and cannot continue one.
    QTest::newRow("invalid UTF-8 in a text") << QByteArray("{\"cached_at\":\"\xc3\x28\"}");
    // The first part is a complete object. The row makes sure the whole file has to parse and not
    // just its beginning.
    QTest::newRow("object then garbage") << QByteArray(R"({"data":[]}}})");
}

void TestJsonCache::unreadableEntriesReadAsAbsent() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    JsonCacheStore store(dir.path());
    QVERIFY(test::writeFile(store.pathFor("catalog"), content));
    QVERIFY(!store.readMap("catalog").has_value());
    QVERIFY(!cached_reads::peekList(store, "catalog").has_value());
    // Offline, a broken entry is no entry: the service's failure reaches the page.
    QVERIFY_THROWS_EXCEPTION(ApiError, test::awaitTask(cached_reads::networkFirstList(
                                           store, "catalog", failingListFetch(),
                                           [&] { return cached_reads::peekList(store, "catalog"); })));
    // The next fresh answer replaces it.
    const QList<Course> fresh{course(3, "Fresh")};
    // The fallback may return nothing here: the fetch and the write both succeed, so it is not
    // needed.
    test::awaitTask(cached_reads::networkFirstList(store, "catalog", listFetch(fresh),
                                                   [] { return std::optional<CachedListResult>(); }));
    const std::optional<CachedListResult> cached = cached_reads::peekList(store, "catalog");
    QVERIFY(cached.has_value());
    QCOMPARE(cached->data, fresh);
}

void TestJsonCache::writesRunInOrderAndFailuresStayTheirOwn() {
    QTemporaryDir dir;
    JsonCacheStore store(dir.filePath("cache"));
    // A folder where the file should be makes that one write fail.
    QVERIFY(QDir().mkpath(store.pathFor("blocked")));

    // All four writes are started before any is awaited. The failing one is placed between writes
    // of "k" to show that it neither stops those behind it nor passes its failure on to them.
    auto first = store.writeMap("k", Json{{"n", 1}});
    auto blocked = store.writeMap("blocked", Json{{"n", 0}});
    auto second = store.writeMap("k", Json{{"n", 2}});
    auto third = store.writeMap("k", Json{{"n", 3}});
    // Queued: nothing but the first has run before the event loop turns.
    test::awaitTask(std::move(first));
    bool blockedFailed = false;
    // The failure must come out of the blocked write's own task; the tasks awaited after it have
    // to finish without throwing.
    try {
        test::awaitTask(std::move(blocked));
    } catch (const Failure&) {
        blockedFailed = true;
    }
    QVERIFY(blockedFailed);
    test::awaitTask(std::move(second));
    test::awaitTask(std::move(third));
    // The writes stored 1, 2 and 3 in that order, so any value but 3 means that a later write was
    // overtaken.
    JSON_COMPARE(store.readMap("k").value(), (Json{{"n", 3}}));
    // QDir::Files leaves out the folder named for "blocked", so a single name also shows that no
    // temporary file was left behind.
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files), QStringList{"k.json"});
}

void TestJsonCache::defaultFolderIsPerUserCache() {
    const QString folder = JsonCacheStore::defaultFolder();
    QCOMPARE(QFileInfo(folder).fileName(), QStringLiteral("cache"));
    QCOMPARE(QFileInfo(folder).absolutePath(),
             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void TestJsonCache::entryTextIsTheEntrysDump_data() {
    QTest::addColumn<QList<Course>>("courses");
    QTest::newRow("no courses") << QList<Course>();
    QTest::newRow("decoded answers")
        << QList<Course>{course(1, "دوره‌ی اول"), course(2, "B"), Course()};

    // Every kind of UTF-16 unit a text can hold, including what JSON escapes and
    // what UTF-8 cannot hold (lone surrogates).
    Course texts = course(3, "x");
    texts.title = u"q\"b\\s/ \b\f\n\r\t \x01\x1f\x7f|"_s + QChar(0) + u"|نیم\u200cفاصله ۱۲۳"_s;
    // The first three characters sit at the edges of UTF-8 lengths: U+0080 is the first of two
    // bytes, U+07FF the last, and U+0800 the first of three. The emoji is a surrogate pair in
    // UTF-16 and takes four bytes.
    texts.description = u"\u0080\u07ff\u0800\ufeff\uffff 😀"_s;
    // In order: a lone high surrogate before a letter, two lone low ones, a lone high one directly
    // before a valid pair, and a lone high one at the very end, where a writer looking for the
    // second half must not read past the text.
    texts.searchIndex = QString(QChar(0xD83D)) + u"a"_s + QChar(0xDE00) + QChar(0xDE00) + QChar(0xD83D) +
                        QChar(0xD83D) + QChar(0xDE00) + QChar(0xD83D);
    texts.coverUrl = QString();
    // A backslash followed by "u0041" as plain text. The backslash itself must be escaped, or the
    // entry would read back as "A".
    texts.continueLessonTitle = u"\\u0041"_s;
    texts.fasls[0].lessons[0].lockReason = u"بعد از خرید"_s;
    texts.fasls[0].description = u"\x1b[0m"_s;
    QTest::newRow("texts of every kind") << QList<Course>{texts};

    Course numbers = course(4, "n");
    // The smallest qint64 has no positive counterpart, so code that negates a number before
    // writing its digits would overflow on it.
    numbers.id = std::numeric_limits<qint64>::min();
    numbers.priceToman = std::numeric_limits<qint64>::max();
    numbers.durationSeconds = -1;
    numbers.continueLessonId = 0;
    numbers.bookmarkedLessonIds = {0, -7, std::numeric_limits<qint64>::min()};
    numbers.fasls[0].courseId = -3;
    // A second lesson, a second fasl without content and the same course twice put separators and
    // empty lists at each level of nesting.
    numbers.fasls[0].lessons.append(numbers.fasls[0].lessons[0]);
    numbers.fasls.append(Fasl());
    QTest::newRow("numbers and lists") << QList<Course>{numbers, numbers};
}

// The text written straight from the courses is the text the entry's document dumps to.
void TestJsonCache::entryTextIsTheEntrysDump() {
    QFETCH(QList<Course>, courses);
    const QString stamp = QStringLiteral("2025-03-01T14:05:09.123456");
    // Builds the expected bytes the slow way, through a document. "cached_at" is set first because
    // ordered_json keeps insertion order; -1 means no line breaks or indentation, and the replace
    // handler puts a substitute for invalid UTF-8 where the default one would throw.
    const auto dumped = [&](Json data) {
        Json entry = Json::object();
        entry["cached_at"] = stamp.toStdString();
        entry["data"] = std::move(data);
        return QByteArray::fromStdString(entry.dump(-1, ' ', false, Json::error_handler_t::replace));
    };
    Json list = Json::array();
    for (const Course& c : courses)
        list.push_back(c.toJson());
    // The list writer and the single-course writer are separate functions, so each is held against
    // the same reference.
    QCOMPARE(cached_reads::listEntryText(stamp, courses), dumped(list));
    for (const Course& c : courses)
        QCOMPARE(cached_reads::courseEntryText(stamp, c), dumped(c.toJson()));
}

void TestJsonCache::freshListIsStoredWithTimestamp() {
    QTemporaryDir dir;
    JsonCacheStore store(dir.path());
    const QList<Course> courses{course(1, "A"), course(2, "B")};
    const CachedListResult result =
        test::awaitTask(cached_reads::networkFirstList(store, cached_reads::kCatalogKey, listFetch(courses),
                                                       [] { return std::optional<CachedListResult>(); }));
    QVERIFY(!result.fromCache);
    QCOMPARE(result.data, courses);

    const Json entry = store.readMap("catalog").value();
    QVERIFY(entry.begin().key() == "cached_at");
    const QString stamp = QString::fromStdString(entry["cached_at"].get<std::string>());
    // Six digits of a second and no zone suffix, as in 2025-03-01T14:05:09.123456.
    QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}$)").match(stamp).hasMatch(),
             qPrintable(stamp));
    JSON_COMPARE(entry["data"], (Json::array({courses[0].toJson(), courses[1].toJson()})));
}

void TestJsonCache::offlineListComesFromCache() {
    QTemporaryDir dir;
    JsonCacheStore store(dir.path());
    const QList<Course> courses{course(7, "Cached")};
    test::awaitTask(cached_reads::networkFirstList(store, "my_courses", listFetch(courses),
                                                   [] { return std::optional<CachedListResult>(); }));

    const CachedListResult result =
        test::awaitTask(cached_reads::networkFirstList(store, "my_courses", failingListFetch(), [&] {
            return cached_reads::peekList(store, "my_courses");
        }));
    QVERIFY(result.fromCache);
    QCOMPARE(result.data, courses);
}

void TestJsonCache::offlineListWithoutDataIsEmpty() {
    QTemporaryDir dir;
    JsonCacheStore store(dir.path());
    // An entry with no "data" is still an entry: it gives an empty list marked as cached. The next
    // test covers a missing entry, where the failure is thrown instead.
    test::awaitTask(store.writeMap("catalog", Json{{"cached_at", "2025-03-01T14:05:09.123456"}}));
    const CachedListResult result = test::awaitTask(cached_reads::networkFirstList(
        store, "catalog", failingListFetch(), [&] { return cached_reads::peekList(store, "catalog"); }));
    QVERIFY(result.fromCache);
    QVERIFY(result.data.isEmpty());
}

void TestJsonCache::offlineWithoutCacheRethrowsTheServiceFailure() {
    QTemporaryDir dir;
    JsonCacheStore store(dir.path());
    try {
        test::awaitTask(cached_reads::networkFirstList(
            store, "catalog", failingListFetch(), [&] { return cached_reads::peekList(store, "catalog"); }));
        QFAIL("expected the service failure");
    } catch (const ApiError& e) {
        // With nothing to fall back on, the caller must get the fetch's own error, kind and
        // message unchanged, and not one about the cache.
        QCOMPARE(e.kind, ApiErrorKind::ConnectionFailure);
        QCOMPARE(e.message, QStringLiteral("connection refused"));
    }
}

void TestJsonCache::failedWriteServesPreviousEntry() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("cache");
    JsonCacheStore store(folder);
    const QList<Course> old{course(1, "Old")};
    test::awaitTask(cached_reads::networkFirstList(store, "catalog", listFetch(old),
                                                   [] { return std::optional<CachedListResult>(); }));
    // Make the next write fail: the entry's path becomes a folder after moving the old file aside.
    QVERIFY(QFile::rename(store.pathFor("catalog"), dir.filePath("saved.json")));
    QVERIFY(QDir().mkpath(store.pathFor("catalog")));
    try {
        test::awaitTask(cached_reads::networkFirstList(store, "catalog", listFetch({course(2, "New")}), [&] {
            return cached_reads::peekList(store, "catalog");
        }));
        QFAIL("a failed write without a previous entry must fail");
    } catch (const Failure&) {
    }

    // With the old entry readable from elsewhere, the fallback serves it.
    JsonCacheStore readOnlyCopy(dir.path());
    // The second store is rooted one level up, so its key "saved" names the file moved aside. The
    // fetch succeeds with "New", but the write still fails, and the caller gets "Old" with
    // fromCache set: a new answer that cannot be stored is not returned.
    const CachedListResult result =
        test::awaitTask(cached_reads::networkFirstList(store, "catalog", listFetch({course(2, "New")}), [&] {
            return cached_reads::peekList(readOnlyCopy, "saved");
        }));
    QVERIFY(result.fromCache);
    QCOMPARE(result.data, old);
}

void TestJsonCache::courseFallback() {
    QTemporaryDir dir;
    JsonCacheStore store(dir.path());
    const Course twelve = course(12, "Twelve");
    test::awaitTask(cached_reads::networkFirstCourse(
        store, cached_reads::courseKey(12), [twelve]() -> QCoro::Task<Course> { co_return twelve; }));
    QVERIFY(QFile::exists(dir.filePath("course_12.json")));

    // No fallback is passed for a single course: networkFirstCourse() looks up the entry under the
    // same key by itself.
    const CachedItemResult cached = test::awaitTask(
        cached_reads::networkFirstCourse(store, cached_reads::courseKey(12), failingCourseFetch()));
    QCOMPARE(cached.data, twelve);

    // Course 12 is in the store, but it must not stand in for 13; without an entry of its own the
    // service's failure comes through.
    try {
        test::awaitTask(
            cached_reads::networkFirstCourse(store, cached_reads::courseKey(13), failingCourseFetch()));
        QFAIL("no entry for 13");
    } catch (const ApiError& e) {
        QCOMPARE(e.kind, ApiErrorKind::ConnectionFailure);
    }

    // An entry whose "data" is not an object counts as none.
    test::awaitTask(store.writeMap("course_14", Json{{"cached_at", "x"}, {"data", Json::array()}}));
    QVERIFY_THROWS_EXCEPTION(ApiError, test::awaitTask(cached_reads::networkFirstCourse(
                                           store, cached_reads::courseKey(14), failingCourseFetch())));
}

void TestJsonCache::undecodableCacheFailsWithDecodeError() {
    QTemporaryDir dir;
    JsonCacheStore store(dir.path());
    Json broken = courseJson(12, "Broken");
    // The entry stays valid JSON with an object under "data", so it passes as readable. What fails
    // is decoding the lesson that has lost its title.
    broken["fasls"][0]["lessons"][0].erase("title");
    test::awaitTask(store.writeMap("course_12", Json{{"cached_at", "x"}, {"data", broken}}));
    // DecodeError is expected here and not the fetch's ApiError, so an entry that reads but does
    // not decode is treated differently from a broken file, which counts as absent.
    QVERIFY_THROWS_EXCEPTION(DecodeError, test::awaitTask(cached_reads::networkFirstCourse(
                                              store, cached_reads::courseKey(12), failingCourseFetch())));

    // The same broken course inside a list: one bad course fails the whole list and is not
    // skipped.
    test::awaitTask(store.writeMap("catalog", Json{{"cached_at", "x"}, {"data", Json::array({broken})}}));
    QVERIFY_THROWS_EXCEPTION(DecodeError, test::awaitTask(cached_reads::networkFirstList(
                                              store, "catalog", failingListFetch(),
                                              [&] { return cached_reads::peekList(store, "catalog"); })));
}

QTEST_GUILESS_MAIN(TestJsonCache)
#include "tst_json_cache.moc"
