#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

#include "media_engine.h"
#include "playback_api.h"
#include "playback_shutdown.h"

namespace lms {

class StreamProxyServer;

// Waits and periods of playback; tests shorten them.
struct PlaybackTimings {
    int heartbeatMs = 8000;
    int prefetchDelayMs = 20000;
    int prefetchHeartbeatMs = 45000;
    int startRetryMs = 350;
    int heartbeatStaleMs = 4000;
    int durationWaitMs = 3000;
    int seekLimitMs = 5000;
    int seekSettleMs = 40;
    int seekTailMs = 200;
    int retryOpenPauseMs = 400;
    int reopenPauseMs = 250;
    int firstFrameLimitMs = 60000;
    int reopenFrameLimitMs = 45000;
    int bufferingExtensionMs = 15000;
    int framePollMs = 200;
};

// The non-visual half of the player page: playback sessions with the service,
// the stream proxy, the engine's options, opening, seeking and recovery. The
// page draws its properties and calls its invokables.
class PlaybackController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool seeking READ seeking NOTIFY seekingChanged)
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)
    Q_PROPERTY(bool completedBannerVisible READ completedBannerVisible NOTIFY completedBannerVisibleChanged)
    Q_PROPERTY(qint64 activeLessonId READ activeLessonId NOTIFY activeLessonChanged)
    Q_PROPERTY(QString activeLessonTitle READ activeLessonTitle NOTIFY activeLessonChanged)
    Q_PROPERTY(QString nextLessonTitle READ nextLessonTitle NOTIFY activeLessonChanged)
    Q_PROPERTY(double rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(bool resumeQuestionPending READ resumeQuestionPending NOTIFY resumeQuestionPendingChanged)
    Q_PROPERTY(QObject* engine READ engineObject CONSTANT)

public:
    enum ResumeAnswer { ResumeDismissed = -1, ResumeFromStart = 0, ResumeContinue = 1 };
    Q_ENUM(ResumeAnswer)

    // The engine is driven, not owned; the api must outlive every session
    // (the long-lived repository).
    PlaybackController(PlaybackApi* api, MediaEngine* engine, QObject* parent = nullptr);
    ~PlaybackController() override;

    // The player page's controller with its own libmpv engine (a child of the
    // controller, released with it); bind `engine` to an MpvVideoItem.
    static PlaybackController* createWithEngine(PlaybackApi* api, QObject* parent = nullptr);

    // Inputs, set before start().
    void setLessons(const QList<PlayerLesson>& courseOrder); // the course's lessons in order
    void setFirstLesson(const PlayerLesson& lesson);
    void setNextLesson(const std::optional<PlayerLesson>& lesson, bool hasNextLessonHandler);
    void setSeekSeconds(std::optional<int> seconds);
    void setTimings(const PlaybackTimings& timings) { _t = timings; }
    void setClock(std::function<qint64()> msSinceEpoch) { _now = std::move(msSinceEpoch); }
    // Who gives the lesson after a given one (the course's rule); by default
    // the next lesson in course order.
    void setNextLessonRule(std::function<std::optional<PlayerLesson>(qint64)> rule) {
        _nextRule = std::move(rule);
    }

    bool loading() const { return _loading; }
    QString errorText() const { return _errorText; }
    bool seeking() const { return _seeking; }
    bool completed() const { return _completed; }
    bool completedBannerVisible() const { return _bannerVisible; }
    qint64 activeLessonId() const { return _activeLesson.id; }
    QString activeLessonTitle() const { return _activeLesson.title; }
    QString nextLessonTitle() const;
    double rate() const { return _rate; }
    bool resumeQuestionPending() const { return _resumeQuestionPending; }
    QObject* engineObject() const { return _engine; }
    MediaEngine* engine() const { return _engine; }
    bool playbackHeld() const { return _hold; }
    bool playerReleased() const { return _playerReleased; }
    QString activeSessionToken() const { return _activeToken; }
    std::optional<qint64> prefetchedLessonId() const;
    bool hasProxy() const { return _proxy != nullptr; }

    static QString clockText(int seconds);
    // The player's engine options in their order, with the failure rules.
    static void applyEngineOptions(MediaEngine& engine);

    // Page actions.
    Q_INVOKABLE void start();
    Q_INVOKABLE void answerResumeQuestion(int answer);
    Q_INVOKABLE void seekTo(qint64 positionMs); // the seek bar: plays afterwards
    Q_INVOKABLE void seekBy(int seconds);
    Q_INVOKABLE void setRate(double rate);
    Q_INVOKABLE void switchLesson(qint64 lessonId);
    Q_INVOKABLE void playNextLesson();
    Q_INVOKABLE void dismissCompletedBanner();
    Q_INVOKABLE void leavePlayer();

    // Awaitable forms of the same steps.
    QCoro::Task<void> runStart();
    QCoro::Task<void> seekAbsolute(qint64 positionMs, bool playAfterwards);
    QCoro::Task<void> switchLessonTask(qint64 lessonId);
    QCoro::Task<void> leavePlayerTask();
    QCoro::Task<void> shutdownForAppClose();

signals:
    void loadingChanged();
    void errorTextChanged();
    void seekingChanged();
    void completedChanged();
    void completedBannerVisibleChanged();
    void activeLessonChanged();
    void rateChanged();
    void resumeQuestionPendingChanged();
    // Ask the student whether to continue; answer with answerResumeQuestion.
    void resumeQuestionRequested(int seconds, const QString& title, const QString& body);
    // A short notice at the bottom of the window.
    void noticeRequested(const QString& text, int durationMs);
    // The service accepted the completion of this lesson (the page's onCompleted).
    void lessonCompleted(qint64 lessonId);
    // A lesson's media was opened: the watermark starts for it.
    void lessonStarted(qint64 lessonId);
    // Playback of the active lesson ended: the watermark timers stop.
    void lessonStopped();
    // The page should close now (leave finished, or the question was dismissed).
    void closeRequested();
    void resumeAnswered(int answer);

private:
    QCoro::Task<PlaybackSession> _acquireSessionForActiveLesson();
    QCoro::Task<PlaybackSession> _openSessionWithRetry();
    std::optional<PlaybackSession> _takePrefetchIfMatches(qint64 lessonId);
    void _holdPlaybackSession();
    void _releasePlaybackSession();
    QCoro::Task<void> _ping();
    QCoro::Task<std::optional<int>> _resolveResumeSeconds(int seconds);
    QCoro::Task<void> _markComplete();
    bool _isNearEndOfMedia() const;
    void _scheduleNextLessonPrefetch();
    std::optional<PlayerLesson> _resolveNextLesson() const;
    QCoro::Task<void> _prefetchLessonSession(PlayerLesson lesson);
    QCoro::Task<void> _pingPrefetch();
    void _clearPrefetchLocal(bool end);
    QCoro::Task<void> _teardown(bool clearPrefetch);

    void _applyEngineOptions();
    static bool _applyHwdecProperty(MediaEngine& engine);
    QCoro::Task<void> _openMediaAt(QString url, int seconds);
    QCoro::Task<void> _seekToResume(int seconds);
    QCoro::Task<void> _ensureFirstFrame(QString url, int seconds, quint64 generation);
    QCoro::Task<bool> _waitForUsableFrame(int limitMs);
    bool _hasVisibleVideo() const;
    bool _playbackIsAlive() const;
    QCoro::Task<void> _retryOpenMedia();
    void _releasePlayer();

    void _onEngineCompleted(bool completed);
    void _onEngineError(const QString& message);
    void _onEngineBuffering(bool buffering);

    void _setLoading(bool loading);
    void _setError(const QString& text);
    void _setSeeking(bool seeking);
    void _setCompleted(bool completed);
    void _setBanner(bool visible);
    std::optional<PlayerLesson> _lessonById(qint64 id) const;
    qint64 _nowMs() const { return _now ? _now() : QDateTime::currentMSecsSinceEpoch(); }

    PlaybackApi* _api;
    QPointer<MediaEngine> _engine;
    PlaybackTimings _t;
    std::function<qint64()> _now;
    std::function<std::optional<PlayerLesson>(qint64)> _nextRule;
    PlaybackShutdown::Hook _shutdownHook;

    QList<PlayerLesson> _lessons;
    PlayerLesson _activeLesson;
    std::optional<PlayerLesson> _nextLessonInput;
    bool _hasNextLessonHandler = false;
    std::optional<int> _seekSeconds;

    bool _open = true; // the page is shown (not left, not disposed)
    bool _leaving = false;
    quint64 _generation = 0; // one per opening sequence
    QString _activeToken;
    StreamProxyServer* _proxy = nullptr;
    QString _localUrl;
    QString _perFileOptions;
    int _resumePosition = 0;
    std::optional<qint64> _lastHeartbeatMs;
    bool _hold = false;
    bool _completed = false;
    bool _bannerVisible = false;
    bool _loading = true;
    QString _errorText;
    std::optional<PlaybackSession> _prefetched;
    std::optional<qint64> _prefetchedLessonId;
    QTimer _heartbeatTimer;
    QTimer _prefetchTimer;
    QTimer _prefetchHeartbeatTimer;
    std::optional<PlayerLesson> _prefetchTarget;
    bool _resumeQuestionPending = false;

    double _rate = 1.0;
    bool _seeking = false;
    struct PendingSeek {
        qint64 positionMs;
        bool playAfterwards;
    };
    std::optional<PendingSeek> _pendingSeek;
    bool _openRetried = false;
    bool _playerReleased = false;
};

} // namespace lms
