#include "fake_media_upstream.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

FakeMediaUpstream::FakeMediaUpstream(QByteArray media, QObject* parent)
    : QObject(parent), _media(std::move(media)) {
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                qsizetype end;
                while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                    const QList<QByteArray> lines = buffer->left(end).split('\n');
                    buffer->remove(0, end + 4);
                    Recorded req;
                    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                    req.method = first.value(0);
                    req.path = first.value(1);
                    for (qsizetype i = 1; i < lines.size(); ++i) {
                        const qsizetype colon = lines[i].indexOf(':');
                        if (colon > 0)
                            req.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                               lines[i].mid(colon + 1).trimmed());
                    }
                    requests.append(req);
                    if (_delayMs > 0)
                        QTimer::singleShot(_delayMs, socket, [this, socket, req] { _serve(socket, req); });
                    else
                        _serve(socket, req);
                }
            });
        }
    });
}

bool FakeMediaUpstream::start() {
    return _server.listen(QHostAddress::LocalHost, 0);
}

QString FakeMediaUpstream::mediaUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/api/playback/sess-1/media").arg(_server.serverPort());
}

void FakeMediaUpstream::_serve(QTcpSocket* socket, const Recorded& req) {
    auto send = [socket](int status, const QByteArray& extra, const QByteArray& body) {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + extra + "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body);
    };
    if (!_faults.isEmpty()) {
        auto& [count, status] = _faults.first();
        const int s = status;
        if (--count <= 0)
            _faults.removeFirst();
        send(s, {}, {});
        return;
    }
    if (_ignoreRange) {
        send(200, {}, _media);
        return;
    }
    static const QRegularExpression range(QStringLiteral("bytes=(\\d+)-(\\d*)"));
    const auto m = range.match(QString::fromLatin1(req.headers.value("range")));
    qint64 first = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    qint64 last = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toLongLong() : _media.size() - 1;
    last = std::min<qint64>(last, _media.size() - 1);
    if (first > last) {
        send(416, {}, {});
        return;
    }
    send(206,
         "Content-Range: bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
             QByteArray::number(_media.size()) + "\r\n",
         _media.mid(first, last - first + 1));
}
