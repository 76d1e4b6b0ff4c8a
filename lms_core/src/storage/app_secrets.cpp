/*
 * Stores named secrets per namespace in one encrypted JSON file. Reading loads and decrypts the
 * whole map; write and remove take a turn in a queue, load the map, change it and seal it again
 * under a new nonce. The key comes from memory, a key file or the platform's credential store, and
 * is created when none of them has one. A vault that cannot be read counts as empty instead of
 * raising an error.
 */
#include "storage/app_secrets.h"

#include "api/failure.h"
#include "core_log.h"
#include "storage/aes_gcm.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace lms {

namespace {

using Json = nlohmann::ordered_json;

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The environment is copied into each vault at its creation.
struct Registry {
    AppSecrets::Environment env;
    QHash<QString, AppSecrets*> vaults;
};

// Never destroyed: vaults live for the process, and pending writes may still run at exit.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Accepts exactly 64 hex digits for the 32-byte key. The check is needed because
// QByteArray::fromHex skips invalid characters and would return a shorter key.
bool isHexKey(const QString& text) {
    if (text.size() != 2 * aes_gcm::kKeySize)
        return false;
    for (QChar c : text)
        if (!isxdigit(c.toLatin1()))
            return false;
    return true;
}

// Texts of a JSON object's members (non-texts in their JSON form).
QMap<QString, QString> textMap(const Json& obj) {
    QMap<QString, QString> map;
    for (const auto& [key, value] : obj.items())
        map.insert(QString::fromStdString(key),
                   QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()));
    return map;
}

// Directories also need the execute bit, or their owner could not open files inside. An existing
// directory has its permissions set again.
void makeOwnerOnlyDir(const QString& dir) {
    if (QDir().mkpath(dir))
        QFile::setPermissions(dir, kOwnerOnly | QFileDevice::ExeOwner);
}

// Replaces the file as a whole: QSaveFile writes to a temporary file, and commit renames it, so a
// failure leaves the previous content in place.
void writeOwnerOnly(const QString& path, const QByteArray& content) {
    makeOwnerOnlyDir(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    // Set before the content is written, so the secrets do not sit in a file with wider
    // permissions.
    file.setPermissions(kOwnerOnly);
    file.write(content);
    // A failed write above also surfaces here, since commit then returns false.
    if (!file.commit())
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

AppSecrets::AppSecrets(QString nameSpace, Environment env)
    : _namespace(std::move(nameSpace)), _env(std::move(env)) {
    if (_env.root.isEmpty())
        _env.root = defaultRoot();
    if (_env.legacyDir.isEmpty())
        _env.legacyDir = defaultLegacyDir();
}

// One instance per trimmed name, so " a " and "a" share a vault, and a blank name means "shared".
// Sharing matters because the write queue and the cached key belong to the instance.
AppSecrets* AppSecrets::forNamespace(const QString& nameSpace) {
    QString name = nameSpace.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("shared");
    Registry& r = registry();
    auto it = r.vaults.find(name);
    if (it == r.vaults.end())
        it = r.vaults.insert(name, new AppSecrets(name, r.env)); // lives for the process
    return it.value();
}

// Affects only vaults created afterwards, so call it before the first forNamespace.
void AppSecrets::configure(Environment env) {
    registry().env = std::move(env);
}

QString AppSecrets::defaultRoot() {
    const QString appData = qEnvironmentVariable("APPDATA");
    const QString base =
        appData.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : appData;
    return QDir(base).filePath(QStringLiteral("ir.varnel.lms"));
}

QString AppSecrets::defaultLegacyDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Each namespace has its own directory under the root, holding both the vault and its key file.
QString AppSecrets::vaultPath() const {
    return QDir(QDir(_env.root).filePath(_namespace)).filePath(QStringLiteral("secrets.json"));
}

QString AppSecrets::keyFilePath() const {
    return QDir(QDir(_env.root).filePath(_namespace)).filePath(QStringLiteral("vault.key"));
}

// The namespace is part of the account name, so vaults do not overwrite each other's key.
QString AppSecrets::credentialAccount() const {
    return QStringLiteral("varnel.lms.vault.key.v3.") + _namespace;
}

// The keychain store is created on first use, and only when the environment supplied none.
CredentialStore* AppSecrets::credentials() {
    if (!_env.credentials)
        _env.credentials = std::make_shared<KeychainCredentialStore>();
    return _env.credentials.get();
}

QCoro::Task<std::optional<QString>> AppSecrets::read(QString key) {
    const QMap<QString, QString> map = co_await readVault();
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        co_return std::nullopt;
    co_return it.value();
}

QCoro::Task<QMap<QString, QString>> AppSecrets::readAll() {
    return readVault();
}

QCoro::Task<> AppSecrets::write(QString key, QString value) {
    // The turn is held until the coroutine ends. Without it two overlapping writes could load the
    // same map, and the later one would drop the other's entry.
    const SerialQueue::Turn turn = co_await _writes.enter();
    QMap<QString, QString> map = co_await readVault();
    map.insert(key, value);
    co_await writeVault(std::move(map));
}

QCoro::Task<> AppSecrets::remove(QString key) {
    const SerialQueue::Turn turn = co_await _writes.enter();
    QMap<QString, QString> map = co_await readVault();
    // Removing an absent key changes nothing in the map, but the file is still sealed and written
    // again.
    map.remove(key);
    co_await writeVault(std::move(map));
}

// Runs before each read but acts only while the namespace has no vault. The old file is copied,
// not moved, so several namespaces can start from it.
void AppSecrets::copyLegacyVault() const {
    const QString legacy = QDir(_env.legacyDir).filePath(QStringLiteral("secrets.json"));
    const QString path = vaultPath();
    if (QFileInfo::exists(path) || !QFileInfo::exists(legacy) || QFileInfo(legacy) == QFileInfo(path))
        return;
    makeOwnerOnlyDir(QFileInfo(path).absolutePath());
    if (QFile::copy(legacy, path))
        QFile::setPermissions(path, kOwnerOnly);
}

// Recognises the format by its members: a sealed document has "v" with the texts "n" and "c", and
// any other object is taken as a plain map of secrets.
QCoro::Task<QMap<QString, QString>> AppSecrets::readVault() {
    copyLegacyVault();
    QFile file(vaultPath());
    if (!file.exists())
        co_return {};
    try {
        if (!file.open(QIODevice::ReadOnly))
            co_return {};
        // With exceptions switched off, bad JSON gives a discarded value, which fails the object
        // test below.
        const Json doc = Json::parse(file.readAll().toStdString(), nullptr, false);
        file.close();
        if (!doc.is_object())
            co_return {};
        const auto v = doc.find("v");
        const auto n = doc.find("n");
        const auto c = doc.find("c");
        const bool sealed =
            v != doc.end() && n != doc.end() && c != doc.end() && n->is_string() && c->is_string();
        if (sealed && *v == 3) {
            const QByteArray nonce = QByteArray::fromHex(QByteArray::fromStdString(n->get<std::string>()));
            const QByteArray box = QByteArray::fromHex(QByteArray::fromStdString(c->get<std::string>()));
            // Even an empty map is sealed as "{}", giving 2 + 16 = 18 bytes, so a box without
            // ciphertext cannot be a vault.
            if (box.size() <= aes_gcm::kTagSize)
                co_return {};
            const QByteArray key = co_await vaultKey();
            const std::optional<QByteArray> plain = aes_gcm::open(key, nonce, box);
            if (!plain)
                co_return {};
            const Json content = Json::parse(plain->toStdString(), nullptr, false);
            co_return content.is_object() ? textMap(content) : QMap<QString, QString>{};
        }
        // Format 2 was sealed under a machine-bound key this build does not
        // derive; such a vault reads as empty and is replaced on the next write.
        if (sealed && *v == 2)
            co_return {};
        QMap<QString, QString> map = textMap(doc);
        // A plain vault is sealed as soon as it is read. The map is passed as a copy because it is
        // returned afterwards.
        co_await writeVault(map);
        co_return map;
    } catch (const std::exception&) {
        // Without the failure's text: it may quote what was read.
        qCWarning(lcStorage) << "the vault could not be read; it reads as empty";
        co_return {};
    }
}

QCoro::Task<> AppSecrets::writeVault(QMap<QString, QString> map) {
    const QByteArray key = co_await vaultKey();
    Json plain = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        plain[it.key().toStdString()] = it.value().toStdString();
    // GCM requires a new nonce for each sealing under the same key, so none is kept between
    // writes.
    const QByteArray nonce = aes_gcm::randomBytes(aes_gcm::kNonceSize);
    const QByteArray box = aes_gcm::seal(key, nonce, QByteArray::fromStdString(plain.dump()));
    Json doc = Json::object();
    // These members are what readVault looks for; the nonce has to be stored because opening needs
    // it.
    doc["v"] = 3;
    doc["n"] = nonce.toHex().toStdString();
    doc["c"] = box.toHex().toStdString();
    writeOwnerOnly(vaultPath(), QByteArray::fromStdString(doc.dump()));
}

// A missing, unreadable or malformed file all give nothing, and vaultKey goes on to the next
// source.
std::optional<QByteArray> AppSecrets::readKeyFile() const {
    QFile file(keyFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (!isHexKey(text))
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

QCoro::Task<std::optional<QString>> AppSecrets::readCredential() {
    CredentialJob* job = credentials()->read(credentialAccount());
    const auto result = co_await qCoro(job, &CredentialJob::done, _env.credentialTimeout);
    // The outer optional is empty on a timeout and the first element tells success, so a slow
    // store and a failed read look the same to the caller.
    if (!result || !std::get<0>(*result))
        co_return std::nullopt;
    co_return std::get<1>(*result);
}

QCoro::Task<bool> AppSecrets::writeCredential(QString value) {
    CredentialJob* job = credentials()->write(credentialAccount(), value);
    const auto result = co_await qCoro(job, &CredentialJob::done, _env.credentialTimeout);
    co_return result&& std::get<0>(*result);
}

// Tries memory, the key file, the credential store and then a new key. The file comes first
// because it is written only when the credential store did not accept a key, so the vault is
// sealed under the one in the file.
QCoro::Task<QByteArray> AppSecrets::vaultKey() {
    if (_cachedKey)
        co_return QByteArray(*_cachedKey); // a copy: co_return would move from the member
    // One loader at a time: two concurrent cold loads would each store a
    // different new key and leave the vault sealed under the losing one.
    const SerialQueue::Turn turn = co_await _keyLoad.enter();
    // Checked again because another caller may have loaded the key while this one waited for its
    // turn.
    if (_cachedKey)
        co_return QByteArray(*_cachedKey); // a copy: co_return would move from the member
    if (const auto fromFile = readKeyFile()) {
        _cachedKey = fromFile;
        co_return *fromFile;
    }
    const QByteArray candidate = aes_gcm::randomBytes(aes_gcm::kKeySize);
    const std::optional<QString> stored = co_await readCredential();
    // A stored text that is not a valid key counts as absent and is replaced below.
    if (stored && isHexKey(*stored)) {
        _cachedKey = QByteArray::fromHex(stored->toLatin1());
        co_return QByteArray(*_cachedKey); // a copy: co_return would move from the member
    }
    const QString candidateHex = QString::fromLatin1(candidate.toHex());
    if (co_await writeCredential(candidateHex)) {
        _cachedKey = candidate;
        co_return candidate;
    }
    // The file is looked up again because it may have appeared during the credential calls, each
    // of which can last until the timeout.
    if (const auto fromFile = readKeyFile()) {
        _cachedKey = fromFile;
        co_return *fromFile;
    }
    writeOwnerOnly(keyFilePath(), candidateHex.toLatin1());
    // Cached only after the file was written. If writing throws, no vault gets sealed under a key
    // that was stored nowhere.
    _cachedKey = candidate;
    co_return candidate;
}

} // namespace lms
