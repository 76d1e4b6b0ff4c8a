/*
 * Builds the frame's objects in the order they depend on each other and ties them to the session
 * through captured pointers, so the providers must outlive the frame. One stateChanged from the
 * session reaches the router, the account check and the shell model, in the order they were
 * connected. The shared instances are published before the router starts and withdrawn before
 * their owners are destroyed.
 */
#include "app_frame.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWindow>

#include "api/lms_repository.h"
#include "app_router.h"
#include "catalog/course_list_entry.h"
#include "library/my_courses_notifier.h"
#include "providers.h"
#include "session/session_idle_guard.h"
#include "session_notifier.h"
#include "shell_providers.h"
#include "sign_in_form.h"
#include "student_shell.h"

namespace lms {

AppFrame::AppFrame(Providers& providers, QObject* parent) : QObject(parent), _providers(providers) {
    SessionNotifier* session = _providers.sessionProvider();

    _router = std::make_unique<AppRouter>([session] { return session->signedIn(); });
    connect(session, &SessionNotifier::stateChanged, _router.get(), &AppRouter::refresh);
    // The current account is noted before the connection is made, so a session that is already
    // signed in does not count as a change.
    _accountId = session->state().user ? std::optional(session->state().user->id) : std::nullopt;
    connect(session, &SessionNotifier::stateChanged, this, [this, session] {
        const auto& user = session->state().user;
        _accountChanged(user ? std::optional(user->id) : std::nullopt);
    });

    _shell = std::make_unique<ShellProviders>();
    LmsRepository* repository = _providers.repositoryProvider();
    _unread = std::make_unique<UnreadTicketsPoller>([repository]() -> QCoro::Task<int> {
        co_return int(co_await repository->studentUnreadTicketCount());
    });

    StudentShellModel::Hooks hooks;
    hooks.user = [session]() -> std::optional<ShellUser> {
        const auto& user = session->state().user;
        if (!user)
            return std::nullopt;
        return ShellUser{user->name, user->avatarUrl.value_or(QString())};
    };
    hooks.logout = [session] { session->startLogout(); };
    hooks.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    // The model takes raw pointers to the router, shell state and poller. They are declared before
    // it in the class, so they are destroyed after it.
    _shellModel = std::make_unique<StudentShellModel>(_router.get(), _shell.get(), _unread.get(), hooks);
    connect(session, &SessionNotifier::stateChanged, _shellModel.get(), &StudentShellModel::sessionChanged);

    SignInBackend backend;
    backend.sendOtp = [session](QString phone) { return session->sendOtp(phone); };
    backend.verifyOtp = [session](QString code, QString name, QString nationalId, QString phone) {
        return session->verifyOtp(code, name, nationalId, phone);
    };
    backend.sessionError = [session] { return session->errorText(); };
    backend.notifier = session;
    // The signal is passed as text, so renaming stateChanged() would compile and only fail at run
    // time.
    backend.notifySignal = SIGNAL(stateChanged());
    SignInFormModel::setDefaultBackend(backend);

    SessionIdleGuard::Actions actions;
    actions.signedIn = [session] { return session->signedIn(); };
    actions.lock = [session] { return session->lockHotSession(); };
    actions.unlock = [session] { return session->unlockHotSession(); };
    _guard = std::make_unique<SessionIdleGuard>(actions);

    AppRouter::setInstance(_router.get());
    ShellProviders::setInstance(_shell.get());
    UnreadTicketsPoller::setInstance(_unread.get());
    StudentShellModel::setInstance(_shellModel.get());

    // Comes last, so whatever the router triggers finds the instances and the sign-in backend in
    // place.
    _router->start();
}

AppFrame::~AppFrame() {
    _guard->stop();
    AppRouter::setInstance(nullptr);
    ShellProviders::setInstance(nullptr);
    UnreadTicketsPoller::setInstance(nullptr);
    StudentShellModel::setInstance(nullptr);
    // The default backend holds the session pointer in its callbacks, so it is replaced by an
    // empty one.
    SignInFormModel::setDefaultBackend({});
}

// The kept-alive course lists belong to the account that read them.
void AppFrame::_accountChanged(std::optional<qint64> accountId) {
    // Going from no account to 7 resets nothing, 7 to 7 returns here, and both 7 to none and 7 to
    // 9 reset the lists. The new id is stored before the resets, so a repeated report of it is
    // ignored.
    if (accountId == _accountId)
        return;
    const bool hadAccount = _accountId.has_value();
    _accountId = accountId;
    if (!hadAccount)
        return;
    CatalogProvider::instance()->reset();
    MyCoursesNotifier::instance()->reset();
}

void AppFrame::attachWindow(QWindow* window) {
    _guard->watchWindow(window);
    _guard->start();
}

} // namespace lms
