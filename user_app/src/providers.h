#pragma once

#include "api/api_client.h"
#include "storage/app_secrets.h"

#include <QObject>

#include <memory>

namespace lms {

class AppSecrets;
class TokenStore;
class ApiClient;
class SessionNotifier;
class LmsRepository;
class JsonCacheStore;
class MediaCacheStore;

// The provider container: the long-lived services, created on first read and
// kept for the life of the process (one per process in the application).
class Providers : public QObject {
    Q_OBJECT
public:
    struct Config {
        ApiClientOptions client = ApiClientOptions::fromBuildSettings();
        // Vault namespace of appSecretsProvider.
        QString vaultNamespace = QStringLiteral("user");
        // Cache stores; null: the process-wide ones (tests pass their own).
        JsonCacheStore* jsonCache = nullptr;
        MediaCacheStore* mediaCache = nullptr;
    };

    explicit Providers(QObject* parent = nullptr);
    Providers(Config config, QObject* parent = nullptr);
    ~Providers() override;

    AppSecrets* appSecretsProvider();
    TokenStore* tokenStoreProvider();
    ApiClient* apiClientProvider();
    // The typed service operations over apiClientProvider; pages and view models
    // reach the service only through it.
    LmsRepository* repositoryProvider();
    SessionNotifier* sessionProvider();
    // The settings it was made with (the player's proxy trusts the service as the client does).
    const Config& config() const { return _config; }

    // The container view models created from QML read their services from: the
    // application's (or a test's) one, set while it lives.
    static Providers* current();
    static void setCurrent(Providers* providers);

private:
    Config _config;
    std::unique_ptr<TokenStore> _tokenStore;
    std::unique_ptr<ApiClient> _apiClient;
    std::unique_ptr<LmsRepository> _repository;
    std::unique_ptr<SessionNotifier> _session;
};

} // namespace lms
