#include "stream_proxy_server.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <exception>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include "http/http_message.h"
#include "player_log.h"
#include "player_texts.h"
#include "range_request.h"

namespace lms {

namespace {

using Header = std::pair<QByteArray, QByteArray>;

// The engine's requests are small: a request line and a few fields, no body.
http::Limits requestLimits() {
    http::Limits limits;
    limits.maxHead = 32 * 1024;
    limits.maxFields = 64;
    limits.maxBody = 64 * 1024;
    return limits;
}

QString drawStreamToken() {
    unsigned char raw[12];
    if (RAND_bytes(raw, sizeof raw) != 1)
        throw StreamProxyError(QStringLiteral("no secure random source"));
    const QByteArray bytes(reinterpret_cast<const char*>(raw), sizeof raw);
    OPENSSL_cleanse(raw, sizeof raw);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Overwrites a buffer in place, also when it is shared.
void zeroBuffer(const QByteArray& bytes) {
    if (!bytes.isEmpty())
        std::memset(const_cast<char*>(bytes.constData()), 0, static_cast<size_t>(bytes.size()));
}

QString rangeKey(qint64 first, qint64 last) {
    return QStringLiteral("%1-%2").arg(first).arg(last);
}

StreamProxyError stoppedError() {
    return StreamProxyError(QStringLiteral("proxy stopped"));
}

// Collects one upstream answer's body, never more than the range asked for:
// a 206 goes straight into one buffer of the asked size; a 200 (a server that
// ignored the range) is the whole file, of which only the range is kept; any
// other answer keeps at most kMaxErrorBody. Past what it keeps, the answer is
// abandoned (its connection closed) rather than read on.
class UpstreamBody {
public:
    UpstreamBody(QNetworkReply* reply, qint64 first, qint64 wanted)
        : _reply(reply), _skip(0), _first(first), _wanted(wanted) {}

    void take() {
        if (!_decided) {
            _decided = true;
            _status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            _media = _status == 206 || _status == 200;
            _skip = _status == 200 ? _first : 0;
            _limit = _media ? _wanted : StreamProxyServer::kMaxErrorBody;
            _bytes = QByteArray(_media ? _wanted : 0, Qt::Uninitialized);
        }
        while (_skip > 0 && _reply->bytesAvailable() > 0)
            _skip -= std::max<qint64>(0, _reply->skip(std::min(_skip, _reply->bytesAvailable())));
        if (_skip > 0)
            return;
        if (_media) {
            while (_filled < _wanted) {
                const qint64 n = _reply->read(_bytes.data() + _filled, _wanted - _filled);
                if (n <= 0)
                    break;
                _filled += n;
            }
        } else if (_filled < _limit) {
            const QByteArray chunk = _reply->read(_limit - _filled);
            _filled += chunk.size();
        }
        if (_reply->bytesAvailable() > 0 || (_filled >= _limit && !_reply->isFinished())) {
            _reply->skip(_reply->bytesAvailable());
            // Nothing more of it is wanted.
            if (!_reply->isFinished()) {
                _abandoned = true;
                _reply->abort();
            }
        }
    }

    qint64 filled() const { return _filled; }
    // A 206 or 200: the bytes are the stream's, not an error page.
    bool isMedia() const { return _media; }
    // Left before its end because all that was needed was in (or an error
    // page ran past its limit): not a failed transfer.
    bool abandoned() const { return _abandoned; }
    bool complete() const { return _media && _filled == _wanted; }

    QByteArray takeBytes() {
        _bytes.truncate(_filled);
        return std::move(_bytes);
    }

private:
    QNetworkReply* _reply;
    qint64 _skip;
    qint64 _first;
    qint64 _wanted;
    qint64 _limit = 0;
    QByteArray _bytes;
    qint64 _filled = 0;
    bool _decided = false;
    bool _media = false;
    bool _abandoned = false;
    int _status = 0;
};

// Equal in time whatever the bytes: the token must not leak by comparison.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

// One upstream fetch of a range. A request for a range whose fetch is under
// way waits for it instead of asking the service a second time.
class RangeFetch : public QObject {
    Q_OBJECT
public:
    explicit RangeFetch(bool ahead) : ahead(ahead) {}

    const bool ahead;       // started before the engine asked for the range
    bool wanted = false;    // a request waits on it: it is no longer cancelled
    bool cancelled = false;
    bool done = false;
    qint64 readAheadFrom = -1; // what a waiting request wants fetched next
    bool nextAsked = false;     // that one was asked for before this one ended
    qint64 size = 0;            // bytes asked for
    qint64 received = 0;        // bytes in so far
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
        : QObject(owner), _socket(socket), _owner(owner), _reader(requestLimits()),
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

    void answer(int status, const QList<Header>& headers = {}, const QByteArray& body = {},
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

StreamProxyServer::StreamProxyServer(StreamSource source, StreamAuth auth, QObject* parent)
    : QObject(parent), _source(std::move(source)), _auth(std::move(auth)) {}

StreamProxyServer::~StreamProxyServer() {
    stop();
}

bool StreamProxyServer::isAllowedPeer(const QHostAddress& peer) {
    return !peer.isNull() && peer.isLoopback();
}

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
    return QStringLiteral("http://127.0.0.1:%1%2?t=%3").arg(_server->serverPort()).arg(_mediaPath(), _streamToken);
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

QCoro::Task<QByteArray> StreamProxyServer::_fetchRange(qint64 first, qint64 last, qint64 readAheadFrom) {
    const QString key = rangeKey(first, last);
    QPointer<StreamProxyServer> self(this);
    for (;;) {
        if (_cache.contains(key)) {
            // Before the copy, so that the service is kept busy meanwhile.
            if (readAheadFrom >= 0)
                _readAhead(readAheadFrom);
            if (const auto it = _cache.constFind(key); it != _cache.constEnd())
                co_return QByteArray(it->constData(), it->size()); // a copy: eviction zeroes the original
        }
        if (!_client || _stopped)
            throw stoppedError();
        std::shared_ptr<RangeFetch> fetch = _fetches.value(key);
        if (!fetch) {
            // The engine went elsewhere: a range fetched ahead would only
            // share the connection with the one it waits for.
            _cancelReadAhead();
            fetch = _startFetch(key, first, last, false);
        }
        fetch->wanted = true;
        if (readAheadFrom >= 0) {
            fetch->readAheadFrom = readAheadFrom; // started the moment this one ends, or sooner
            _askNextEarly(fetch.get());
        }
        if (!fetch->done)
            co_await qCoro(fetch.get(), &RangeFetch::finished);
        if (!self || _stopped)
            throw stoppedError();
        // A failed read-ahead is no answer to the engine: it fetches the range
        // itself on the next turn. On success the range is in the cache.
        if (fetch->error && !fetch->ahead)
            std::rethrow_exception(fetch->error);
    }
}

std::shared_ptr<RangeFetch> StreamProxyServer::_startFetch(const QString& key, qint64 first, qint64 last,
                                                           bool ahead) {
    auto fetch = std::make_shared<RangeFetch>(ahead);
    fetch->size = last - first + 1;
    _fetches.insert(key, fetch);
    _runFetch(fetch, key, first, last);
    return fetch;
}

QCoro::Task<void> StreamProxyServer::_runFetch(std::shared_ptr<RangeFetch> fetch, QString key, qint64 first,
                                               qint64 last) {
    QPointer<StreamProxyServer> self(this);
    QByteArray bytes;
    try {
        bytes = co_await _fetchUpstream(first, last, fetch.get());
    } catch (...) {
        fetch->error = std::current_exception();
    }
    if (self && _fetches.value(key) == fetch)
        _fetches.remove(key);
    if (!fetch->error) {
        if (!self || _stopped || fetch->cancelled) {
            zeroBuffer(bytes);
            fetch->error = std::make_exception_ptr(stoppedError());
        } else {
            _putCache(key, std::move(bytes));
            if (fetch->readAheadFrom >= 0)
                _readAhead(fetch->readAheadFrom);
        }
    }
    fetch->done = true;
    emit fetch->finished();
}

void StreamProxyServer::_readAhead(qint64 first) {
    if (_stopped || !_client || first >= _source.length)
        return;
    const qint64 last = std::min(first + kMaxRange, _source.length) - 1;
    const QString key = rangeKey(first, last);
    if (_cache.contains(key) || _fetches.contains(key))
        return;
    _cancelReadAhead(); // one range ahead at most
    _startFetch(key, first, last, true);
}

// Half of a range read ahead is in and the engine waits for it: the range after
// it is asked for now, so that the service prepares that answer while the rest
// of this one comes in. A range the engine had to fetch itself (its first, or
// the one after a seek) keeps the connection to itself: nothing is shown
// before all of it is in.
void StreamProxyServer::_askNextEarly(RangeFetch* fetch) {
    if (!fetch->ahead || fetch->readAheadFrom < 0 || fetch->nextAsked || fetch->received * 2 < fetch->size)
        return;
    fetch->nextAsked = true;
    _readAhead(fetch->readAheadFrom);
}

void StreamProxyServer::_cancelReadAhead() {
    QList<std::shared_ptr<RangeFetch>> dropped;
    for (auto it = _fetches.begin(); it != _fetches.end();) {
        if ((*it)->ahead && !(*it)->wanted) {
            dropped.append(*it);
            it = _fetches.erase(it);
        } else {
            ++it;
        }
    }
    // Aborting may resume the fetch at once; the map is settled by then.
    for (const auto& fetch : std::as_const(dropped)) {
        fetch->cancelled = true;
        if (fetch->reply)
            fetch->reply->abort();
    }
}

// The attempts at one range. A fetch made ahead of the engine logs nothing:
// its failures reach no one.
QCoro::Task<QByteArray> StreamProxyServer::_fetchUpstream(qint64 first, qint64 last, RangeFetch* fetch) {
    QPointer<StreamProxyServer> self(this);
    // After every wait: a stop or a cancel ends the fetch there.
    const auto ensureGoing = [&] {
        if (!self || _stopped || !_client)
            throw stoppedError();
        if (fetch->cancelled)
            throw StreamProxyError(QStringLiteral("read-ahead cancelled"));
    };
    ensureGoing();
    const qint64 wanted = last - first + 1;
    const QString mediaUrlText = _source.mediaUrl.toString();
    QString lastError;
    for (int attempt = 1; attempt <= kUpstreamAttempts; ++attempt) {
        ensureGoing();
        const std::optional<QString> token = co_await _auth.readAccessToken();
        ensureGoing();
        if (!token || token->isEmpty())
            throw StreamProxyError(QStringLiteral("missing access token"));
        const QMap<QString, QString> signedHeaders =
            co_await _auth.signedRequestHeaders(QStringLiteral("GET"), _source.mediaUrl.path(), QByteArray());
        ensureGoing();

        QNetworkRequest request(_source.mediaUrl);
        for (auto it = signedHeaders.begin(); it != signedHeaders.end(); ++it)
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        request.setRawHeader("authorization", "Bearer " + token->toUtf8());
        request.setRawHeader("range", "bytes=" + QByteArray::number(first) + '-' + QByteArray::number(last));
        request.setRawHeader("connection", "keep-alive");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(_timings.upstreamIdleTimeoutMs);
        if (_auth.sslConfiguration)
            request.setSslConfiguration(*_auth.sslConfiguration);

        QNetworkReply* reply = _client->get(request);
        _replies.insert(reply);
        fetch->reply = reply;
        if (_auth.watchReply)
            _auth.watchReply(reply);
        reply->setReadBufferSize(kMaxRange);
        auto body = std::make_shared<UpstreamBody>(reply, first, wanted);
        const QMetaObject::Connection reading =
            connect(reply, &QNetworkReply::readyRead, reply, [this, self, body, fetch] {
                const qint64 before = body->filled();
                body->take();
                fetch->received = body->filled();
                if (self) {
                    if (body->isMedia())
                        _upstreamBytes += fetch->received - before;
                    _askNextEarly(fetch);
                }
            });
        const QPointer<QNetworkReply> alive(reply);
        auto cleanup = qScopeGuard([this, self, reply, alive, fetch, reading] {
            disconnect(reading);
            if (self)
                _replies.remove(reply);
            fetch->reply = nullptr;
            // Gone already when a stop during the back-off let the client go.
            if (alive)
                alive->deleteLater();
        });
        if (!reply->isFinished())
            co_await qCoro(reply).waitForFinished();
        ensureGoing();
        body->take();

        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttr.toInt();
        // A body cut short must not be kept as the whole range.
        const bool bodyCut = body->isMedia() && reply->error() != QNetworkReply::NoError && !body->complete();
        if (!statusAttr.isValid() || bodyCut) { // time-out, refused or dropped connection: no retry here
            // The media URL names the playback session: kept out of the text.
            QString error = reply->errorString();
            error.replace(mediaUrlText, QStringLiteral("media URL"));
            error.replace(_source.mediaUrl.path(), QStringLiteral("…"));
            throw StreamProxyError(error, mediaUrlText);
        }
        if (status == 200 || status == 206) {
            // A whole-file answer still yields exactly the asked range.
            QByteArray bytes = body->takeBytes();
            if (!bytes.isEmpty())
                co_return bytes;
            lastError = QStringLiteral("empty media body");
            continue;
        }
        lastError = QStringLiteral("media %1").arg(status);
        if (!fetch->ahead)
            playerWarning(QStringLiteral("upstream media %1 for bytes=%2-%3 attempt=%4")
                              .arg(status)
                              .arg(first)
                              .arg(last)
                              .arg(attempt));
        if (status == 401 && !_refreshTried) {
            _refreshTried = true;
            const bool refreshed = co_await _auth.refreshAccessToken();
            ensureGoing();
            if (refreshed) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(_timings.refreshPauseMs));
                ensureGoing();
                continue;
            }
        }
        if (status == 401 || status == 403 || status == 429 || status == 503) {
            const int pause = std::min(_timings.backoffStepMs * attempt, _timings.backoffCapMs);
            co_await QCoro::sleepFor(std::chrono::milliseconds(pause));
            ensureGoing();
            continue;
        }
        break;
    }
    throw StreamProxyError(lastError.isEmpty() ? QStringLiteral("media failed") : lastError, mediaUrlText);
}

// Keeps the fetched buffer itself: callers are handed copies of it.
void StreamProxyServer::_putCache(const QString& key, QByteArray bytes) {
    if (_cache.contains(key)) {
        zeroBuffer(bytes);
        return;
    }
    _cache.insert(key, std::move(bytes));
    _cacheOrder.append(key);
    while (_cacheOrder.size() > kCacheRanges) {
        const QString oldest = _cacheOrder.takeFirst();
        zeroBuffer(_cache.value(oldest));
        _cache.remove(oldest);
    }
}

void StreamProxyServer::_wipeCache() {
    for (const QByteArray& bytes : std::as_const(_cache))
        zeroBuffer(bytes);
    _cache.clear();
    _cacheOrder.clear();
}

QList<QByteArray> StreamProxyServer::cachedBuffers() const {
    QList<QByteArray> out;
    for (const QString& key : _cacheOrder)
        out.append(_cache.value(key));
    return out;
}

qint64 StreamProxyServer::cachedBytes() const {
    qint64 total = 0;
    for (const QByteArray& bytes : _cache)
        total += bytes.size();
    return total;
}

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

#include "stream_proxy_server.moc"
