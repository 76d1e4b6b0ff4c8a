#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lms {

class AppSecrets;

// The session's tokens over one vault.
class TokenStore {
public:
    static constexpr const char* kTokenKey = "kelu_lms_token";
    static constexpr const char* kRefreshKey = "kelu_lms_refresh";
    static constexpr const char* kGateSecretKey = "kelu_lms_gate_secret";

    explicit TokenStore(AppSecrets* secrets);

    QCoro::Task<std::optional<QString>> readToken();
    QCoro::Task<std::optional<QString>> readRefreshToken();
    QCoro::Task<std::optional<QString>> readGateSecret();
    QCoro::Task<> saveToken(QString token);
    QCoro::Task<> saveRefreshToken(QString token);
    QCoro::Task<> saveGateSecret(QString secret);
    // Full sign-out: all three keys, then the vault key in memory.
    QCoro::Task<> clearToken();
    // Idle lock: access token and gate secret; the refresh token stays.
    QCoro::Task<> lockHotSecrets();
    QCoro::Task<bool> canSilentUnlock();

    AppSecrets* secrets() const { return _secrets; }

private:
    AppSecrets* _secrets;
};

} // namespace lms
