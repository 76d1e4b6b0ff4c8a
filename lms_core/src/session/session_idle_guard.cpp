/*
 * Locks the session after idle time or when the application is hidden, and unlocks it on input or
 * return. Input, window and application events, and a periodic check all end in _lock or _unlock,
 * which run the supplied asynchronous actions. Two flags steer them: _locked is the settled state,
 * and _switching is set while an action is pending so that no second one starts. Activity times
 * and the playback count live in SessionActivity, shared with the rest of the process.
 */
#include "session/session_idle_guard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include "core_log.h"
#include "session/session_activity.h"

namespace lms {

SessionIdleGuard::SessionIdleGuard(Actions actions, std::chrono::seconds idleTime, QObject* parent)
    : QObject(parent), _actions(std::move(actions)), _idleTime(idleTime) {
    _timer.setInterval(kCheckInterval);
    connect(&_timer, &QTimer::timeout, this, &SessionIdleGuard::check);
}

SessionIdleGuard::~SessionIdleGuard() {
    stop();
}

// A second start does nothing, so the filter and the connection are not installed twice.
void SessionIdleGuard::start() {
    if (_active)
        return;
    _active = true;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        connect(app, &QGuiApplication::applicationStateChanged, this, &SessionIdleGuard::_onApplicationState);
    }
    // Idle time counts from here, not from activity before the guard ran.
    SessionActivity::ping();
    _timer.start();
}

void SessionIdleGuard::stop() {
    if (!_active)
        return;
    _active = false;
    _timer.stop();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        app->removeEventFilter(this);
        disconnect(app, &QGuiApplication::applicationStateChanged, this,
                   &SessionIdleGuard::_onApplicationState);
    }
    // Destroyed windows have become null pointers in the list. Clearing it means that a later
    // start needs watchWindow again for each window.
    for (const auto& window : std::as_const(_windows)) {
        if (window)
            disconnect(window, nullptr, this, nullptr);
    }
    _windows.clear();
}

void SessionIdleGuard::watchWindow(QWindow* window) {
    if (!window || _windows.contains(window))
        return;
    _windows.append(window);
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        // Windows may be registered before start; their changes are ignored until then.
        if (!_active)
            return;
        if (visibility == QWindow::Minimized || visibility == QWindow::Hidden)
            lifecycleChanged(Lifecycle::Hidden);
        else if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            lifecycleChanged(Lifecycle::Resumed);
    });
}

void SessionIdleGuard::setCheckInterval(std::chrono::milliseconds interval) {
    _timer.setInterval(interval);
}

// Without a signedIn action the guard behaves as signed out and does not lock.
bool SessionIdleGuard::_signedIn() const {
    return _actions.signedIn && _actions.signedIn();
}

bool SessionIdleGuard::eventFilter(QObject* watched, QEvent* event) {
    // The application sees each event once per receiver (the window, then the
    // items); counting only the window's copy counts each press once.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Wheel:
        pointerInput();
        break;
    default:
        break;
    }
    // Returning false passes the event on to its receiver.
    return false;
}

void SessionIdleGuard::pointerInput() {
    // Input is recorded even when signed out or while a switch is pending.
    SessionActivity::ping();
    if (_locked)
        _unlock();
}

// Polls rather than arming a timer for each input. With the default 720 s limit and 20 s interval,
// the lock comes roughly 720 to 740 s after the last activity.
void SessionIdleGuard::check() {
    if (!_signedIn() || _locked || _switching)
        return;
    if (SessionActivity::activePlaybacks() > 0) {
        SessionActivity::ping(); // playing counts as activity
        return;
    }
    if (SessionActivity::idleFor() >= _idleTime)
        _lock();
}

void SessionIdleGuard::_onApplicationState(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        lifecycleChanged(Lifecycle::Resumed);
        break;
    case Qt::ApplicationInactive:
        lifecycleChanged(Lifecycle::Inactive);
        break;
    case Qt::ApplicationHidden:
        lifecycleChanged(Lifecycle::Hidden);
        break;
    case Qt::ApplicationSuspended:
        lifecycleChanged(Lifecycle::Paused);
        break;
    }
}

void SessionIdleGuard::lifecycleChanged(Lifecycle state) {
    if (!_signedIn())
        return;
    switch (state) {
    case Lifecycle::Resumed:
        SessionActivity::ping();
        _unlock();
        break;
    case Lifecycle::Inactive:
        // Losing focus alone neither locks nor counts as activity.
        break;
    case Lifecycle::Hidden:
    case Lifecycle::Paused:
    case Lifecycle::Detached:
        // Hiding during playback postpones the lock: the ping restarts the idle time, and check
        // takes over from there.
        if (SessionActivity::activePlaybacks() > 0)
            SessionActivity::ping();
        else
            _lock();
        break;
    }
}

void SessionIdleGuard::_setLocked(bool locked) {
    if (_locked == locked)
        return;
    _locked = locked;
    emit lockedChanged(locked);
}

QCoro::Task<> SessionIdleGuard::_lock() {
    // Repeats the tests made in check because lifecycleChanged comes here directly.
    if (_locked || _switching || !_signedIn() || SessionActivity::activePlaybacks() > 0 || !_actions.lock)
        co_return;
    _switching = true;
    // The guard can be destroyed while the action is awaited, so members are touched afterwards
    // only through or after a test of this pointer.
    QPointer<SessionIdleGuard> self(this);
    try {
        co_await _actions.lock();
    } catch (...) {
        // Not shown: the session simply stays unlocked.
        qCWarning(lcSession) << "idle lock failed; the session stays unlocked";
        if (self)
            self->_switching = false;
        co_return;
    }
    if (!self)
        co_return;
    // The signal goes out while _switching is still set, so a handler that calls back into the
    // guard cannot start the opposite switch.
    _setLocked(true);
    _switching = false;
}

QCoro::Task<> SessionIdleGuard::_unlock() {
    // Cheap to call on each input or resume: it returns at once when nothing is locked.
    if (!_locked || _switching || !_actions.unlock)
        co_return;
    _switching = true;
    QPointer<SessionIdleGuard> self(this);
    try {
        co_await _actions.unlock();
    } catch (...) {
        // No network, for instance: stay locked; the next input tries again.
        qCWarning(lcSession) << "unlock failed; stays locked until the next input";
        if (self)
            self->_switching = false;
        co_return;
    }
    if (!self)
        co_return;
    _setLocked(false);
    // The action may take a while; the new idle period starts when it has finished.
    SessionActivity::ping();
    _switching = false;
}

} // namespace lms
