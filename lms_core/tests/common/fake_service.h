/*
 * Plays the server side of HTTPS on a loopback port, inside the test's own event loop. start()
 * loads the key pair and hooks each socket as its handshake begins; onData then feeds the arriving
 * bytes to a parser kept per socket. A complete request is recorded first and then given to the
 * handler, whose reply is sent at once or after a delay before the connection closes. Tests set
 * the handler, call start(), take the address from baseUrl() and afterwards read the public
 * counters and the request list.
 */
#pragma once

// A scripted HTTPS service for client tests: one request per connection,
// every request recorded, answers chosen per request by a handler.
#include "test_env.h"

#include "http/http_message.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <functional>
#include <memory>

namespace lms::test {

struct RecordedRequest {
    QByteArray method;
    QByteArray target;                     // path and query as sent
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QByteArray path() const {
        // For "/a?b=1" the '?' is at 2, so left(2) gives "/a"; without a '?' the whole target is
        // the path.
        return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    }
    // The keys are stored in lower case, so the name is lowered before the lookup. A header that
    // was not sent gives an empty value.
    QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
};

struct FakeReply {
    int status = 200;
    QByteArray body = "{}";
    // Status and body are ignored when this is set, but delayMs still applies.
    bool reset = false; // drop the connection without an answer
    int delayMs = 0;
};

class FakeService {
public:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;

    static QByteArray devFile(const char* name) {
        QFile f(QDir(devDir()).filePath(QStringLiteral("secrets/") + QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QSslCertificate devCa() { return QSslCertificate(devFile("ca.pem")); }
    // A line end in the file would otherwise become part of the pin.
    static QString devPin() { return QString::fromLatin1(devFile("pin.txt")).trimmed(); }

    // Call it once, before baseUrl(). It returns false when the certificate or key cannot be read
    // or the port cannot be opened.
    bool start() {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(devFile("server.pem")));
        conf.setPrivateKey(QSslKey(devFile("server.key"), QSsl::Ec));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (conf.localCertificate().isNull() || conf.privateKey().isNull())
            return false;
        _server.setSslConfiguration(conf);
        QObject::connect(&_server, &QSslServer::pendingConnectionAvailable, &_server, [this] {
            // Sockets left in the pending queue count against the server's limit, and a full queue
            // stops it from accepting more.
            while (auto* socket = qobject_cast<QSslSocket*>(_server.nextPendingConnection()))
                accept(socket);
        });
        QObject::connect(
            &_server, &QSslServer::startedEncryptionHandshake, &_server, [this](QSslSocket* socket) {
                // Counted when the handshake starts, so a connection whose client then refuses the
                // certificate counts too.
                ++connections;
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] { onData(socket); });
            });
        return _server.listen(QHostAddress::LocalHost);
    }

    QString baseUrl(const QString& host = QStringLiteral("127.0.0.1")) const {
        // The system picks the port in listen(), so it is known only after start(); before that it
        // reads as 0.
        return QStringLiteral("https://%1:%2").arg(host).arg(_server.serverPort());
    }

    QList<RecordedRequest> paths(const QByteArray& path) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : requests)
            if (r.path() == path)
                out << r;
        return out;
    }

    Handler handler = [](const RecordedRequest&) { return FakeReply{404, R"({"message":"not found"})"}; };
    QList<RecordedRequest> requests;
    int connections = 0;
    qint64 bytesReceived = 0;

private:
    void accept(QSslSocket*) {} // requests are read as they arrive

    void onData(QSslSocket* socket) {
        const QByteArray chunk = socket->readAll();
        bytesReceived += chunk.size();
        auto reader = _readers.find(socket);
        if (reader == _readers.end()) {
            reader = _readers.emplace(socket, std::make_shared<http::RequestReader>(http::Limits{}));
            // A client may leave in the middle of a request. Without this its parser would stay
            // behind under a pointer that a later socket could get again.
            QObject::connect(socket, &QObject::destroyed, &_server, [this, socket] { _readers.remove(socket); });
        }
        (*reader)->feed(chunk);
        if ((*reader)->error() != http::Error::None) {
            socket->abort(); // a request this service cannot read fails the test at once
            return;
        }
        if (!(*reader)->done())
            return;
        RecordedRequest req;
        req.method = (*reader)->head().method;
        req.target = (*reader)->head().target;
        // When a header is repeated, the first value is kept.
        for (const auto& [name, value] : (*reader)->head().fields.list())
            if (!req.headers.contains(name.toLower()))
                req.headers.insert(name.toLower(), value);
        req.body = (*reader)->body();
        _readers.erase(reader);
        // Bytes that come after the first request must not start a second parser, which keeps it
        // to one request per connection.
        QObject::disconnect(socket, &QSslSocket::readyRead, nullptr, nullptr);
        // Recorded before the handler runs, so a handler that looks at the list finds the current
        // request as its last entry.
        requests << req;
        const FakeReply reply = handler(req);
        auto answer = [socket, reply] {
            if (reply.reset) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            http::Fields fields;
            fields.add("Content-Type", "application/json");
            fields.add("Connection", "close");
            fields.add("Content-Length", QByteArray::number(reply.body.size()));
            socket->write(http::writeResponseHead(reply.status, fields) + reply.body);
            // Closes only when nothing is left to write, so the client gets the whole body.
            QObject::connect(socket, &QSslSocket::bytesWritten, socket, [socket] {
                if (socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, answer);
        else
            answer();
    }

    QSslServer _server;
    QHash<QSslSocket*, std::shared_ptr<http::RequestReader>> _readers;
};

} // namespace lms::test
