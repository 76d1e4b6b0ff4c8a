#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

namespace lms {

// One pending credential-store operation. Emits `done` once and then deletes
// itself; a caller that stops waiting simply drops its pointer.
class CredentialJob : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Emits done() later on the event loop and schedules deletion.
    void finish(bool ok, const QString& value = {});

signals:
    void done(bool ok, const QString& value);
};

// The operating system's credential store (or a fake in tests).
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual CredentialJob* read(const QString& account) = 0;
    virtual CredentialJob* write(const QString& account, const QString& value) = 0;
};

// QtKeychain-backed store (no insecure fallback). Jobs auto-delete.
class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("ir.varnel.lms"));
    CredentialJob* read(const QString& account) override;
    CredentialJob* write(const QString& account, const QString& value) override;

private:
    QString _service;
};

// A credential store held in memory, for tests and for machines without one:
// answers at once, fails at once, or never answers.
class InMemoryCredentialStore : public CredentialStore {
public:
    enum class Mode { Available, Unavailable, Hanging };

    CredentialJob* read(const QString& account) override;
    CredentialJob* write(const QString& account, const QString& value) override;

    Mode mode = Mode::Available;
    QMap<QString, QString> entries;
    int reads = 0;
    int writes = 0;

private:
    QObject _hanging; // parent of the jobs that never answer
};

} // namespace lms
