#pragma once

// The stream proxy's own pieces, shared by its three files: the engine's
// connections (stream_proxy_server.cpp), the range cache with its read-ahead
// (stream_proxy_ranges.cpp) and the upstream fetch (stream_proxy_upstream.cpp).
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>
#include <exception>

#include "http/http_message.h"
#include "stream_proxy_server.h"

namespace lms::streamproxy {

using Header = std::pair<QByteArray, QByteArray>;

// The engine's requests are small: a request line and a few fields, no body.
inline http::Limits requestLimits() {
    http::Limits limits;
    limits.maxHead = 32 * 1024;
    limits.maxFields = 64;
    limits.maxBody = 64 * 1024;
    return limits;
}

// Overwrites a buffer in place, also when it is shared.
inline void zeroBuffer(const QByteArray& bytes) {
    if (!bytes.isEmpty())
        std::memset(const_cast<char*>(bytes.constData()), 0, static_cast<size_t>(bytes.size()));
}

inline QString rangeKey(qint64 first, qint64 last) {
    return QStringLiteral("%1-%2").arg(first).arg(last);
}

inline StreamProxyError stoppedError() {
    return StreamProxyError(QStringLiteral("proxy stopped"));
}

} // namespace lms::streamproxy

namespace lms {

// One upstream fetch of a range. A request for a range whose fetch is under
// way waits for it instead of asking the service a second time.
class RangeFetch : public QObject {
    Q_OBJECT
public:
    explicit RangeFetch(bool ahead) : ahead(ahead) {}

    const bool ahead;    // started before the engine asked for the range
    bool wanted = false; // a request waits on it: it is no longer cancelled
    bool cancelled = false;
    bool done = false;
    qint64 readAheadFrom = -1; // what a waiting request wants fetched next
    bool nextAsked = false;    // that one was asked for before this one ended
    qint64 size = 0;           // bytes asked for
    qint64 received = 0;       // bytes in so far
    std::exception_ptr error;
    QPointer<QNetworkReply> reply; // the attempt under way

signals:
    void finished();
};

// One engine connection: one request, one answer, then the connection closes.
// Closing after every answer keeps the engine from waiting on a keep-alive
// connection for bytes beyond a capped range.
class ProxyConnection : public QObject {
    Q_OBJECT
public:
    ProxyConnection(QTcpSocket* socket, StreamProxyServer* owner, int lineTimeoutMs, int requestTimeoutMs)
        : QObject(owner), _socket(socket), _owner(owner), _reader(streamproxy::requestLimits()),
          _requestTimeoutMs(requestTimeoutMs) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &ProxyConnection::_onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &ProxyConnection::_onGone);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError || e == QAbstractSocket::NetworkError)
                _onGone();
        });
        // A peer that never sends its request line, or never finishes its
        // request, must not hold a slot: first a short limit for the line (with
        // the token), then a longer one for the rest.
        _requestTimer.setSingleShot(true);
        connect(&_requestTimer, &QTimer::timeout, this, [this] {
            if (!_taken)
                drop();
        });
        _requestTimer.start(lineTimeoutMs);
    }
    ~ProxyConnection() override {
        if (_owner) {
            _owner->_connections.remove(this);
            _owner->_pending.removeOne(this);
        }
    }

    QTcpSocket* socket() const { return _socket; }
    bool answered() const { return _answered; }

    void answer(int status, const QList<streamproxy::Header>& headers = {}, const QByteArray& body = {},
                qint64 headLength = -1) {
        if (_answered)
            return;
        _answered = true;
        if (_socket->state() != QAbstractSocket::ConnectedState)
            return;
        http::Fields fields;
        for (const auto& [name, value] : headers)
            fields.add(name, value);
        fields.set("Content-Length", QByteArray::number(headLength >= 0 ? headLength : body.size()));
        fields.set("Connection", "close");
        _socket->write(http::writeResponseHead(status, fields));
        if (headLength < 0 && !body.isEmpty())
            _socket->write(body);
        _socket->disconnectFromHost();
    }

    void drop() {
        _answered = true;
        _taken = true;
        _socket->abort();
        deleteLater();
    }

private:
    void _onReadyRead() {
        const QByteArray bytes = _socket->readAll();
        if (_taken)
            return; // one request per connection; the rest is ignored
        _reader.feed(bytes);
        if (_reader.error() != http::Error::None) {
            _taken = true;
            _requestTimer.stop();
            answer(http::statusForError(_reader.error()));
            return;
        }
        if (!_admitted && !_checkRequestLine(bytes))
            return;
        if (!_reader.done())
            return;
        _taken = true;
        _requestTimer.stop();
        if (_owner)
            _owner->_handle(QPointer<ProxyConnection>(this), _reader.head());
    }

    // True once the request line has come and asks for this stream (the
    // connection is then the engine's); answers and closes a wrong one.
    bool _checkRequestLine(const QByteArray& bytes) {
        _line.append(bytes.left(kMaxLine + 2 - _line.size()));
        const qsizetype end = _line.indexOf("\r\n");
        if (end < 0) {
            if (_line.size() > kMaxLine) {
                _taken = true;
                _requestTimer.stop();
                answer(414);
            }
            return false;
        }
        const int refusal = _owner ? _owner->_isOwnRequestLine(_line.left(end)) : 503;
        _line.clear();
        if (refusal != 0 || !_owner->_admit(this)) {
            _taken = true;
            _requestTimer.stop();
            answer(refusal != 0 ? refusal : 503);
            return false;
        }
        _admitted = true;
        _requestTimer.start(_requestTimeoutMs);
        return true;
    }

    void _onGone() {
        _answered = true;
        _taken = true;
        _requestTimer.stop();
        deleteLater();
    }

    QTcpSocket* _socket;
    QPointer<StreamProxyServer> _owner;
    http::RequestReader _reader;
    QTimer _requestTimer;
    int _requestTimeoutMs;
    QByteArray _line;
    bool _admitted = false;
    bool _taken = false;
    bool _answered = false;
    static constexpr qsizetype kMaxLine = 8 * 1024;
};

} // namespace lms
