// The wake lock against a private session bus (a real dbus-daemon) with
// stand-ins for the screensaver and the desktop portal that record what
// they are asked.
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QTest>

#include "private_session_bus.h"

#include "display_wake_lock.h"

using namespace lms;

// Cookies count up and every call is kept as text, so a test can compare the exact order and see
// that the cookie handed out is the one given back.
class StandInScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        calls << QStringLiteral("Inhibit %1 (%2)").arg(application, reason);
        return ++_next;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }

private:
    // Raised before it is returned, so the first cookie is 41, the number in the expected
    // UnInhibit 41.
    uint _next = 40;
};

// The object whose Close ends a portal inhibition. It writes into the portal's own list, which has
// to outlive it.
class StandInRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    explicit StandInRequest(QStringList* calls) : _calls(calls) {}
public slots:
    void Close() { *_calls << QStringLiteral("Close"); }

private:
    QStringList* _calls;
};

class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    // calls is declared before _request, so it exists when its address is taken and is destroyed
    // after the request that points at it.
    explicit StandInPortal(QDBusConnection bus) : _bus(bus), _request(&calls) {}
    QStringList calls;
public slots:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
        calls << QStringLiteral("Inhibit flags=%1 window=%2 reason=%3")
                     .arg(flags)
                     .arg(window, options.value(QStringLiteral("reason")).toString());
        // Each call gets a path of its own, the first ending in t1. The request is exported there
        // before the path goes back, so a Close sent on receipt finds an object.
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/1/t%1").arg(++_next);
        _bus.registerObject(path, &_request, QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection _bus;
    StandInRequest _request;
    int _next = 0;
};

class TstDisplayWakeLock : public QObject {
    Q_OBJECT
    PrivateSessionBus _bus;
    QString _address;

    // The bus with the given stand-ins on a connection of their own.
    QDBusConnection standIns(const QString& name, StandInScreenSaver* saver, StandInPortal** portal) {
        // The name keys the connection within Qt, so each row passes its own and disconnects it at
        // the end.
        QDBusConnection bus = QDBusConnection::connectToBus(_address, name);
        if (saver) {
            // The object is exported before the name is claimed, so whoever sees the service
            // appear can already call it.
            bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), saver, QDBusConnection::ExportAllSlots);
            bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
        }
        // The caller owns the portal made here and deletes it after the row.
        if (portal) {
            *portal = new StandInPortal(bus);
            bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), *portal,
                               QDBusConnection::ExportAllSlots);
            bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
        return bus;
    }

private slots:
    void initTestCase() {
        // This has to come before the first use of the session bus in the process. A skip here
        // skips all the tests.
        if (!_bus.start())
            QSKIP("no dbus-daemon to start a private session bus");
        _address = _bus.address;
    }

    // Held while wanted, let go on release, whichever service answers; an
    // answer that comes after the release is undone at once.
    void inhibitsThroughWhatTheSessionHas_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("releaseBeforeAnswer");
        for (const char* service : {"screensaver", "portal"}) {
            QTest::addRow("%s", service) << QString::fromLatin1(service) << false;
            QTest::addRow("%s, released before it answers", service) << QString::fromLatin1(service) << true;
        }
    }
    void inhibitsThroughWhatTheSessionHas() {
        QFETCH(QString, service);
        QFETCH(bool, releaseBeforeAnswer);
        const bool saverOnly = service == QLatin1String("screensaver");
        StandInScreenSaver saver;
        StandInPortal* portal = nullptr;
        const QString name = QStringLiteral("standins-%1").arg(QTest::currentDataTag());
        QDBusConnection bus = standIns(name, saverOnly ? &saver : nullptr, saverOnly ? nullptr : &portal);
        // standIns() has set portal by now in the portal rows; in the others it stays null and is
        // not read.
        QStringList& calls = saverOnly ? saver.calls : portal->calls;
        {
            DisplayWakeLock lock;
            lock.acquire();
            lock.acquire(); // once is enough
            if (releaseBeforeAnswer) {
                lock.release();
            } else {
                QTRY_COMPARE(calls.size(), 1);
                // Leaves time for the answer to travel back, so the release finds the inhibition
                // granted.
                QTest::qWait(100);
                lock.release();
            }
            // Waited for inside the lock's scope, so the second call comes from release() and not
            // from the destructor.
            QTRY_COMPARE(calls.size(), 2);
        }
        if (saverOnly)
            QCOMPARE(calls, QStringList({QStringLiteral("Inhibit Varnel LMS (پخش درس)"), QStringLiteral("UnInhibit 41")}));
        else
            QCOMPARE(calls, QStringList({QStringLiteral("Inhibit flags=8 window= reason=پخش درس"), QStringLiteral("Close")}));
        // The lock is destroyed by now; a second undoing from its destructor would show up as a
        // third call.
        QTest::qWait(200);
        QCOMPARE(calls.size(), 2);
        bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        delete portal;
        QDBusConnection::disconnectFromBus(name);
    }

    // Nobody on the bus to ask: nothing happens, and nothing waits.
    void nothingToAskIsHarmless() {
        DisplayWakeLock lock;
        lock.acquire();
        // held() is true with no service to grant anything: it tells what was asked for, not what
        // the session gave.
        QVERIFY(lock.held());
        QTest::qWait(300);
        lock.release();
        QVERIFY(!lock.held());
        // Leaves the scope still held, so the destructor also runs with nobody to answer.
        lock.acquire();
    }
};

QTEST_GUILESS_MAIN(TstDisplayWakeLock)
#include "tst_display_wake_lock.moc"
