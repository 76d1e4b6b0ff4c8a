/*
 * Checks what lies between a window's close request and its disappearance.
 * DesktopPlaybackGate::install puts a gate on a window; PlaybackShutdown holds a single static
 * hook, a shared pointer to a function that returns a coroutine, which the gate runs to its end
 * before the window goes. Because that hook outlives a test case, cleanup clears it each time.
 */
#include <QTest>
#include <QWindow>

#include <qcoro/qcorotimer.h>

#include "desktop_playback_gate.h"
#include "playback_shutdown.h"

using namespace lms;

class TstDesktopPlaybackGate : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { PlaybackShutdown::setActive(nullptr); }

    void closesAtOnceWithoutPlayer() {
        QWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DesktopPlaybackGate::install(&window);
        window.close();
        // Checked without waiting: with no hook set, close() itself has to hide the window.
        QVERIFY(!window.isVisible());
    }

    void runsTheHookToItsEndOnceThenCloses() {
        QWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* gate = DesktopPlaybackGate::install(&window);
        int runs = 0;
        bool finished = false;
        // The coroutine reaches runs and finished through the lambda's captures, so both the
        // lambda, kept alive by the shared pointer, and these locals must last until it ends.
        auto hook = std::make_shared<std::function<QCoro::Task<void>()>>([&]() -> QCoro::Task<void> {
            ++runs;
            co_await QCoro::sleepFor(std::chrono::milliseconds(150));
            finished = true;
        });
        PlaybackShutdown::setActive(hook);
        window.close();
        QVERIFY(window.isVisible());
        QVERIFY(gate->closing());
        window.close(); // a second click while shutting down does nothing
        // 50 ms is well short of the hook's 150 ms, so the window must still be there.
        QTest::qWait(50);
        QVERIFY(window.isVisible());
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(finished);
        QCOMPARE(runs, 1);
    }

    void failingHookStillCloses() {
        QWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DesktopPlaybackGate::install(&window);
        PlaybackShutdown::setActive(
            std::make_shared<std::function<QCoro::Task<void>()>>([]() -> QCoro::Task<void> {
                // Suspends first, so the exception comes after close() has returned and not inside
                // the call.
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                throw std::runtime_error("end failed");
            }));
        window.close();
        QTRY_VERIFY(!window.isVisible());
    }

    void olderHookDoesNotClearNewerOne() {
        auto older =
            std::make_shared<std::function<QCoro::Task<void>()>>([]() -> QCoro::Task<void> { co_return; });
        auto newer =
            std::make_shared<std::function<QCoro::Task<void>()>>([]() -> QCoro::Task<void> { co_return; });
        PlaybackShutdown::setActive(older);
        PlaybackShutdown::setActive(newer);
        // No longer the active hook, so this must change nothing.
        PlaybackShutdown::clearIfActive(older);
        QCOMPARE(PlaybackShutdown::active(), newer);
        PlaybackShutdown::clearIfActive(newer);
        QVERIFY(!PlaybackShutdown::active());
    }
};

QTEST_MAIN(TstDesktopPlaybackGate)
#include "tst_desktop_playback_gate.moc"
