// CPU time while nothing happens: the app signed in and idle for 10 s on the
// catalog, then 10 s on a course page, against a minimal Qt Quick window
// (its own small executable) idle over the same 10 s. Both are child
// processes; their CPU time is read from their process clocks. Interleaved
// runs. The app's phases: the CPU time of each unread-count read that ended
// in a window (the child reports them) and of everything else.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

#include "../common/app_child.h"

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms::bench;

namespace {

constexpr int kRuns = 2;
constexpr int kIdleMs = 10000;
constexpr int kSettleMs = 3000; // pictures, caches and the first timers have run

// The app's unread-count reads that ended in the windows, and the CPU time of
// the rest of the app there (both in ms).
struct Reads {
    QList<double> eachMs;
    double restMs = 0;
    int windows = 0;
};

// Percent of one core that the child used over the next kIdleMs.
double idlePercent(Child& child, Reads* reads = nullptr) {
    child.takePolls();
    const qint64 before = child.cpuNs();
    QElapsedTimer t;
    t.start();
    pump(kIdleMs);
    const qint64 used = child.cpuNs() - before;
    if (reads) {
        double inReads = 0;
        for (qint64 ns : child.takePolls()) {
            reads->eachMs << ns / 1e6;
            inReads += ns / 1e6;
        }
        reads->restMs += std::max(0.0, used / 1e6 - inReads);
        reads->windows += 1;
    }
    return 100.0 * double(used) / double(t.nsecsElapsed());
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && QByteArray(argv[1]) == "--child" && QByteArray(argv[2]) == "app")
        return runAppChild(argc, argv);

    SignedInHome h(argc, argv);

    const QString self = QCoreApplication::applicationFilePath();
    const QString minimal = QCoreApplication::applicationDirPath() + QStringLiteral("/idle_baseline_window");
    QList<double> catalogPct, coursePct, basePct;
    Reads reads;
    for (int i = 0; i < kRuns; ++i) {
        {
            Child b;
            b.start(minimal, {});
            if (b.waitLine("FRAME") < 0)
                qFatal("the minimal window did not draw");
            pump(kSettleMs);
            basePct << idlePercent(b);
        }
        Child a;
        a.start(self, h.appChildArguments());
        if (a.waitLine("MARK cards") < 0)
            qFatal("the app did not draw the catalog");
        pump(kSettleMs);
        catalogPct << idlePercent(a, &reads);
        a.send("go /courses/1");
        a.waitLine("MARK command");
        pump(kSettleMs);
        coursePct << idlePercent(a, &reads);
    }
    const double base = median(basePct), catalog = median(catalogPct), course = median(coursePct);
    std::printf("idle_cpu: minimal window %.3f %% of a core (median of %d x %d s)\n", base, kRuns, kIdleMs / 1000);
    std::printf("idle_cpu: app phases: %d unread-count reads in %d windows of %d s, %.2f ms of CPU each (median), "
                "the rest of the app %.2f ms per window\n",
                int(reads.eachMs.size()), reads.windows, kIdleMs / 1000,
                reads.eachMs.isEmpty() ? 0.0 : median(reads.eachMs), reads.restMs / std::max(1, reads.windows));
    std::printf("idle_cpu: app on the catalog %.3f %% of a core, on a course page %.3f %% (goal < 1 %% each)\n",
                catalog, course);
    // A floor of 0.01 % of a core keeps an all but zero baseline from making the ratio meaningless.
    const double floor = std::max(base, 0.01);
    const double ratio = std::max(catalog, course) / floor;
    std::printf("idle_cpu: ratio=%.2f goal<=2.0\n", ratio);
    return ratio <= 2.0 && catalog < 1.0 && course < 1.0 ? 0 : 1;
}
