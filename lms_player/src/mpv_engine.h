#pragma once

#include <QHash>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

#include "media_engine.h"

struct mpv_handle;

namespace lms {

struct MpvLibrary;

// The engine core shared by the controller side and the render side: the
// handle is destroyed only when both have let go, so the render context is
// always freed before the core.
class MpvCore {
public:
    MpvCore(const MpvLibrary& api, mpv_handle* handle) : _api(api), _handle(handle) {}
    ~MpvCore();
    MpvCore(const MpvCore&) = delete;
    MpvCore& operator=(const MpvCore&) = delete;
    const MpvLibrary& api() const { return _api; }
    mpv_handle* handle() const { return _handle; }

private:
    const MpvLibrary& _api;
    mpv_handle* _handle;
};

// libmpv behind the player's engine interface. Engine events are drained on
// the GUI thread; the video item (MpvVideoItem) renders on the render thread.
class MpvEngine : public MediaEngine {
    Q_OBJECT
public:
    // extraOptions: additional creation options ("name" → "value"), applied
    // after the player's own.
    explicit MpvEngine(const QHash<QString, QString>& extraOptions = {}, QObject* parent = nullptr);
    ~MpvEngine() override;

    bool setOption(const QString& name, const QString& value) override;
    bool open(const QString& url, bool play, const QString& perFileOptions = {}) override;
    bool play() override;
    bool pause() override;
    bool stop() override;
    QCoro::Task<bool> seek(qint64 positionMs, std::chrono::milliseconds limit) override;
    bool setRate(double rate) override;
    MediaState state() const override { return _state; }
    bool isDisposed() const override { return !_core; }
    void dispose() override;

    // Render side: the core to render from (empty after dispose).
    std::shared_ptr<MpvCore> core() const { return _core; }
    // Called by the video item (any thread) once its render context exists;
    // the engine loads media only after that.
    void notifyRenderReady();
    // Called by the video item (any thread) after it drew a new video frame.
    void notifyFrameRendered();
    // The engine's own pause flag (also set when it holds the last frame at the end).
    bool isPaused() const { return _paused; }
    // Pictures the view has drawn since the engine was made.
    quint64 framesRendered() const { return _framesRendered; }

signals:
    void playbackRestarted();
    void disposed();
    // A queued command (see _command) has run; ok is false when it was refused.
    void commandFinished(quint64 reply, bool ok);

private slots:
    void _drainEvents();
    void _onRenderReady();
    void _onFrameRendered();

private:
    // Queued, never waited for: this thread may also be the one that draws,
    // and the engine can wait for a draw before it answers. The outcome comes
    // back as commandFinished(reply, ok) when reply is not 0.
    bool _command(const QStringList& args, quint64 reply = 0);
    bool _setProperty(const char* name, const QByteArray& value);
    bool _loadNow(const QString& url, bool play, const QString& perFileOptions);
    void _setPlaying();
    void _setBuffering(bool buffering);
    static void _wakeup(void* ctx);

    std::shared_ptr<MpvCore> _core;
    MediaState _state;
    bool _renderReady = false;
    bool _fileLoaded = false;
    bool _opening = false;
    bool _paused = true;
    bool _pausedForCache = false;
    bool _frameSeen = false;
    quint64 _framesRendered = 0;
    QString _currentUrl;
    struct PendingOpen {
        QString url;
        bool play = false;
        QString options;
    };
    std::optional<PendingOpen> _pendingOpen;
    quint64 _lastReply = 100;
    quint64 _loadReply = 0;   // the latest loadfile command
    int64_t _entryId = -1;    // the playlist entry of the file started last
    bool _entryLoaded = false; // that file was loaded (not a failed open)
    QString _failureLine;     // why the current file may fail, from the engine's log
    std::atomic<bool> _drainQueued{false};
};

} // namespace lms
