#pragma once

#include <QObject>
#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace lms {

// Engine property names used by the player, as the engine spells them.
namespace EngineProperty {
inline constexpr const char* Cache = "cache";
inline constexpr const char* DemuxerMaxBytes = "demuxer-max-bytes";
inline constexpr const char* DemuxerReadaheadSecs = "demuxer-readahead-secs";
inline constexpr const char* DemuxerLavfProbesize = "demuxer-lavf-probesize";
inline constexpr const char* DemuxerLavfAnalyzeduration = "demuxer-lavf-analyzeduration";
inline constexpr const char* ForceSeekable = "force-seekable";
inline constexpr const char* HrSeek = "hr-seek";
inline constexpr const char* HrSeekFramedrop = "hr-seek-framedrop";
inline constexpr const char* DemuxerSeekableCache = "demuxer-seekable-cache";
inline constexpr const char* StreamBufferSize = "stream-buffer-size";
inline constexpr const char* VideoSync = "video-sync";
inline constexpr const char* Framedrop = "framedrop";
inline constexpr const char* Scale = "scale";
inline constexpr const char* Cscale = "cscale";
inline constexpr const char* Dither = "dither";
inline constexpr const char* Deband = "deband";
inline constexpr const char* Hwdec = "hwdec";
inline constexpr const char* HwdecCodecs = "hwdec-codecs";
inline constexpr const char* VideoOutputLevels = "video-output-levels";
inline constexpr const char* DemuxerLavfFormat = "demuxer-lavf-format";
// Set once, when the engine is created.
inline constexpr const char* Title = "title";
inline constexpr const char* Vo = "vo";
inline constexpr const char* Ytdl = "ytdl";
inline constexpr const char* Idle = "idle";
inline constexpr const char* KeepOpen = "keep-open";
inline constexpr const char* Terminal = "terminal";
inline constexpr const char* InputDefaultBindings = "input-default-bindings";
inline constexpr const char* InputVoKeyboard = "input-vo-keyboard";
// Options of the engine's own network reader ("name=value" pairs).
inline constexpr const char* StreamLavfOptions = "stream-lavf-o";
// Driven or watched while playing.
inline constexpr const char* Pause = "pause";
inline constexpr const char* PausedForCache = "paused-for-cache";
inline constexpr const char* TimePos = "time-pos";
inline constexpr const char* Duration = "duration";
inline constexpr const char* DemuxerCacheTime = "demuxer-cache-time";
inline constexpr const char* Speed = "speed";
inline constexpr const char* EofReached = "eof-reached";
inline constexpr const char* VideoWidth = "video-params/w";
inline constexpr const char* VideoHeight = "video-params/h";
inline constexpr const char* Volume = "volume";
inline constexpr const char* Mute = "mute";
} // namespace EngineProperty

// Values the player gives more than one property or call.
namespace EngineValue {
// The demuxer's read-ahead limit, at creation and with every lesson's options.
inline constexpr const char* DemuxerMaxBytes = "8388608";
inline constexpr const char* Yes = "yes";
inline constexpr const char* No = "no";
// The local stream is on loopback: a system proxy from the environment
// (http_proxy) must not carry it. An empty proxy value overrides the variable;
// the engine's own http-proxy option does not.
inline constexpr const char* DirectStreamReads = "http_proxy=";
} // namespace EngineValue

// Engine command names and their fixed arguments.
namespace EngineCommand {
inline constexpr const char* LoadFile = "loadfile";
inline constexpr const char* LoadFileReplace = "replace";
inline constexpr const char* Stop = "stop";
inline constexpr const char* Seek = "seek";
inline constexpr const char* SeekAbsolute = "absolute";
} // namespace EngineCommand

// What the player reads of the engine at one moment.
struct MediaState {
    bool playing = false;
    bool buffering = false;
    bool completed = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    qint64 bufferedMs = 0;
    double rate = 1.0;
    int width = 0; // 0 while unknown
    int height = 0;
    bool frameRendered = false; // the view drew a picture of the current media
};

// The media engine as the playback controller drives it. Every call is made
// on the GUI thread and every notification arrives there.
class MediaEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sets one engine property from its text value; false when refused.
    virtual bool setOption(const QString& name, const QString& value) = 0;
    // Replaces the current media. perFileOptions are "name=value" pairs
    // (comma separated) that apply to this file only.
    virtual bool open(const QString& url, bool play, const QString& perFileOptions = {}) = 0;
    virtual bool play() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    // Completes when the engine reports the seek done (true), or refused it
    // or did not finish it within the limit (false).
    virtual QCoro::Task<bool> seek(qint64 positionMs, std::chrono::milliseconds limit) = 0;
    virtual bool setRate(double rate) = 0;
    virtual MediaState state() const = 0;
    virtual bool isDisposed() const = 0;
    // Frees the engine; later calls fail quietly.
    virtual void dispose() = 0;

signals:
    void stateChanged();
    void completedChanged(bool completed);
    void bufferingChanged(bool buffering);
    // The engine gave up on the current media (it ended the file with an
    // error, or refused to load it). Lines the engine logs and recovers from
    // are not reported here.
    void errorMessage(const QString& message);
    // The video view drew the first picture of the current media.
    void frameRendered();
};

} // namespace lms
