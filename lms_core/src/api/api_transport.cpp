#include "api/api_transport.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace lms {

namespace {

using Json = nlohmann::ordered_json;

enum class Phase { Connect, Send, Receive };

// Watches one reply: the certificate rule and the phase time-outs.
struct ReplyWatch {
    bool certificateRejected = false;
    std::optional<ApiErrorKind> timedOut;
    Phase phase = Phase::Connect;
};

QHttpMultiPart* buildForm(const MultipartForm& form) {
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto quoted = [](const QString& s) {
        QString q = s;
        q.replace(u'"', QStringLiteral("%22"));
        return q;
    };
    for (const auto& [name, value] : form.fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(quoted(name)));
        part.setBody(value.toUtf8());
        multi->append(part);
    }
    for (const MultipartFile& file : form.files) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                           .arg(quoted(file.field), quoted(file.fileName)));
        part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        part.setBody(file.data);
        multi->append(part);
    }
    return multi;
}

Json decodeBody(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return nullptr;
    Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        return QString::fromUtf8(bytes).toStdString();
    return json;
}

ApiErrorKind kindOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return ApiErrorKind::ConnectionFailure;
    case QNetworkReply::SslHandshakeFailedError:
        return ApiErrorKind::CertificateRejected;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return ApiErrorKind::ReceiveTimeout;
    case QNetworkReply::OperationCanceledError:
        return ApiErrorKind::Cancelled;
    default:
        return ApiErrorKind::Other;
    }
}

ApiErrorCause::Type causeOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
        return ApiErrorCause::Type::HttpProtocol;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return ApiErrorCause::Type::Socket;
    default:
        return ApiErrorCause::Type::Transport;
    }
}

QString timeoutMessage(ApiErrorKind kind) {
    switch (kind) {
    case ApiErrorKind::ConnectTimeout:
        return QStringLiteral("Connecting to the server timed out.");
    case ApiErrorKind::SendTimeout:
        return QStringLiteral("Sending the request timed out.");
    default:
        return QStringLiteral("Receiving the answer timed out.");
    }
}

// Error requests carry no bearer token.
ApiRequest withoutCredentials(ApiRequest request) {
    request.headers.remove("Authorization");
    return request;
}

} // namespace

ApiTransport::ApiTransport(ApiPins pins, const QList<QSslCertificate>& extraCaCertificates)
    : _pins(std::move(pins)), _ssl(QSslConfiguration::defaultConfiguration()) {
    _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    _ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Every connection must present its certificate to the pin check; no
    // resumed sessions.
    _ssl.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    _ssl.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
    _ssl.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    for (const QSslCertificate& ca : extraCaCertificates)
        _ssl.addCaCertificate(ca);
}

QCoro::Task<ApiResponse> ApiTransport::transmit(ApiRequest request, QUrl url, Timeouts timeouts) {
    QNetworkRequest req(url);
    req.setSslConfiguration(_ssl);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    if (const auto* form = std::get_if<MultipartForm>(&request.body)) {
        QHttpMultiPart* multi = buildForm(*form);
        reply = _network.sendCustomRequest(req, request.method, multi);
        multi->setParent(reply);
    } else {
        QByteArray bytes = request.jsonBytes();
        if (request.hasJsonBody())
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply = _network.sendCustomRequest(req, request.method, bytes);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });

    auto watch = std::make_shared<ReplyWatch>();
    QTimer timer;
    timer.setSingleShot(true);
    auto arm = [&timer, &timeouts, watch] {
        const auto limit = watch->phase == Phase::Connect ? timeouts.connect
                           : watch->phase == Phase::Send  ? timeouts.send
                                                          : timeouts.receive;
        if (limit.count() > 0)
            timer.start(limit);
        else
            timer.stop();
    };
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, watch] {
        watch->timedOut = watch->phase == Phase::Connect ? ApiErrorKind::ConnectTimeout
                          : watch->phase == Phase::Send  ? ApiErrorKind::SendTimeout
                                                         : ApiErrorKind::ReceiveTimeout;
        reply->abort();
    });
    const QString host = url.host();
    const ApiPins pins = _pins;
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply, watch, host, pins, arm] {
        if (!pins.acceptsConnection(host, reply->sslConfiguration().peerCertificate().toDer())) {
            watch->certificateRejected = true;
            reply->abort();
            return;
        }
        watch->phase = Phase::Send;
        arm();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [watch, arm] {
        if (watch->phase == Phase::Send)
            arm();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [watch, arm] {
        watch->phase = Phase::Receive;
        arm();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [watch, arm] {
        if (watch->phase == Phase::Receive)
            arm();
    });
    arm();

    co_await qCoro(reply).waitForFinished();
    timer.stop();

    if (watch->certificateRejected)
        throw ApiError(ApiErrorKind::CertificateRejected, withoutCredentials(std::move(request)),
                       QStringLiteral("The server certificate of %1 is not pinned.").arg(host),
                       {ApiErrorCause::Type::Transport, QStringLiteral("certificate rejected")});
    if (watch->timedOut)
        throw ApiError(*watch->timedOut, withoutCredentials(std::move(request)),
                       timeoutMessage(*watch->timedOut),
                       {ApiErrorCause::Type::Transport, timeoutMessage(*watch->timedOut)});

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttr.isValid() && reply->error() != QNetworkReply::RemoteHostClosedError) {
        ApiResponse response;
        response.status = statusAttr.toInt();
        response.bytes = reply->readAll();
        if (!request.wantBytes || response.status < 200 || response.status > 299)
            response.json = decodeBody(response.bytes);
        for (const auto& [name, value] : reply->rawHeaderPairs())
            response.headers.set(name, value);
        if (response.status >= 200 && response.status <= 299)
            co_return response;
        const int status = response.status;
        throw ApiError(ApiErrorKind::BadStatus, withoutCredentials(std::move(request)),
                       QStringLiteral("The server answered with status %1.").arg(status), {},
                       std::move(response));
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QString text = reply->errorString();
    throw ApiError(kindOf(error), withoutCredentials(std::move(request)), text, {causeOf(error), text});
}

} // namespace lms
