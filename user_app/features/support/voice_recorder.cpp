/*
 * Records the microphone to a file as a small state machine driven by the recorder's signals.
 * _starting holds from _start() until the recorder reports that it records, _recording follows,
 * and _busy holds from _stop() until it reports that it stopped. toggle() picks the next step from
 * these flags and ignores presses in the two waiting phases. Each start builds a new session,
 * input and recorder after _release() has taken down the previous ones.
 */
#include "support/voice_recorder.h"

#include "device/external_address.h"
#include "providers.h"

#include <QAudioInput>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

namespace lms {

Q_DECLARE_LOGGING_CATEGORY(lcVoice)

namespace {

// An empty address, as on systems other than Windows and macOS, makes canOpenSettings() false.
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
    // The parts must go now: members are destroyed after this body and QObject children later
    // still, so a recorder left as a child would outlive the folder it writes to.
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
    return _recorder ? _recorder->duration() : 0;
}

qint64 VoiceRecorder::clampLengthMs(qint64 elapsedMs) {
    // An elapsed time of 0 is reported as 1, and 725000 as 600000.
    return std::clamp<qint64>(elapsedMs, 1, maxReportedMs);
}

bool VoiceRecorder::aacSupported() {
    QMediaFormat format(QMediaFormat::MPEG4);
    return format.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC);
}

void VoiceRecorder::openSettings() {
    const QString address = checkedExternalAddress(ExternalAddressKind::MicrophoneSettings, settingsAddress());
    if (!address.isEmpty() && _providers)
        _providers->openUrl(address);
}

void VoiceRecorder::toggle() {
    if (_busy || _starting)
        return;
    if (_recording)
        _stop();
    else
        _start();
}

void VoiceRecorder::_start() {
    // The folder is made for the first recording and shared by later ones. After a failure it is
    // reset, so the next press tries again.
    if (!_dir) {
        _dir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("lms-voice-XXXXXX")));
        if (!_dir->isValid()) {
            qCWarning(lcVoice) << "no folder for recordings:" << _dir->errorString();
            _dir.reset();
            emit microphoneUnavailable();
            return;
        }
    }
    // A finished recording leaves its recorder in place, so the old parts are released before new
    // ones take their pointers.
    _release();
    _session = new QMediaCaptureSession(this);
    _input = new QAudioInput(this);
    _recorder = new QMediaRecorder(this);
    _session->setAudioInput(_input);
    _session->setRecorder(_recorder);

    const bool aac = aacSupported();
    QMediaFormat format(aac ? QMediaFormat::MPEG4 : QMediaFormat::Wave);
    format.setAudioCodec(aac ? QMediaFormat::AudioCodec::AAC : QMediaFormat::AudioCodec::Wave);
    _recorder->setMediaFormat(format);
    _recorder->setAudioBitRate(128000);
    _recorder->setAudioSampleRate(44100);
    _recorder->setAudioChannelCount(1);
    _recorder->setQuality(QMediaRecorder::HighQuality);
    const QString file = QDir(_dir->path())
                             .filePath(QStringLiteral("rec_%1.%2")
                                           .arg(QDateTime::currentMSecsSinceEpoch())
                                           .arg(aac ? QStringLiteral("m4a") : QStringLiteral("wav")));
    _recorder->setOutputLocation(QUrl::fromLocalFile(file));

    connect(_recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString& text) {
        qCWarning(lcVoice) << "recorder failed:" << text;
        // The device can fail just after the recorder reported it records.
        const bool stopping = _busy;
        _starting = false;
        _recording = false;
        _busy = false;
        // The recorder is still emitting this signal, so the default deferred release is needed;
        // deleting it here would destroy the sender in the middle of its call.
        _release();
        emit changed();
        if (!stopping)
            emit microphoneUnavailable();
    });
    connect(_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
        if (state == QMediaRecorder::RecordingState && _starting) {
            _starting = false;
            _recording = true;
            // The clock starts when the recorder reports that it records, not at the press, so the
            // device's start-up time before that is not counted.
            _clock.start();
            emit changed();
        } else if (state == QMediaRecorder::StoppedState && _busy) {
            // Length and path are read before any signal is emitted: a slot that calls toggle()
            // could start a new recording and replace both the clock's start and _recorder.
            const qint64 length = clampLengthMs(_clock.elapsed());
            // The recorder may settle on another name than the one requested, so the actual
            // location is used.
            const QString path = _recorder->actualLocation().toLocalFile();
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
    });
    // Set before record(), because the state change may arrive from within that call and the
    // handler accepts it only while _starting is set.
    _starting = true;
    emit changed();
    _recorder->record();
}

void VoiceRecorder::_stop() {
    // Set before stop() for the same reason: a stop reported while _busy is false hands over no
    // file.
    _busy = true;
    emit changed();
    _recorder->stop();
}

void VoiceRecorder::_release(Release how) {
    if (_recorder) {
        // Disconnected before stopping, so an abandoned recording does not reach the handlers and
        // emit recorded().
        disconnect(_recorder, nullptr, this, nullptr);
        if (_recorder->recorderState() != QMediaRecorder::StoppedState)
            _recorder->stop();
    }
    // The session goes first: it lets go of the recorder and the input. Taking
    // down a session that records runs a nested event loop, so a part must
    // never be both queued for deletion and owned by this object.
    const QPointer<QObject> parts[] = {_session, _recorder, _input};
    // The members are cleared before anything is deleted, so code run by the nested event loop
    // finds null instead of a dying part. The QPointers skip a part that has already gone with
    // another.
    _session = nullptr;
    _recorder = nullptr;
    _input = nullptr;
    for (const QPointer<QObject>& part : parts) {
        if (!part)
            continue;
        if (how == Release::Now) {
            delete part;
        } else {
            part->setParent(nullptr);
            part->deleteLater();
        }
    }
}

} // namespace lms
