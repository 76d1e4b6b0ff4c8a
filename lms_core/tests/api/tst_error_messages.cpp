/*
 * Fixes which sentence ApiClient::messageFrom gives for an ApiError and how humanizeValidationKey
 * turns validation keys into texts. Rows build their errors through withResponse, for answers from
 * the server, or through without, for failures that have none. With an answer, the errors object,
 * the message, the status and the error's own message compete; without one, the kind, the cause
 * and the own message do. Most of the work lies in the order of these sources, so many rows fill
 * two of them and show which one wins.
 */
#include "api/api_client.h"
#include "api/error_texts.h"

#include <QtTest>

Q_DECLARE_METATYPE(lms::ApiError)

using namespace lms;
using Json = nlohmann::ordered_json;

namespace {

QString t(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// body has to be valid JSON, since parse throws otherwise; an empty string becomes JSON null, like
// an answer without content. No row expects the default message, so showing it by mistake makes a
// row fail.
ApiError withResponse(int status, const char* body, ApiErrorKind kind = ApiErrorKind::BadStatus,
                      const QString& message = QStringLiteral("The server answered with an error.")) {
    ApiResponse r;
    r.status = status;
    r.json = *body ? Json::parse(body) : Json(nullptr);
    return ApiError(kind, ApiRequest::get(QStringLiteral("/api/x")), message, {}, r);
}

// These errors carry no response, which leaves messageFrom with kind, message and cause.
ApiError without(ApiErrorKind kind, const QString& message, ApiErrorCause cause = {}) {
    return ApiError(kind, ApiRequest::get(QStringLiteral("/api/x")), message, cause);
}

} // namespace

class TestErrorMessages : public QObject {
    Q_OBJECT
private slots:
    void messageFrom_data() {
        QTest::addColumn<ApiError>("error");
        QTest::addColumn<QString>("expected");
        using namespace error_texts;
        // messageFrom has to join the two sentences in this order with one space, or the install
        // secret rows fail.
        const QString config = t(kConfigIncomplete) + u' ' + t(kConfigRebuild);

        // errors and message are both filled: the first text in errors wins, and its key is turned
        // into a sentence.
        QTest::newRow("422 first error humanised over an English message")
            << withResponse(
                   422,
                   R"({"message":"The body is too short.","errors":{"body":["validation.min.string","x"]}})")
            << t(kTextTooShort);
        // zeta comes first in the body, alpha in the alphabet. Sorted keys would lead to
        // kTextTooLong, so the JSON type has to keep the order of arrival.
        QTest::newRow("422 first error in arrival order")
            << withResponse(
                   422, R"({"errors":{"zeta":["validation.required"],"alpha":["validation.max.string"]}})")
            << t(kFieldRequired);
        QTest::newRow("422 empty errors, message key")
            << withResponse(422, R"({"errors":{},"message":"validation.required"})") << t(kFieldRequired);
        QTest::newRow("422 only empty errors") << withResponse(422, R"({"errors":{}})") << t(kInvalidInput);
        QTest::newRow("422 Persian sentence kept")
            << withResponse(422, R"({"errors":{"phone":["شماره معتبر نیست.","x"]}})")
            << t("شماره معتبر نیست.");
        // A plain string is accepted in place of a list. validation.foo has no text of its own and
        // gets the general one.
        QTest::newRow("422 single text")
            << withResponse(422, R"({"errors":{"name":"validation.foo"}})") << t(kInvalidInput);
        // The empty list of a ends the search in errors: b is not tried, and message is used. Its
        // English text is kept here, unlike in the 401, 403 and 503 rows.
        QTest::newRow("422 first value not usable, message used")
            << withResponse(422, R"({"errors":{"a":[],"b":["validation.required"]},"message":"Bad input"})")
            << QStringLiteral("Bad input");
        QTest::newRow("422 non-text first element")
            << withResponse(422, R"({"errors":{"a":[42]}})") << QStringLiteral("42");
        // Spaces around the key and its case are ignored, and keys are translated at status 400 as
        // well as 422.
        QTest::newRow("400 key in capitals with spaces")
            << withResponse(400, R"({"message":"  VALIDATION.MAX.STRING  "})") << t(kTextTooLong);
        // This message has a text of its own; a 500 without any message gets kStatus500 in the
        // next row.
        QTest::newRow("500 Server Error said by the service")
            << withResponse(500, R"({"message":"Server Error"})") << t(kServerErrorSaid);
        QTest::newRow("500 empty body") << withResponse(500, "") << t(kStatus500);
        QTest::newRow("409 service sentence")
            << withResponse(409, R"({"message":"ظرفیت تکمیل است."})") << t("ظرفیت تکمیل است.");
        // An array here, and a JSON string in the 404 row, have no message field to look up, so
        // the status alone picks the text.
        QTest::newRow("402") << withResponse(402, R"([1,2])") << t(kStatus402);
        QTest::newRow("403 blank message") << withResponse(403, R"({"message":""})") << t(kStatus403);
        QTest::newRow("404 text body") << withResponse(404, R"("not found")") << t(kStatus404);
        // Here the error's own message is shown, whereas for 402, 403 and 404 the status text
        // takes its place.
        QTest::newRow("429 falls to own message")
            << withResponse(429, R"({"retry":1})", ApiErrorKind::BadStatus, t(kTooManyRequests))
            << t(kTooManyRequests);
        // Stock English messages are not for the student: the client's own sentence instead.
        QTest::newRow("401 English message")
            << withResponse(401, R"({"message":"Unauthenticated."})", ApiErrorKind::BadStatus, t(kSessionExpired))
            << t(kSessionExpired);
        QTest::newRow("503 English message")
            << withResponse(503, R"({"message":"Service Unavailable"})", ApiErrorKind::BadStatus, t(kUnavailable))
            << t(kUnavailable);
        QTest::newRow("403 English message") << withResponse(403, R"({"message":"Forbidden."})") << t(kStatus403);
        // The Latin digits do not turn this into an English message, so the waiting time reaches
        // the student.
        QTest::newRow("429 Persian message with Latin digits")
            << withResponse(429, R"({"message":"لطفاً 30 ثانیه صبر کنید."})") << t("لطفاً 30 ثانیه صبر کنید.");
        // The State cause outweighs both the kind Cancelled and the error's own English message.
        QTest::newRow("missing hot session")
            << without(ApiErrorKind::Cancelled, QStringLiteral("Session expired. Sign in again."),
                       {ApiErrorCause::Type::State,
                        QStringLiteral("Session gate secret missing. Sign in again.")})
            << t(kSessionExpired);
        QTest::newRow("install secret missing (cause)")
            << without(ApiErrorKind::Other, QStringLiteral("x"),
                       {ApiErrorCause::Type::State, QStringLiteral("set LMS_CLIENT_SECRET")})
            << config;
        QTest::newRow("install secret missing (message)")
            << without(ApiErrorKind::Other, QStringLiteral("build with LMS_CLIENT_SECRET")) << config;
        // The type of the cause decides, not its words: the same gate text under Transport is
        // passed over, and the error's own message is shown.
        QTest::newRow("gate text from the transport is not a state error")
            << without(ApiErrorKind::Other, QStringLiteral("odd"),
                       {ApiErrorCause::Type::Transport, QStringLiteral("Session gate secret")})
            << QStringLiteral("odd");
        // The kind wins over the message, which would otherwise be shown as it is, like odd above.
        QTest::newRow("certificate rejected despite its message")
            << without(ApiErrorKind::CertificateRejected, QStringLiteral("not pinned"))
            << t(kCertificateRejected);
        QTest::newRow("connection failure")
            << without(ApiErrorKind::ConnectionFailure, QStringLiteral("refused")) << t(kNetwork);
        QTest::newRow("connect time-out")
            << without(ApiErrorKind::ConnectTimeout, QStringLiteral("slow")) << t(kNetwork);
        QTest::newRow("receive time-out: own message")
            << without(ApiErrorKind::ReceiveTimeout, t(kTimeout)) << t(kTimeout);
        // With no message left to show, the result is the network text instead of an empty string.
        QTest::newRow("nothing at all") << without(ApiErrorKind::Other, QString()) << t(kNetwork);
    }
    void messageFrom() {
        QFETCH(ApiError, error);
        QFETCH(QString, expected);
        QCOMPARE(ApiClient::messageFrom(error), expected);
    }

    void humanizer_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("min") << "validation.min.string" << t(error_texts::kTextTooShort);
        // The start of the key is enough, so further parts after validation.min.string do not
        // matter. The word validation without a dot is not a key.
        QTest::newRow("min suffix") << "validation.min.string.extra" << t(error_texts::kTextTooShort);
        QTest::newRow("required") << " Validation.Required " << t(error_texts::kFieldRequired);
        QTest::newRow("max") << "validation.max.string" << t(error_texts::kTextTooLong);
        QTest::newRow("other validation") << "validation.email" << t(error_texts::kInvalidInput);
        QTest::newRow("not a key") << "validation" << QString();
        QTest::newRow("sentence") << "Something failed." << QString();
    }
    void humanizer() {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // value_or makes a missing result and an empty string look the same, so the last two rows
        // would accept either.
        QCOMPARE(ApiClient::humanizeValidationKey(key).value_or(QString()), expected);
    }
};

QTEST_GUILESS_MAIN(TestErrorMessages)
#include "tst_error_messages.moc"
