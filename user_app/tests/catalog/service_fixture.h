#pragma once

// A signed-in provider container against a local course service, with its
// own vault, JSON cache and shell state; shared by the catalog, course and
// library tests.
#include "../../../lms_core/tests/common/await_task.h"

#include "api/lms_repository.h"
#include "models/user_account.h"
#include "providers.h"
#include "session_notifier.h"
#include "shell_providers.h"
#include "storage/app_secrets.h"
#include "storage/json_cache_store.h"
#include "storage/media_cache_store.h"
#include "storage/token_store.h"
#include "test_service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace lms::test {

class ServiceFixture {
public:
    TestService service;
    QTemporaryDir dir;
    std::unique_ptr<JsonCacheStore> cache;
    std::unique_ptr<MediaCacheStore> media;
    std::unique_ptr<Providers> providers;
    // Stands in for the system's URL handler in the next container.
    std::function<void(const QString&)> openUrl;
    // Changes the next container's settings (shorter time-outs, say).
    std::function<void(Providers::Config&)> adjustConfig;

    ShellProviders& shell() { return *providers->shellStateProvider(); }

    // Once per process, before any vault is used.
    static void configureVaults(const QString& root) {
        AppSecrets::configure(
            {root, root + QStringLiteral("/legacy"), std::make_shared<InMemoryCredentialStore>()});
    }

    bool startService() { return service.start(); }

    // A fresh container (new vault namespace, given or new cache folder), signed in.
    void makeProviders(const QString& cacheFolder = {}) {
        static int run = 0;
        providers.reset();
        cache = std::make_unique<JsonCacheStore>(
            cacheFolder.isEmpty() ? dir.filePath(QStringLiteral("cache%1").arg(run)) : cacheFolder);
        media = std::make_unique<MediaCacheStore>(dir.filePath(QStringLiteral("media%1").arg(run)));
        Providers::Config config;
        config.client.baseUrl = service.baseUrl();
        config.client.installSecret = service.clientSecret();
        config.client.pins = {service.pin()};
        config.client.extraCaCertificates = QSslCertificate::fromData(service.caPem(), QSsl::Pem);
        config.vaultNamespace = QStringLiteral("run%1").arg(++run);
        config.jsonCache = cache.get();
        config.mediaCache = media.get();
        config.openUrl = openUrl;
        if (adjustConfig)
            adjustConfig(config);
        providers = std::make_unique<Providers>(config);
    }

    // The demo student by default; another number is a new account.
    void signIn(const QString& phone = QStringLiteral("09120000000")) {
        const nlohmann::ordered_json answer = service.signIn(phone);
        TokenStore* tokens = providers->tokenStoreProvider();
        awaitTask(tokens->saveToken(QString::fromStdString(answer["token"].get<std::string>())));
        awaitTask(
            tokens->saveRefreshToken(QString::fromStdString(answer["refresh_token"].get<std::string>())));
        awaitTask(tokens->saveGateSecret(QString::fromStdString(answer["gate_secret"].get<std::string>())));
        providers->sessionProvider()->applyUser(UserAccount::decode(answer["user"]));
    }

    // Requests the service recorded under a path prefix.
    int requestCount(const QString& path) {
        int n = 0;
        for (const auto& r : service.requests(path))
            n += r["path"] == path.toStdString();
        return n;
    }

    // Every request fails with a dropped connection (as when offline).
    void goOffline() {
        service.addFault(nlohmann::ordered_json{
            {"path", "/api/"}, {"match", "prefix"}, {"count", 100000}, {"action", "reset"}});
    }
};

// Runs the event loop until `done` holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

} // namespace lms::test
