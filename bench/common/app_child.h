#pragma once

// The app as a child process for the launch benchmarks: its start sequence
// (as the executable runs it) against a private local service, in a private
// home whose vault already holds a signed-in session. The child reports
// "MARK <name> <epoch ms>" lines (main, qml, session, cards) and then takes
// commands on its standard input ("go <location>").
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

#include "../../lms_core/tests/common/await_task.h"
#include "../../user_app/tests/catalog/qml_pages.h"
#include "bench_util.h"

#include "api/lms_repository.h"
#include "app_launch.h"
#include "app_paths.h"
#include "app_router.h"
#include "config/build_settings.h"
#include "player_qml.h"
#include "providers.h"
#include "session_notifier.h"
#include "storage/token_store.h"
#include "test_service.h"

namespace lms::bench {

inline void mark(const char* name) {
    std::printf("MARK %s %lld\n", name, QDateTime::currentMSecsSinceEpoch());
    std::fflush(stdout);
}

inline qint64 processCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline void setAppNames() {
    QGuiApplication::setOrganizationName(QString::fromUtf8(lms::app::kOrganization));
    QGuiApplication::setApplicationName(QString::fromUtf8(lms::app::kApplication));
}

// Points this process's (and its children's) per-user folders into `home`.
inline void usePrivateHome(const QTemporaryDir& home) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
}

struct StoredSession {
    QString token;
    QString gateSecret;
};

// Signs the demo student in and stores the session where the app keeps it.
inline StoredSession storeSession(lms::test::TestService& service) {
    const nlohmann::ordered_json answer = service.signIn(QStringLiteral("09120000000"));
    StoredSession s{QString::fromStdString(answer["token"].get<std::string>()),
                    QString::fromStdString(answer["gate_secret"].get<std::string>())};
    Providers::Config config;
    config.client.baseUrl = service.baseUrl();
    Providers providers(config);
    TokenStore* tokens = providers.tokenStoreProvider();
    lms::test::awaitTask(tokens->saveToken(s.token));
    lms::test::awaitTask(
        tokens->saveRefreshToken(QString::fromStdString(answer["refresh_token"].get<std::string>())));
    lms::test::awaitTask(tokens->saveGateSecret(s.gateSecret));
    return s;
}

// The account's list cache on disk (emptied to make the catalog read go to the service).
inline QString listCacheFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("cache"));
}

// Child side: argv[3] is the service's base URL. Returns the exit code.
inline int runAppChild(int argc, char** argv) {
    mark("main");
    QGuiApplication app(argc, argv);
    const QString baseUrl = QString::fromLocal8Bit(argv[3]);
    setAppNames();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    registerPlayerQmlTypes();

    Providers::Config config;
    config.client.baseUrl = baseUrl; // the private service's port; pins and secrets as built
    // The app's own unread-count read, reported as "POLL <ns>": the process's
    // CPU time from the read's start to its end (an idle app does nothing else meanwhile).
    Providers* self = nullptr;
    config.unreadTicketsReader = [&self]() -> QCoro::Task<int> {
        const qint64 before = processCpuNs();
        const qint64 count = co_await self->repositoryProvider()->studentUnreadTicketCount();
        std::printf("POLL %lld\n", processCpuNs() - before);
        std::fflush(stdout);
        co_return int(count);
    };
    Providers providers(config);
    self = &providers;
    QQmlApplicationEngine engine;
    providers.attachTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(providers.sessionProvider(), &SessionNotifier::stateChanged, &app, [&providers] {
        static bool seen = false;
        if (!seen && providers.sessionProvider()->signedIn()) {
            seen = true;
            mark("session");
        }
    });
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [&providers](QObject* object) {
        mark("qml");
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window) {
            QCoreApplication::exit(2);
            return;
        }
        // "cards": the first frame whose scene already had catalog cards in it.
        auto cardsInScene = std::make_shared<bool>(false);
        auto reported = std::make_shared<bool>(false);
        QObject::connect(window, &QQuickWindow::afterAnimating, window, [window, cardsInScene, reported] {
            if (*reported)
                return;
            // Pages live in the visual tree, not always below their window as QObject children.
            QQuickItem* showcase = lms::test::findNamed(window->contentItem(), QStringLiteral("courseShowcase"));
            *cardsInScene = showcase && showcase->isVisible() && showcase->property("count").toInt() > 0;
        });
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [cardsInScene, reported] {
            if (*cardsInScene && !*reported) {
                *reported = true;
                mark("cards");
            }
        });
        providers.attachWindow(window);
        window->show();
    });
    launchApp(engine, providers, BuildSettings::devTrustAnchorPem());

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&providers, &input] {
        char line[512];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        const QByteArray command = QByteArray(line, int(n)).trimmed();
        if (command.startsWith("go "))
            providers.userRouterProvider()->go(QString::fromUtf8(command.mid(3)));
        else if (command == "quit")
            QCoreApplication::exit(0);
        mark("command");
    });
    return app.exec();
}

// Parent side: a private home with a stored session and the service it
// belongs to. Made before anything else in main().
struct SignedInHome {
    QTemporaryDir home;
    std::unique_ptr<QGuiApplication> app;
    lms::test::TestService service;
    StoredSession session;

    SignedInHome(int& argc, char** argv) {
        usePrivateHome(home);
        app = std::make_unique<QGuiApplication>(argc, argv);
        setAppNames();
        if (!service.start())
            qFatal("the local course service did not start");
        session = storeSession(service);
    }
    QStringList appChildArguments() const {
        return {QStringLiteral("--child"), QStringLiteral("app"), service.baseUrl()};
    }
};

// Parent side: one child, its marks, and its CPU time and resident memory.
class Child {
public:
    ~Child() { stop(); }
    void start(const QString& program, const QStringList& arguments) {
        _epoch = QDateTime::currentMSecsSinceEpoch();
        _clock.start();
        // Its warnings show with the benchmark's.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(program, arguments);
        _process.waitForStarted(10000);
    }
    // Reads lines until one starts with `prefix` (e.g. "MARK cards", "FRAME"):
    // milliseconds after the start when it was read, -1 on time-out or exit.
    double waitLine(const QByteArray& prefix, int timeoutMs = 30000) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (_process.canReadLine()) {
                const QByteArray line = takeLine();
                if (line.startsWith(prefix))
                    return _clock.nsecsElapsed() / 1e6;
            }
            if (_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return -1;
            _process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }
    // The "POLL" figures (ns) read since the last call.
    QList<qint64> takePolls() {
        while (_process.canReadLine())
            takeLine();
        return std::exchange(_polls, {});
    }
    void send(const QByteArray& command) {
        _process.write(command + '\n');
        _process.waitForBytesWritten(1000);
    }
    double markMs(const QString& name) const { return _marks.value(name, -1); }
    qint64 epoch() const { return _epoch; }
    qint64 pid() const { return _process.processId(); }
    // CPU time of the whole process in nanoseconds, threads that have exited
    // included (a sum over the live threads would lose theirs).
    qint64 cpuNs() const {
        clockid_t clock;
        timespec ts{};
        if (clock_getcpuclockid(pid_t(pid()), &clock) != 0 || clock_gettime(clock, &ts) != 0)
            qFatal("the child's CPU clock cannot be read");
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    qint64 rssKiB() const {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }
    void stop() {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.kill();
        _process.waitForFinished(10000);
    }

private:
    QByteArray takeLine() {
        const QByteArray line = _process.readLine().trimmed();
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3 && f[0] == "MARK")
            _marks.insert(QString::fromLatin1(f[1]), double(f[2].toLongLong() - _epoch));
        else if (f.size() == 2 && f[0] == "POLL")
            _polls.append(f[1].toLongLong());
        return line;
    }

    QProcess _process;
    QElapsedTimer _clock;
    qint64 _epoch = 0;
    QHash<QString, double> _marks;
    QList<qint64> _polls;
};

} // namespace lms::bench
