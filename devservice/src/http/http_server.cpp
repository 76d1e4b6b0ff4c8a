/*
 * Accepts TLS connections and turns their bytes into requests for one shared handler, then writes
 * back its replies. Each accepted socket gets a Connection that buffers input, feeds the parser,
 * calls the handler and sends the answer before it parses again. A busy flag and a serial number
 * tie each reply to its request, so the handler may answer at once or later from the event loop.
 * The handler must be set before the first request arrives, because calling an empty std::function
 * throws.
 */
#include "http/http_server.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace lms::dev {

namespace {

// A keep-alive connection with nothing to do is dropped after this long.
constexpr int kIdleMs = 60000;

// One client connection: reads requests and writes answers in order.
class Connection : public QObject {
public:
    Connection(QTcpSocket* socket, RequestHandler* handler, QObject* parent)
        : QObject(parent), _socket(socket), _handler(handler), _reader(http::Limits{}) {
        // The connection now owns the socket, so deleting the connection also deletes the socket.
        socket->setParent(this);
        _idle.setSingleShot(true);
        _idle.setInterval(kIdleMs);
        // A request still being handled is not cut off. The timer is single-shot, so if it fires
        // meanwhile it stays stopped until new input or send() restarts it.
        connect(&_idle, &QTimer::timeout, this, [this] {
            if (!_busy)
                _socket->abort();
        });
        _idle.start();
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        // Covers errors that leave the socket unconnected without a disconnected signal. Calling
        // deleteLater twice is harmless.
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (_socket->state() == QAbstractSocket::UnconnectedState)
                deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no new signal would announce
        // them.
        onReadyRead();
    }

private:
    void onReadyRead() {
        _idle.start();
        _buffer += _socket->readAll();
        tryParse();
    }

    // Pipelined bytes stay in the buffer until the answer before them is out.
    void tryParse() {
        if (_busy || _closing || _buffer.isEmpty())
            return;
        // The reader keeps its state between calls, so a request may arrive in pieces. Only the
        // bytes it used are removed: if it takes 180 of 300, the other 120 wait for the next
        // round.
        _buffer.remove(0, _reader.feed(_buffer));
        if (_reader.error() != http::Error::None) {
            fail(http::statusForError(_reader.error()));
            return;
        }
        if (!_reader.done())
            return;
        // This refers to data inside the reader, so everything needed from it must be copied
        // before reset() below.
        const http::RequestHead& head = _reader.head();
        HttpRequest request;
        request.method = head.method.toUpper();
        request.path = head.path();
        request.rawQuery = head.rawQuery();
        request.headers = head.fields.list();
        request.body = _reader.body();
        request.peer = _socket->peerAddress();
        _closeAfter = !head.keepAlive();
        _headRequest = request.method == "HEAD";
        _reader.reset();
        // Busy and serial are set before the handler runs, because it may reply before it returns.
        _busy = true;
        const quint64 serial = ++_serial;
        // A reply can come after the connection is gone, or twice. The guarded pointer covers the
        // first case; a second reply finds busy cleared or a newer serial and is dropped. The
        // request is a local, so a handler that answers later must copy what it needs.
        QPointer<Connection> self(this);
        (*_handler)(request, [self, serial](HttpResponse response) {
            if (self && self->_serial == serial && self->_busy)
                self->send(std::move(response));
        });
    }

    void send(HttpResponse response) {
        _busy = false;
        if (response.abortConnection) {
            _closing = true;
            _socket->abort();
            deleteLater();
            return;
        }
        http::Fields fields;
        for (const auto& [name, value] : std::as_const(response.headers))
            fields.add(name, value);
        // The announced length ignores cutAfter: a 500-byte body cut at 100 still announces 500,
        // which lets the client notice the loss. An explicit contentLength describes a body that
        // is not sent, as for HEAD.
        const qint64 length = response.contentLength >= 0 ? response.contentLength : response.body.size();
        fields.set("Content-Length", QByteArray::number(length));
        if (_closeAfter)
            fields.set("Connection", "close");
        QByteArray out = http::writeResponseHead(response.status, fields);
        if (!_headRequest && !response.omitBody)
            out += response.cutAfter >= 0 ? response.body.left(response.cutAfter) : response.body;
        _socket->write(out);
        // The delay gives the event loop time to write the partial answer, since abort() discards
        // unsent data. Closing is set first so that no further request is parsed.
        if (response.cutAfter >= 0) {
            _closing = true;
            QTimer::singleShot(200, this, [this] {
                _socket->abort();
                deleteLater();
            });
            return;
        }
        _idle.start();
        if (_closeAfter) {
            _closing = true;
            // Unlike abort(), this lets pending output go out first; the disconnected signal then
            // deletes the connection.
            _socket->disconnectFromHost();
            return;
        }
        // Pipelined bytes already in the buffer raise no new readyRead, so parsing must be
        // restarted here. Going through the event loop keeps a handler that replies at once from
        // recursing deeper with each request.
        QTimer::singleShot(0, this, [this] { tryParse(); });
    }

    // The HEAD flag may be left from an earlier request, so it is cleared to let the message body
    // out. The reader is not reset, as the connection closes after this answer.
    void fail(int status) {
        _closeAfter = true;
        _headRequest = false;
        _busy = true;
        HttpResponse response = HttpResponse::message(status, QString::fromLatin1(reasonPhrase(status)));
        send(response);
    }

    QTcpSocket* _socket;
    // Points at the server's own member, so a handler set later also serves connections already
    // open.
    RequestHandler* _handler;
    http::RequestReader _reader;
    QByteArray _buffer;
    bool _busy = false;
    bool _closing = false;
    bool _closeAfter = false;
    bool _headRequest = false;
    quint64 _serial = 0;
    QTimer _idle;
};

} // namespace

// An empty result can mean a missing header or an empty value; hasHeader() tells them apart.
QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const {
    for (const auto& pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString HttpRequest::queryValue(const QString& key) const {
    return query().queryItemValue(key, QUrl::FullyDecoded);
}

// dump() throws if a string in the value is not valid UTF-8.
HttpResponse HttpResponse::json(int status, const Json& value) {
    HttpResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(value.dump());
    r.setHeader("Content-Type", "application/json; charset=utf-8");
    return r;
}

HttpResponse HttpResponse::message(int status, const QString& text) {
    return json(status, Json{{"message", text.toStdString()}});
}

HttpResponse HttpResponse::bytes(int status, const QByteArray& body, const QByteArray& contentType) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.setHeader("Content-Type", contentType);
    return r;
}

HttpResponse HttpResponse::abort() {
    HttpResponse r;
    r.abortConnection = true;
    return r;
}

// Replaces the first match in place and keeps the name's earlier spelling: setting "content-type"
// over "Content-Type" changes only the value.
void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    headers.emplaceBack(name, value);
}

HttpServer::HttpServer(QObject* parent) : QObject(parent), _server(new QSslServer(this)) {
    connect(_server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::acceptPending);
    // A client that never finishes the TLS handshake must not hold a socket forever.
    _server->setHandshakeTimeout(10000);
}

HttpServer::~HttpServer() = default;

// The TLS settings go in before listening starts, so they apply from the first connection. On
// false, errorString() has the reason; with port 0 the system picks one and port() reports it.
bool HttpServer::listen(const QHostAddress& address, quint16 port, const QSslConfiguration& tls) {
    _server->setSslConfiguration(tls);
    return _server->listen(address, port);
}

quint16 HttpServer::port() const {
    return _server->serverPort();
}

QString HttpServer::errorString() const {
    return _server->errorString();
}

// One signal may stand for several waiting sockets, so the queue is drained until it returns null.
// Connections delete themselves when they end, or go with the server as their parent.
void HttpServer::acceptPending() {
    while (QTcpSocket* socket = _server->nextPendingConnection())
        new Connection(socket, &_handler, this);
}

} // namespace lms::dev
