#include "session_notifier.h"

#include "api/api_client.h"
#include "api/failure.h"
#include "api/lms_repository.h"
#include "providers.h"
#include "session/session_activity.h"
#include "storage/json_cache_store.h"
#include "storage/token_store.h"

namespace lms {

// Only stores the pointer: the container is still inside sessionProvider() at this point, so other
// services are asked for later, in the methods.
SessionNotifier::SessionNotifier(Providers* providers, QObject* parent)
    : QObject(parent), _providers(providers) {}

QVariantMap SessionNotifier::userMap() const {
    return _state.user ? _state.user->toVariantMap() : QVariantMap();
}

// Assigns before emitting, so listeners read the new record. Equal states are not filtered out;
// the signal fires on every call.
void SessionNotifier::replaceState(SessionState state) {
    _state = std::move(state);
    emit stateChanged();
}

QCoro::Task<> SessionNotifier::bootstrap() {
    co_await _restoreStoredSession();
    emit bootstrapFinished();
}

QCoro::Task<> SessionNotifier::_restoreStoredSession() {
    TokenStore* tokens = _providers->tokenStoreProvider();
    ApiClient* client = _providers->apiClientProvider();
    bool rejected = false;
    std::optional<QString> said;
    try {
        client->applyBaseUrl();
        if (!co_await client->ensureHotSession()) {
            const std::optional<QString> stale = co_await tokens->readToken();
            if (stale) {
                co_await tokens->clearToken();
                co_await _dropAccountCache();
            }
            co_return;
        }
        // The catalog is the first page a signed-in start shows: it is read
        // alongside the account check instead of after it.
        _providers->catalogProvider()->preload();
        emit storedSessionFound();
        const std::optional<QString> token = co_await tokens->readToken();
        const UserAccount user = co_await _providers->repositoryProvider()->me();
        replaceState({user, std::nullopt, token});
        SessionActivity::ping();
        co_return;
    } catch (const ApiError& error) {
        rejected = error.status() == 401 || error.status() == 403;
        // The service could not be trusted: the sign-in page says so, and the
        // stored session waits for the next start.
        if (error.kind == ApiErrorKind::CertificateRejected)
            said = ApiClient::messageFrom(error);
    } catch (const std::exception&) {
        // Anything else keeps the stored session for the next start.
    }
    // Not signed in after all: an early catalog read must not reach whoever signs in next.
    _providers->catalogProvider()->reset();
    if (said)
        replaceState({std::nullopt, said, std::nullopt});
    if (rejected) {
        try {
            co_await tokens->clearToken();
            co_await _dropAccountCache();
        } catch (const std::exception&) {
        }
    }
}

QCoro::Task<> SessionNotifier::logout() {
    try {
        // Sent while the token is still stored; clearing comes next.
        co_await _providers->repositoryProvider()->logout();
    } catch (const std::exception&) {
        // Best effort: the local session ends either way.
    }
    try {
        co_await _providers->tokenStoreProvider()->clearToken();
        co_await _dropAccountCache();
    } catch (const std::exception&) {
    }
    replaceState({});
}

void SessionNotifier::applyUser(const UserAccount& account) {
    // Keeps the token as it is, so updating the user of a locked session does not unlock it.
    replaceState({account, std::nullopt, _state.token});
}

QCoro::Task<> SessionNotifier::lockHotSession() {
    if (!signedIn())
        co_return;
    co_await _providers->apiClientProvider()->lockHotSession();
    // The user stays, so signedIn() remains true and the router does not see a sign-out, while the
    // missing token pauses the unread poller.
    replaceState({_state.user, std::nullopt, std::nullopt});
}

QCoro::Task<> SessionNotifier::unlockHotSession() {
    if (!signedIn())
        co_return;
    ApiClient* client = _providers->apiClientProvider();
    // Stays false when a 401 or 403 is swallowed below, which leads to the same ending as a plain
    // false answer. Other errors leave the method with the session still locked.
    bool hot = false;
    try {
        hot = co_await client->ensureHotSession();
    } catch (const ApiError& error) {
        // The service refusing the refresh token ends the session; a failed
        // request (no network) goes back to the guard, which tries again.
        if (error.status() != 401 && error.status() != 403)
            throw;
    }
    if (hot) {
        const std::optional<QString> token = co_await client->readAccessToken();
        replaceState({_state.user, std::nullopt, token});
        SessionActivity::ping();
        co_return;
    }
    co_await _providers->tokenStoreProvider()->clearToken();
    co_await _dropAccountCache();
    replaceState({});
}

// The course lists and pages on disk are the signed-out account's: the next
// account must not see them first.
QCoro::Task<> SessionNotifier::_dropAccountCache() {
    try {
        // Failures are swallowed so that a cache problem cannot stop the caller from ending the
        // session.
        co_await _providers->repositoryProvider()->cache()->clearAll();
    } catch (const std::exception&) {
    }
}

QCoro::Task<> SessionNotifier::_persistSession(std::optional<QString> gateSecret,
                                               std::optional<QString> refreshToken, QString accessToken) {
    // Checked before the first write, so a refused sign-in stores nothing.
    if (!gateSecret || gateSecret->isEmpty())
        throw Failure(QStringLiteral("Server did not return a gate secret."));
    TokenStore* tokens = _providers->tokenStoreProvider();
    co_await tokens->saveToken(accessToken);
    // Without a new refresh token, the stored one is left untouched.
    if (refreshToken)
        co_await tokens->saveRefreshToken(*refreshToken);
    co_await tokens->saveGateSecret(*gateSecret);
}

void SessionNotifier::startBootstrap() {
    // The returned task is dropped on purpose: QCoro coroutines start at once and run on without
    // it, and bootstrap() catches its own exceptions.
    bootstrap();
}

void SessionNotifier::startLogout() {
    logout();
}

} // namespace lms
