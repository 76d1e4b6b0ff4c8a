#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

#include "engine_opener.h"
#include "engine_options.h"
#include "media_engine.h"
#include "playback_api.h"
#include "playback_session_keeper.h"
#include "playback_shutdown.h"
#include "playback_timings.h"
#include "player_lessons.h"

namespace lms {

// The non-visual half of the player page: what the page shows and the order
// of opening, switching and leaving. The service side lives in the
// PlaybackSessionKeeper, the engine side in the EngineOpener. The page draws
// its properties and calls its invokables.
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
    void setTimings(const PlaybackTimings& timings);
    void setClock(std::function<qint64()> msSinceEpoch);
    // Who gives the lesson after a given one (the course's rule); by default
    // the next lesson in course order.
    void setNextLessonRule(PlayerLessons::NextRule rule);

    bool loading() const { return _loading; }
    QString errorText() const { return _errorText; }
    bool seeking() const { return _opener.seeking(); }
    bool completed() const { return _completed; }
    bool completedBannerVisible() const { return _bannerVisible; }
    qint64 activeLessonId() const { return _activeLesson.id; }
    QString activeLessonTitle() const { return _activeLesson.title; }
    QString nextLessonTitle() const;
    double rate() const { return _opener.rate(); }
    bool resumeQuestionPending() const { return _resumeQuestionPending; }
    QObject* engineObject() const { return _opener.engine(); }
    MediaEngine* engine() const { return _opener.engine(); }
    bool playbackHeld() const { return _session.playbackHeld(); }
    bool playerReleased() const { return _opener.released(); }
    QString activeSessionToken() const { return _session.activeToken(); }
    std::optional<qint64> prefetchedLessonId() const { return _session.prefetchedLessonId(); }
    bool hasProxy() const { return _session.hasStream(); }
    const StreamProxyServer* streamProxy() const { return _session.stream(); }

    static QString clockText(int seconds);
    // The player's engine options in their order, with the failure rules.
    static void applyEngineOptions(MediaEngine& engine) { EngineOptions::apply(engine); }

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
    QCoro::Task<std::optional<int>> _resolveResumeSeconds(int seconds);
    QCoro::Task<void> _markComplete();
    QCoro::Task<void> _teardown(bool clearPrefetch);
    void _showFailure(const QString& text);
    void _setLoading(bool loading);
    void _setError(const QString& text);
    void _setCompleted(bool completed);
    void _setBanner(bool visible);
    void _setActiveLesson(const PlayerLesson& lesson);

    PlaybackApi* _api;
    PlaybackSessionKeeper _session;
    EngineOpener _opener;
    PlaybackShutdown::Hook _shutdownHook;

    PlayerLessons _lessons;
    PlayerLesson _activeLesson;
    bool _hasNextLessonHandler = false;
    std::optional<int> _seekSeconds;

    bool _open = true; // the page is shown (not left, not disposed)
    bool _leaving = false;
    quint64 _generation = 0; // one per opening sequence
    bool _completed = false;
    bool _bannerVisible = false;
    bool _loading = true;
    QString _errorText;
    bool _resumeQuestionPending = false;
};

} // namespace lms
