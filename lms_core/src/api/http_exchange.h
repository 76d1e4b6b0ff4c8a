#pragma once

#include "api/api_error.h"
#include "api/api_pins.h"
#include "api/api_request.h"
#include "api/json_shape_guard.h"
#include "http/http_message.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace lms {

// Zero means no limit. The send and receive limits are deadlines for their
// whole phase (a peer that trickles bytes still runs out of time); idle is
// the longest wait for any byte to move.
struct HttpTimeouts {
    std::chrono::milliseconds connect{20000}; // per address tried
    std::chrono::milliseconds send{0};
    std::chrono::milliseconds receive{0};
    std::chrono::milliseconds idle{120000};
};

// How a connection reaches the host; tests replace the parts.
struct HttpRoute {
    // The proxy for an address (NoProxy for a direct connection).
    std::function<QNetworkProxy(const QUrl&)> proxyFor;
    // The addresses of a host name; empty: the system resolver.
    std::function<QList<QHostAddress>(const QString&)> resolve;

    // The system's proxy configuration; loopback hosts are always reached directly.
    static QNetworkProxy systemProxyFor(const QUrl& url);
};

// One HTTP/1.1 request on its own connection ("connection: close"): each
// address of the host is tried in turn, the certificate rule runs when TLS is
// up and before any request byte is written (behind a proxy it judges the
// service's certificate, never the proxy's), the request is written exactly
// once, and the answer is read within the limits. Emits finished() once.
// An answer whose JSON goes past JsonShapeGuard's limits (a document, or raw
// bytes the caller reads as JSON) fails as malformed;
// an error answer's body is read up to kMostErrorBody and the rest left
// unread (the error then carries the status without a body document).
class HttpExchange : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMostErrorBody = 64 * 1024;

    HttpExchange(ApiRequest request, QUrl url, const QSslConfiguration& ssl, const ApiPins& pins,
                 HttpTimeouts timeouts, HttpRoute route = {}, QObject* parent = nullptr);
    ~HttpExchange() override;

    void start();
    // Ends an unfinished exchange with a Cancelled error (the client is closing).
    void cancel();
    bool isFinished() const { return _finished; }
    // After finished(): exactly one of these is set.
    const std::optional<ApiResponse>& response() const { return _response; }
    const std::optional<ApiError>& error() const { return _error; }

    // The request as written on the wire (for tests and diagnostics).
    static QByteArray serialize(const ApiRequest& request, const QUrl& url);
    // An answer's body as JSON: null when empty, the text as a string when it is not JSON.
    static nlohmann::ordered_json decodeBody(const QByteArray& bytes);

signals:
    void finished();

private:
    enum class Phase { Connect, Send, Receive };

    void _connectThrough(const QNetworkProxy& proxy);
    void _addressesFound(QList<QHostAddress> addresses);
    void _tryAddress();
    QSslSocket* _newSocket();
    void _dropSocket();
    void onEncrypted();
    void onConnected();
    void writeRequest();
    void onBytesWritten();
    void onReadyRead();
    void onDisconnected();
    bool _errorAnswerCut();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDeadline();
    void onIdle();
    void startPhase(Phase phase);
    void succeed();
    // Stops the timers and the connection; the outcome is set by the caller.
    void _end();
    // The cause's text is the message unless a more exact one is given.
    void fail(ApiErrorKind kind, const QString& message, ApiErrorCause::Type causeType,
              const QString& causeText = {});
    void failProtocol(http::Error error);
    bool isTls() const;
    quint16 port() const;

    ApiRequest _request;
    QUrl _url;
    QSslConfiguration _ssl;
    ApiPins _pins;
    HttpTimeouts _timeouts;
    HttpRoute _route;
    QSslSocket* _socket = nullptr;
    QTimer _deadline; // the phase's limit (connect: per address)
    QTimer _idle;
    Phase _phase = Phase::Connect;
    QList<QHostAddress> _addresses;
    qsizetype _nextAddress = 0;
    bool _tcpUp = false;
    int _lookupId = -1;
    QByteArray _body;
    JsonShapeGuard _shape;
    bool _errorBodyCut = false;
    std::optional<http::ResponseReader> _reader;
    bool _finished = false;
    std::optional<ApiResponse> _response;
    std::optional<ApiError> _error;
};

} // namespace lms
