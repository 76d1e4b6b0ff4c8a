#include "playback_controller.h"

#include <QDateTime>
#include <QScopeGuard>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include "mpv_engine.h"
#include "player_log.h"
#include "player_texts.h"
#include "stream_proxy_server.h"
#include "text/progress_format.h"

namespace lms {

namespace {

QCoro::Task<void> pause(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Failure texts may name the request path, which carries the session token.
QString withoutSecret(QString text, const QString& secret) {
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("…"));
    return text;
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString hwdecValue() {
#if defined(Q_OS_WIN)
    return QStringLiteral("d3d11va");
#else
    return QStringLiteral("auto-safe"); // a hardware decoder when one works; never forced to software
#endif
}

} // namespace

PlaybackController::PlaybackController(PlaybackApi* api, MediaEngine* engine, QObject* parent)
    : QObject(parent), _api(api), _engine(engine) {
    _heartbeatTimer.setInterval(_t.heartbeatMs);
    connect(&_heartbeatTimer, &QTimer::timeout, this, [this] { _ping(); });
    _prefetchTimer.setSingleShot(true);
    connect(&_prefetchTimer, &QTimer::timeout, this, [this] {
        if (_prefetchTarget)
            _prefetchLessonSession(*_prefetchTarget);
    });
    connect(&_prefetchHeartbeatTimer, &QTimer::timeout, this, [this] { _pingPrefetch(); });
    if (_engine) {
        connect(_engine, &MediaEngine::completedChanged, this, &PlaybackController::_onEngineCompleted);
        connect(_engine, &MediaEngine::errorMessage, this, &PlaybackController::_onEngineError);
        connect(_engine, &MediaEngine::bufferingChanged, this, &PlaybackController::_onEngineBuffering);
    }
    QPointer<PlaybackController> self(this);
    _shutdownHook = std::make_shared<std::function<QCoro::Task<void>()>>([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->shutdownForAppClose();
    });
    PlaybackShutdown::setActive(_shutdownHook);
}

PlaybackController* PlaybackController::createWithEngine(PlaybackApi* api, QObject* parent) {
    auto* engine = new MpvEngine();
    auto* controller = new PlaybackController(api, engine, parent);
    engine->setParent(controller);
    return controller;
}

PlaybackController::~PlaybackController() {
    PlaybackShutdown::clearIfActive(_shutdownHook);
    _open = false;
    _releasePlaybackSession();
    _heartbeatTimer.stop();
    _prefetchTimer.stop();
    _prefetchHeartbeatTimer.stop();
    if (_engine)
        disconnect(_engine, nullptr, this, nullptr);
    const QString token = std::exchange(_activeToken, QString());
    StreamProxyServer* proxy = std::exchange(_proxy, nullptr);
    _releasePlayer();
    if (proxy) {
        proxy->stop();
        delete proxy;
    }
    // Sent without waiting: the repository outlives the page.
    if (!token.isEmpty())
        _api->endPlayback(token);
    if (_prefetched) {
        const QString prefetchToken = _prefetched->sessionToken;
        _prefetched.reset();
        _api->endPlayback(prefetchToken);
    }
}

// ---- inputs and small state -------------------------------------------------

void PlaybackController::setLessons(const QList<PlayerLesson>& courseOrder) {
    _lessons = courseOrder;
}

void PlaybackController::setFirstLesson(const PlayerLesson& lesson) {
    _activeLesson = lesson;
    emit activeLessonChanged();
}

void PlaybackController::setNextLesson(const std::optional<PlayerLesson>& lesson, bool hasNextLessonHandler) {
    _nextLessonInput = lesson;
    _hasNextLessonHandler = lesson.has_value() && hasNextLessonHandler;
    emit activeLessonChanged();
}

void PlaybackController::setSeekSeconds(std::optional<int> seconds) {
    _seekSeconds = seconds;
}

std::optional<qint64> PlaybackController::prefetchedLessonId() const {
    return _prefetched ? _prefetchedLessonId : std::nullopt;
}

QString PlaybackController::nextLessonTitle() const {
    const auto next = _resolveNextLesson();
    return next ? next->title : QString();
}

QString PlaybackController::clockText(int seconds) {
    return ProgressFormat::clock(seconds);
}

std::optional<PlayerLesson> PlaybackController::_lessonById(qint64 id) const {
    for (const PlayerLesson& lesson : _lessons)
        if (lesson.id == id)
            return lesson;
    if (_nextLessonInput && _nextLessonInput->id == id)
        return _nextLessonInput;
    if (_activeLesson.id == id)
        return _activeLesson;
    return std::nullopt;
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

void PlaybackController::_setSeeking(bool seeking) {
    if (_seeking != seeking) {
        _seeking = seeking;
        emit seekingChanged();
    }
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
    runStart();
}

void PlaybackController::answerResumeQuestion(int answer) {
    if (!_resumeQuestionPending)
        return;
    _resumeQuestionPending = false;
    emit resumeQuestionPendingChanged();
    emit resumeAnswered(answer);
}

void PlaybackController::seekTo(qint64 positionMs) {
    seekAbsolute(positionMs, true);
}

void PlaybackController::seekBy(int seconds) {
    if (!_engine)
        return;
    const qint64 target = std::max<qint64>(0, _engine->state().positionMs + seconds * 1000LL);
    seekAbsolute(target, true);
}

void PlaybackController::setRate(double rate) {
    _rate = rate;
    if (_engine && !_playerReleased)
        _engine->setRate(rate);
    emit rateChanged();
}

void PlaybackController::switchLesson(qint64 lessonId) {
    switchLessonTask(lessonId);
}

void PlaybackController::playNextLesson() {
    if (const auto next = _resolveNextLesson())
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
    auto current = [&] { return self && _open && generation == _generation; };
    if (!_api->playbackAllowed()) {
        _setLoading(false);
        _setError(text(PlayerText::kPlaybackDesktopOnly));
        co_return;
    }
    _applyEngineOptions();
    try {
        const PlaybackSession session = co_await _acquireSessionForActiveLesson();
        if (!current()) {
            // Nobody will use it: end it rather than leave it open on the service.
            _api->endPlayback(session.sessionToken);
            co_return;
        }
        _activeToken = session.sessionToken;
        playerLog(QStringLiteral("playback session ok lesson=%1 mpegts=%2 len=%3 url=%4")
                      .arg(_activeLesson.id)
                      .arg(boolText(session.isMpegTs))
                      .arg(session.streamLength())
                      .arg(redactMediaUrl(session.mediaUrl, session.sessionToken)));

        _proxy = new StreamProxyServer(
            StreamSource{QUrl(session.mediaUrl), session.streamLength(), session.isMpegTs},
            _api->streamAuth(), this);
        const QString url = _proxy->start();
        _holdPlaybackSession();
        _localUrl = url;
        _openRetried = false;
        playerLog(QStringLiteral("proxy ready %1").arg(_proxy->redactedUrl()));

        // The container hint applies to this file only; set for the whole
        // engine it would stick and break the next MP4 lesson.
        _perFileOptions = session.isMpegTs ? QStringLiteral("demuxer-lavf-format=mpegts") : QString();
        if (_engine && !_playerReleased)
            _engine->stop();

        auto heartbeat = _ping();
        auto warmUp = _proxy->warmUp();
        co_await std::move(heartbeat);
        if (!current())
            co_return;
        co_await std::move(warmUp);
        if (!current())
            co_return;

        _heartbeatTimer.setInterval(_t.heartbeatMs);
        _heartbeatTimer.start();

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
        if (!resolved) {
            leavePlayerTask();
            co_return;
        }

        if (!_lastHeartbeatMs || _nowMs() - *_lastHeartbeatMs > _t.heartbeatStaleMs) {
            co_await _ping();
            if (!current())
                co_return;
        }

        playerLog(QStringLiteral("opening media resume=%1").arg(*resolved));
        _resumePosition = *resolved;
        co_await _openMediaAt(url, *resolved);
        if (!current())
            co_return;

        emit lessonStarted(_activeLesson.id);
        _setLoading(false);
        const MediaState st = _engine ? _engine->state() : MediaState{};
        playerLog(QStringLiteral("playback UI ready w=%1 h=%2 playing=%3")
                      .arg(st.width)
                      .arg(st.height)
                      .arg(boolText(st.playing)));
        _ensureFirstFrame(url, *resolved, generation);
        _scheduleNextLessonPrefetch();
    } catch (...) {
        const auto error = std::current_exception();
        if (!current())
            co_return;
        _setLoading(false);
        _setError(_api->messageFor(error));
    }
}

QCoro::Task<PlaybackSession> PlaybackController::_acquireSessionForActiveLesson() {
    if (auto prefetched = _takePrefetchIfMatches(_activeLesson.id)) {
        playerLog(QStringLiteral("using prefetched session lesson=%1").arg(_activeLesson.id));
        co_return PlaybackSession(*prefetched);
    }
    co_return co_await _openSessionWithRetry();
}

QCoro::Task<PlaybackSession> PlaybackController::_openSessionWithRetry() {
    QPointer<PlaybackController> self(this);
    const qint64 lessonId = _activeLesson.id;
    PlaybackApi* api = _api;
    const int retryMs = _t.startRetryMs;
    try {
        co_return co_await api->startPlayback(lessonId, false);
    } catch (...) {
    }
    co_await pause(retryMs);
    if (!self)
        throw std::runtime_error("player closed");
    co_return co_await api->startPlayback(lessonId, false);
}

std::optional<PlaybackSession> PlaybackController::_takePrefetchIfMatches(qint64 lessonId) {
    if (!_prefetched || _prefetchedLessonId != lessonId)
        return std::nullopt;
    PlaybackSession session = *_prefetched;
    _clearPrefetchLocal(false);
    if (session.expiresAt.isValid() &&
        session.expiresAt.toUTC() < QDateTime::fromMSecsSinceEpoch(_nowMs(), Qt::UTC)) {
        _api->endPlayback(session.sessionToken);
        return std::nullopt;
    }
    return session;
}

void PlaybackController::_holdPlaybackSession() {
    if (_hold)
        return;
    _hold = true;
    _api->beginPlaybackActivity();
}

void PlaybackController::_releasePlaybackSession() {
    if (!_hold)
        return;
    _hold = false;
    _api->endPlaybackActivity();
}

QCoro::Task<void> PlaybackController::_ping() {
    if (_activeToken.isEmpty())
        co_return;
    QPointer<PlaybackController> self(this);
    const MediaState st = _engine && !_playerReleased ? _engine->state() : MediaState{};
    const qint64 now = _nowMs();
    int played = 0;
    if (st.playing && _lastHeartbeatMs)
        played = static_cast<int>(std::clamp<qint64>((now - *_lastHeartbeatMs) / 1000, 0, 20));
    _lastHeartbeatMs = now;
    const QString token = _activeToken;
    try {
        co_await _api->heartbeat(token, static_cast<int>(st.positionMs / 1000), played, st.playing);
    } catch (const std::exception& e) {
        if (self)
            playerLog(QStringLiteral("heartbeat failed: %1")
                          .arg(withoutSecret(QString::fromUtf8(e.what()), token)));
    }
}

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
    auto answerTask = qCoro(this, &PlaybackController::resumeAnswered);
    emit resumeQuestionRequested(seconds, text(PlayerText::kResumeTitle), body);
    const int answer = co_await std::move(answerTask);
    if (!self)
        co_return std::nullopt;
    if (answer == ResumeContinue)
        co_return std::optional<int>(seconds);
    if (answer == ResumeFromStart)
        co_return std::optional<int>(0);
    co_return std::nullopt;
}

// ---- completion -------------------------------------------------------------

bool PlaybackController::_isNearEndOfMedia() const {
    if (!_engine)
        return false;
    const MediaState st = _engine->state();
    return st.durationMs >= 1000 && st.durationMs - st.positionMs <= 3000;
}

void PlaybackController::_onEngineCompleted(bool completed) {
    if (completed && !_seeking && _isNearEndOfMedia())
        _markComplete();
}

QCoro::Task<void> PlaybackController::_markComplete() {
    if (_completed || _seeking)
        co_return;
    QPointer<PlaybackController> self(this);
    _setCompleted(true);
    const qint64 lessonId = _activeLesson.id;
    try {
        co_await _api->completeLesson(lessonId);
        if (self)
            emit lessonCompleted(lessonId);
    } catch (...) {
    }
    if (!self || !_open)
        co_return;
    if (_nextLessonInput && _hasNextLessonHandler)
        _setBanner(true);
}

// ---- prefetch ---------------------------------------------------------------

std::optional<PlayerLesson> PlaybackController::_resolveNextLesson() const {
    std::optional<PlayerLesson> next;
    if (_nextRule) {
        next = _nextRule(_activeLesson.id);
    } else {
        for (qsizetype i = 0; i + 1 < _lessons.size(); ++i)
            if (_lessons[i].id == _activeLesson.id) {
                next = _lessons[i + 1];
                break;
            }
    }
    return next ? next : _nextLessonInput;
}

void PlaybackController::_scheduleNextLessonPrefetch() {
    _prefetchTimer.stop();
    const auto next = _resolveNextLesson();
    if (!next || !next->hasVideo || !next->isUnlocked)
        return;
    if (_prefetched && _prefetchedLessonId == next->id)
        return;
    _prefetchTarget = next;
    _prefetchTimer.setInterval(_t.prefetchDelayMs);
    _prefetchTimer.start();
}

QCoro::Task<void> PlaybackController::_prefetchLessonSession(PlayerLesson lesson) {
    if (!_open || lesson.id == _activeLesson.id || !lesson.hasVideo || !lesson.isUnlocked)
        co_return;
    if (_prefetched && _prefetchedLessonId == lesson.id)
        co_return;
    QPointer<PlaybackController> self(this);
    PlaybackApi* api = _api;
    try {
        const PlaybackSession session = co_await api->startPlayback(lesson.id, true);
        if (!self || !_open || lesson.id == _activeLesson.id) {
            api->endPlayback(session.sessionToken);
            co_return;
        }
        _clearPrefetchLocal(true);
        _prefetched = session;
        _prefetchedLessonId = lesson.id;
        _prefetchHeartbeatTimer.setInterval(_t.prefetchHeartbeatMs);
        _prefetchHeartbeatTimer.start();
        playerLog(QStringLiteral("prefetched next lesson=%1").arg(lesson.id));
    } catch (const std::exception& e) {
        if (self)
            playerLog(QStringLiteral("prefetch failed lesson=%1: %2")
                          .arg(lesson.id)
                          .arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> PlaybackController::_pingPrefetch() {
    if (!_prefetched)
        co_return;
    QPointer<PlaybackController> self(this);
    const QString token = _prefetched->sessionToken;
    try {
        co_await _api->heartbeat(token, 0, 0, false);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        playerLog(QStringLiteral("prefetch heartbeat failed: %1")
                      .arg(withoutSecret(QString::fromUtf8(e.what()), token)));
        if (_prefetched && _prefetched->sessionToken == token)
            _clearPrefetchLocal(false);
    }
}

void PlaybackController::_clearPrefetchLocal(bool end) {
    _prefetchTimer.stop();
    _prefetchHeartbeatTimer.stop();
    const std::optional<PlaybackSession> session = std::exchange(_prefetched, std::nullopt);
    const std::optional<qint64> lessonId = std::exchange(_prefetchedLessonId, std::nullopt);
    if (end && session) {
        _api->endPlayback(session->sessionToken);
        playerLog(QStringLiteral("ended prefetch lesson=%1").arg(lessonId.value_or(0)));
    }
}

// ---- switching, teardown, leaving -------------------------------------------

QCoro::Task<void> PlaybackController::switchLessonTask(qint64 lessonId) {
    const std::optional<PlayerLesson> target = _lessonById(lessonId);
    if (!target || target->id == _activeLesson.id || !target->hasVideo)
        co_return;
    if (!target->isUnlocked) {
        emit noticeRequested(text(PlayerText::kLockedNotice), 4000);
        co_return;
    }
    QPointer<PlaybackController> self(this);
    ++_generation; // the previous opening sequence stops at its next step
    if (_resumeQuestionPending)
        answerResumeQuestion(ResumeDismissed);
    _setLoading(true);
    _setError(QString());
    _setCompleted(false);
    _setBanner(false);
    _activeLesson = *target;
    // A start position belongs to the lesson it was given with.
    _seekSeconds.reset();
    emit activeLessonChanged();
    const bool keepPrefetch = _prefetched && _prefetchedLessonId == target->id;
    co_await _teardown(!keepPrefetch);
    if (!self || !_open)
        co_return;
    runStart();
}

QCoro::Task<void> PlaybackController::_teardown(bool clearPrefetch) {
    _releasePlaybackSession();
    if (clearPrefetch) {
        _clearPrefetchLocal(true);
    } else {
        _prefetchTimer.stop();
        _prefetchHeartbeatTimer.stop();
    }
    _heartbeatTimer.stop();
    emit lessonStopped();
    const QString token = std::exchange(_activeToken, QString());
    StreamProxyServer* proxy = std::exchange(_proxy, nullptr);
    _lastHeartbeatMs.reset();
    if (_engine && !_playerReleased) {
        _engine->pause();
        _engine->stop();
    }
    if (proxy) {
        proxy->stop();
        proxy->deleteLater();
    }
    if (!token.isEmpty())
        co_await _api->endPlayback(token);
}

QCoro::Task<void> PlaybackController::leavePlayerTask() {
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
    _releasePlayer();
    if (_open) {
        _open = false;
        emit closeRequested();
    }
}

QCoro::Task<void> PlaybackController::shutdownForAppClose() {
    QPointer<PlaybackController> self(this);
    ++_generation;
    if (_resumeQuestionPending)
        answerResumeQuestion(ResumeDismissed);
    co_await _teardown(true);
    if (self)
        _releasePlayer();
}

// ---- engine -----------------------------------------------------------------

void PlaybackController::_applyEngineOptions() {
    if (_engine && !_playerReleased)
        applyEngineOptions(*_engine);
}

void PlaybackController::applyEngineOptions(MediaEngine& engine) {
    using namespace EngineProperty;
    const QList<std::pair<const char*, const char*>> core = {
        {Cache, "no"},
        {DemuxerMaxBytes, EngineValue::DemuxerMaxBytes},
        {DemuxerReadaheadSecs, "1.5"},
        {DemuxerLavfProbesize, "262144"},
        {DemuxerLavfAnalyzeduration, "0.5"},
        {ForceSeekable, "yes"},
        {HrSeek, "no"},
        {HrSeekFramedrop, "yes"},
        {DemuxerSeekableCache, "yes"},
        {StreamBufferSize, "1048576"},
        {VideoSync, "display-vdrop"},
        {Framedrop, "decoder"},
    };
    for (const auto& [name, value] : core)
        if (!engine.setOption(QString::fromLatin1(name), QString::fromLatin1(value)))
            return; // the lesson still opens with what was set
    const QList<std::pair<const char*, const char*>> scaling = {
        {Scale, "bilinear"}, {Cscale, "bilinear"}, {Dither, "no"}, {Deband, "no"}};
    for (const auto& [name, value] : scaling)
        if (!engine.setOption(QString::fromLatin1(name), QString::fromLatin1(value)))
            break;
    _applyHwdecProperty(engine);
}

bool PlaybackController::_applyHwdecProperty(MediaEngine& engine) {
    if (!engine.setOption(QString::fromLatin1(EngineProperty::Hwdec), hwdecValue()))
        return false;
    engine.setOption(QString::fromLatin1(EngineProperty::HwdecCodecs), QStringLiteral("h264,hevc,av1,vp9"));
    engine.setOption(QString::fromLatin1(EngineProperty::VideoOutputLevels), QStringLiteral("full"));
    return true;
}

QCoro::Task<void> PlaybackController::_openMediaAt(QString url, int seconds) {
    if (!_engine || _playerReleased)
        throw std::runtime_error("player released");
    if (!_engine->open(url, seconds < 1, _perFileOptions))
        throw std::runtime_error("Failed to open media.");
    _engine->setRate(_rate);
    if (seconds > 0) {
        QPointer<PlaybackController> self(this);
        co_await _seekToResume(seconds);
        if (!self || !_engine || _playerReleased)
            co_return;
        _engine->play();
    }
}

QCoro::Task<void> PlaybackController::_seekToResume(int seconds) {
    QPointer<PlaybackController> self(this);
    if (_engine && _engine->state().durationMs < 1) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < _t.durationWaitMs) {
            co_await pause(std::min(50, _t.durationWaitMs));
            if (!self || !_engine)
                co_return;
            if (_engine->state().durationMs > 0)
                break;
        }
    }
    co_await seekAbsolute(seconds * 1000LL, false);
}

QCoro::Task<void> PlaybackController::seekAbsolute(qint64 positionMs, bool playAfterwards) {
    const qint64 target = std::max<qint64>(0, positionMs);
    if (_seeking) {
        _pendingSeek = PendingSeek{target, playAfterwards};
        co_return;
    }
    if (!_engine || _playerReleased)
        co_return;
    QPointer<PlaybackController> self(this);
    QPointer<MediaEngine> engine = _engine;
    _setSeeking(true);
    _pendingSeek.reset();
    const bool wasPlaying = engine->state().playing;
    if (wasPlaying)
        engine->pause();
    const auto limit = std::chrono::milliseconds(_t.seekLimitMs);
    const bool landed = co_await engine->seek(target, limit);
    if (!self)
        co_return;
    if (landed) {
        co_await pause(_t.seekSettleMs);
        if (!self)
            co_return;
        if (engine && std::abs((engine->state().positionMs - target) / 1000) > 2) {
            co_await engine->seek(target, limit);
            if (!self)
                co_return;
        }
    }
    // Played also when a seek failed or timed out.
    if (engine && !_playerReleased && (playAfterwards || wasPlaying))
        engine->play();
    co_await pause(_t.seekTailMs);
    if (!self)
        co_return;
    _setSeeking(false);
    if (const auto pending = std::exchange(_pendingSeek, std::nullopt)) {
        co_await seekAbsolute(pending->positionMs, pending->playAfterwards);
        co_return;
    }
    // The end may have been reached while the seek was still settling; its
    // notification was held back then and will not come again.
    if (engine && !_playerReleased && engine->state().completed)
        _onEngineCompleted(true);
}

void PlaybackController::_onEngineError(const QString& message) {
    playerLog(QStringLiteral("error: %1").arg(message));
    if (!_open || message.trimmed().isEmpty())
        return;
    if (message.contains(QLatin1String("Failed to open")) && !_openRetried && !_localUrl.isEmpty()) {
        _openRetried = true;
        _retryOpenMedia();
        return;
    }
    _setLoading(false);
    _setError(text(PlayerText::kPlaybackErrorPrefix) + message);
}

void PlaybackController::_onEngineBuffering(bool buffering) {
    const MediaState st = _engine ? _engine->state() : MediaState{};
    playerLog(QStringLiteral("player buffering=%1 pos=%2 w=%3 h=%4")
                  .arg(boolText(buffering))
                  .arg(st.positionMs)
                  .arg(st.width)
                  .arg(st.height));
}

QCoro::Task<void> PlaybackController::_retryOpenMedia() {
    if (_localUrl.isEmpty() || !_open || !_proxy) {
        if (_open) {
            _setLoading(false);
            _setError(text(PlayerText::kPlaybackErrorPrefix) + QStringLiteral("Failed to open media."));
        }
        co_return;
    }
    QPointer<PlaybackController> self(this);
    const QString url = _localUrl;
    playerLog(QStringLiteral("retrying media open %1").arg(redactStreamUrl(url)));
    QString failure;
    try {
        co_await _ping();
        if (!self)
            co_return;
        co_await pause(_t.retryOpenPauseMs);
        if (!self)
            co_return;
        if (_engine && !_playerReleased)
            _engine->stop();
        co_await _openMediaAt(url, _resumePosition);
        if (!self)
            co_return;
        if (!_errorText.isEmpty())
            _setError(QString());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || failure.isEmpty())
        co_return;
    playerLog(QStringLiteral("retry open failed: %1").arg(failure));
    _setLoading(false);
    _setError(text(PlayerText::kPlaybackErrorPrefix) + failure);
}

bool PlaybackController::_hasVisibleVideo() const {
    if (!_engine)
        return false;
    const MediaState st = _engine->state();
    return st.width >= 1 && st.height >= 1;
}

bool PlaybackController::_playbackIsAlive() const {
    if (!_engine)
        return false;
    const MediaState st = _engine->state();
    return st.playing || st.buffering || st.positionMs > 400;
}

QCoro::Task<bool> PlaybackController::_waitForUsableFrame(int limitMs) {
    QPointer<PlaybackController> self(this);
    QPointer<MediaEngine> engine = _engine;
    auto rendered = std::make_shared<bool>(engine && engine->state().frameRendered);
    QMetaObject::Connection conn;
    if (engine)
        conn = connect(engine, &MediaEngine::frameRendered, this, [rendered] { *rendered = true; });
    auto cleanup = qScopeGuard([conn] { QObject::disconnect(conn); });
    QElapsedTimer clock;
    clock.start();
    qint64 deadline = limitMs;
    int resets = 0;
    auto usable = [&](const MediaState& st) {
        return st.width > 0 && st.height > 0 && (st.playing || st.buffering || st.positionMs > 200);
    };
    while (clock.elapsed() < deadline) {
        if (!self || !_open || !engine)
            co_return false;
        if (*rendered)
            co_return true;
        const MediaState st = engine->state();
        if (usable(st))
            co_return true;
        if (st.buffering && resets < 6) {
            deadline = clock.elapsed() + _t.bufferingExtensionMs;
            ++resets;
        }
        co_await pause(_t.framePollMs);
    }
    if (!self || !engine)
        co_return false;
    co_return *rendered || usable(engine->state());
}

QCoro::Task<void> PlaybackController::_ensureFirstFrame(QString url, int seconds, quint64 generation) {
    QPointer<PlaybackController> self(this);
    auto current = [&] { return self && generation == _generation; };
    if (co_await _waitForUsableFrame(_t.firstFrameLimitMs)) {
        if (current()) {
            const MediaState st = _engine->state();
            playerLog(
                QStringLiteral("first video frame ready hw=true w=%1 h=%2").arg(st.width).arg(st.height));
        }
        co_return;
    }
    if (!current())
        co_return;
    {
        const MediaState st = _engine ? _engine->state() : MediaState{};
        playerLog(QStringLiteral("first frame not confirmed w=%1 playing=%2 buffering=%3")
                      .arg(st.width)
                      .arg(boolText(st.playing))
                      .arg(boolText(st.buffering)));
    }
    if (!_open || _activeToken.isEmpty() || !_errorText.isEmpty())
        co_return;
    if (_hasVisibleVideo() || _playbackIsAlive()) {
        playerLog(QStringLiteral("keeping hardware render (playback already alive)"));
        co_return;
    }
    playerLog(QStringLiteral("slow start — reopening on hardware (software decode disabled)"));
    QString failure;
    try {
        co_await _ping();
        if (!current())
            co_return;
        if (_engine && !_playerReleased)
            _engine->stop();
        co_await pause(_t.reopenPauseMs);
        if (!current())
            co_return;
        co_await _openMediaAt(url, seconds);
        if (!current())
            co_return;
        const bool ok = co_await _waitForUsableFrame(_t.reopenFrameLimitMs);
        if (!current())
            co_return;
        if (ok || _hasVisibleVideo() || _playbackIsAlive()) {
            playerLog(QStringLiteral("first video frame rendered after hardware reopen"));
            co_return;
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!current())
        co_return;
    if (!failure.isEmpty())
        playerLog(QStringLiteral("hardware reopen failed: %1").arg(failure));
    if (_open && _errorText.isEmpty() && !_hasVisibleVideo() && !_playbackIsAlive()) {
        _setLoading(false);
        _setError(text(PlayerText::kNoPicture));
    }
}

void PlaybackController::_releasePlayer() {
    if (_playerReleased)
        return;
    _playerReleased = true;
    if (!_engine)
        return;
    _engine->pause();
    _engine->stop();
    _engine->dispose();
}

} // namespace lms
