// Time from opening a lesson's media to its first rendered frame: through the
// stream proxy (after its warm-up, as the player does) versus the engine
// opening the service's unsigned bench media route directly.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTextStream>

#include <algorithm>
#include <qcoro/qcorotimer.h>

#include "mpv_engine.h"
#include "mpv_video_item.h"
#include "playback_controller.h"
#include "stream_proxy_server.h"
#include "test_env.h"
#include "test_service.h"

using namespace lms;

namespace {

constexpr int kRuns = 7;
const QString kClip = QStringLiteral("clip-3.ts");

// Takes a copy so that sorting leaves the caller's order alone. An odd count gives the middle
// value, v[3] of 7; an even count gives the mean of the middle two, v[1] and v[2] of 4. The list
// must not be empty.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Opens url and waits for the first drawn frame; milliseconds, or -1.
QCoro::Task<double> timeToFirstFrame(MpvEngine& engine, const QString& url) {
    // Ends the previous playback and waits before connecting to the signals, so a frame drawn
    // during these 300 ms is not taken for the new file's first. The wait is outside the measured
    // time.
    engine.stop();
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    bool rendered = false;
    bool failed = false;
    auto a = QObject::connect(&engine, &MediaEngine::frameRendered, [&] { rendered = true; });
    auto b = QObject::connect(&engine, &MediaEngine::errorMessage, [&](const QString& m) {
        QTextStream(stderr) << "engine error: " << m << "\n";
        failed = true;
    });
    QElapsedTimer t;
    t.start();
    // The format is named outright for both sides, so neither spends time detecting it.
    engine.open(url, true, QStringLiteral("demuxer-lavf-format=mpegts"));
    // Each sleep returns to the event loop, so the signals can be delivered while waiting. The
    // measured time is therefore only as fine as this polling step of about 1 ms, and the wait
    // gives up after 30 seconds.
    while (!rendered && !failed && t.elapsed() < 30000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    const double ms = t.nsecsElapsed() / 1e6;
    // Both lambdas write to locals of this coroutine, so they must be disconnected before it
    // returns; the engine lives on and would otherwise call them with dangling references.
    QObject::disconnect(a);
    QObject::disconnect(b);
    co_return rendered ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    lms::test::TestService service;
    if (!service.start())
        qFatal("the local course service did not start");
    const QString direct = service.baseUrl() + QStringLiteral("/__dev/media/") + kClip;
    const QString mediaPath = QDir(lms::test::devDir()).filePath(QStringLiteral("media/videos/") + kClip);
    // The proxy is told this length for its source, so the local file must be the one the service
    // serves. A missing file has size 0 and stops the run here.
    const qint64 length = QFileInfo(mediaPath).size();
    if (length <= 0)
        qFatal("no demo clip %s", qPrintable(mediaPath));

    // The engine trusts the development CA for the direct HTTPS reads.
    const QString caFile = QDir(lms::test::devDir()).filePath(QStringLiteral("secrets/ca.pem"));
    // The null audio output lets playback run without a sound device.
    MpvEngine engine({{QStringLiteral("tls-ca-file"), caFile},
                      {QStringLiteral("tls-verify"), QStringLiteral("yes")},
                      {QStringLiteral("ao"), QStringLiteral("null")}});
    PlaybackController::applyEngineOptions(engine);
    QQuickWindow window;
    window.resize(480, 270);
    auto* item = new MpvVideoItem(window.contentItem());
    item->setSize(QSizeF(480, 270));
    // The engine needs this item in a shown window before the first open, since the measurement
    // ends on a drawn frame.
    item->setEngine(&engine);
    window.show();

    StreamAuth auth;
    auth.readAccessToken = []() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(QStringLiteral("bench"));
    };
    auth.refreshAccessToken = []() -> QCoro::Task<bool> { co_return false; };
    // Empty headers are enough because the route being read is unsigned.
    auth.signedRequestHeaders = [](const QString&, const QString&,
                                   const QByteArray&) -> QCoro::Task<QMap<QString, QString>> {
        co_return QMap<QString, QString>();
    };
    auth.sslConfiguration = service.sslConfiguration();

    QList<double> directMs, proxyMs;
    bool done = false;
    // Alternates direct and proxied opens so that both see similar machine load. The lambda stays
    // a named local because the suspended coroutine still uses its captures.
    auto run = [&]() -> QCoro::Task<void> {
        co_await timeToFirstFrame(engine, direct); // first open pays for loading decoders
        for (int i = 0; i < kRuns; ++i) {
            const double d = co_await timeToFirstFrame(engine, direct);
            // A new proxy for each run keeps data cached in one run from speeding up the next. Its
            // warm-up is awaited before timeToFirstFrame starts its clock, so that time is not
            // counted.
            StreamProxyServer proxy(StreamSource{QUrl(direct), length, true}, auth);
            const QString local = proxy.start();
            co_await proxy.warmUp();
            const double p = co_await timeToFirstFrame(engine, local);
            // The engine stops first because it is still reading from the proxy's address.
            engine.stop();
            proxy.stop();
            // One failed open ends the benchmark, so the medians rest on complete pairs and no -1
            // reaches the lists.
            if (d < 0 || p < 0)
                qFatal("no first frame (direct %.0f ms, proxy %.0f ms)", d, p);
            directMs << d;
            proxyMs << p;
        }
        done = true;
        app.quit();
    };
    // The flag covers a task that finishes before exec() starts, when quit() would have nothing to
    // stop.
    auto task = run();
    if (!done)
        app.exec();
    engine.dispose();

    // Lower is better here, as these are times: 120 ms through the proxy against 100 ms direct
    // prints a ratio of 1.200. The goal is only printed, and the exit code does not depend on it.
    const double d = median(directMs), p = median(proxyMs);
    out << QStringLiteral("direct: median %1 ms over %2 runs\n").arg(d, 0, 'f', 1).arg(directMs.size());
    out << QStringLiteral("through proxy: median %1 ms over %2 runs\n").arg(p, 0, 'f', 1).arg(proxyMs.size());
    out << QStringLiteral("ttff: ratio=%1 goal<=1.25\n").arg(p / d, 0, 'f', 3);
    return 0;
}
