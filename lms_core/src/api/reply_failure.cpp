/*
 * Sorts a failed network reply into one of three error kinds, keeping Qt's error text as the
 * cause.
 */
#include "api/reply_failure.h"

#include "api/api_pins.h"
#include "api/error_texts.h"

#include <QNetworkReply>

namespace lms {

ApiError replyFailure(const QNetworkReply* reply, ApiRequest request) {
    const QString text = reply->errorString();
    const ApiErrorCause cause{ApiErrorCause::Type::Transport, text};
    // Moves the request out, so it may run only once per call; each branch returns its result
    // directly.
    const auto error = [&](ApiErrorKind kind, const char* sentence) {
        return ApiError(kind, std::move(request), QString::fromUtf8(sentence), cause);
    };
    // Tested before cancellation, so a refused reply that also reads as cancelled stays a
    // certificate failure.
    if (ApiPins::rejected(reply) || reply->error() == QNetworkReply::SslHandshakeFailedError)
        return error(ApiErrorKind::CertificateRejected, error_texts::kCertificateRejected);
    // A transfer time-out aborts the reply, which then reads as cancelled.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        return error(ApiErrorKind::ReceiveTimeout, error_texts::kTimeout);
    return error(ApiErrorKind::ConnectionFailure, error_texts::kNetwork);
}

} // namespace lms
