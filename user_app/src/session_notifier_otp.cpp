// The sign-in half of the session holder: sending and checking the one-time code.
#include "session_notifier.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/failure.h"
#include "models/user_account.h"
#include "providers.h"
#include "text/ascii_digits.h"

namespace lms {

QCoro::Task<std::optional<bool>> SessionNotifier::sendOtp(QString phone) {
    ApiClient* client = _providers->apiClientProvider();
    try {
        client->applyBaseUrl();
        nlohmann::ordered_json body;
        body["phone"] = AsciiDigits::convert(phone).toStdString();
        body["client"] = "user";
        const ApiResponse answer =
            co_await client->send(ApiRequest::post(QStringLiteral("/api/auth/otp/send"), body));
        // Only the JSON value true asks for a name; a text "true" does not.
        const auto it = answer.json.is_object() ? answer.json.find("needs_name") : answer.json.end();
        const bool needsName = it != answer.json.end() && it->is_boolean() && it->get<bool>();
        replaceState({_state.user, std::nullopt, _state.token});
        co_return needsName;
    } catch (const ApiError& error) {
        replaceState({std::nullopt, ApiClient::messageFrom(error), std::nullopt});
        co_return std::nullopt;
    }
}

QCoro::Task<> SessionNotifier::verifyOtp(QString code, QString name, QString nationalId, QString phone) {
    ApiClient* client = _providers->apiClientProvider();
    try {
        nlohmann::ordered_json body;
        body["phone"] = AsciiDigits::convert(phone).toStdString();
        body["code"] = AsciiDigits::convert(code).toStdString();
        body["client"] = "user";
        if (!name.isEmpty())
            body["name"] = name.toStdString();
        if (!nationalId.isEmpty())
            body["national_id"] = nationalId.toStdString();
        const ApiResponse answer =
            co_await client->send(ApiRequest::post(QStringLiteral("/api/auth/otp/verify"), body));
        const LoginResult result = LoginResult::decode(answer.json);
        if (!result.user || result.token.isEmpty()) {
            replaceState({std::nullopt, QStringLiteral("ورود ناموفق بود."), std::nullopt});
            co_return;
        }
        co_await _persistSession(result.gateSecret, result.refreshToken, result.token);
        replaceState({result.user, std::nullopt, result.token});
    } catch (const ApiError& error) {
        replaceState({std::nullopt, ApiClient::messageFrom(error), std::nullopt});
    } catch (const Failure& failure) {
        replaceState({std::nullopt, failure.text(), std::nullopt});
    } catch (const std::exception& failure) {
        replaceState({std::nullopt, QString::fromUtf8(failure.what()), std::nullopt});
    }
}

} // namespace lms
