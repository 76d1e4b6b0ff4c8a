/*
 * Drives the media engine through one stream at a time: opens it at a given second, seeks, and
 * reopens it after a failed open, a stall or a missing picture. useStream() sets the URL and
 * clears the per-stream flags, openAt() opens it and starts the stall watch, and
 * ensureFirstFrame() waits for a picture. The three recovery paths share _openMediaAt() and report
 * defeat through failed(). The work runs in coroutines, and during a wait the object may be
 * destroyed, halted or given another stream, so a QPointer to itself is tested before members are
 * used again.
 */
#include "engine_opener.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include "engine_options.h"
#include "player_log.h"
#include "player_texts.h"

namespace lms {

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

// The stall clock runs for the object's whole life and gives _checkStall() its time base. The
// timer is only connected here; _startStallWatch() starts it once a stream is open.
EngineOpener::EngineOpener(MediaEngine* engine, QObject* parent) : QObject(parent), _engine(engine) {
    _stallClock.start();
    connect(&_stallTimer, &QTimer::timeout, this, &EngineOpener::_checkStall);
    if (_engine) {
        connect(_engine, &MediaEngine::completedChanged, this, &EngineOpener::_onEngineCompleted);
        connect(_engine, &MediaEngine::errorMessage, this, &EngineOpener::_onEngineError);
        connect(_engine, &MediaEngine::bufferingChanged, this, &EngineOpener::_onEngineBuffering);
    }
}

// Clearing _open also ends a running _waitForUsableFrame() at its next poll. The disconnect
// removes every connection from the engine to this object, including the one such a wait has made.
void EngineOpener::detach() {
    _open = false;
    _stallTimer.stop();
    if (_engine)
        disconnect(_engine, nullptr, this, nullptr);
}

MediaState EngineOpener::snapshot() const {
    return _engine && !_released ? _engine->state() : MediaState{};
}

void EngineOpener::applyOptions() {
    if (_engine && !_released)
        EngineOptions::apply(*_engine);
}

// ---- opening ----------------------------------------------------------------

void EngineOpener::useStream(const QString& url, bool isMpegTs) {
    // The retry flags belong to one stream, so they are cleared together with the change of URL.
    // This is the only place that lifts _halted; until then _mayPlay() stays false after an error.
    _localUrl = url;
    _openRetried = false;
    _halted = false;
    _stallReopened = false;
    _stallTimer.stop();
    // The container hint applies to this file only; set for the whole engine
    // it would stick and break the next MP4 lesson.
    _perFileOptions = isMpegTs ? EngineOptions::mpegTsFileOption() : QString();
    if (_engine && !_released)
        _engine->stop();
}

// An exception from _openMediaAt() passes on to the awaiting caller, and the stall watch is then
// not started.
QCoro::Task<void> EngineOpener::openAt(int seconds) {
    playerInfo(QStringLiteral("opening media resume=%1").arg(seconds));
    // Stored before the wait because _retryOpenMedia() and ensureFirstFrame() reopen at this
    // position.
    _resumePosition = seconds;
    QPointer<EngineOpener> self(this);
    co_await _openMediaAt(_localUrl, seconds);
    if (self)
        _startStallWatch();
}

// Throws when the engine is gone, released or refuses the URL; the recovery paths catch this and
// turn it into failed() or a log line. The URL is taken by value so that it outlives the waits
// even if _localUrl changes.
QCoro::Task<void> EngineOpener::_openMediaAt(QString url, int seconds) {
    if (!_engine || _released)
        throw std::runtime_error("player released");
    // From second 0 the engine plays at once. With a resume position it opens paused, so the
    // beginning is not heard before the seek; play() follows below.
    if (!_engine->open(url, seconds < 1, _perFileOptions))
        throw std::runtime_error("Failed to open media.");
    // Set again on each open, so a rate chosen before the open or for an earlier stream carries
    // over.
    _engine->setRate(_rate);
    if (seconds > 0) {
        QPointer<EngineOpener> self(this);
        co_await _seekToResume(seconds);
        // The seek takes time, and an error may have halted playback meanwhile; starting the
        // engine then would give sound behind the error.
        if (!self || !_mayPlay())
            co_return;
        _engine->play();
    }
}

// Waits for the engine to know the duration before it seeks, polling at most every 50 ms. If
// durationWaitMs passes without one, the seek is tried anyway.
QCoro::Task<void> EngineOpener::_seekToResume(int seconds) {
    QPointer<EngineOpener> self(this);
    if (_engine && _engine->state().durationMs < 1) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < _t.durationWaitMs) {
            co_await waitMs(std::min(50, _t.durationWaitMs));
            if (!self || !_engine)
                co_return;
            if (_engine->state().durationMs > 0)
                break;
        }
    }
    // The LL suffix makes the product 64-bit. False leaves starting the playback to
    // _openMediaAt().
    co_await seekAbsolute(seconds * 1000LL, false);
}

void EngineOpener::setRate(double rate) {
    _rate = rate;
    if (_engine && !_released)
        _engine->setRate(rate);
}

void EngineOpener::stopPlayback() {
    _stallTimer.stop();
    if (_engine && !_released) {
        _engine->pause();
        _engine->stop();
    }
}

// The flag stops more than the present sound: a running seek asks _mayPlay() before it resumes,
// and the reopen coroutines test _halted after their pauses. The waiting seek is dropped so that
// it does not start afterwards.
void EngineOpener::halt() {
    _halted = true;
    _stallTimer.stop();
    _pendingSeek.reset();
    if (_engine && !_released)
        _engine->pause();
}

void EngineOpener::release() {
    if (_released)
        return;
    // Set before the engine is touched, so a second or nested call returns at once and the other
    // methods already see the engine as released.
    _released = true;
    _stallTimer.stop();
    if (!_engine)
        return;
    _engine->pause();
    _engine->stop();
    _engine->dispose();
}

// ---- seeking ----------------------------------------------------------------

void EngineOpener::_setSeeking(bool seeking) {
    if (_seeking != seeking) {
        _seeking = seeking;
        emit seekingChanged();
    }
}

void EngineOpener::seekBy(int seconds) {
    if (!_engine)
        return;
    // A jump back past the start lands on 0: at 4000 ms, -10 seconds gives -6000, which becomes 0.
    // There is no upper bound here.
    const qint64 target = std::max<qint64>(0, _engine->state().positionMs + seconds * 1000LL);
    seekAbsolute(target, true);
}

// Runs one seek at a time. A request made during a seek only replaces _pendingSeek, so of several
// quick ones just the last is carried out when the current one ends. Such a call returns at once,
// before its seek has happened.
QCoro::Task<void> EngineOpener::seekAbsolute(qint64 positionMs, bool playAfterwards) {
    const qint64 target = std::max<qint64>(0, positionMs);
    if (_seeking) {
        _pendingSeek = PendingSeek{target, playAfterwards};
        co_return;
    }
    if (!_engine || _released)
        co_return;
    QPointer<EngineOpener> self(this);
    QPointer<MediaEngine> engine = _engine;
    _setSeeking(true);
    _pendingSeek.reset();
    // Remembered before the pause, so a seek during playback goes on playing even when
    // playAfterwards is false.
    const bool wasPlaying = engine->state().playing;
    if (wasPlaying)
        engine->pause();
    const auto limit = std::chrono::milliseconds(_t.seekLimitMs);
    const bool landed = co_await engine->seek(target, limit);
    if (!self)
        co_return;
    if (landed) {
        co_await waitMs(_t.seekSettleMs);
        if (!self)
            co_return;
        // The engine may land elsewhere, so the position is checked after settling and the seek
        // repeated once. The division drops the fraction: 2999 ms off counts as 2 and passes, 3000
        // ms counts as 3 and seeks again.
        if (engine && std::abs((engine->state().positionMs - target) / 1000) > 2) {
            co_await engine->seek(target, limit);
            if (!self)
                co_return;
        }
    }
    // Played also when a seek failed or timed out.
    if (engine && _mayPlay() && (playAfterwards || wasPlaying))
        engine->play();
    co_await waitMs(_t.seekTailMs);
    if (!self)
        co_return;
    // Must be cleared before the pending seek starts, or that call would find _seeking set and
    // merely queue itself again.
    _setSeeking(false);
    if (const auto pending = std::exchange(_pendingSeek, std::nullopt)) {
        co_await seekAbsolute(pending->positionMs, pending->playAfterwards);
        co_return;
    }
    // The end may have been reached while the seek was still settling; its
    // notification was held back then and will not come again.
    if (engine && !_released && engine->state().completed)
        _onEngineCompleted(true);
}

// ---- engine notifications ---------------------------------------------------

bool EngineOpener::_isNearEndOfMedia() const {
    if (!_engine)
        return false;
    const MediaState st = _engine->state();
    return st.durationMs >= 1000 && st.durationMs - st.positionMs <= 3000;
}

// A completion far from the end is not reported as the end; _checkStall() treats it as a stream
// cut short.
void EngineOpener::_onEngineCompleted(bool completed) {
    if (completed && !_seeking && _isNearEndOfMedia())
        emit endReached();
}

void EngineOpener::_onEngineError(const QString& message) {
    playerWarning(QStringLiteral("error: %1").arg(message));
    if (!_open || _halted || message.trimmed().isEmpty())
        return;
    // Only the first open failure of a stream is retried silently. The flag is set before the
    // retry starts, so a failure of the retry itself reaches failed().
    if (message.contains(QLatin1String("Failed to open")) && !_openRetried && !_localUrl.isEmpty()) {
        _openRetried = true;
        _retryOpenMedia();
        return;
    }
    emit failed(PlayerText::playbackError(message));
}

void EngineOpener::_onEngineBuffering(bool buffering) {
    const MediaState st = _engine ? _engine->state() : MediaState{};
    playerDebug(QStringLiteral("player buffering=%1 pos=%2 w=%3 h=%4")
                    .arg(logBool(buffering))
                    .arg(st.positionMs)
                    .arg(st.width)
                    .arg(st.height));
}

// ---- recovery ---------------------------------------------------------------

QCoro::Task<void> EngineOpener::_heartbeat() {
    if (_hooks.heartbeat)
        co_await _hooks.heartbeat();
}

// Started without being awaited, so nobody would receive an exception: failures are caught here
// and leave as failed(). After each wait it gives up quietly if the object is gone or halted.
QCoro::Task<void> EngineOpener::_retryOpenMedia() {
    if (_halted)
        co_return;
    if (_localUrl.isEmpty() || !_open || !(_hooks.streamActive && _hooks.streamActive())) {
        if (_open)
            emit failed(PlayerText::playbackError(QStringLiteral("Failed to open media.")));
        co_return;
    }
    QPointer<EngineOpener> self(this);
    const QString url = _localUrl;
    playerInfo(QStringLiteral("retrying media open %1").arg(redactStreamUrl(url)));
    QString failure;
    try {
        co_await _heartbeat();
        if (!self || _halted)
            co_return;
        co_await waitMs(_t.retryOpenPauseMs);
        if (!self || _halted)
            co_return;
        if (_engine && !_released)
            _engine->stop();
        co_await _openMediaAt(url, _resumePosition);
        if (!self || _halted)
            co_return;
        _startStallWatch();
        emit recovered();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || failure.isEmpty() || _halted)
        co_return;
    playerWarning(QStringLiteral("retry open failed: %1").arg(failure));
    emit failed(PlayerText::playbackError(failure));
}

// ---- stall watch ------------------------------------------------------------

void EngineOpener::_startStallWatch() {
    _lastProgressAt = _stallClock.elapsed();
    _lastPositionMs = -1;
    _lastStreamBytes = -1;
    if (_open && !_released && !_halted)
        _stallTimer.start(_t.stallCheckMs);
}

// Judged by what the engine does, not by what it logs: a lesson is stuck when
// it should be playing (not paused by the student, not seeking, not at its
// end) and neither its position nor the stream's bytes have moved for the
// limit. A reader that gave up before the end (the engine holds the last
// frame as if the file had ended) is stuck at once.
void EngineOpener::_checkStall() {
    const qint64 now = _stallClock.elapsed();
    const bool watching = _open && _engine && !_released && !_halted && !_reopening && !_seeking &&
                          !_errorShown() && _hooks.streamActive && _hooks.streamActive();
    const MediaState st = watching ? _engine->state() : MediaState{};
    const bool nearEnd = _isNearEndOfMedia();
    const bool cutShort = watching && st.completed && !nearEnd && st.durationMs >= 1000;
    // While the lesson is paused, seeking, reopening or otherwise not expected to move, the
    // baseline is renewed on each tick. Time spent so is not counted, and playback gets the full
    // limit once it resumes.
    if (!cutShort && (!watching || !st.playing || st.completed || nearEnd)) {
        _lastProgressAt = now;
        _lastPositionMs = -1;
        return;
    }
    const qint64 bytes = _hooks.streamBytes ? _hooks.streamBytes() : 0;
    // Arriving bytes count as progress while the picture waits for data. They do not when the
    // stream was cut short, since bytes cannot help a reader that has already stopped.
    const bool moved = st.positionMs != _lastPositionMs || (!cutShort && bytes != _lastStreamBytes);
    if (moved) {
        _lastPositionMs = st.positionMs;
        _lastStreamBytes = bytes;
        _lastProgressAt = now;
        // Well past the re-open: a later stall gets a re-open of its own.
        if (_stallReopened && st.positionMs - _reopenedAtMs >= _t.stallLimitMs)
            _stallReopened = false;
        return;
    }
    if (!cutShort && now - _lastProgressAt < _t.stallLimitMs)
        return;
    // Whole seconds, rounded down: 61900 ms reopens at 61, so up to a second is repeated and none
    // is skipped.
    const int seconds = static_cast<int>(st.positionMs / 1000);
    // The first stall gets a silent reopen. A second one, before playback has moved stallLimitMs
    // past the reopening position, ends the watch and is reported.
    if (!_stallReopened) {
        _stallReopened = true;
        _reopenedAtMs = st.positionMs;
        playerWarning(QStringLiteral("playback stalled at %1 s (cut short=%2, %3 stream bytes); reopening")
                          .arg(seconds)
                          .arg(logBool(cutShort))
                          .arg(bytes));
        _reopenAfterStall(seconds);
        return;
    }
    playerWarning(QStringLiteral("playback stalled again at %1 s").arg(seconds));
    _stallTimer.stop();
    emit failed(PlayerText::playbackError(QString::fromUtf8(PlayerText::kStreamStalled)));
}

// Also runs unawaited. It compares the URL after each pause, so a stream chosen meanwhile is not
// stopped or replaced by the old one.
QCoro::Task<void> EngineOpener::_reopenAfterStall(int seconds) {
    QPointer<EngineOpener> self(this);
    const QString url = _localUrl;
    _reopening = true;
    // Clears the flag on every way out, exceptions included; if it stayed set, _checkStall() would
    // never watch again. It is skipped when the object has been destroyed.
    auto done = qScopeGuard([&] {
        if (self)
            _reopening = false;
    });
    QString failure;
    try {
        co_await _heartbeat();
        if (!self || !_open || _halted || _localUrl != url)
            co_return;
        if (_engine && !_released)
            _engine->stop();
        co_await waitMs(_t.reopenPauseMs);
        if (!self || !_open || _halted || _localUrl != url)
            co_return;
        co_await _openMediaAt(url, seconds);
        if (!self)
            co_return;
        _startStallWatch();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || failure.isEmpty() || _halted)
        co_return;
    playerWarning(QStringLiteral("reopen after stall failed: %1").arg(failure));
    emit failed(PlayerText::playbackError(failure));
}

bool EngineOpener::_hasVisibleVideo() const {
    if (!_engine)
        return false;
    const MediaState st = _engine->state();
    return st.width >= 1 && st.height >= 1;
}

bool EngineOpener::_playbackIsAlive() const {
    if (!_engine)
        return false;
    const MediaState st = _engine->state();
    return st.playing || st.buffering || st.positionMs > 400;
}

// True as soon as the view has drawn a picture, or the engine knows the video size and is playing,
// buffering or past 200 ms.
QCoro::Task<bool> EngineOpener::_waitForUsableFrame(int limitMs) {
    QPointer<EngineOpener> self(this);
    QPointer<MediaEngine> engine = _engine;
    // The flag is shared with the signal handler, so it does not depend on the life of this
    // coroutine's frame. It starts from the engine's state because the picture may have been drawn
    // before the connection is made.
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
        // Buffering moves the deadline to bufferingExtensionMs from now, rather than adding to the
        // old one. Six moves at most, so endless buffering still ends the wait.
        if (st.buffering && resets < 6) {
            deadline = clock.elapsed() + _t.bufferingExtensionMs;
            ++resets;
        }
        co_await waitMs(_t.framePollMs);
    }
    if (!self || !engine)
        co_return false;
    // One last look, for a picture that came during the final poll pause.
    co_return *rendered || usable(engine->state());
}

QCoro::Task<void> EngineOpener::ensureFirstFrame(std::function<bool()> stillCurrent) {
    QPointer<EngineOpener> self(this);
    // Copied before the first wait, so a reopen uses the stream and position this call was made
    // for.
    const QString url = _localUrl;
    const int seconds = _resumePosition;
    // Tests self first, since the caller's function may rely on objects that went away with this
    // one.
    auto current = [&] { return self && stillCurrent(); };
    if (co_await _waitForUsableFrame(_t.firstFrameLimitMs)) {
        if (current()) {
            const MediaState st = snapshot();
            playerInfo(
                QStringLiteral("first video frame ready hw=true w=%1 h=%2").arg(st.width).arg(st.height));
        }
        co_return;
    }
    if (!current())
        co_return;
    {
        const MediaState st = _engine ? _engine->state() : MediaState{};
        playerWarning(QStringLiteral("first frame not confirmed w=%1 playing=%2 buffering=%3")
                          .arg(st.width)
                          .arg(logBool(st.playing))
                          .arg(logBool(st.buffering)));
    }
    if (!_open || !(_hooks.streamActive && _hooks.streamActive()) || _errorShown())
        co_return;
    // A reopen would interrupt a lesson that already runs, so a known picture size, playing,
    // buffering or a position past 400 ms is enough to leave it alone.
    if (_hasVisibleVideo() || _playbackIsAlive()) {
        playerInfo(QStringLiteral("keeping hardware render (playback already alive)"));
        co_return;
    }
    playerInfo(QStringLiteral("slow start — reopening on hardware (software decode disabled)"));
    QString failure;
    try {
        co_await _heartbeat();
        if (!current())
            co_return;
        if (_engine && !_released)
            _engine->stop();
        co_await waitMs(_t.reopenPauseMs);
        if (!current())
            co_return;
        co_await _openMediaAt(url, seconds);
        if (!current())
            co_return;
        const bool ok = co_await _waitForUsableFrame(_t.reopenFrameLimitMs);
        if (!current())
            co_return;
        if (ok || _hasVisibleVideo() || _playbackIsAlive()) {
            playerInfo(QStringLiteral("first video frame rendered after hardware reopen"));
            co_return;
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!current())
        co_return;
    // A failed reopen is only logged; whether the user sees an error is decided below by the
    // engine's present state.
    if (!failure.isEmpty())
        playerWarning(QStringLiteral("hardware reopen failed: %1").arg(failure));
    if (_open && !_errorShown() && !_hasVisibleVideo() && !_playbackIsAlive())
        emit failed(text(PlayerText::kNoPicture));
}

} // namespace lms
