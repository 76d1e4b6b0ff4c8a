#pragma once

// A session bus of the test's own (a real dbus-daemon), made this process's
// session bus before anything in it asks for one.
#include <QDBusConnection>
#include <QProcess>

struct PrivateSessionBus {
    QProcess daemon;
    QString address;

    // False when there is no dbus-daemon to start.
    bool start() {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
            return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        return !address.isEmpty() && QDBusConnection::sessionBus().isConnected();
    }
    ~PrivateSessionBus() {
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
};
