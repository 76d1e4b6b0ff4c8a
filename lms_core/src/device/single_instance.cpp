#include "device/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace lms {

namespace {

// Its info lines are off unless enabled (QT_LOGGING_RULES="lms.instance.info=true").
Q_LOGGING_CATEGORY(lcInstance, "lms.instance", QtWarningMsg)

constexpr int kConnectMs = 500;
constexpr int kWriteMs = 500;
// A peer that connects and says nothing is dropped after this long.
constexpr int kPeerMs = 2000;

#if defined(Q_OS_LINUX)
// The socket file is the user's own already; this also refuses a peer that got
// hold of it some other way (another user's process, e.g. through a shared /tmp).
bool sameUser(const QLocalSocket* socket) {
    ucred cred{};
    socklen_t size = sizeof(cred);
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) !=
        0)
        return false;
    return cred.uid == ::getuid();
}
#else
bool sameUser(const QLocalSocket*) {
    return true;
}
#endif

} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), _name(serverNameFor(key)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const QString& key) {
#if defined(Q_OS_UNIX)
    // XDG_RUNTIME_DIR (or Qt's per-user fallback) is owned by the user and mode 0700.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(key + QStringLiteral(".socket"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2.socket").arg(key).arg(::getuid()));
#else
    const QString user = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
    return QStringLiteral("%1-%2").arg(key, user);
#endif
}

QByteArray SingleInstance::activationRequest() {
    return QByteArrayLiteral("varnel-lms activate 1\n");
}

SingleInstance::Claim SingleInstance::claim() {
    if (_tryForward())
        return Claim::Forwarded;
    if (_listen())
        return Claim::Primary;
    // Another start may have begun listening just now.
    if (_server->serverError() == QAbstractSocket::AddressInUseError) {
        if (_tryForward())
            return Claim::Forwarded;
        // Nobody answers: a socket file left by a crash.
        qCInfo(lcInstance) << "removing a stale instance socket";
        QLocalServer::removeServer(_name);
        if (_listen())
            return Claim::Primary;
    }
    qCWarning(lcInstance) << "cannot listen for a second start:" << _server->errorString();
    return Claim::Failed;
}

bool SingleInstance::_tryForward() {
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(activationRequest());
    if (!socket.waitForBytesWritten(kWriteMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteMs);
    qCInfo(lcInstance) << "asked the running instance to come forward";
    return true;
}

bool SingleInstance::_listen() {
    if (!_server) {
        _server = new QLocalServer(this);
        _server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_accept);
    }
    if (!_server->listen(_name))
        return false;
    qCInfo(lcInstance) << "listening for a second start";
    return true;
}

void SingleInstance::_accept() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        if (!sameUser(socket)) {
            qCWarning(lcInstance) << "refused a peer of another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kPeerMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            _read(socket);
    }
}

void SingleInstance::_read(QLocalSocket* socket) {
    const QByteArray expected = activationRequest();
    if (socket->bytesAvailable() < expected.size())
        return;
    const QByteArray got = socket->read(expected.size());
    const bool extra = socket->bytesAvailable() > 0;
    // One request per connection; the peer gets no answer.
    socket->disconnect(this);
    socket->abort();
    if (got != expected || extra) {
        qCWarning(lcInstance) << "ignored an unknown request from a second start";
        return;
    }
    qCInfo(lcInstance) << "activation requested";
    emit activationRequested();
}

} // namespace lms
