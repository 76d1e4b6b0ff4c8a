/*
 * Runs AppSecrets, and TokenStore on top of it, against a temporary directory and an in-memory
 * credential store, and checks what lies on disk as well as what reads return. A second vault
 * object made on the same directory and store stands for the next start of the program. File
 * contents are judged from outside the class, by opening the sealed box with aes_gcm directly and
 * by looking for renamed siblings. The mode of the credential store steers whether the key ends up
 * there or in a key file beside the vault.
 */
#include "../common/await_task.h"

#include "api/failure.h"
#include "storage/aes_gcm.h"
#include "storage/app_secrets.h"
#include "storage/token_store.h"

#include <QtTest>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace lms;
using lms::test::awaitTask;
using Json = nlohmann::ordered_json;

namespace {

// A null value means the file could not be opened, a discarded one that it did not parse, as the
// last argument turns exceptions off. Neither is an object, so openWith() rejects both with one
// test. The ordered type keeps the keys as they stand in the file.
Json readJson(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    return Json::parse(f.readAll().toStdString(), nullptr, false);
}

// Makes the parent folders first, since a test may plant a file before anything has been saved
// there. It returns void because QVERIFY leaves the function without a value when it fails.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// The mask drops the file type and leaves the permission bits, so 0100600 becomes 0600. A path
// that cannot be examined gives 0, which matches none of the modes expected here.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The siblings a damaged file was renamed to.
QFileInfoList setAsideCopies(const QString& path) {
    const QFileInfo info(path);
    // The file name is escaped so that its dot matches only a dot. After the marker come eight
    // digits, a T, six digits and perhaps a counter: secrets.json.damaged-00000000T000000-1
    // matches, secrets.json.damaged alone does not.
    const QRegularExpression name(QStringLiteral("^%1\\.damaged-\\d{8}T\\d{6}(-\\d+)?$")
                                      .arg(QRegularExpression::escape(info.fileName())));
    QFileInfoList found;
    // QDir::System brings in pipes, which Qt counts neither as files nor as directories; without
    // it a pipe that was set aside would not be found.
    for (const QFileInfo& entry :
         info.dir().entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.match(entry.fileName()).hasMatch())
            found << entry;
    return found;
}

// Appends spaces up to size, a mebibyte at a time.
void padWithSpaces(const QString& path, qint64 size) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    const QByteArray chunk(1 << 20, ' ');
    // The last chunk is cut to what is missing, so the file ends at exactly the size asked for. A
    // 64-byte key file padded to 50 MiB takes 49 full chunks and one of 1048512 bytes.
    while (f.size() < size)
        QVERIFY(f.write(chunk.left(qMin<qint64>(chunk.size(), size - f.size()))) > 0);
}

// This is the high-water mark of the whole process and does not fall when memory is freed, so only
// the growth between two calls says something about the work between them. Linux counts it in KiB.
qint64 peakRssKiB() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every message logged while it lives.
class LogCapture {
public:
    // A message handler is a plain function pointer and carries no object, so the capture is
    // reached through the static s_lines. Only one may live at a time: a second would take the
    // pointer over, and its end would leave the first without messages.
    LogCapture() : _previous(qInstallMessageHandler(&LogCapture::handle)) { s_lines = &_lines; }
    ~LogCapture() {
        qInstallMessageHandler(_previous);
        s_lines = nullptr;
    }
    const QStringList& lines() const { return _lines; }

private:
    // Messages are kept and not handed on to the previous handler, so they are missing from the
    // test output while a capture lives.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (s_lines)
            s_lines->append(message);
    }
    static inline QStringList* s_lines = nullptr;
    QStringList _lines;
    QtMessageHandler _previous;
};

// The tag becomes part of each value, as in old-access, old-refresh and old-gate, so a test can
// tell which session it read back and can search the log for the endings.
void saveSession(AppSecrets& vault, const QString& tag) {
    TokenStore tokens(&vault);
    awaitTask(tokens.saveToken(tag + QStringLiteral("-access")));
    awaitTask(tokens.saveRefreshToken(tag + QStringLiteral("-refresh")));
    awaitTask(tokens.saveGateSecret(tag + QStringLiteral("-gate")));
}

// Opens a format-3 vault file with a known key, independently of AppSecrets.
std::optional<Json> openWith(const QString& path, const QByteArray& key) {
    // Gives nothing if the file is no format-3 object or the key does not open the box. A format-3
    // object must have both n and c, since operator[] on a constant object does not allow a
    // missing key.
    const Json doc = readJson(path);
    if (!doc.is_object() || doc.value("v", 0) != 3)
        return std::nullopt;
    const auto plain =
        aes_gcm::open(key, QByteArray::fromHex(QByteArray::fromStdString(doc["n"].get<std::string>())),
                      QByteArray::fromHex(QByteArray::fromStdString(doc["c"].get<std::string>())));
    if (!plain)
        return std::nullopt;
    return Json::parse(plain->toStdString());
}

} // namespace

// Qt Test runs each private slot as a test, apart from init() and the slots ending in _data, which
// supply the rows for their namesakes.
class TestAppSecrets : public QObject {
    Q_OBJECT
private:
    // Replacing it in init() deletes the directory of the test before, with its files.
    std::unique_ptr<QTemporaryDir> _dir;
    // Shared with the vaults through env(), so a test can change its mode or read its counters
    // after a vault was made, and one vault finds the key another has stored.
    std::shared_ptr<InMemoryCredentialStore> _store;

    // The folders are only named here, not created. The last value limits the wait for the
    // credential store; the time bounds in hangingStoreIsAbandonedAfterTheLimit() are built on it
    // and must change with it.
    AppSecrets::Environment env() {
        return {_dir->filePath(QStringLiteral("root")), _dir->filePath(QStringLiteral("legacy")), _store,
                std::chrono::milliseconds(300)};
    }
    // Calls such as vault()->read() inside awaitTask() use a temporary vault, which lives until
    // the end of the full expression and so until the task has been awaited.
    std::unique_ptr<AppSecrets> vault(const QString& ns = QStringLiteral("user")) {
        return std::make_unique<AppSecrets>(ns, env());
    }
    // The credential store holds the key as hexadecimal text. An account without an entry gives an
    // empty array.
    QByteArray storedKey(const AppSecrets& v) const {
        return QByteArray::fromHex(_store->entries.value(v.credentialAccount()).toLatin1());
    }

private slots:
    // Runs before each test function and each data row, so rows share neither files nor stored
    // keys.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        _store = std::make_shared<InMemoryCredentialStore>();
    }

    void queuedWritesBothLand() {
        auto v = vault();
        // Both writes are started before either is awaited. The vault is one sealed map, so a
        // write working from a copy read before the other had landed would drop the other's entry.
        auto a = v->write(QStringLiteral("a"), QStringLiteral("1"));
        auto b = v->write(QStringLiteral("b"), QStringLiteral("2"));
        awaitTask(std::move(a));
        awaitTask(std::move(b));
        auto fresh = vault(); // no cached key: reads back through the credential store
        QCOMPARE(awaitTask(fresh->read(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(awaitTask(fresh->read(QStringLiteral("b"))), std::optional<QString>(QStringLiteral("2")));
        const Json doc = readJson(v->vaultPath());
        // Just v, n and c, with v in front. The 24 hexadecimal digits of n are a nonce of 12
        // bytes.
        QCOMPARE(doc.size(), 3u);
        QCOMPARE(doc.begin().key(), std::string("v"));
        QCOMPARE(doc["n"].get<std::string>().size(), 24u);
        // The exact text pins down what is sealed: compact JSON, a before b. That it opens with
        // the key from the credential store shows that this is the key in use.
        QCOMPARE(openWith(v->vaultPath(), storedKey(*v))->dump(), std::string(R"({"a":"1","b":"2"})"));
        QVERIFY(!QFile::exists(v->keyFilePath()));
    }

    void coldReadAndWriteTogetherAgreeOnOneKey() {
        auto v = vault();
        auto r = v->read(QStringLiteral("x"));
        auto w = v->write(QStringLiteral("x"), QStringLiteral("y"));
        awaitTask(std::move(r));
        awaitTask(std::move(w));
        // Read and write both start without a key. Had each made its own, the key stored last
        // might not be the one that sealed the vault, so just one store write is allowed.
        QCOMPARE(_store->writes, 1);
        QCOMPARE(awaitTask(vault()->read(QStringLiteral("x"))), std::optional<QString>(QStringLiteral("y")));
    }

    void deleteRewritesWithFreshNonce() {
        auto v = vault();
        awaitTask(v->write(QStringLiteral("a"), QStringLiteral("1")));
        const std::string nonce = readJson(v->vaultPath())["n"];
        // Removing a name that is not there still seals the file again. GCM must not use a nonce
        // twice under one key, so even a rewrite of the same entries needs a new one.
        awaitTask(v->remove(QStringLiteral("missing")));
        QVERIFY(readJson(v->vaultPath())["n"] != nonce);
        QCOMPARE(awaitTask(v->readAll()).value(QStringLiteral("a")), QStringLiteral("1"));
        awaitTask(v->remove(QStringLiteral("a")));
        QVERIFY(awaitTask(v->readAll()).isEmpty());
    }

    void unreadableContentReadsEmptyAndIsReplaced_data() {
        QTest::addColumn<QByteArray>("content");
        // A well-formed vault that does not open is sealed under a key that is
        // gone: it stays for the next write. Anything else is no vault at all.
        QTest::addColumn<bool>("setAside");
        QTest::newRow("not json") << QByteArray("{{{ not json") << true;
        QTest::newRow("array") << QByteArray("[1,2]") << true;
        // Sixteen bytes are all tag and leave no room for text. The file is still well formed, so
        // it stays where it is.
        QTest::newRow("box of exactly the tag size")
            << QByteArray(R"({"v":3,"n":"000102030405060708090a0b","c":"000102030405060708090a0b0c0d0e0f"})")
            << false;
        QTest::newRow("wrong tag") << QByteArray(
            R"({"v":3,"n":"000102030405060708090a0b","c":"00010203040506070809000102030405060708090a0b0c0d0e0f"})")
                                   << false;
        // An object marked v 2 is not read as format 3, yet it counts as a vault and is left for
        // the next write to replace.
        QTest::newRow("format 2") << QByteArray(
            R"({"v":2,"n":"000102030405060708090a0b","c":"0001020304050607080900010203040506070809"})")
                                  << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("zero bytes") << QByteArray(512, '\0') << true;
        // The length is given because the last two bytes are zero: read as a plain C string, the
        // content would end after 8 bytes.
        QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10) << true;
        QTest::newRow("cut inside the box")
            << QByteArray("{\"v\":3,\"n\":\"000102030405060708090a0b\",\"c\":\"0001") << true;
        // QByteArray::fromHex skips characters that are not hexadecimal, so this nonce would
        // decode to nothing instead of failing.
        QTest::newRow("nonce not hexadecimal") << QByteArray(
            R"({"v":3,"n":"zzzzzzzzzzzzzzzzzzzzzzzz","c":"00010203040506070809000102030405060708090a0b0c0d0e0f"})")
                                               << true;
        QTest::newRow("nonce too short") << QByteArray(
            R"({"v":3,"n":"0001","c":"00010203040506070809000102030405060708090a0b0c0d0e0f"})") << true;
        // Fifty-one digits, so the last one is half a byte.
        QTest::newRow("box of odd length") << QByteArray(
            R"({"v":3,"n":"000102030405060708090a0b","c":"00010203040506070809000102030405060708090a0b0c0d0e0"})")
                                           << true;
    }
    void unreadableContentReadsEmptyAndIsReplaced() {
        QFETCH(QByteArray, content);
        QFETCH(bool, setAside);
        auto v = vault();
        writeFile(v->vaultPath(), content);
        QVERIFY(awaitTask(v->readAll()).isEmpty());
        // Looked up after the read and before the write, because the read alone must move away
        // what is no vault.
        const QFileInfoList aside = setAsideCopies(v->vaultPath());
        if (setAside) {
            QVERIFY(!QFileInfo::exists(v->vaultPath()));
            QCOMPARE(aside.size(), 1);
            QCOMPARE(aside.first().size(), content.size()); // moved whole
        } else {
            QCOMPARE(QFile(v->vaultPath()).size(), content.size()); // left as it is
            QVERIFY(aside.isEmpty());
        }
        // Read back through a new object, the map must hold k and nothing else, whichever way the
        // old content went.
        awaitTask(v->write(QStringLiteral("k"), QStringLiteral("v")));
        const auto all = awaitTask(vault()->readAll());
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.value(QStringLiteral("k")), QStringLiteral("v"));
    }

    // A vault damaged on disk, or one whose key is gone, reads as signed out;
    // the next sign-in writes a vault that opens again.
    void damagedVaultSignsTheStudentOut_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("vault cut in half") << QStringLiteral("half");
        QTest::newRow("vault cut by one byte") << QStringLiteral("one byte");
        QTest::newRow("one sealed byte changed") << QStringLiteral("flip");
        QTest::newRow("sealed under another key") << QStringLiteral("other key");
        QTest::newRow("key file cut short") << QStringLiteral("short key");
        QTest::newRow("key file garbage") << QStringLiteral("garbage key");
        QTest::newRow("key file gone") << QStringLiteral("no key");
    }
    void damagedVaultSignsTheStudentOut() {
        QFETCH(QString, damage);
        _store->mode = InMemoryCredentialStore::Mode::Unavailable; // the key lives in the key file
        {
            auto v = vault();
            TokenStore tokens(v.get());
            awaitTask(tokens.saveToken(QStringLiteral("access")));
            awaitTask(tokens.saveRefreshToken(QStringLiteral("refresh")));
            awaitTask(tokens.saveGateSecret(QStringLiteral("gate")));
        }
        // A new object, because the one that saved the session may still hold the key in memory
        // and would not notice a damaged key file.
        auto v = vault();
        QFile file(v->vaultPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        // Each case damages either the vault or the key file and leaves the other whole, so a
        // failure has one cause. The short key is proper hexadecimal but has 62 digits; the
        // garbage one has the right 64 characters, none of them hexadecimal.
        if (damage == QLatin1String("half"))
            writeFile(v->vaultPath(), content.left(content.size() / 2));
        else if (damage == QLatin1String("one byte"))
            writeFile(v->vaultPath(), content.chopped(1));
        else if (damage == QLatin1String("flip")) {
            // The text searched for is five characters long, so this is the first digit of the
            // box. Exchanging it for another hexadecimal digit keeps the file well formed, and
            // only the GCM tag can give the change away.
            const qsizetype at = content.indexOf("\"c\":\"") + 5;
            content[at] = content[at] == 'a' ? 'b' : 'a';
            writeFile(v->vaultPath(), content);
        } else if (damage == QLatin1String("other key"))
            writeFile(v->keyFilePath(), aes_gcm::randomBytes(32).toHex());
        else if (damage == QLatin1String("short key"))
            writeFile(v->keyFilePath(), aes_gcm::randomBytes(31).toHex());
        else if (damage == QLatin1String("garbage key"))
            writeFile(v->keyFilePath(), QByteArray(64, 'z'));
        else if (damage == QLatin1String("no key"))
            QVERIFY(QFile::remove(v->keyFilePath()));

        TokenStore tokens(v.get());
        QCOMPARE(awaitTask(tokens.readToken()), std::nullopt);
        QCOMPARE(awaitTask(tokens.readRefreshToken()), std::nullopt);
        QCOMPARE(awaitTask(tokens.readGateSecret()), std::nullopt);
        QVERIFY(!awaitTask(tokens.canSilentUnlock()));

        // The gate secret is not saved again, so the old one would show up in the full map below
        // if it had survived.
        awaitTask(tokens.saveToken(QStringLiteral("access 2")));
        awaitTask(tokens.saveRefreshToken(QStringLiteral("refresh 2")));
        auto reopened = vault();
        QCOMPARE(awaitTask(reopened->readAll()),
                 (QMap<QString, QString>{{QStringLiteral("kelu_lms_refresh"), QStringLiteral("refresh 2")},
                                         {QStringLiteral("kelu_lms_token"), QStringLiteral("access 2")}}));
    }

    // Whatever stands at the vault's or key's path and is no vault is set aside
    // at the start, unread beyond its size; the student then signs in, and the
    // next start finds the session. The key lives in the key file here.
    void damagedFileIsSetAsideAndSignInWorks_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        // Five kinds of damage to each of two files make ten rows; the nested row comes on top,
        // for the vault alone.
        for (const char* file : {"secrets.json", "vault.key"})
            for (const char* damage : {"directory", "garbage", "oversize", "truncated", "pipe"})
                QTest::newRow(QByteArray(file) + ' ' + damage)
                    << QString::fromLatin1(file) << QString::fromLatin1(damage);
        // Writing its member back in JSON form recursed once a level, past the stack.
        QTest::newRow("secrets.json nested 200000 deep")
            << QStringLiteral("secrets.json") << QStringLiteral("nested");
    }
    void damagedFileIsSetAsideAndSignInWorks() {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        _store->mode = InMemoryCredentialStore::Mode::Unavailable;
        // Stored before the damage: a damaged file read after all would bring it back.
        saveSession(*vault(), QStringLiteral("old"));
        // The key file lies in the vault's folder, so the file name is enough to pick the target.
        const QString path = QDir(QFileInfo(vault()->vaultPath()).absolutePath()).filePath(file);
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Used twice: the truncated case writes back its first half, and the log check at the end
        // looks for a piece from its middle.
        const QByteArray intact = original.readAll();
        original.close();
        if (damage == QLatin1String("directory")) {
            QVERIFY(QFile::remove(path));
            // With something inside, the directory cannot be cleared by a plain rmdir; it has to
            // be renamed as a whole.
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        } else if (damage == QLatin1String("garbage")) {
            writeFile(path, aes_gcm::randomBytes(4096));
        } else if (damage == QLatin1String("oversize")) {
            // Still the old vault or key once its padding is trimmed.
            padWithSpaces(path, 50 << 20);
        } else if (damage == QLatin1String("truncated")) {
            writeFile(path, intact.left(intact.size() / 2));
        } else if (damage == QLatin1String("pipe")) {
            QVERIFY(QFile::remove(path));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); // a read would wait forever
        } else if (damage == QLatin1String("nested")) {
            // The brackets balance and the JSON is valid, so no syntax error ends the parsing
            // early. Depth is the only trouble.
            writeFile(path, "{\"a\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + '}');
        }
        const QFileInfo damaged(path);
        // Taken now, since the file will be moved. A directory or a pipe gets -1, which skips the
        // size comparison later.
        const qint64 damagedSize = damaged.isFile() ? damaged.size() : -1;

        const LogCapture log;
        // Taken after the damage was done, so the memory used for the old session and the padding
        // is already in the peak. The limit below is 16 MiB, against a file of 50 MiB.
        const qint64 peakBefore = peakRssKiB();
        auto started = vault();
        TokenStore tokens(started.get());
        QCOMPARE(awaitTask(tokens.readToken()), std::nullopt);
        QCOMPARE(awaitTask(tokens.readRefreshToken()), std::nullopt);
        // The 50 MB file read whole would add more than that alone.
        const qint64 grownKiB = peakRssKiB() - peakBefore;
        QVERIFY2(grownKiB < 16 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grownKiB)));

        // Nothing has been written since the start: the reads alone set the file aside, and two of
        // them must leave a single copy.
        const QFileInfoList aside = setAsideCopies(path);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(aside.first().isDir(), damage == QLatin1String("directory"));
        if (damagedSize >= 0)
            QCOMPARE(aside.first().size(), damagedSize);

        saveSession(*started, QStringLiteral("new"));
        auto restarted = vault();
        QCOMPARE(awaitTask(restarted->readAll()),
                 (QMap<QString, QString>{{QStringLiteral("kelu_lms_gate_secret"), QStringLiteral("new-gate")},
                                         {QStringLiteral("kelu_lms_refresh"), QStringLiteral("new-refresh")},
                                         {QStringLiteral("kelu_lms_token"), QStringLiteral("new-access")}}));
        // The sign-in has put a regular file back at the damaged path without setting a second one
        // aside.
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(setAsideCopies(path).size(), 1);

        QVERIFY(!log.lines().isEmpty()); // the setting aside is logged
        // Sixteen characters from the middle of the undamaged file; in a 64-digit key file these
        // are characters 24 to 39, counted from 0. Neither they nor a stored value may turn up in
        // the log.
        const QString contentSample = QString::fromLatin1(intact.mid(intact.size() / 2 - 8, 16));
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains(QLatin1String("-access")) && !line.contains(QLatin1String("-refresh")) &&
                         !line.contains(QLatin1String("-gate")) && !line.contains(contentSample),
                     qPrintable(line));
        }
    }

    // A vault that cannot be written fails with a Persian sentence for the
    // student; the path and the system's English reason go only to the log.
    void unwritableVaultFailsWithASentence_data() {
        QTest::addColumn<bool>("keyFile");
        QTest::newRow("key in the credential store") << false;
        QTest::newRow("key in a key file") << true;
    }
    void unwritableVaultFailsWithASentence() {
        QFETCH(bool, keyFile);
        if (keyFile)
            _store->mode = InMemoryCredentialStore::Mode::Unavailable;
        auto v = vault();
        // The vault's folder is a file: nothing can be written or set aside under it.
        const QString folder = QFileInfo(v->vaultPath()).absolutePath();
        writeFile(folder, "x");
        // Stays empty if the write does not throw, which the first check below then reports.
        QString text;
        try {
            awaitTask(v->write(QStringLiteral("kelu_lms_token"), QStringLiteral("t")));
        } catch (const Failure& failure) {
            text = failure.text();
        }
        QVERIFY(!text.isEmpty());
        // A Latin letter or a slash would mean that a path or a system message had slipped into
        // the sentence. The range in the next check is the Unicode block that holds the Persian
        // letters.
        QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[A-Za-z/]"))), qPrintable(text));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}]"))));
        QVERIFY(QFileInfo(folder).isFile()); // not set aside: it is no vault's own path
    }

    void plainObjectVaultIsMigrated() {
        auto v = vault();
        // An object without v is taken as a plain map of entries. Here n is an ordinary entry,
        // although a sealed vault keeps its nonce under that name, and its number 7 comes back as
        // text.
        writeFile(v->vaultPath(), R"({"kelu_lms_token":"t1","kelu_lms_refresh":"r1","n":7})");
        const auto all = awaitTask(v->readAll());
        QCOMPARE(all.value(QStringLiteral("kelu_lms_token")), QStringLiteral("t1"));
        QCOMPARE(all.value(QStringLiteral("n")), QStringLiteral("7"));
        // No write was asked for: the read itself has sealed the file in format 3.
        QCOMPARE(readJson(v->vaultPath())["v"], 3);
        QCOMPARE(awaitTask(vault()->read(QStringLiteral("kelu_lms_refresh"))),
                 std::optional<QString>(QStringLiteral("r1")));
    }

    void legacyLocationIsCopied() {
        auto v = vault();
        writeFile(_dir->filePath(QStringLiteral("legacy/secrets.json")), R"({"a":"legacy"})");
        QCOMPARE(awaitTask(v->read(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("legacy")));
        // A read is enough to bring the legacy entries into a vault at the new place.
        QVERIFY(QFile::exists(v->vaultPath()));
    }

    // A damaged legacy vault is set aside where it lies, once: left there, every
    // read would copy it over again.
    void damagedLegacyVaultIsSetAsideOnce() {
        auto v = vault();
        const QString legacy = _dir->filePath(QStringLiteral("legacy/secrets.json"));
        writeFile(legacy, R"({"kelu_lms_token":)");
        QVERIFY(awaitTask(v->readAll()).isEmpty());
        // The second read must find nothing left to move, so the count below stays at one.
        QVERIFY(awaitTask(v->readAll()).isEmpty());
        QVERIFY(!QFileInfo::exists(legacy));
        QCOMPARE(setAsideCopies(legacy).size(), 1);
        QVERIFY(!QFileInfo::exists(v->vaultPath()));
        QVERIFY(setAsideCopies(v->vaultPath()).isEmpty());
        awaitTask(v->write(QStringLiteral("a"), QStringLiteral("1")));
        QCOMPARE(awaitTask(vault()->read(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("1")));
    }

    void keyFileWithTrailingNewlineIsUsed() {
        _store->mode = InMemoryCredentialStore::Mode::Unavailable;
        auto v = vault();
        const QByteArray key = aes_gcm::randomBytes(32);
        // Sixty-four digits and a newline make 65 bytes. If the newline spoiled the key, the vault
        // would be sealed under another one and openWith() would return nothing.
        writeFile(v->keyFilePath(), key.toHex() + "\n");
        awaitTask(v->write(QStringLiteral("a"), QStringLiteral("1")));
        QVERIFY(openWith(v->vaultPath(), key).has_value());
        QCOMPARE(_store->reads, 0); // the key file comes first
    }

    void unavailableStoreFallsBackToOwnerOnlyKeyFile() {
        _store->mode = InMemoryCredentialStore::Mode::Unavailable;
        auto v = vault();
        awaitTask(v->write(QStringLiteral("a"), QStringLiteral("1")));
        QFile keyFile(v->keyFilePath());
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QByteArray hex = keyFile.readAll();
        // Thirty-two bytes in hexadecimal, with no newline after them.
        QCOMPARE(hex.size(), 64);
        QVERIFY(openWith(v->vaultPath(), QByteArray::fromHex(hex)).has_value());
        // The key file opens the vault beside it, so both are for the owner alone. The folder also
        // needs the execute bit, without which it could not be entered.
        QCOMPARE(modeOf(v->keyFilePath()), mode_t(0600));
        QCOMPARE(modeOf(v->vaultPath()), mode_t(0600));
        QCOMPARE(modeOf(QFileInfo(v->vaultPath()).absolutePath()), mode_t(0700));
    }

    void hangingStoreIsAbandonedAfterTheLimit() {
        _store->mode = InMemoryCredentialStore::Mode::Hanging;
        auto v = vault();
        // Two waits make about 600 ms; the lower bound of 550 leaves room for timers that fire
        // early, and the upper one only has to catch a wait without a limit.
        QElapsedTimer timer;
        timer.start();
        awaitTask(v->write(QStringLiteral("a"), QStringLiteral("1")));
        // Read and write each wait the limit (300 ms here), then the key file.
        QVERIFY2(timer.elapsed() >= 550 && timer.elapsed() < 5000,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY(QFile::exists(v->keyFilePath()));
        QCOMPARE(awaitTask(vault()->read(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("1")));
    }

    void storeHoldingOddTextGetsANewKey() {
        auto v = vault();
        // Five characters cannot be a key of 64 digits. The entry is replaced by a new key, and
        // the write goes through.
        _store->entries.insert(v->credentialAccount(), QStringLiteral("short"));
        awaitTask(v->write(QStringLiteral("a"), QStringLiteral("1")));
        QCOMPARE(_store->entries.value(v->credentialAccount()).size(), 64);
        QVERIFY(openWith(v->vaultPath(), storedKey(*v)).has_value());
    }

    void registryTrimsAndDefaultsToShared() {
        // forNamespace() and instance() are given no environment of their own, so this comes
        // before them.
        AppSecrets::configure(env());
        // Both spellings must lead to the same vault object, not just to the same path.
        QCOMPARE(AppSecrets::forNamespace(QStringLiteral("  user ")),
                 AppSecrets::forNamespace(QStringLiteral("user")));
        QCOMPARE(AppSecrets::forNamespace(QStringLiteral(" ")), AppSecrets::instance());
        QCOMPARE(AppSecrets::instance()->nameSpace(), QStringLiteral("shared"));
        QVERIFY(AppSecrets::forNamespace(QStringLiteral("user"))
                    ->vaultPath()
                    .endsWith(QStringLiteral("root/user/secrets.json")));
    }

    void tokenStoreLockAndClear() {
        auto v = vault();
        TokenStore tokens(v.get());
        awaitTask(tokens.saveToken(QStringLiteral("access")));
        awaitTask(tokens.saveRefreshToken(QStringLiteral("refresh")));
        awaitTask(tokens.saveGateSecret(QStringLiteral("gate")));
        QVERIFY(awaitTask(tokens.canSilentUnlock()));

        awaitTask(tokens.lockHotSecrets());
        // Counted after the lock, so the store reads made while saving do not matter.
        const int readsBefore = _store->reads;
        QCOMPARE(awaitTask(tokens.readToken()), std::nullopt);
        QCOMPARE(_store->reads, readsBefore + 1); // the key was forgotten
        QCOMPARE(awaitTask(tokens.readGateSecret()), std::nullopt);
        // Locking drops the access token and the gate secret but keeps the refresh token, which is
        // enough for a silent unlock.
        QCOMPARE(awaitTask(tokens.readRefreshToken()), std::optional<QString>(QStringLiteral("refresh")));
        QVERIFY(awaitTask(tokens.canSilentUnlock()));

        // Saving an empty refresh token ends silent unlock, just as having none does.
        awaitTask(tokens.saveRefreshToken(QString()));
        QVERIFY(!awaitTask(tokens.canSilentUnlock()));
        awaitTask(tokens.clearToken());
        QVERIFY(awaitTask(v->readAll()).isEmpty());
        QVERIFY(!awaitTask(tokens.canSilentUnlock()));
    }

    void nothingInTheClearOnDisk() {
        auto v = vault();
        awaitTask(v->write(QStringLiteral("kelu_lms_token"), QStringLiteral("very-secret-token")));
        QFile f(v->vaultPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // JSON would not escape any character of this token, so it would appear word for word if
        // the map were stored unsealed.
        QVERIFY(!f.readAll().contains("very-secret-token"));
    }
};

// Sets up a QCoreApplication, so the tests have an event loop but need no display. The moc output
// is included after it because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestAppSecrets)
#include "tst_app_secrets.moc"
