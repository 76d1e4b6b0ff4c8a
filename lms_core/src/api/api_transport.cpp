#include "api/api_transport.h"

#include "api/error_texts.h"
#include "api/tls_profile.h"

#include <QCoreApplication>
#include <QCoroSignal>

#include <memory>

namespace lms {

ApiTransport::ApiTransport(ApiPins pins, const QList<QSslCertificate>& extraCaCertificates, HttpRoute route)
    : _pins(std::move(pins)), _extraCaCertificates(extraCaCertificates), _route(std::move(route)) {}

// Built on the first request: loading the TLS backend costs start-up time.
const QSslConfiguration& ApiTransport::sslConfiguration() {
    if (_ssl)
        return *_ssl;
    QSslConfiguration ssl = clientTlsConfiguration(_extraCaCertificates);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Every connection shows its certificate to the pin check: no resumed sessions.
    ssl.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    ssl.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
    ssl.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    _ssl = ssl;
    return *_ssl;
}

QCoro::Task<ApiResponse> ApiTransport::transmit(ApiRequest request, QUrl url, Timeouts timeouts) {
    // Failures keep the request for the caller, without its bearer token.
    ApiRequest forError = request;
    forError.headers.remove("Authorization");
    if (_closed)
        throw ApiError(ApiErrorKind::Cancelled, forError, QString::fromLatin1(error_texts::kClientClosing),
                       {ApiErrorCause::Type::State, QString::fromLatin1(error_texts::kClientClosing)});

    // finished() is emitted from inside the socket's own signal handlers;
    // the exchange (and its socket) must outlive that call stack.
    const auto later = [](HttpExchange* e) { e->deleteLater(); };
    std::unique_ptr<HttpExchange, decltype(later)> exchange(
        new HttpExchange(std::move(request), url, sslConfiguration(), _pins, timeouts, _route), later);
    _live.append(exchange.get());
    exchange->start();
    if (!exchange->isFinished())
        co_await qCoro(exchange.get(), &HttpExchange::finished);
    _live.removeAll(exchange.get());
    if (exchange->response())
        co_return *exchange->response();
    ApiError error = *exchange->error();
    error.request = std::move(forError);
    throw error;
}

void ApiTransport::shutdown() {
    _closed = true;
    const QList<QPointer<HttpExchange>> live = std::exchange(_live, {});
    for (const QPointer<HttpExchange>& exchange : live) {
        if (!exchange)
            continue;
        exchange->cancel();
        // The waiting coroutine is resumed by a queued call on the exchange.
        QCoreApplication::sendPostedEvents(exchange, QEvent::MetaCall);
    }
    if (!live.isEmpty())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace lms
