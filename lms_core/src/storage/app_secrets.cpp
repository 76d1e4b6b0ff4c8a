#include "storage/app_secrets.h"

#include "api/failure.h"
#include "core_log.h"
#include "storage/aes_gcm.h"
#include "storage/app_secrets_format.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

namespace lms {

namespace {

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

// The one sentence the student sees when the vault cannot be written; the
// reason, with the path, goes to the log.
constexpr const char* kNotSaved = "اطلاعات ورود روی این رایانه ذخیره نشد. لطفاً دوباره تلاش کنید.";

// Directories also need the execute bit, or their owner could not open files inside. An existing
// directory has its permissions set again.
void makeOwnerOnlyDir(const QString& dir) {
    if (QDir().mkpath(dir))
        QFile::setPermissions(dir, kOwnerOnly | QFileDevice::ExeOwner);
}

void writeOwnerOnly(const QString& path, const QByteArray& content) {
    makeOwnerOnlyDir(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(kOwnerOnly);
        file.write(content);
        if (file.commit())
            return;
    }
    qCWarning(lcStorage) << "cannot write" << path << ":" << file.errorString();
    throw Failure(QString::fromUtf8(kNotSaved));
}

// Moves whatever stands at a vault's or key's path and cannot be one (a
// folder, a pipe, garbage, a huge file) out of the way, so the next write puts
// a fresh file there. Kept, not deleted: it is the student's data.
void setAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int i = 2; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++i)
        target = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(i);
    if (QDir().rename(path, target))
        qCWarning(lcStorage) << "damaged" << QFileInfo(path).fileName() << "set aside as" << target;
    else
        qCWarning(lcStorage) << "damaged" << path << "could not be set aside";
}

// A vault's or key file's bytes; nothing when there is none, or when what is
// there is no small regular file (then it is set aside unread).
std::optional<QByteArray> readSmallFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    QFile file(path);
    // The size is checked on the open file, before anything is read.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly) || file.size() > vault_format::kMaxFileSize) {
        file.close();
        setAside(path);
        return std::nullopt;
    }
    return file.read(file.size());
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

QString AppSecrets::legacyVaultPath() const {
    return QDir(_env.legacyDir).filePath(QStringLiteral("secrets.json"));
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

bool AppSecrets::copyLegacyVault() const {
    const QFileInfo legacy(legacyVaultPath());
    const QString path = vaultPath();
    // A legacy file too large to be a vault is not worth a copy.
    if (QFileInfo::exists(path) || !legacy.isFile() || legacy.size() > vault_format::kMaxFileSize ||
        legacy == QFileInfo(path))
        return false;
    makeOwnerOnlyDir(QFileInfo(path).absolutePath());
    if (!QFile::copy(legacy.filePath(), path))
        return false;
    QFile::setPermissions(path, kOwnerOnly);
    return true;
}

QCoro::Task<QMap<QString, QString>> AppSecrets::readVault() {
    const bool copied = copyLegacyVault();
    // Judged and set aside before any wait: a write queued meanwhile must not
    // see its fresh vault moved away.
    const std::optional<QByteArray> bytes = readSmallFile(vaultPath());
    if (!bytes)
        co_return {};
    const vault_format::Content content = vault_format::decode(*bytes);
    try {
        switch (content.kind) {
        case vault_format::Content::Kind::Damaged:
            // A damaged legacy vault goes aside itself, or every read would copy it again.
            if (copied && QFile::remove(vaultPath()))
                setAside(legacyVaultPath());
            else
                setAside(vaultPath());
            co_return {};
        case vault_format::Content::Kind::OlderFormat:
            co_return {};
        case vault_format::Content::Kind::Plain:
            co_await writeVault(content.entries);
            co_return content.entries;
        case vault_format::Content::Kind::Sealed:
            break;
        }
        const QByteArray key = co_await vaultKey();
        // Sealed under a key that is gone: empty, and left for the next write to replace.
        co_return vault_format::open(content, key).value_or(QMap<QString, QString>{});
    } catch (const std::exception&) {
        // Without the failure's text: it may quote what was read.
        qCWarning(lcStorage) << "the vault could not be read; it reads as empty";
        co_return {};
    }
}

QCoro::Task<> AppSecrets::writeVault(QMap<QString, QString> map) {
    const QByteArray key = co_await vaultKey();
    writeOwnerOnly(vaultPath(), vault_format::encode(map, key));
}

std::optional<QByteArray> AppSecrets::readKeyFile() const {
    const std::optional<QByteArray> bytes = readSmallFile(keyFilePath());
    if (!bytes)
        return std::nullopt;
    const std::optional<QByteArray> key = vault_format::decodeKey(*bytes);
    if (!key)
        setAside(keyFilePath());
    return key;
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

QCoro::Task<QByteArray> AppSecrets::vaultKey() {
    if (_cachedKey)
        co_return QByteArray(*_cachedKey); // a copy: co_return would move from the member
    // One loader at a time: two concurrent cold loads would each store a
    // different new key and leave the vault sealed under the losing one.
    const SerialQueue::Turn turn = co_await _keyLoad.enter();
    if (_cachedKey)
        co_return QByteArray(*_cachedKey); // a copy: co_return would move from the member
    if (const auto fromFile = readKeyFile()) {
        _cachedKey = fromFile;
        co_return *fromFile;
    }
    const QByteArray candidate = aes_gcm::randomBytes(aes_gcm::kKeySize);
    const std::optional<QString> stored = co_await readCredential();
    if (stored && vault_format::isKeyText(*stored)) {
        _cachedKey = QByteArray::fromHex(stored->toLatin1());
        co_return QByteArray(*_cachedKey); // a copy: co_return would move from the member
    }
    const QString candidateHex = QString::fromLatin1(candidate.toHex());
    if (co_await writeCredential(candidateHex)) {
        _cachedKey = candidate;
        co_return candidate;
    }
    if (const auto fromFile = readKeyFile()) {
        _cachedKey = fromFile;
        co_return *fromFile;
    }
    writeOwnerOnly(keyFilePath(), candidateHex.toLatin1());
    _cachedKey = candidate;
    co_return candidate;
}

} // namespace lms
