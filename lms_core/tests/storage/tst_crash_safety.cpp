/*
 * Kills a writing process at random moments and checks what the storage classes can still read
 * afterwards. The same executable plays both parts: main runs the writer loop when a writer mode
 * is set, and the tests otherwise. For each round the test empties its folder, writes the old
 * version unless the row is about first use, lets a child overwrite it with the new one, kills the
 * child and classifies the result with readBack. Parent and child share only the folder, so both
 * build their stores from the same helpers and constants.
 */
#include "../common/await_task.h"

#include "storage/app_secrets.h"
#include "storage/json_cache_store.h"
#include "storage/media_cache_store.h"
#include "storage/token_store.h"
#include "writer_kill.h"

#include <QRandomGenerator>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace lms;
using lms::test::awaitTask;
using Json = nlohmann::ordered_json;

// Each writer is killed with SIGKILL at random moments while it replaces its
// files; afterwards the real reader must find the whole old or the whole new
// version, never a broken one.

namespace {

// The writing child and the reading parent must agree on these names, or the reader would look for
// files that were never written.
const QString kNamespace = QStringLiteral("user");
const QString kCacheKey = QStringLiteral("catalog");
const QString kPicture = QStringLiteral("https://cdn.example.test/covers/7.jpg?expires=1&signature=x");

// Large enough that a write takes a while and a kill often lands inside it.
QString tokenText(const char* version, const char* which) {
    // The version is in each of the 1000 repetitions, so a text pieced together from old and new
    // equals neither. For new and access that is 11 characters a thousand times, or 11,000.
    return QStringLiteral("%1-%2-").arg(QLatin1String(version), QLatin1String(which)).repeated(1000);
}

// The version appears in cached_at and in each title, so a mixture of two files can't compare
// equal to either catalog.
Json catalog(const char* version) {
    Json courses = Json::array();
    for (int i = 0; i < 1000; ++i)
        courses.push_back({{"id", i}, {"title", std::string(version) + " course " + std::to_string(i)},
                           {"price_toman", i * 1000}, {"has_purchase", i % 2 == 0}});
    return {{"cached_at", version}, {"data", std::move(courses)}};
}

// Three letters repeated 300,000 times make 900,000 bytes. Old and new have the same length, so
// only the content can tell them apart.
QByteArray picture(const char* version) {
    return QByteArray(version).repeated(300000);
}

// An in-memory store dies with the killed child, so a key kept there would be lost to the parent
// and the vault could not be opened.
AppSecrets::Environment vaultEnv(const QString& dir) {
    // No credential store: the key goes to the key file, which the next
    // process has to find whole.
    auto store = std::make_shared<InMemoryCredentialStore>();
    store->mode = InMemoryCredentialStore::Mode::Unavailable;
    return {QDir(dir).filePath(QStringLiteral("root")), QDir(dir).filePath(QStringLiteral("legacy")), store,
            std::chrono::milliseconds(100)};
}

QString cacheFolder(const QString& dir) {
    return QDir(dir).filePath(QStringLiteral("cache"));
}

QString supportFolder(const QString& dir) {
    return QDir(dir).filePath(QStringLiteral("support"));
}

// The child: rewrites the new version until it is killed.
int runWriter(const QByteArray& mode, const QString& dir) {
    // Ends the loop after a minute, so a child whose parent has gone away doesn't keep writing for
    // good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    if (mode == "vault") {
        AppSecrets vault(kNamespace, vaultEnv(dir));
        TokenStore tokens(&vault);
        // Built before the loop, so that the time goes into writing and more kills land inside a
        // write.
        const QString access = tokenText("new", "access");
        const QString refresh = tokenText("new", "refresh");
        while (std::chrono::steady_clock::now() < deadline) {
            // The two calls bracket each single write, which lets the parent tell a kill during a
            // write from one between writes. A new write added here needs its own pair.
            lms::test::writeStarts();
            awaitTask(tokens.saveToken(access));
            lms::test::writeEnded();
            lms::test::writeStarts();
            awaitTask(tokens.saveRefreshToken(refresh));
            lms::test::writeEnded();
        }
    } else if (mode == "json") {
        JsonCacheStore store(cacheFolder(dir));
        const Json next = catalog("new");
        while (std::chrono::steady_clock::now() < deadline) {
            lms::test::writeStarts();
            awaitTask(store.writeMap(kCacheKey, next));
            lms::test::writeEnded();
        }
    } else if (mode == "media") {
        MediaCacheStore store(supportFolder(dir));
        const QByteArray next = picture("new");
        // Preparing the schema also touches the disk, so it is bracketed too. It runs once, before
        // the first picture is written.
        lms::test::writeStarts();
        awaitTask(store.ensureSchema());
        lms::test::writeEnded();
        while (std::chrono::steady_clock::now() < deadline) {
            lms::test::writeStarts();
            awaitTask(store.write(kPicture, next));
            lms::test::writeEnded();
        }
    } else {
        // An unknown mode ends at once with its own exit code, distinct from the 3 of a writer
        // that reached its deadline.
        return 2;
    }
    return 3; // never killed
}

// Missing is acceptable only when there was no old version to begin with. Broken fails the test in
// every case.
enum class Seen { Missing, Old, New, Broken };

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT
private:
    // One folder serves the whole class. It is emptied at the start of each round, not replaced.
    QTemporaryDir _dir;

    // The stores are local to this method, so they are gone before the child starts and no object
    // in the parent still uses the files.
    void writeOld(const QByteArray& mode) {
        if (mode == "vault") {
            AppSecrets vault(kNamespace, vaultEnv(_dir.path()));
            TokenStore tokens(&vault);
            awaitTask(tokens.saveToken(tokenText("old", "access")));
            awaitTask(tokens.saveRefreshToken(tokenText("old", "refresh")));
        } else if (mode == "json") {
            JsonCacheStore store(cacheFolder(_dir.path()));
            awaitTask(store.writeMap(kCacheKey, catalog("old")));
        } else if (mode == "media") {
            MediaCacheStore store(supportFolder(_dir.path()));
            awaitTask(store.ensureSchema());
            awaitTask(store.write(kPicture, picture("old")));
        }
    }

    // What the real reader makes of the files, as a fresh process would.
    Seen readBack(const QByteArray& mode) {
        if (mode == "vault") {
            AppSecrets vault(kNamespace, vaultEnv(_dir.path()));
            // An absent vault and an unreadable one both read as empty. Looking for the file first
            // keeps Missing apart from Broken.
            if (!QFile::exists(vault.vaultPath()))
                return Seen::Missing;
            const QMap<QString, QString> all = awaitTask(vault.readAll());
            const QString access = all.value(QStringLiteral("kelu_lms_token"));
            // The two keys are separate writes: the refresh token may still be
            // the old one, or absent on first use.
            const QString refresh = all.value(QStringLiteral("kelu_lms_refresh"));
            const bool refreshWhole = refresh.isEmpty() || refresh == tokenText("old", "refresh") ||
                                      refresh == tokenText("new", "refresh");
            if (!refreshWhole)
                return Seen::Broken;
            // The writer saves the access token first, so once a vault file exists it must hold
            // this token whole, on first use too.
            if (access == tokenText("old", "access"))
                return Seen::Old;
            if (access == tokenText("new", "access"))
                return Seen::New;
            return Seen::Broken; // includes a vault that reads as empty
        }
        if (mode == "json") {
            JsonCacheStore store(cacheFolder(_dir.path()));
            if (!QFile::exists(store.pathFor(kCacheKey)))
                return Seen::Missing;
            // No value here means that the file exists but can't be read, and it falls through
            // both comparisons to Broken.
            const std::optional<Json> got = store.readMap(kCacheKey);
            if (got && *got == catalog("old"))
                return Seen::Old;
            if (got && *got == catalog("new"))
                return Seen::New;
            return Seen::Broken;
        }
        MediaCacheStore store(supportFolder(_dir.path()));
        // A marker may be absent, but one that exists must hold exactly this text. An empty or
        // half-written marker counts as broken even if the picture is fine.
        QFile marker(store.schemaMarkerPath());
        if (marker.exists() && (!marker.open(QIODevice::ReadOnly) || marker.readAll() != "2"))
            return Seen::Broken;
        const std::optional<QByteArray> got = awaitTask(store.read(kPicture));
        // The store reports no picture both for an absent file and for one it won't accept.
        // Checking the disk under the cache key tells the two apart.
        if (!got)
            return QFile::exists(QDir(store.cacheFolder()).filePath(MediaCacheStore::cacheKey(kPicture)))
                       ? Seen::Broken
                       : Seen::Missing;
        if (*got == picture("old"))
            return Seen::Old;
        if (*got == picture("new"))
            return Seen::New;
        return Seen::Broken;
    }

private slots:
    void initTestCase() { QVERIFY(_dir.isValid()); }

    void killedWriterLeavesOldOrNew_data() {
        QTest::addColumn<QByteArray>("mode");
        // With firstUse set, writeOld is skipped, so the child also has to create the folders and
        // helper files while it may be killed.
        QTest::addColumn<bool>("firstUse"); // no folder, no key, no marker yet
        QTest::newRow("vault") << QByteArray("vault") << false;
        QTest::newRow("vault on first use") << QByteArray("vault") << true;
        QTest::newRow("json cache") << QByteArray("json") << false;
        QTest::newRow("json cache on first use") << QByteArray("json") << true;
        QTest::newRow("media cache") << QByteArray("media") << false;
        QTest::newRow("media cache on first use") << QByteArray("media") << true;
    }
    void killedWriterLeavesOldOrNew() {
        QFETCH(QByteArray, mode);
        QFETCH(bool, firstUse);
        const int rounds = lms::test::crashRounds(30);
        const quint32 seed = lms::test::crashSeed();
        // The delays of all rounds come from this one generator, so running again with the
        // reported seed repeats the same delays. Where a kill lands still depends on the machine.
        QRandomGenerator random(seed);
        QMap<Seen, int> seen;
        int midWrite = 0;
        for (int round = 0; round < rounds; ++round) {
            const QString where = QStringLiteral("round %1 of seed %2 (LMS_CRASH_SEED)").arg(round).arg(seed);
            // Removes the folder itself as well as its contents, which is why it is created again
            // right after.
            QVERIFY(QDir(_dir.path()).removeRecursively());
            QVERIFY(QDir().mkpath(_dir.path()));
            if (!firstUse)
                writeOld(mode);
            // From 0 to 39,999 microseconds, so just under 40 ms at most.
            const auto delay = std::chrono::microseconds(random.bounded(40000));
            const lms::test::KillRound kill = lms::test::killWriterAfter(mode, {_dir.path()}, delay);
            // A round in which the child ended by itself or never started says nothing about
            // interrupted writes, so it fails the test instead of being counted.
            QVERIFY2(kill.killed, qPrintable(where + QStringLiteral(": ") + kill.problem));
            const Seen s = readBack(mode);
            QVERIFY2(s != Seen::Broken, qPrintable(where + QStringLiteral(": a broken file")));
            // With an old version in place, replacing it must not leave a moment in which neither
            // version exists.
            QVERIFY2(firstUse || s != Seen::Missing, qPrintable(where + QStringLiteral(": the old file is gone")));
            ++seen[s];
            midWrite += kill.midWrite ? 1 : 0;
        }
        qInfo("%s: %d kills, seed %u: %d old, %d new, %d missing; %d killed mid-write", mode.constData(), rounds,
              seed, seen.value(Seen::Old), seen.value(Seen::New), seen.value(Seen::Missing), midWrite);
        // Otherwise the rounds proved nothing about interrupted writes.
        QVERIFY2(midWrite > 0, qPrintable(QStringLiteral("no kill landed inside a write (seed %1)").arg(seed)));
    }
};

// The application object comes first because both roles need it: the child takes its folder from
// the arguments, and tasks are awaited in either role.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Must be decided before the tests start, or the child would run the tests and start children
    // of its own. The folder is the first argument, as passed to killWriterAfter.
    if (const QByteArray mode = lms::test::writerMode(); !mode.isEmpty())
        return runWriter(mode, app.arguments().value(1));
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_safety.moc"
