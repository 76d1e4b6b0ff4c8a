/*
 * Holds up to two service sessions: the active one, streamed through a proxy, and one prefetched
 * for the next lesson. acquireSession hands over the prefetched session if it fits or opens a new
 * one, startStream makes it active, heartbeats report on it, and teardown ends it. Tokens and the
 * proxy are moved out of the members before they are ended, so a second call finds nothing left to
 * end. Coroutines copy what they need before a wait, because the keeper may be gone or hold
 * another session afterwards.
 */
#include "playback_session_keeper.h"

#include <QPointer>

#include "player_log.h"
#include "stream_proxy_server.h"

namespace lms {

namespace {

// Failure texts may name the request path, which carries the session token.
QString withoutSecret(QString text, const QString& secret) {
    // Replacing an empty string in a QString would insert the mark around every character.
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("…"));
    return text;
}

} // namespace

PlaybackSessionKeeper::PlaybackSessionKeeper(PlaybackApi* api, QObject* parent) : QObject(parent), _api(api) {
    connect(&_heartbeatTimer, &QTimer::timeout, this, [this] { ping(); });
    _prefetchTimer.setSingleShot(true);
    connect(&_prefetchTimer, &QTimer::timeout, this, [this] {
        // Read when the timer fires, so the latest schedulePrefetch call decides the lesson.
        if (_prefetchTarget)
            _prefetchLessonSession(*_prefetchTarget);
    });
    connect(&_prefetchHeartbeatTimer, &QTimer::timeout, this, [this] { _pingPrefetch(); });
}

PlaybackSessionKeeper::~PlaybackSessionKeeper() {
    _open = false;
    _releasePlaybackSession();
    _heartbeatTimer.stop();
    _prefetchTimer.stop();
    _prefetchHeartbeatTimer.stop();
    const QString token = std::exchange(_activeToken, QString());
    if (StreamProxyServer* proxy = std::exchange(_proxy, nullptr)) {
        proxy->stop();
        delete proxy;
    }
    // Sent without waiting: the repository outlives the page.
    if (!token.isEmpty())
        _api->endPlayback(token);
    if (const auto prefetched = std::exchange(_prefetched, std::nullopt))
        _api->endPlayback(prefetched->sessionToken);
}

std::optional<qint64> PlaybackSessionKeeper::prefetchedLessonId() const {
    return _prefetched ? _prefetchedLessonId : std::nullopt;
}

// ---- the active session -----------------------------------------------------

QCoro::Task<PlaybackSession> PlaybackSessionKeeper::acquireSession(qint64 lessonId) {
    // A matching prefetch saves the round trip to the service; an expired one counts as no match.
    if (auto prefetched = _takePrefetchIfMatches(lessonId)) {
        playerInfo(QStringLiteral("using prefetched session lesson=%1").arg(lessonId));
        co_return PlaybackSession(*prefetched);
    }
    co_return co_await _openSessionWithRetry(lessonId);
}

// Tries twice. The first failure, of whatever kind, is dropped; the second reaches the caller.
QCoro::Task<PlaybackSession> PlaybackSessionKeeper::_openSessionWithRetry(qint64 lessonId) {
    QPointer<PlaybackSessionKeeper> self(this);
    PlaybackApi* api = _api;
    const int retryMs = _t.startRetryMs;
    try {
        co_return co_await api->startPlayback(lessonId, false);
    } catch (...) {
    }
    // Only a failed first try gets here. The wait stands after the handler because C++ does not
    // allow co_await inside a catch block.
    co_await waitMs(retryMs);
    // In the controller's opening this exception is caught and, with the page gone, not shown.
    if (!self)
        throw std::runtime_error("player closed");
    co_return co_await api->startPlayback(lessonId, false);
}

std::optional<PlaybackSession> PlaybackSessionKeeper::_takePrefetchIfMatches(qint64 lessonId) {
    if (!_prefetched || _prefetchedLessonId != lessonId)
        return std::nullopt;
    PlaybackSession session = *_prefetched;
    // Forgets the session locally without ending it, since the caller goes on using it. The copy
    // above must come first.
    _clearPrefetchLocal(false);
    // A session that expired at 12:00:00 is ended at 12:00:01 and the caller opens a new one.
    // Without a valid expiry time it counts as still usable.
    if (session.expiresAt.isValid() &&
        session.expiresAt.toUTC() < QDateTime::fromMSecsSinceEpoch(_nowMs(), Qt::UTC)) {
        _api->endPlayback(session.sessionToken);
        return std::nullopt;
    }
    return session;
}

QString PlaybackSessionKeeper::startStream(const PlaybackSession& session) {
    _activeToken = session.sessionToken;
    playerInfo(QStringLiteral("playback session ok lesson=%1 mpegts=%2 len=%3 url=%4")
                   .arg(_activeLessonId)
                   .arg(logBool(session.isMpegTs))
                   .arg(session.streamLength())
                   .arg(redactMediaUrl(session.mediaUrl, session.sessionToken)));
    _proxy =
        new StreamProxyServer(StreamSource{QUrl(session.mediaUrl), session.streamLength(), session.isMpegTs},
                              _api->streamAuth(), this);
    const QString url = _proxy->start();
    _holdPlaybackSession();
    playerInfo(QStringLiteral("proxy ready %1").arg(_proxy->redactedUrl()));
    return url;
}

qint64 PlaybackSessionKeeper::streamedBytes() const {
    return _proxy ? _proxy->streamedBytes() : 0;
}

// Needs startStream first, as _proxy is used without a check.
QCoro::Task<void> PlaybackSessionKeeper::warmUp() {
    return _proxy->warmUp();
}

void PlaybackSessionKeeper::_holdPlaybackSession() {
    // _hold pairs each begin with one end, because the activity is a counter: two begins and one
    // end would leave it at 1 with nothing playing.
    if (_hold)
        return;
    _hold = true;
    _api->beginPlaybackActivity();
}

void PlaybackSessionKeeper::_releasePlaybackSession() {
    if (!_hold)
        return;
    _hold = false;
    _api->endPlaybackActivity();
}

// ---- heartbeats and completion ----------------------------------------------

void PlaybackSessionKeeper::startHeartbeats() {
    // The first tick comes a full interval from now; the opening sequence has already sent a
    // heartbeat itself.
    _heartbeatTimer.setInterval(_t.heartbeatMs);
    _heartbeatTimer.start();
}

QCoro::Task<void> PlaybackSessionKeeper::ping() {
    if (_activeToken.isEmpty())
        co_return;
    QPointer<PlaybackSessionKeeper> self(this);
    const MediaState st = _engineState ? _engineState() : MediaState{};
    const qint64 now = _nowMs();
    // Whole seconds since the last heartbeat, limited to 0 to 20 and counted only while playing. A
    // gap of 15,500 ms gives 15, a gap of 60 s gives 20, and a clock set back gives 0. The first
    // heartbeat of a session has no earlier mark and reports 0.
    int played = 0;
    if (st.playing && _lastHeartbeatMs)
        played = static_cast<int>(std::clamp<qint64>((now - *_lastHeartbeatMs) / 1000, 0, 20));
    // Moved on before sending and also while paused, so paused time is not counted later and the
    // seconds of a failed heartbeat are not sent again.
    _lastHeartbeatMs = now;
    // teardown may empty _activeToken during the wait, and the log line still needs the token to
    // mask it.
    const QString token = _activeToken;
    try {
        co_await _api->heartbeat(token, static_cast<int>(st.positionMs / 1000), played, st.playing);
    } catch (const std::exception& e) {
        if (self)
            playerWarning(QStringLiteral("heartbeat failed: %1")
                              .arg(withoutSecret(QString::fromUtf8(e.what()), token)));
    }
}

QCoro::Task<void> PlaybackSessionKeeper::pingIfStale() {
    if (!_lastHeartbeatMs || _nowMs() - *_lastHeartbeatMs > _t.heartbeatStaleMs)
        co_await ping();
}

// Turns a failure into false instead of throwing. No member is used after the wait, so the keeper
// may be destroyed meanwhile.
QCoro::Task<bool> PlaybackSessionKeeper::completeLesson(qint64 lessonId) {
    PlaybackApi* api = _api;
    try {
        co_await api->completeLesson(lessonId);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// ---- prefetch ---------------------------------------------------------------

void PlaybackSessionKeeper::schedulePrefetch(const std::optional<PlayerLesson>& next) {
    // Stopped before the checks, so a call with no suitable next lesson also cancels the earlier
    // plan.
    _prefetchTimer.stop();
    if (!next || !next->hasVideo || !next->isUnlocked)
        return;
    if (_prefetched && _prefetchedLessonId == next->id)
        return;
    _prefetchTarget = next;
    _prefetchTimer.setInterval(_t.prefetchDelayMs);
    _prefetchTimer.start();
}

// The lesson is taken by value: _prefetchTarget may change while this waits for the service.
QCoro::Task<void> PlaybackSessionKeeper::_prefetchLessonSession(PlayerLesson lesson) {
    if (!_open || lesson.id == _activeLessonId || !lesson.hasVideo || !lesson.isUnlocked)
        co_return;
    if (_prefetched && _prefetchedLessonId == lesson.id)
        co_return;
    QPointer<PlaybackSessionKeeper> self(this);
    PlaybackApi* api = _api;
    try {
        const PlaybackSession session = co_await api->startPlayback(lesson.id, true);
        // Conditions may have changed during the request. If the student has already switched to
        // this lesson, the normal opening has its own session and this one is ended.
        if (!self || !_open || lesson.id == _activeLessonId) {
            api->endPlayback(session.sessionToken);
            co_return;
        }
        // Ends an older prefetch before storing the new one, so at most one is held.
        _clearPrefetchLocal(true);
        _prefetched = session;
        _prefetchedLessonId = lesson.id;
        _prefetchHeartbeatTimer.setInterval(_t.prefetchHeartbeatMs);
        _prefetchHeartbeatTimer.start();
        playerInfo(QStringLiteral("prefetched next lesson=%1").arg(lesson.id));
    } catch (const std::exception& e) {
        if (self)
            playerWarning(QStringLiteral("prefetch failed lesson=%1: %2")
                              .arg(lesson.id)
                              .arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> PlaybackSessionKeeper::_pingPrefetch() {
    if (!_prefetched)
        co_return;
    QPointer<PlaybackSessionKeeper> self(this);
    const QString token = _prefetched->sessionToken;
    try {
        // Position 0, nothing played, not playing: a waiting session adds no watch time.
        co_await _api->heartbeat(token, 0, 0, false);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        playerWarning(QStringLiteral("prefetch heartbeat failed: %1")
                          .arg(withoutSecret(QString::fromUtf8(e.what()), token)));
        // Dropped only if it is still the same session; it may have been taken or replaced during
        // the wait. acquireSession then opens a new one when the lesson starts.
        if (_prefetched && _prefetched->sessionToken == token)
            _clearPrefetchLocal(false);
    }
}

// With end the service is told too; without it only the local record goes, for a session that was
// handed over or whose heartbeat failed.
void PlaybackSessionKeeper::_clearPrefetchLocal(bool end) {
    _prefetchTimer.stop();
    _prefetchHeartbeatTimer.stop();
    const std::optional<PlaybackSession> session = std::exchange(_prefetched, std::nullopt);
    const std::optional<qint64> lessonId = std::exchange(_prefetchedLessonId, std::nullopt);
    if (end && session) {
        _api->endPlayback(session->sessionToken);
        playerInfo(QStringLiteral("ended prefetch lesson=%1").arg(lessonId.value_or(0)));
    }
}

// ---- ending -----------------------------------------------------------------

QCoro::Task<void> PlaybackSessionKeeper::teardown(bool clearPrefetch, std::function<void()> stopEngine) {
    _releasePlaybackSession();
    if (clearPrefetch) {
        _clearPrefetchLocal(true);
    } else {
        // The session itself stays for the next acquireSession; only its timers stop.
        _prefetchTimer.stop();
        _prefetchHeartbeatTimer.stop();
    }
    _heartbeatTimer.stop();
    const QString token = std::exchange(_activeToken, QString());
    StreamProxyServer* proxy = std::exchange(_proxy, nullptr);
    // The next session's first heartbeat must not count time from this one.
    _lastHeartbeatMs.reset();
    // The engine reads from the proxy, so it stops before its source disappears.
    if (stopEngine)
        stopEngine();
    if (proxy) {
        proxy->stop();
        proxy->deleteLater();
    }
    // The only wait comes last, so everything local has stopped by the time the call first
    // suspends, and no member is needed afterwards.
    if (!token.isEmpty())
        co_await _api->endPlayback(token);
}

} // namespace lms
