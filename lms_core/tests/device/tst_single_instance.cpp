/*
 * Runs several instances inside one process and checks which becomes primary, which forwards its
 * start, and what a foreign peer can trigger over the socket. init() gives each test and each data
 * row an empty runtime folder, so no socket survives from one to the next. Both ends of a
 * connection share this thread, so the primary reacts only while a wait runs the event loop.
 */
#include "device/single_instance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lms;

namespace {

// A socket file with nobody behind it, as a crashed instance leaves it.
bool makeStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The path needs room for its closing zero, so a path exactly as long as sun_path is refused
    // too. The zero itself comes from addr{}, as memcpy copies only the name.
    if (native.size() >= int(sizeof(addr.sun_path))) {
        ::close(fd);
        return false;
    }
    memcpy(addr.sun_path, native.constData(), native.size());
    // bind() creates the file and close() does not remove it. As listen() is never called, a later
    // connect finds the file but is refused.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init() {
        _runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(_runtime->isValid());
        // Must be set before a test asks for a server name, because the socket path is built from
        // it.
        qputenv("XDG_RUNTIME_DIR", _runtime->path().toLocal8Bit());
    }

    // The socket lives in the user's own runtime folder.
    void serverNameIsPerUser() {
        QCOMPARE(SingleInstance::serverNameFor(QStringLiteral("app")),
                 _runtime->filePath(QStringLiteral("app.socket")));
    }

    void startsWith_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("claim");
        QTest::newRow("nothing there") << "none" << int(SingleInstance::Claim::Primary);
        QTest::newRow("one already runs") << "running" << int(SingleInstance::Claim::Forwarded);
        QTest::newRow("socket file left by a crash") << "stale" << int(SingleInstance::Claim::Primary);
    }
    // A start becomes the instance unless one answers; a running one hears the second start.
    void startsWith() {
        QFETCH(QString, before);
        QFETCH(int, claim);
        const QString key = QStringLiteral("app");
        // Claims only in the "running" row; in the others it exists but must not count as a
        // running instance.
        SingleInstance first(key);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        if (before == QLatin1String("running"))
            QCOMPARE(first.claim(), SingleInstance::Claim::Primary);
        if (before == QLatin1String("stale")) {
            QVERIFY(makeStaleSocket(SingleInstance::serverNameFor(key)));
            QVERIFY(QFileInfo::exists(SingleInstance::serverNameFor(key)));
        }

        SingleInstance second(key);
        QCOMPARE(int(second.claim()), claim);
        if (claim == int(SingleInstance::Claim::Forwarded)) {
            // wait() sees only signals that arrive after it starts, so this also relies on claim()
            // returning before the first instance has handled the message.
            QVERIFY(activated.wait(3000));
            QCOMPARE(activated.size(), 1);
            return;
        }
        // The new instance in turn answers the next start, and the socket is only the user's.
        QSignalSpy secondActivated(&second, &SingleInstance::activationRequested);
        // Proves that the second really listens, which matters most in the stale row, where the
        // old file was in its way.
        SingleInstance third(key);
        QCOMPARE(third.claim(), SingleInstance::Claim::Forwarded);
        QVERIFY(secondActivated.wait(3000));
        const QFile::Permissions perms = QFileInfo(second.serverName()).permissions();
        // Mode 0600 passes and 0660 fails; the owner and execute bits are not looked at.
        QVERIFY(!(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    }

    void peerRequest_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("activates");
        const QByteArray request = SingleInstance::activationRequest();
        QTest::newRow("the request") << request << true;
        // "split:" is a mark for peerRequest(), which cuts it off and does not send it.
        QTest::newRow("the request in two writes") << QByteArray("split:") + request << true;
        QTest::newRow("unknown words") << QByteArray("open /etc/passwd please\n") << false;
        // Begins with a valid request, so a check of the prefix alone would wrongly accept it.
        QTest::newRow("request with more behind") << request + QByteArray("quit\n") << false;
        QTest::newRow("half a request, then gone") << request.left(5) << false;
        QTest::newRow("nothing, then gone") << QByteArray() << false;
        QTest::newRow("a flood") << QByteArray(64 * 1024, 'x') << false;
    }
    // Only the exact request raises the window; anything else is dropped and the
    // instance keeps answering.
    void peerRequest() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, activates);
        SingleInstance instance(QStringLiteral("app"));
        QCOMPARE(instance.claim(), SingleInstance::Claim::Primary);
        QSignalSpy activated(&instance, &SingleInstance::activationRequested);

        QLocalSocket peer;
        peer.connectToServer(instance.serverName());
        QVERIFY(peer.waitForConnected(3000));
        if (bytes.startsWith("split:")) {
            // 6 is the length of "split:".
            const QByteArray request = bytes.mid(6);
            peer.write(request.left(4));
            QVERIFY(peer.waitForBytesWritten(3000));
            // Runs the event loop so that the instance can read the first four bytes on their own,
            // before the rest is sent.
            QTest::qWait(50);
            peer.write(request.mid(4));
        } else {
            peer.write(bytes);
        }
        peer.flush();
        QTest::qWait(50);
        peer.disconnectFromServer();
        // A signal that must not come cannot be waited for, so all rows get a fixed time before
        // the count.
        QTest::qWait(200);
        QCOMPARE(activated.size(), activates ? 1 : 0);

        // Still there for a real second start.
        SingleInstance second(QStringLiteral("app"));
        QCOMPARE(second.claim(), SingleInstance::Claim::Forwarded);
        // The second start adds one activation to the count above: 1 + 1 for the valid requests, 0
        // + 1 for the rest.
        QTRY_COMPARE(activated.size(), activates ? 2 : 1);
    }

private:
    std::unique_ptr<QTemporaryDir> _runtime;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
