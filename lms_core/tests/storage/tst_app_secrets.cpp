/*
 * Exercises the encrypted secrets vault and the token store on top of it against a real temporary
 * folder and an in-memory credential store. A typical test writes through one AppSecrets object,
 * then reads through a second one made on the same folder and store, so that what it sees came
 * from outside the first object's cached state. Some tests go around the class: they plant or
 * damage files by hand, or open the vault file directly with the key. The store's mode decides
 * whether the key ends up in the store or in the key file.
 */
#include "../common/await_task.h"

#include "storage/aes_gcm.h"
#include "storage/app_secrets.h"
#include "storage/token_store.h"

#include <QtTest>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace lms;
using lms::test::awaitTask;
using Json = nlohmann::ordered_json;

namespace {

// A file that can't be opened gives JSON null, and text that doesn't parse gives a discarded value
// because exceptions are turned off. Neither is an object, so openWith rejects both with one
// is_object check.
Json readJson(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    return Json::parse(f.readAll().toStdString(), nullptr, false);
}

// Creates the parent folder first, since a vault that has not written yet may have none. The
// QVERIFY returns from this helper only: on failure the test is marked failed, but the caller
// carries on.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Keeps only the permission bits. A missing file gives 0, which can't equal an expected mode such
// as 0600, so the comparison fails instead of passing by accident.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Opens a format-3 vault file with a known key, independently of AppSecrets.
std::optional<Json> openWith(const QString& path, const QByteArray& key) {
    // The default of 0 makes an object without a version fail the check in the same way as one
    // with another version number.
    const Json doc = readJson(path);
    if (!doc.is_object() || doc.value("v", 0) != 3)
        return std::nullopt;
    // Nonce and box are stored as hex text, so both are turned back into bytes before opening. A
    // wrong key or changed bytes give no plaintext, which becomes nullopt below.
    const auto plain =
        aes_gcm::open(key, QByteArray::fromHex(QByteArray::fromStdString(doc["n"].get<std::string>())),
                      QByteArray::fromHex(QByteArray::fromStdString(doc["c"].get<std::string>())));
    if (!plain)
        return std::nullopt;
    // Unlike readJson, this parse throws on bad text: content that opened under the right key is
    // expected to be JSON.
    return Json::parse(plain->toStdString());
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Helpers must stay outside the slots section, or QtTest would take them
// for tests.
class TestAppSecrets : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> _dir;
    // Shared by the vaults of one test, so a key stored by the first vault can be found by the
    // next.
    std::shared_ptr<InMemoryCredentialStore> _store;

    // The last value is the limit on waiting for the credential store. The timing bounds in
    // hangingStoreIsAbandonedAfterTheLimit are worked out from these 300 ms and must change with
    // it.
    AppSecrets::Environment env() {
        return {_dir->filePath(QStringLiteral("root")), _dir->filePath(QStringLiteral("legacy")), _store,
                std::chrono::milliseconds(300)};
    }
    // Each call makes a separate object over the same folder and store. Calling it again in a test
    // therefore stands for a restart of the program.
    std::unique_ptr<AppSecrets> vault(const QString& ns = QStringLiteral("user")) {
        return std::make_unique<AppSecrets>(ns, env());
    }
    // The store holds the key as hex text, so 64 characters become 32 bytes. An account with no
    // entry gives an empty key.
    QByteArray storedKey(const AppSecrets& v) const {
        return QByteArray::fromHex(_store->entries.value(v.credentialAccount()).toLatin1());
    }

private slots:
    // QtTest calls this before each test and before each data row, so no files, keys or counters
    // carry over. Replacing the old QTemporaryDir also deletes its folder.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        _store = std::make_shared<InMemoryCredentialStore>();
    }

    void queuedWritesBothLand() {
        auto v = vault();
        // Both writes are created before either is awaited. If each rewrote the file from its own
        // earlier copy of the contents, the later one would drop the other's entry.
        auto a = v->write(QStringLiteral("a"), QStringLiteral("1"));
        auto b = v->write(QStringLiteral("b"), QStringLiteral("2"));
        awaitTask(std::move(a));
        awaitTask(std::move(b));
        auto fresh = vault(); // no cached key: reads back through the credential store
        QCOMPARE(awaitTask(fresh->read(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(awaitTask(fresh->read(QStringLiteral("b"))), std::optional<QString>(QStringLiteral("2")));
        const Json doc = readJson(v->vaultPath());
        // The file holds exactly three members, v, n and c. The ordered JSON type keeps them in
        // file order, so begin() really is the first one written.
        QCOMPARE(doc.size(), 3u);
        QCOMPARE(doc.begin().key(), std::string("v"));
        // A 12-byte nonce takes 24 hex digits.
        QCOMPARE(doc["n"].get<std::string>().size(), 24u);
        // Comparing the dumped text checks the order of the entries as well as their values.
        QCOMPARE(openWith(v->vaultPath(), storedKey(*v))->dump(), std::string(R"({"a":"1","b":"2"})"));
        // With a working credential store, no key may be left on disk beside the vault.
        QVERIFY(!QFile::exists(v->keyFilePath()));
    }

    void coldReadAndWriteTogetherAgreeOnOneKey() {
        auto v = vault();
        // Neither the file nor the store has a key yet, and both tasks are created before either
        // is awaited. If each made its own key, the store would count two writes and the vault
        // could be sealed under the key that was overwritten.
        auto r = v->read(QStringLiteral("x"));
        auto w = v->write(QStringLiteral("x"), QStringLiteral("y"));
        awaitTask(std::move(r));
        awaitTask(std::move(w));
        QCOMPARE(_store->writes, 1);
        QCOMPARE(awaitTask(vault()->read(QStringLiteral("x"))), std::optional<QString>(QStringLiteral("y")));
    }

    void deleteRewritesWithFreshNonce() {
        auto v = vault();
        awaitTask(v->write(QStringLiteral("a"), QStringLiteral("1")));
        // Removing a name that isn't there still rewrites the file. The nonce must differ because
        // AES-GCM loses its protection when one key seals two messages under the same nonce.
        const std::string nonce = readJson(v->vaultPath())["n"];
        awaitTask(v->remove(QStringLiteral("missing")));
        QVERIFY(readJson(v->vaultPath())["n"] != nonce);
        QCOMPARE(awaitTask(v->readAll()).value(QStringLiteral("a")), QStringLiteral("1"));
        awaitTask(v->remove(QStringLiteral("a")));
        QVERIFY(awaitTask(v->readAll()).isEmpty());
    }

    // The rows fail at different stages: some are not JSON, one is an array, one has another
    // version, and the rest look like format 3 but can't be opened.
    void unreadableContentReadsEmptyAndIsReplaced_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{{{ not json");
        QTest::newRow("array") << QByteArray("[1,2]");
        // 32 hex digits are 16 bytes, which is just the tag with no sealed text in front of it.
        QTest::newRow("box of exactly the tag size")
            << QByteArray(R"({"v":3,"n":"000102030405060708090a0b","c":"000102030405060708090a0b0c0d0e0f"})");
        // 26 bytes, so there is room for 10 sealed bytes besides the 16-byte tag, and the failure
        // has to come from opening the box.
        QTest::newRow("wrong tag") << QByteArray(
            R"({"v":3,"n":"000102030405060708090a0b","c":"00010203040506070809000102030405060708090a0b0c0d0e0f"})");
        QTest::newRow("format 2") << QByteArray(
            R"({"v":2,"n":"000102030405060708090a0b","c":"0001020304050607080900010203040506070809"})");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("zero bytes") << QByteArray(512, '\0');
        // The length is given because the literal contains zero bytes, and without it the array
        // would end at the first one.
        QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10);
        QTest::newRow("cut inside the box") << QByteArray("{\"v\":3,\"n\":\"000102030405060708090a0b\",\"c\":\"0001");
        // QByteArray::fromHex skips characters that aren't hex digits, so this nonce decodes to
        // nothing at all.
        QTest::newRow("nonce not hexadecimal") << QByteArray(
            R"({"v":3,"n":"zzzzzzzzzzzzzzzzzzzzzzzz","c":"00010203040506070809000102030405060708090a0b0c0d0e0f"})");
        QTest::newRow("nonce too short") << QByteArray(
            R"({"v":3,"n":"0001","c":"00010203040506070809000102030405060708090a0b0c0d0e0f"})");
    }
    void unreadableContentReadsEmptyAndIsReplaced() {
        QFETCH(QByteArray, content);
        auto v = vault();
        // Planted before the vault is first used, so its first look at the disk finds this
        // content.
        writeFile(v->vaultPath(), content);
        QVERIFY(awaitTask(v->readAll()).isEmpty());
        QCOMPARE(QFile(v->vaultPath()).size(), content.size()); // left as it is
        awaitTask(v->write(QStringLiteral("k"), QStringLiteral("v")));
        // One entry, read by a new vault, shows that the write replaced the content and carried
        // nothing over from it.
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
            // The inner scope destroys this vault and its cached key before the damage is done.
            // The vault made afterwards has to rely on what is on disk.
            auto v = vault();
            TokenStore tokens(v.get());
            awaitTask(tokens.saveToken(QStringLiteral("access")));
            awaitTask(tokens.saveRefreshToken(QStringLiteral("refresh")));
            awaitTask(tokens.saveGateSecret(QStringLiteral("gate")));
        }
        auto v = vault();
        QFile file(v->vaultPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        // The first three cases change the vault file and leave the key file alone. The last four
        // leave the vault whole and replace or remove its key, which must have the same outcome.
        if (damage == QLatin1String("half"))
            writeFile(v->vaultPath(), content.left(content.size() / 2));
        else if (damage == QLatin1String("one byte"))
            writeFile(v->vaultPath(), content.chopped(1));
        else if (damage == QLatin1String("flip")) {
            // The searched text is five characters long, so this is the first hex digit of the
            // box. It relies on the vault being written without spaces between name and value.
            const qsizetype at = content.indexOf("\"c\":\"") + 5;
            // Picks a digit that differs from the present one, so the byte really changes. The
            // file remains valid JSON with valid hex, leaving the tag check to notice the damage.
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

        // Damage must look like absence: each read gives no value, with no exception reaching the
        // caller.
        TokenStore tokens(v.get());
        QCOMPARE(awaitTask(tokens.readToken()), std::nullopt);
        QCOMPARE(awaitTask(tokens.readRefreshToken()), std::nullopt);
        QCOMPARE(awaitTask(tokens.readGateSecret()), std::nullopt);
        QVERIFY(!awaitTask(tokens.canSilentUnlock()));

        awaitTask(tokens.saveToken(QStringLiteral("access 2")));
        awaitTask(tokens.saveRefreshToken(QStringLiteral("refresh 2")));
        auto reopened = vault();
        // Comparing the whole map also shows that the gate secret saved before the damage has not
        // come back.
        QCOMPARE(awaitTask(reopened->readAll()),
                 (QMap<QString, QString>{{QStringLiteral("kelu_lms_refresh"), QStringLiteral("refresh 2")},
                                         {QStringLiteral("kelu_lms_token"), QStringLiteral("access 2")}}));
    }

    void plainObjectVaultIsMigrated() {
        auto v = vault();
        // An object with no version member is taken as plain name and value pairs. Here n is an
        // ordinary entry, although format 3 uses that name for the nonce, and its number comes
        // back as the text 7.
        writeFile(v->vaultPath(), R"({"kelu_lms_token":"t1","kelu_lms_refresh":"r1","n":7})");
        const auto all = awaitTask(v->readAll());
        QCOMPARE(all.value(QStringLiteral("kelu_lms_token")), QStringLiteral("t1"));
        QCOMPARE(all.value(QStringLiteral("n")), QStringLiteral("7"));
        // Reading alone was enough to rewrite the file in format 3.
        QCOMPARE(readJson(v->vaultPath())["v"], 3);
        QCOMPARE(awaitTask(vault()->read(QStringLiteral("kelu_lms_refresh"))),
                 std::optional<QString>(QStringLiteral("r1")));
    }

    void legacyLocationIsCopied() {
        auto v = vault();
        // The old location has no namespace folder, unlike the new one under root/user. A read
        // that finds nothing in the new place takes over the old contents and writes them there.
        writeFile(_dir->filePath(QStringLiteral("legacy/secrets.json")), R"({"a":"legacy"})");
        QCOMPARE(awaitTask(v->read(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("legacy")));
        QVERIFY(QFile::exists(v->vaultPath()));
    }

    void keyFileWithTrailingNewlineIsUsed() {
        _store->mode = InMemoryCredentialStore::Mode::Unavailable;
        auto v = vault();
        const QByteArray key = aes_gcm::randomBytes(32);
        // A key file that ends in a newline must still count as 64 digits. If it were refused, a
        // new key would be made and openWith would fail with this one.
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
        // 64 hex digits for a 32-byte key, with no newline at the end.
        QCOMPARE(hex.size(), 64);
        QVERIFY(openWith(v->vaultPath(), QByteArray::fromHex(hex)).has_value());
        // Key and vault lie on the same disk here, so file permissions are what keeps other users
        // out: owner access only, for both files and for their folder.
        QCOMPARE(modeOf(v->keyFilePath()), mode_t(0600));
        QCOMPARE(modeOf(v->vaultPath()), mode_t(0600));
        QCOMPARE(modeOf(QFileInfo(v->vaultPath()).absolutePath()), mode_t(0700));
    }

    void hangingStoreIsAbandonedAfterTheLimit() {
        _store->mode = InMemoryCredentialStore::Mode::Hanging;
        auto v = vault();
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
        // Text that can't be a key is treated like a missing key: the write makes a new one and
        // stores it over the odd text.
        _store->entries.insert(v->credentialAccount(), QStringLiteral("short"));
        awaitTask(v->write(QStringLiteral("a"), QStringLiteral("1")));
        QCOMPARE(_store->entries.value(v->credentialAccount()).size(), 64);
        QVERIFY(openWith(v->vaultPath(), storedKey(*v)).has_value());
    }

    void registryTrimsAndDefaultsToShared() {
        // Sets the environment for the vaults handed out by forNamespace and instance, which takes
        // the place of passing it to a constructor.
        AppSecrets::configure(env());
        // The same object must come back for both spellings. Two objects for one namespace would
        // each hold their own cached key and write queue over the same file.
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

        // Locking drops the access token and the gate secret but keeps the refresh token, which is
        // what canSilentUnlock goes by.
        awaitTask(tokens.lockHotSecrets());
        // Counting the store's reads makes the forgotten key visible: one more read means that the
        // key had to be fetched again.
        const int readsBefore = _store->reads;
        QCOMPARE(awaitTask(tokens.readToken()), std::nullopt);
        QCOMPARE(_store->reads, readsBefore + 1); // the key was forgotten
        QCOMPARE(awaitTask(tokens.readGateSecret()), std::nullopt);
        QCOMPARE(awaitTask(tokens.readRefreshToken()), std::optional<QString>(QStringLiteral("refresh")));
        QVERIFY(awaitTask(tokens.canSilentUnlock()));

        // Saving an empty refresh token has the effect of having none, so silent unlock is no
        // longer possible.
        awaitTask(tokens.saveRefreshToken(QString()));
        QVERIFY(!awaitTask(tokens.canSilentUnlock()));
        awaitTask(tokens.clearToken());
        QVERIFY(awaitTask(v->readAll()).isEmpty());
        QVERIFY(!awaitTask(tokens.canSilentUnlock()));
    }

    void nothingInTheClearOnDisk() {
        auto v = vault();
        awaitTask(v->write(QStringLiteral("kelu_lms_token"), QStringLiteral("very-secret-token")));
        // Reads the raw bytes, since going through the vault would decrypt them and hide a leak.
        QFile f(v->vaultPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("very-secret-token"));
    }
};

// Supplies a main with a QCoreApplication and no GUI. The .moc include below is needed because a
// class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestAppSecrets)
#include "tst_app_secrets.moc"
