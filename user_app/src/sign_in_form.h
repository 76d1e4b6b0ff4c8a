#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace lms {

// What the sign-in form needs from the session holder.
struct SignInBackend {
    // Requests a code; gives needsName, or nothing when the request failed (the
    // session then carries the error).
    std::function<QCoro::Task<std::optional<bool>>(QString phone)> sendOtp;
    // Checks the code (and creates the account when name and national id are
    // given); the outcome is the new session state.
    std::function<QCoro::Task<>(QString code, QString name, QString nationalId, QString phone)> verifyOtp;
    // The session's last sign-in error ("" when none).
    std::function<QString()> sessionError;
    // Calls `changed` (in `context`) whenever the session changed (for the error line).
    std::function<void(QObject* context, std::function<void()> changed)> watchSession;
};

class SessionNotifier;
// The backend over the application's session holder.
SignInBackend sessionSignInBackend(SessionNotifier* session);

// The state and actions of the phone one-time-code sign-in page: the four field
// texts, codeSent / needsName / busy, the local checks and the focus moves.
class SignInFormModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString nationalId READ nationalId WRITE setNationalId NOTIFY nationalIdChanged)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY stateChanged)
    Q_PROPERTY(bool needsName READ needsName NOTIFY stateChanged)
    Q_PROPERTY(bool askName READ askName NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString localError READ localError NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString guidance READ guidance NOTIFY stateChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY stateChanged)
    Q_PROPERTY(QString initialFocus READ initialFocus CONSTANT)

public:
    // Created from QML: the backend is the session holder of the engine's container.
    explicit SignInFormModel(QObject* parent = nullptr);
    SignInFormModel(SignInBackend backend, QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}

    QString phone() const { return _phone; }
    void setPhone(const QString& text);
    QString code() const { return _code; }
    void setCode(const QString& text);
    QString name() const { return _name; }
    void setName(const QString& text);
    QString nationalId() const { return _nationalId; }
    void setNationalId(const QString& text);

    bool codeSent() const { return _codeSent; }
    bool needsName() const { return _needsName; }
    bool askName() const { return _codeSent && _needsName; }
    bool busy() const { return _busy; }
    QString localError() const { return _localError; }
    // The local error wins over the session's.
    QString errorText() const;
    QString guidance() const;
    QString actionLabel() const;
    QString initialFocus() const { return askName() ? QStringLiteral("name") : QStringLiteral("phone"); }

    // The primary button: send the code, or sign in once it was sent.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void send();
    Q_INVOKABLE void signIn();
    // Enter in each field.
    Q_INVOKABLE void phoneEntered();
    Q_INVOKABLE void nameEntered() { emit focusRequested(QStringLiteral("nationalId")); }
    Q_INVOKABLE void nationalIdEntered() { emit focusRequested(QStringLiteral("code")); }
    Q_INVOKABLE void codeEntered() { signIn(); }

    // Awaitable forms of the two actions, for callers that wait on them.
    QCoro::Task<> sendAsync();
    QCoro::Task<> signInAsync();

signals:
    void phoneChanged();
    void codeChanged();
    void nameChanged();
    void nationalIdChanged();
    void stateChanged();
    // "name", "nationalId", "phone" or "code".
    void focusRequested(const QString& field);

private:
    void _normaliseDigits();
    void _setBusy(bool busy);
    void _setLocalError(const QString& text);
    void _connectNotifier();

    SignInBackend _backend;
    QString _phone, _code, _name, _nationalId;
    bool _codeSent = false;
    bool _needsName = false;
    bool _busy = false;
    QString _localError;
};

} // namespace lms
