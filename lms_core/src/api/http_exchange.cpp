#include "api/http_exchange.h"

#include <QRandomGenerator>

namespace lms {

namespace {

using Json = nlohmann::ordered_json;

Json decodeBody(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return nullptr;
    Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        return QString::fromUtf8(bytes).toStdString();
    return json;
}

QByteArray quoted(const QString& s) {
    QByteArray q = s.toUtf8();
    q.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return q;
}

std::pair<QByteArray, QByteArray> formBody(const MultipartForm& form) {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray boundary =
        "----VarnelForm" + QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    QByteArray body;
    for (const auto& [name, value] : form.fields) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted(name) + "\"\r\n\r\n";
        body += value.toUtf8() + "\r\n";
    }
    for (const MultipartFile& file : form.files) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted(file.field) +
                "\"; filename=\"" + quoted(file.fileName) + "\"\r\nContent-Type: " + file.contentType +
                "\r\n\r\n";
        body += file.data + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return {"multipart/form-data; boundary=" + boundary, body};
}

// Decodes a complete chunked body; nothing while more bytes are needed.
std::optional<QByteArray> dechunk(const QByteArray& raw) {
    QByteArray out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lineEnd = raw.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        QByteArray sizeText = raw.mid(pos, lineEnd - pos);
        if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
            sizeText.truncate(semi);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return out; // malformed: give what arrived
        pos = lineEnd + 2;
        if (size == 0)
            return raw.indexOf("\r\n\r\n", lineEnd) >= 0 || raw.size() >= pos + 2 ? std::optional(out)
                                                                                  : std::nullopt;
        if (raw.size() < pos + size + 2)
            return std::nullopt;
        out += raw.mid(pos, size);
        pos += size + 2;
    }
}

} // namespace

HttpExchange::HttpExchange(ApiRequest request, QUrl url, const QSslConfiguration& ssl, const ApiPins& pins,
                           HttpTimeouts timeouts, QObject* parent)
    : QObject(parent), _request(std::move(request)), _url(std::move(url)), _pins(pins), _timeouts(timeouts),
      _socket(new QSslSocket(this)) {
    _socket->setSslConfiguration(ssl);
    _socket->setPeerVerifyName(_url.host());
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &HttpExchange::onTimeout);
    connect(_socket, &QSslSocket::encrypted, this, &HttpExchange::onEncrypted);
    connect(_socket, &QSslSocket::connected, this, &HttpExchange::onConnected);
    connect(_socket, &QSslSocket::encryptedBytesWritten, this, &HttpExchange::onBytesWritten);
    connect(_socket, &QSslSocket::bytesWritten, this, &HttpExchange::onBytesWritten);
    connect(_socket, &QSslSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(_socket, &QSslSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(_socket, &QSslSocket::errorOccurred, this, &HttpExchange::onSocketError);
}

HttpExchange::~HttpExchange() {
    _socket->disconnect(this);
    _socket->abort();
}

void HttpExchange::start() {
    arm(Phase::Connect);
    const bool tls = _url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const quint16 port = quint16(_url.port(tls ? 443 : 80));
    if (tls)
        _socket->connectToHostEncrypted(_url.host(), port);
    else
        _socket->connectToHost(_url.host(), port);
}

QByteArray HttpExchange::serialize(const ApiRequest& request, const QUrl& url) {
    QByteArray contentType;
    QByteArray body;
    if (const auto* form = std::get_if<MultipartForm>(&request.body))
        std::tie(contentType, body) = formBody(*form);
    else if (request.hasJsonBody()) {
        contentType = "application/json";
        body = request.jsonBytes();
    }
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() > 0 && url.port() != (tls ? 443 : 80))
        host += ':' + QByteArray::number(url.port());

    QByteArray out = request.method.toUpper() + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length" ||
            (lower == "content-type" && !contentType.isEmpty()))
            continue;
        out += name + ": " + value + "\r\n";
    }
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    if (!body.isEmpty() || request.method.toUpper() == "POST" || request.method.toUpper() == "PUT")
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

void HttpExchange::onEncrypted() {
    if (!_pins.acceptsConnection(_url.host(), _socket->peerCertificate().toDer())) {
        fail(ApiErrorKind::CertificateRejected,
             QStringLiteral("The certificate of %1 does not match a pinned key.").arg(_url.host()),
             ApiErrorCause::Type::Transport);
        return;
    }
    writeRequest();
}

void HttpExchange::onConnected() {
    if (!_socket->isEncrypted() && _url.scheme() != QLatin1String("https"))
        writeRequest();
}

void HttpExchange::writeRequest() {
    arm(Phase::Send);
    _socket->write(serialize(_request, _url));
}

void HttpExchange::onBytesWritten() {
    if (_phase != Phase::Send)
        return;
    if (_socket->bytesToWrite() == 0 && _socket->encryptedBytesToWrite() == 0)
        arm(Phase::Receive);
    else
        arm(Phase::Send);
}

void HttpExchange::onReadyRead() {
    _received += _socket->readAll();
    if (_phase != Phase::Connect)
        arm(Phase::Receive);
    tryCompleteResponse(false);
}

void HttpExchange::onDisconnected() {
    if (_finished)
        return;
    _received += _socket->readAll();
    if (!tryCompleteResponse(true))
        fail(ApiErrorKind::ConnectionFailure,
             QStringLiteral("Connection closed before full header was received"),
             ApiErrorCause::Type::HttpProtocol);
}

void HttpExchange::onSocketError(QAbstractSocket::SocketError error) {
    if (_finished)
        return;
    const QString text = _socket->errorString();
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        onDisconnected();
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInvalidUserDataError:
        fail(ApiErrorKind::CertificateRejected, text, ApiErrorCause::Type::Transport);
        return;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyNotFoundError:
        fail(ApiErrorKind::ConnectionFailure, text, ApiErrorCause::Type::Socket);
        return;
    default:
        fail(ApiErrorKind::Other, text, ApiErrorCause::Type::Socket);
        return;
    }
}

void HttpExchange::onTimeout() {
    switch (_phase) {
    case Phase::Connect:
        fail(ApiErrorKind::ConnectTimeout, QStringLiteral("Connecting to the server timed out."),
             ApiErrorCause::Type::Transport);
        break;
    case Phase::Send:
        fail(ApiErrorKind::SendTimeout, QStringLiteral("Sending the request timed out."),
             ApiErrorCause::Type::Transport);
        break;
    case Phase::Receive:
        fail(ApiErrorKind::ReceiveTimeout, QStringLiteral("Receiving the answer timed out."),
             ApiErrorCause::Type::Transport);
        break;
    }
}

void HttpExchange::arm(Phase phase) {
    _phase = phase;
    const auto limit = phase == Phase::Connect ? _timeouts.connect
                       : phase == Phase::Send  ? _timeouts.send
                                               : _timeouts.receive;
    if (limit.count() > 0)
        _timer.start(limit);
    else
        _timer.stop();
}

bool HttpExchange::tryCompleteResponse(bool atEof) {
    if (_finished)
        return true;
    const qsizetype headerEnd = _received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = _received.left(headerEnd).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/") || !ok) {
        fail(ApiErrorKind::Other, QStringLiteral("Malformed HTTP answer"), ApiErrorCause::Type::HttpProtocol);
        return true;
    }
    // Interim answers (100 Continue) are skipped.
    if (status >= 100 && status < 200) {
        _received.remove(0, headerEnd + 4);
        return tryCompleteResponse(atEof);
    }
    ApiResponse response;
    response.status = status;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            response.headers.set(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }
    const QByteArray raw = _received.mid(headerEnd + 4);
    const bool noBody = _request.method.toUpper() == "HEAD" || status == 204 || status == 304;
    if (noBody) {
        // nothing to read
    } else if (response.headers.value("transfer-encoding")
                   .value_or(QByteArray())
                   .toLower()
                   .contains("chunked")) {
        const std::optional<QByteArray> body = dechunk(raw);
        if (!body) {
            if (!atEof)
                return false;
            fail(ApiErrorKind::ConnectionFailure,
                 QStringLiteral("Connection closed before the answer was complete"),
                 ApiErrorCause::Type::HttpProtocol);
            return true;
        }
        response.bytes = *body;
    } else if (const auto length = response.headers.value("content-length")) {
        const qsizetype expected = length->trimmed().toLongLong();
        if (raw.size() < expected) {
            if (!atEof)
                return false;
            fail(ApiErrorKind::ConnectionFailure,
                 QStringLiteral("Connection closed before the answer was complete"),
                 ApiErrorCause::Type::HttpProtocol);
            return true;
        }
        response.bytes = raw.left(expected);
    } else {
        if (!atEof)
            return false;
        response.bytes = raw;
    }
    succeed(std::move(response));
    return true;
}

void HttpExchange::succeed(ApiResponse response) {
    const bool ok = response.status >= 200 && response.status <= 299;
    if (!_request.wantBytes || !ok)
        response.json = decodeBody(response.bytes);
    _finished = true;
    _timer.stop();
    _socket->disconnect(this);
    _socket->abort();
    if (ok) {
        _response = std::move(response);
    } else {
        const int status = response.status;
        _error = ApiError(ApiErrorKind::BadStatus, _request,
                          QStringLiteral("The server answered with status %1.").arg(status), {},
                          std::move(response));
    }
    emit finished();
}

void HttpExchange::fail(ApiErrorKind kind, const QString& message, ApiErrorCause::Type causeType) {
    if (_finished)
        return;
    _finished = true;
    _timer.stop();
    _socket->disconnect(this);
    _socket->abort();
    _error = ApiError(kind, _request, message, {causeType, message});
    emit finished();
}

} // namespace lms
