#include "providers.h"

#include "api/api_client.h"
#include "session_notifier.h"
#include "storage/app_secrets.h"
#include "storage/token_store.h"

namespace lms {

Providers::Providers(QObject* parent) : Providers(Config{}, parent) {}

Providers::Providers(Config config, QObject* parent) : QObject(parent), _config(std::move(config)) {}

Providers::~Providers() = default;

AppSecrets* Providers::appSecretsProvider() {
    return AppSecrets::forNamespace(_config.vaultNamespace);
}

TokenStore* Providers::tokenStoreProvider() {
    if (!_tokenStore) {
        AppSecrets* vault = appSecretsProvider();
        _tokenStore = std::make_unique<TokenStore>(vault ? vault : AppSecrets::instance());
    }
    return _tokenStore.get();
}

ApiClient* Providers::apiClientProvider() {
    if (!_apiClient)
        _apiClient = std::make_unique<ApiClient>(tokenStoreProvider(), _config.client);
    return _apiClient.get();
}

SessionNotifier* Providers::sessionProvider() {
    if (!_session)
        _session = std::make_unique<SessionNotifier>(this);
    return _session.get();
}

} // namespace lms
