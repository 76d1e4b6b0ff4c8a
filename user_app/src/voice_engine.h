#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QIODevice;

namespace lms {

// The audio recorder of the voice plugin: the default input into one file.
class VoiceRecorderEngine {
public:
    enum class State { Stopped, Recording };
    struct Events {
        std::function<void(State)> stateChanged;
        std::function<void(const QString& text)> failed;
    };
    struct Settings {
        bool aac = true; // AAC-LC in MPEG-4, else WAV
        QString file;
        int bitRate = 128000;
        int sampleRate = 44100;
        int channels = 1;
    };

    virtual ~VoiceRecorderEngine() = default;
    virtual void record() = 0;
    virtual void stop() = 0;
    virtual State state() const = 0;
    // Sound taken in so far.
    virtual qint64 durationMs() const = 0;
    // The file written (the recorder may add a suffix of its own).
    virtual QString actualFile() const = 0;
    // Stops and lets go of the device; no event comes after it. `later` when
    // called from inside one of the recorder's own events. The object itself
    // may be deleted right after.
    virtual void release(bool later) = 0;
};

// The audio player of the voice plugin.
class VoicePlayerEngine {
public:
    enum class Media { Other, Loaded, Buffered, Invalid };
    struct Events {
        std::function<void()> playbackChanged;
        std::function<void()> positionChanged; // position or duration
        std::function<void(Media)> mediaChanged;
        std::function<void(const QString& text)> failed;
    };

    virtual ~VoicePlayerEngine() = default;
    virtual bool playing() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setFile(const QString& path) = 0;
    // `device` stays open and alive while it is the source; `hint` names its format.
    virtual void setDevice(QIODevice* device, const QUrl& hint) = 0;
    virtual void clear() = 0;
};

struct VoiceEngineApi {
    static constexpr const char* kLibrary = "lms_voice_engine";
    static constexpr int kVersion = 1;

    bool (*aacSupported)();
    VoiceRecorderEngine* (*makeRecorder)(const VoiceRecorderEngine::Settings& settings,
                                         VoiceRecorderEngine::Events events);
    // Deleting the player stops it and drops its source.
    VoicePlayerEngine* (*makePlayer)(VoicePlayerEngine::Events events);
};

} // namespace lms
