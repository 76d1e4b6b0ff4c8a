/*
 * Serves canned answers over loopback: bytes go to a request reader until the request is complete,
 * then the headers and the hit are recorded and the reply follows after the configured delay. A
 * path without an answer gets 404. Recording happens on arrival, so a test can see a hit while its
 * reply is still pending.
 */
#include "picture_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include "http/http_message.h"

namespace lms::test {

PictureServer::PictureServer(QObject* parent) : QObject(parent) {
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            // Shared with the lambda so that it lives across readyRead signals; a request may
            // arrive in pieces.
            auto reader = std::make_shared<http::RequestReader>(http::Limits{});
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, reader] {
                const QByteArray bytes = socket->readAll();
                if (reader->done() || reader->error() != http::Error::None)
                    return; // one request per connection
                reader->feed(bytes);
                if (!reader->done())
                    return;
                const QString path = QUrl(QString::fromLatin1(reader->head().target)).path();
                _lastHeaders.clear();
                // A repeated header keeps its first value, and names that differ only in case
                // count as one.
                for (const auto& [name, value] : reader->head().fields.list())
                    if (!_lastHeaders.contains(name.toLower()))
                        _lastHeaders.insert(name.toLower(), value);
                _hits[path] += 1;
                socket->setProperty("path", path);
                const Answer answer = _answers.value(path, Answer{404, {}, 0});
                // With the socket as context, the pending reply is dropped if the socket is
                // deleted first.
                QTimer::singleShot(answer.delayMs, socket, [this, socket] { serve(socket); });
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool PictureServer::start() {
    // Port 0 lets the system pick a free port, so url() is usable only after this succeeds.
    return _server.listen(QHostAddress::LocalHost, 0);
}

QString PictureServer::url(const QString& pathAndQuery) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(pathAndQuery);
}

int PictureServer::totalHits() const {
    int total = 0;
    for (const int n : _hits)
        total += n;
    return total;
}

void PictureServer::serve(QTcpSocket* socket) {
    // Looked up again after the delay, so an answer changed in the meantime is the one sent.
    const Answer answer = _answers.value(socket->property("path").toString(), Answer{404, {}, 0});
    http::Fields fields;
    fields.add("Content-Type", "image/png");
    fields.add("Content-Length", QByteArray::number(answer.body.size()));
    fields.add("Connection", "close");
    socket->write(http::writeResponseHead(answer.status, fields) + answer.body);
    socket->disconnectFromHost();
}

} // namespace lms::test
