#include "stream_proxy_server.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QScopeGuard>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include "player_log.h"
#include "stream_proxy_parts.h"

// The upstream fetch: one range asked of the service with the session's
// credentials, its attempts and back-off, and a body never read past what it needs.
namespace lms {

using namespace streamproxy;

namespace {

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

} // namespace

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

} // namespace lms
