/*
 * Runs ApiClient end to end against a local HTTPS service: sign-in, session refresh, resending
 * after dropped connections, key pinning, proxies and oversized answers. The service runs for the
 * whole class, while init() gives each test a new folder, vault, token store and client and
 * empties the service's faults and request record. Many tests then follow one path: sign in
 * through the client, add a fault, make a call, and compare what the service recorded with what
 * the client returned or threw. Sign-in comes first because its own requests would otherwise be
 * counted or hit by a fault.
 */
#include "../common/await_task.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "connect_proxy.h"
#include "peak_memory.h"
#include "models/user_account.h"
#include "storage/app_secrets.h"
#include "storage/token_store.h"
#include "test_service.h"

#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

// How a hostile answer is asked for.
enum class Read { Document, JsonBytes, Download };

// The client against the local course service over HTTPS.
class TestApiClientService : public QObject {
    Q_OBJECT
private:
    // Started once in initTestCase() and shared by the tests, so a fault or recorded request left
    // by one would reach the next if init() did not clear both.
    TestService _service;
    // Declared in order of use: the token store gets a raw pointer to the vault and the client one
    // to the token store. Members are destroyed in reverse order, so at the end the client goes
    // first and the folder last.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<AppSecrets> _vault;
    std::unique_ptr<TokenStore> _tokens;
    std::unique_ptr<ApiClient> _client;

    // The pins are the one part a caller chooses. Address, secret and CA certificate stay those of
    // the running service, so a test that passes a wrong pin differs from a working setup in that
    // pin alone.
    ApiClientOptions options(const QStringList& pins) {
        ApiClientOptions o;
        o.baseUrl = _service.baseUrl();
        o.installSecret = _service.clientSecret();
        o.pins = pins;
        o.extraCaCertificates = QSslCertificate::fromData(_service.caPem(), QSsl::Pem);
        return o;
    }

    // Sign-in through the client: code sent, code checked, session stored.
    void signInThroughClient() {
        Json send = Json::object();
        send["phone"] = "09120000000";
        send["client"] = "user";
        awaitTask(_client->send(ApiRequest::post(QStringLiteral("/api/auth/otp/send"), send)));
        Json verify = Json::object();
        verify["phone"] = "09120000000";
        // The service hands over the last code it made for this number, so the send call must have
        // been awaited before this line.
        verify["code"] = _service.lastOtp(QStringLiteral("09120000000")).toStdString();
        verify["client"] = "user";
        const ApiResponse r =
            awaitTask(_client->send(ApiRequest::post(QStringLiteral("/api/auth/otp/verify"), verify)));
        // The helper stores the three secrets of the answer itself. The client was built on this
        // same token store, which is how its later calls become signed in.
        awaitTask(_tokens->saveToken(QString::fromStdString(r.json["token"].get<std::string>())));
        awaitTask(
            _tokens->saveRefreshToken(QString::fromStdString(r.json["refresh_token"].get<std::string>())));
        awaitTask(_tokens->saveGateSecret(QString::fromStdString(r.json["gate_secret"].get<std::string>())));
    }

    // Compares the whole path again, so the number is exact even if requests() returns records of
    // other paths. Each comparison adds 0 or 1.
    int count(const QString& path) {
        int n = 0;
        for (const Json& r : _service.requests(path))
            n += r["path"] == path.toStdString();
        return n;
    }

private slots:
    // When this check fails, Qt Test runs none of the test functions, so the tests can rely on a
    // running service.
    void initTestCase() { QVERIFY(_service.start()); }
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        // A new folder and a new in-memory credential store for each test, and for each data row,
        // keep a session from carrying over.
        _vault = std::make_unique<AppSecrets>(
            QStringLiteral("user"),
            AppSecrets::Environment{_dir->path(), _dir->path(), std::make_shared<InMemoryCredentialStore>()});
        _tokens = std::make_unique<TokenStore>(_vault.get());
        // The usual client has the service's real pin. Tests that need another pin or a proxy
        // replace it before their first call.
        _client = std::make_unique<ApiClient>(_tokens.get(), options({_service.pin()}));
        // Faults can outlive the test that added them: resetThreeTimesFails() asks for five resets
        // and uses three, which would leave two for the next test that reads the catalog.
        _service.clearFaults();
        _service.clearRequests();
    }

    void signInThenMe() {
        signInThroughClient();
        const UserAccount me = UserAccount::decode(
            awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/auth/me")))).json.at("user"));
        QCOMPARE(me.phone, QStringLiteral("09120000000"));
        QVERIFY(me.id > 0);
    }

    void idleLockedSessionRestoresItselfOnce() {
        signInThroughClient();
        // Locks the session the sign-in has just stored, so the calls below have to bring it back
        // before they can be answered.
        awaitTask(_client->lockHotSession());
        _service.clearRequests();
        // All three calls are started before any is awaited, so they meet the locked session
        // together. They must share one refresh; if each restored the session for itself, the
        // count below would be 3.
        auto a = _client->send(ApiRequest::get(QStringLiteral("/api/my-courses")));
        auto b = _client->send(ApiRequest::get(QStringLiteral("/api/my-courses")));
        auto c = _client->send(ApiRequest::get(QStringLiteral("/api/auth/me")));
        awaitTask(std::move(a));
        awaitTask(std::move(b));
        awaitTask(std::move(c));
        QCOMPARE(count(QStringLiteral("/api/auth/refresh")), 1);
        // The record was cleared after the lock, so entry 0 is the first request the client made
        // from the locked state. It has to be the refresh, and without an authorization header.
        const Json first = _service.requests().at(0);
        QCOMPARE(first["path"], "/api/auth/refresh");
        QVERIFY(!first["headers"].contains("authorization"));
    }

    void expiredTokenIsRefreshedAndReplayed() {
        signInThroughClient();
        // With a count of 1 the fault hits the first call and spares the replay. The service
        // therefore sees /api/auth/me twice, with one refresh, and the caller sees no error.
        _service.addFault(
            Json{{"path", "/api/auth/me"}, {"match", "exact"}, {"count", 1}, {"action", "expire_token"}});
        _service.clearRequests();
        awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/auth/me"))));
        QCOMPARE(count(QStringLiteral("/api/auth/me")), 2);
        QCOMPARE(count(QStringLiteral("/api/auth/refresh")), 1);
    }

    void resetTwiceThenSuccess() {
        signInThroughClient();
        // Two resets use up the fault and the third try is answered, so three requests are
        // recorded, the last with status 200.
        _service.addFault(
            Json{{"path", "/api/catalog"}, {"match", "exact"}, {"count", 2}, {"action", "reset"}});
        _service.clearRequests();
        awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))));
        const Json recorded = _service.requests(QStringLiteral("/api/catalog"));
        QCOMPARE(recorded.size(), 3u);
        // A resend must carry a new nonce; sending the first request's headers again unchanged
        // would fail here.
        QVERIFY(recorded[0]["headers"]["x-varnel-nonce"] != recorded[2]["headers"]["x-varnel-nonce"]);
        QCOMPARE(recorded[2]["status"], 200);
    }

    void resetThreeTimesFails() {
        signInThroughClient();
        // The count of 5 is above the number of tries the client makes, so no try can succeed and
        // the client's own limit ends the call.
        _service.addFault(
            Json{{"path", "/api/catalog"}, {"match", "exact"}, {"count", 5}, {"action", "reset"}});
        _service.clearRequests();
        try {
            awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))));
            QFAIL("succeeded");
        } catch (const ApiError& e) {
            // Tries are numbered from 0: the first request is 0 and its two resends are 1 and 2.
            // That is why an attempt number of 2 goes with three recorded requests below.
            QCOMPARE(e.request.extra.value(QStringLiteral("retry_attempt")).toInt(), 2);
            QCOMPARE(ApiClient::messageFrom(e), QString::fromUtf8(error_texts::kNetwork));
        }
        QCOMPARE(_service.requests(QStringLiteral("/api/catalog")).size(), 3u);
    }

    void wrongPinSendsNoRequest() {
        _client = std::make_unique<ApiClient>(_tokens.get(), options({QString(64, u'a')}));
        Json send = Json::object();
        send["phone"] = "09120000000";
        send["client"] = "user";
        try {
            awaitTask(_client->send(ApiRequest::post(QStringLiteral("/api/auth/otp/send"), send)));
            QFAIL("accepted an unpinned key");
        } catch (const ApiError& e) {
            QCOMPARE(e.kind, ApiErrorKind::CertificateRejected);
            QCOMPARE(ApiClient::messageFrom(e), QString::fromUtf8(error_texts::kCertificateRejected));
        }
        // This test does not sign in and init() emptied the record, so an empty record proves that
        // the key was refused before the request, with the phone number in its body, was sent.
        QVERIFY(_service.requests().empty());
    }

    // A student behind an HTTPS proxy: the tunnel carries the calls, the pin judges the service.
    void callsGoThroughAProxy() {
        ConnectProxy proxy;
        ApiClientOptions o = options({_service.pin()});
        // The lambda holds the local proxy by reference, so this client may make calls only while
        // that proxy exists, that is, inside this test.
        o.route.proxyFor = [&proxy](const QUrl&) {
            return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port());
        };
        _client = std::make_unique<ApiClient>(_tokens.get(), o);
        signInThroughClient();
        const ApiResponse catalog = awaitTask(_client->send(ApiRequest::get(QStringLiteral("/api/catalog"))));
        QCOMPARE(catalog.status, 200);
        // Three calls were made: code sent, code checked and the catalog. At least that many
        // tunnels must have been opened, so none of them went around the proxy.
        QVERIFY(proxy.tunnels.size() >= 3);
        QVERIFY(proxy.tunnels.contains(QStringLiteral("127.0.0.1:%1").arg(_service.port())));
        QCOMPARE(count(QStringLiteral("/api/catalog")), 1);
    }

    void wrongPinBehindAProxySendsNoRequest() {
        ConnectProxy proxy;
        ApiClientOptions o = options({QString(64, u'b')});
        o.route.proxyFor = [&proxy](const QUrl&) {
            return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port());
        };
        _client = std::make_unique<ApiClient>(_tokens.get(), o);
        Json send = Json::object();
        send["phone"] = "09120000000";
        send["client"] = "user";
        try {
            awaitTask(_client->send(ApiRequest::post(QStringLiteral("/api/auth/otp/send"), send)));
            QFAIL("accepted an unpinned key behind a proxy");
        } catch (const ApiError& e) {
            QCOMPARE(e.kind, ApiErrorKind::CertificateRejected);
        }
        // One tunnel shows that the client did get through the proxy to the service's key, refused
        // it there and did not try a second time.
        QCOMPARE(proxy.tunnels.size(), 1);
        QVERIFY(_service.requests().empty());
    }

    // The system configuration (here the environment) picks the proxy; loopback stays direct.
    void systemProxyFromTheEnvironment() {
        // The variables belong to the whole process, so their values are kept here and put back
        // before anything is compared. A failed QCOMPARE returns at once and would leave the test
        // proxy set for later tests.
        const QByteArray saved[] = {qgetenv("http_proxy"), qgetenv("https_proxy"), qgetenv("no_proxy")};
        qputenv("http_proxy", "http://127.0.0.1:3128");
        qputenv("https_proxy", "http://127.0.0.1:3128");
        // Without this, an exemption list already set on the machine could be the reason loopback
        // stays direct, and the last check would prove nothing.
        qunsetenv("no_proxy");
        const QNetworkProxy remote = HttpRoute::systemProxyFor(QUrl(QStringLiteral("https://api.varnel.test/x")));
        const QNetworkProxy local = HttpRoute::systemProxyFor(QUrl(QStringLiteral("https://127.0.0.1:8443/x")));
        const char* names[] = {"http_proxy", "https_proxy", "no_proxy"};
        for (int i = 0; i < 3; ++i) {
            // A null value means the variable was not set at all, so it is removed again instead
            // of being set to an empty text.
            if (saved[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
        QCOMPARE(remote.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(remote.port(), quint16(3128));
        QCOMPARE(local.type(), QNetworkProxy::NoProxy);
    }

    // Hostile answers end while they arrive, with the sentence for what
    // happened: JSON beyond the value or depth limit (a document, or a list
    // read straight from its bytes) is unreadable, and an error body beyond
    // 64 KiB is left unread (its status still speaks). Each stays within a
    // bound of the process's peak memory, and none is sent again.
    void hostileAnswersEndEarly_data() {
        QTest::addColumn<int>("read");
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QString>("sentence");
        // The prefix covers every path under /api/, sign-in included, so a row's fault may be
        // added only after the session exists.
        const auto fault = [](int status, const char* kind, qint64 size) {
            return Json{{"path", "/api/"}, {"match", "prefix"}, {"action", "status"}, {"status", status},
                        {"generated_body", kind}, {"size", size}};
        };
        // The body is just 200 bytes long, so it is the depth that ends this answer and not its
        // size.
        const std::string deep = std::string(100, '[') + std::string(100, ']');
        const QString unreadable = QString::fromUtf8(error_texts::kMalformedAnswer);
        QTest::newRow("me: 60 MB of empty objects")
            << int(Read::Document) << fault(200, "json_objects", 60'000'000) << unreadable;
        QTest::newRow("me: nested 100 deep")
            << int(Read::Document)
            << Json{{"path", "/api/"}, {"match", "prefix"}, {"action", "status"}, {"status", 200},
                    {"raw_body", deep}, {"content_type", "application/json"}}
            << unreadable;
        QTest::newRow("catalog list: 60 MB of empty objects")
            << int(Read::JsonBytes) << fault(200, "json_objects", 60'000'000) << unreadable;
        QTest::newRow("me: 503 with 8 MB of objects")
            << int(Read::Document) << fault(503, "json_objects", 8'000'000)
            << QString::fromUtf8(error_texts::kUnavailable);
        QTest::newRow("download: 500 with 512 MiB of zeros")
            << int(Read::Download) << fault(500, "zeros", 512LL << 20) << QString::fromUtf8(error_texts::kStatus500);
        // 64 * 1024 + 1 is 65,537 bytes, the smallest body beyond the limit for error answers.
        QTest::newRow("download: 404 with 64 KiB and one byte")
            << int(Read::Download) << fault(404, "zeros", 64 * 1024 + 1) << QString::fromUtf8(error_texts::kStatus404);
    }
    void hostileAnswersEndEarly() {
        QFETCH(int, read);
        QFETCH(Json, fault);
        QFETCH(QString, sentence);
        signInThroughClient();
        _service.addFault(fault);
        const QString path = read == int(Read::Download)    ? QStringLiteral("/api/tickets/1/messages/1/voice")
                             : read == int(Read::JsonBytes) ? QStringLiteral("/api/catalog")
                                                            : QStringLiteral("/api/auth/me");
        // Read after the sign-in, so memory the sign-in needed is not charged to the answer under
        // test.
        const qint64 before = peakResidentBytes();
        try {
            if (read == int(Read::Download)) {
                awaitTask(_client->downloadAuthBytes(path));
            } else {
                ApiRequest request = ApiRequest::get(path);
                // Both flags are true for a JsonBytes row and false for a Document row, so one
                // branch covers the list read from its bytes and the parsed document.
                request.wantBytes = request.bytesAreJson = read == int(Read::JsonBytes);
                awaitTask(_client->send(std::move(request)));
            }
            QFAIL("a hostile answer was taken");
        } catch (const ApiError& e) {
            QCOMPARE(ApiClient::messageFrom(e), sentence);
        }
        const qint64 growth = peakResidentBytes() - before;
        qInfo("peak memory growth: %lld MiB", growth / kMiB);
        QVERIFY2(growth < 64 * kMiB, qPrintable(QStringLiteral("%1 MiB").arg(growth / kMiB)));
        // Unlike a reset connection, an answer that was cut short is final, even with status 503.
        QCOMPARE(count(path), 1);
    }
};

QTEST_GUILESS_MAIN(TestApiClientService)
#include "tst_api_client_service.moc"
