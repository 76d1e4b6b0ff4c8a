// The idle lock with the shell's background poll running against the local
// course service: the poll is not activity, it does not undo the lock, and it
// resumes once the student is back.
#include "../catalog/service_fixture.h"

#include "session/session_activity.h"
#include "session/session_idle_guard.h"

#include <QtTest>

using namespace lms;
using namespace lms::test;
using namespace std::chrono_literals;

class TestIdleLockService : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    QDateTime _now;

    // Signed in as the demo student, with the access token in the session state.
    void signIn() {
        _f.makeProviders();
        _f.signIn();
        SessionNotifier* session = _f.providers->sessionProvider();
        SessionState state = session->state();
        state.token = awaitTask(_f.providers->tokenStoreProvider()->readToken());
        session->replaceState(state);
    }

    bool hotSecretsStored() {
        TokenStore* tokens = _f.providers->tokenStoreProvider();
        return awaitTask(tokens->readToken()).has_value() && awaitTask(tokens->readGateSecret()).has_value();
    }

    void advanceIdleTime() { _now = _now.addSecs(SessionActivity::kIdleTime.count() + 1); }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
    }
    void init() {
        _now = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        SessionActivity::resetForTesting();
        SessionActivity::setClockForTesting([this] { return _now; });
        signIn();
    }
    void cleanup() {
        _f.providers.reset();
        SessionActivity::setClockForTesting(nullptr);
        SessionActivity::resetForTesting();
        _f.service.control("POST", QStringLiteral("/__dev/config"), nlohmann::ordered_json{{"ticket_auto_reply_ms", 0}});
    }

    void backgroundPollNeitherPostponesNorUndoesTheLock() {
        UnreadTicketsPoller* unread = _f.providers->studentUnreadTicketsProvider();
        unread->setInterval(50ms);
        SessionIdleGuard* guard = _f.providers->idleGuardProvider();
        guard->start();
        unread->watch();
        QVERIFY(waitFor([&] { return unread->hasValue(); }));
        const int before = unread->count();

        // A staff answer will arrive while the student is away.
        _f.service.control("POST", QStringLiteral("/__dev/config"), nlohmann::ordered_json{{"ticket_auto_reply_ms", 1200}});
        const int created = _f.service
                                .api("POST", QStringLiteral("/api/tickets"),
                                     nlohmann::ordered_json{{"subject", "idle"}, {"body", "a question"}})
                                .status;
        QVERIFY(created >= 200 && created < 300);

        // The poll goes on through the idle time and is no activity.
        advanceIdleTime();
        const int reads = unread->readsStarted();
        QVERIFY(waitFor([&] { return unread->readsStarted() >= reads + 2 && !unread->paused(); }));
        guard->check();
        QVERIFY(waitFor([&] { return guard->locked(); }));
        QVERIFY(!hotSecretsStored());
        QVERIFY(awaitTask(_f.providers->tokenStoreProvider()->readRefreshToken()).has_value());
        QVERIFY(unread->paused());

        // While locked the poll sends nothing and the badge keeps its value. A read sent just
        // before the lock may still be on its way to the service: let it land first.
        const int readsAtLock = unread->readsStarted();
        QTest::qWait(500);
        _f.service.clearRequests();
        QTest::qWait(1500);
        QCOMPARE(unread->readsStarted(), readsAtLock);
        QCOMPARE(_f.requestCount(QStringLiteral("/api/tickets/unread-count")), 0);
        QCOMPARE(_f.requestCount(QStringLiteral("/api/auth/refresh")), 0);
        QVERIFY(!hotSecretsStored());
        QCOMPARE(unread->count(), before);

        // The student clicks: one refresh, the poll reads at once, the badge moves.
        guard->pointerInput();
        QVERIFY(waitFor([&] { return !guard->locked() && unread->count() == before + 1; }));
        QCOMPARE(_f.requestCount(QStringLiteral("/api/auth/refresh")), 1);
        QVERIFY(_f.requestCount(QStringLiteral("/api/tickets/unread-count")) >= 1);
        QVERIFY(!unread->paused());
    }

    void pageRequestWhileLockedRestoresTheSecrets() {
        SessionIdleGuard* guard = _f.providers->idleGuardProvider();
        guard->start();
        advanceIdleTime();
        guard->check();
        QVERIFY(waitFor([&] { return guard->locked(); }));
        QVERIFY(!hotSecretsStored());

        // A background read fails without touching the vault ...
        bool refused = false;
        try {
            awaitTask(_f.providers->repositoryProvider()->studentUnreadTicketCount());
        } catch (const ApiError& e) {
            refused = e.kind == ApiErrorKind::Cancelled;
        }
        QVERIFY(refused);
        QVERIFY(!hotSecretsStored());

        // ... a request the student caused restores them.
        const UserAccount me = awaitTask(_f.providers->repositoryProvider()->me());
        QVERIFY(me.id > 0);
        QVERIFY(hotSecretsStored());
    }

    void playingLongerThanTheIdleTimeNeverLocks() {
        SessionIdleGuard* guard = _f.providers->idleGuardProvider();
        guard->start();
        SessionActivity::beginPlayback();
        for (int i = 0; i < 3; ++i) {
            advanceIdleTime();
            guard->check();
        }
        QVERIFY(!guard->locked());
        QVERIFY(hotSecretsStored());
        SessionActivity::endPlayback();
    }
};

QTEST_MAIN(TestIdleLockService)
#include "tst_idle_lock_service.moc"
