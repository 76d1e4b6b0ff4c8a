#pragma once

#include "models/user_account.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace lms {

class Providers;

// The immutable session record; every change replaces it whole.
struct SessionState {
    std::optional<UserAccount> user;
    std::optional<QString> error;
    std::optional<QString> token;

    bool signedIn() const { return user.has_value(); }
    bool operator==(const SessionState&) const = default;
};

// The single source of who is signed in. Listeners (QML bindings and C++
// connections to stateChanged) run synchronously after each replacement.
// The access token itself is never exposed to QML.
class SessionNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap user READ userMap NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasToken READ hasToken NOTIFY stateChanged)
public:
    explicit SessionNotifier(Providers* providers, QObject* parent = nullptr);

    const SessionState& state() const { return _state; }
    bool signedIn() const { return _state.signedIn(); }
    QVariantMap userMap() const;
    QString errorText() const { return _state.error.value_or(QString()); }
    bool hasToken() const { return _state.token.has_value(); }

    // Replace the whole state and notify once.
    void replaceState(SessionState state);

    // Restores a stored session; never fails. The one error it shows is a
    // certificate the pins refused (the stored session is kept).
    QCoro::Task<> bootstrap();
    // Best-effort server logout, then clears every token; never fails.
    QCoro::Task<> logout();
    void applyUser(const UserAccount& account);
    // Idle lock (drops access token and gate secret) and silent unlock.
    QCoro::Task<> lockHotSession();
    // Propagates a failed refresh request (e.g. no network).
    QCoro::Task<> unlockHotSession();
    // Stores a fresh sign-in; throws lms::Failure("Server did not return a
    // gate secret.") when the gate secret is absent or empty.
    QCoro::Task<> _dropAccountCache();
    QCoro::Task<> _persistSession(std::optional<QString> gateSecret, std::optional<QString> refreshToken,
                                  QString accessToken);

    // Phone one-time-code sign-in (session_notifier_otp.cpp).
    // Requests a code; gives needsName, or nothing after a service failure
    // (which becomes the session's error). Other failures propagate.
    QCoro::Task<std::optional<bool>> sendOtp(QString phone);
    // Checks the code; empty name / national id are left out. Ends signed in,
    // or signed out with the failure's sentence as the error.
    QCoro::Task<> verifyOtp(QString code, QString name, QString nationalId, QString phone);

    // Fire-and-forget forms for QML.
    Q_INVOKABLE void startBootstrap();
    Q_INVOKABLE void startLogout();

signals:
    void stateChanged();
    // A start found a usable stored session and is checking it with the
    // service: the signed-in pages will very likely follow.
    void storedSessionFound();
    // The start's check of the stored session is over, whatever its outcome.
    void bootstrapFinished();

private:
    QCoro::Task<> _restoreStoredSession();

    Providers* _providers;
    SessionState _state;
};

} // namespace lms
