/*
 * Drives SessionIdleGuard against a fake clock and a fake session to pin down when it locks, when
 * it unlocks and when it must do neither. Each test moves _now or sends an input or lifecycle
 * event, then reads the counters in FakeSession and the guard's locked() and switching() flags.
 * SessionActivity is shared by all tests through static calls, so init() resets it and installs
 * the clock before each one, and cleanup() undoes both. In the tests the session is declared
 * before the guard, so it outlives the callbacks that refer to it.
 */
#include <QCoroSignal>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "session/session_activity.h"
#include "session/session_idle_guard.h"

using namespace lms;
using namespace std::chrono_literals;

namespace {

// A session whose lock and unlock count their calls; an unlock can be held open
// until release() to model a slow refresh.
class FakeSession : public QObject {
    Q_OBJECT
public:
    bool signedIn = true;
    int locks = 0;
    int unlocks = 0;
    bool holdUnlock = false;
    bool failUnlock = false;

    // A QCoro task starts running when it is called, and nothing here suspends, so the count has
    // already changed when the call returns. That lets tests compare it straight after check().
    QCoro::Task<> lock() {
        ++locks;
        co_return;
    }
    QCoro::Task<> unlock() {
        ++unlocks;
        // The count goes up before this wait, so a test can see that an unlock has begun while it
        // is still pending.
        if (holdUnlock)
            co_await qCoro(this, &FakeSession::released);
        // Checked after the wait, so with both flags set the unlock would fail only once released.
        // The exception is kept in the task and reaches whoever awaits it.
        if (failUnlock)
            throw std::runtime_error("no network");
    }
    void release() { emit released(); }

signals:
    void released();
};

// The order is positional: signed-in query, lock, unlock. The lambdas hold the session by
// reference, so changes to its flags take effect on the next call.
SessionIdleGuard::Actions actionsFor(FakeSession& s) {
    return {[&s] { return s.signedIn; }, [&s] { return s.lock(); }, [&s] { return s.unlock(); }};
}

} // namespace

// _now is the only time source SessionActivity sees during a test, so idle time passes only when a
// test moves it.
class TestIdleGuard : public QObject {
    Q_OBJECT

    QDateTime _now;

private slots:
    void init() {
        _now = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        SessionActivity::resetForTesting();
        SessionActivity::setClockForTesting([this] { return _now; });
    }
    void cleanup() {
        SessionActivity::setClockForTesting(nullptr);
        SessionActivity::resetForTesting();
    }

    void locksAfterIdleTime() {
        FakeSession session;
        SessionIdleGuard guard(actionsFor(session));
        guard.start();
        // The limit is 720 s, and it is inclusive: 719 s does not lock, one second more does.
        _now = _now.addSecs(719);
        guard.check();
        QCOMPARE(session.locks, 0);
        _now = _now.addSecs(1);
        guard.check();
        QCOMPARE(session.locks, 1);
        QVERIFY(guard.locked());
        guard.check(); // already locked: nothing more
        QCOMPARE(session.locks, 1);
    }

    void checkRunsOnItsTimer() {
        FakeSession session;
        SessionIdleGuard guard(actionsFor(session));
        // The timer runs in real time while idleness is measured on the fake clock. The short
        // interval lets the guard notice the 721 s jump within the polling time of QTRY_VERIFY.
        guard.setCheckInterval(10ms);
        guard.start();
        _now = _now.addSecs(721);
        QTRY_VERIFY(guard.locked());
    }

    void neverLocksWhilePlaying() {
        FakeSession session;
        SessionIdleGuard guard(actionsFor(session));
        guard.start();
        SessionActivity::beginPlayback();
        // 180 ticks of 20 s make 3600 s, five times the idle limit, so a lock would show up if
        // playback did not hold it off.
        for (int tick = 0; tick < 180; ++tick) { // an hour of 20 s ticks
            _now = _now.addSecs(20);
            guard.check();
        }
        QCOMPARE(session.locks, 0);
        QCOMPARE(SessionActivity::lastAt(), _now); // playing counts as activity
        SessionActivity::endPlayback();
    }

    void keysAndMovesAreNotActivity() {
        FakeSession session;
        SessionIdleGuard guard(actionsFor(session));
        guard.start();
        QWindow window;
        window.resize(200, 200);
        window.show();
        // 900 s is already past the limit. Had the key or the move counted as activity, the idle
        // time would be back to zero and check() would not lock.
        _now = _now.addSecs(900);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&window, &key);
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        guard.check();
        QCOMPARE(session.locks, 1);
    }

    void pointerInputUnlocksOnce() {
        FakeSession session;
        // Holding the unlock keeps the guard in its switching state, which is the window in which
        // a second click could start a second unlock.
        session.holdUnlock = true;
        SessionIdleGuard guard(actionsFor(session));
        guard.start();
        QWindow window;
        window.resize(200, 200);
        window.show();
        _now = _now.addSecs(720);
        guard.check();
        QVERIFY(guard.locked());

        // Two quick clicks while the refresh runs: one unlock action.
        const auto lastBefore = SessionActivity::lastAt();
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(10, 10));
        _now = _now.addSecs(1);
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(12, 10));
        QCOMPARE(session.unlocks, 1);
        QVERIFY(guard.switching());
        QVERIFY(SessionActivity::lastAt() > lastBefore); // input still pings
        // Lets the suspended unlock finish; the count must still be one afterwards, so the second
        // click was not queued for later.
        session.release();
        QTRY_VERIFY(!guard.locked());
        QVERIFY(!guard.switching());
        QCOMPARE(session.unlocks, 1);
    }

    void wheelUnlocks() {
        FakeSession session;
        SessionIdleGuard guard(actionsFor(session));
        guard.start();
        QWindow window;
        window.show();
        _now = _now.addSecs(800);
        guard.check();
        QVERIFY(guard.locked());
        // An angle delta of 120 is one notch of an ordinary wheel. With no hold set, the unlock
        // completes inside sendEvent(), so plain checks suffice below.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &wheel);
        QCOMPARE(session.unlocks, 1);
        QVERIFY(!guard.locked());
    }

    void failedUnlockStaysLockedAndRetries() {
        FakeSession session;
        session.failUnlock = true;
        SessionIdleGuard guard(actionsFor(session));
        guard.start();
        _now = _now.addSecs(720);
        guard.check();
        // The failed attempt must clear switching() but leave locked() set. If switching() stayed
        // on, the next input would be taken for a repeat and the session could not be unlocked.
        guard.pointerInput();
        QCOMPARE(session.unlocks, 1);
        QVERIFY(guard.locked());
        QVERIFY(!guard.switching());
        session.failUnlock = false;
        guard.pointerInput();
        QCOMPARE(session.unlocks, 2);
        QVERIFY(!guard.locked());
    }

    // The state travels as an int and is cast back in lifecycle(). Inactive alone does not lock,
    // and playback keeps even Hidden from locking.
    void lifecycle_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("locks");
        QTest::newRow("hidden") << false << int(SessionIdleGuard::Lifecycle::Hidden) << true;
        QTest::newRow("paused") << false << int(SessionIdleGuard::Lifecycle::Paused) << true;
        QTest::newRow("detached") << false << int(SessionIdleGuard::Lifecycle::Detached) << true;
        QTest::newRow("inactive") << false << int(SessionIdleGuard::Lifecycle::Inactive) << false;
        QTest::newRow("hidden while a lesson plays")
            << true << int(SessionIdleGuard::Lifecycle::Hidden) << false;
    }

    void lifecycle() {
        QFETCH(bool, playing);
        QFETCH(int, state);
        QFETCH(bool, locks);
        FakeSession session;
        SessionIdleGuard guard(actionsFor(session));
        guard.start();
        if (playing)
            SessionActivity::beginPlayback();
        // The clock has not moved since start(), so a lock here comes from the state change and
        // not from idle time.
        guard.lifecycleChanged(SessionIdleGuard::Lifecycle(state));
        QCOMPARE(guard.locked(), locks);
        // Shown and active again: unlocked at once.
        guard.lifecycleChanged(SessionIdleGuard::Lifecycle::Resumed);
        QVERIFY(!guard.locked());
        // Resuming calls unlock only if there was a lock to undo.
        QCOMPARE(session.unlocks, locks ? 1 : 0);
        if (playing)
            SessionActivity::endPlayback();
    }

    void minimisingTheWindowLocks() {
        FakeSession session;
        SessionIdleGuard guard(actionsFor(session));
        QWindow window;
        window.show();
        guard.watchWindow(&window);
        guard.start();
        // Again no time passes: the lock has to come from the window watched above. It is polled
        // because the state change may arrive through the event loop.
        window.showMinimized();
        QTRY_VERIFY(guard.locked());
    }

    // Tries the idle check, the lifecycle change and the pointer input in turn; with nobody signed
    // in, none may reach the session.
    void signedOutDoesNothing() {
        FakeSession session;
        session.signedIn = false;
        SessionIdleGuard guard(actionsFor(session));
        guard.start();
        _now = _now.addSecs(5000);
        guard.check();
        guard.lifecycleChanged(SessionIdleGuard::Lifecycle::Hidden);
        guard.pointerInput();
        QCOMPARE(session.locks, 0);
        QCOMPARE(session.unlocks, 0);
    }
};

// The tests create QWindow objects, so they need a GUI application, which this macro sets up.
QTEST_MAIN(TestIdleGuard)
#include "tst_idle_guard.moc"
