/*
 * Holds back a window's close event while playback is active, runs the registered shutdown and
 * then closes the window itself. The first held close sets _closing and starts _handleClose; after
 * the shutdown _released lets the gate's own close pass the filter.
 */
#include "desktop_playback_gate.h"

#include <QCloseEvent>
#include <QEvent>

#include "playback_shutdown.h"

namespace lms {

DesktopPlaybackGate::DesktopPlaybackGate(QWindow* window, QObject* parent)
    : QObject(parent), _window(window) {
    if (_window)
        _window->installEventFilter(this);
}

DesktopPlaybackGate::~DesktopPlaybackGate() {
    if (_window)
        _window->removeEventFilter(this);
}

DesktopPlaybackGate* DesktopPlaybackGate::install(QWindow* window) {
    return new DesktopPlaybackGate(window, window);
}

bool DesktopPlaybackGate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window || event->type() != QEvent::Close || _released)
        return QObject::eventFilter(watched, event);
    if (!_closing && !PlaybackShutdown::active())
        return false; // nothing playing: close at once
    // Ignoring the event keeps the window open, and returning true keeps the event from the
    // window's own handler.
    event->ignore();
    if (!_closing)
        _handleClose();
    return true;
}

QCoro::Task<void> DesktopPlaybackGate::_handleClose() {
    _closing = true;
    // The gate can be destroyed with its window during the wait, so no member is touched
    // afterwards before this pointer is checked.
    QPointer<DesktopPlaybackGate> self(this);
    co_await PlaybackShutdown::runActive(); // swallows the hook's failures
    if (!self)
        co_return;
    _released = true;
    emit shutdownFinished();
    // Queued: the hook may have finished inside the close event itself.
    if (_window)
        QMetaObject::invokeMethod(_window, &QWindow::close, Qt::QueuedConnection);
}

} // namespace lms
