/*
 * start() brings up the service, signs in, builds Providers with the service's address, pin and CA
 * certificate, stores the session's tokens and user in them, and last loads the course. Call it
 * before repository() or course, since providers is null until then, and go on only if it returned
 * true.
 */
#pragma once

// The application's providers signed in to a private local course service as
// the demo student, with the demo course loaded.
#include "../../../lms_core/tests/common/await_task.h"

#include <QSslCertificate>
#include <QTemporaryDir>

#include <memory>

#include "api/lms_repository.h"
#include "providers.h"
#include "session_notifier.h"
#include "storage/app_secrets.h"
#include "storage/credential_store.h"
#include "storage/json_cache_store.h"
#include "storage/media_cache_store.h"
#include "storage/token_store.h"
#include "test_service.h"

namespace lms::test {

struct SignedInProviders {
    QTemporaryDir dir;
    TestService service;
    // Providers gets raw pointers to both stores. They are declared before it, so they are
    // destroyed after it.
    std::unique_ptr<JsonCacheStore> cache;
    std::unique_ptr<MediaCacheStore> media;
    std::unique_ptr<Providers> providers;
    Course course; // the demo course 1, bought by the demo student

    LmsRepository* repository() { return providers->repositoryProvider(); }

    bool start() {
        if (!dir.isValid())
            return false;
        // Vault and caches sit under the temporary directory, so each fixture starts empty and
        // leaves nothing behind.
        AppSecrets::configure({dir.filePath("vault"), dir.filePath("legacy"),
                               std::make_shared<InMemoryCredentialStore>(), std::chrono::milliseconds(300)});
        if (!service.start())
            return false;
        const nlohmann::ordered_json session = service.signIn();
        if (!session.contains("token"))
            return false;
        Providers::Config config;
        config.client.baseUrl = service.baseUrl();
        config.client.installSecret = service.clientSecret();
        config.client.pins = {service.pin()};
        config.client.extraCaCertificates = QSslCertificate::fromData(service.caPem());
        config.vaultNamespace = QStringLiteral("player");
        cache = std::make_unique<JsonCacheStore>(dir.filePath("cache"));
        media = std::make_unique<MediaCacheStore>(dir.filePath("media"));
        config.jsonCache = cache.get();
        config.mediaCache = media.get();
        providers = std::make_unique<Providers>(config);
        auto text = [&](const char* key) { return QString::fromStdString(session[key].get<std::string>()); };
        TokenStore* tokens = providers->tokenStoreProvider();
        awaitTask(tokens->saveToken(text("token")));
        // The tokens and the user state are in place before the course is requested below, so that
        // request runs as the signed-in student.
        awaitTask(tokens->saveRefreshToken(text("refresh_token")));
        awaitTask(tokens->saveGateSecret(text("gate_secret")));
        SessionState state;
        state.user = UserAccount::decode(session["user"]);
        providers->sessionProvider()->replaceState(state);
        course = awaitTask(repository()->courseDetailCached(1)).data;
        // A course without lesson 112, which the player tests open, counts as a failed start.
        return course.lessonById(112).has_value();
    }

    // The providers go first, while the service they talk to is still running.
    void stop() {
        providers.reset();
        service.stop();
    }
};

} // namespace lms::test
