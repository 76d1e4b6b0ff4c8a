#include "picture_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace lms::test {

PictureServer::PictureServer(QObject* parent) : QObject(parent) {
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (!buffer->contains("\r\n\r\n") || socket->property("served").toBool())
                    return;
                socket->setProperty("served", true);
                const QList<QByteArray> lines = buffer->left(buffer->indexOf("\r\n\r\n")).split('\n');
                const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
                const QString path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
                _lastHeaders.clear();
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        _lastHeaders.insert(lines[i].left(colon).trimmed().toLower(),
                                            lines[i].mid(colon + 1).trimmed());
                }
                _hits[path] += 1;
                socket->setProperty("path", path);
                const Answer answer = _answers.value(path, Answer{404, {}, 0});
                QTimer::singleShot(answer.delayMs, socket, [this, socket] { serve(socket); });
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool PictureServer::start() {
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
    const Answer answer = _answers.value(socket->property("path").toString(), Answer{404, {}, 0});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
    head += "Content-Type: image/png\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
            "\r\nConnection: close\r\n\r\n";
    socket->write(head + answer.body);
    socket->disconnectFromHost();
}

} // namespace lms::test
