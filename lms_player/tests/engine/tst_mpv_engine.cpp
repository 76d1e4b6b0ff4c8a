/*
 * Runs the mpv engine against real clips made by ffmpeg and shown in a real window. The clips are
 * made once, then each test builds its own view and engine, opens a file and follows the engine
 * through its signals and its state snapshot. Between them the tests cover playing to the end,
 * seeking while paused, a failing open and disposal. Waiting is done with calls that keep the
 * event loop turning, because the view draws on this same thread.
 */
#include <QLibrary>
#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "mpv_engine.h"
#include "mpv_video_item.h"

#ifndef LMS_SOFTWARE_GL_DRIVER
// Used only when the build does not define its own path.
#define LMS_SOFTWARE_GL_DRIVER "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"
#endif

using namespace lms;
using namespace std::chrono_literals;

namespace {

// One key frame per 25 frames at 25 fps gives a seek point every second. ffmpeg picks the
// container from the file extension. A missing ffmpeg, a timeout after 60 s or a non-zero exit
// code all give false.
bool makeClip(const QString& path, int seconds) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds), "-c:v", "libx264",
             "-pix_fmt", "yuv420p", "-g", "25", path});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

QHash<QString, QString> quietAudio() {
    return {{QStringLiteral("ao"), QStringLiteral("null")}};
}

// A shown window with the engine's video view filling it.
struct EngineView {
    QQuickWindow window;
    MpvEngine engine{quietAudio()};
    // Owned by the window's content item, so it is not deleted here.
    MpvVideoItem* item = nullptr;

    explicit EngineView(QSize size) {
        window.resize(size);
        item = new MpvVideoItem(window.contentItem());
        item->setSize(size);
        item->setEngine(&engine);
        window.show();
    }
};

} // namespace

class TstMpvEngine : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    // Both clips live in _dir and vanish with it when the test object is destroyed.
    QString _mp4;
    QString _ts;

private slots:
    void initTestCase() {
        // The X11 software GL driver and its libraries are dropped before the
        // leak check at exit; kept loaded, the checker can name them.
        QLibrary driver(QStringLiteral(LMS_SOFTWARE_GL_DRIVER));
        driver.setLoadHints(QLibrary::PreventUnloadHint);
        // The result is not checked, so a machine without this driver file still runs the tests.
        driver.load();
        QVERIFY(_dir.isValid());
        _mp4 = _dir.filePath("clip.mp4");
        _ts = _dir.filePath("clip.ts");
        QVERIFY(makeClip(_mp4, 6));
        QVERIFY(makeClip(_ts, 6));
    }

    void rendersSeeksAndCompletes_data() {
        QTest::addColumn<bool>("mpegTs");
        QTest::newRow("mp4") << false;
        QTest::newRow("mpegts per file") << true;
    }

    // Takes one clip through its whole life: open, first frame, picture in the window, seek, end,
    // dispose.
    void rendersSeeksAndCompletes() {
        QFETCH(bool, mpegTs);
        EngineView view(QSize(320, 240));
        MpvEngine& engine = view.engine;

        // The spies exist before open(), so no early signal is missed.
        QSignalSpy frames(&engine, &MediaEngine::frameRendered);
        QSignalSpy errors(&engine, &MediaEngine::errorMessage);
        QSignalSpy completed(&engine, &MediaEngine::completedChanged);
        // Opening before the view has its render context is deferred, not lost.
        QVERIFY(engine.open(mpegTs ? _ts : _mp4, true,
                            mpegTs ? QStringLiteral("demuxer-lavf-format=mpegts") : QString()));
        // wait() sees only frames that arrive after it is called; the count covers those that were
        // already in.
        QVERIFY2(frames.wait(15000) || frames.count() > 0, "no frame rendered");
        QTRY_VERIFY_WITH_TIMEOUT(engine.state().durationMs > 5000, 5000);
        QCOMPARE(engine.state().width, 320);
        QCOMPARE(engine.state().height, 240);
        QTRY_VERIFY(engine.state().playing);
        // The picture reached the window (the test pattern is not black).
        const QImage shot = view.window.grabWindow();
        // Samples every 16th pixel both ways, which is 20 x 15 = 300 points for a 320x240 shot.
        // More than 20 of them must be brighter than 40 of 255.
        int lit = 0;
        for (int y = 0; y < shot.height(); y += 16)
            for (int x = 0; x < shot.width(); x += 16)
                lit += qGray(shot.pixel(x, y)) > 40;
        QVERIFY2(lit > 20, qPrintable(QString::number(lit)));

        bool seekOk = false;
        // Landing at 5 s of a 6 s clip leaves about one second to play, so the end comes well
        // within the 8 s wait.
        auto task = engine.seek(5000, 5s);
        QCoro::connect(std::move(task), this, [&](bool ok) { seekOk = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(seekOk, 6000);
        QTRY_VERIFY_WITH_TIMEOUT(completed.count() > 0, 8000);
        QVERIFY(completed.last().at(0).toBool());
        QVERIFY(engine.state().completed);
        QVERIFY(!engine.state().playing);
        QCOMPARE(errors.count(), 0);

        engine.dispose();
        QVERIFY(engine.isDisposed());
        // After dispose() the engine refuses work by returning false.
        QVERIFY(!engine.play());
        QVERIFY(!engine.open(_mp4, true));
        // The view lets go of the render context on its next pass.
        QTRY_VERIFY(!view.item->engine() || view.item->engine()->core() == nullptr);
        QTest::qWait(100);
    }

    // Opening paused and seeking at once (the resume path) while the view draws
    // on the same thread as the engine's callers: the engine must never wait
    // for a draw that only this thread can make.
    void resumeSeeksWhileDrawingOnTheCallersThread() {
        EngineView view(QSize(320, 240));
        MpvEngine& engine = view.engine;
        // The targets run from 1000 ms to 1000 + 7 * 500 = 4500 ms, all inside the 6 s clip. The
        // same engine is reused, so each round also opens after a stop.
        for (int round = 0; round < 8; ++round) {
            QSignalSpy frames(&engine, &MediaEngine::frameRendered);
            QVERIFY(engine.open(_ts, false, QStringLiteral("demuxer-lavf-format=mpegts")));
            QTRY_VERIFY_WITH_TIMEOUT(engine.state().durationMs > 0, 10000);
            bool done = false;
            auto task = engine.seek(1000 + round * 500, 5s);
            // Only the return of the seek matters here, not its result; a stuck engine would leave
            // done false.
            QCoro::connect(std::move(task), this, [&](bool) { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 8000);
            QVERIFY(engine.play());
            // Passing the target shows that playback really runs on after the seek.
            QTRY_VERIFY_WITH_TIMEOUT(engine.state().positionMs > 1000 + round * 500, 8000);
            QVERIFY(engine.stop());
        }
    }

    // The failure must arrive as an error message, and no message may carry the token from the
    // address's query.
    void failedOpenIsReportedAsError() {
        EngineView view(QSize(160, 120));
        MpvEngine& engine = view.engine;
        QSignalSpy errors(&engine, &MediaEngine::errorMessage);
        // The result is ignored because the failure is expected later, through the signal.
        engine.open(QStringLiteral("http://127.0.0.1:9/media.ts?t=SECRETTOKEN1234x"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 10000);
        bool sawOpen = false;
        // Several messages may come from one failure. Each is searched for the token, while the
        // "Failed to open" text needs to be in just one.
        for (const auto& e : errors) {
            const QString text = e.at(0).toString();
            QVERIFY2(!text.contains("SECRETTOKEN"), qPrintable(text));
            sawOpen = sawOpen || text.contains("Failed to open");
        }
        QVERIFY(sawOpen);
    }

    // With no view there is no render context to release. Disposing twice and then deleting must
    // work too, and an unknown option is refused with false.
    void disposedWithoutViewIsSafe() {
        auto* engine = new MpvEngine(quietAudio());
        QVERIFY(engine->setOption("hwdec", "auto-safe"));
        QVERIFY(!engine->setOption("no-such-option", "1"));
        engine->dispose();
        engine->dispose();
        delete engine;
    }
};

QTEST_MAIN(TstMpvEngine)
#include "tst_mpv_engine.moc"
