/*
 * Turns a failed service call into the one sentence shown to the user. messageFrom tries its
 * sources in a fixed order: the validation errors of a 422 body, the body's message, the local
 * cause, the kind of failure, the status, and last the error's own message. Validation keys met in
 * a body are swapped for fixed sentences by humanizeValidationKey. Nothing here keeps state.
 */
#include "api/api_client.h"
#include "api/error_texts.h"

namespace lms {

namespace {

using Json = nlohmann::ordered_json;

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString jsonText(const Json& value) {
    // A string is taken without the quotes dump() would add; the replace handler keeps invalid
    // UTF-8 from throwing in dump().
    return QString::fromStdString(value.is_string()
                                      ? value.get<std::string>()
                                      : value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A missing key, a non-string value and an empty string all give nullopt, so callers need a single
// test.
std::optional<QString> nonEmptyText(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    QString t = jsonText(*it);
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QString humanizedOr(const QString& t) {
    return ApiClient::humanizeValidationKey(t).value_or(t);
}

// The first validation error of a 422 body, or its message.
QString messageFromValidation(const Json& body) {
    const auto errors = body.find("errors");
    if (errors != body.end() && errors->is_object() && !errors->empty()) {
        // ordered_json keeps the order of the answer, so this is the first field as sent:
        // {"title":["validation.required"],"body":["x"]} gives the sentence for a required field.
        const Json& first = errors->begin().value();
        // An empty first text says nothing; the message is tried instead.
        if (first.is_array() && !first.empty()) {
            const QString t = jsonText(first.front());
            if (!t.isEmpty())
                return humanizedOr(t);
        } else if (first.is_string() && !first.get<std::string>().empty()) {
            return humanizedOr(jsonText(first));
        }
    }
    if (const auto m = nonEmptyText(body, "message"))
        return humanizedOr(*m);
    return text(error_texts::kInvalidInput);
}

// The service's stock English messages ("Unauthenticated.", "Too Many Attempts.")
// are not for the student; only a message in Persian script is shown as sent.
bool writtenForTheStudent(const QString& m) {
    // One letter is enough; digits and punctuation alone do not count.
    for (const QChar c : m)
        if (c.script() == QChar::Script_Arabic && c.isLetter())
            return true;
    return false;
}

QString configIncomplete() {
    return text(error_texts::kConfigIncomplete) + u' ' + text(error_texts::kConfigRebuild);
}

} // namespace

QString sentenceForStatus(int status) {
    // 403, 404 and 500 get the general sentence here, but messageFrom has its own for them and
    // reaches those before the error's message.
    switch (status) {
    case 401:
        return text(error_texts::kSessionExpired);
    case 408:
    case 504:
        return text(error_texts::kTimeout);
    case 429:
        return text(error_texts::kTooManyRequests);
    case 502:
    case 503:
        return text(error_texts::kUnavailable);
    default:
        return text(error_texts::kRequestFailed);
    }
}

std::optional<QString> ApiClient::humanizeValidationKey(const QString& key) {
    const QString s = key.trimmed().toLower();
    if (s.startsWith(QLatin1String("validation.min.string")))
        return text(error_texts::kTextTooShort);
    if (s.startsWith(QLatin1String("validation.required")))
        return text(error_texts::kFieldRequired);
    if (s.startsWith(QLatin1String("validation.max.string")))
        return text(error_texts::kTextTooLong);
    // Must come after the longer keys, which share this prefix; "validation.min.numeric" ends
    // here.
    if (s.startsWith(QLatin1String("validation.")))
        return text(error_texts::kInvalidInput);
    // Not a validation key: the caller decides what to do with the text.
    return std::nullopt;
}

QString ApiClient::messageFrom(const ApiError& e) {
    const int status = e.status();
    const Json* body = e.response ? &e.response->json : nullptr;
    const bool bodyIsObject = body && body->is_object();

    if (status == 422 && bodyIsObject)
        return messageFromValidation(*body);
    // A blank "message" says nothing either; the later rules speak instead.
    if (bodyIsObject) {
        // A 401 saying "Unauthenticated." passes none of the three tests and falls through to the
        // error's own message. Keys are tried before the script test, which would drop them for
        // being Latin.
        if (const auto m = nonEmptyText(*body, "message")) {
            if (const auto human = humanizeValidationKey(*m))
                return *human;
            if (m->toLower() == QLatin1String("server error"))
                return text(error_texts::kServerErrorSaid);
            if (writtenForTheStudent(*m))
                return *m;
        }
    }
    // Local state errors are recognised by their wording, so AppGate::kMissingGateSecret must keep
    // the words "Session gate secret".
    if (e.cause.type == ApiErrorCause::Type::State) {
        if (e.cause.text.contains(QLatin1String("LMS_CLIENT_SECRET")))
            return configIncomplete();
        if (e.cause.text.contains(QLatin1String("Session gate secret")))
            return text(error_texts::kSessionExpired);
    }
    // Catches the same setting when it is named in the message and not in a State cause.
    if (e.message.contains(QLatin1String("LMS_CLIENT_SECRET")))
        return configIncomplete();
    // Send and receive time-outs are not listed, so they go on to the status and the message.
    switch (e.kind) {
    case ApiErrorKind::CertificateRejected:
        return text(error_texts::kCertificateRejected);
    case ApiErrorKind::ConnectionFailure:
    case ApiErrorKind::ConnectTimeout:
        return text(error_texts::kNetwork);
    default:
        break;
    }
    // These sentences win over the error's message; other statuses, such as 429, keep the message.
    switch (status) {
    case 402:
        return text(error_texts::kStatus402);
    case 403:
        return text(error_texts::kStatus403);
    case 404:
        return text(error_texts::kStatus404);
    case 500:
        return text(error_texts::kStatus500);
    default:
        break;
    }
    if (!e.message.isEmpty())
        return e.message;
    // Reached by a default-constructed ApiError, for example: kind Other, status 0, no message.
    return text(error_texts::kNetwork);
}

} // namespace lms
