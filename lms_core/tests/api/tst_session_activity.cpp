/*
 * Checks the process-wide idle tracker against a hand-moved clock that init() installs after a
 * reset, so idle spans are exact and no test has to sleep.
 */
#include "session/session_activity.h"

#include <QtTest>

using namespace lms;
using namespace std::chrono_literals;

class TestSessionActivity : public QObject {
    Q_OBJECT
private:
    QDateTime _now = QDateTime(QDate(2026, 3, 1), QTime(10, 0));

private slots:
    void init() {
        SessionActivity::resetForTesting();
        SessionActivity::setClockForTesting([this] { return _now; });
    }
    // The installed clock captures this object, so it must be dropped before the object dies.
    void cleanupTestCase() { SessionActivity::setClockForTesting(nullptr); }

    void idleAfterTwelveMinutesUnlessPlaying() {
        SessionActivity::ping();
        _now = _now.addSecs(719);
        QVERIFY(!SessionActivity::isIdle());
        // The limit is inclusive: 719 s still counts as active, 720 s is idle.
        _now = _now.addSecs(1);
        QVERIFY(SessionActivity::isIdle());
        QCOMPARE(SessionActivity::idleFor(), std::chrono::milliseconds(720s));

        SessionActivity::beginPlayback();
        _now = _now.addSecs(3600);
        QVERIFY(!SessionActivity::isIdle()); // a playing lesson is never idle
        // Ending playback counts as activity, so the hour spent playing does not become idle time.
        SessionActivity::endPlayback();
        QCOMPARE(SessionActivity::idleFor(), std::chrono::milliseconds(0));
    }

    void playbackCounterNeverGoesNegative() {
        // If this unmatched end reached -1, the calls below would finish at 0 instead of 1.
        SessionActivity::endPlayback();
        QCOMPARE(SessionActivity::activePlaybacks(), 0);
        SessionActivity::beginPlayback();
        SessionActivity::beginPlayback();
        SessionActivity::endPlayback();
        QCOMPARE(SessionActivity::activePlaybacks(), 1);
    }

    void firstUseStartsTheClock() {
        // No ping comes first: this query reads zero and the next one measures from it.
        QCOMPARE(SessionActivity::idleFor(), std::chrono::milliseconds(0));
        _now = _now.addSecs(5);
        QCOMPARE(SessionActivity::idleFor(), std::chrono::milliseconds(5s));
    }
};

QTEST_GUILESS_MAIN(TestSessionActivity)
#include "tst_session_activity.moc"
