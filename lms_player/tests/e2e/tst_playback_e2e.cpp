// A lesson played end to end: the local course service, the real client, the
// stream proxy, libmpv rendering through its software renderer off screen.
#include <QEventLoop>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#if __has_include("test_service.h")
#include "../service/signed_in_repository.h"
#include "mpv_engine.h"
#include "mpv_video_item.h"
#include "playback_controller.h"
#include "service_playback_api.h"
#include "session/session_activity.h"
#define LMS_HAVE_TEST_SERVICE 1

using namespace lms;

#endif

class TstPlaybackE2e : public QObject {
    Q_OBJECT

private slots:
    void lessonPlaysAndLeavingEndsTheSession() {
#ifndef LMS_HAVE_TEST_SERVICE
        QSKIP("the local course service support is not available");
#else
        test::SignedInRepository signedIn;
        QVERIFY(signedIn.start());
        test::TestService& service = signedIn.service;
        ServicePlaybackApi api(signedIn.repository.get(), signedIn.options);

        QQuickWindow window;
        window.resize(480, 270);
        MpvEngine engine({{QStringLiteral("ao"), QStringLiteral("null")}});
        auto* view = new MpvVideoItem(window.contentItem());
        view->setSize(QSizeF(480, 270));
        view->setEngine(&engine);
        window.show();

        auto controller = std::make_unique<PlaybackController>(&api, &engine);
        PlaybackTimings timings;
        timings.heartbeatMs = 700;
        controller->setTimings(timings);
        controller->setFirstLesson(PlayerLesson{112, QStringLiteral("clip 2"), true, true, 0});
        controller->setSeekSeconds(0);
        QSignalSpy closed(controller.get(), &PlaybackController::closeRequested);
        const int playbacksBefore = SessionActivity::activePlaybacks();

        controller->start();
        QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 20000);
        QCOMPARE(controller->errorText(), QString());
        QVERIFY(controller->hasProxy());
        QCOMPARE(SessionActivity::activePlaybacks(), playbacksBefore + 1);
        QTRY_VERIFY_WITH_TIMEOUT(engine.state().frameRendered, 20000);
        QVERIFY(engine.state().width > 0);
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
        QCOMPARE(service.requests(QStringLiteral("/api/playback/") + token + "/end").size(), size_t(1));
        QVERIFY(engine.isDisposed());
        QCOMPARE(SessionActivity::activePlaybacks(), playbacksBefore);
        controller.reset();
#endif
    }
};

QTEST_MAIN(TstPlaybackE2e)
#include "tst_playback_e2e.moc"
