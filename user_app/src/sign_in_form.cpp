/*
 * Runs the two-step phone sign-in: request a code, then verify it, with a name and national id
 * demanded first for a new account. submit picks the step from _codeSent, and both steps normalise
 * the digits, raise busy, await the backend and lower busy again. The session's own changes arrive
 * through watchSession and are passed on as stateChanged, the one signal behind every flag and
 * derived text. Until a backend is set, by constructor or classBegin, both steps return without
 * doing anything.
 */
#include "sign_in_form.h"

#include "providers.h"
#include "session_notifier.h"

#include "text/ascii_digits.h"
#include "text/national_id.h"

namespace lms {

// The closures keep the bare session pointer, so the session must outlive every copy of this
// backend.
SignInBackend sessionSignInBackend(SessionNotifier* session) {
    SignInBackend backend;
    backend.sendOtp = [session](QString phone) { return session->sendOtp(phone); };
    backend.verifyOtp = [session](QString code, QString name, QString nationalId, QString phone) {
        return session->verifyOtp(code, name, nationalId, phone);
    };
    backend.sessionError = [session] { return session->errorText(); };
    backend.watchSession = [session](QObject* context, std::function<void()> changed) {
        // The form is passed as the context, so Qt drops the connection when the form is destroyed
        // and the callback cannot reach a dead object.
        QObject::connect(session, &SessionNotifier::stateChanged, context, std::move(changed));
    };
    return backend;
}

SignInFormModel::SignInFormModel(QObject* parent) : QObject(parent) {}

// QML calls this after creating the object and before setting its properties. A backend given to
// the constructor is kept, and returning early also avoids a second connection to it. When no
// container is found the backend stays empty.
void SignInFormModel::classBegin() {
    if (_backend.sendOtp)
        return;
    if (Providers* providers = Providers::of(this)) {
        _backend = sessionSignInBackend(providers->sessionProvider());
        _connectNotifier();
    }
}

SignInFormModel::SignInFormModel(SignInBackend backend, QObject* parent)
    : QObject(parent), _backend(std::move(backend)) {
    _connectNotifier();
}

void SignInFormModel::_connectNotifier() {
    if (_backend.watchSession)
        _backend.watchSession(this, [this] { emit stateChanged(); });
}

void SignInFormModel::setPhone(const QString& text) {
    if (_phone == text)
        return;
    _phone = text;
    emit phoneChanged();
}

void SignInFormModel::setCode(const QString& text) {
    if (_code == text)
        return;
    _code = text;
    emit codeChanged();
}

void SignInFormModel::setName(const QString& text) {
    if (_name == text)
        return;
    _name = text;
    emit nameChanged();
}

void SignInFormModel::setNationalId(const QString& text) {
    if (_nationalId == text)
        return;
    _nationalId = text;
    emit nationalIdChanged();
}

QString SignInFormModel::errorText() const {
    if (!_localError.isEmpty())
        return _localError;
    return _backend.sessionError ? _backend.sessionError() : QString();
}

QString SignInFormModel::guidance() const {
    return askName() ? QStringLiteral("حساب جدید است؛ نام و کد ملی را وارد کنید و کد پیامک را بزنید.")
                     : QStringLiteral("با شماره موبایل وارد شوید. کد پیامک را بعد از ارسال وارد کنید.");
}

QString SignInFormModel::actionLabel() const {
    return _codeSent ? QStringLiteral("ورود") : QStringLiteral("ارسال کد");
}

void SignInFormModel::submit() {
    if (_codeSent)
        signIn();
    else
        send();
}

// The returned task is dropped, which does not cancel it: the coroutine runs on by itself after
// this call returns. Callers that need the end must await sendAsync.
void SignInFormModel::send() {
    sendAsync();
}
void SignInFormModel::signIn() {
    signInAsync();
}

// Once a code was sent, Enter only moves the focus, so it does not request another code; submit
// would sign in at this point.
void SignInFormModel::phoneEntered() {
    if (_codeSent)
        emit focusRequested(QStringLiteral("code"));
    else
        send();
}

// Goes through the setters, so bound fields show the converted text and a text that needs no
// change signals nothing.
void SignInFormModel::_normaliseDigits() {
    setPhone(AsciiDigits::convert(_phone));
    setCode(AsciiDigits::convert(_code));
    setNationalId(AsciiDigits::convert(_nationalId));
}

void SignInFormModel::_setBusy(bool busy) {
    if (_busy == busy)
        return;
    _busy = busy;
    emit stateChanged();
}

void SignInFormModel::_setLocalError(const QString& text) {
    if (_localError == text)
        return;
    _localError = text;
    emit stateChanged();
}

QCoro::Task<> SignInFormModel::sendAsync() {
    // Busy is raised before the first suspension, so a second press during the request ends here.
    if (_busy || !_backend.sendOtp)
        co_return;
    _normaliseDigits();
    _setBusy(true);
    // The form can be destroyed while the request is awaited, so self must be checked before any
    // member is touched after the await.
    QPointer<SignInFormModel> self(this);
    std::optional<bool> result;
    try {
        result = co_await _backend.sendOtp(_phone.trimmed());
    } catch (...) {
        if (self)
            self->_setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    // An empty result is a failed request: the step and the focus stay as they were, and errorText
    // can show the session's error.
    if (result) {
        // Both values are taken before the flags change, to tell a first send from a repeat. A
        // first send moves the focus to the name or the code. A repeat moves it only when the
        // answer turns from false to true, so the user is not pulled out of a field otherwise.
        const bool wasSent = _codeSent;
        const bool askedBefore = askName();
        _codeSent = true;
        _needsName = *result;
        // Signalled before the focus request, so bindings on askName are up to date when a field
        // is asked to take the focus.
        emit stateChanged();
        if (!wasSent)
            emit focusRequested(askName() ? QStringLiteral("name") : QStringLiteral("code"));
        else if (askName() && !askedBefore)
            emit focusRequested(QStringLiteral("name"));
    }
    _setBusy(false);
}

QCoro::Task<> SignInFormModel::signInAsync() {
    if (_busy || !_backend.verifyOtp)
        co_return;
    _normaliseDigits();
    // The checks stop at the first failure, with one message and the focus on the field concerned.
    // They run before busy is raised, so their early returns have nothing to reset.
    if (askName()) {
        if (_name.trimmed().isEmpty()) {
            _setLocalError(QStringLiteral("نام برای ساخت حساب الزامی است."));
            emit focusRequested(QStringLiteral("name"));
            co_return;
        }
        const QString id = NationalIdInput::digitsOnly(_nationalId);
        if (id.isEmpty()) {
            _setLocalError(QStringLiteral("کد ملی برای ساخت حساب الزامی است."));
            emit focusRequested(QStringLiteral("nationalId"));
            co_return;
        }
        if (!NationalIdInput::isValid(id)) {
            _setLocalError(QStringLiteral("کد ملی معتبر وارد کنید."));
            emit focusRequested(QStringLiteral("nationalId"));
            co_return;
        }
    }
    // A leftover local error would win in errorText and hide the session's answer to this attempt.
    _setLocalError(QString());
    _setBusy(true);
    QPointer<SignInFormModel> self(this);
    // The name and national id only go with a new account.
    const QString name = askName() ? _name.trimmed() : QString();
    const QString nationalId = askName() ? _nationalId.trimmed() : QString();
    try {
        co_await _backend.verifyOtp(_code.trimmed(), name, nationalId, _phone.trimmed());
    } catch (...) {
        // Busy is lowered before the exception travels on; left set, it would block both actions
        // from then on.
        if (self)
            self->_setBusy(false);
        throw;
    }
    if (self)
        self->_setBusy(false);
}

} // namespace lms
