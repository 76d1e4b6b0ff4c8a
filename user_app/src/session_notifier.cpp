#include "session_notifier.h"

#include "providers.h"

namespace lms {

SessionNotifier::SessionNotifier(Providers* providers, QObject* parent)
    : QObject(parent), _providers(providers) {}

QVariantMap SessionNotifier::userMap() const {
    return _state.user ? _state.user->toVariantMap() : QVariantMap();
}

void SessionNotifier::replaceState(SessionState state) {
    _state = std::move(state);
    emit stateChanged();
}

QCoro::Task<> SessionNotifier::bootstrap() {
    co_return;
}
QCoro::Task<> SessionNotifier::logout() {
    co_return;
}
void SessionNotifier::applyUser(const UserAccount& account) {
    replaceState({account, std::nullopt, _state.token});
}
QCoro::Task<> SessionNotifier::lockHotSession() {
    co_return;
}
QCoro::Task<> SessionNotifier::unlockHotSession() {
    co_return;
}
QCoro::Task<> SessionNotifier::_persistSession(std::optional<QString>, std::optional<QString>, QString) {
    co_return;
}
void SessionNotifier::startBootstrap() {
    bootstrap();
}
void SessionNotifier::startLogout() {
    logout();
}

} // namespace lms
