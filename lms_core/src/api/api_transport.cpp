#include "api/api_transport.h"

#include <QCoroSignal>

#include <memory>

namespace lms {

ApiTransport::ApiTransport(ApiPins pins, const QList<QSslCertificate>& extraCaCertificates)
    : _pins(std::move(pins)), _ssl(QSslConfiguration::defaultConfiguration()) {
    _ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Every connection shows its certificate to the pin check: no resumed sessions.
    _ssl.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    _ssl.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
    _ssl.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    for (const QSslCertificate& ca : extraCaCertificates)
        _ssl.addCaCertificate(ca);
}

QCoro::Task<ApiResponse> ApiTransport::transmit(ApiRequest request, QUrl url, Timeouts timeouts) {
    // Failures keep the request for the caller, without its bearer token.
    ApiRequest forError = request;
    forError.headers.remove("Authorization");

    // finished() is emitted from inside the socket's own signal handlers;
    // the exchange (and its socket) must outlive that call stack.
    const auto later = [](HttpExchange* e) { e->deleteLater(); };
    std::unique_ptr<HttpExchange, decltype(later)> exchange(
        new HttpExchange(std::move(request), url, _ssl, _pins, timeouts), later);
    exchange->start();
    if (!exchange->isFinished())
        co_await qCoro(exchange.get(), &HttpExchange::finished);
    if (exchange->response())
        co_return *exchange->response();
    ApiError error = *exchange->error();
    error.request = std::move(forError);
    throw error;
}

} // namespace lms
