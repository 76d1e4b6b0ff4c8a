#pragma once

#include "api/api_error.h"
#include "api/api_pins.h"
#include "api/api_request.h"

#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

namespace lms {

struct HttpTimeouts {
    std::chrono::milliseconds connect{20000};
    std::chrono::milliseconds send{0}; // zero = no limit
    std::chrono::milliseconds receive{0};
};

// One HTTP/1.1 request on its own connection ("connection: close"): the
// certificate rule runs when TLS is up and before any request byte is
// written, each request is written exactly once (never silently re-sent),
// and each phase has its own time-out. Emits finished() once.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    HttpExchange(ApiRequest request, QUrl url, const QSslConfiguration& ssl, const ApiPins& pins,
                 HttpTimeouts timeouts, QObject* parent = nullptr);
    ~HttpExchange() override;

    void start();
    bool isFinished() const { return _finished; }
    // After finished(): exactly one of these is set.
    const std::optional<ApiResponse>& response() const { return _response; }
    const std::optional<ApiError>& error() const { return _error; }

    // The request as written on the wire (for tests and diagnostics).
    static QByteArray serialize(const ApiRequest& request, const QUrl& url);

signals:
    void finished();

private:
    enum class Phase { Connect, Send, Receive };

    void onEncrypted();
    void onConnected();
    void writeRequest();
    void onBytesWritten();
    void onReadyRead();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onTimeout();
    void arm(Phase phase);
    bool tryCompleteResponse(bool atEof);
    void succeed(ApiResponse response);
    void fail(ApiErrorKind kind, const QString& message, ApiErrorCause::Type causeType);

    ApiRequest _request;
    QUrl _url;
    ApiPins _pins;
    HttpTimeouts _timeouts;
    QSslSocket* _socket;
    QTimer _timer;
    Phase _phase = Phase::Connect;
    QByteArray _received;
    bool _finished = false;
    std::optional<ApiResponse> _response;
    std::optional<ApiError> _error;
};

} // namespace lms
