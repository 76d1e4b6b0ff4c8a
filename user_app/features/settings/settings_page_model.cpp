/*
 * Backs a settings page with the session's current user and runs two requests that change it, a
 * picture upload and a name change. Both pass through one helper that gives the returned user to
 * the session. The session's change signal then refreshes the displayed values, so a successful
 * request never writes them here directly. Services must be bound before the actions do anything;
 * until then the getters give empty strings and the actions return at once.
 */
#include "settings/settings_page_model.h"

#include "api/lms_repository.h"
#include "app_router.h"
#include "image_picker.h"
#include "session_notifier.h"
#include "text/bidi_isolate.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "lms.settings")

namespace lms {

namespace {
const QString kPickerError = QStringLiteral("نتوانستیم انتخاب تصویر را باز کنیم. دسترسی فایل را بررسی کنید.");

// Hands the user the service returned to the session; gives the failure's
// sentence instead when the call failed.
QCoro::Task<QString> applyReturnedUser(QCoro::Task<UserAccount> call, QPointer<SessionNotifier> session,
                                       const char* what) {
    // An empty result means success, so callers can pass it straight to _setError, which also
    // clears an earlier message. The session is tested only after the await because it may be
    // destroyed while the call is running.
    try {
        const UserAccount user = co_await std::move(call);
        if (session)
            session->applyUser(user);
        co_return QString();
    } catch (...) {
        qCWarning(lcSettings) << what << "failed:" << failureDescription(std::current_exception());
        co_return failureMessage(std::current_exception());
    }
}
} // namespace

SettingsPageModel::SettingsPageModel(QObject* parent) : QObject(parent) {}

SettingsPageModel::SettingsPageModel(Providers& providers, QObject* parent) : QObject(parent) {
    bind(providers);
}

void SettingsPageModel::classBegin() {
    if (Providers* providers = Providers::of(this))
        bind(*providers);
}

void SettingsPageModel::bind(Providers& providers) {
    // The first binding wins; a repeated call would otherwise connect the session signal twice.
    if (_session)
        return;
    _session = providers.sessionProvider();
    _repository = providers.repositoryProvider();
    _router = providers.userRouterProvider();
    _picker = providers.imagePickerProvider();
    connect(_session, &SessionNotifier::stateChanged, this, &SettingsPageModel::_sessionChanged);
    // The signal reports later changes only, so the user already in the session is read once by
    // hand.
    _sessionChanged();
}

QString SettingsPageModel::userName() const {
    return _session && _session->state().user ? _session->state().user->name : QString();
}

QString SettingsPageModel::avatarUrl() const {
    return _session && _session->state().user ? _session->state().user->avatarUrlText() : QString();
}

QString SettingsPageModel::mobile() const {
    const QString phone = _session && _session->state().user ? _session->state().user->phone : QString();
    // An empty number stays empty instead of being passed through the isolate helper.
    return phone.isEmpty() ? QString() : ltrIsolate(phone);
}

void SettingsPageModel::setNameText(const QString& text) {
    if (text == _nameText)
        return;
    _nameText = text;
    emit nameTextChanged();
}

void SettingsPageModel::_sessionChanged() {
    // Only a change of the stored name refills the field, so other session
    // changes never overwrite what is being typed.
    const QString name = userName();
    // With "Sara" stored and "Sar" typed, a session change that keeps "Sara" leaves "Sar" in the
    // field; a change to "Mina" replaces it.
    if (name != _shownName) {
        _shownName = name;
        setNameText(name);
    }
    emit userChanged();
}

void SettingsPageModel::_setBusy(bool busy, bool uploading) {
    _busy = busy;
    _uploading = uploading;
    emit stateChanged();
}

void SettingsPageModel::_setError(const QString& error) {
    if (error == _error)
        return;
    _error = error;
    emit stateChanged();
}

QCoro::Task<> SettingsPageModel::changePicture() {
    if (_busy || !_picker || !_repository)
        co_return;
    // The page can be destroyed during either await, so members are touched again only after this
    // pointer is checked. The local session pointer lets a finished upload still update the
    // session once the page is gone.
    QPointer<SettingsPageModel> self(this);
    QPointer<SessionNotifier> session = _session;
    QPointer<LmsRepository> repository = _repository;
    _setError({});
    // Busy already while the dialog is open, so a second click cannot open another.
    _setBusy(true, false);
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await _picker->pickDesktopImageBytes();
    } catch (...) {
        qCWarning(lcSettings) << "picture picking failed:" << failureDescription(std::current_exception());
    }
    if (!self)
        co_return;
    // A picker exception leaves bytes unset, so it ends in the same message as a missing or empty
    // picture.
    if (!bytes || bytes->isEmpty()) {
        _setError(kPickerError);
        _setBusy(false, false);
        co_return;
    }
    _setBusy(true, true);
    const QString error =
        co_await applyReturnedUser(repository->uploadAvatarBytes(*bytes), session, "avatar upload");
    if (!self)
        co_return;
    _setError(error);
    _setBusy(false, false);
}

QCoro::Task<> SettingsPageModel::saveName() {
    if (_busy || !_repository)
        co_return;
    QPointer<SettingsPageModel> self(this);
    QPointer<SessionNotifier> session = _session;
    QPointer<LmsRepository> repository = _repository;
    _setError({});
    _setBusy(true, false);
    // The text is trimmed when the call is made, so typing during the request does not alter the
    // name sent.
    const QString error =
        co_await applyReturnedUser(repository->updateProfile(_nameText.trimmed()), session, "name change");
    if (!self)
        co_return;
    _setError(error);
    _setBusy(false, false);
}

void SettingsPageModel::startChangePicture() {
    // Dropping the returned task does not cancel it; a QCoro coroutine starts at once and runs on
    // by itself.
    changePicture();
}

void SettingsPageModel::startSaveName() {
    saveName();
}

void SettingsPageModel::openPayments() {
    if (_router)
        _router->go(QStringLiteral("/payments"));
}

void SettingsPageModel::logout() {
    if (_session)
        _session->startLogout();
}

} // namespace lms
