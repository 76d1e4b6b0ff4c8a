#pragma once

#include <QObject>
#include <memory>
#include <optional>

class QWindow;

namespace lms {

class AppRouter;
class Providers;
class SessionIdleGuard;
class ShellProviders;
class StudentShellModel;
class UnreadTicketsPoller;

// The application frame over the provider container: the router, the shell's
// shared state and model, the unread-ticket poll, the sign-in form's backend and
// the idle guard, wired to the session holder and published to QML. Create it
// before the QML engine loads Main.qml; give it the window once it exists.
class AppFrame : public QObject {
    Q_OBJECT
public:
    explicit AppFrame(Providers& providers, QObject* parent = nullptr);
    ~AppFrame() override;

    // Starts the idle guard around the window's pages.
    void attachWindow(QWindow* window);

    AppRouter& router() { return *_router; }
    ShellProviders& shellProviders() { return *_shell; }
    UnreadTicketsPoller& unreadTickets() { return *_unread; }
    StudentShellModel& shellModel() { return *_shellModel; }
    SessionIdleGuard& idleGuard() { return *_guard; }

private:
    void _accountChanged(std::optional<qint64> accountId);

    Providers& _providers;
    std::optional<qint64> _accountId;
    std::unique_ptr<AppRouter> _router;
    std::unique_ptr<ShellProviders> _shell;
    std::unique_ptr<UnreadTicketsPoller> _unread;
    std::unique_ptr<StudentShellModel> _shellModel;
    std::unique_ptr<SessionIdleGuard> _guard;
};

} // namespace lms
