/*
 * Takes a player page from opening a lesson to leaving it. runStart gets a session, starts the
 * stream proxy, settles the start position and opens the media; a switch tears the old lesson down
 * and runs it again. These steps are coroutines, so a switch, a leave or destruction can come in
 * at a wait. _generation rises with each opening, switch, leave and app shutdown, and runStart
 * checks it together with _open after its waits, giving up once it is outdated. The other steps
 * check a QPointer before they touch members again.
 */
#include "playback_controller.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include "mpv_engine.h"
#include "player_log.h"
#include "player_texts.h"
#include "text/progress_format.h"

namespace lms {

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

PlaybackController::PlaybackController(PlaybackApi* api, MediaEngine* engine, QObject* parent)
    : QObject(parent), _api(api), _session(api), _opener(engine) {
    _session.setEngineState([this] { return _opener.snapshot(); });
    // Matched by position. The second and third hooks both return bool, so swapping them would
    // still compile.
    _opener.setHooks(EngineOpener::Hooks{
        [this] { return _session.ping(); },
        [this] { return _session.hasStream(); },
        [this] { return !_errorText.isEmpty(); },
        [this] { return _session.streamedBytes(); },
    });
    connect(&_opener, &EngineOpener::seekingChanged, this, &PlaybackController::seekingChanged);
    connect(&_opener, &EngineOpener::endReached, this, [this] { _markComplete(); });
    connect(&_opener, &EngineOpener::failed, this, &PlaybackController::_showFailure);
    connect(&_opener, &EngineOpener::recovered, this, [this] { _setError(QString()); });
    QPointer<PlaybackController> self(this);
    // Holds a QPointer rather than this, so a call made after the controller is gone completes
    // without doing anything.
    _shutdownHook = std::make_shared<std::function<QCoro::Task<void>()>>([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->shutdownForAppClose();
    });
    PlaybackShutdown::setActive(_shutdownHook);
}

PlaybackController* PlaybackController::createWithEngine(PlaybackApi* api, QObject* parent) {
    auto* engine = new MpvEngine();
    auto* controller = new PlaybackController(api, engine, parent);
    // The constructor takes no ownership, so the engine becomes a child here. ~QObject deletes
    // children after the controller's own members are destroyed, so the engine outlives _opener
    // and _session, which still use it while closing.
    engine->setParent(controller);
    return controller;
}

PlaybackController::~PlaybackController() {
    PlaybackShutdown::clearIfActive(_shutdownHook);
    _open = false;
    _session.close();
    _opener.detach();
    _opener.release();
    // The session keeper, destroyed next, stops the proxy and ends the
    // sessions it still holds.
}

// ---- inputs and small state -------------------------------------------------

void PlaybackController::setTimings(const PlaybackTimings& timings) {
    _session.setTimings(timings);
    _opener.setTimings(timings);
}

void PlaybackController::setClock(std::function<qint64()> msSinceEpoch) {
    _session.setClock(std::move(msSinceEpoch));
}

void PlaybackController::setLessons(const QList<PlayerLesson>& courseOrder) {
    _lessons.setCourseOrder(courseOrder);
}

void PlaybackController::setNextLessonRule(PlayerLessons::NextRule rule) {
    _lessons.setNextRule(std::move(rule));
}

void PlaybackController::setFirstLesson(const PlayerLesson& lesson) {
    _setActiveLesson(lesson);
}

void PlaybackController::setNextLesson(const std::optional<PlayerLesson>& lesson, bool hasNextLessonHandler) {
    _lessons.setNextInput(lesson);
    // The handler counts only together with a lesson: no lesson with a handler still gives false.
    // The signal below also notifies nextLessonTitle.
    _hasNextLessonHandler = lesson.has_value() && hasNextLessonHandler;
    emit activeLessonChanged();
}

void PlaybackController::setSeekSeconds(std::optional<int> seconds) {
    // Presence is what counts later, not the value: 0 means "start at the beginning without
    // asking", while an empty optional leaves the choice to the saved positions.
    _seekSeconds = seconds;
}

QString PlaybackController::nextLessonTitle() const {
    const auto next = _lessons.nextAfter(_activeLesson);
    return next ? next->title : QString();
}

QString PlaybackController::clockText(int seconds) {
    return ProgressFormat::clock(seconds);
}

void PlaybackController::_setActiveLesson(const PlayerLesson& lesson) {
    _activeLesson = lesson;
    // The keeper needs the id too: it refuses to prefetch the lesson that is already active.
    _session.setActiveLessonId(lesson.id);
    emit activeLessonChanged();
}

void PlaybackController::_setLoading(bool loading) {
    if (_loading != loading) {
        _loading = loading;
        emit loadingChanged();
    }
}

void PlaybackController::_setError(const QString& text) {
    if (_errorText != text) {
        _errorText = text;
        emit errorTextChanged();
    }
}

void PlaybackController::_showFailure(const QString& text) {
    // Nothing plays behind the error: no sound, no watch time.
    _opener.halt();
    _setLoading(false);
    _setError(text);
}

void PlaybackController::_setCompleted(bool completed) {
    if (_completed != completed) {
        _completed = completed;
        emit completedChanged();
    }
}

void PlaybackController::_setBanner(bool visible) {
    if (_bannerVisible != visible) {
        _bannerVisible = visible;
        emit completedBannerVisibleChanged();
    }
}

// ---- page actions -----------------------------------------------------------

void PlaybackController::start() {
    // Dropping a QCoro task does not cancel it. The coroutine runs at once up to its first wait
    // and then continues by itself, so runStart has to turn failures into page state; no caller
    // would see them.
    runStart();
}

void PlaybackController::answerResumeQuestion(int answer) {
    // One answer per question: a second click, or an answer when nothing was asked, is ignored.
    // The flag is cleared before resumeAnswered is emitted, so code resumed by the signal already
    // sees the question as closed.
    if (!_resumeQuestionPending)
        return;
    _resumeQuestionPending = false;
    emit resumeQuestionPendingChanged();
    emit resumeAnswered(answer);
}

void PlaybackController::seekTo(qint64 positionMs) {
    _opener.seekAbsolute(positionMs, true);
}

QCoro::Task<void> PlaybackController::seekAbsolute(qint64 positionMs, bool playAfterwards) {
    return _opener.seekAbsolute(positionMs, playAfterwards);
}

void PlaybackController::seekBy(int seconds) {
    _opener.seekBy(seconds);
}

void PlaybackController::setRate(double rate) {
    _opener.setRate(rate);
    emit rateChanged();
}

void PlaybackController::switchLesson(qint64 lessonId) {
    switchLessonTask(lessonId);
}

void PlaybackController::playNextLesson() {
    if (const auto next = _lessons.nextAfter(_activeLesson))
        switchLesson(next->id);
}

void PlaybackController::dismissCompletedBanner() {
    _setBanner(false);
}

void PlaybackController::leavePlayer() {
    leavePlayerTask();
}

// ---- opening sequence -------------------------------------------------------

QCoro::Task<void> PlaybackController::runStart() {
    QPointer<PlaybackController> self(this);
    const quint64 generation = ++_generation;
    // True while the controller exists, the page is open and no later step has raised the counter.
    // The QPointer is tested first because the other two conditions read members.
    auto current = [self, generation] { return self && self->_open && generation == self->_generation; };
    PlaybackApi* api = _api; // outlives the page
    if (!_api->playbackAllowed()) {
        _showFailure(text(PlayerText::kPlaybackDesktopOnly));
        co_return;
    }
    _opener.applyOptions();
    try {
        const PlaybackSession session = co_await _session.acquireSession(_activeLesson.id);
        if (!current()) {
            // Nobody will use it: end it rather than leave it open on the service.
            api->endPlayback(session.sessionToken);
            co_return;
        }
        const QString url = _session.startStream(session);
        _opener.useStream(url, session.isMpegTs);

        // Both tasks start here, before either is awaited, so they overlap: a 200 ms heartbeat and
        // a 300 ms warm-up take about 300 ms, not 500. The proxy and the active token they need
        // were set by startStream.
        auto heartbeat = _session.ping();
        auto warmUp = _session.warmUp();
        co_await std::move(heartbeat);
        if (!current())
            co_return;
        co_await std::move(warmUp);
        if (!current())
            co_return;
        _session.startHeartbeats();

        // An explicit seek wins, then the service's position if it is at least 1 second, then the
        // one stored with the lesson. Service 90 and lesson 75 give 90; service 0 and lesson 75
        // give 75; a seek of 0 gives 0 whatever the others say.
        int resume = 0;
        if (_seekSeconds)
            resume = *_seekSeconds;
        else if (session.resumeSeconds >= 1)
            resume = static_cast<int>(session.resumeSeconds);
        else
            resume = _activeLesson.resumeSeconds;
        const std::optional<int> resolved = co_await _resolveResumeSeconds(resume);
        if (!current())
            co_return;
        // Reached only when this opening is still current, so an empty result means the student
        // dismissed the question, and the page is left. A dismissal caused by a switch has already
        // returned above.
        if (!resolved) {
            leavePlayerTask();
            co_return;
        }

        // The question may have been open for a long time, so the last heartbeat's age is checked
        // again before the media opens.
        co_await _session.pingIfStale();
        if (!current())
            co_return;
        co_await _opener.openAt(*resolved);
        if (!current())
            co_return;

        emit lessonStarted(_activeLesson.id);
        _setLoading(false);
        const MediaState st = _opener.snapshot();
        playerInfo(QStringLiteral("playback UI ready w=%1 h=%2 playing=%3")
                       .arg(st.width)
                       .arg(st.height)
                       .arg(logBool(st.playing)));
        // Given the same check, so it can tell when this opening has been replaced.
        _opener.ensureFirstFrame(current);
        _session.schedulePrefetch(_lessons.nextAfter(_activeLesson));
    } catch (...) {
        const auto error = std::current_exception();
        // A failure of an abandoned opening must not cover the lesson that replaced it, and _api
        // cannot be read once the controller is gone.
        if (!current())
            co_return;
        _showFailure(_api->messageFor(error));
    }
}

// Gives the second to start at, or an empty optional when the question was dismissed. 0 is a real
// answer, so callers must test for presence, not for zero.
QCoro::Task<std::optional<int>> PlaybackController::_resolveResumeSeconds(int seconds) {
    if (_seekSeconds)
        co_return std::optional<int>(*_seekSeconds);
    if (seconds <= 0 || !_open)
        co_return std::optional<int>(0);
    QPointer<PlaybackController> self(this);
    _resumeQuestionPending = true;
    emit resumeQuestionPendingChanged();
    const QString body =
        text(PlayerText::kResumeBodyTemplate).replace(QStringLiteral("<clock>"), clockText(seconds));
    // The wait begins before the request is emitted, because a handler may answer straight away
    // and that signal would otherwise be missed. For the same reason the pending flag is already
    // set, as answerResumeQuestion ignores answers without it.
    auto answerTask = qCoro(this, &PlaybackController::resumeAnswered);
    emit resumeQuestionRequested(seconds, text(PlayerText::kResumeTitle), body);
    const int answer = co_await std::move(answerTask);
    if (!self)
        co_return std::nullopt;
    // With a saved position of 75, ResumeContinue gives 75 and ResumeFromStart gives 0; another
    // value, such as ResumeDismissed, falls through to the empty result.
    if (answer == ResumeContinue)
        co_return std::optional<int>(seconds);
    if (answer == ResumeFromStart)
        co_return std::optional<int>(0);
    co_return std::nullopt;
}

// ---- completion -------------------------------------------------------------

QCoro::Task<void> PlaybackController::_markComplete() {
    // An end reported during a seek does not count as watching to the end. _completed limits this
    // to once per lesson until a switch resets it.
    if (_completed || _opener.seeking())
        co_return;
    QPointer<PlaybackController> self(this);
    _setCompleted(true);
    // Copied before the wait, since a switch may replace _activeLesson while the service answers
    // and lessonCompleted must name the lesson that ended.
    const qint64 lessonId = _activeLesson.id;
    const bool accepted = co_await _session.completeLesson(lessonId);
    if (!self)
        co_return;
    if (accepted)
        emit lessonCompleted(lessonId);
    if (_open && _lessons.nextInput() && _hasNextLessonHandler)
        _setBanner(true);
}

// ---- switching, teardown, leaving -------------------------------------------

QCoro::Task<void> PlaybackController::switchLessonTask(qint64 lessonId) {
    const std::optional<PlayerLesson> target = _lessons.find(lessonId, _activeLesson);
    if (!target || target->id == _activeLesson.id || !target->hasVideo)
        co_return;
    if (!target->isUnlocked) {
        emit noticeRequested(text(PlayerText::kLockedNotice), 4000);
        co_return;
    }
    QPointer<PlaybackController> self(this);
    ++_generation; // the previous opening sequence stops at its next step
    // The counter was raised first. The waiting runStart therefore sees itself as outdated and
    // just returns; in the other order it could take the dismissal as the student's wish and leave
    // the page.
    if (_resumeQuestionPending)
        answerResumeQuestion(ResumeDismissed);
    _setLoading(true);
    _setError(QString());
    _setCompleted(false);
    _setBanner(false);
    // A start position belongs to the lesson it was given with.
    _seekSeconds.reset();
    _setActiveLesson(*target);
    // A prefetched session is kept only if it is for the target: with lesson 12 prefetched,
    // switching to 12 keeps it for acquireSession, while switching to 15 ends it. With nothing
    // prefetched the comparison is also true, which clears any planned prefetch.
    co_await _teardown(_session.prefetchedLessonId() != target->id);
    if (!self || !_open)
        co_return;
    runStart();
}

QCoro::Task<void> PlaybackController::_teardown(bool clearPrefetch) {
    emit lessonStopped();
    co_await _session.teardown(clearPrefetch, [this] { _opener.stopPlayback(); });
}

QCoro::Task<void> PlaybackController::leavePlayerTask() {
    // Leaving can be asked for by the page and by a dismissed question; only the first request
    // does the work.
    if (_leaving)
        co_return;
    _leaving = true;
    QPointer<PlaybackController> self(this);
    ++_generation;
    if (_resumeQuestionPending)
        answerResumeQuestion(ResumeDismissed);
    co_await _teardown(true);
    if (!self)
        co_return;
    _opener.release();
    // closeRequested comes last because its receiver may destroy the page; no member is read after
    // it.
    if (_open) {
        _open = false;
        _session.close();
        _opener.close();
        emit closeRequested();
    }
}

// Stops playback and ends the sessions like leaving does, but keeps _open as it is and does not
// ask the page to close.
QCoro::Task<void> PlaybackController::shutdownForAppClose() {
    QPointer<PlaybackController> self(this);
    ++_generation;
    if (_resumeQuestionPending)
        answerResumeQuestion(ResumeDismissed);
    co_await _teardown(true);
    if (self)
        _opener.release();
}

} // namespace lms
