// libmpv reading a lesson through the stream proxy: the picture arrives,
// seeks land without stalling, and the end of the media is reached.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "fake_media_upstream.h"
#include "mpv_engine.h"
#include "mpv_video_item.h"
#include "playback_controller.h"
#include "stream_proxy_server.h"

using namespace lms;

namespace {

// Makes a 12 s test clip with a key frame each second and returns its bytes. The container is
// given by name, not taken from the path. Empty means that ffmpeg failed, timed out or left no
// readable file.
QByteArray makeClip(const QString& path, const QString& format) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=12", "-c:v",
             "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-f", format, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The least the proxy needs to ask for media: a fixed token, no extra signed headers, and a
// refresh that always fails, so an expired token could not be recovered here.
StreamAuth plainAuth() {
    StreamAuth auth;
    auth.readAccessToken = []() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(QStringLiteral("tok"));
    };
    auth.refreshAccessToken = []() -> QCoro::Task<bool> { co_return false; };
    auth.signedRequestHeaders = [](const QString&, const QString&,
                                   const QByteArray&) -> QCoro::Task<QMap<QString, QString>> {
        co_return QMap<QString, QString>();
    };
    return auth;
}

} // namespace

class TstEngineThroughProxy : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    void playsSeeksAndEnds_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("mpegts") << "mpegts";
        QTest::newRow("mp4") << "mp4";
    }

    // Bytes travel from the fake upstream through the proxy into mpv, once per container format.
    // The steps build on each other: first picture, known duration, seek, end of media.
    void playsSeeksAndEnds() {
        QFETCH(QString, format);
        const bool ts = format == QLatin1String("mpegts");
        const QByteArray media = makeClip(_dir.filePath("clip." + format), format);
        QVERIFY(!media.isEmpty());
        FakeMediaUpstream upstream(media);
        QVERIFY(upstream.start());
        // The proxy is told the exact size and whether the media is MPEG-TS; mpv gets the matching
        // demuxer option in open() below.
        StreamProxyServer proxy(StreamSource{QUrl(upstream.mediaUrl()), media.size(), ts}, plainAuth());
        const QString url = proxy.start();

        QQuickWindow window;
        window.resize(320, 240);
        MpvEngine engine({{QStringLiteral("ao"), QStringLiteral("null")}});
        // Applies the player's own engine options, so that the test reads through the proxy with
        // the same settings.
        PlaybackController::applyEngineOptions(engine);
        auto* item = new MpvVideoItem(window.contentItem());
        item->setSize(QSizeF(320, 240));
        item->setEngine(&engine);
        window.show();
        QStringList errors;
        // Collects errors from before the open until the end, where the list must be empty.
        connect(&engine, &MediaEngine::errorMessage, this, [&](const QString& m) { errors << m; });

        QVERIFY(engine.open(url, true, ts ? QStringLiteral("demuxer-lavf-format=mpegts") : QString()));
        QTRY_VERIFY_WITH_TIMEOUT(engine.state().frameRendered, 15000);
        // The clip lasts 12 s, so a duration above 10 s shows that the real length was found
        // through the proxy.
        QTRY_VERIFY_WITH_TIMEOUT(engine.state().durationMs > 10000, 5000);

        // A seek must land promptly: a connection left open after a capped
        // answer would keep the engine waiting for bytes that never come.
        bool landed = false;
        QElapsedTimer clock;
        clock.start();
        // The seek's own limit of 8 s lies inside the 9 s wait, so a timed-out seek has reported
        // back before the check gives up.
        QCoro::connect(engine.seek(6000, std::chrono::milliseconds(8000)), this,
                       [&](bool ok) { landed = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(landed, 9000);
        // Stricter than both limits above: a seek that lands only after 5 s counts as a stall.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // From 6 s about six seconds are left to play at normal speed, well within the 15 s
        // allowed.
        QTRY_VERIFY_WITH_TIMEOUT(engine.state().completed, 15000);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(!upstream.requests.isEmpty());
        // The engine goes first, so mpv is no longer reading when the proxy stops.
        engine.dispose();
        proxy.stop();
    }
};

QTEST_MAIN(TstEngineThroughProxy)
#include "tst_engine_through_proxy.moc"
