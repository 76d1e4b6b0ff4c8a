#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <qcoro/qcorotask.h>

namespace lms {

// Takes over the window's close requests: while a lesson is open, closing
// first runs the player's registered shutdown (sessions ended, proxy stopped,
// engine released) and only then lets the window go. Further clicks while it
// runs are ignored.
//
// Install once on the application window after the QML is loaded:
//     lms::DesktopPlaybackGate::install(qobject_cast<QWindow*>(engine.rootObjects().first()));
class DesktopPlaybackGate : public QObject {
    Q_OBJECT
public:
    explicit DesktopPlaybackGate(QWindow* window, QObject* parent = nullptr);
    ~DesktopPlaybackGate() override;

    // Installs a gate owned by the window.
    static DesktopPlaybackGate* install(QWindow* window);

    bool closing() const { return _closing; }

signals:
    // The shutdown ran; the window is being closed.
    void shutdownFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> _handleClose();

    QPointer<QWindow> _window;
    bool _closing = false;
    bool _released = false;
};

} // namespace lms
