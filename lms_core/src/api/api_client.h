#pragma once

#include "api/api_error.h"
#include "api/api_pins.h"
#include "api/api_request.h"
#include "api/http_exchange.h"
#include "api/http_headers.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace lms {

class ApiTransport;
class SerialQueue;
class TokenStore;
struct UserAccount;

struct ApiClientOptions {
    QString baseUrl;
    // Signs the install-secret paths; empty fails only those requests.
    QString installSecret;
    // SHA-256 SPKI pins of the base URL's host; empty = ordinary TLS checks only.
    QStringList pins;
    // Extra trusted CA certificates (development service, tests).
    QList<QSslCertificate> extraCaCertificates;
    std::chrono::milliseconds connectTimeout{20000};
    std::chrono::milliseconds sendTimeout{600000};
    std::chrono::milliseconds receiveTimeout{600000};
    // No byte moving for this long ends a request.
    std::chrono::milliseconds idleTimeout{120000};
    // Proxy and name lookup; empty parts use the system's.
    HttpRoute route;

    static ApiClientOptions fromBuildSettings();
};

// The one client of the course service: signs every request, attaches the
// access token, re-sends after dropped connections, refreshes once on 401,
// and pins the service's certificate.
//
// Error convention: every coroutine here reports a service failure by
// throwing lms::ApiError. refreshAccessToken/ensureHotSession/
// signedRequestHeaders may also throw lms::Failure for local state errors
// (e.g. the missing gate secret text); downloadAuthBytes throws lms::Failure
// for its payload checks.
class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(TokenStore* tokenStore,
                       ApiClientOptions options = ApiClientOptions::fromBuildSettings(),
                       QObject* parent = nullptr);
    ~ApiClient() override;

    // The generic request: signed, with the bearer token, retried, refreshed.
    QCoro::Task<ApiResponse> send(ApiRequest request);
    // Ends the requests in flight (they fail as cancelled) and refuses new
    // ones; the owner calls it before it takes down what those requests' callers use.
    void shutdown();

    void applyBaseUrl();
    QString baseUrl() const { return _baseUrl; }
    QString clientKind() const { return QStringLiteral("user"); }
    TokenStore* tokenStore() const { return _tokenStore; }
    bool refreshing() const { return _refreshing; }

    QCoro::Task<bool> ensureHotSession();
    // The access token and the gate secret are stored (no refresh is tried).
    QCoro::Task<bool> hasHotSession();
    QCoro::Task<bool> refreshAccessToken();
    // The six signing headers (no "Authorization"), for the stream proxy.
    QCoro::Task<HttpHeaders> signedRequestHeaders(QString method, QString path, QByteArray body = {});
    QCoro::Task<std::optional<QString>> readAccessToken();
    QCoro::Task<> lockHotSession();
    // GET a path or absolute URL as bytes (voice messages, PDFs).
    QCoro::Task<QByteArray> downloadAuthBytes(QString pathOrUrl);

    // The one Persian sentence shown for a failure.
    static QString messageFrom(const ApiError& error);
    static std::optional<QString> humanizeValidationKey(const QString& key);

private:
    QCoro::Task<ApiResponse> sendThroughChain(ApiRequest request, bool isReplay);
    QCoro::Task<ApiResponse> sendWithRetries(ApiRequest request);
    QCoro::Task<ApiResponse> signAndTransmit(ApiRequest request);
    QCoro::Task<ApiRequest> requestStep(ApiRequest request);
    QCoro::Task<ApiResponse> refreshAndReplay(ApiRequest request, ApiError failure);
    static bool mayRefreshAfter(const ApiError& error, const QString& path);
    static bool isRetryable(const ApiError& error);
    QCoro::Task<ApiResponse> postRefresh(QString refreshToken);

    TokenStore* _tokenStore;
    ApiClientOptions _options;
    QString _baseUrl;
    bool _refreshing = false;
    qint64 _refreshCount = 0;
    std::unique_ptr<ApiTransport> _transport;
    std::unique_ptr<SerialQueue> _requestSteps;
    std::unique_ptr<SerialQueue> _errorSteps;
};

} // namespace lms
