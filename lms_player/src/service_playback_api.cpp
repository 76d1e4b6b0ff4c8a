#include "service_playback_api.h"

#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>

#include "device/host_platform.h"
#include "models/json_readers.h"
#include "session/session_activity.h"

namespace lms {

ServicePlaybackApi::ServicePlaybackApi(ApiClient* client, ApiClientOptions options)
    : _client(client), _pins(QUrl(options.baseUrl).host(), options.pins),
      _extraCa(options.extraCaCertificates) {}

PlayerSession ServicePlaybackApi::decodeSession(const nlohmann::ordered_json& answer,
                                                const QString& baseUrl) {
    if (!answer.is_object())
        throw DecodeError("playback session: not an object");
    auto requiredText = [&](const char* key) {
        const Json* v = json::member(answer, key);
        if (!v || !v->is_string() || v->get<std::string>().empty())
            throw DecodeError(std::string("playback session: missing ") + key);
        return QString::fromStdString(v->get<std::string>());
    };
    PlayerSession s;
    s.sessionToken = requiredText("session_token");
    const QUrl media(requiredText("media_url"));
    // A path-only media URL is relative to the service.
    s.mediaUrl = media.isRelative() && !baseUrl.isEmpty() ? QUrl(baseUrl).resolved(media) : media;
    s.expiresAt = QDateTime::fromString(requiredText("expires_at"), Qt::ISODateWithMs);
    if (!s.expiresAt.isValid())
        s.expiresAt = QDateTime::fromString(requiredText("expires_at"), Qt::ISODate);
    if (!s.expiresAt.isValid())
        throw DecodeError("playback session: unreadable expires_at");
    s.plaintextLength = jsonInt(json::member(answer, "plaintext_length"));
    s.watermarkExtra = jsonInt(json::member(answer, "watermark_extra"));
    s.isMpegTs = jsonBool(json::member(answer, "is_mpeg_ts"), true);
    s.resumeSeconds = static_cast<int>(jsonInt(json::member(answer, "resume_seconds")));
    return s;
}

QCoro::Task<PlayerSession> ServicePlaybackApi::startPlayback(qint64 lessonId, bool prefetch) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    if (prefetch)
        body["prefetch"] = true;
    ApiClient* client = _client;
    if (!client)
        throw Failure(QStringLiteral("no service client"));
    const ApiResponse answer = co_await client->send(
        ApiRequest::post(QStringLiteral("/api/lessons/%1/playback").arg(lessonId), body));
    co_return decodeSession(answer.json, client ? client->baseUrl() : QString());
}

QCoro::Task<void> ServicePlaybackApi::heartbeat(const QString& sessionToken, int positionSeconds,
                                                int playedSeconds, bool isPlaying) {
    nlohmann::ordered_json body;
    body["position_seconds"] = positionSeconds;
    body["played_seconds"] = playedSeconds;
    body["is_playing"] = isPlaying;
    ApiClient* client = _client;
    if (!client)
        throw Failure(QStringLiteral("no service client"));
    co_await client->send(
        ApiRequest::post(QStringLiteral("/api/playback/%1/heartbeat").arg(sessionToken), body));
}

QCoro::Task<void> ServicePlaybackApi::endPlayback(const QString& sessionToken) {
    QPointer<ApiClient> client = _client;
    if (!client)
        co_return;
    try {
        co_await client->send(ApiRequest::post(QStringLiteral("/api/playback/%1/end").arg(sessionToken)));
    } catch (...) {
    }
}

QCoro::Task<void> ServicePlaybackApi::completeLesson(qint64 lessonId) {
    ApiClient* client = _client;
    if (!client)
        throw Failure(QStringLiteral("no service client"));
    co_await client->send(ApiRequest::post(QStringLiteral("/api/lessons/%1/complete").arg(lessonId),
                                           nlohmann::ordered_json::object()));
}

StreamAuth ServicePlaybackApi::streamAuth() {
    StreamAuth auth;
    QPointer<ApiClient> client = _client;
    auth.readAccessToken = [client]() -> QCoro::Task<std::optional<QString>> {
        if (!client)
            co_return std::optional<QString>();
        co_return co_await client->readAccessToken();
    };
    auth.refreshAccessToken = [client]() -> QCoro::Task<bool> {
        if (!client)
            co_return false;
        co_return co_await client->refreshAccessToken();
    };
    auth.signedRequestHeaders = [client](const QString& method, const QString& path,
                                         const QByteArray& body) -> QCoro::Task<QMap<QString, QString>> {
        QMap<QString, QString> out;
        if (!client)
            co_return out;
        const HttpHeaders headers = co_await client->signedRequestHeaders(method, path, body);
        for (const auto& [name, value] : headers)
            out.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        co_return out;
    };
    if (!_extraCa.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(_extraCa);
        auth.sslConfiguration = ssl;
    }
    // The media host is the service's host: the same certificate pins apply.
    const ApiPins pins = _pins;
    auth.watchReply = [pins](QNetworkReply* reply) {
        QObject::connect(reply, &QNetworkReply::encrypted, reply, [pins, reply] {
            const QString host = reply->url().host();
            if (!pins.acceptsConnection(host, reply->sslConfiguration().peerCertificate().toDer()))
                reply->abort();
        });
    };
    return auth;
}

QString ServicePlaybackApi::messageFor(std::exception_ptr error) const {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return ApiClient::messageFrom(e);
    } catch (const Failure& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return PlaybackApi::messageFor(error);
}

void ServicePlaybackApi::beginPlaybackActivity() {
    SessionActivity::beginPlayback();
}

void ServicePlaybackApi::endPlaybackActivity() {
    SessionActivity::endPlayback();
}

bool ServicePlaybackApi::playbackAllowed() const {
    return SupportedDesktop::isAllowed();
}

} // namespace lms
