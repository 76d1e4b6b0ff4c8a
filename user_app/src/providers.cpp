#include "providers.h"

#include "api/api_client.h"
#include "api/lms_repository.h"
#include "session_notifier.h"
#include "storage/app_secrets.h"
#include "storage/json_cache_store.h"
#include "storage/media_cache_store.h"
#include "storage/token_store.h"

namespace lms {

Providers::Providers(QObject* parent) : Providers(Config{}, parent) {}

Providers::Providers(Config config, QObject* parent) : QObject(parent), _config(std::move(config)) {}

namespace {
Providers* g_current = nullptr;
}

Providers::~Providers() {
    if (g_current == this)
        g_current = nullptr;
}

Providers* Providers::current() {
    return g_current;
}

void Providers::setCurrent(Providers* providers) {
    g_current = providers;
}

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

LmsRepository* Providers::repositoryProvider() {
    if (!_repository) {
        ApiClient* client = apiClientProvider();
        _repository = _config.jsonCache || _config.mediaCache
                          ? std::make_unique<LmsRepository>(
                                client, _config.jsonCache ? _config.jsonCache : &JsonCacheStore::instance(),
                                _config.mediaCache ? _config.mediaCache : &MediaCacheStore::instance())
                          : std::make_unique<LmsRepository>(client);
    }
    return _repository.get();
}

SessionNotifier* Providers::sessionProvider() {
    if (!_session)
        _session = std::make_unique<SessionNotifier>(this);
    return _session.get();
}

} // namespace lms
