/*
 * Runs one recording at a time through the audio engine. toggle starts or stops it; the engine's
 * events then move the state from _starting to _recording and, after a stop, report the file. The
 * flags are set before the engine is called, because its state events are acted on only while the
 * matching flag is up. After a normal stop the recorder object is kept until the next start or the
 * destructor releases it.
 */
#include "support/voice_recorder.h"

#include "device/external_address.h"
#include "engine_plugin.h"
#include "providers.h"
#include "voice_engine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace lms {

Q_DECLARE_LOGGING_CATEGORY(lcVoice)

namespace {

// Empty where there is no page to open, which makes canOpenSettings false.
QString settingsAddress() {
#if defined(Q_OS_WIN)
    return QStringLiteral("ms-settings:privacy-microphone");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");
#else
    return {};
#endif
}

} // namespace

VoiceRecorder::VoiceRecorder(QObject* parent) : QObject(parent) {}

VoiceRecorder::VoiceRecorder(Providers& providers, QObject* parent) : QObject(parent), _providers(&providers) {}

VoiceRecorder::~VoiceRecorder() {
    // Released at once, since the recorder's callbacks point to this object and its file lies in
    // the folder that is removed next.
    _release(Release::Now);
}

void VoiceRecorder::classBegin() {
    _providers = Providers::of(this);
}

bool VoiceRecorder::canOpenSettings() const {
    return !settingsAddress().isEmpty();
}

QString VoiceRecorder::microphoneHelp() const {
#if defined(Q_OS_MACOS)
    return QStringLiteral("برای ارسال پیام صوتی، اجازه میکروفون را در System Settings → Privacy & Security → "
                          "Microphone برای این اپ فعال کنید.");
#elif defined(Q_OS_WIN)
    return QStringLiteral("برای ارسال پیام صوتی، اجازه میکروفون را در Windows Settings → Privacy & security → "
                          "Microphone برای این اپ فعال کنید.");
#else
    return QStringLiteral("برای ارسال پیام صوتی، میکروفون را وصل کنید و دسترسی آن را در تنظیمات صدای "
                          "سیستم برای این اپ فعال کنید.");
#endif
}

qint64 VoiceRecorder::capturedMs() const {
    return _recorder ? _recorder->durationMs() : 0;
}

// An elapsed time of 0 is reported as 1, and 725000 as 600000.
qint64 VoiceRecorder::clampLengthMs(qint64 elapsedMs) {
    return std::clamp<qint64>(elapsedMs, 1, maxReportedMs);
}

bool VoiceRecorder::aacSupported() {
    const VoiceEngineApi* engine = enginePlugin<VoiceEngineApi>();
    return engine && engine->aacSupported();
}

void VoiceRecorder::openSettings() {
    const QString address = checkedExternalAddress(ExternalAddressKind::MicrophoneSettings, settingsAddress());
    if (!address.isEmpty() && _providers)
        _providers->openUrl(address);
}

void VoiceRecorder::toggle() {
    // Presses are dropped while the device starts or a recording is being finished.
    if (_busy || _starting)
        return;
    if (_recording)
        _stop();
    else
        _start();
}

void VoiceRecorder::_start() {
    // One folder serves all recordings of this object, so earlier files can stay until it is
    // destroyed. An invalid folder is dropped so that the next press tries again.
    if (!_dir) {
        _dir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("lms-voice-XXXXXX")));
        if (!_dir->isValid()) {
            qCWarning(lcVoice) << "no folder for recordings:" << _dir->errorString();
            _dir.reset();
            emit microphoneUnavailable();
            return;
        }
    }
    _release();
    const VoiceEngineApi* engine = enginePlugin<VoiceEngineApi>();
    if (!engine) {
        emit microphoneUnavailable();
        return;
    }
    VoiceRecorderEngine::Settings settings;
    settings.aac = engine->aacSupported();
    // The extension follows the encoder: at 1700000000000 ms the name is rec_1700000000000.m4a
    // with AAC, otherwise rec_1700000000000.wav.
    settings.file = QDir(_dir->path())
                        .filePath(QStringLiteral("rec_%1.%2")
                                      .arg(QDateTime::currentMSecsSinceEpoch())
                                      .arg(settings.aac ? QStringLiteral("m4a") : QStringLiteral("wav")));

    VoiceRecorderEngine::Events events;
    // _busy is read before it is cleared: a failure while stopping resets the button without
    // asking for the microphone dialog.
    events.failed = [this](const QString& text) {
        qCWarning(lcVoice) << "recorder failed:" << text;
        // The device can fail just after the recorder reported it records.
        const bool stopping = _busy;
        _starting = false;
        _recording = false;
        _busy = false;
        _release();
        emit changed();
        if (!stopping)
            emit microphoneUnavailable();
    };
    events.stateChanged = [this](VoiceRecorderEngine::State state) {
        if (state == VoiceRecorderEngine::State::Recording && _starting) {
            _starting = false;
            _recording = true;
            _clock.start();
            emit changed();
        } else if (state == VoiceRecorderEngine::State::Stopped && _busy) {
            // Counted from the Recording state, not from the press, so the device's start-up is
            // left out.
            const qint64 length = clampLengthMs(_clock.elapsed());
            const QString path = _recorder->actualFile();
            // Cleared before the signals, so that a slot of recorded finds the button ready for
            // another toggle.
            _recording = false;
            _busy = false;
            emit changed();
            if (!path.isEmpty() && QFile::exists(path)) {
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                emit recorded(path, length);
            } else {
                qCWarning(lcVoice) << "the recorder left no file";
            }
        }
    };
    _recorder.reset(engine->makeRecorder(settings, std::move(events)));
    // Must come before record(), as the Recording event is ignored unless _starting is set.
    _starting = true;
    emit changed();
    _recorder->record();
}

void VoiceRecorder::_stop() {
    // Must come before stop(): without _busy the Stopped event would be ignored and the file not
    // handed over.
    _busy = true;
    emit changed();
    _recorder->stop();
}

// Moving the pointer out first leaves _recorder null, so capturedMs gives 0 and a second release
// finds nothing to do.
void VoiceRecorder::_release(Release how) {
    if (const std::unique_ptr<VoiceRecorderEngine> recorder = std::move(_recorder))
        recorder->release(how == Release::Later);
}

} // namespace lms
