// Resident memory while a lesson plays for 20 s: the app (signed in, the
// lesson opened from its course page as a deep link) against a minimal Qt
// Quick program that plays the same file from the local service with the same
// engine glue (its own small executable). Both are child processes; their
// resident memory is sampled every 250 ms over the 20 s. Interleaved runs.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

#include "../common/app_child.h"
#include "test_env.h"

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms::bench;

namespace {

constexpr int kRuns = 3;
constexpr int kPlayMs = 20000;
const QString kClip = QStringLiteral("clip-3.ts"); // lesson 113 of course 1, 30 s

// Peak resident memory (KiB) over the next kPlayMs.
qint64 peakWhilePlaying(Child& child) {
    qint64 peak = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kPlayMs) {
        peak = std::max(peak, child.rssKiB());
        pump(250);
    }
    return peak;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && QByteArray(argv[1]) == "--child" && QByteArray(argv[2]) == "app")
        return runAppChild(argc, argv);

    SignedInHome h(argc, argv);
    lms::test::TestService& service = h.service;
    const QString caFile = QDir(lms::test::devDir()).filePath(QStringLiteral("secrets/ca.pem"));
    const QString direct = service.baseUrl() + QStringLiteral("/__dev/media/") + kClip;

    const QString self = QCoreApplication::applicationFilePath();
    const QString minimal = QCoreApplication::applicationDirPath() + QStringLiteral("/play_memory_baseline");
    QList<double> appKiB, baseKiB;
    for (int i = 0; i < kRuns; ++i) {
        {
            Child b;
            b.start(minimal, {direct, caFile});
            if (b.waitLine("FRAME") < 0)
                qFatal("the minimal player drew no frame");
            baseKiB << double(peakWhilePlaying(b));
        }
        service.clearRequests();
        Child a;
        a.start(self, h.appChildArguments());
        if (a.waitLine("MARK cards") < 0)
            qFatal("the app did not draw the catalog");
        a.send("go /courses/1?lesson=113&t=0");
        // Playing: the proxy has read media from the service.
        QElapsedTimer wait;
        wait.start();
        while (service.requests(QStringLiteral("/api/media/")).empty() && wait.elapsed() < 20000)
            pump(100);
        if (service.requests(QStringLiteral("/api/media/")).empty())
            qFatal("the app did not start the lesson");
        appKiB << double(peakWhilePlaying(a));
    }
    const double appMiB = median(appKiB) / 1024, baseMiB = median(baseKiB) / 1024;
    std::printf("play_memory: app peak resident while playing %.1f MiB (median of %d)\n", appMiB, kRuns);
    std::printf("play_memory: minimal Qt Quick + libmpv player peak %.1f MiB\n", baseMiB);
    const double ratio = appMiB / baseMiB;
    std::printf("play_memory: ratio=%.2f goal<=1.6\n", ratio);
    return ratio <= 1.6 ? 0 : 1;
}
