#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

class QWindow;

namespace lms {

// Drops the session's short-lived secrets after a stretch without pointer input,
// or when the window is hidden while no lesson plays, and restores them on the
// next click or scroll. Input is observed (never consumed) on the application:
// pointer presses and wheel events count, keys and mere movement do not.
class SessionIdleGuard : public QObject {
    Q_OBJECT

public:
    enum class Lifecycle { Resumed, Inactive, Hidden, Paused, Detached };
    Q_ENUM(Lifecycle)

    struct Actions {
        std::function<bool()> signedIn;
        std::function<QCoro::Task<>()> lock;
        std::function<QCoro::Task<>()> unlock;
    };

    static constexpr std::chrono::seconds kCheckInterval{20};

    explicit SessionIdleGuard(Actions actions, std::chrono::seconds idleTime = std::chrono::seconds(720),
                              QObject* parent = nullptr);
    ~SessionIdleGuard() override;

    // Starts watching the application's input and lifecycle and the check timer.
    void start();
    void stop();
    bool active() const { return _active; }
    // Also follows a window's minimise / hide / show (some platforms report
    // minimising only there).
    void watchWindow(QWindow* window);

    bool locked() const { return _locked; }
    bool switching() const { return _switching; }
    void setCheckInterval(std::chrono::milliseconds interval);

    // The guard's reactions, public so the platform glue and tests can drive them.
    void pointerInput();
    void lifecycleChanged(Lifecycle state);
    void check();

signals:
    void lockedChanged(bool locked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _signedIn() const;
    QCoro::Task<> _lock();
    QCoro::Task<> _unlock();
    void _setLocked(bool locked);
    void _onApplicationState(Qt::ApplicationState state);

    Actions _actions;
    std::chrono::seconds _idleTime;
    QTimer _timer;
    bool _active = false;
    bool _locked = false;
    bool _switching = false;
    QList<QPointer<QWindow>> _windows;
};

} // namespace lms
