/*
 * Sends requests through a real ApiClient to a FakeService and checks what arrives there and which
 * error comes back. A typical test gives the service a handler, puts some or all of the three
 * tokens in the store, awaits the client's send and then reads the recorded requests. Signatures
 * are recomputed from the received bytes, so a test passes only if client and service would agree
 * on them. init() builds a new store, service and client for each test, and tests that need other
 * options replace the client before sending.
 */
#include "../common/await_task.h"
#include "../common/fake_service.h"

#include "api/api_client.h"
#include "api/app_gate.h"
#include "api/error_texts.h"
#include "api/failure.h"
#include "session/session_activity.h"
#include "storage/app_secrets.h"
#include "storage/token_store.h"

#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

namespace {

// 2 × 32 = 64 characters. Requests that need no session are checked against this key, the others
// against a gate secret.
const QString kInstall = QString(QStringLiteral("ab")).repeated(32);

// With exceptions switched off, invalid text gives a discarded value instead of throwing, so a bad
// body shows up as a failed comparison.
Json parse(const QByteArray& b) {
    return Json::parse(b.toStdString(), nullptr, false);
}

// The number n runs through all three values, so a test can tell which refresh a token or
// signature came from: n = 1 gives access-1, refresh-1 and gate-1. With withGate false the answer
// lacks gate_secret, which the client has to treat as a failed refresh.
QByteArray loginAnswer(int n, bool withGate = true) {
    Json j = Json::object();
    j["token"] = "access-" + std::to_string(n);
    j["refresh_token"] = "refresh-" + std::to_string(n);
    if (withGate)
        j["gate_secret"] = "gate-" + std::to_string(n);
    return QByteArray::fromStdString(j.dump());
}

} // namespace

// Each slot starts without a session; a test stores just the tokens its case needs, and which ones
// are absent is often the point of the test.
class TestApiClient : public QObject {
    Q_OBJECT
private:
    // The order of these members matters: the client holds a plain pointer to the token store, and
    // the store one to the vault. Destruction runs from the bottom up, so each user goes before
    // what it points to.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<FakeService> _service;
    std::unique_ptr<AppSecrets> _vault;
    std::unique_ptr<TokenStore> _tokens;
    std::unique_ptr<ApiClient> _client;
    // Counts the refreshes answered by serveAccounts() and is also the number of the one access
    // token it accepts at that moment.
    int _refreshes = 0;

    // Needs a running service, since it reads the base URL. The default pin is that of the
    // service's own key; tests of rejection pass another one while the CA stays the same, so the
    // pin is the only thing that differs.
    ApiClientOptions options(const QStringList& pins = {FakeService::devPin()}) {
        ApiClientOptions o;
        o.baseUrl = _service->baseUrl();
        o.installSecret = kInstall;
        o.pins = pins;
        o.extraCaCertificates = {FakeService::devCa()};
        return o;
    }

    // Checks a request's signature the way the service does.
    static bool signedWith(const RecordedRequest& r, const QString& key) {
        // Everything comes from the received request: timestamp, nonce, method, path and body. If
        // the client signed other bytes than it sent, the result differs and the check is false.
        const QString canonical = AppGate::canonicalString(
            r.header("x-varnel-ts").toLongLong(), QString::fromLatin1(r.header("x-varnel-nonce")),
            QString::fromLatin1(r.method), QString::fromLatin1(r.path()), r.body);
        return r.header("x-varnel-sign") == AppGate::sign(key, canonical).toLatin1();
    }

    // An empty argument is skipped, so that entry stays absent rather than being saved as empty
    // text. storeTokens({}, "refresh-0", {}) thus makes a session that can be refreshed but cannot
    // sign or authorize a call yet. Each save is awaited, so the next send finds the tokens in
    // place.
    void storeTokens(const QString& access, const QString& refresh, const QString& gate) {
        if (!access.isEmpty())
            awaitTask(_tokens->saveToken(access));
        if (!refresh.isEmpty())
            awaitTask(_tokens->saveRefreshToken(refresh));
        if (!gate.isEmpty())
            awaitTask(_tokens->saveGateSecret(gate));
    }

    // A service that issues access-N/gate-N on the N-th refresh and accepts
    // only the newest access token on /api/auth/me.
    void serveAccounts() {
        _service->handler = [this](const RecordedRequest& r) -> FakeReply {
            // Counting up before answering makes the first refresh issue access-1 and gate-1, and
            // from then on the check below expects access-1.
            if (r.path() == "/api/auth/refresh")
                return {200, loginAnswer(++_refreshes)};
            if (r.path() == "/api/auth/me") {
                // A second refresh would move the expected token to access-2 and turn calls that
                // still carry access-1 into 401s, so needless refreshes do not go unnoticed.
                if (r.header("authorization") != "Bearer access-" + QByteArray::number(_refreshes))
                    return {401, R"({"message":"Unauthenticated."})"};
                return {200, R"({"user":{"id":7,"name":"Sara","phone":"09120000000","role":"student"}})"};
            }
            return {404, "{}"};
        };
    }

private slots:
    // The service has to run before options() asks for its address. The temporary directory and
    // the in-memory credential store are new each time, so no token survives from the test before.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        _service = std::make_unique<FakeService>();
        QVERIFY(_service->start());
        auto store = std::make_shared<InMemoryCredentialStore>();
        _vault = std::make_unique<AppSecrets>(QStringLiteral("user"),
                                              AppSecrets::Environment{_dir->path(), _dir->path(), store});
        _tokens = std::make_unique<TokenStore>(_vault.get());
        _client = std::make_unique<ApiClient>(_tokens.get(), options());
        _refreshes = 0;
    }
    // The client goes first, while the service it talks to and the token store it points into
    // still exist. The remaining members are replaced by the next init().
    void cleanup() {
        _client.reset();
        _service.reset();
    }

    // Only a refresh token is stored. The client has to notice this before sending and refresh
    // first, instead of running into a 401.
    void coldSessionRefreshesOnceThenSends() {
        serveAccounts();
        storeTokens({}, QStringLiteral("refresh-0"), {});
        const ApiResponse r = awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/auth/me"))));
        QCOMPARE(r.json["user"]["id"], 7);
        // Exactly the refresh and the call itself; a third request would mean the call had gone
        // out once without a valid token.
        QCOMPARE(_service->requests.size(), 2);
        const RecordedRequest refresh = _service->requests[0];
        QCOMPARE(refresh.path(), QByteArray("/api/auth/refresh"));
        // There is no gate secret yet, so the refresh is signed with the install secret and
        // carries no access token.
        QVERIFY(signedWith(refresh, kInstall));
        QVERIFY(!refresh.headers.contains("authorization"));
        // Parsing and dumping again removes differences in spacing, while an additional field in
        // the body would still fail the comparison.
        QCOMPARE(parse(refresh.body).dump(), std::string(R"({"refresh_token":"refresh-0"})"));
        const RecordedRequest me = _service->requests[1];
        QCOMPARE(me.header("authorization"), QByteArray("Bearer access-1"));
        // The call uses the gate secret that came with the refresh, so token and secret are from
        // the same answer.
        QVERIFY(signedWith(me, QStringLiteral("gate-1")));
        QCOMPARE(me.header("connection").toLower(), QByteArray("close"));
        QCOMPARE(me.header("x-varnel-client"), QByteArray("user"));
        QCOMPARE(me.header("user-agent"), QByteArray("VarnelLMS-User/1.0"));
        // The refresh token is replaced as well: the stored refresh-0 has given way to refresh-1,
        // which the next refresh will need.
        QCOMPARE(awaitTask(_tokens->readRefreshToken()), std::optional<QString>(QStringLiteral("refresh-1")));
    }

    // QCoro tasks start running when they are created, so all three calls are under way before the
    // first is awaited. Each finds no access token and has to join the refresh that is already
    // running.
    void concurrentColdRequestsShareOneRefresh() {
        serveAccounts();
        storeTokens({}, QStringLiteral("refresh-0"), {});
        auto a = _client->send(ApiRequest::get(QStringLiteral("/api/auth/me")));
        auto b = _client->send(ApiRequest::get(QStringLiteral("/api/auth/me")));
        auto c = _client->send(ApiRequest::get(QStringLiteral("/api/auth/me")));
        awaitTask(std::move(a));
        awaitTask(std::move(b));
        awaitTask(std::move(c));
        // Three separate refreshes would count 3 here and leave access-3 as the only accepted
        // token.
        QCOMPARE(_service->paths("/api/auth/refresh").size(), 1);
        const auto me = _service->paths("/api/auth/me");
        QCOMPARE(me.size(), 3);
        for (const RecordedRequest& r : me)
            QVERIFY(signedWith(r, QStringLiteral("gate-1")));
    }

    void unauthorizedIsRefreshedAndReplayedOnce() {
        serveAccounts();
        // The session looks complete, so the client sends with it. The service has made no refresh
        // yet and expects access-0, so "stale" gets a 401.
        storeTokens(QStringLiteral("stale"), QStringLiteral("refresh-0"), QStringLiteral("gate-0"));
        const ApiResponse r = awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/auth/me"))));
        QCOMPARE(r.status, 200);
        QCOMPARE(_service->requests.size(), 3); // 401, refresh, replay
        const RecordedRequest first = _service->requests[0];
        const RecordedRequest replay = _service->requests[2];
        QVERIFY(signedWith(first, QStringLiteral("gate-0")));
        // The replay is signed anew with the secret from the refresh; repeating the first
        // signature would not match gate-1.
        QVERIFY(signedWith(replay, QStringLiteral("gate-1")));
        // A nonce belongs to one transmission, so the replay needs its own even though method,
        // path and body are the same.
        QVERIFY(first.header("x-varnel-nonce") != replay.header("x-varnel-nonce"));
    }

    // All five calls go out with the same outdated token. A 401 may arrive while the refresh runs
    // or after it has finished; in both cases the call has to replay with access-1 rather than
    // start another refresh.
    void concurrentUnauthorizedShareOneRefresh() {
        serveAccounts();
        storeTokens(QStringLiteral("stale"), QStringLiteral("refresh-0"), QStringLiteral("gate-0"));
        std::vector<QCoro::Task<ApiResponse>> calls;
        for (int i = 0; i < 5; ++i)
            calls.push_back(_client->send(ApiRequest::get(QStringLiteral("/api/auth/me"))));
        for (auto& call : calls)
            QCOMPARE(awaitTask(std::move(call)).status, 200);
        QCOMPARE(_service->paths("/api/auth/refresh").size(), 1);
        // access-2 could only come from a second refresh, so no call may carry it.
        for (const RecordedRequest& r : _service->paths("/api/auth/me"))
            QVERIFY(r.header("authorization") != "Bearer access-2");
    }

    // On these paths a 401 is the answer itself and not a sign of an outdated token. For the
    // refresh path, refreshing on a 401 would also lead back to the same path.
    void unauthorizedOnAuthPathsIsHandedOn_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("refresh") << "/api/auth/refresh";
        QTest::newRow("login") << "/api/auth/login";
        QTest::newRow("register") << "/api/auth/register";
        QTest::newRow("password set") << "/api/auth/password/set";
    }
    void unauthorizedOnAuthPathsIsHandedOn() {
        QFETCH(QString, path);
        _service->handler = [](const RecordedRequest&) {
            return FakeReply{401, R"({"message":"Unauthenticated."})"};
        };
        // A full session is stored so that a refresh would be possible; the single request counted
        // below therefore comes from the path and not from missing tokens.
        storeTokens(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("g"));
        try {
            awaitTask(_client->send(ApiRequest::post(path)));
            QFAIL("a 401 succeeded");
        } catch (const ApiError& e) {
            QCOMPARE(e.status(), 401);
            QCOMPARE(e.kind, ApiErrorKind::BadStatus);
        }
        QCOMPARE(_service->requests.size(), 1);
    }

    // A refresh answer counts only as a whole. Saving the new access token beside the old gate
    // secret would leave a pair the service never issued together.
    void refreshWithoutGateSecretSavesNothing() {
        _service->handler = [](const RecordedRequest& r) -> FakeReply {
            if (r.path() == "/api/auth/refresh")
                return {200, loginAnswer(1, false)};
            return {401, R"({"message":"Unauthenticated."})"};
        };
        storeTokens(QStringLiteral("a0"), QStringLiteral("r0"), QStringLiteral("g0"));
        try {
            awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/courses"))));
            QFAIL("succeeded");
        } catch (const ApiError& e) {
            // The caller gets the 401 of its own call, shown to the user as an expired session.
            QCOMPARE(e.status(), 401);
            QCOMPARE(ApiClient::messageFrom(e), QString::fromUtf8(error_texts::kSessionExpired));
        }
        // The call and the refresh; without a usable answer there is no replay.
        QCOMPARE(_service->requests.size(), 2);
        QCOMPARE(awaitTask(_tokens->readToken()), std::optional<QString>(QStringLiteral("a0")));
        QCOMPARE(awaitTask(_tokens->readRefreshToken()), std::optional<QString>(QStringLiteral("r0")));
        QCOMPARE(awaitTask(_tokens->readGateSecret()), std::optional<QString>(QStringLiteral("g0")));
        // The failed refresh must not stay marked as running, or later calls would wait for one
        // that has already ended.
        QVERIFY(!_client->refreshing());
    }

    // With nothing stored there is neither a token to send nor one to refresh with, so the call
    // ends inside the client as Cancelled.
    void noSessionFailsBeforeSending() {
        _service->handler = [](const RecordedRequest&) { return FakeReply{}; };
        try {
            awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/my-courses"))));
            QFAIL("sent without a session");
        } catch (const ApiError& e) {
            QCOMPARE(e.kind, ApiErrorKind::Cancelled);
            // The error's own message is English text, while messageFrom() turns the same error
            // into the text for the user.
            QCOMPARE(e.message, QStringLiteral("Session expired. Sign in again."));
            QCOMPARE(ApiClient::messageFrom(e), QString::fromUtf8(error_texts::kSessionExpired));
        }
        // Connections are counted instead of requests, so even a handshake without a request would
        // fail the test.
        QCOMPARE(_service->connections, 0);
        // Install-secret paths need no session.
        awaitTask(
            _client->send(ApiRequest::post(QStringLiteral("/api/auth/otp/send"), Json{{"phone", "0912"}})));
        QCOMPARE(_service->requests.size(), 1);
        QVERIFY(signedWith(_service->requests[0], kInstall));
        QCOMPARE(_service->requests[0].body, QByteArray(R"({"phone":"0912"})"));
    }

    // Clearing the install secret affects only the paths signed with it. The catalog call uses the
    // gate secret and still goes through with the same client.
    void missingInstallSecretFailsOnlyItsRequests() {
        _service->handler = [](const RecordedRequest&) { return FakeReply{}; };
        ApiClientOptions o = options();
        o.installSecret.clear();
        _client = std::make_unique<ApiClient>(_tokens.get(), o);
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        try {
            awaitTask(_client->send(ApiRequest::post(QStringLiteral("/api/auth/otp/send"))));
            QFAIL("signed without the install secret");
        } catch (const ApiError& e) {
            // Only the beginning is compared, since further detail may follow it.
            QVERIFY(ApiClient::messageFrom(e).startsWith(QString::fromUtf8(error_texts::kConfigIncomplete)));
        }
        QCOMPARE(_service->connections, 0);
        awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))));
        QCOMPARE(_service->requests.size(), 1);
    }

    void droppedConnectionsAreRetriedWithFreshSignatures() {
        int calls = 0;
        _service->handler = [&calls](const RecordedRequest&) {
            // The third field of FakeReply drops the connection instead of answering. Calls 1 and
            // 2 are dropped, call 3 gets the JSON.
            return ++calls <= 2 ? FakeReply{200, {}, true} : FakeReply{200, R"({"ok":true})"};
        };
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        QElapsedTimer timer;
        timer.start();
        const ApiResponse r = awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))));
        QCOMPARE(r.json["ok"], true);
        // The two waits come to 660 ms; the lower bound of 600 leaves room for timers that fire
        // slightly early.
        QVERIFY(timer.elapsed() >= 600); // 220 ms + 440 ms
        QCOMPARE(_service->requests.size(), 3);
        QSet<QByteArray> nonces;
        for (const RecordedRequest& req : _service->requests) {
            QVERIFY(signedWith(req, QStringLiteral("g")));
            nonces.insert(req.header("x-varnel-nonce"));
        }
        // A set keeps equal values once, so a nonce used twice would leave fewer than 3 entries.
        QCOMPARE(nonces.size(), 3);
    }

    void threeDroppedConnectionsFail() {
        _service->handler = [](const RecordedRequest&) { return FakeReply{200, {}, true}; };
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        try {
            awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))));
            QFAIL("succeeded");
        } catch (const ApiError& e) {
            QCOMPARE(e.kind, ApiErrorKind::ConnectionFailure);
            // Counts retries and not transmissions: the first attempt is 0, so the third and last
            // one is 2.
            QCOMPARE(e.request.extra.value(QStringLiteral("retry_attempt")).toInt(), 2);
            // The request travels with the error, so the access token is left out of it and cannot
            // reach whatever prints or passes on the error.
            QVERIFY(!e.request.headers.contains("Authorization"));
            QCOMPARE(ApiClient::messageFrom(e), QString::fromUtf8(error_texts::kNetwork));
        }
        QCOMPARE(_service->requests.size(), 3);
    }

    // A request that went out may have been carried out: only idempotent ones are sent again.
    void droppedAfterSendingRetriedOnlyWhenIdempotent_data() {
        // In the sent column, 3 is the first attempt plus two retries, and 1 means the failure is
        // reported at once.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("sent");
        QTest::newRow("GET") << QByteArray("GET") << 3;
        QTest::newRow("PUT") << QByteArray("PUT") << 3;
        QTest::newRow("DELETE") << QByteArray("DELETE") << 3;
        QTest::newRow("POST") << QByteArray("POST") << 1;
        QTest::newRow("PATCH") << QByteArray("PATCH") << 1;
    }
    void droppedAfterSendingRetriedOnlyWhenIdempotent() {
        QFETCH(QByteArray, method);
        QFETCH(int, sent);
        _service->handler = [](const RecordedRequest&) { return FakeReply{200, {}, true}; };
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        // Changing only the method keeps path, headers and missing body equal in all rows, so a
        // different count can come from the method alone.
        ApiRequest request = ApiRequest::get(QStringLiteral("/api/tickets/4/reply"));
        request.method = method;
        try {
            awaitTask(_client->send(request));
            QFAIL("succeeded");
        } catch (const ApiError& e) {
            QCOMPARE(e.kind, ApiErrorKind::ConnectionFailure);
            // This holds in the rows with 3 requests as well as in those with 1: the method
            // decides about the retry once a request has gone out.
            QVERIFY(e.requestSent);
            QCOMPARE(ApiClient::messageFrom(e), QString::fromUtf8(error_texts::kNetwork));
        }
        QCOMPARE(_service->requests.size(), sent);
    }

    // A 500 is a complete answer from the service, unlike a dropped connection, so even an
    // idempotent GET is sent only once.
    void statusFailuresAreNotRetried() {
        _service->handler = [](const RecordedRequest&) {
            return FakeReply{500, R"({"message":"Server Error"})"};
        };
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        try {
            awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))));
            QFAIL("succeeded");
        } catch (const ApiError& e) {
            QCOMPARE(e.status(), 500);
            QCOMPARE(ApiClient::messageFrom(e), QString::fromUtf8(error_texts::kServerErrorSaid));
        }
        QCOMPARE(_service->requests.size(), 1);
    }

    void receiveTimeoutIsItsOwnKind() {
        // The fourth field delays the answer by 3000 ms, far beyond the client's 150 ms, so every
        // attempt ends by the client's own limit.
        _service->handler = [](const RecordedRequest&) { return FakeReply{200, "{}", false, 3000}; };
        ApiClientOptions o = options();
        o.receiveTimeout = std::chrono::milliseconds(150);
        _client = std::make_unique<ApiClient>(_tokens.get(), o);
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        try {
            awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))));
            QFAIL("succeeded");
        } catch (const ApiError& e) {
            QCOMPARE(e.kind, ApiErrorKind::ReceiveTimeout);
        }
        QCOMPARE(_service->requests.size(), 3); // time-outs are retried too
    }

    // Closing ends what is in flight at once, with no event loop left to run it,
    // and sends nothing more.
    void shutdownEndsRequestsInFlight() {
        // The 5000 ms delay keeps both calls unanswered while the client is shut down.
        _service->handler = [](const RecordedRequest&) { return FakeReply{200, "{}", false, 5000}; };
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        QCoro::Task<ApiResponse> inFlight[] = {_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))),
                                               _client->send(ApiRequest::get(QStringLiteral("/api/me")))};
        // Runs the event loop until both requests have reached the service; otherwise shutdown()
        // could come before they were sent and the test would cover another case.
        QTRY_COMPARE(_service->requests.size(), 2);
        _client->shutdown();
        for (QCoro::Task<ApiResponse>& task : inFlight) {
            // Checked before the event loop runs again: the tasks have to be finished by the time
            // shutdown() returns.
            QVERIFY(task.isReady());
            try {
                awaitTask(std::move(task));
                QFAIL("succeeded");
            } catch (const ApiError& e) {
                QCOMPARE(e.kind, ApiErrorKind::Cancelled);
            }
        }
        try {
            awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))), 1000);
            QFAIL("succeeded after shutdown");
        } catch (const ApiError& e) {
            QCOMPARE(e.kind, ApiErrorKind::Cancelled);
        }
        // Still the two from before: the call made after shutdown() was refused without reaching
        // the service.
        QCOMPARE(_service->requests.size(), 2);
    }

    // The first call succeeds with the right pin, which shows that certificate, tokens and handler
    // are in order. The failures after it then come from the changed pin alone.
    void rightPinPassesWrongPinSendsNothing() {
        _service->handler = [](const RecordedRequest&) { return FakeReply{}; };
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))));
        QCOMPARE(_service->requests.size(), 1);

        _client =
            std::make_unique<ApiClient>(_tokens.get(), options({QString(QStringLiteral("0")).repeated(64)}));
        _service->requests.clear();
        // Both counters keep running over the whole test, so the second half compares with their
        // values at this point.
        const int connectionsBefore = _service->connections;
        const qint64 bytesBefore = _service->bytesReceived;
        // One path is signed with the gate secret and one with the install secret; neither kind
        // may get past the pin check.
        for (const char* path : {"/api/catalog", "/api/auth/otp/send"}) {
            try {
                awaitTask(_client->send(ApiRequest::post(QString::fromLatin1(path))));
                QFAIL("accepted an unpinned key");
            } catch (const ApiError& e) {
                QCOMPARE(e.kind, ApiErrorKind::CertificateRejected);
                QCOMPARE(ApiClient::messageFrom(e), QString::fromUtf8(error_texts::kCertificateRejected));
            }
        }
        // The service may notice a connection later than the client gives it up, so the count is
        // polled. A retry would push it above 2.
        QTRY_COMPARE(_service->connections, connectionsBefore + 2); // one handshake each, no retry
        // A request cut off halfway would not be recorded as one, but its bytes would count here.
        QCOMPARE(_service->bytesReceived, bytesBefore);
        QVERIFY(_service->requests.isEmpty());
    }

    // The pins match no key, and yet the call succeeds because it reaches the same service under
    // another host name. Pins apply to the host of the base URL.
    void otherHostsAreNotPinned() {
        _service->handler = [](const RecordedRequest&) { return FakeReply{}; };
        _client =
            std::make_unique<ApiClient>(_tokens.get(), options({QString(QStringLiteral("0")).repeated(64)}));
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        awaitTask(_client->send(ApiRequest::get(_service->baseUrl(QStringLiteral("localhost")) +
                                                QStringLiteral("/api/catalog"))));
        QCOMPARE(_service->requests.size(), 1);
        QVERIFY(!_service->requests[0].headers.contains("authorization")); // not the service's origin
    }

    void downloadAuthBytes_data() {
        // An empty failure column means the body has to come back unchanged; otherwise the column
        // holds the expected error text.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        // These 10 bytes start like a page but are still handed over, so the opening tag alone
        // does not lead to rejection.
        QTest::newRow("short html-looking body") << QByteArray("<html>abcd") << QString();
        QTest::newRow("audio") << QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00 rest of the file") << QString();
        // The two leading spaces show that blanks before the brace do not hide a JSON answer.
        QTest::newRow("json") << QByteArray("  {\"message\":\"x\"}")
                              << "voice endpoint returned non-audio body";
        QTest::newRow("doctype") << QByteArray("<!DOCTYPE html><html></html>")
                                 << "voice endpoint returned non-audio body";
        QTest::newRow("empty") << QByteArray() << "empty voice payload";
    }
    void downloadAuthBytes() {
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        _service->handler = [body](const RecordedRequest&) { return FakeReply{200, body}; };
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        try {
            // The path is given without a leading slash and arrives at the service with one.
            const QByteArray bytes =
                awaitTask(_client->downloadAuthBytes(QStringLiteral("api/tickets/1/voice")));
            QVERIFY(failure.isEmpty());
            QCOMPARE(bytes, body);
        } catch (const Failure& f) {
            // In rows that expect success the column is empty, so an unexpected Failure does not
            // match it and fails the test.
            QCOMPARE(f.text(), failure);
        }
        // value(0) gives an empty request when nothing arrived, so the checks below fail instead
        // of reading past the end.
        const RecordedRequest r = _service->requests.value(0);
        QCOMPARE(r.path(), QByteArray("/api/tickets/1/voice"));
        QCOMPARE(r.header("accept"), QByteArray("*/*"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer a"));
    }

    void signedRequestHeadersForTheProxy() {
        SessionActivity::resetForTesting();
        QDateTime now = QDateTime::currentDateTime();
        // A clock controlled by the test makes idle times exact: after ping(), moving now by 100 s
        // gives 100 × 1000 = 100000 ms.
        SessionActivity::setClockForTesting([&now] { return now; });
        SessionActivity::ping();
        now = now.addSecs(100);

        // Paths signed with the install secret work without a session and do not count as use of
        // one, so the idle time keeps running.
        const HttpHeaders install = awaitTask(
            _client->signedRequestHeaders(QStringLiteral("POST"), QStringLiteral("/api/auth/otp/send")));
        QCOMPARE(install.size(), 6);
        QVERIFY(!install.contains("Authorization"));
        QCOMPARE(SessionActivity::idleFor(), std::chrono::milliseconds(100000)); // no activity recorded

        try {
            awaitTask(_client->signedRequestHeaders(QStringLiteral("GET"), QStringLiteral("/media/1")));
            QFAIL("signed without a session");
        } catch (const Failure& f) {
            QCOMPARE(f.text(), QStringLiteral("Session gate secret missing. Sign in again."));
        }
        // The attempt counts as activity although it failed: the idle time is reset before the
        // missing gate secret ends the call.
        QCOMPARE(SessionActivity::idleFor(), std::chrono::milliseconds(0));
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        const HttpHeaders gate =
            awaitTask(_client->signedRequestHeaders(QStringLiteral("GET"), QStringLiteral("/media/1")));
        QCOMPARE(gate.size(), 6);
        // The clock refers to the local variable now, so it is removed before that variable goes
        // out of scope.
        SessionActivity::setClockForTesting(nullptr);
    }

    // A form is not signed over its raw bytes but over a sorted list of its items. The test takes
    // the received body apart, builds that list and checks the signature against it.
    void multipartFormSignedAsReceived() {
        _service->handler = [](const RecordedRequest&) { return FakeReply{201, R"({"id":1})"}; };
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        MultipartForm form;
        form.fields = {{QStringLiteral("duration_ms"), QStringLiteral("4200")},
                       {QStringLiteral("body"), QStringLiteral("سلام")}};
        form.files.push_back(
            {QStringLiteral("voice"), QStringLiteral("v.m4a"), "audio/mp4", QByteArray(10000, '\x01')});
        awaitTask(_client->send(ApiRequest::postForm(QStringLiteral("/api/tickets/5/voice"), form)));

        // Rebuild the signed items from the form as the service received it.
        const RecordedRequest r = _service->requests.value(0);
        const QByteArray type = r.header("content-type");
        QVERIFY(type.startsWith("multipart/form-data; boundary="));
        // Inside the body each boundary is preceded by two hyphens that the header value does not
        // have.
        const QByteArray boundary = "--" + type.mid(type.indexOf('=') + 1);
        QStringList items;
        QList<QByteArray> parts;
        // A part is what lies between two neighbouring boundaries. At the closing boundary no
        // further one is found, so the loop ends without adding a part for it.
        for (qsizetype at = r.body.indexOf(boundary); at >= 0;) {
            const qsizetype next = r.body.indexOf(boundary, at + boundary.size());
            if (next < 0)
                break;
            parts << r.body.mid(at + boundary.size(), next - at - boundary.size());
            at = next;
        }
        for (const QByteArray& part : parts) {
            // An empty line separates the part's headers from its value; the 4 bytes of that
            // separator are skipped below.
            const qsizetype headEnd = part.indexOf("\r\n\r\n");
            if (headEnd < 0)
                continue;
            const QByteArray head = part.left(headEnd);
            QByteArray value = part.mid(headEnd + 4);
            value.chop(2); // CRLF before the next boundary
            const QRegularExpressionMatch name =
                QRegularExpression(QStringLiteral("name=\"([^\"]*)\"")).match(QString::fromUtf8(head));
            // A file enters the list with its field name and size, not its content: 10000 bytes
            // under "voice" give file:voice:10000. Text fields enter as name=value.
            if (head.contains("filename="))
                items << QStringLiteral("file:%1:%2").arg(name.captured(1)).arg(value.size());
            else
                items << name.captured(1) + u'=' + QString::fromUtf8(value);
        }
        // The form lists duration_ms before body, but the signed text is sorted, so the order of
        // the fields does not affect the signature.
        std::sort(items.begin(), items.end());
        QCOMPARE(items.join(u'&'), QStringLiteral("body=سلام&duration_ms=4200&file:voice:10000"));
        // signedWith() reads the body from the request, so a copy gets the item list in place of
        // the raw form while the headers stay as received.
        RecordedRequest asSigned = r;
        asSigned.body = items.join(u'&').toUtf8();
        QVERIFY(signedWith(asSigned, QStringLiteral("g")));
    }

    // The client sets an Accept header of its own only where the caller has not chosen one.
    void callerAcceptIsKept() {
        _service->handler = [](const RecordedRequest&) { return FakeReply{}; };
        storeTokens(QStringLiteral("a"), {}, QStringLiteral("g"));
        ApiRequest r = ApiRequest::get(QStringLiteral("/api/x"));
        r.headers.set(QByteArray("Accept"), QByteArray("application/pdf"));
        awaitTask(_client->send(r));
        QCOMPARE(_service->requests[0].header("accept"), QByteArray("application/pdf"));
    }
};

// Runs with a QCoreApplication: sockets and timers need an event loop but no display. The moc
// output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
