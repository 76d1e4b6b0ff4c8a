#pragma once

#include <QObject>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

#include "media_engine.h"
#include "playback_timings.h"

namespace lms {

// The engine side of playback: the options, opening a stream at the resume
// position, seeking, the silent re-open after "Failed to open", the
// first-frame watch with its hardware re-open, and release.
class EngineOpener : public QObject {
    Q_OBJECT

public:
    // What the opener needs from the rest of the page.
    struct Hooks {
        std::function<QCoro::Task<void>()> heartbeat; // before every re-open
        std::function<bool()> streamActive;           // a session with its proxy is active
        std::function<bool()> errorShown;             // the page shows an error instead of the video
        std::function<qint64()> streamBytes;          // media bytes the stream has moved so far
    };

    // The engine is driven, not owned.
    explicit EngineOpener(MediaEngine* engine, QObject* parent = nullptr);

    void setTimings(const PlaybackTimings& timings) { _t = timings; }
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }
    // The page is gone: engine errors are only logged, frame waits end.
    void close() { _open = false; }
    // No more notifications from the engine (the page is being destroyed).
    void detach();

    // The player's engine options (EngineOptions::apply) unless released.
    void applyOptions();
    // A new stream to open: its local URL and container; allows one silent
    // re-open again and stops what the engine played.
    void useStream(const QString& url, bool isMpegTs);
    QCoro::Task<void> openAt(int seconds);
    // Watches for the first picture of the last open; current() says whether
    // that open still matters.
    QCoro::Task<void> ensureFirstFrame(std::function<bool()> current);
    QCoro::Task<void> seekAbsolute(qint64 positionMs, bool playAfterwards);
    void seekBy(int seconds);
    void setRate(double rate);
    // Pause and stop unless released.
    void stopPlayback();
    // An error replaced the video: the engine pauses and stays paused (no
    // sound, no key, no re-open) until the next stream.
    void halt();
    bool halted() const { return _halted; }
    // Pause, stop and dispose, at most once.
    void release();

    MediaEngine* engine() const { return _engine; }
    // The engine's state, or an empty one after release.
    MediaState snapshot() const;
    double rate() const { return _rate; }
    bool seeking() const { return _seeking; }
    bool released() const { return _released; }

signals:
    void seekingChanged();
    // The end of the media was reached near its end, not while seeking.
    void endReached();
    // Playback cannot go on; text is the sentence the page shows.
    void failed(const QString& text);
    // A re-open worked: an error shown before is stale.
    void recovered();

private:
    QCoro::Task<void> _openMediaAt(QString url, int seconds);
    QCoro::Task<void> _seekToResume(int seconds);
    QCoro::Task<bool> _waitForUsableFrame(int limitMs);
    bool _hasVisibleVideo() const;
    bool _playbackIsAlive() const;
    bool _isNearEndOfMedia() const;
    QCoro::Task<void> _retryOpenMedia();
    void _setSeeking(bool seeking);
    void _onEngineCompleted(bool completed);
    void _onEngineError(const QString& message);
    void _onEngineBuffering(bool buffering);
    QCoro::Task<void> _heartbeat();
    // The stall watch (see PlaybackTimings::stallLimitMs).
    void _startStallWatch();
    void _checkStall();
    QCoro::Task<void> _reopenAfterStall(int seconds);
    bool _mayPlay() const { return _engine && !_released && !_halted; }
    bool _errorShown() const { return _hooks.errorShown && _hooks.errorShown(); }

    QPointer<MediaEngine> _engine;
    PlaybackTimings _t;
    Hooks _hooks;
    bool _open = true;
    QString _localUrl;
    QString _perFileOptions;
    int _resumePosition = 0;
    double _rate = 1.0;
    bool _seeking = false;
    struct PendingSeek {
        qint64 positionMs;
        bool playAfterwards;
    };
    std::optional<PendingSeek> _pendingSeek;
    bool _openRetried = false;
    bool _released = false;
    bool _halted = false;
    // The stall watch's view of the last progress.
    QTimer _stallTimer;
    qint64 _lastProgressAt = 0;     // ms on _stallClock
    qint64 _lastPositionMs = -1;
    qint64 _lastStreamBytes = -1;
    bool _stallReopened = false;    // the one silent re-open was used for this stall
    qint64 _reopenedAtMs = 0;       // the position it re-opened at
    bool _reopening = false;
    QElapsedTimer _stallClock;
};

} // namespace lms
