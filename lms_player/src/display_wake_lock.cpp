/*
 * Keeps the display awake while the lock is held, with direct system calls on Windows and macOS
 * and asynchronous D-Bus calls on Linux. There acquire() and release() record what is wanted and
 * send calls; each answer arrives later through the event loop and is checked against the wish of
 * that moment. The screensaver service is asked first, the desktop portal only when that call
 * fails. acquire() reports no failure to its caller.
 */
#include "display_wake_lock.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <IOKit/pwr_mgt/IOPMLib.h>
#elif defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <optional>

#include "player_log.h"
#include "session_bus.h"
#endif

namespace lms {

#if defined(Q_OS_LINUX)

namespace {

constexpr const char* kApplication = "Varnel LMS";
constexpr const char* kReason = "پخش درس";
// Unsigned because the portal's D-Bus signature asks for it. Only the idle bit is set, so logout
// and suspend stay possible.
constexpr uint kPortalIdleFlag = 8;

} // namespace

// Outlives the lock while a call is under way: an answer that comes after a
// release undoes what it granted.
struct DisplayWakeLock::SessionInhibit {
    bool wanted = false;
    // Stays true from the first call to the last answer, including the step from screensaver to
    // portal.
    bool asking = false;
    std::optional<uint> cookie;              // the screensaver's
    std::optional<QDBusObjectPath> request;  // the portal's

    static void ask(const std::shared_ptr<SessionInhibit>& self) {
        // One call or one grant at a time. If the lock is released and taken again before the
        // answer, nothing new is sent: the first answer finds wanted true and is kept.
        if (self->asking || self->cookie || self->request || !sessionBusAvailable())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        self->asking = true;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call << QString::fromUtf8(kApplication) << QString::fromUtf8(kReason);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        // The captured shared_ptr keeps the state alive until the answer, even if the lock is
        // destroyed first.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [self, watcher] {
            watcher->deleteLater();
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError()) {
                playerDebug(QStringLiteral("screensaver inhibit unavailable: %1").arg(reply.error().name()));
                // asking is left true, since the portal call now takes over.
                askPortal(self);
                return;
            }
            self->asking = false;
            self->cookie = reply.value();
            if (!self->wanted)
                letGo(self);
        });
    }

    static void askPortal(const std::shared_ptr<SessionInhibit>& self) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
        call << QString() << kPortalIdleFlag
             << QVariantMap{{QStringLiteral("reason"), QString::fromUtf8(kReason)}};
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [self, watcher] {
            watcher->deleteLater();
            // Cleared before the error check, so that a later acquire() can ask again after a
            // failure.
            self->asking = false;
            const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            if (reply.isError()) {
                playerDebug(QStringLiteral("portal inhibit unavailable: %1").arg(reply.error().name()));
                return;
            }
            self->request = reply.value();
            if (!self->wanted)
                letGo(self);
        });
    }

    static void letGo(const std::shared_ptr<SessionInhibit>& self) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The slot is emptied as the call goes out, so a grant is given back once and ask() is
        // free to start anew. With nothing granted, nothing is sent.
        if (const auto cookie = std::exchange(self->cookie, std::nullopt)) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
            call << *cookie;
            bus.asyncCall(call);
        }
        if (const auto request = std::exchange(self->request, std::nullopt)) {
            bus.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                         request->path(),
                                                         QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Close")));
        }
    }
};

#endif

DisplayWakeLock::~DisplayWakeLock() {
    release();
}

void DisplayWakeLock::acquire() {
    // Calls are not counted: one release() ends any number of acquire() calls.
    if (_held)
        return;
    _held = true;
#if defined(Q_OS_WIN)
    // ES_CONTINUOUS makes the request last until the next such call; without it only the idle
    // timers would be reset once. The state belongs to the calling thread, so release() must run
    // on the same one.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
#elif defined(Q_OS_MACOS)
    IOPMAssertionID id = 0;
    if (IOPMAssertionCreateWithName(kIOPMAssertionTypeNoDisplaySleep, kIOPMAssertionLevelOn,
                                    CFSTR("Varnel LMS lesson playback"), &id) == kIOReturnSuccess)
        _assertion = id;
#elif defined(Q_OS_LINUX)
    if (!_session)
        _session = std::make_shared<SessionInhibit>();
    _session->wanted = true;
    SessionInhibit::ask(_session);
#endif
}

void DisplayWakeLock::release() {
    if (!_held)
        return;
    _held = false;
#if defined(Q_OS_WIN)
    SetThreadExecutionState(ES_CONTINUOUS);
#elif defined(Q_OS_MACOS)
    if (_assertion != 0)
        IOPMAssertionRelease(_assertion);
    _assertion = 0;
#elif defined(Q_OS_LINUX)
    if (_session) {
        // Set even when nothing is granted yet, so an answer still under way gives its grant back
        // on arrival.
        _session->wanted = false;
        SessionInhibit::letGo(_session);
    }
#endif
}

} // namespace lms
