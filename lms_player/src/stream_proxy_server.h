#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <stdexcept>

#include "http/http_message.h"
#include "stream_auth.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTcpServer;
class QTcpSocket;

namespace lms {

// The stream as the proxy sees it.
struct StreamSource {
    QUrl mediaUrl;
    qint64 length = 0; // plaintext length + watermark extra
    bool isMpegTs = true;
};

// A failure of the proxy; what() is the text shown or logged.
class StreamProxyError : public std::runtime_error {
public:
    explicit StreamProxyError(const QString& message, const QString& url = {})
        : std::runtime_error(message.toStdString()), _url(url) {}
    QString message() const { return QString::fromStdString(what()); }
    QString url() const { return _url; }

private:
    QString _url;
};

// Waits and limits; tests shorten them.
struct StreamProxyTimings {
    int inFlightWaitStepMs = 25;
    int inFlightWaitSteps = 200;
    int upstreamIdleTimeoutMs = 25000; // response head and each body chunk
    int refreshPauseMs = 120;
    int backoffStepMs = 100;
    int backoffCapMs = 600;
    int requestHeadTimeoutMs = 10000; // a connection's whole request must arrive within this
    int requestLineTimeoutMs = 2000;  // and its request line, with the token, within this
};

class ProxyConnection;
class RangeFetch;

// Serves one playback session's media to the local engine over loopback
// HTTP/1.1, fetching each byte range from the service with the session's
// credentials and keeping the last ranges in a small memory cache. While the
// engine reads on through the stream, the range after the one it was given is
// fetched in the background, so its next request need not wait on the
// service.
class StreamProxyServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxRange = 2621440; // 2.5 MiB per answer
    static constexpr qint64 kWarmUpBytes = 262144;
    static constexpr int kCacheRanges = 16;
    static constexpr int kMaxInFlight = 6;
    static constexpr int kUpstreamAttempts = 10;
    static constexpr int kMaxConnections = 32; // open engine connections; more are refused
    // Connections whose request line has not come yet: their own quota, the
    // oldest dropped for a newcomer, so that they never hold the engine's slots.
    static constexpr int kMaxPendingConnections = 64;
    static constexpr qint64 kMaxErrorBody = 64 * 1024; // of an upstream answer other than media

    StreamProxyServer(StreamSource source, StreamAuth auth, QObject* parent = nullptr);
    ~StreamProxyServer() override;

    void setTimings(const StreamProxyTimings& timings) { _timings = timings; }

    // Binds 127.0.0.1 on a free port and returns the local URL (with a new
    // stream token). Throws StreamProxyError when no port can be bound.
    QString start();
    // Fetches the first bytes (cached) and checks they look like the stream.
    QCoro::Task<void> warmUp();
    // Answers waiting requests with 503, wipes the cache, closes everything.
    void stop();

    bool isStopped() const { return _stopped; }
    quint16 port() const;
    const StreamSource& source() const { return _source; }
    // The local URL with the token hidden, for log lines.
    QString redactedUrl() const;

    // Diagnostics: the cached buffers in insertion order (shared, not copied).
    QList<QByteArray> cachedBuffers() const;
    QStringList cacheKeys() const { return _cacheOrder; }
    qint64 cachedBytes() const;
    // Media bytes moved so far, from the service and to the engine: a
    // stream that is still working moves some.
    qint64 streamedBytes() const { return _upstreamBytes + _servedBytes; }
    qint64 servedBytes() const { return _servedBytes; }

    static bool isAllowedPeer(const QHostAddress& peer);

private:
    friend class ProxyConnection;
    void _onNewConnection();
    bool _isOwnHost(const http::RequestHead& request) const;
    // Whether a request line asks for this stream: its method, the exact path
    // given to the engine and the token. A connection is the engine's from then on.
    // 0, or the status that refuses it.
    int _isOwnRequestLine(const QByteArray& line) const;
    bool _admit(ProxyConnection* conn);
    QString _mediaPath() const;
    QCoro::Task<void> _handle(QPointer<ProxyConnection> conn, http::RequestHead request);
    // The range's bytes (a copy), from the cache, from a fetch of it already
    // under way, or from a new one. With `readAheadFrom` (not -1) the range
    // starting there is fetched in the background once this one is in hand
    // (or half in, when this one was itself read ahead).
    QCoro::Task<QByteArray> _fetchRange(qint64 first, qint64 last, qint64 readAheadFrom = -1);
    std::shared_ptr<RangeFetch> _startFetch(const QString& key, qint64 first, qint64 last, bool ahead);
    QCoro::Task<void> _runFetch(std::shared_ptr<RangeFetch> fetch, QString key, qint64 first, qint64 last);
    QCoro::Task<QByteArray> _fetchUpstream(qint64 first, qint64 last, RangeFetch* fetch);
    void _readAhead(qint64 first);
    void _askNextEarly(RangeFetch* fetch);
    void _cancelReadAhead();
    void _putCache(const QString& key, QByteArray bytes);
    void _wipeCache();
    QString _contentType() const;

    StreamSource _source;
    StreamAuth _auth;
    StreamProxyTimings _timings;
    QTcpServer* _server = nullptr;
    QNetworkAccessManager* _client = nullptr;
    QString _streamToken;
    int _inFlight = 0;
    bool _stopped = false;
    bool _refreshTried = false;
    QHash<QString, QByteArray> _cache;
    QStringList _cacheOrder;
    QHash<QString, std::shared_ptr<RangeFetch>> _fetches; // under way, by range key
    qint64 _answeredTo = -1; // one past the last byte of the latest answer
    qint64 _upstreamBytes = 0;
    qint64 _servedBytes = 0;
    QSet<ProxyConnection*> _connections;   // the engine's, by their request line
    QList<ProxyConnection*> _pending;       // not yet known, oldest first
    QSet<QNetworkReply*> _replies;
};

} // namespace lms
