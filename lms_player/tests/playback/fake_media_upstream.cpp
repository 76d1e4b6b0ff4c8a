/*
 * Serves a byte buffer over HTTP on a loopback port and keeps connections open between requests.
 * Bytes from a socket are parsed into requests, recorded, and answered by _serve at once or after
 * the set delay. An answer is chosen in a fixed order: a fault for that range start, then the
 * queued faults, then the whole file if ranges are ignored, then the range itself. These settings
 * are read when the answer is made, so a test can change them between requests.
 */
#include "fake_media_upstream.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include "http/http_message.h"

FakeMediaUpstream::FakeMediaUpstream(QByteArray media, QObject* parent)
    : QObject(parent), _media(std::move(media)) {
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            // Shared with the readyRead handler, because a request may arrive over several reads
            // and its partial state has to outlast each call.
            auto reader = std::make_shared<lms::http::RequestReader>(lms::http::Limits{});
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, reader, buffer] {
                *buffer += socket->readAll();
                // One read may hold several requests. feed() returns how many bytes it took, and
                // the rest stays in the buffer for the next round.
                while (!buffer->isEmpty()) {
                    buffer->remove(0, reader->feed(*buffer));
                    if (reader->error() != lms::http::Error::None) {
                        socket->abort();
                        return;
                    }
                    if (!reader->done())
                        return;
                    Recorded req;
                    req.method = reader->head().method;
                    req.path = reader->head().target;
                    // Names are stored in lower case so that lookups such as "range" match any
                    // spelling; of repeated headers the first one is kept.
                    for (const auto& [name, value] : reader->head().fields.list())
                        if (!req.headers.contains(name.toLower()))
                            req.headers.insert(name.toLower(), value);
                    reader->reset();
                    requests.append(req);
                    // The request is already recorded here, so tests see it before its answer.
                    // With the socket as context, a delayed answer is dropped if the socket is
                    // deleted first.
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
    // Port 0 lets the system pick a free port, so mediaUrl() is usable only after this succeeds.
    return _server.listen(QHostAddress::LocalHost, 0);
}

QString FakeMediaUpstream::mediaUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/api/playback/sess-1/media").arg(_server.serverPort());
}

void FakeMediaUpstream::_serve(QTcpSocket* socket, const Recorded& req) {
    // The head and the first `now` bytes of the body at once (all when -1), the rest later.
    auto send = [this, socket](int status, const QByteArray& contentRange, const QByteArray& body,
                               qsizetype now = -1) {
        lms::http::Fields fields;
        if (!contentRange.isEmpty())
            fields.add("Content-Range", contentRange);
        // Gives the full size even when only the first part is written now, so the client knows
        // that more is to come.
        fields.add("Content-Length", QByteArray::number(body.size()));
        fields.add("Connection", "keep-alive");
        socket->write(lms::http::writeResponseHead(status, fields) + (now < 0 ? body : body.left(now)));
        if (now >= 0)
            QTimer::singleShot(_pauseAtHalfMs, socket, [socket, rest = body.mid(now)] { socket->write(rest); });
    };
    static const QRegularExpression range(QStringLiteral("bytes=(\\d+)-(\\d*)"));
    const auto m = range.match(QString::fromLatin1(req.headers.value("range")));
    qint64 first = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    // A request without a range counts as starting at 0. A spent entry stays in the hash with
    // count 0 and no longer matches.
    if (const auto it = _rangeFaults.find(first); it != _rangeFaults.end() && it->first > 0) {
        --it->first;
        send(it->second, {}, {});
        return;
    }
    if (!_faults.isEmpty()) {
        auto& [count, status] = _faults.first();
        // Copied out because removeFirst() below destroys the pair that `status` refers to.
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
    qint64 last = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toLongLong() : _media.size() - 1;
    last = std::min<qint64>(last, _media.size() - 1);
    // Reached when the range starts past the end, and also for an empty buffer, where `last` is
    // -1.
    if (first > last) {
        send(416, {}, {});
        return;
    }
    // Both ends are inclusive: bytes=100-199 gives 100 bytes.
    const QByteArray body = _media.mid(first, last - first + 1);
    send(206,
         "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
             QByteArray::number(_media.size()),
         body, _pauseAtHalfMs > 0 ? body.size() / 2 : -1);
}
