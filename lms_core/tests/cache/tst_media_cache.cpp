/*
 * Exercises the picture cache and the picture download client against real files and local
 * servers. Most cache tests give a store its own temporary folder and hand getOrFetch an action
 * that either downloads through the shared fetcher or makes up the bytes itself. Fetch counts,
 * server hits and recognisable bytes then tell whether memory, disk or a download answered.
 * Addresses that normalise to the same text share one key, which names the file on disk. Tasks
 * start before they are awaited, which lets tests overlap views or change the store halfway.
 */
#include "../common/await_task.h"
#include "peak_memory.h"
#include "picture_server.h"
#include "test_files.h"
#include "test_service.h"

#include "api/failure.h"
#include "storage/media_cache_store.h"
#include "storage/picture_fetcher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lms;

namespace {

// Plain-http limits for the test servers on this machine.
PictureFetcher::Limits plainHttp() {
    // Everything but allowPlainHttp keeps its default; the stall test starts from this value and
    // tightens two more limits.
    PictureFetcher::Limits limits;
    limits.allowPlainHttp = true;
    return limits;
}

// One client for every picture, as the app has.
PictureFetcher& pictures() {
    // Built on the first call, when the test main has already created the application object that
    // Qt networking needs. Pins and certificates are empty because plain http has no TLS handshake
    // to check.
    static PictureFetcher fetcher({}, {}, plainHttp());
    return fetcher;
}

// The mask strips the file type that st_mode also carries, so a regular file of 0100600 gives
// 0600. A path that stat cannot read gives 0, which no expected mode here equals, so a missing
// file fails the comparison.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : mode_t(0);
}

// Waits for the task and gives its failure text, or "" when it succeeded.
QString failureOf(QCoro::Task<QByteArray> task) {
    // Takes the task by value, so a caller moves it in and cannot await it again. Only Failure
    // becomes text; another exception type goes on to the caller. The bytes of a successful task
    // are dropped.
    try {
        test::awaitTask(std::move(task));
    } catch (const Failure& f) {
        return f.text();
    }
    return {};
}

} // namespace

// QTest runs the private slots in declaration order on one object, and once per row where a _data
// partner exists. _service therefore outlives a row, and its faults and recorded requests must be
// reset between rows.
class TestMediaCache : public QObject {
    Q_OBJECT
    test::TestService _service; // started by the first test that needs it

private slots:
    // Points QStandardPaths at test locations before the first test, so code that asks for them
    // stays out of the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void normalisedAddress_data();
    void normalisedAddress();
    void keyIsSha1OfNormalisedText();
    void sharedKeys();

    void concurrentViewsShareOneDownload();
    void failedDownloadReachesEveryWaiterAndIsRetried();
    void storeGoneDuringTheDiskReadFailsTheView();
    void emptyAnswersAreFailuresAndNeverCached_data();
    void emptyAnswersAreFailuresAndNeverCached();
    void downloadSendsOnlyPlainHeaders();
    void stalledOrOversizedPicturesFail();
    void refusedPicturesCostNoBody_data();
    void refusedPicturesCostNoBody();
    void cacheFilesAreOwnerOnly();

    void leastRecentlyUsedIsEvictedButStaysOnDisk();
    void emptyOrMissingFileIsAMiss();
    void invalidateDropsMemoryAndFile();
    void invalidateDuringDownloadKeepsStaleBytesOut();
    void clearAllRemovesFolderAndStartsAfresh();
    void missingSchemaMarkerWipesOnce();
    void presentSchemaMarkerKeepsEntries();
};

void TestMediaCache::normalisedAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // Names match without regard to case: Expires, SIGNATURE, token, s and E go. w=1 stays, as it
    // tells one picture from another (see sharedKeys).
    QTest::newRow("volatile params of any case dropped")
        << "https://cdn.example/a.png?w=1&Expires=9&SIGNATURE=abc&token=t&s=1&E=2"
        << "https://cdn.example/a.png?w=1";
    // With no parameter left the question mark goes too, so the signed and the bare address share
    // one key.
    QTest::newRow("only volatile params: no query") << "https://cdn.example/a.png?expires=1&signature=x"
                                                    << "https://cdn.example/a.png";
    QTest::newRow("no query unchanged") << "https://cdn.example/covers/1.jpg"
                                        << "https://cdn.example/covers/1.jpg";
    // Only the query is filtered; the text after # stays and so counts in the key.
    QTest::newRow("fragment kept") << "https://cdn.example/b.png?token=1#top"
                                   << "https://cdn.example/b.png#top";
    // A repeated name overwrites the value without moving it: x=1 then x=3 leaves x=3 ahead of y.
    QTest::newRow("repeated param: first place, last value") << "https://a.example/b?x=1&y=2&x=3"
                                                             << "https://a.example/b?x=3&y=2";
    // A p with a value switches to a second form: the address without its query, then p and v
    // joined by bars. p is percent-decoded, so covers%2F1.png becomes covers/1.png, and 443 is
    // dropped as the default port of https.
    QTest::newRow("p and v, default port dropped")
        << "https://cdn.example:443/get?sig=1&p=covers%2F1.png&v=3&expires=5"
        << "https://cdn.example/get|p=covers/1.png|v=3";
    // Other parameters, such as z, do not count in this form, and a missing v leaves nothing after
    // "v=". Port 8080 is not the default for http, so it stays.
    QTest::newRow("p without v, other port kept") << "http://cdn.example:8080/get?p=a.png&z=1"
                                                  << "http://cdn.example:8080/get|p=a.png|v=";
    // The form depends on p having a value, not on p being there.
    QTest::newRow("empty p is an ordinary param") << "https://cdn.example/get?p=&token=1"
                                                  << "https://cdn.example/get?p=";
    // Text without scheme and host is not filtered: token=1 survives here, so the same path with
    // another token would get another key.
    QTest::newRow("bare path trimmed only") << "  /media/a.png?token=1  "
                                            << "/media/a.png?token=1";
    QTest::newRow("white space trimmed") << "\thttps://cdn.example/a.png?s=2 \n"
                                         << "https://cdn.example/a.png";
}

void TestMediaCache::normalisedAddress() {
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(MediaCacheStore::normalisedAddress(address), expected);
}

void TestMediaCache::keyIsSha1OfNormalisedText() {
    // The expected hash is taken from the address with token already gone, so a key made from the
    // raw text would fail here.
    const QString key = MediaCacheStore::cacheKey(QStringLiteral("https://cdn.example/a.png?token=9"));
    QCOMPARE(key,
             QString::fromLatin1(
                 QCryptographicHash::hash("https://cdn.example/a.png", QCryptographicHash::Sha1).toHex()));
    // SHA-1 gives 20 bytes, hence 40 hex digits. Lower case matters because the key is also a file
    // name.
    QCOMPARE(key.size(), 40);
    QCOMPARE(key, key.toLower());
}

void TestMediaCache::sharedKeys() {
    const auto key = [](const char* a) { return MediaCacheStore::cacheKey(QString::fromLatin1(a)); };
    QCOMPARE(key("https://c.example/x?p=1&v=2&a=1"), key("https://c.example/x?a=9&v=2&p=1&q=0"));
    // v is part of the key, so another v gets an entry of its own.
    QVERIFY(key("https://c.example/x?p=1&v=2") != key("https://c.example/x?p=1&v=3"));
    QCOMPARE(key("https://c.example/x.png?Token=a"), key("https://c.example/x.png?expires=7&signature=b"));
    QVERIFY(key("https://c.example/x.png?w=1") != key("https://c.example/x.png?w=2"));
}

void TestMediaCache::concurrentViewsShareOneDownload() {
    QTemporaryDir dir;
    test::PictureServer server;
    QVERIFY(server.start());
    server.setAnswer("/cover.png", {200, "PNGDATA", 150});
    MediaCacheStore store(dir.path());
    const QString address = server.url("/cover.png?token=abc");

    int fetches = 0;
    // Holds address and fetches by reference, so both must outlive the tasks that may still call
    // it; here all tasks are awaited before the function ends.
    auto fetch = [&] {
        ++fetches;
        return pictures().fetch(address);
    };
    // All three views begin before any is awaited, so they overlap. The second has a different
    // token but the same key, and must join the first view's download rather than start one.
    auto a = store.getOrFetch(address, fetch);
    auto b = store.getOrFetch(server.url("/cover.png?token=other"), fetch);
    auto c = store.getOrFetch(address, fetch);
    QCOMPARE(test::awaitTask(std::move(a)), QByteArray("PNGDATA"));
    QCOMPARE(test::awaitTask(std::move(b)), QByteArray("PNGDATA"));
    QCOMPARE(test::awaitTask(std::move(c)), QByteArray("PNGDATA"));
    QCOMPARE(fetches, 1);
    QCOMPARE(server.hits("/cover.png"), 1);
    QCOMPARE(test::readFile(QDir(store.cacheFolder()).filePath(MediaCacheStore::cacheKey(address))),
             QByteArray("PNGDATA"));

    // Later views are served from the cache.
    QCOMPARE(test::awaitTask(store.getOrFetch(address, fetch)), QByteArray("PNGDATA"));
    QCOMPARE(server.hits("/cover.png"), 1);
}

void TestMediaCache::failedDownloadReachesEveryWaiterAndIsRetried() {
    QTemporaryDir dir;
    test::PictureServer server;
    QVERIFY(server.start());
    server.setAnswer("/broken.png", {503, "busy", 100});
    MediaCacheStore store(dir.path());
    const QString address = server.url("/broken.png");
    auto fetch = [&] { return pictures().fetch(address); };

    // Three overlapping views share one request, yet each task has to throw the failure for
    // itself; a waiter left out would hang or come back without an error.
    auto a = store.getOrFetch(address, fetch);
    auto b = store.getOrFetch(address, fetch);
    auto c = store.getOrFetch(address, fetch);
    QCOMPARE(failureOf(std::move(a)), QStringLiteral("HTTP 503"));
    QCOMPARE(failureOf(std::move(b)), QStringLiteral("HTTP 503"));
    QCOMPARE(failureOf(std::move(c)), QStringLiteral("HTTP 503"));
    QCOMPARE(server.hits("/broken.png"), 1);

    // A failure is not remembered: the next view asks the server again, which takes the hits from
    // 1 to 2.
    server.setAnswer("/broken.png", {200, "FIXED", 0});
    QCOMPARE(test::awaitTask(store.getOrFetch(address, fetch)), QByteArray("FIXED"));
    QCOMPARE(server.hits("/broken.png"), 2);
}

void TestMediaCache::storeGoneDuringTheDiskReadFailsTheView() {
    QTemporaryDir dir;
    // Held by pointer so that the store can be destroyed while the view is still pending.
    auto store = std::make_unique<MediaCacheStore>(dir.path());
    int fetches = 0;
    auto view = store->getOrFetch(QStringLiteral("https://example.invalid/cover.png"), [&] {
        ++fetches;
        return QCoro::Task<QByteArray>([]() -> QCoro::Task<QByteArray> { co_return QByteArray("X"); }());
    });
    store.reset(); // the disk read waits for the next turn of the loop
    // The task outlives its store, so it must end with this failure instead of using the destroyed
    // object. The zero count below shows that the download was not started either.
    QCOMPARE(failureOf(std::move(view)), QStringLiteral("media cache closed"));
    QCOMPARE(fetches, 0);
}

void TestMediaCache::emptyAnswersAreFailuresAndNeverCached_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");
    QTest::newRow("not found") << 404 << QByteArray("missing") << "HTTP 404";
    // This text comes from the fetcher, which refuses a 200 without bytes before the store sees
    // it; the store's own check has another text, tested below.
    QTest::newRow("empty body") << 200 << QByteArray() << "empty body";
}

void TestMediaCache::emptyAnswersAreFailuresAndNeverCached() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    test::PictureServer server;
    QVERIFY(server.start());
    server.setAnswer("/p.png", {status, body, 0});
    MediaCacheStore store(dir.path());
    const QString address = server.url("/p.png");

    auto task = store.getOrFetch(address, [&] { return pictures().fetch(address); });
    QCOMPARE(failureOf(std::move(task)), failure);
    // Both layers are checked, since an entry left in either could be served to the next view.
    QVERIFY(!QFile::exists(QDir(store.cacheFolder()).filePath(MediaCacheStore::cacheKey(address))));
    QVERIFY(!store.inMemory(address));

    // A fetch action that yields nothing is the store's own failure.
    auto empty = store.getOrFetch(address, []() -> QCoro::Task<QByteArray> { co_return QByteArray(); });
    QCOMPARE(failureOf(std::move(empty)), QStringLiteral("empty media response"));
    QVERIFY(!store.inMemory(address));
}

void TestMediaCache::downloadSendsOnlyPlainHeaders() {
    test::PictureServer server;
    QVERIFY(server.start());
    server.setAnswer("/a.png", {200, "A", 0});
    QCOMPARE(test::awaitTask(pictures().fetch(server.url("/a.png"))), QByteArray("A"));
    const auto headers = server.lastHeaders();
    QCOMPARE(headers.value("accept"), QByteArray("image/*,*/*"));
    QVERIFY(!headers.contains("authorization"));
    // Looks at each header sent, so one with this prefix fails under whatever full name it has,
    // and the message shows that name.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        QVERIFY2(!it.key().startsWith("x-varnel-"), it.key().constData());
}

void TestMediaCache::leastRecentlyUsedIsEvictedButStaysOnDisk() {
    QTemporaryDir dir;
    MediaCacheStore store(dir.path());
    const auto address = [](int i) { return QStringLiteral("https://cdn.example/p%1.png").arg(i); };
    // Fills memory exactly to its limit. Each picture holds its own number as text, which makes
    // the bytes of picture 1 recognisable further down.
    for (int i = 0; i < MediaCacheStore::kMemoryEntries; ++i)
        test::awaitTask(store.write(address(i), QByteArray::number(i)));
    // The literal pins the limit, and address(128) below relies on it: numbers 0 to 127 are in
    // use, so 128 is the first picture too many.
    QCOMPARE(store.memoryCount(), 128);

    // Touching picture 0 makes picture 1 the least recently used.
    QVERIFY(store.readMemory(address(0)).has_value());
    test::awaitTask(store.write(address(128), "new"));
    QCOMPARE(store.memoryCount(), 128);
    QVERIFY(store.inMemory(address(0)));
    QVERIFY(!store.readMemory(address(1)).has_value());

    int fetches = 0;
    auto bytes = test::awaitTask(store.getOrFetch(address(1), [&]() -> QCoro::Task<QByteArray> {
        ++fetches;
        co_return QByteArray("downloaded");
    }));
    // "1" rather than "downloaded" shows that the bytes came from the file, which eviction from
    // memory had left in place.
    QCOMPARE(bytes, QByteArray("1"));
    QCOMPARE(fetches, 0);
    // Coming back from disk evicted the next least recently used one.
    QVERIFY(store.inMemory(address(1)));
    // After the write of 128 the order from least recent is 2, 3, up to 127, then 0 and 128;
    // loading 1 therefore pushes out 2.
    QVERIFY(!store.inMemory(address(2)));
    QCOMPARE(store.memoryCount(), 128);
}

void TestMediaCache::emptyOrMissingFileIsAMiss() {
    QTemporaryDir dir;
    MediaCacheStore store(dir.path());
    const QString address = QStringLiteral("https://cdn.example/e.png");
    QVERIFY(!test::awaitTask(store.read(address)).has_value());
    // Puts a file of no bytes where the store would look for this entry; it has to count as
    // absent, not as an empty picture.
    QVERIFY(test::writeFile(QDir(store.cacheFolder()).filePath(MediaCacheStore::cacheKey(address)),
                            QByteArray()));
    QVERIFY(!test::awaitTask(store.read(address)).has_value());

    // Bytes written by an earlier run are found through a fresh store.
    test::awaitTask(store.write(address, "E"));
    MediaCacheStore later(dir.path());
    // A new store on the same folder starts with empty memory. Only read goes to disk, and it also
    // puts what it finds into memory.
    QCOMPARE(later.readMemory(address), std::nullopt);
    QCOMPARE(test::awaitTask(later.read(address)), std::optional<QByteArray>("E"));
    QVERIFY(later.inMemory(address));
}

void TestMediaCache::invalidateDropsMemoryAndFile() {
    QTemporaryDir dir;
    MediaCacheStore store(dir.path());
    const QString avatar = QStringLiteral("https://cdn.example/avatar/7.jpg?expires=1");
    test::awaitTask(store.write(avatar, "old face"));
    const QString file = QDir(store.cacheFolder()).filePath(MediaCacheStore::cacheKey(avatar));
    QVERIFY(QFile::exists(file));

    // Another expires value still gives the same key, so this drops the entry written under the
    // first address. The checks follow at once because the call is not a task to await.
    store.invalidate(QStringLiteral("https://cdn.example/avatar/7.jpg?expires=2"));
    QVERIFY(!store.inMemory(avatar));
    QVERIFY(!QFile::exists(file));
    // Getting "new face" proves that neither layer still answers with the old bytes.
    auto bytes = test::awaitTask(
        store.getOrFetch(avatar, []() -> QCoro::Task<QByteArray> { co_return QByteArray("new face"); }));
    QCOMPARE(bytes, QByteArray("new face"));
}

void TestMediaCache::invalidateDuringDownloadKeepsStaleBytesOut() {
    QTemporaryDir dir;
    test::PictureServer server;
    QVERIFY(server.start());
    server.setAnswer("/avatar.jpg", {200, "OLD", 150});
    MediaCacheStore store(dir.path());
    const QString address = server.url("/avatar.jpg");

    auto pending = store.getOrFetch(address, [&] { return pictures().fetch(address); });
    // Waits until the server has the request, so that invalidate falls in the middle of the
    // download and not before it.
    QTRY_COMPARE(server.hits("/avatar.jpg"), 1);
    store.invalidate(address);
    // The view already waiting still gets its bytes, but they may be older than the change behind
    // the invalidation, so neither layer may keep them.
    QCOMPARE(test::awaitTask(std::move(pending)), QByteArray("OLD"));
    QVERIFY(!store.inMemory(address));
    QVERIFY(!QFile::exists(QDir(store.cacheFolder()).filePath(MediaCacheStore::cacheKey(address))));
}

void TestMediaCache::clearAllRemovesFolderAndStartsAfresh() {
    QTemporaryDir dir;
    MediaCacheStore store(dir.path());
    test::awaitTask(store.write(QStringLiteral("https://cdn.example/1.png"), "1"));
    test::awaitTask(store.write(QStringLiteral("https://cdn.example/2.png"), "2"));
    store.clearAll();
    QCOMPARE(store.memoryCount(), 0);
    QVERIFY(!QDir(store.cacheFolder()).exists());

    // The next write has to make the folder again; one file in it shows that the two earlier
    // entries did not come back.
    test::awaitTask(store.write(QStringLiteral("https://cdn.example/3.png"), "3"));
    QCOMPARE(QDir(store.cacheFolder()).entryList(QDir::Files).size(), 1);
}

void TestMediaCache::missingSchemaMarkerWipesOnce() {
    QTemporaryDir dir;
    MediaCacheStore store(dir.path());
    // This name is no 40-digit key, so removing entries by key would miss it; only wiping the
    // whole folder gets rid of it.
    QVERIFY(test::writeFile(QDir(store.cacheFolder()).filePath(QStringLiteral("old-layout-entry")), "stale"));
    test::awaitTask(store.write(QStringLiteral("https://cdn.example/m.png"), "M"));

    // Both calls start before either is awaited, so the second arrives while the first may still
    // be at work, and both must finish.
    auto first = store.ensureSchema();
    auto second = store.ensureSchema();
    test::awaitTask(std::move(first));
    test::awaitTask(std::move(second));
    QVERIFY(!QDir(store.cacheFolder()).exists());
    QCOMPARE(store.memoryCount(), 0);
    // The marker lies outside the cache folder, in the directory given to the store, and so is not
    // lost when that folder is wiped.
    QCOMPARE(test::readFile(QDir(dir.path()).filePath(QStringLiteral("media_cache_schema_v2"))),
             QByteArray("2"));

    // The check runs once per store: later entries survive later calls.
    test::awaitTask(store.write(QStringLiteral("https://cdn.example/n.png"), "N"));
    // With the marker gone, a second look at the disk would wipe n.png; its survival shows that
    // this store does not check again.
    QFile::remove(store.schemaMarkerPath());
    test::awaitTask(store.ensureSchema());
    QVERIFY(store.inMemory(QStringLiteral("https://cdn.example/n.png")));
}

void TestMediaCache::presentSchemaMarkerKeepsEntries() {
    QTemporaryDir dir;
    // Same name and content as the marker that the wipe test finds afterwards, written before any
    // store exists.
    QVERIFY(test::writeFile(QDir(dir.path()).filePath(QStringLiteral("media_cache_schema_v2")), "2"));
    MediaCacheStore store(dir.path());
    test::awaitTask(store.write(QStringLiteral("https://cdn.example/k.png"), "K"));
    // Acts as a restart: its memory is empty, so K can only come from the file that the schema
    // check left alone.
    MediaCacheStore restarted(dir.path());
    test::awaitTask(restarted.ensureSchema());
    QCOMPARE(test::awaitTask(restarted.read(QStringLiteral("https://cdn.example/k.png"))),
             std::optional<QByteArray>("K"));
}

// A body that stops coming, or a picture above the cap, fails instead of
// hanging or filling memory; closing ends a stalled download at once.
void TestMediaCache::stalledOrOversizedPicturesFail() {
    // A bare socket server, because these answers must state lengths that do not match the bytes
    // sent.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray answer;
    int asked = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // answer is captured by reference, so each request gets the text assigned just before its
        // fetch.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &answer, &asked] {
            ++asked;
            socket->readAll();
            socket->write(answer); // and then nothing more
        });
    });
    const QString address = QStringLiteral("http://127.0.0.1:%1/p.png").arg(server.serverPort());
    PictureFetcher::Limits limits = plainHttp();
    // Small limits keep the test quick: a stall ends after 300 ms, and a body of 2000 bytes is
    // already over the cap.
    limits.transfer = std::chrono::milliseconds(300);
    limits.maxBytes = 1000;
    PictureFetcher fetcher({}, {}, limits);

    // Promises 100 bytes and sends 3, so only the time limit can end it. Its wording is not
    // pinned, just that there is a failure.
    answer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc";
    QVERIFY(!failureOf(fetcher.fetch(address)).isEmpty());
    // Only 3 bytes arrive, far below the cap of 1000, so "too large" must come from the stated
    // length of 5000.
    answer = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nabc";
    QCOMPARE(failureOf(fetcher.fetch(address)), QStringLiteral("too large"));
    // No length is stated, so the cap has to be applied to the bytes as they arrive: 2000 against
    // 1000.
    answer = "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(2000, 'x');
    QCOMPARE(failureOf(fetcher.fetch(address)), QStringLiteral("too large"));

    answer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc";
    // Keeps the default time limit instead of 300 ms, so that shutdown is what ends this download.
    PictureFetcher closing({}, {}, plainHttp());
    // Earlier fetches have raised the count already, so the wait below looks for a rise and not
    // for a fixed number.
    const int before = asked;
    QCoro::Task<QByteArray> stalled = closing.fetch(address);
    QTRY_VERIFY(asked > before);
    closing.shutdown();
    // Checked without a turn of the event loop in between: shutdown must finish the pending task
    // before it returns.
    QVERIFY(stalled.isReady());
    QVERIFY(!failureOf(std::move(stalled)).isEmpty());
}

// The app's picture client against the local service: a plain-http address is
// never asked, and an error answer ends at its head, whatever body it names
// (a 256 MiB one here; read whole it would be in memory twice).
void TestMediaCache::refusedPicturesCostNoBody_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");
    // Status 0 means that no fault is set up and that no request may reach the service.
    QTest::newRow("plain http") << "http" << 0 << "not an https address";
    QTest::newRow("server error, huge body") << "https" << 500 << "HTTP 500";
    QTest::newRow("not found, huge body") << "https" << 404 << "HTTP 404";
}

void TestMediaCache::refusedPicturesCostNoBody() {
    QFETCH(QString, scheme);
    QFETCH(int, status);
    QFETCH(QString, failure);
    test::TestService& service = _service;
    if (service.port() == 0)
        QVERIFY(service.start());
    // The service is shared between rows, so old requests are forgotten to make the count at the
    // end concern this row alone.
    service.clearRequests();
    if (status)
        service.addFault({{"path", "/media/covers/"}, {"match", "prefix"}, {"action", "status"},
                          {"status", status}, {"generated_body", "zeros"}, {"size", 256 * test::kMiB}});
    const QUrl base(service.baseUrl());
    const QString address =
        QStringLiteral("%1://127.0.0.1:%2/media/covers/course-1.jpg").arg(scheme).arg(base.port());
    // The https rows need the service's pin for its host and its CA certificate, or the handshake
    // would fail before any status could be seen.
    PictureFetcher fetcher(ApiPins(base.host(), {service.pin()}),
                           QSslCertificate::fromData(service.caPem(), QSsl::Pem));
    // Measured once service and fetcher are set up, so their memory does not count. The bound of
    // 16 MiB lies far below the 256 MiB body.
    const qint64 before = test::peakResidentBytes();
    QCOMPARE(failureOf(fetcher.fetch(address)), failure);
    const qint64 growth = test::peakResidentBytes() - before;
    QVERIFY2(growth < 16 * test::kMiB, qPrintable(QString::number(growth / test::kMiB) + " MiB"));
    // An error status must cost exactly one request, so a retry would fail here too.
    QCOMPARE(int(service.requests(QStringLiteral("/media/")).size()), status ? 1 : 0);
    // A fault left behind would also answer the requests of the next row.
    service.clearFaults();
}

// Like the JSON caches: entries and their folder are the owner's alone, also
// when an older copy of the entry was readable by others.
void TestMediaCache::cacheFilesAreOwnerOnly() {
    QTemporaryDir dir;
    MediaCacheStore store(dir.path());
    const QString address = QStringLiteral("https://cdn.example/own.png");
    const QString entry = QDir(store.cacheFolder()).filePath(MediaCacheStore::cacheKey(address));
    QVERIFY(test::writeFile(entry, "OLD"));
    // This amounts to mode 0644. Overwriting a file in place keeps its mode, so the write has to
    // tighten the mode as well as change the bytes.
    QVERIFY(QFile::setPermissions(entry, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther));
    test::awaitTask(store.write(address, "NEW"));
    QCOMPARE(test::readFile(entry), QByteArray("NEW"));
    QCOMPARE(modeOf(entry), mode_t(0600));
    // A folder needs the execute bit to be entered, hence 0700 where the files have 0600.
    QCOMPARE(modeOf(store.cacheFolder()), mode_t(0700));

    // This entry had no earlier file, so new files are covered as well as replaced ones.
    test::awaitTask(store.write(QStringLiteral("https://cdn.example/other.png"), "N"));
    QCOMPARE(modeOf(QDir(store.cacheFolder()).filePath(MediaCacheStore::cacheKey(QStringLiteral("https://cdn.example/other.png")))),
             mode_t(0600));
}

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMediaCache)
#include "tst_media_cache.moc"

