// The sign-in half of the session holder: sending and checking the one-time code.
#include "session_notifier.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/failure.h"
#include "api/lms_repository.h"
#include "models/user_account.h"
#include "providers.h"

namespace lms {

QCoro::Task<std::optional<bool>> SessionNotifier::sendOtp(QString phone) {
    try {
        _providers->apiClientProvider()->applyBaseUrl();
        const OtpSendResult answer = co_await _providers->repositoryProvider()->sendOtp(phone);
        // Clears an earlier error and keeps the user and token.
        replaceState({_state.user, std::nullopt, _state.token});
        co_return answer.needsName;
    } catch (const ApiError& error) {
        replaceState({std::nullopt, ApiClient::messageFrom(error), std::nullopt});
        // Nothing here means failure, which differs from an answer of false, so callers test
        // has_value() before reading the value.
        co_return std::nullopt;
    }
}

QCoro::Task<> SessionNotifier::verifyOtp(QString code, QString name, QString nationalId, QString phone) {
    try {
        const std::optional<QString> givenName = name.isEmpty() ? std::nullopt : std::optional(name);
        const std::optional<QString> givenId =
            nationalId.isEmpty() ? std::nullopt : std::optional(nationalId);
        // The repository takes code, phone, name, id, while this method takes the phone last. The
        // values are all strings, so the compiler would not notice a swap.
        const LoginResult result =
            co_await _providers->repositoryProvider()->verifyOtp(code, phone, givenName, givenId);
        // An answer without a user or token counts as a failed sign-in even though no exception
        // was thrown, and nothing has been stored yet.
        if (!result.user || result.token.isEmpty()) {
            replaceState({std::nullopt, QStringLiteral("ورود ناموفق بود."), std::nullopt});
            co_return;
        }
        // Stored before the state changes, so listeners that react to the sign-in find the tokens
        // in place. A missing gate secret throws Failure and lands in the handler below.
        co_await _persistSession(result.gateSecret, result.refreshToken, result.token);
        replaceState({result.user, std::nullopt, result.token});
    } catch (const ApiError& error) {
        replaceState({std::nullopt, ApiClient::messageFrom(error), std::nullopt});
    } catch (const Failure& failure) {
        replaceState({std::nullopt, failure.text(), std::nullopt});
    } catch (const std::exception& failure) {
        // This general handler has to stay last: handlers are tried in order, and placed higher it
        // would catch the derived types meant for the ones above.
        replaceState({std::nullopt, QString::fromUtf8(failure.what()), std::nullopt});
    }
}

} // namespace lms
