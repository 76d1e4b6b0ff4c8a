/*
 * Drives libmpv without waiting for it. Loads, seeks, pause and rate changes leave as queued
 * requests; their effects return as events, which the wakeup callback schedules and _drainEvents
 * turns into MediaState fields and signals on this object's thread. open() clears the state and
 * loads at once, or parks the request until the render side has reported its context. Playing and
 * buffering are derived from a few flags that the requests and the events both write, so either
 * side can move them. An empty _core means the engine was disposed or never came up.
 */
#include "mpv_engine.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

#include <clocale>
#include <qcoro/qcorotimer.h>

#include "mpv_library.h"
#include "player_log.h"

namespace lms {

using namespace std::chrono_literals;

namespace {

// Tags given to observeProperty and handed back as reply_userdata, which is how _drainEvents tells
// the properties apart. They run from 1 to 9.
enum ObservedProperty : uint64_t {
    PropPause = 1,
    PropPausedForCache,
    PropTimePos,
    PropDuration,
    PropCacheTime,
    PropSpeed,
    PropEofReached,
    PropWidth,
    PropHeight,
};

// How the engine words a stream it could not open; the page re-opens once on it.
constexpr const char* kFailedToOpen = "Failed to open";

// The cast cuts off the fraction: 2.0009 seconds gives 2000 ms.
qint64 secondsToMs(double seconds) {
    return static_cast<qint64>(seconds * 1000.0);
}

} // namespace

// Runs on whichever thread drops the last reference.
MpvCore::~MpvCore() {
    if (_handle)
        _api.terminateDestroy(_handle);
}

// If the library, the handle or the initialisation fails, _core stays empty and the object remains
// as an inert engine: isDisposed() is true and requests return false.
MpvEngine::MpvEngine(const QHash<QString, QString>& extraOptions, QObject* parent) : MediaEngine(parent) {
    // libmpv parses numbers with the C library; Qt may have set a local locale.
    std::setlocale(LC_NUMERIC, "C");
    const MpvLibrary* mpv = MpvLibrary::get();
    mpv_handle* h = mpv ? mpv->create() : nullptr;
    if (!h) {
        playerWarning(QStringLiteral("engine create failed"));
        return;
    }
    using namespace EngineProperty;
    using EngineValue::No;
    using EngineValue::Yes;
    // Written before initialize(), so the engine starts up with them. The libmpv video output
    // draws through the render API instead of opening a window; keep-open holds the file at its
    // end, so the end shows up as eof-reached rather than as an unload.
    const QList<std::pair<const char*, const char*>> options = {
        {Title, "Varnel"},     {DemuxerMaxBytes, EngineValue::DemuxerMaxBytes},
        {Vo, "libmpv"},        {Ytdl, No},
        {Idle, Yes},           {KeepOpen, Yes},
        {Terminal, No},        {InputDefaultBindings, No},
        {InputVoKeyboard, No}, {StreamLavfOptions, EngineValue::DirectStreamReads},
    };
    for (const auto& [name, value] : options)
        mpv->setOptionString(h, name, value);
    // The temporary byte arrays live until the end of the call, which is as long as their pointers
    // are needed.
    for (auto it = extraOptions.begin(); it != extraOptions.end(); ++it)
        mpv->setOptionString(h, it.key().toUtf8().constData(), it.value().toUtf8().constData());
    mpv->requestLogMessages(h, "error");
    if (mpv->initialize(h) < 0) {
        playerWarning(QStringLiteral("engine initialise failed"));
        // No MpvCore owns the handle yet, so it has to be destroyed by hand here.
        mpv->terminateDestroy(h);
        return;
    }
    _core = std::make_shared<MpvCore>(*mpv, h);
    // The format chosen for each property fixes the type _drainEvents casts its data to: flag to
    // int, double to double, INT64 to int64_t. Change both places together.
    mpv->observeProperty(h, PropPause, Pause, MPV_FORMAT_FLAG);
    mpv->observeProperty(h, PropPausedForCache, PausedForCache, MPV_FORMAT_FLAG);
    mpv->observeProperty(h, PropTimePos, TimePos, MPV_FORMAT_DOUBLE);
    mpv->observeProperty(h, PropDuration, Duration, MPV_FORMAT_DOUBLE);
    mpv->observeProperty(h, PropCacheTime, DemuxerCacheTime, MPV_FORMAT_DOUBLE);
    mpv->observeProperty(h, PropSpeed, Speed, MPV_FORMAT_DOUBLE);
    mpv->observeProperty(h, PropEofReached, EofReached, MPV_FORMAT_FLAG);
    mpv->observeProperty(h, PropWidth, VideoWidth, MPV_FORMAT_INT64);
    mpv->observeProperty(h, PropHeight, VideoHeight, MPV_FORMAT_INT64);
    // The callback holds a bare pointer to this object, so dispose() has to clear it before the
    // object goes.
    mpv->setWakeupCallback(h, &MpvEngine::_wakeup, this);
}

// Covers an owner that never called dispose(); after an earlier call this one returns at once,
// because _core is empty.
MpvEngine::~MpvEngine() {
    dispose();
}

// Called on a thread of libmpv's choosing, where its API must not be used, so it only posts a
// drain. The flag merges bursts: three wakeups before the drain runs post one call.
void MpvEngine::_wakeup(void* ctx) {
    auto* self = static_cast<MpvEngine*>(ctx);
    if (!self->_drainQueued.exchange(true))
        QMetaObject::invokeMethod(self, "_drainEvents", Qt::QueuedConnection);
}

bool MpvEngine::_command(const QStringList& args, quint64 reply) {
    if (!_core)
        return false;
    // argv holds bare pointers into these byte arrays, so the list is completed first and must
    // outlive the call.
    QList<QByteArray> utf8;
    utf8.reserve(args.size());
    for (const QString& a : args)
        utf8.append(a.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& a : utf8)
        argv.push_back(a.constData());
    // libmpv finds the end of the arguments by this null.
    argv.push_back(nullptr);
    return _core->api().commandAsync(_core->handle(), reply, argv.data()) >= 0;
}

// True means queued, not applied. The string format expects the address of a char pointer, hence
// &data. With reply id 0 nobody is told the outcome; a change shows through the observed
// properties.
bool MpvEngine::_setProperty(const char* name, const QByteArray& value) {
    if (!_core)
        return false;
    const char* data = value.constData();
    return _core->api().setPropertyAsync(_core->handle(), 0, name, MPV_FORMAT_STRING, &data) >= 0;
}

// Unlike _setProperty this call is synchronous, so the result says whether the engine accepted the
// value.
bool MpvEngine::setOption(const QString& name, const QString& value) {
    if (!_core)
        return false;
    return _core->api().setPropertyString(_core->handle(), name.toUtf8().constData(),
                                          value.toUtf8().constData()) >= 0;
}

// True means the request was accepted or parked, not that the file opened. That comes later, as
// state changes or as errorMessage.
bool MpvEngine::open(const QString& url, bool play, const QString& perFileOptions) {
    if (!_core)
        return false;
    _state.completed = false;
    _state.positionMs = 0;
    _state.durationMs = 0;
    _state.bufferedMs = 0;
    _state.width = 0;
    _state.height = 0;
    _frameSeen = false;
    _state.frameRendered = false;
    // Cleared before _setPlaying(), so playing drops to false at once, while _opening keeps
    // buffering on until the load is settled.
    _fileLoaded = false;
    _opening = true;
    _currentUrl = url;
    _setPlaying();
    _setBuffering(true);
    emit stateChanged();
    // The video output only exists once the view has its render context.
    if (!_renderReady) {
        // A second open() before the view is ready replaces the first; only the latest is loaded.
        _pendingOpen = PendingOpen{url, play, perFileOptions};
        return true;
    }
    return _loadNow(url, play, perFileOptions);
}

bool MpvEngine::_loadNow(const QString& url, bool play, const QString& perFileOptions) {
    // Sent ahead of loadfile, so the pause state is already requested when the file starts.
    _setProperty(EngineProperty::Pause, play ? EngineValue::No : EngineValue::Yes);
    QStringList args{QString::fromLatin1(EngineCommand::LoadFile), url,
                     QString::fromLatin1(EngineCommand::LoadFileReplace)};
    if (!perFileOptions.isEmpty())
        args << perFileOptions;
    _loadReply = ++_lastReply;
    const bool ok = _command(args, _loadReply);
    // Nothing was queued, so no event will come to end the opening state; it is ended here.
    if (!ok) {
        _opening = false;
        _setBuffering(_pausedForCache);
    }
    return ok;
}

bool MpvEngine::play() {
    return _setProperty(EngineProperty::Pause, EngineValue::No);
}

bool MpvEngine::pause() {
    return _setProperty(EngineProperty::Pause, EngineValue::Yes);
}

bool MpvEngine::stop() {
    if (!_core)
        return false;
    // Without this, a request still parked would start playing once the render context appeared.
    _pendingOpen.reset();
    const bool ok = _command({QString::fromLatin1(EngineCommand::Stop)});
    _fileLoaded = false;
    _opening = false;
    _state.positionMs = 0;
    _state.durationMs = 0;
    _state.bufferedMs = 0;
    _state.completed = false;
    _state.frameRendered = false;
    _frameSeen = false;
    _setPlaying();
    _setBuffering(false);
    emit stateChanged();
    return ok;
}

// True only when playback restarted after the engine had run the seek. Refusal, the time limit,
// disposal or no loaded file give false; running out of time does not cancel the seek itself.
QCoro::Task<bool> MpvEngine::seek(qint64 positionMs, std::chrono::milliseconds limit) {
    if (!_core || !_fileLoaded)
        co_return false;
    QPointer<MpvEngine> self(this);
    struct Progress {
        bool answered = false;
        bool refused = false;
        bool restarted = false;
    };
    // Owned jointly by the coroutine and both handlers, so a handler never writes into a frame
    // that is gone.
    auto progress = std::make_shared<Progress>();
    const quint64 reply = ++_lastReply;
    // A restart counts only after the seek itself has run: one still queued
    // from the load before it must not end the wait early.
    const auto answered =
        connect(this, &MpvEngine::commandFinished, this, [progress, reply](quint64 id, bool ok) {
            if (id == reply) {
                progress->answered = true;
                progress->refused = !ok;
            }
        });
    const auto restarted = connect(this, &MpvEngine::playbackRestarted, this, [progress] {
        if (progress->answered)
            progress->restarted = true;
    });
    // The engine takes seconds: 90500 ms is sent as 90.500.
    const bool queued =
        _command({QString::fromLatin1(EngineCommand::Seek), QString::number(positionMs / 1000.0, 'f', 3),
                  QString::fromLatin1(EngineCommand::SeekAbsolute)},
                 reply);
    QElapsedTimer clock;
    clock.start();
    while (queued && !progress->restarted && !progress->refused && clock.elapsed() < limit.count()) {
        co_await QCoro::sleepFor(10ms);
        // The engine may have been deleted during the sleep, so self is tested before any member
        // is touched.
        if (!self || !_core)
            co_return false;
    }
    disconnect(answered);
    disconnect(restarted);
    co_return progress->restarted;
}

// Leaves _state.rate alone; it follows when the engine reports its speed. A rate of 1.25 is sent
// as 1.250.
bool MpvEngine::setRate(double rate) {
    if (!_core)
        return false;
    return _setProperty(EngineProperty::Speed, QByteArray::number(rate, 'f', 3));
}

void MpvEngine::dispose() {
    if (!_core)
        return;
    mpv_handle* h = _core->handle();
    // First, so that no further wakeup reaches this object. A drain already posted finds _core
    // empty and does nothing.
    _core->api().setWakeupCallback(h, nullptr, nullptr);
    const char* stopArgs[] = {EngineCommand::Stop, nullptr};
    // Playback has to be told to stop here, since the render side may keep the core alive for a
    // while.
    _core->api().commandAsync(h, 0, stopArgs);
    _pendingOpen.reset();
    _fileLoaded = false;
    _opening = false;
    _core.reset(); // the render side may still hold the core until its context is freed
    _setPlaying();
    _setBuffering(false);
    emit disposed();
    emit stateChanged();
}

void MpvEngine::notifyRenderReady() {
    QMetaObject::invokeMethod(this, "_onRenderReady", Qt::QueuedConnection);
}

void MpvEngine::notifyFrameRendered() {
    QMetaObject::invokeMethod(this, "_onFrameRendered", Qt::QueuedConnection);
}

void MpvEngine::_onRenderReady() {
    if (_renderReady)
        return;
    _renderReady = true;
    // The exchange empties the slot before loading, so a parked request is used once.
    if (auto pending = std::exchange(_pendingOpen, std::nullopt))
        _loadNow(pending->url, pending->play, pending->options);
}

void MpvEngine::_onFrameRendered() {
    ++_framesRendered;
    // Reports the first picture after each open(). The last test ignores a draw that arrives after
    // stop(), when no file is loaded or opening.
    if (!_core || _frameSeen || !(_fileLoaded || _opening))
        return;
    _frameSeen = true;
    _state.frameRendered = true;
    emit frameRendered();
    emit stateChanged();
}

void MpvEngine::_setPlaying() {
    // Call this after changing any of the three inputs; it emits only when the result differs.
    const bool playing = _core && _fileLoaded && !_paused;
    if (playing != _state.playing) {
        _state.playing = playing;
        emit stateChanged();
    }
}

void MpvEngine::_setBuffering(bool buffering) {
    if (buffering != _state.buffering) {
        _state.buffering = buffering;
        emit bufferingChanged(buffering);
        emit stateChanged();
    }
}

void MpvEngine::_drainEvents() {
    // Cleared before reading, so an event that arrives during the loop can post another drain
    // instead of being left waiting.
    _drainQueued = false;
    while (_core) {
        // A timeout of 0 returns at once with MPV_EVENT_NONE when the queue is empty. The event is
        // valid only until the next waitEvent call.
        mpv_event* ev = _core->api().waitEvent(_core->handle(), 0);
        if (!ev || ev->event_id == MPV_EVENT_NONE)
            break;
        switch (ev->event_id) {
        // Answers the duration query made on file load. It carries the same tag and data type as a
        // change event, so it shares that code.
        case MPV_EVENT_GET_PROPERTY_REPLY:
            if (ev->error < 0)
                break;
            [[fallthrough]];
        case MPV_EVENT_PROPERTY_CHANGE: {
            auto* prop = static_cast<mpv_event_property*>(ev->data);
            // A property without a value arrives with no format; it then reads as false or 0.
            const bool has = prop->format != MPV_FORMAT_NONE && prop->data;
            auto flag = [&] { return has && *static_cast<int*>(prop->data) != 0; };
            auto number = [&] { return has ? *static_cast<double*>(prop->data) : 0.0; };
            auto integer = [&] { return has ? static_cast<int>(*static_cast<int64_t*>(prop->data)) : 0; };
            switch (ev->reply_userdata) {
            case PropPause:
                _paused = flag();
                _setPlaying();
                break;
            case PropPausedForCache:
                _pausedForCache = flag();
                // While a file opens, a false cache flag must not end buffering: false with
                // _opening set still gives true.
                _setBuffering(_pausedForCache || _opening);
                break;
            case PropTimePos:
                _state.positionMs = secondsToMs(number());
                emit stateChanged();
                break;
            case PropDuration:
                _state.durationMs = secondsToMs(number());
                emit stateChanged();
                break;
            case PropCacheTime:
                _state.bufferedMs = secondsToMs(number());
                emit stateChanged();
                break;
            case PropSpeed:
                // Without a value the rate is the normal 1.0, not 0.
                _state.rate = has ? number() : 1.0;
                emit stateChanged();
                break;
            case PropEofReached: {
                const bool completed = flag();
                // open() and stop() clear completed directly, so the engine's later false matches
                // it and completedChanged stays silent.
                if (completed != _state.completed) {
                    _state.completed = completed;
                    emit stateChanged();
                    emit completedChanged(completed);
                }
                break;
            }
            case PropWidth:
                _state.width = integer();
                emit stateChanged();
                break;
            case PropHeight:
                _state.height = integer();
                emit stateChanged();
                break;
            default:
                break;
            }
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            // Error-level lines are mostly ones the engine recovers from (the
            // end of each capped answer, a reconnect, one damaged packet):
            // they go to the diagnostic log. A failure is the end-file event.
            auto* msg = static_cast<mpv_event_log_message*>(ev->data);
            // Lower levels are more severe, so this admits fatal lines as well as errors.
            if (msg->log_level <= MPV_LOG_LEVEL_ERROR) {
                // The local URL carries the stream token; it never leaves the engine.
                const QString text = redactStreamUrl(QString::fromUtf8(msg->text).trimmed());
                if (text.isEmpty())
                    break;
                playerDebug(QStringLiteral("engine %1: %2").arg(QString::fromUtf8(msg->prefix), text));
                // The line that says why a load failed, should the file end in error.
                if (_failureLine.isEmpty() || !_failureLine.contains(QLatin1String(kFailedToOpen)))
                    _failureLine = text;
            }
            break;
        }
        case MPV_EVENT_START_FILE:
            // END_FILE compares against this id to tell the current file from an older one: entry
            // 4 ending after entry 5 has started is ignored.
            _entryId = static_cast<mpv_event_start_file*>(ev->data)->playlist_entry_id;
            _entryLoaded = false;
            _failureLine.clear();
            _opening = true;
            _setBuffering(true);
            break;
        case MPV_EVENT_FILE_LOADED:
            // stop() cleared the duration here, but the engine reports no
            // change when the next file is exactly as long as the last.
            _core->api().getPropertyAsync(_core->handle(), PropDuration, EngineProperty::Duration,
                                          MPV_FORMAT_DOUBLE);
            _fileLoaded = true;
            // Kept apart from _fileLoaded, which open() and stop() also clear; this one tells
            // END_FILE whether the entry ever loaded.
            _entryLoaded = true;
            _opening = false;
            _setPlaying();
            _setBuffering(_pausedForCache);
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<mpv_event_end_file*>(ev->data);
            // An older file ending after a new one was asked for is not this one's failure.
            const bool current = end->playlist_entry_id == _entryId;
            if (current) {
                _fileLoaded = false;
                _opening = false;
                _setPlaying();
                _setBuffering(false);
            }
            // Ends for other reasons, such as a stop or a replaced file, raise no error.
            if (current && end->reason == MPV_END_FILE_REASON_ERROR) {
                const QString reason = QString::fromUtf8(_core->api().errorString(end->error));
                // The log lines may come after this event: a file that never
                // loaded is named a failed open from the event alone.
                const QString message =
                    !_entryLoaded ? QStringLiteral("%1 %2").arg(QLatin1String(kFailedToOpen),
                                                               redactStreamUrl(_currentUrl))
                    : _failureLine.isEmpty() ? reason
                                             : _failureLine;
                playerWarning(QStringLiteral("engine ended the file: %1 (%2)").arg(message, reason));
                emit errorMessage(message);
            }
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            emit playbackRestarted();
            break;
        case MPV_EVENT_COMMAND_REPLY:
            // Only the newest load is matched here. Its refusal goes out as errorMessage, not as
            // commandFinished.
            if (ev->reply_userdata == _loadReply && ev->error < 0) {
                const QString reason = QString::fromUtf8(_core->api().errorString(ev->error));
                playerWarning(QStringLiteral("engine refused the load: %1").arg(reason));
                _opening = false;
                _setBuffering(_pausedForCache);
                emit errorMessage(QStringLiteral("%1 media: %2").arg(QLatin1String(kFailedToOpen), reason));
            } else if (ev->reply_userdata != 0) {
                emit commandFinished(ev->reply_userdata, ev->error >= 0);
            }
            break;
        case MPV_EVENT_SHUTDOWN:
            // The core is shutting down by itself; dispose() brings the object to the same state
            // as a requested end.
            dispose();
            return;
        default:
            break;
        }
    }
}

} // namespace lms
