// The voice plugin: recording and playing voice messages with Qt Multimedia.
#include "engine_plugin.h"
#include "voice_engine.h"

#include <QAudioInput>
#include <QAudioOutput>
#include <QMediaCaptureSession>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QPointer>

namespace {

using lms::VoicePlayerEngine;
using lms::VoiceRecorderEngine;

// Calls a copy: the handler may release the engine, and with it the stored handler.
template <typename F, typename... A> void emitEvent(const F& handler, A&&... args) {
    // Testing the copy also skips a handler that was never set or that a release has cleared.
    if (const F copy = handler)
        copy(std::forward<A>(args)...);
}

// Asks about encoding, not decoding, for the same container and codec pair that QtVoiceRecorder
// sets up when `settings.aac` is true.
bool aacSupported() {
    QMediaFormat format(QMediaFormat::MPEG4);
    return format.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC);
}

// Holds its three Qt objects on the heap behind QPointers, so that release() can delete them at
// once or queue them. After a release the object stays usable: record() and stop() do nothing, and
// the getters answer Stopped, 0 and an empty path.
class QtVoiceRecorder final : public VoiceRecorderEngine {
public:
    QtVoiceRecorder(const Settings& settings, Events events)
        : _session(new QMediaCaptureSession), _input(new QAudioInput), _recorder(new QMediaRecorder),
          _events(std::move(events)) {
        _session->setAudioInput(_input);
        _session->setRecorder(_recorder);
        // Container and codec are switched together: MPEG4 with AAC, or Wave with Wave.
        QMediaFormat format(settings.aac ? QMediaFormat::MPEG4 : QMediaFormat::Wave);
        format.setAudioCodec(settings.aac ? QMediaFormat::AudioCodec::AAC : QMediaFormat::AudioCodec::Wave);
        _recorder->setMediaFormat(format);
        _recorder->setAudioBitRate(settings.bitRate);
        _recorder->setAudioSampleRate(settings.sampleRate);
        _recorder->setAudioChannelCount(settings.channels);
        _recorder->setQuality(QMediaRecorder::HighQuality);
        _recorder->setOutputLocation(QUrl::fromLocalFile(settings.file));
        // The lambdas capture `this`, while the recorder can outlive this object when its deletion
        // is queued; release() therefore has to cut these connections.
        QObject::connect(_recorder, &QMediaRecorder::errorOccurred, _recorder,
                         [this](QMediaRecorder::Error, const QString& text) { emitEvent(_events.failed, text); });
        QObject::connect(_recorder, &QMediaRecorder::recorderStateChanged, _recorder,
                         [this](QMediaRecorder::RecorderState state) {
                             // A pause sends no event; handlers hear of Recording and Stopped
                             // alone.
                             if (state != QMediaRecorder::PausedState)
                                 emitEvent(_events.stateChanged, state == QMediaRecorder::RecordingState
                                                                     ? State::Recording
                                                                     : State::Stopped);
                         });
    }
    // Queued deletion, because a handler called from one of the recorder's own signals may be what
    // destroys this object, and the sender must survive until its signal returns. After an earlier
    // release() there is nothing left to delete.
    ~QtVoiceRecorder() override { release(true); }

    void record() override {
        if (_recorder)
            _recorder->record();
    }
    void stop() override {
        if (_recorder)
            _recorder->stop();
    }
    State state() const override {
        return _recorder && _recorder->recorderState() == QMediaRecorder::RecordingState ? State::Recording
                                                                                           : State::Stopped;
    }
    qint64 durationMs() const override { return _recorder ? _recorder->duration() : 0; }
    // Reads the location the recorder reports, which need not equal `settings.file`; a location
    // that is not a local file gives an empty string.
    QString actualFile() const override { return _recorder ? _recorder->actualLocation().toLocalFile() : QString(); }

    void release(bool later) override {
        // Handlers and connections go before stop(), so the stop made here is not reported as a
        // Stopped event. A handler that is running at this moment goes on in the copy held by
        // emitEvent().
        _events = {};
        if (_recorder) {
            QObject::disconnect(_recorder, nullptr, nullptr, nullptr);
            if (_recorder->recorderState() != QMediaRecorder::StoppedState)
                _recorder->stop();
        }
        // The session goes first: it lets go of the recorder and the input.
        // Taking down a session that records runs a nested event loop, so a
        // part is either deleted now or queued, never both.
        const QPointer<QObject> parts[] = {_session.data(), _recorder.data(), _input.data()};
        // Cleared before any deletion: a call that arrives through the nested event loop then
        // finds no recorder, and a second release() finds no parts.
        _session = nullptr;
        _recorder = nullptr;
        _input = nullptr;
        for (const QPointer<QObject>& part : parts) {
            // A part deleted by someone else while an earlier one was being taken down has turned
            // null here.
            if (!part)
                continue;
            if (later)
                part->deleteLater();
            else
                delete part;
        }
    }

private:
    QPointer<QMediaCaptureSession> _session;
    QPointer<QAudioInput> _input;
    QPointer<QMediaRecorder> _recorder;
    Events _events;
};

// Forwards the signals of a QMediaPlayer to the handlers in `_events`. Player and output are plain
// members, so both live exactly as long as this object.
class QtVoicePlayer final : public VoicePlayerEngine {
public:
    explicit QtVoicePlayer(Events events) : _events(std::move(events)) {
        _player.setAudioOutput(&_output);
        QObject::connect(&_player, &QMediaPlayer::playbackStateChanged, [this] { emitEvent(_events.playbackChanged); });
        // Position and duration changes share one event without a value; the listener reads the
        // current figures through positionMs() and durationMs().
        const auto moved = [this] { emitEvent(_events.positionChanged); };
        QObject::connect(&_player, &QMediaPlayer::positionChanged, moved);
        QObject::connect(&_player, &QMediaPlayer::durationChanged, moved);
        // Loading, stalled, finished and missing media all arrive as Other.
        QObject::connect(&_player, &QMediaPlayer::mediaStatusChanged, [this](QMediaPlayer::MediaStatus status) {
            const Media media = status == QMediaPlayer::LoadedMedia     ? Media::Loaded
                                : status == QMediaPlayer::BufferedMedia ? Media::Buffered
                                : status == QMediaPlayer::InvalidMedia  ? Media::Invalid
                                                                        : Media::Other;
            emitEvent(_events.mediaChanged, media);
        });
        QObject::connect(&_player, &QMediaPlayer::errorOccurred,
                         [this](QMediaPlayer::Error, const QString& text) { emitEvent(_events.failed, text); });
    }
    ~QtVoicePlayer() override {
        // Silenced first, because stop() and setSource() can both send signals, and `_events` is
        // destroyed before `_player`. Clearing the source makes the player let go of a device
        // passed to setDevice().
        _events = {};
        QObject::disconnect(&_player, nullptr, nullptr, nullptr);
        _player.stop();
        _player.setSource({});
    }

    bool playing() const override { return _player.playbackState() == QMediaPlayer::PlayingState; }
    qint64 positionMs() const override { return _player.position(); }
    qint64 durationMs() const override { return _player.duration(); }
    void play() override { _player.play(); }
    void pause() override { _player.pause(); }
    void stop() override { _player.stop(); }
    void setFile(const QString& path) override { _player.setSource(QUrl::fromLocalFile(path)); }
    // The player reads from the device without owning it, so the device must stay alive until
    // clear(), another source or the destructor replaces it.
    void setDevice(QIODevice* device, const QUrl& hint) override { _player.setSourceDevice(device, hint); }
    void clear() override { _player.setSource({}); }

private:
    // The output outlives the player that writes to it.
    QAudioOutput _output;
    QMediaPlayer _player;
    Events _events;
};

// The caller gets a bare pointer from `new` and has to delete it; release() frees the Qt parts but
// not the engine itself.
VoiceRecorderEngine* makeRecorder(const VoiceRecorderEngine::Settings& settings, VoiceRecorderEngine::Events events) {
    return new QtVoiceRecorder(settings, std::move(events));
}

VoicePlayerEngine* makePlayer(VoicePlayerEngine::Events events) {
    return new QtVoicePlayer(std::move(events));
}

// The functions are matched to the fields of VoiceEngineApi by position, so their order has to
// follow that struct.
const lms::VoiceEngineApi kApi{&aacSupported, &makeRecorder, &makePlayer};

} // namespace

LMS_ENGINE_PLUGIN_ENTRY(lms_voice_engine, lms::VoiceEngineApi, kApi)
