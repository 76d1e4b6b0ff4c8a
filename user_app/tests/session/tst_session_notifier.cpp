#include "../../../lms_core/tests/common/await_task.h"
#include "../../../lms_core/tests/common/fake_service.h"

#include "api/api_client.h"
#include "api/failure.h"
#include "providers.h"
#include "session_notifier.h"
#include "storage/app_secrets.h"
#include "storage/token_store.h"

#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

namespace {

// The null avatar is deliberate input: refreshOnlySignsInSilently() expects it to reach the user
// map as an empty string.
const QByteArray kUser =
    R"({"user":{"id":7,"name":"Sara","phone":"09120000000","avatar_url":null,"role":"student"}})";

// arg() replaces every %1, so refreshAnswer(2) yields access-2, refresh-2 and gate-2.
QByteArray refreshAnswer(int n) {
    return QStringLiteral(R"({"token":"access-%1","refresh_token":"refresh-%1","gate_secret":"gate-%1"})")
        .arg(n)
        .toUtf8();
}

} // namespace

class TestSessionNotifier : public QObject {
    Q_OBJECT
private:
    // Shared by the whole run; cases are kept apart by the vault namespace set in makeProviders().
    QTemporaryDir _dir;
    std::unique_ptr<FakeService> _service;
    std::unique_ptr<Providers> _providers;
    // Counts the Providers built and is never reset, unlike _refreshes, so no two of them share a
    // vault namespace.
    int _run = 0;
    int _refreshes = 0;

    // Looked up on every call, because makeProviders() replaces the owner. Do not keep the pointer
    // across that call.
    SessionNotifier* session() { return _providers->sessionProvider(); }
    TokenStore* tokens() { return _providers->tokenStoreProvider(); }
    QMap<QString, QString> stored() { return awaitTask(_providers->appSecretsProvider()->readAll()); }

    void makeProviders(const QString& baseUrl) {
        Providers::Config config;
        config.client.baseUrl = baseUrl;
        config.client.installSecret = QString(QStringLiteral("cd")).repeated(32);
        config.client.pins = {FakeService::devPin()};
        config.client.extraCaCertificates = {FakeService::devCa()};
        config.vaultNamespace = QStringLiteral("run%1").arg(++_run); // a fresh vault per case
        // The old Providers is destroyed only after the new one exists, so for a moment both are
        // alive, each with its own namespace.
        _providers = std::make_unique<Providers>(config);
    }

    // An empty string means "do not write this entry", which is how cases set up a partly filled
    // vault. The user in the session state is separate: cases that need one call replaceState().
    void store(const QString& access, const QString& refresh, const QString& gate) {
        if (!access.isEmpty())
            awaitTask(tokens()->saveToken(access));
        if (!refresh.isEmpty())
            awaitTask(tokens()->saveRefreshToken(refresh));
        if (!gate.isEmpty())
            awaitTask(tokens()->saveGateSecret(gate));
    }

    // Refreshes issue access-N; /me answers `meStatus` (200 = the user) for
    // the newest token and 401 for any other.
    void serve(int meStatus = 200, bool refreshAccepted = true) {
        // The handler outlives this call, so the two settings are captured by value. It belongs to
        // the current service and is lost when that is replaced.
        _service->handler = [this, meStatus, refreshAccepted](const RecordedRequest& r) -> FakeReply {
            // Only the chosen branch is evaluated, so a refused refresh does not advance the
            // counter.
            if (r.path() == "/api/auth/refresh")
                return refreshAccepted ? FakeReply{200, refreshAnswer(++_refreshes)}
                                       : FakeReply{401, R"({"message":"Refresh token invalid."})"};
            if (r.path() == "/api/auth/logout")
                return {200, R"({"ok":true})"};
            if (r.path() == "/api/auth/me") {
                if (meStatus != 200)
                    return {meStatus, "{}"};
                // After one refresh only "Bearer access-1" passes. Before any refresh the expected
                // token would be access-0, so a stored "a" gets 401.
                if (r.header("authorization") != "Bearer access-" + QByteArray::number(_refreshes))
                    return {401, "{}"};
                return {200, kUser};
            }
            return {404, "{}"};
        };
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        AppSecrets::configure({_dir.path(), _dir.filePath(QStringLiteral("legacy")),
                               std::make_shared<InMemoryCredentialStore>(), std::chrono::milliseconds(300)});
    }
    void init() {
        // The service has to be running before its address is handed to makeProviders().
        _service = std::make_unique<FakeService>();
        QVERIFY(_service->start());
        // Lets each case count on access-1 from its first accepted refresh.
        _refreshes = 0;
        makeProviders(_service->baseUrl());
    }
    void cleanup() {
        // The client side goes first, while its service still exists. Cases that already dropped
        // the service are fine, since reset() on an empty pointer does nothing.
        _providers.reset();
        _service.reset();
    }

    void cleanStartStaysSignedOut() {
        serve();
        QSignalSpy changed(session(), &SessionNotifier::stateChanged);
        awaitTask(session()->bootstrap());
        QVERIFY(!session()->signedIn());
        QCOMPARE(changed.count(), 0);
        // With nothing stored there is nothing to try, so start-up must not contact the service at
        // all.
        QVERIFY(_service->requests.isEmpty());
    }

    void damagedVaultStartsSignedOut() {
        serve();
        store(QStringLiteral("a"), QStringLiteral("refresh-0"), QStringLiteral("g"));
        QFile vault(_providers->appSecretsProvider()->vaultPath());
        QVERIFY(vault.open(QIODevice::ReadOnly));
        const QByteArray sealed = vault.readAll();
        vault.close();
        QVERIFY(vault.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Half of the sealed content remains: the file exists but cannot be opened as a vault,
        // which is a different case from a missing file.
        vault.write(sealed.left(sealed.size() / 2)); // as a crash of another writer could leave it
        vault.close();
        awaitTask(session()->bootstrap());
        QVERIFY(!session()->signedIn());
        QVERIFY(!session()->state().error);
        // A refresh token had been stored, but it can no longer be read, so no refresh is
        // attempted.
        QVERIFY(_service->requests.isEmpty());
        // Signing in again replaces the damaged vault.
        awaitTask(session()->_persistSession(QStringLiteral("g2"), QStringLiteral("r2"), QStringLiteral("a2")));
        QCOMPARE(stored().value(QStringLiteral("kelu_lms_refresh")), QStringLiteral("r2"));
    }

    void refreshOnlySignsInSilently() {
        serve();
        store({}, QStringLiteral("refresh-0"), {});
        QSignalSpy changed(session(), &SessionNotifier::stateChanged);
        awaitTask(session()->bootstrap());
        QVERIFY(session()->signedIn());
        // User and token must arrive in one change; a second signal would mean that a
        // half-finished state was visible.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(session()->state().user->name, QStringLiteral("Sara"));
        QCOMPARE(session()->state().token, std::optional<QString>(QStringLiteral("access-1")));
        QVERIFY(!session()->state().error);
        QCOMPARE(session()->userMap().value(QStringLiteral("avatarUrl")).toString(), QString());
        QCOMPARE(_service->paths("/api/auth/refresh").size(), 1);
    }

    // "cleared" tells whether the vault is emptied. A 401 or 403 ends the session for good, while
    // a server error or an unreadable answer leaves the tokens for a later start.
    void rejectedOrFailedMe_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("401 after the client's own refresh") << 401 << true;
        QTest::newRow("403") << 403 << true;
        QTest::newRow("500 keeps the session") << 500 << false;
        QTest::newRow("malformed answer keeps the session") << 200 << false;
    }
    void rejectedOrFailedMe() {
        QFETCH(int, status);
        QFETCH(bool, cleared);
        // Refreshes are refused too, so in the 401 row the client's attempt to renew the token
        // fails and the rejection is final.
        serve(status, false);
        if (status == 200)
            _service->handler = [](const RecordedRequest&) {
                // Answers every path with a user whose id is a string and whose name is missing.
                // The status is 200, so only the content can make the sign-in fail.
                return FakeReply{200, R"({"user":{"id":"7","role":"x"}})"};
            };
        store(QStringLiteral("access-x"), QStringLiteral("refresh-x"), QStringLiteral("gate-x"));
        awaitTask(session()->bootstrap());
        QVERIFY(!session()->signedIn());
        QVERIFY(!session()->state().error);
        QCOMPARE(stored().isEmpty(), cleared);
        // Exactly one attempt: a refused refresh must not be repeated.
        if (status == 401)
            QCOMPARE(_service->paths("/api/auth/refresh").size(), 1);
    }

    // A start with a stored session reads the catalog while the account check is out; the
    // page then shows that read. A start that does not sign in drops it.
    void storedSessionReadsTheCatalogAlongside_data() {
        QTest::addColumn<int>("meStatus");
        QTest::newRow("signed in") << 200;
        QTest::newRow("account check failed") << 500;
    }
    void storedSessionReadsTheCatalogAlongside() {
        QFETCH(int, meStatus);
        _service->handler = [meStatus](const RecordedRequest& r) -> FakeReply {
            if (r.path() == "/api/catalog")
                return {200, R"({"data":[{"id":1,"title":"Python"}]})"};
            if (r.path() == "/api/auth/me")
                return {meStatus, meStatus == 200 ? kUser : QByteArray("{}"), false, 400};
            return {404, "{}"};
        };
        store(QStringLiteral("access-0"), QStringLiteral("refresh-0"), QStringLiteral("gate-0"));
        CourseListEntry* catalog = _providers->catalogProvider();
        awaitTask(session()->bootstrap());
        QCOMPARE(_service->paths("/api/catalog").size(), 1);
        if (meStatus == 200) {
            QVERIFY(session()->signedIn());
            // Answered while the slower account check was still out.
            QVERIFY(catalog->hasValue());
            QCOMPARE(catalog->value().data.first().title, QStringLiteral("Python"));
            catalog->watch();
            QVERIFY(!catalog->computing());
            QCOMPARE(_service->paths("/api/catalog").size(), 1);
            catalog->unwatch();
        } else {
            QVERIFY(!session()->signedIn());
            QVERIFY(!catalog->hasValue());
            QVERIFY(catalog->loading());
            catalog->watch(); // the next account's page reads it anew
            QTRY_COMPARE(_service->paths("/api/catalog").size(), 2);
            catalog->unwatch();
        }
    }

    void noNetworkKeepsTheTokens() {
        // Read before the service is destroyed on the next line; the new client then has a
        // well-formed address with no listener.
        const QString unreachable = _service->baseUrl();
        _service.reset(); // nothing listens there any more
        makeProviders(unreachable);
        store(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("g"));
        awaitTask(session()->bootstrap());
        QVERIFY(!session()->signedIn());
        QVERIFY(!session()->state().error);
        // All three entries survive, since a failed connection says nothing about whether the
        // tokens are still valid.
        QCOMPARE(stored().size(), 3);
    }

    void coldStoreWithoutRefreshTokenClearsTheStaleToken() {
        serve();
        store(QStringLiteral("a"), {}, {}); // no gate secret, no refresh token
        awaitTask(session()->bootstrap());
        QVERIFY(!session()->signedIn());
        QVERIFY(stored().isEmpty());
        // An access token alone is not tried: it is discarded without a request.
        QVERIFY(_service->requests.isEmpty());
    }

    void logoutWhileUnreachable() {
        const QString unreachable = _service->baseUrl();
        _service.reset();
        makeProviders(unreachable);
        store(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("g"));
        session()->replaceState(
            {UserAccount{7, QStringLiteral("Sara"), {}, {}}, std::nullopt, QStringLiteral("a")});
        // Attached after replaceState(), so the single change counted below belongs to logout().
        QSignalSpy changed(session(), &SessionNotifier::stateChanged);
        awaitTask(session()->logout());
        QVERIFY(!session()->signedIn());
        QCOMPARE(changed.count(), 1);
        QVERIFY(stored().isEmpty());
    }

    void logoutTellsTheService() {
        serve();
        store(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("g"));
        awaitTask(session()->logout());
        QCOMPARE(_service->paths("/api/auth/logout").size(), 1);
        // No token was put in the session state, so "a" can only have come from the vault. Being
        // the first request, it also shows that no refresh went ahead of the logout.
        QCOMPARE(_service->requests[0].header("authorization"), QByteArray("Bearer a"));
        QVERIFY(stored().isEmpty());
    }

    void persistSession() {
        try {
            // The arguments are gate secret, refresh token, access token. The missing gate secret
            // has to be noticed before anything is written, which the empty vault below confirms.
            awaitTask(session()->_persistSession(QString(), QStringLiteral("r"), QStringLiteral("a")));
            QFAIL("stored without a gate secret");
        } catch (const Failure& f) {
            QCOMPARE(f.text(), QStringLiteral("Server did not return a gate secret."));
        }
        QVERIFY(stored().isEmpty());
        // Without a refresh token the other two are stored and no entry is made for it.
        awaitTask(session()->_persistSession(QStringLiteral("g"), std::nullopt, QStringLiteral("a")));
        QCOMPARE(stored(),
                 (QMap<QString, QString>{{QStringLiteral("kelu_lms_token"), QStringLiteral("a")},
                                         {QStringLiteral("kelu_lms_gate_secret"), QStringLiteral("g")}}));
    }

    void lockThenUnlock() {
        serve();
        store({}, QStringLiteral("refresh-0"), {});
        awaitTask(session()->bootstrap());
        QVERIFY(session()->hasToken());

        // Locking removes the access token and the gate secret but keeps the refresh token, which
        // the unlock needs. The user stays signed in.
        awaitTask(session()->lockHotSession());
        QVERIFY(session()->signedIn());
        QVERIFY(!session()->hasToken());
        QCOMPARE(stored().keys(), QStringList{QStringLiteral("kelu_lms_refresh")});

        // A profile change while locked keeps the state without a token.
        session()->applyUser(UserAccount{7, QStringLiteral("Sara N."), QStringLiteral("0912"),
                                         QStringLiteral("https://x/a.jpg")});
        QVERIFY(!session()->hasToken());
        QCOMPARE(session()->userMap().value(QStringLiteral("name")).toString(), QStringLiteral("Sara N."));

        awaitTask(session()->unlockHotSession());
        // Start-up used the first refresh and the unlock makes the second, hence access-2.
        QCOMPARE(session()->state().token, std::optional<QString>(QStringLiteral("access-2")));
    }

    // The service is reachable and says no, so the unlock ends the session and empties the vault.
    // Compare the next case, where it cannot be asked.
    void refusedUnlockSignsOut() {
        serve(200, false);
        store(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("g"));
        session()->replaceState(
            {UserAccount{7, QStringLiteral("Sara"), {}, {}}, std::nullopt, QStringLiteral("a")});
        awaitTask(session()->lockHotSession());
        awaitTask(session()->unlockHotSession());
        QVERIFY(!session()->signedIn());
        QVERIFY(stored().isEmpty());
    }

    void unlockWithoutNetworkFailsAndKeepsTheUser() {
        const QString unreachable = _service->baseUrl();
        _service.reset();
        makeProviders(unreachable);
        store({}, QStringLiteral("r"), {});
        // Sets up the locked state directly: a user but no token, matching a vault that holds only
        // the refresh token.
        session()->replaceState({UserAccount{7, QStringLiteral("Sara"), {}, {}}, std::nullopt, std::nullopt});
        // The failure reaches the caller as an ApiError, and user and refresh token both remain,
        // so the unlock can be tried again.
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(session()->unlockHotSession()));
        QVERIFY(session()->signedIn());
        QCOMPARE(stored().size(), 1);
    }

    // No user is in the session state, so lock and unlock must leave the vault alone although it
    // holds all three entries.
    void signedOutLockDoesNothing() {
        store(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("g"));
        awaitTask(session()->lockHotSession());
        awaitTask(session()->unlockHotSession());
        QCOMPARE(stored().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestSessionNotifier)
#include "tst_session_notifier.moc"
