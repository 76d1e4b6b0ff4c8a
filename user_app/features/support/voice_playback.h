#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QIODevice;

namespace lms {

class Providers;
class VoicePlayerEngine;

// Plays one voice message of a thread: downloads it with the session's credentials on the
// first press, works out its format from its first bytes and hands it to the audio player,
// trying a file path, an open file and finally the bytes in memory. The temporary copy is
// readable by the owner only and removed when the bar goes away.
class VoicePlayback : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QString fallbackExtension MEMBER _fallbackExtension NOTIFY pathChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY positionChanged)

public:
    // The bytes of the recording; may throw.
    using Loader = std::function<QCoro::Task<QByteArray>()>;
    static constexpr qint64 inMemoryLimit = 1536000;

    explicit VoicePlayback(QObject* parent = nullptr);
    VoicePlayback(Providers& providers, QObject* parent = nullptr);
    ~VoicePlayback() override;

    QString path() const { return _path; }
    void setPath(const QString& path);
    void setLoader(Loader loader) { _loader = std::move(loader); }
    bool loading() const { return _loading; }
    bool loaded() const { return _loaded; }
    bool playing() const;
    QString errorText() const { return _error; }
    qint64 position() const;
    qint64 duration() const;
    // The temporary copy in use ("" before a load).
    QString tempFile() const { return _tempFile; }

    // Loads on the first press (and after a failure); then play / pause.
    Q_INVOKABLE void toggle() { toggleTask(); }
    QCoro::Task<> toggleTask();

    void classBegin() override;
    void componentComplete() override {}

signals:
    void pathChanged();
    void changed();
    void positionChanged();
    // Loading settled: ok, or failed with errorText set.
    void settled(bool ok);

private:
    QCoro::Task<> _load();
    void _trySource(int step);
    void _nextSource();
    void _fail(const QString& why);
    void _removeTemp();
    // False when the audio plugin is missing.
    bool _ensurePlayer();

    Providers* _providers = nullptr;
    Loader _loader;
    QString _path;
    QString _fallbackExtension = QStringLiteral("m4a");
    std::unique_ptr<VoicePlayerEngine> _player;
    QPointer<QIODevice> _device;
    QByteArray _bytes;
    QString _mime;
    QString _tempFile;
    int _step = 0;
    bool _loading = false;
    bool _loaded = false;
    bool _playAfterLoad = false;
    QString _error;
};

} // namespace lms
