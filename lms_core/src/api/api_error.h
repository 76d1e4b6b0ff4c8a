#pragma once

#include "api/api_request.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace lms {

enum class ApiErrorKind {
    ConnectionFailure,
    ConnectTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadStatus,
    CertificateRejected,
    Cancelled,
    Other,
};

// What lay under a failure.
struct ApiErrorCause {
    enum class Type {
        None,
        State,        // the program's own state error (missing secret, no session)
        Transport,    // a failure reported by the network stack
        HttpProtocol, // the HTTP exchange broke off (connection closed/reset)
        Socket,       // a socket-level error
    };
    Type type = Type::None;
    QString text;
};

// The failure of every service operation. Coroutines of ApiClient and of the
// repository report it by throwing; callers catch `const lms::ApiError&`.
class ApiError : public std::exception {
public:
    ApiError() = default;
    ApiError(ApiErrorKind kind, ApiRequest request, QString message, ApiErrorCause cause = {},
             std::optional<ApiResponse> response = std::nullopt);

    ApiErrorKind kind = ApiErrorKind::Other;
    ApiRequest request;
    std::optional<ApiResponse> response;
    ApiErrorCause cause;
    QString message;
    // The connection failed after the request began to go out: the service may have acted on it.
    bool requestSent = false;

    // HTTP status of the response, or 0 without one.
    int status() const { return response ? response->status : 0; }
    const char* what() const noexcept override;

private:
    mutable std::string _what;
};

// The client's sentence for an HTTP status the service gave no message for:
// the message of a BadStatus error, which ApiClient::messageFrom falls back to.
QString sentenceForStatus(int status);

} // namespace lms
