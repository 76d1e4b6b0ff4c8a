#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

#include "media_engine.h"
#include "playback_api.h"
#include "playback_timings.h"

namespace lms {

class StreamProxyServer;

// The service side of playback: the active session with its stream proxy,
// heartbeats and the playback hold, the next lesson's session opened ahead,
// completion, and ending sessions.
class PlaybackSessionKeeper : public QObject {
    Q_OBJECT

public:
    // The api must outlive every session (the long-lived repository).
    explicit PlaybackSessionKeeper(PlaybackApi* api, QObject* parent = nullptr);
    // Ends what is still held without waiting for the service.
    ~PlaybackSessionKeeper() override;

    void setTimings(const PlaybackTimings& timings) { _t = timings; }
    void setClock(std::function<qint64()> msSinceEpoch) { _now = std::move(msSinceEpoch); }
    // Where heartbeats read position and playing from.
    void setEngineState(std::function<MediaState()> read) { _engineState = std::move(read); }
    // The lesson shown now: a prefetch answered for it is ended, not kept.
    void setActiveLessonId(qint64 id) { _activeLessonId = id; }
    // The page is gone: nothing more is prefetched.
    void close() { _open = false; }

    // A prefetched session of that lesson when it is still valid, otherwise a
    // new one (one retry).
    QCoro::Task<PlaybackSession> acquireSession(qint64 lessonId);
    // Makes the session the active one, starts its stream proxy and takes the
    // playback hold; gives the local URL for the engine.
    QString startStream(const PlaybackSession& session);
    QCoro::Task<void> warmUp();
    void startHeartbeats();
    QCoro::Task<void> ping();
    // A heartbeat unless a recent one was sent.
    QCoro::Task<void> pingIfStale();
    // Whether the service accepted the completion.
    QCoro::Task<bool> completeLesson(qint64 lessonId);
    // Opens the next lesson's session after the prefetch delay.
    void schedulePrefetch(const std::optional<PlayerLesson>& next);
    // Ends the active session; stopEngine runs once the stream is no longer
    // the active one and before the proxy stops. The prefetched session
    // survives when clearPrefetch is false.
    QCoro::Task<void> teardown(bool clearPrefetch, std::function<void()> stopEngine);

    QString activeToken() const { return _activeToken; }
    bool hasStream() const { return _proxy != nullptr; }
    const StreamProxyServer* stream() const { return _proxy; }
    qint64 streamedBytes() const;
    bool playbackHeld() const { return _hold; }
    std::optional<qint64> prefetchedLessonId() const;

private:
    QCoro::Task<PlaybackSession> _openSessionWithRetry(qint64 lessonId);
    std::optional<PlaybackSession> _takePrefetchIfMatches(qint64 lessonId);
    void _holdPlaybackSession();
    void _releasePlaybackSession();
    QCoro::Task<void> _prefetchLessonSession(PlayerLesson lesson);
    QCoro::Task<void> _pingPrefetch();
    void _clearPrefetchLocal(bool end);
    qint64 _nowMs() const { return _now ? _now() : QDateTime::currentMSecsSinceEpoch(); }

    PlaybackApi* _api;
    PlaybackTimings _t;
    std::function<qint64()> _now;
    std::function<MediaState()> _engineState;
    bool _open = true;
    qint64 _activeLessonId = 0;

    QString _activeToken;
    StreamProxyServer* _proxy = nullptr;
    std::optional<qint64> _lastHeartbeatMs;
    bool _hold = false;
    QTimer _heartbeatTimer;

    std::optional<PlaybackSession> _prefetched;
    std::optional<qint64> _prefetchedLessonId;
    std::optional<PlayerLesson> _prefetchTarget;
    QTimer _prefetchTimer;
    QTimer _prefetchHeartbeatTimer;
};

} // namespace lms
