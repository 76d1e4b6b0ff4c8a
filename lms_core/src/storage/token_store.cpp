/*
 * Maps the session's three values to fixed keys in one vault, which it uses but does not own.
 * Reads and writes return the vault's task directly, so results and failures reach the caller
 * unchanged. Both clearing methods wait for each removal in turn and call forgetKey() last.
 */
#include "storage/token_store.h"

#include "storage/app_secrets.h"

namespace lms {

namespace {
QString key(const char* k) {
    return QString::fromLatin1(k);
}
} // namespace

TokenStore::TokenStore(AppSecrets* secrets) : _secrets(secrets) {}

QCoro::Task<std::optional<QString>> TokenStore::readToken() {
    return _secrets->read(key(kTokenKey));
}

QCoro::Task<std::optional<QString>> TokenStore::readRefreshToken() {
    return _secrets->read(key(kRefreshKey));
}

QCoro::Task<std::optional<QString>> TokenStore::readGateSecret() {
    return _secrets->read(key(kGateSecretKey));
}

QCoro::Task<> TokenStore::saveToken(QString token) {
    return _secrets->write(key(kTokenKey), token);
}

QCoro::Task<> TokenStore::saveRefreshToken(QString token) {
    return _secrets->write(key(kRefreshKey), token);
}

QCoro::Task<> TokenStore::saveGateSecret(QString secret) {
    return _secrets->write(key(kGateSecretKey), secret);
}

QCoro::Task<> TokenStore::clearToken() {
    co_await _secrets->remove(key(kTokenKey));
    co_await _secrets->remove(key(kRefreshKey));
    co_await _secrets->remove(key(kGateSecretKey));
    _secrets->forgetKey();
}

// Keeping the refresh token is what lets canSilentUnlock() still answer true after this, unlike
// after clearToken().
QCoro::Task<> TokenStore::lockHotSecrets() {
    co_await _secrets->remove(key(kTokenKey));
    co_await _secrets->remove(key(kGateSecretKey));
    _secrets->forgetKey();
}

// An empty stored token counts as none. Only its presence is tested, not whether it is still
// accepted.
QCoro::Task<bool> TokenStore::canSilentUnlock() {
    const std::optional<QString> refresh = co_await readRefreshToken();
    co_return refresh && !refresh->isEmpty();
}

} // namespace lms
