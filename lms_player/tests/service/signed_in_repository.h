/*
 * Starts a local service, signs in to it and builds a repository on that session, with each layer
 * handed to the next as a bare pointer. The session's tokens and secrets go into an in-memory
 * credential store, and the cache folders lie in a temporary directory. A test calls start() once,
 * checks its result, and only then uses the repository or the options.
 */
#pragma once

// A repository signed in to a private local course service, for tests that
// talk to the service through the player's operations.
#include <QSslCertificate>
#include <QTemporaryDir>

#include <memory>

#include "../../../lms_core/tests/common/await_task.h"
#include "api/api_client.h"
#include "api/lms_repository.h"
#include "storage/app_secrets.h"
#include "storage/credential_store.h"
#include "storage/json_cache_store.h"
#include "storage/media_cache_store.h"
#include "storage/token_store.h"
#include "test_service.h"

namespace lms::test {

// Members are destroyed from last to first, so the repository goes before the client and caches it
// points to, and the temporary directory outlives them all. Keep this order when adding a member.
struct SignedInRepository {
    TestService service;
    QTemporaryDir dir;
    ApiClientOptions options;
    std::unique_ptr<AppSecrets> vault;
    std::unique_ptr<TokenStore> tokens;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<JsonCacheStore> cache;
    std::unique_ptr<MediaCacheStore> media;
    std::unique_ptr<LmsRepository> repository;

    // False means the service did not start or gave no token; after a first call the pointers are
    // then still null.
    bool start() {
        if (!service.start())
            return false;
        const auto session = service.signIn();
        if (!session.contains("token"))
            return false;
        auto store = std::make_shared<InMemoryCredentialStore>();
        vault = std::make_unique<AppSecrets>(QStringLiteral("user"),
                                             AppSecrets::Environment{dir.path(), dir.path(), store});
        tokens = std::make_unique<TokenStore>(vault.get());
        auto text = [&](const char* key) { return QString::fromStdString(session[key].get<std::string>()); };
        awaitTask(tokens->saveToken(text("token")));
        awaitTask(tokens->saveRefreshToken(text("refresh_token")));
        awaitTask(tokens->saveGateSecret(text("gate_secret")));
        options.baseUrl = service.baseUrl();
        options.installSecret = service.clientSecret();
        options.pins = {service.pin()};
        options.extraCaCertificates = QSslCertificate::fromData(service.caPem());
        client = std::make_unique<ApiClient>(tokens.get(), options);
        cache = std::make_unique<JsonCacheStore>(dir.filePath(QStringLiteral("cache")));
        media = std::make_unique<MediaCacheStore>(dir.filePath(QStringLiteral("media")));
        repository = std::make_unique<LmsRepository>(client.get(), cache.get(), media.get());
        return true;
    }
};

} // namespace lms::test
