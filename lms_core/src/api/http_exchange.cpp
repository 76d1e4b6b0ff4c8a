/*
 * Carries one request over one socket at a time, as a chain of Qt signals. start() picks a proxy,
 * a literal address or a name lookup; the socket's signals then lead to writeRequest(), and
 * onReadyRead() feeds the answer to the reader. The phase moves from Connect to Send to Receive
 * and decides which limit runs and which timeout is reported. Both outcomes, succeed() and fail(),
 * call _end() before they emit finished(), so the timers, the lookup and the socket are already
 * stopped when a listener runs.
 */
#include "api/http_exchange.h"

#include "api/error_texts.h"
#include "api/multipart_body.h"
#include "models/json_readers.h"

#include <QHostInfo>
#include <QNetworkProxyFactory>

namespace lms {

namespace {

} // namespace

HttpExchange::HttpExchange(ApiRequest request, QUrl url, const QSslConfiguration& ssl, const ApiPins& pins,
                           HttpTimeouts timeouts, HttpRoute route, QObject* parent)
    : QObject(parent), _request(std::move(request)), _url(std::move(url)), _ssl(ssl), _pins(pins),
      _timeouts(timeouts), _route(std::move(route)) {
    // Single shot, because startPhase() and moving bytes arm the timers anew; each expiry stands
    // for one wait.
    _deadline.setSingleShot(true);
    _idle.setSingleShot(true);
    connect(&_deadline, &QTimer::timeout, this, &HttpExchange::onDeadline);
    connect(&_idle, &QTimer::timeout, this, &HttpExchange::onIdle);
}

HttpExchange::~HttpExchange() {
    // A lookup may still be running, and its callback would touch a destroyed object.
    if (_lookupId >= 0)
        QHostInfo::abortHostLookup(_lookupId);
    _dropSocket();
}

QNetworkProxy HttpRoute::systemProxyFor(const QUrl& url) {
    const QString host = url.host();
    // Loopback is settled before the system is asked, so a system proxy gets no request meant for
    // this machine. A host name parses to a null QHostAddress, which is not loopback, and goes on
    // to the query.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // Qt lists the proxies in order of preference; the first is taken and the rest are not tried.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
}

bool HttpExchange::isTls() const {
    return _url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

quint16 HttpExchange::port() const {
    // A port written in the address wins; 443 or 80 is what QUrl::port() returns when there is
    // none.
    return quint16(_url.port(isTls() ? 443 : 80));
}

void HttpExchange::start() {
    startPhase(Phase::Connect); // the lookup counts against the first address's time
    // A given proxyFor replaces the system's configuration entirely.
    const QNetworkProxy proxy = _route.proxyFor ? _route.proxyFor(_url) : HttpRoute::systemProxyFor(_url);
    // Other proxy types fall through to the direct connection below.
    if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy) {
        _connectThrough(proxy);
        return;
    }
    const QString host = _url.host();
    // A host that is already an IP address parses to a non-null value and needs no resolver.
    if (const QHostAddress literal(host); !literal.isNull()) {
        _addressesFound({literal});
    } else if (_route.resolve) {
        // This resolver answers at once, so an empty list makes start() emit finished() before it
        // returns. Listeners must be connected before start() is called.
        _addressesFound(_route.resolve(host));
    } else {
        // The id lets _end() and the destructor abort the lookup. It goes back to -1 before the
        // result is used, so a lookup that is over is not aborted later.
        _lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
            _lookupId = -1;
            _addressesFound(info.addresses());
        });
    }
}

void HttpExchange::_connectThrough(const QNetworkProxy& proxy) {
    // The proxy resolves the name and tunnels (CONNECT); TLS runs end to end inside.
    _addresses.clear();
    // With the list empty, onSocketError() and onDeadline() find no next address, and a failed
    // proxy connection ends the exchange.
    _socket = _newSocket();
    _socket->setProxy(proxy);
    if (isTls())
        _socket->connectToHostEncrypted(_url.host(), port());
    else
        _socket->connectToHost(_url.host(), port());
}

void HttpExchange::_addressesFound(QList<QHostAddress> addresses) {
    if (_finished)
        return;
    // A failed lookup arrives here as an empty list too.
    if (addresses.isEmpty()) {
        fail(ApiErrorKind::ConnectionFailure, QStringLiteral("Host %1 not found.").arg(_url.host()),
             ApiErrorCause::Type::Socket);
        return;
    }
    // Families alternate, so one dead route (often IPv6) costs one attempt, not all of its addresses.
    QList<QHostAddress> first;
    QList<QHostAddress> other;
    // The first address decides which family leads. With 6a, 6b, 6c and 4a found in this order,
    // the attempts run 6a, 4a, 6b, 6c.
    const auto family = addresses.first().protocol();
    for (const QHostAddress& a : addresses)
        (a.protocol() == family ? first : other).append(a);
    _addresses.clear();
    for (qsizetype i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size())
            _addresses.append(first[i]);
        if (i < other.size())
            _addresses.append(other[i]);
    }
    _nextAddress = 0;
    _tryAddress();
}

// Replaces the last attempt with a fresh socket and a fresh connect limit: at 20 s per address,
// three dead addresses can take 60 s. Callers make sure that _nextAddress is still inside the
// list, since value() would give a null address beyond it.
void HttpExchange::_tryAddress() {
    _dropSocket();
    const QHostAddress address = _addresses.value(_nextAddress++);
    startPhase(Phase::Connect);
    _socket = _newSocket();
    _socket->setProxy(QNetworkProxy::NoProxy);
    // The socket goes to the numeric address, but the host name is passed along as the name to
    // verify; otherwise the certificate would be checked against the address.
    if (isTls())
        _socket->connectToHostEncrypted(address.toString(), port(), _url.host());
    else
        _socket->connectToHost(address, port());
}

// Makes a wired but unconnected socket; the caller sets the proxy and connects. _tcpUp describes
// the current socket, so it is reset here with each new one.
QSslSocket* HttpExchange::_newSocket() {
    auto* socket = new QSslSocket(this);
    socket->setSslConfiguration(_ssl);
    socket->setPeerVerifyName(_url.host());
    _tcpUp = false;
    connect(socket, &QSslSocket::encrypted, this, &HttpExchange::onEncrypted);
    connect(socket, &QSslSocket::connected, this, &HttpExchange::onConnected);
    // Under TLS, bytes pass through two buffers, each with its own signal. One slot serves both,
    // as it looks at both buffers itself.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &HttpExchange::onBytesWritten);
    connect(socket, &QSslSocket::bytesWritten, this, &HttpExchange::onBytesWritten);
    connect(socket, &QSslSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(socket, &QSslSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(socket, &QSslSocket::errorOccurred, this, &HttpExchange::onSocketError);
    return socket;
}

void HttpExchange::_dropSocket() {
    if (!_socket)
        return;
    // The signals are cut before abort(), which would otherwise reach onDisconnected() and report
    // a failure for a socket given up on purpose.
    _socket->disconnect(this);
    _socket->abort();
    // Deletion waits for the event loop because this can run inside one of the socket's own
    // signals.
    _socket->deleteLater();
    _socket = nullptr;
}

nlohmann::ordered_json HttpExchange::decodeBody(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return nullptr;
    std::optional<Json> json = json::parse(bytes.constBegin(), bytes.constEnd());
    // A body that does not parse, such as an HTML page, is kept as a JSON string. The way through
    // QString replaces invalid UTF-8, which nlohmann would refuse when writing the string out.
    if (!json)
        return QString::fromUtf8(bytes).toStdString();
    return std::move(*json);
}

QByteArray HttpExchange::serialize(const ApiRequest& request, const QUrl& url) {
    // Stays empty unless a body sets it; further down that decides whether the caller's own
    // Content-Type is kept.
    QByteArray contentType;
    QByteArray body;
    if (const auto* form = std::get_if<MultipartForm>(&request.body))
        std::tie(contentType, body) = multipartBody(*form);
    else if (request.hasJsonBody()) {
        contentType = "application/json";
        body = request.jsonBytes();
    }
    // The request line needs at least "/", even when the address ends after the host.
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without brackets, but in the Host field they keep its colons apart
    // from the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    // A default port is left out: https on 443 sends the bare name, https on 8443 sends the name
    // with ":8443".
    if (url.port() > 0 && url.port() != (tls ? 443 : 80))
        host += ':' + QByteArray::number(url.port());

    http::Fields fields;
    fields.add("Host", host);
    for (const auto& [name, value] : request.headers) {
        // Fields that are derived here are not copied from the caller. A second Host or
        // Content-Length, or a Transfer-Encoding beside the length, would contradict the bytes
        // that follow; a form's Content-Type must name the boundary its body uses.
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length" || lower == "transfer-encoding" ||
            (lower == "content-type" && !contentType.isEmpty()))
            continue;
        fields.add(name, value);
    }
    if (!contentType.isEmpty())
        fields.add("Content-Type", contentType);
    // An empty POST or PUT still states a length of 0, so the server knows that no body follows.
    // An empty GET or DELETE carries no length.
    if (!body.isEmpty() || request.method.toUpper() == "POST" || request.method.toUpper() == "PUT")
        fields.add("Content-Length", QByteArray::number(body.size()));
    QByteArray out = http::writeRequestHead(request.method.toUpper(), target, fields);
    out += body;
    return out;
}

void HttpExchange::onEncrypted() {
    // The phase is still Connect here, so an error for a pin mismatch says that the request was
    // not sent.
    if (!_pins.acceptsConnection(_url.host(), _socket->peerCertificate().toDer())) {
        fail(ApiErrorKind::CertificateRejected,
             QStringLiteral("The certificate of %1 does not match a pinned key.").arg(_url.host()),
             ApiErrorCause::Type::Transport);
        return;
    }
    writeRequest();
}

// With https this only records that TCP is up; the request waits for onEncrypted(). The phase
// stays Connect, so the connect limit covers the handshake as well.
void HttpExchange::onConnected() {
    _tcpUp = true; // from here on a failure is this server's, not the route's
    if (!isTls())
        writeRequest();
}

void HttpExchange::writeRequest() {
    // The library's limits: a 64 KiB head, a 64 MiB body. An error answer is
    // read up to kMostErrorBody, and a body that becomes a document is
    // measured as it arrives: a hostile one ends here, not in the parser.
    _reader.emplace(_request.method.toUpper(), http::Limits{}, [this](const char* data, qsizetype size) {
        // Needs the head to be complete before the first body byte, because the status decides
        // which limits apply.
        const int status = _reader->head().status;
        const bool ok = status >= 200 && status <= 299;
        // Checked before the append, so an error body stays within 65536 bytes: with 65000 held, a
        // piece of 1000 is refused whole.
        if (!ok && _body.size() + size > kMostErrorBody) {
            _errorBodyCut = true;
            return false;
        }
        // A successful download of plain bytes skips the shape check, since brackets and commas in
        // it mean nothing.
        if (!_request.wantBytes || _request.bytesAreJson || !ok) {
            if (!_shape.feed(data, size)) {
                // An error answer past the shape limits counts as cut and keeps its status. A
                // successful one is left to failProtocol(), which reports the guard's reason.
                _errorBodyCut = !ok;
                return false;
            }
        }
        _body.append(data, size);
        return true;
    });
    // The phase changes before write(), so the bytes written next count as Send and a failure from
    // here on sets requestSent.
    startPhase(Phase::Send);
    _socket->write(serialize(_request, _url));
}

void HttpExchange::onBytesWritten() {
    // Handshake bytes can raise these signals during Connect; they must start neither the idle
    // timer nor the Receive phase.
    if (_phase != Phase::Send)
        return;
    if (_timeouts.idle.count() > 0)
        _idle.start(_timeouts.idle);
    // Both buffers must be empty, as bytes can have left the plain one and still wait in the
    // encrypted one. The receive limit thus starts when the request has been handed over in full.
    if (_socket->bytesToWrite() == 0 && _socket->encryptedBytesToWrite() == 0)
        startPhase(Phase::Receive);
}

void HttpExchange::onReadyRead() {
    const QByteArray bytes = _socket->readAll();
    if (!_reader || _finished)
        return; // nothing was asked yet
    if (_timeouts.idle.count() > 0)
        _idle.start(_timeouts.idle);
    // The phase is not asked: a server may answer, for instance with a refusal, while the request
    // is still being sent.
    _reader->feed(bytes);
    // The cut comes first, because a refused body can leave the reader in error as well, and the
    // known status would then be lost to a protocol failure.
    if (_errorAnswerCut())
        succeed();
    else if (_reader->error() != http::Error::None)
        failProtocol(_reader->error());
    else if (_reader->done())
        succeed();
}

// An error answer that announced a body beyond the answer cap is cut like
// one that sent more than kMostErrorBody: its status is all that is kept.
bool HttpExchange::_errorAnswerCut() {
    if (_reader->error() == http::Error::BodyTooLarge) {
        const int status = _reader->head().status;
        // For a 2xx status the flag stays as it was, so a successful answer that is too large goes
        // to failProtocol().
        _errorBodyCut = _errorBodyCut || status < 200 || status > 299;
    }
    return _errorBodyCut;
}

void HttpExchange::onDisconnected() {
    if (_finished)
        return;
    if (!_reader) {
        fail(ApiErrorKind::ConnectionFailure, QStringLiteral("Connection closed before the request was sent"),
             ApiErrorCause::Type::HttpProtocol);
        return;
    }
    // Bytes may still wait in the socket when it closes, so they are fed before finish() declares
    // the end of input. HTTP allows a body without a stated length to end with the connection.
    _reader->feed(_socket->readAll());
    if (!_reader->done() && _reader->error() == http::Error::None)
        _reader->finish();
    if (_reader->done() || _errorAnswerCut())
        succeed();
    else
        failProtocol(_reader->error());
}

void HttpExchange::onSocketError(QAbstractSocket::SocketError error) {
    if (_finished)
        return;
    const QString text = _socket->errorString();
    // These errors can belong to one address or its family, such as a refused port or a machine
    // without IPv6, so another address may still work.
    const bool routeFailure = error == QAbstractSocket::ConnectionRefusedError ||
                              error == QAbstractSocket::NetworkError ||
                              error == QAbstractSocket::HostNotFoundError ||
                              error == QAbstractSocket::SocketTimeoutError ||
                              error == QAbstractSocket::TemporaryError ||
                              error == QAbstractSocket::SocketAccessError ||
                              error == QAbstractSocket::UnsupportedSocketOperationError;
    // Once TCP is up no other address is tried. A failed handshake is therefore final, and the
    // request cannot be written a second time.
    if (routeFailure && _phase == Phase::Connect && !_tcpUp && _nextAddress < _addresses.size()) {
        _tryAddress();
        return;
    }
    switch (error) {
    // A close by the server can be the regular end of an answer, so the reader decides and not the
    // error code.
    case QAbstractSocket::RemoteHostClosedError:
        onDisconnected();
        return;
    // This includes a certificate that Qt itself refused, before the pins were asked.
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
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        fail(ApiErrorKind::ConnectionFailure, text, ApiErrorCause::Type::Socket);
        return;
    default:
        // The message stays general; the socket's own text goes into the cause.
        fail(ApiErrorKind::Other, QString::fromUtf8(error_texts::kNetwork), ApiErrorCause::Type::Socket, text);
        return;
    }
}

void HttpExchange::onDeadline() {
    switch (_phase) {
    case Phase::Connect:
        // Gives up the address, not the exchange. When TCP is up but the handshake hangs, the
        // exchange ends with ConnectTimeout even if addresses remain.
        if (!_tcpUp && _nextAddress < _addresses.size()) {
            _tryAddress();
            return;
        }
        fail(ApiErrorKind::ConnectTimeout, QString::fromUtf8(error_texts::kNetwork), ApiErrorCause::Type::Transport,
             QStringLiteral("Connecting to the server timed out."));
        break;
    case Phase::Send:
        fail(ApiErrorKind::SendTimeout, QString::fromUtf8(error_texts::kTimeout), ApiErrorCause::Type::Transport,
             QStringLiteral("Sending the request timed out."));
        break;
    case Phase::Receive:
        fail(ApiErrorKind::ReceiveTimeout, QString::fromUtf8(error_texts::kTimeout), ApiErrorCause::Type::Transport,
             QStringLiteral("Receiving the answer timed out."));
        break;
    }
}

void HttpExchange::onIdle() {
    if (_phase == Phase::Send)
        fail(ApiErrorKind::SendTimeout, QString::fromUtf8(error_texts::kTimeout), ApiErrorCause::Type::Transport,
             QStringLiteral("Sending the request stalled."));
    else if (_phase == Phase::Receive)
        fail(ApiErrorKind::ReceiveTimeout, QString::fromUtf8(error_texts::kTimeout), ApiErrorCause::Type::Transport,
             QStringLiteral("The answer stalled."));
}

// Starts the phase's limits from zero. A limit of 0 has to stop the timer, or the deadline of the
// phase before would run on. With the default values Send and Receive have no deadline and end by
// the 120 s idle limit alone.
void HttpExchange::startPhase(Phase phase) {
    _phase = phase;
    const auto limit = phase == Phase::Connect ? _timeouts.connect
                       : phase == Phase::Send  ? _timeouts.send
                                               : _timeouts.receive;
    if (limit.count() > 0)
        _deadline.start(limit);
    else
        _deadline.stop();
    if (phase != Phase::Connect && _timeouts.idle.count() > 0)
        _idle.start(_timeouts.idle);
    else
        _idle.stop();
}

// Ends the exchange with the answer that was read. A status outside 200 to 299 becomes a BadStatus
// error that carries the response, so "succeed" means that HTTP worked, not that the service
// agreed.
void HttpExchange::succeed() {
    ApiResponse response;
    const http::ResponseHead& head = _reader->head();
    response.status = head.status;
    for (const auto& [name, value] : head.fields.list())
        response.headers.set(name, value);
    response.bytes = std::move(_body);
    // wantBytes counts for good answers alone: the body of a bad status is decoded even for a
    // download, so its details can be read from response.json.
    const bool ok = response.status >= 200 && response.status <= 299;
    // A cut error body is no document; the status still says what happened.
    if ((!_request.wantBytes || !ok) && !_errorBodyCut)
        response.json = decodeBody(response.bytes);
    _end();
    if (ok) {
        _response = std::move(response);
    } else {
        // Copied first, so that no argument below reads response while another moves from it.
        const int status = response.status;
        _error = ApiError(ApiErrorKind::BadStatus, _request, sentenceForStatus(status),
                          {ApiErrorCause::Type::None, QStringLiteral("The server answered with status %1.").arg(status)},
                          std::move(response));
    }
    // Comes last, when the result is in place; no member is touched afterwards.
    emit finished();
}

void HttpExchange::_end() {
    // Set before anything is stopped, so handlers that check it return at once. _phase keeps its
    // value, because fail() reads it after this call.
    _finished = true;
    _deadline.stop();
    _idle.stop();
    if (_lookupId >= 0) {
        QHostInfo::abortHostLookup(_lookupId);
        _lookupId = -1;
    }
    _dropSocket();
}

void HttpExchange::failProtocol(http::Error error) {
    // An answer that ended too early counts as a lost connection, which callers can tell from a
    // malformed one by its kind.
    if (error == http::Error::Truncated || error == http::Error::None) {
        fail(ApiErrorKind::ConnectionFailure, QStringLiteral("Connection closed before the answer was complete"),
             ApiErrorCause::Type::HttpProtocol);
        return;
    }
    // A broken answer is never a success, and not worth re-sending.
    fail(ApiErrorKind::Other, QString::fromUtf8(error_texts::kMalformedAnswer), ApiErrorCause::Type::HttpProtocol,
         _shape.exceeded() ? _shape.reason() : QString::fromLatin1(http::errorText(error)));
}

// Passes through fail(), so it does nothing after the end; before that, finished() is emitted
// before cancel() returns.
void HttpExchange::cancel() {
    fail(ApiErrorKind::Cancelled, QString::fromLatin1(error_texts::kClientClosing), ApiErrorCause::Type::State);
}

void HttpExchange::fail(ApiErrorKind kind, const QString& message, ApiErrorCause::Type causeType,
                        const QString& causeText) {
    // The first outcome wins, and later failures are dropped.
    if (_finished)
        return;
    _end();
    _error = ApiError(kind, _request, message, {causeType, causeText.isEmpty() ? message : causeText});
    // False while connecting, proxy and handshake included: the server has seen nothing of the
    // request then. True from the Send phase on, even if no byte got through, so a caller knows
    // that a repeat might carry out the action twice.
    _error->requestSent = _phase != Phase::Connect;
    emit finished();
}

} // namespace lms
