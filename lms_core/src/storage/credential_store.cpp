/*
 * Turns credential lookups and saves into CredentialJob objects that report through a done signal.
 * The keychain store starts a QtKeychain job per call and forwards its outcome to the
 * CredentialJob it returned; the in-memory store settles its job from a map, according to its
 * mode. Both report through finish().
 */
#include "storage/credential_store.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

namespace lms {

void CredentialJob::finish(bool ok, const QString& value) {
    // The zero timer holds done back until the event loop runs. The in-memory store calls finish()
    // before it returns the job, so a direct emit would fire before the caller could connect.
    QTimer::singleShot(0, this, [this, ok, value] {
        emit done(ok, value);
        deleteLater();
    });
}

KeychainCredentialStore::KeychainCredentialStore(QString service) : _service(std::move(service)) {}

// QtKeychain jobs delete themselves when they finish; one that never answers
// is abandoned by the caller's own time limit, never deleted while it runs.
CredentialJob* KeychainCredentialStore::read(const QString& account) {
    auto* result = new CredentialJob;
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, result,
                     [result, job] { result->finish(job->error() == QKeychain::NoError, job->textData()); });
    job->start();
    return result;
}

CredentialJob* KeychainCredentialStore::write(const QString& account, const QString& value) {
    auto* result = new CredentialJob;
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, result,
                     [result, job] { result->finish(job->error() == QKeychain::NoError); });
    job->start();
    return result;
}

CredentialJob* InMemoryCredentialStore::read(const QString& account) {
    ++reads;
    // Without a finish() call the job stays silent; it is freed with its parent, _hanging.
    if (mode == Mode::Hanging)
        return new CredentialJob(&_hanging);
    auto* job = new CredentialJob;
    const bool found = mode == Mode::Available && entries.contains(account);
    // A missing account and an unavailable store both give ok as false, so look at ok before using
    // the value.
    job->finish(found, entries.value(account));
    return job;
}

CredentialJob* InMemoryCredentialStore::write(const QString& account, const QString& value) {
    ++writes;
    if (mode == Mode::Hanging)
        return new CredentialJob(&_hanging);
    auto* job = new CredentialJob;
    if (mode == Mode::Available)
        entries.insert(account, value);
    job->finish(mode == Mode::Available);
    return job;
}

} // namespace lms
