// A lesson played end to end: the local course service, the real client, the
// stream proxy, libmpv rendering through its software renderer off screen.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#if __has_include("test_service.h")
#include "player_on_service.h"
#include "session/session_activity.h"
// Defined only when test_service.h is found on the include path. Both test slots check it and turn
// into a skip when it is absent, so the program still builds.
#define LMS_HAVE_TEST_SERVICE 1

using namespace lms;

// Lesson 112 of the demo course playing in an offscreen window, heartbeats every `heartbeatMs`.
struct PlayingLesson : test::PlayerOnService {
    // Must run before controller->start(). The explicit start position of 0 makes the controller
    // begin at the front without a resume question, which nobody here would answer.
    bool start(int heartbeatMs) {
        PlaybackTimings timings;
        timings.heartbeatMs = heartbeatMs;
        if (!prepare(PlayerLesson{112, QStringLiteral("clip 2"), true, true, 0}, timings))
            return false;
        controller->setSeekSeconds(0);
        return true;
    }
};

#endif

class TstPlaybackE2e : public QObject {
    Q_OBJECT

private slots:
    void lessonPlaysAndLeavingEndsTheSession() {
#ifndef LMS_HAVE_TEST_SERVICE
        QSKIP("the local course service support is not available");
#else
        PlayingLesson lesson;
        QVERIFY(lesson.start(700));
        test::TestService& service = lesson.signedIn.service;
        MpvEngine& engine = lesson.engine;
        std::unique_ptr<PlaybackController>& controller = lesson.controller;
        QSignalSpy closed(controller.get(), &PlaybackController::closeRequested);
        // The count is static, so the later checks compare with this starting value instead of
        // assuming zero.
        const int playbacksBefore = SessionActivity::activePlaybacks();

        controller->start();
        // Loading also ends when the start fails, so the error text and the proxy are checked
        // right after it.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 20000);
        QCOMPARE(controller->errorText(), QString());
        QVERIFY(controller->hasProxy());
        QCOMPARE(SessionActivity::activePlaybacks(), playbacksBefore + 1);
        QTRY_VERIFY_WITH_TIMEOUT(engine.state().frameRendered, 20000);
        QVERIFY(engine.state().width > 0);
        // Taken while the session is active, because the heartbeat and end requests looked up
        // below carry the token in their path.
        const QString token = controller->activeSessionToken();
        QVERIFY(!token.isEmpty());

        // The media went through the proxy: the service saw signed range reads.
        const auto mediaReads = service.requests(QStringLiteral("/api/media/"));
        QVERIFY(mediaReads.is_array() && !mediaReads.empty());
        // Heartbeats keep coming while it plays.
        QTRY_VERIFY_WITH_TIMEOUT(
            service.requests(QStringLiteral("/api/playback/") + token + "/heartbeat").size() >= 3, 10000);

        controller->leavePlayer();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        // Counted without a further wait, so the controller has to have sent the end request
        // before it asks to be closed.
        QCOMPARE(service.requests(QStringLiteral("/api/playback/") + token + "/end").size(), size_t(1));
        QVERIFY(engine.isDisposed());
        QCOMPARE(SessionActivity::activePlaybacks(), playbacksBefore);
        controller.reset();
#endif
    }

    // What the service does mid-lesson: the lesson plays on (or says one sentence),
    // the loop never stalls, and leaving still ends the session.
    void faultsWhilePlaying_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("access token expires") << QStringLiteral("token");
        QTest::newRow("playback session expires") << QStringLiteral("session");
        QTest::newRow("service restarts") << QStringLiteral("restart");
    }
    // Plays until a frame is out, injects one fault and lets the event loop run for three seconds
    // before checking. Playing on and showing an error are both accepted, but leaving has to work
    // after either.
    void faultsWhilePlaying() {
#ifndef LMS_HAVE_TEST_SERVICE
        QSKIP("the local course service support is not available");
#else
        QFETCH(QString, fault);
        PlayingLesson lesson;
        QVERIFY(lesson.start(500));
        test::TestService& service = lesson.signedIn.service;
        MpvEngine& engine = lesson.engine;
        std::unique_ptr<PlaybackController>& controller = lesson.controller;
        QSignalSpy closed(controller.get(), &PlaybackController::closeRequested);
        controller->start();
        QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(engine.state().frameRendered, 20000);
        const QString token = controller->activeSessionToken();
        const QString heartbeats = QStringLiteral("/api/playback/") + token + "/heartbeat";
        // Drops the requests of the start-up, so the refresh and heartbeat counts below cover the
        // fault period alone.
        service.clearRequests();

        // The loop's longest pause while the fault plays out.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 worst = 0;
        QTimer tick;
        // Each tick records the gap since the one before. The gap is normally about 10 ms; if a
        // handler blocks the loop from 500 to 1700 ms, the next tick records about 1200.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start(10);

        if (fault == QLatin1String("token")) {
            // The prefix matches whichever request under /api/ comes first, and the count of 1
            // leaves the later ones alone.
            service.addFault(
                {{"path", "/api/"}, {"match", "prefix"}, {"count", 1}, {"action", "expire_token"}});
        } else if (fault == QLatin1String("session")) {
            // About six heartbeats fit into the wait at 500 ms apart, so a count of 1000 keeps the
            // refusal in place to the end.
            service.addFault({{"path", heartbeats.toStdString()},
                              {"count", 1000},
                              {"status", 410},
                              {"body", {{"message", "نشست پخش به پایان رسیده است."}}}});
            service.addFault({{"path", "/api/media/"},
                              {"match", "prefix"},
                              {"count", 1000},
                              {"status", 410},
                              {"body", {{"message", "نشست پخش به پایان رسیده است."}}}});
        } else {
            QVERIFY(service.restart());
        }
        // Read after the fault is in place, so progress made earlier cannot pass for playing on.
        const qint64 positionBefore = engine.state().positionMs;
        QTest::qWait(3000);
        tick.stop();
        QVERIFY2(worst < 2000, qPrintable(QStringLiteral("the loop stood still for %1 ms").arg(worst)));
        // Signed requests go on after at most one refresh.
        QVERIFY(service.requests(QStringLiteral("/api/auth/refresh")).size() <= 1);
        QVERIFY(!service.requests(heartbeats).empty());
        if (fault == QLatin1String("token")) {
            QCOMPARE(service.requests(QStringLiteral("/api/auth/refresh")).size(), size_t(1));
            // An accepted latest heartbeat shows that the refreshed token is in use, not merely
            // fetched.
            QVERIFY(service.requests(heartbeats).back()["status"] == 200);
        }
        // The lesson went on from the bytes it holds, or the page says one sentence and waits.
        const QString error = controller->errorText();
        if (error.isEmpty()) {
            QVERIFY(engine.state().positionMs > positionBefore);
        } else {
            QVERIFY(!error.contains(u'\n'));
            QVERIFY(!controller->loading());
        }

        controller->leavePlayer();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        QVERIFY(engine.isDisposed());
        controller.reset();
#endif
    }
};

// The lesson plays in a window, so the test needs the GUI application object that this macro
// creates.
QTEST_MAIN(TstPlaybackE2e)
#include "tst_playback_e2e.moc"
