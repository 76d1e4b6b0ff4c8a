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

// The provider container: the long-lived services, created on first read and
// kept for the life of the process (one per process in the application).
class Providers : public QObject {
    Q_OBJECT
public:
    struct Config {
        ApiClientOptions client = ApiClientOptions::fromBuildSettings();
        // Vault namespace of appSecretsProvider.
        QString vaultNamespace = QStringLiteral("user");
    };

    explicit Providers(QObject* parent = nullptr);
    Providers(Config config, QObject* parent = nullptr);
    ~Providers() override;

    AppSecrets* appSecretsProvider();
    TokenStore* tokenStoreProvider();
    ApiClient* apiClientProvider();
    // repositoryProvider: the typed service operations over apiClientProvider;
    // added together with the repository.
    SessionNotifier* sessionProvider();

private:
    Config _config;
    std::unique_ptr<TokenStore> _tokenStore;
    std::unique_ptr<ApiClient> _apiClient;
    std::unique_ptr<SessionNotifier> _session;
};

} // namespace lms
