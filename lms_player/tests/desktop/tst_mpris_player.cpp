// The media controls as a desktop reaches them: a client on a private session
// bus (a real dbus-daemon) calls the player's methods and reads its properties.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QTest>

#include "private_session_bus.h"

#include "mpris_player.h"

using namespace lms;

// Records the PropertiesChanged signals a desktop would hear.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    // One entry per signal, so a test can count the signals as well as read them.
    QList<QVariantMap> changes;
public slots:
    void onChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        // PropertiesChanged is shared by all interfaces of an object and names the one that
        // changed; the others would upset the counts.
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changes.append(changed);
    }
};

class TstMprisPlayer : public QObject {
    Q_OBJECT
    PrivateSessionBus _bus;
    QString _address;

    // The player reads this through a callback, so a test changes the fields and then calls
    // update().
    MprisPlayer::State _st;
    // The controls that were called, in order, with the seek target in milliseconds.
    QStringList _asked;

    // The callbacks hold this test object and read its fields when called, so a change to _st
    // after the player is made still reaches it.
    std::unique_ptr<MprisPlayer> makePlayer() {
        MprisPlayer::Controls controls;
        controls.play = [this] { _asked << QStringLiteral("play"); };
        controls.pause = [this] { _asked << QStringLiteral("pause"); };
        controls.togglePlay = [this] { _asked << QStringLiteral("toggle"); };
        controls.seekTo = [this](qint64 ms) { _asked << QStringLiteral("seek %1").arg(ms); };
        controls.next = [this] { _asked << QStringLiteral("next"); };
        return std::make_unique<MprisPlayer>([this] { return _st; }, controls);
    }
    // Asking again for a name that is already open gives back the same connection, so the calls of
    // a test share one.
    QDBusConnection client() { return QDBusConnection::connectToBus(_address, QStringLiteral("desktop")); }
    QVariant property(const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QString::fromLatin1(MprisPlayer::kServiceName), QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << name;
        // The player lives in this same thread, so the event loop has to run while the call waits;
        // a plain blocking call would keep it from answering.
        const QDBusMessage reply = client().call(get, QDBus::BlockWithGui);
        // Get wraps its value in a D-Bus variant, which is opened here. A reply without arguments
        // gives an invalid QVariant.
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
    }

private slots:
    void initTestCase() {
        if (!_bus.start())
            QSKIP("no dbus-daemon to start a private session bus");
        _address = _bus.address;
    }
    // Runs before each row. The expected seeks below are worked out from this position of 30 s in
    // a lesson of 600 s.
    void init() {
        _asked.clear();
        _st = MprisPlayer::State{};
        _st.stopped = false;
        _st.playing = true;
        _st.positionMs = 30000;
        _st.durationMs = 600000;
        _st.lessonId = 141;
        _st.lessonTitle = QStringLiteral("پروژه پایانی");
        _st.courseTitle = QStringLiteral("مبانی برنامه‌نویسی پایتون");
        _st.hasNext = true;
    }

    // Each method reaches the page as the matching control; seeks land where
    // asked, and a position outside the lesson or for another lesson is ignored.
    void methodsDriveThePlayer_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<bool>("hasNext");
        QTest::addColumn<QString>("asked");
        // The track id ties a SetPosition to a lesson: 141 is the one playing, 7 is not.
        const QVariant lesson = QVariant::fromValue(QDBusObjectPath(MprisPlayer::trackId(141)));
        const QVariant other = QVariant::fromValue(QDBusObjectPath(MprisPlayer::trackId(7)));
        QTest::newRow("PlayPause") << "PlayPause" << QVariantList{} << true << "toggle";
        QTest::newRow("Play") << "Play" << QVariantList{} << true << "play";
        QTest::newRow("Pause") << "Pause" << QVariantList{} << true << "pause";
        QTest::newRow("Stop pauses") << "Stop" << QVariantList{} << true << "pause";
        QTest::newRow("Next") << "Next" << QVariantList{} << true << "next";
        QTest::newRow("Next at the last lesson") << "Next" << QVariantList{} << false << "";
        // D-Bus counts in microseconds and the controls in milliseconds: 10000000 is 10000 ms, and
        // Seek is relative, so 30000 + 10000 gives 40000.
        QTest::newRow("Seek forward") << "Seek" << QVariantList{qlonglong(10000000)} << true << "seek 40000";
        // 30000 - 90000 would be -60000 ms, which is held at 0.
        QTest::newRow("Seek before the start") << "Seek" << QVariantList{qlonglong(-90000000)} << true << "seek 0";
        // SetPosition is absolute: 120000000 microseconds is 120000 ms, whatever the present
        // position.
        QTest::newRow("SetPosition") << "SetPosition" << QVariantList{lesson, qlonglong(120000000)} << true
                                     << "seek 120000";
        // 700000 ms lies past the 600000 ms of the lesson, so no control is called; it is not cut
        // down to the end.
        QTest::newRow("SetPosition past the end") << "SetPosition" << QVariantList{lesson, qlonglong(700000000)}
                                                  << true << "";
        // One second is a valid position, so only the track id can be the reason for ignoring this
        // call.
        QTest::newRow("SetPosition of another lesson")
            << "SetPosition" << QVariantList{other, qlonglong(1000000)} << true << "";
    }
    void methodsDriveThePlayer() {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QFETCH(bool, hasNext);
        QFETCH(QString, asked);
        _st.hasNext = hasNext;
        auto player = makePlayer();
        QVERIFY(player->registered());
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(MprisPlayer::kServiceName), QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
        call.setArguments(args);
        QDBusConnection desktop = client();
        const QDBusMessage reply = desktop.call(call, QDBus::BlockWithGui);
        // A call that is ignored still has to get a normal reply, not an error.
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // Compared without waiting, so the control must have been called before the reply went
        // out. An empty text means that none was.
        QCOMPARE(_asked.join(QLatin1Char(',')), asked);
    }

    // The properties tell the lesson, never the student or an address, and
    // follow the page; the service goes with the page.
    void propertiesFollowThePage() {
        auto player = makePlayer();
        QVERIFY(player->registered());
        QCOMPARE(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        QCOMPARE(property(QStringLiteral("Position")).toLongLong(), 30000000LL);
        // The map arrives still packed as a D-Bus argument, and qdbus_cast unpacks it.
        QVariantMap meta = qdbus_cast<QVariantMap>(property(QStringLiteral("Metadata")));
        QCOMPARE(meta.value(QStringLiteral("xesam:title")).toString(), _st.lessonTitle);
        QCOMPARE(meta.value(QStringLiteral("xesam:album")).toString(), _st.courseTitle);
        QCOMPARE(meta.value(QStringLiteral("mpris:length")).toLongLong(), 600000000LL);
        for (auto it = meta.cbegin(); it != meta.cend(); ++it)
            QVERIFY2(!it.value().toString().contains(QLatin1String("http")), qPrintable(it.key()));

        ChangeListener listener;
        QDBusConnection desktop = client();
        // Subscribed before the state changes, or the first signal could be missed.
        QVERIFY(desktop.connect(QString::fromLatin1(MprisPlayer::kServiceName), QStringLiteral("/org/mpris/MediaPlayer2"),
                                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                                &listener, SLOT(onChanged(QString, QVariantMap, QStringList))));
        // The change is not announced until update() is called.
        _st.playing = false;
        player->update();
        QTRY_COMPARE(listener.changes.size(), 1);
        QCOMPARE(listener.changes.last().value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        player->update(); // nothing new: nothing said
        _st.lessonId = 142;
        _st.lessonTitle = QStringLiteral("جلسه بعد");
        _st.hasNext = false;
        player->update();
        // Three fields changed before one update(), and one signal is expected for them. A signal
        // from the idle update() above would take the second place without Metadata or push the
        // count to 3.
        QTRY_COMPARE(listener.changes.size(), 2);
        QVERIFY(listener.changes.last().contains(QStringLiteral("Metadata")));
        QCOMPARE(listener.changes.last().value(QStringLiteral("CanGoNext")).toBool(), false);

        // Destroying the player has to give up its name on the bus.
        player.reset();
        QDBusConnection bus = client();
        // The question goes to the bus daemon from the client's connection, and is repeated
        // because the release may take a moment to arrive.
        QTRY_VERIFY(!bus.interface()->isServiceRegistered(QString::fromLatin1(MprisPlayer::kServiceName)).value());
    }
};

QTEST_GUILESS_MAIN(TstMprisPlayer)
#include "tst_mpris_player.moc"
