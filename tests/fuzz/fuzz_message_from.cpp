// libFuzzer target: messageFrom gives a non-empty sentence for any error body.
#include "api/api_client.h"

#include <cstdint>
#include <cstdlib>

// Builds an lms::ApiError from two selector bytes and the remaining text, then asks messageFrom
// for its sentence twice: with an empty message, and with the text as both message and State
// cause.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static const int statuses[] = {0, 200, 400, 401, 402, 403, 404, 409, 422, 429, 500, 503};
    const int status = statuses[data[0] % (sizeof(statuses) / sizeof(statuses[0]))];
    const auto kind = lms::ApiErrorKind(data[1] % 8);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    lms::ApiError error(kind, lms::ApiRequest::get(QStringLiteral("/api/x")), QString());
    // Status 0, picked for instance by a first byte of 12, leaves the error without a response.
    if (status != 0) {
        lms::ApiResponse response;
        response.status = status;
        response.json = nlohmann::ordered_json::parse(text, nullptr, false);
        // Text that is no JSON becomes a JSON string, so such bodies are tried too.
        if (response.json.is_discarded())
            response.json = text;
        error.response = response;
    }
    if (lms::ApiClient::messageFrom(error).isEmpty())
        std::abort();
    // The same body with the client's own message and a state cause.
    error.message = QString::fromUtf8(text.data(), qsizetype(text.size()));
    error.cause = {lms::ApiErrorCause::Type::State, error.message};
    // Here an empty result is accepted only when the message itself is empty.
    if (lms::ApiClient::messageFrom(error).isEmpty() && !error.message.isEmpty())
        std::abort();
    return 0;
}
