#pragma once

#include "api/api_error.h"
#include "api/api_pins.h"
#include "api/api_request.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <optional>

namespace lms {

// One HTTP exchange over QNetworkAccessManager: time-outs, the certificate
// rule on every new TLS connection before any request bytes, and the mapping
// of failures to ApiError (thrown).
class ApiTransport {
public:
    struct Timeouts {
        std::chrono::milliseconds connect{20000};
        // Zero = no limit.
        std::chrono::milliseconds send{0};
        std::chrono::milliseconds receive{0};
    };

    ApiTransport(ApiPins pins, const QList<QSslCertificate>& extraCaCertificates);

    // `request.headers` must already hold every header to send.
    QCoro::Task<ApiResponse> transmit(ApiRequest request, QUrl url, Timeouts timeouts);

private:
    QNetworkAccessManager _network;
    ApiPins _pins;
    QSslConfiguration _ssl;
};

} // namespace lms
