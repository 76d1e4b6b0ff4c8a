#pragma once

#include "api/api_request.h"
#include "api/http_headers.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace lms {

// Request signing of the course service: stateless functions. Failures throw
// lms::Failure with the texts the error messages recognise.
struct AppGate {
    static constexpr const char* kMissingGateSecret = "Session gate secret missing. Sign in again.";

    // "Accept", "User-Agent", "X-Varnel-Client" for "user" (or "admin").
    static HttpHeaders baseHeaders(const QString& clientKind = QStringLiteral("user"));

    // baseHeaders("user") plus "X-Varnel-Ts", "X-Varnel-Nonce", "X-Varnel-Sign".
    // `installSecret` signs the install-secret paths; other paths need `secret`.
    static HttpHeaders signedHeaders(const QByteArray& body, const QString& method, const QString& path,
                                     const std::optional<QString>& secret, const QString& installSecret);
    // The same with a fixed time and nonce (deterministic; used by tests).
    static HttpHeaders signedHeadersAt(const QByteArray& body, const QString& method, const QString& path,
                                       const std::optional<QString>& secret, const QString& installSecret,
                                       qint64 ts, const QString& nonce);

    static QString canonicalString(qint64 ts, const QString& nonce, const QString& method,
                                   const QString& path, const QByteArray& body);
    static QString sign(const QString& keyText, const QString& canonical);
    static QString newNonce();

    static bool usesInstallSecret(const QString& path);
    // Path part of baseUrl joined with the request's path; "/" when empty.
    static QString requestPath(const QString& baseUrl, const ApiRequest& request);
    // Bytes to hash: nothing, the JSON bytes as sent, or the sorted form items.
    static QByteArray bodyForSign(const ApiRequest& request);

    // The full URL of a request (absolute paths are kept), query included.
    static QUrl requestUrl(const QString& baseUrl, const ApiRequest& request);
};

} // namespace lms
