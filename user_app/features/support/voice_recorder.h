#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QQmlParserStatus>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace lms {

class Providers;
class VoiceRecorderEngine;

// The record button's recorder: one press starts, the next stops and hands over the file
// and its length. Recordings go to a private folder (owner only) that is removed with the
// button. A recorder that cannot start asks the page for the microphone dialog.
class VoiceRecorder : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The system has a microphone privacy page the app may open.
    Q_PROPERTY(bool canOpenSettings READ canOpenSettings CONSTANT)
    Q_PROPERTY(QString microphoneHelp READ microphoneHelp CONSTANT)

public:
    static constexpr qint64 maxReportedMs = 600000;

    explicit VoiceRecorder(QObject* parent = nullptr);
    VoiceRecorder(Providers& providers, QObject* parent = nullptr);
    ~VoiceRecorder() override;

    bool recording() const { return _recording; }
    bool busy() const { return _busy; }
    // Sound the recorder has taken in so far; it lags the clock while the device starts.
    qint64 capturedMs() const;
    bool canOpenSettings() const;
    QString microphoneHelp() const;
    // The reported length: 1 … 600000 ms (the recording itself is not cut).
    static qint64 clampLengthMs(qint64 elapsedMs);
    // AAC-LC in .m4a when the recorder can encode it, else WAV.
    static bool aacSupported();

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void openSettings();

    void classBegin() override;
    void componentComplete() override {}

signals:
    void changed();
    void recorded(const QString& file, qint64 lengthMs);
    void microphoneUnavailable();

private:
    void _start();
    void _stop();
    // Later: from inside the recorder's own signals.
    enum class Release { Later, Now };
    void _release(Release how = Release::Later);

    Providers* _providers = nullptr;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<VoiceRecorderEngine> _recorder;
    QElapsedTimer _clock;
    bool _recording = false;
    bool _busy = false;
    bool _starting = false;
};

} // namespace lms
