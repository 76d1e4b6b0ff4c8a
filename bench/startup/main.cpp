// Start-up time to the first painted frame: the app's sign-in page against a
// minimal Qt Quick window with one Text (its own small executable), both started
// as fresh processes in the same run. Prints the medians of 15 starts each and the resident memory of
// each after its first frame.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

#include "app_launch.h"
#include "providers.h"

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

namespace {

qint64 residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4 : 0;
}

// Child: show the window and report once its first frame is on screen.
int runChild(const QString& kind, int argc, char** argv) {
    if (qEnvironmentVariableIsSet("LMS_STARTUP_PHASES"))
        std::fprintf(stderr, "phase main-entered %lld\n", QDateTime::currentMSecsSinceEpoch());
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("LMS_STARTUP_PHASES"))
        std::fprintf(stderr, "phase application-made %lld\n", QDateTime::currentMSecsSinceEpoch());
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // Declared first so that it outlives the engine.
    std::unique_ptr<lms::Providers> providers;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [](QObject* object) {
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window)
            QCoreApplication::exit(2);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
            std::printf("FRAME %lld\n", residentKiB());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        window->show();
    });
    // The baseline window is its own executable; the only child kind is the app.
    if (kind != QLatin1String("app"))
        return 2;
    // LMS_STARTUP_PHASES=1 prints where the app's start-up time goes.
    const bool phases = qEnvironmentVariableIsSet("LMS_STARTUP_PHASES");
    QElapsedTimer phase;
    phase.start();
    auto mark = [&](const char* name) {
        if (phases)
            std::fprintf(stderr, "phase %s %.1f ms\n", name, phase.nsecsElapsed() / 1e6);
    };
    providers = std::make_unique<lms::Providers>();
    providers->attachTo(engine);
    providers->repositoryProvider();
    mark("providers");
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [&](QObject*) { mark("window made"); });
    lms::launchApp(engine, *providers);
    mark("fonts and session check started");
    return app.exec();
}

struct Sample {
    double ms = 0;
    qint64 rssKiB = 0;
};

Sample startOnce(const QString& program, const QStringList& arguments) {
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    Sample s;
    // Lines already read come first: waiting for more data would leave a
    // buffered frame line until the child writes again or exits.
    for (;;) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("FRAME ")) {
                s.ms = clock.nsecsElapsed() / 1e6;
                s.rssKiB = line.mid(6).toLongLong();
                child.waitForFinished(10000);
                return s;
            }
        }
        if (child.state() == QProcess::NotRunning || !child.waitForReadyRead(30000))
            break;
    }
    child.waitForFinished(10000);
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]), argc, argv);

    qputenv("QT_QUICK_BACKEND", "software");
    // The app checks its stored session at start: an empty home of its own
    // keeps every start signed out, whatever the machine's user has stored.
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QString minimal =
        QCoreApplication::applicationDirPath() + QStringLiteral("/startup_baseline_window");
    constexpr int kRuns = 15;
    std::vector<double> appMs, baseMs;
    qint64 appRss = 0, baseRss = 0;
    for (int i = 0; i < kRuns; ++i) {
        // Interleaved so both see the same machine load.
        const Sample b = startOnce(minimal, {});
        const Sample a = startOnce(self, {QStringLiteral("--child"), QStringLiteral("app")});
        if (a.ms <= 0 || b.ms <= 0) {
            std::printf("startup: a child did not paint its first frame\n");
            return 1;
        }
        baseMs.push_back(b.ms);
        appMs.push_back(a.ms);
        appRss = a.rssKiB;
        baseRss = b.rssKiB;
    }
    const double appMedian = median(appMs), baseMedian = median(baseMs);
    std::printf("startup: sign-in page first frame median %.1f ms (%d runs)\n", appMedian, kRuns);
    std::printf("startup: minimal window first frame median %.1f ms (%d runs)\n", baseMedian, kRuns);
    std::printf("startup: resident memory after first frame: app %lld KiB, minimal %lld KiB\n", appRss,
                baseRss);
    std::printf("startup: ratio=%.2f goal<=1.5\n", appMedian / baseMedian);
    return appMedian / baseMedian <= 1.5 ? 0 : 1;
}
