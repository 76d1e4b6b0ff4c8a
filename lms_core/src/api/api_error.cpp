/*
 * Builds the error thrown for service failures and, on demand, its log text.
 */
#include "api/api_error.h"

namespace lms {

ApiError::ApiError(ApiErrorKind kind_, ApiRequest request_, QString message_, ApiErrorCause cause_,
                   std::optional<ApiResponse> response_)
    : kind(kind_), request(std::move(request_)), response(std::move(response_)), cause(std::move(cause_)),
      message(std::move(message_)) {}

// Cached on first use, so the returned pointer lasts as long as the unmodified error; later
// changes to message or cause do not show.
const char* ApiError::what() const noexcept {
    // Logs get the cause too: the message is the student's sentence.
    if (_what.empty())
        _what = (cause.text.isEmpty() || cause.text == message ? message
                                                                : message + QStringLiteral(" (") + cause.text + u')')
                    .toStdString();
    return _what.c_str();
}

} // namespace lms
