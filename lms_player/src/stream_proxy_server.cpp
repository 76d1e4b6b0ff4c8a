#include "stream_proxy_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTcpServer>
#include <QUrlQuery>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <qcoro/qcorotimer.h>

#include "player_log.h"
#include "player_texts.h"
#include "range_request.h"
#include "stream_proxy_parts.h"

// The engine's side: the loopback server, who may connect and what it may
// ask, the answers, and the proxy's start and stop.
namespace lms {

using namespace streamproxy;

namespace {

// Draws 12 random bytes, which encode to 16 Base64 characters without padding; the URL-safe
// alphabet lets them stand in a query unescaped. Throws rather than fall back to a weaker source.
QString drawStreamToken() {
    unsigned char raw[12];
    if (RAND_bytes(raw, sizeof raw) != 1)
        throw StreamProxyError(QStringLiteral("no secure random source"));
    const QByteArray bytes(reinterpret_cast<const char*>(raw), sizeof raw);
    OPENSSL_cleanse(raw, sizeof raw);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Equal in time whatever the bytes: the token must not leak by comparison.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

StreamProxyServer::StreamProxyServer(StreamSource source, StreamAuth auth, QObject* parent)
    : QObject(parent), _source(std::move(source)), _auth(std::move(auth)) {}

StreamProxyServer::~StreamProxyServer() {
    stop();
}

// Refuses a null address too, which is what a socket without a connected peer reports.
bool StreamProxyServer::isAllowedPeer(const QHostAddress& peer) {
    return !peer.isNull() && peer.isLoopback();
}

// Gives 0 before start() and after stop().
quint16 StreamProxyServer::port() const {
    return _server ? _server->serverPort() : 0;
}

QString StreamProxyServer::_contentType() const {
    return _source.isMpegTs ? QStringLiteral("video/mp2t") : QStringLiteral("video/mp4");
}

QString StreamProxyServer::start() {
    _stopped = false;
    _refreshTried = false;
    _answeredTo = -1;
    _streamToken = drawStreamToken();

    _client = new QNetworkAccessManager(this);
    // Keep-alive HTTP/1.1 connections; at most six per host (Qt's pool).
    _client->setAutoDeleteReplies(false);
    _client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // A service on this machine is reached directly, as the service client
    // reaches it; any other goes the way the system's proxy settings say.
    const QString mediaHost = _source.mediaUrl.host();
    if (mediaHost.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        QHostAddress(mediaHost).isLoopback())
        _client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    _server = new QTcpServer(this);
    connect(_server, &QTcpServer::acceptError, this, [](QAbstractSocket::SocketError) {
        playerWarning(QStringLiteral("proxy listen error: accept failed"));
    });
    connect(_server, &QTcpServer::newConnection, this, &StreamProxyServer::_onNewConnection);
    if (!_server->listen(QHostAddress::LocalHost, 0)) {
        const QString error = _server->errorString();
        playerWarning(QStringLiteral("proxy listen error: %1").arg(error));
        throw StreamProxyError(QStringLiteral("stream proxy listen: %1").arg(error));
    }
    return QStringLiteral("http://127.0.0.1:%1%2?t=%3")
        .arg(_server->serverPort())
        .arg(_mediaPath(), _streamToken);
}

QString StreamProxyServer::redactedUrl() const {
    if (!_server)
        return {};
    return QStringLiteral("http://127.0.0.1:%1/%2?t=…")
        .arg(_server->serverPort())
        .arg(_source.isMpegTs ? QStringLiteral("media.ts") : QStringLiteral("media.mp4"));
}

void StreamProxyServer::_onNewConnection() {
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket* socket = _server->nextPendingConnection();
        if (_stopped) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Unknown connections have a quota of their own: a newcomer takes the
        // oldest one's place, so a flood of them cannot keep the engine out.
        if (_pending.size() >= kMaxPendingConnections)
            _pending.takeFirst()->drop();
        _pending.append(
            new ProxyConnection(socket, this, _timings.requestLineTimeoutMs, _timings.requestHeadTimeoutMs));
    }
}

QString StreamProxyServer::_mediaPath() const {
    return _source.isMpegTs ? QStringLiteral("/media.ts") : QStringLiteral("/media.mp4");
}

int StreamProxyServer::_isOwnRequestLine(const QByteArray& line) const {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1."))
        return 400;
    const QUrl target(QString::fromLatin1(parts[1]));
    const QUrlQuery query(target);
    if (_streamToken.isEmpty() ||
        !sameSecret(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded).toLatin1(),
                    _streamToken.toLatin1()))
        return 403;
    // Only the address given to the engine: nothing else is served here.
    if (!parts[1].startsWith('/') || target.path(QUrl::FullyEncoded) != _mediaPath())
        return 404;
    return 0;
}

bool StreamProxyServer::_admit(ProxyConnection* conn) {
    _pending.removeOne(conn);
    if (_connections.size() >= kMaxConnections)
        return false; // full: the engine asks again later
    _connections.insert(conn);
    return true;
}

bool StreamProxyServer::_isOwnHost(const http::RequestHead& request) const {
    // A page in a browser can reach loopback through a name it rebinds to
    // 127.0.0.1, but then its Host names that page's site, not this address.
    const std::optional<QByteArray> host = request.fields.combined("host");
    if (!host || !_server)
        return false;
    const QByteArray port = ':' + QByteArray::number(_server->serverPort());
    return host->compare("127.0.0.1" + port) == 0 ||
           host->compare("localhost" + port, Qt::CaseInsensitive) == 0;
}

QCoro::Task<void> StreamProxyServer::_handle(QPointer<ProxyConnection> conn, http::RequestHead request) {
    QPointer<StreamProxyServer> self(this);
    bool counted = false;
    auto release = qScopeGuard([&] {
        if (counted && self)
            _inFlight = std::max(0, _inFlight - 1);
    });
    auto reply = [&](int status, const QList<Header>& headers = {}, const QByteArray& body = {},
                     qint64 headLength = -1) {
        if (conn)
            conn->answer(status, headers, body, headLength);
    };
    try {
        if (_stopped) {
            reply(503);
            co_return;
        }
        if (!conn || !isAllowedPeer(conn->socket()->peerAddress())) {
            reply(403);
            co_return;
        }
        if (!_isOwnHost(request)) {
            reply(421);
            co_return;
        }
        // The request line was checked on arrival (ProxyConnection); a page in
        // a browser that learned the address still sends its Origin.
        if (request.fields.value("origin")) {
            reply(403);
            co_return;
        }
        const qint64 length = _source.length;
        if (length < 1) {
            reply(502);
            co_return;
        }
        QList<Header> headers{{"Accept-Ranges", "bytes"},
                              {"Cache-Control", "no-store, no-cache, private"},
                              {"Pragma", "no-cache"},
                              {"Content-Type", _contentType().toLatin1()}};
        if (request.method == "HEAD" || request.method == "OPTIONS") {
            reply(200, headers, {}, length);
            co_return;
        }
        if (request.method != "GET") {
            reply(405, headers);
            co_return;
        }
        for (int i = 0; i < _timings.inFlightWaitSteps && _inFlight >= kMaxInFlight && !_stopped; ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(_timings.inFlightWaitStepMs));
            if (!self)
                co_return;
        }
        if (_stopped) {
            reply(503, headers);
            co_return;
        }
        ++_inFlight;
        counted = true;

        const std::optional<ByteSpan> span =
            parseRangeRequest(request.fields.value("range").value_or(QByteArray()), length, kMaxRange);
        if (!span) {
            headers.append({"Content-Range", "bytes */" + QByteArray::number(length)});
            reply(416, headers);
            co_return;
        }
        const qint64 first = span->first;
        const qint64 last = span->last;
        // An engine reading on (from the start, or from where its last answer
        // ended) asks for the next full range next: that one is fetched as
        // soon as this one is in hand.
        const bool readingOn = first == 0 || first == _answeredTo;
        const bool full = last - first + 1 == kMaxRange;
        const QByteArray bytes = co_await _fetchRange(first, last, readingOn && full ? last + 1 : -1);
        if (!self)
            co_return;
        if (_stopped) {
            reply(503, headers);
            co_return;
        }
        headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                             QByteArray::number(last) + '/' + QByteArray::number(length)});
        _answeredTo = last + 1;
        _servedBytes += bytes.size();
        reply(206, headers, bytes);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        playerWarning(QStringLiteral("stream proxy: %1").arg(QString::fromUtf8(e.what())));
        reply(502);
    }
}

// Needs a started server, since _fetchRange throws without a client. A 1000-byte stream is fetched
// as 0 to 999, a long one as 0 to 262143, and the result stays cached for a request with the same
// bounds.
QCoro::Task<void> StreamProxyServer::warmUp() {
    if (_source.length < 1)
        throw StreamProxyError(QString::fromUtf8(PlayerText::kStreamLengthInvalid));
    QByteArray head;
    bool empty = false;
    try {
        head = co_await _fetchRange(0, std::min(_source.length - 1, kWarmUpBytes - 1));
    } catch (const StreamProxyError& e) {
        // Only empty answers from the service: the stream itself is empty.
        if (e.message() != QLatin1String("empty media body"))
            throw;
        empty = true;
    }
    if (empty || head.isEmpty())
        throw StreamProxyError(QString::fromUtf8(PlayerText::kStreamEmpty));
    // MPEG-TS packets begin with the sync byte 0x47, so another first byte means the data is not a
    // transport stream.
    if (_source.isMpegTs && static_cast<unsigned char>(head.at(0)) != 0x47)
        throw StreamProxyError(QString::fromUtf8(PlayerText::kStreamNotMpegTs));
}

void StreamProxyServer::stop() {
    _stopped = true;
    _wipeCache();
    // Requests still being served get their 503 before the connections go.
    for (ProxyConnection* conn : QList<ProxyConnection*>(_pending))
        conn->drop();
    _pending.clear();
    for (ProxyConnection* conn : QSet<ProxyConnection*>(_connections)) {
        if (!conn->answered())
            conn->answer(503);
        else
            conn->drop();
    }
    if (_server) {
        _server->close();
        _server->deleteLater();
        _server = nullptr;
    }
    // Aborting resumes the fetches waiting on them (read-aheads too); they see
    // the stop flag. Their waits end through calls queued on the replies, which
    // go with the client (at once when the proxy itself goes): delivered now.
    const QList<QPointer<QNetworkReply>> aborted(_replies.cbegin(), _replies.cend());
    for (const QPointer<QNetworkReply>& reply : aborted)
        if (reply)
            reply->abort();
    for (const QPointer<QNetworkReply>& reply : aborted)
        if (reply)
            QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    _replies.clear();
    _fetches.clear();
    if (_client) {
        _client->deleteLater();
        _client = nullptr;
    }
    _streamToken.clear();
}

} // namespace lms
