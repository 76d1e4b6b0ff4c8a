#pragma once

#include "api/api_error.h"
#include "api/api_pins.h"
#include "api/api_request.h"
#include "api/http_exchange.h"

#include <QCoroTask>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <optional>

namespace lms {

// Sends one request per connection with the certificate rule and the phase
// time-outs; throws ApiError on any failure (status outside 200-299 included).
class ApiTransport {
public:
    using Timeouts = HttpTimeouts;

    ApiTransport(ApiPins pins, const QList<QSslCertificate>& extraCaCertificates, HttpRoute route = {});

    // `request.headers` must already hold every header to send.
    QCoro::Task<ApiResponse> transmit(ApiRequest request, QUrl url, Timeouts timeouts);

    // Fails every exchange in flight with a Cancelled error, and every later
    // one at once, and lets their waiting callers finish now: when the client
    // closes there may be no event loop left to end them.
    void shutdown();

private:
    const QSslConfiguration& sslConfiguration();

    ApiPins _pins;
    QList<QSslCertificate> _extraCaCertificates;
    std::optional<QSslConfiguration> _ssl;
    HttpRoute _route;
    QList<QPointer<HttpExchange>> _live;
    bool _closed = false;
};

} // namespace lms
