// Resident memory while a lesson plays for 20 s: the app (signed in, the
// lesson opened from its course page as a deep link) against a minimal Qt
// Quick program that plays the same file from the local service with the same
// engine glue (its own small executable). Both are child processes; their
// resident memory is sampled every 250 ms over the 20 s. Interleaved runs.
//
// Then the demo's long lesson (10 minutes of 720p) plays 60 s on each side,
// once: long enough for the proxy to pass through many ranges, so a cache or
// buffer that grows with what was played shows in the resident figure at the end.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

#include "../common/app_child.h"
#include "../common/long_lesson.h"
#include "test_env.h"

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms::bench;

namespace {

constexpr int kRuns = 3;
constexpr int kPlayMs = 20000;
const QString kClip = QStringLiteral("clip-3.ts"); // lesson 113 of course 1, 30 s
constexpr qint64 kClipLessonId = 113;
constexpr int kLongPlayMs = 60000;

struct Resident {
    qint64 peakKiB = 0;
    qint64 lastKiB = 0; // the last sample, at the end of the time
};

// Resident memory (KiB) sampled over the next `ms`.
Resident sampleWhilePlaying(Child& child, int ms) {
    Resident r;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        r.lastKiB = child.rssKiB();
        r.peakKiB = std::max(r.peakKiB, r.lastKiB);
        pump(250);
    }
    r.lastKiB = child.rssKiB();
    r.peakKiB = std::max(r.peakKiB, r.lastKiB);
    return r;
}

class Sides {
public:
    explicit Sides(SignedInHome& home) : _home(home) {}

    // The minimal player on the service's file, from its first frame.
    Resident baseline(const QString& file, int ms) {
        const QString caFile = QDir(lms::test::devDir()).filePath(QStringLiteral("secrets/ca.pem"));
        const QString minimal =
            QCoreApplication::applicationDirPath() + QStringLiteral("/play_memory_baseline");
        Child b;
        b.start(minimal, {devMediaUrl(_home.service.baseUrl(), file), caFile});
        if (b.waitLine("FRAME") < 0)
            qFatal("the minimal player drew no frame");
        return sampleWhilePlaying(b, ms);
    }

    // The app on the lesson's course page, from its proxy's first media read.
    // `minReads`: the media reads the service must see over the time, so a
    // stalled lesson does not pass for a lean one.
    Resident app(qint64 lessonId, int ms, int minReads = 0) {
        lms::test::TestService& service = _home.service;
        service.clearRequests();
        Child a;
        a.start(QCoreApplication::applicationFilePath(), _home.appChildArguments());
        if (a.waitLine("MARK cards") < 0)
            qFatal("the app did not draw the catalog");
        a.send(QStringLiteral("go /courses/1?lesson=%1&t=0").arg(lessonId).toUtf8());
        QElapsedTimer wait;
        wait.start();
        while (mediaReads() == 0 && wait.elapsed() < 20000)
            pump(100);
        const int readsBefore = mediaReads();
        if (readsBefore == 0)
            qFatal("the app did not start the lesson");
        const Resident r = sampleWhilePlaying(a, ms);
        if (mediaReads() - readsBefore < minReads)
            qFatal("the app stopped reading the lesson (%d media reads in %d s)", mediaReads() - readsBefore,
                   ms / 1000);
        return r;
    }

private:
    int mediaReads() { return int(_home.service.requests(QStringLiteral("/api/media/")).size()); }

    SignedInHome& _home;
};

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && QByteArray(argv[1]) == "--child" && QByteArray(argv[2]) == "app")
        return runAppChild(argc, argv);

    SignedInHome h(argc, argv);
    Sides sides(h);
    QList<double> appKiB, baseKiB;
    for (int i = 0; i < kRuns; ++i) {
        baseKiB << double(sides.baseline(kClip, kPlayMs).peakKiB);
        appKiB << double(sides.app(kClipLessonId, kPlayMs).peakKiB);
    }
    const double appMiB = median(appKiB) / 1024, baseMiB = median(baseKiB) / 1024;
    std::printf("play_memory: app peak resident while playing %.1f MiB (median of %d)\n", appMiB, kRuns);
    std::printf("play_memory: minimal Qt Quick + libmpv player peak %.1f MiB\n", baseMiB);
    const double ratio = appMiB / baseMiB;
    std::printf("play_memory: ratio=%.2f goal<=1.6\n", ratio);
    std::fflush(stdout);

    // 60 s of a 1.5 Mb/s lesson is over 10 MB: at least four of the proxy's 2.5 MiB reads.
    const Resident longBase = sides.baseline(longLessonFile(), kLongPlayMs);
    const Resident longApp = sides.app(kLongLessonId, kLongPlayMs, 4);
    const int secs = kLongPlayMs / 1000;
    std::printf("play_memory (long lesson): app resident after %d s of playing %.1f MiB (peak %.1f MiB)\n",
                secs, longApp.lastKiB / 1024.0, longApp.peakKiB / 1024.0);
    std::printf("play_memory (long lesson): minimal Qt Quick + libmpv player resident after %d s %.1f MiB "
                "(peak %.1f MiB)\n",
                secs, longBase.lastKiB / 1024.0, longBase.peakKiB / 1024.0);
    const double longRatio = double(longApp.peakKiB) / double(longBase.peakKiB);
    std::printf("play_memory (long lesson): ratio=%.2f goal<=1.6\n", longRatio);
    return ratio <= 1.6 && longRatio <= 1.6 ? 0 : 1;
}
