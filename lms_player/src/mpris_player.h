#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace lms {

// The lesson player as the Linux desktop sees it (MPRIS2 on the session bus,
// as org.mpris.MediaPlayer2.varnel_lms): media keys with the window in the
// background, a headset's button, the desktop's media controls. It exists
// while the player page is open. What it tells is the lesson: titles and
// length, never the student, an address or a token.
class MprisPlayer : public QObject {
    Q_OBJECT
public:
    struct State {
        bool playing = false;
        bool stopped = true; // nothing opened, or an error shown
        qint64 positionMs = 0;
        qint64 durationMs = 0;
        double rate = 1.0;
        qint64 lessonId = 0;
        QString lessonTitle;
        QString courseTitle;
        bool hasNext = false;
    };
    // What the desktop may ask of the page.
    struct Controls {
        std::function<void()> play;
        std::function<void()> pause;
        std::function<void()> togglePlay;
        std::function<void(qint64 positionMs)> seekTo;
        std::function<void()> next;
    };

    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.varnel_lms";

    // Registers on the session bus, when there is one; otherwise stays idle.
    MprisPlayer(std::function<State()> state, Controls controls, QObject* parent = nullptr);
    ~MprisPlayer() override;

    bool registered() const { return _registered; }
    // The page's state changed: the desktop hears what differs.
    void update();

    // For the adaptors.
    State state() const { return _state ? _state() : State{}; }
    const Controls& controls() const { return _controls; }
    void seekBy(qint64 offsetUs);
    void setPosition(const QString& trackId, qint64 positionUs);
    static QString trackId(qint64 lessonId);

private:
    std::function<State()> _state;
    Controls _controls;
    bool _registered = false;
    QString _lastStatus;
    QString _lastTrack;
    qint64 _lastDurationMs = -1;
    bool _lastHasNext = false;
    double _lastRate = 1.0;
};

} // namespace lms
