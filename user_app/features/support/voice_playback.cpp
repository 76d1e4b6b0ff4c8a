/*
 * Fetches one recording, stores it as a temporary file and offers it to the audio engine's player
 * in up to three ways. A press goes through toggleTask to _load, which ends by handing over the
 * first source; from there the player's events either settle the load or move it on through
 * _nextSource and _trySource. _loading and _loaded decide how those events are taken, and _step
 * tells which source is being tried. Errors that end the load go to _fail, which clears the state
 * so that the next press starts afresh.
 */
#include "support/voice_playback.h"

#include "api/lms_repository.h"
#include "async_entry.h"
#include "engine_plugin.h"
#include "media/audio_mime.h"
#include "providers.h"
#include "voice_engine.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>

namespace lms {

Q_LOGGING_CATEGORY(lcVoice, "lms.voice")

namespace {
const QString kCannotPlay = QStringLiteral("پخش ممکن نشد");
}

VoicePlayback::VoicePlayback(QObject* parent) : QObject(parent) {}

VoicePlayback::VoicePlayback(Providers& providers, QObject* parent) : QObject(parent) {
    _providers = &providers;
}

VoicePlayback::~VoicePlayback() {
    _player.reset(); // stops and drops the source
    _removeTemp();
}

void VoicePlayback::classBegin() {
    _providers = Providers::of(this);
}

void VoicePlayback::setPath(const QString& path) {
    if (path == _path)
        return;
    _path = path;
    emit pathChanged();
}

bool VoicePlayback::playing() const {
    return _player && _player->playing();
}

qint64 VoicePlayback::position() const {
    return _player ? _player->positionMs() : 0;
}

qint64 VoicePlayback::duration() const {
    return _player ? _player->durationMs() : 0;
}

// Makes the player on first use and keeps it for later loads. The callbacks capture a bare this,
// which relies on this object owning the player and dropping it first in its destructor.
bool VoicePlayback::_ensurePlayer() {
    if (_player)
        return true;
    const VoiceEngineApi* engine = enginePlugin<VoiceEngineApi>();
    if (!engine)
        return false;
    VoicePlayerEngine::Events events;
    events.playbackChanged = [this] { emit changed(); };
    events.positionChanged = [this] { emit positionChanged(); };
    // Media reports count only during a load. The first Loaded or Buffered clears _loading, so a
    // later one changes nothing.
    events.mediaChanged = [this](VoicePlayerEngine::Media media) {
        if (!_loading)
            return;
        if (media == VoicePlayerEngine::Media::Loaded || media == VoicePlayerEngine::Media::Buffered) {
            _loading = false;
            _loaded = true;
            emit changed();
            emit settled(true);
            if (_playAfterLoad)
                _player->play();
        } else if (media == VoicePlayerEngine::Media::Invalid && _step < 100) {
            qCWarning(lcVoice) << "voice source" << _step << "is not playable";
            _nextSource();
        }
    };
    // During a load an error means trying the next source; afterwards it ends playback. With _step
    // at 100 or more a switch is already queued, so the report is dropped.
    events.failed = [this](const QString& text) {
        if (_loading && _step < 100) {
            static const char* const steps[] = {"", "VoicePlayerBar file path failed: ",
                                                "VoicePlayerBar open file failed: ",
                                                "VoicePlayerBar bytes in memory failed: "};
            qCWarning(lcVoice).noquote() << steps[std::clamp(_step, 0, 3)] + text;
            _nextSource();
        } else if (_loaded) {
            qCWarning(lcVoice) << "voice playback failed:" << text;
            // The next press then downloads the message again instead of resuming.
            _loaded = false;
            _error = kCannotPlay;
            emit changed();
        }
    };
    _player.reset(engine->makePlayer(std::move(events)));
    return true;
}

QCoro::Task<> VoicePlayback::toggleTask() {
    if (_loading)
        co_return;
    if (!_loaded) {
        _playAfterLoad = true;
        // On success this returns as soon as the first source is handed over; whether it plays is
        // told later by settled.
        co_await _load();
        co_return;
    }
    if (playing())
        _player->pause();
    else
        _player->play();
}

QCoro::Task<> VoicePlayback::_load() {
    // The object can be destroyed while the download is awaited, so self is checked before any
    // member is touched again.
    QPointer<VoicePlayback> self(this);
    _loading = true;
    _error.clear();
    emit changed();
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        if (_loader) {
            bytes = co_await _loader();
        } else if (_providers) {
            bytes = co_await _providers->repositoryProvider()->downloadAuthBytes(_path);
        } else {
            throw std::runtime_error("no voice source");
        }
        if (bytes.isEmpty())
            throw std::runtime_error("empty audio");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _fail(QStringLiteral("download failed: ") + failureDescription(failure));
        co_return;
    }
    _bytes = bytes;
    _mime = AudioMime::resolveAudioMime(_bytes, _fallbackExtension);
    const QString ext = AudioMime::extensionFromAudioMime(_mime);
    // A copy can be left from a load that succeeded and then failed during playback.
    _removeTemp();
    // At 1700000000000 ms with 0x40 as the low ten address bits, an m4a recording becomes
    // voice_1700000000000064.m4a.
    const QString file = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("voice_%1.%2")
                                           .arg(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000 +
                                                (reinterpret_cast<quintptr>(this) & 0x3ff))
                                           .arg(ext));
    // NewOnly refuses an existing file, so nothing already there is overwritten. The flush brings
    // out write errors before the player gets the file.
    QFile out(file);
    // Owner-only: these are the student's and the staff's voices.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(_bytes) != _bytes.size() || !out.flush()) {
        _fail(QStringLiteral("cannot write the voice file: ") + out.errorString());
        co_return;
    }
    out.close();
    _tempFile = file;
    if (!_ensurePlayer()) {
        _fail(QStringLiteral("no audio player"));
        co_return;
    }
    _trySource(1);
}

// Steps 1 to 3 are the sources in order; 4 means that the last one failed too. The device of the
// previous step is deleted from the event loop, since the player was still using it as its source.
void VoicePlayback::_trySource(int step) {
    _step = step;
    if (_device) {
        _device->deleteLater();
        _device = nullptr;
    }
    switch (step) {
    case 1:
        _player->setFile(_tempFile);
        return;
    case 2: {
        auto* file = new QFile(_tempFile, this);
        if (!file->open(QIODevice::ReadOnly)) {
            qCWarning(lcVoice).noquote() << "VoicePlayerBar open file failed: " + file->errorString();
            delete file;
            _trySource(3);
            return;
        }
        _device = file;
        _player->setDevice(file, QUrl::fromLocalFile(_tempFile));
        return;
    }
    case 3: {
        // Exactly 1536000 bytes still go to the buffer; one more fails here.
        if (_bytes.size() > inMemoryLimit) {
            _fail(QStringLiteral("audio decode failed: every file source failed"));
            return;
        }
        auto* buffer = new QBuffer(this);
        buffer->setData(_bytes);
        buffer->open(QIODevice::ReadOnly);
        _device = buffer;
        // A buffer has no name of its own, so the URL supplies one, such as voice.m4a.
        _player->setDevice(buffer, QUrl(QStringLiteral("voice.") + AudioMime::extensionFromAudioMime(_mime)));
        return;
    }
    default:
        _fail(QStringLiteral("audio decode failed: the bytes in memory did not play"));
    }
}

// Out of the player's signal: the next source is set after it returned.
void VoicePlayback::_nextSource() {
    // If source 1 fails, next is 2 and _step stays at 102 until the queued call sets it to 2.
    const int next = _step + 1;
    _step = 100 + next; // a second report of the same failure is ignored
    QMetaObject::invokeMethod(this, [this, next] {
        if (_loading)
            _trySource(next);
    }, Qt::QueuedConnection);
}

// Also reached before a player exists, as after a failed download. The state is reset before the
// signals, so a slot already sees the load as over.
void VoicePlayback::_fail(const QString& why) {
    qCWarning(lcVoice) << "voice message cannot play:" << why;
    if (_player) {
        _player->stop();
        _player->clear();
    }
    if (_device) {
        _device->deleteLater();
        _device = nullptr;
    }
    _loading = false;
    _loaded = false;
    _bytes.clear();
    _removeTemp();
    _error = kCannotPlay;
    emit changed();
    emit settled(false);
}

void VoicePlayback::_removeTemp() {
    if (!_tempFile.isEmpty())
        QFile::remove(_tempFile);
    _tempFile.clear();
}

} // namespace lms
