#pragma once

#include "storage/credential_store.h"
#include "storage/serial_queue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace lms {

// Encrypted key-value vault, one JSON file per namespace (AES-256-GCM, key in
// the OS credential store or, failing that, in a key file beside the vault).
// Writes and deletes are queued; reads are not. Write/delete failures throw
// lms::Failure with a sentence for the student. Whatever stands at the vault's
// or key's path and cannot be read as one (a folder, garbage, a file over
// vault_format::kMaxFileSize) is renamed "<name>.damaged-<UTC time>" and reads
// as nothing, so the next write starts a fresh vault.
class AppSecrets {
public:
    struct Environment {
        // Folder holding <namespace>/secrets.json; empty = the platform's.
        QString root;
        // Folder of the legacy secrets.json; empty = the platform's.
        QString legacyDir;
        // Empty = the OS credential store (QtKeychain).
        std::shared_ptr<CredentialStore> credentials;
        std::chrono::milliseconds credentialTimeout{2000};
    };

    AppSecrets(QString nameSpace, Environment env);
    AppSecrets(const AppSecrets&) = delete;
    AppSecrets& operator=(const AppSecrets&) = delete;

    // Process-wide registry (uses the environment set by configure()).
    static AppSecrets* forNamespace(const QString& nameSpace);
    static AppSecrets* instance() { return forNamespace(QStringLiteral("shared")); }
    // Before the first forNamespace(): where the registry's vaults live.
    static void configure(Environment env);
    static QString defaultRoot();
    static QString defaultLegacyDir();

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<> write(QString key, QString value);
    QCoro::Task<> remove(QString key); // "delete"
    QCoro::Task<QMap<QString, QString>> readAll();

    // Drop the key held in memory; the next access fetches it again.
    void forgetKey() { _cachedKey.reset(); }

    QString nameSpace() const { return _namespace; }
    QString vaultPath() const;
    QString keyFilePath() const;
    QString credentialAccount() const;

private:
    QCoro::Task<QMap<QString, QString>> readVault();
    QCoro::Task<> writeVault(QMap<QString, QString> map);
    QCoro::Task<QByteArray> vaultKey();
    QCoro::Task<std::optional<QString>> readCredential();
    QCoro::Task<bool> writeCredential(QString value);
    std::optional<QByteArray> readKeyFile() const;
    // True when the vault was just copied from the legacy location.
    bool copyLegacyVault() const;
    QString legacyVaultPath() const;
    CredentialStore* credentials();

    QString _namespace;
    Environment _env;
    SerialQueue _writes;
    SerialQueue _keyLoad;
    std::optional<QByteArray> _cachedKey;
};

} // namespace lms
