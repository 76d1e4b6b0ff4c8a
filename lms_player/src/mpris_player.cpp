/*
 * Offers the lesson to the desktop's media controls over the session bus, following the MPRIS
 * interfaces. Two adaptors, children of MprisPlayer, answer property reads from its state() and
 * pass method calls on to the callbacks in its controls. Changes are not noticed by themselves:
 * the owner calls update(), which compares the state with what was last sent and announces the
 * difference. MPRIS counts time in microseconds and the player in milliseconds, so values are
 * converted where they cross.
 */
#include "mpris_player.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "player_log.h"
#include "session_bus.h"

namespace lms {

namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
// Must match the interface name in MprisPlayerAdaptor's class info, because update() names it as
// the source of the changed properties.
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

QString playbackStatus(const MprisPlayer::State& st) {
    // Stopped wins over playing, whatever the other flag says.
    if (st.stopped)
        return QStringLiteral("Stopped");
    return st.playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

// Unknown values are left out rather than sent empty. The length is in microseconds, so 90000 ms
// becomes 90000000, and the track id is wrapped as an object path to keep that D-Bus type inside
// the variant.
QVariantMap metadata(const MprisPlayer::State& st) {
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(MprisPlayer::trackId(st.lessonId))));
    if (st.durationMs > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(st.durationMs * 1000));
    if (!st.lessonTitle.isEmpty())
        m.insert(QStringLiteral("xesam:title"), st.lessonTitle);
    if (!st.courseTitle.isEmpty())
        m.insert(QStringLiteral("xesam:album"), st.courseTitle);
    return m;
}

// Calling an empty std::function throws, so a control that was not supplied is simply ignored.
void call(const std::function<void()>& f) {
    if (f)
        f();
}

} // namespace

// org.mpris.MediaPlayer2: who the player is.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ no)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Varnel LMS"); }
    QString desktopEntry() const { return QStringLiteral("ir.varnel.lms"); }
    QStringList none() const { return {}; }
public slots:
    // Empty to match CanRaise and CanQuit, which are false; the interface still requires the
    // methods.
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player: the lesson and its controls.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ status)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadataMap)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canControl)
    Q_PROPERTY(bool CanControl READ yes)
public:
    // The player is both parent and data source, so it must not be null, and it deletes the
    // adaptor with itself.
    explicit MprisPlayerAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), _player(player) {}
    QString status() const { return playbackStatus(_player->state()); }
    double rate() const { return _player->state().rate; }
    double minimumRate() const { return 1.0; }
    double maximumRate() const { return 2.0; }
    QVariantMap metadataMap() const { return metadata(_player->state()); }
    double volume() const { return 1.0; }
    // Read on demand; update() does not announce the position, as it changes all the time during
    // playback.
    qlonglong position() const { return _player->state().positionMs * 1000; }
    bool canGoNext() const { return _player->state().hasNext; }
    bool canControl() const { return !_player->state().stopped; }
    bool no() const { return false; }
    bool yes() const { return true; }

signals:
    void Seeked(qlonglong position);

public slots:
    void Next() {
        // Checked again here because a client may call Next without looking at CanGoNext.
        if (_player->state().hasNext)
            call(_player->controls().next);
    }
    void Previous() {}
    void Pause() { call(_player->controls().pause); }
    void PlayPause() { call(_player->controls().togglePlay); }
    // Stop uses the pause control, so the same callback serves both.
    void Stop() { call(_player->controls().pause); }
    void Play() { call(_player->controls().play); }
    void Seek(qlonglong offset) { _player->seekBy(offset); }
    void SetPosition(const QDBusObjectPath& track, qlonglong position) {
        _player->setPosition(track.path(), position);
    }
    void OpenUri(const QString&) {}

private:
    MprisPlayer* _player;
};

// Without a session bus, or when registration fails, the object stays usable but silent:
// _registered remains false and update() does nothing.
MprisPlayer::MprisPlayer(std::function<State()> state, Controls controls, QObject* parent)
    : QObject(parent), _state(std::move(state)), _controls(std::move(controls)) {
    if (!sessionBusAvailable())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // ExportAdaptors finds the adaptors as children of the registered object, which also frees
    // them.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    // The object comes before the service name, so a client that sees the name appear already
    // finds something behind it. If the name is refused, the object is taken back below.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors) ||
        !bus.registerService(QString::fromLatin1(kServiceName))) {
        playerDebug(QStringLiteral("media controls not registered: %1").arg(bus.lastError().name()));
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return;
    }
    // Must be set before update(), which returns early without it.
    _registered = true;
    update();
}

MprisPlayer::~MprisPlayer() {
    if (!_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The name goes first, so clients see the player leave before its object disappears.
    bus.unregisterService(QString::fromLatin1(kServiceName));
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

// Lesson 42 gives a path ending in /42. The id must not be negative, as a minus sign is not
// allowed in a D-Bus object path.
QString MprisPlayer::trackId(qint64 lessonId) {
    return QStringLiteral("/ir/varnel/lms/lesson/%1").arg(lessonId);
}

void MprisPlayer::seekBy(qint64 offsetUs) {
    const State st = state();
    if (st.stopped || !_controls.seekTo)
        return;
    // From 4000 ms, an offset of -10000000 microseconds gives -6000, which is raised to 0.
    _controls.seekTo(std::max<qint64>(0, st.positionMs + offsetUs / 1000));
}

// The track comparison drops a request meant for a lesson that has since been replaced. With a
// duration of 60000 ms, 60000000 microseconds is accepted and 60001000 is not; while the duration
// is unknown there is no upper limit.
void MprisPlayer::setPosition(const QString& track, qint64 positionUs) {
    const State st = state();
    // Ignored unless it names the lesson shown and lies inside it.
    if (st.stopped || !_controls.seekTo || track != trackId(st.lessonId) || positionUs < 0 ||
        (st.durationMs > 0 && positionUs / 1000 > st.durationMs))
        return;
    _controls.seekTo(positionUs / 1000);
}

void MprisPlayer::update() {
    if (!_registered)
        return;
    const State st = state();
    QVariantMap changed;
    const QString status = playbackStatus(st);
    if (status != _lastStatus) {
        _lastStatus = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
        // These three depend only on stopped, and any change of stopped also changes the status
        // text, so they can travel with it.
        const bool control = !st.stopped;
        changed.insert(QStringLiteral("CanPlay"), control);
        changed.insert(QStringLiteral("CanPause"), control);
        changed.insert(QStringLiteral("CanSeek"), control);
    }
    // The titles are part of the key, so a renamed lesson is announced too. Both go into one arg()
    // call, which fills them in a single pass; a title containing %3 would otherwise be taken for
    // a placeholder.
    const QString track = QStringLiteral("%1|%2|%3").arg(st.lessonId).arg(st.lessonTitle, st.courseTitle);
    if (track != _lastTrack || st.durationMs != _lastDurationMs) {
        _lastTrack = track;
        _lastDurationMs = st.durationMs;
        changed.insert(QStringLiteral("Metadata"), metadata(st));
    }
    if (st.hasNext != _lastHasNext) {
        _lastHasNext = st.hasNext;
        changed.insert(QStringLiteral("CanGoNext"), st.hasNext);
    }
    if (st.rate != _lastRate) {
        _lastRate = st.rate;
        changed.insert(QStringLiteral("Rate"), st.rate);
    }
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last list names properties whose new value is not sent; it is empty because the values
    // are included.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace lms

#include "mpris_player.moc"
