/*
 * Runs the app binary as child processes that share the folders of one temporary directory. AppRun
 * wraps one process: it sets the environment, gathers stderr and ends the process when it goes out
 * of scope. The case waits until the first run is listening, may kill and replace it, then starts
 * another and checks both sides: the newcomer exits quickly with code 0 and the running one logs
 * the request. The wait for listening matters, since a start made earlier could become the
 * instance itself.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Starts the real app binary more than once for the same user (its own folders,
// offscreen) and reads what its instance guard says on stderr.
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSecondStartMs = 5000; // sanitizer builds start several times slower
#else
constexpr int kSecondStartMs = 1000;
#endif

class AppRun {
public:
    explicit AppRun(const QTemporaryDir& root) {
        // Starts from the system environment and redirects the user folders, so runs with the same
        // root find each other but not an instance on the developer's own desktop.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QDir dir(root.path());
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The awaited lines are logged at info level in this category, so it is switched on
        // explicitly.
        env.insert("QT_LOGGING_RULES", "lms.instance.info=true");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    // Asks politely, kills after 5 s and then waits, so the process is gone before the temporary
    // directory, declared earlier in the test, is removed.
    ~AppRun() {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(5000))
                _process.kill();
            _process.waitForFinished(2000);
        }
    }
    void start() {
        _process.start(QStringLiteral(LMS_TEST_APP_BIN), {});
        _process.waitForStarted(5000);
    }
    // Waits until stderr holds the line (read so far, and then as it comes).
    bool saw(const QByteArray& line, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            // Output is only ever appended, so a line that arrived in pieces or before this call
            // is still found.
            _err += _process.readAllStandardError();
            if (_err.contains(line))
                return true;
            if (timer.elapsed() > timeoutMs || _process.state() == QProcess::NotRunning)
                return false;
            _process.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
    }
    QProcess& process() { return _process; }
    QByteArray err() {
        _err += _process.readAllStandardError();
        return _err;
    }

private:
    QProcess _process;
    QByteArray _err;
};

} // namespace

class TestSecondStart : public QObject {
    Q_OBJECT
private slots:
    void secondStartRaisesTheRunningOne_data() {
        QTest::addColumn<bool>("firstCrashed");
        QTest::newRow("first still running") << false;
        QTest::newRow("first crashed, its socket file left") << true;
    }
    // The second start exits 0 at once and the running instance hears it; a socket
    // file left by a crash does not stop the next start from becoming the instance.
    void secondStartRaisesTheRunningOne() {
        QFETCH(bool, firstCrashed);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkdir("run"));
        // A runtime directory is expected to be accessible to its owner alone (0700), so the bits
        // are set here and not left to the umask.
        QVERIFY(QFile::setPermissions(root.filePath("run"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString socketFile = root.filePath("run/ir.varnel.lms.socket");

        AppRun first(root);
        first.start();
        QVERIFY2(first.saw("lms.instance listening for a second start", 20000), first.err().constData());
        QVERIFY(QFileInfo::exists(socketFile));

        std::unique_ptr<AppRun> restarted;
        AppRun* running = &first;
        if (firstCrashed) {
            // kill() gives the app no chance to clean up, which is what leaves the socket file
            // behind; the next checks confirm it.
            first.process().kill();
            QVERIFY(first.process().waitForFinished(5000));
            QVERIFY(QFileInfo::exists(socketFile));
            restarted = std::make_unique<AppRun>(root);
            restarted->start();
            QVERIFY2(restarted->saw("lms.instance listening for a second start", 20000),
                     restarted->err().constData());
            running = restarted.get();
        }

        AppRun second(root);
        QElapsedTimer timer;
        timer.start();
        second.start();
        // Waits 4 s beyond the limit, 5000 ms in a normal build, so a start that is merely slow
        // reaches the check below and reports its time.
        QVERIFY(second.process().waitForFinished(kSecondStartMs + 4000));
        const qint64 took = timer.elapsed();
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(took < kSecondStartMs, qPrintable(QStringLiteral("the second start took %1 ms").arg(took)));
        QVERIFY(second.err().contains("lms.instance asked the running instance to come forward"));

        QVERIFY2(running->saw("lms.instance activation requested", 5000), running->err().constData());
        QCOMPARE(running->process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestSecondStart)
#include "tst_second_start.moc"
