#include "http/http_server.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace lms::dev {

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;
// A keep-alive connection with nothing to do is dropped after this long.
constexpr int kIdleMs = 60000;

// One client connection: parses requests and writes answers in order.
class Connection : public QObject {
public:
    Connection(QTcpSocket* socket, RequestHandler* handler, QObject* parent)
        : QObject(parent), _socket(socket), _handler(handler) {
        socket->setParent(this);
        _idle.setSingleShot(true);
        _idle.setInterval(kIdleMs);
        connect(&_idle, &QTimer::timeout, this, [this] {
            if (!_busy)
                _socket->abort();
        });
        _idle.start();
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (_socket->state() == QAbstractSocket::UnconnectedState)
                deleteLater();
        });
        onReadyRead();
    }

private:
    void onReadyRead() {
        _idle.start();
        _buffer += _socket->readAll();
        tryParse();
    }

    void tryParse() {
        if (_busy || _closing)
            return;
        const qsizetype headerEnd = _buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (_buffer.size() > kMaxHeaderBytes)
                fail(431);
            return;
        }
        const QList<QByteArray> lines = _buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            fail(400);
            return;
        }
        HttpRequest request;
        request.method = requestLine[0].toUpper();
        const QByteArray target = requestLine[1];
        const qsizetype q = target.indexOf('?');
        request.path = q < 0 ? target : target.left(q);
        request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        if (request.header("transfer-encoding").toLower().contains("chunked")) {
            fail(411);
            return;
        }
        bool ok = true;
        const QByteArray lengthText = request.header("content-length");
        const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBodyBytes) {
            fail(ok ? 413 : 400);
            return;
        }
        const qsizetype bodyStart = headerEnd + 4;
        if (_buffer.size() - bodyStart < length)
            return;
        request.body = _buffer.mid(bodyStart, length);
        _buffer.remove(0, bodyStart + length);
        request.peer = _socket->peerAddress();

        const QByteArray connectionHeader = request.header("connection").toLower();
        _closeAfter = connectionHeader.contains("close") ||
                      (requestLine[2] == "HTTP/1.0" && !connectionHeader.contains("keep-alive"));
        _headRequest = request.method == "HEAD";
        _busy = true;
        const quint64 serial = ++_serial;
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
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        const qint64 length = response.contentLength >= 0 ? response.contentLength : response.body.size();
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
        if (_closeAfter)
            out += "Connection: close\r\n";
        out += "\r\n";
        if (!_headRequest && !response.omitBody)
            out += response.cutAfter >= 0 ? response.body.left(response.cutAfter) : response.body;
        _socket->write(out);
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
            _socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(0, this, [this] { tryParse(); });
    }

    void fail(int status) {
        _closeAfter = true;
        _headRequest = false;
        _busy = true;
        HttpResponse response = HttpResponse::message(status, QString::fromLatin1(reasonPhrase(status)));
        send(response);
    }

    QTcpSocket* _socket;
    RequestHandler* _handler;
    QByteArray _buffer;
    bool _busy = false;
    bool _closing = false;
    bool _closeAfter = false;
    bool _headRequest = false;
    quint64 _serial = 0;
    QTimer _idle;
};

} // namespace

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

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    headers.emplaceBack(name, value);
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

HttpServer::HttpServer(QObject* parent) : QObject(parent), _server(new QSslServer(this)) {
    connect(_server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::acceptPending);
    // A client that never finishes the TLS handshake must not hold a socket forever.
    _server->setHandshakeTimeout(10000);
}

HttpServer::~HttpServer() = default;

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

void HttpServer::acceptPending() {
    while (QTcpSocket* socket = _server->nextPendingConnection())
        new Connection(socket, &_handler, this);
}

} // namespace lms::dev
