/*
 * Carries the player's service operations to the repository and turns their failures into
 * sentences for the student. The service calls each take a guarded pointer to the repository first
 * and throw when it is gone, except ending a session, which then does nothing. The callbacks built
 * for the stream proxy work on the repository's client, and their reply watcher notes in a shared
 * flag whether the pins refused the media host. The error wording reads that flag later, when a
 * proxy failure has to be explained.
 */
#include "service_playback_api.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrl>

#include "api/error_texts.h"
#include "api/tls_profile.h"
#include "device/host_platform.h"
#include "models/json_readers.h"
#include "session/session_activity.h"
#include "stream_proxy_server.h"

namespace lms {

ServicePlaybackApi::ServicePlaybackApi(LmsRepository* repository, ApiClientOptions options)
    : _repository(repository), _baseUrl(options.baseUrl), _pins(QUrl(options.baseUrl).host(), options.pins),
      _extraCa(options.extraCaCertificates) {}

QString ServicePlaybackApi::absoluteMediaUrl(const QString& mediaUrl, const QString& baseUrl) {
    const QUrl media(mediaUrl);
    if (!media.isRelative() || baseUrl.isEmpty())
        return mediaUrl;
    // A leading slash replaces the whole base path: with a base path of /api/v1, the media URL
    // /media/7 becomes /media/7 on the same host.
    return QUrl(baseUrl).resolved(media).toString();
}

QCoro::Task<PlaybackSession> ServicePlaybackApi::startPlayback(qint64 lessonId, bool prefetch) {
    QPointer<LmsRepository> repository = _repository;
    if (!repository)
        throw Failure(QStringLiteral("no service client"));
    // Read before the co_await, because the repository may be destroyed while this coroutine is
    // suspended; after it only locals are used. The constructor's base URL serves when the
    // repository has no client.
    const QString baseUrl = repository->client() ? repository->client()->baseUrl() : _baseUrl;
    PlaybackSession session = co_await repository->startPlayback(lessonId, prefetch);
    session.mediaUrl = absoluteMediaUrl(session.mediaUrl, baseUrl);
    co_return session;
}

QCoro::Task<void> ServicePlaybackApi::heartbeat(const QString& sessionToken, int positionSeconds,
                                                int playedSeconds, bool isPlaying) {
    QPointer<LmsRepository> repository = _repository;
    if (!repository)
        throw Failure(QStringLiteral("no service client"));
    co_await repository->heartbeat(sessionToken, positionSeconds, playedSeconds, isPlaying);
}

QCoro::Task<void> ServicePlaybackApi::endPlayback(const QString& sessionToken) {
    QPointer<LmsRepository> repository = _repository;
    if (repository)
        co_await repository->endPlayback(sessionToken);
}

QCoro::Task<void> ServicePlaybackApi::completeLesson(qint64 lessonId) {
    QPointer<LmsRepository> repository = _repository;
    if (!repository)
        throw Failure(QStringLiteral("no service client"));
    co_await repository->completeLesson(lessonId);
}

StreamAuth ServicePlaybackApi::streamAuth() {
    StreamAuth auth;
    // The callbacks hold this guarded pointer rather than the object itself, so they can run after
    // it is destroyed. Once the client is gone they give no token, a failed refresh and no
    // headers.
    QPointer<ApiClient> client = _repository ? _repository->client() : nullptr;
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
        // The map keeps one value per name, so the last of a repeated header wins.
        for (const auto& [name, value] : headers)
            out.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        co_return out;
    };
    auth.sslConfiguration = clientTlsConfiguration(_extraCa);
    // The media host is the service's host: the same certificate pins apply.
    const ApiPins pins = _pins;
    // Shared ownership keeps the flag alive for a reply that finishes after this object is gone.
    const std::shared_ptr<bool> pinRefused = _mediaPinRefused;
    auth.watchReply = [pins, pinRefused](QNetworkReply* reply) {
        pins.guard(reply);
        // A refusal sets the flag and a reply with an HTTP status, even an error status, clears
        // it. A reply that fails with neither leaves the earlier value standing.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, pinRefused] {
            if (ApiPins::rejected(reply))
                *pinRefused = true;
            else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                *pinRefused = false;
        });
    };
    return auth;
}

QString ServicePlaybackApi::_messageForStream(const QString& text) const {
    // Tested before the text, which does not tell a refused certificate from other cancelled
    // requests.
    if (*_mediaPinRefused)
        return QString::fromUtf8(error_texts::kCertificateRejected);
    // "media <status>": the service's answer to a range, without a message the student could read.
    static const QRegularExpression mediaStatus(QStringLiteral("^media (\\d{3})$"));
    // "media 403" yields status 403 and that status's sentence; "media 4030" does not match and
    // falls through to the checks below.
    if (const QRegularExpressionMatch m = mediaStatus.match(text); m.hasMatch()) {
        ApiResponse response;
        response.status = m.captured(1).toInt();
        return ApiClient::messageFrom(
            ApiError(ApiErrorKind::BadStatus, {}, sentenceForStatus(response.status), {}, std::move(response)));
    }
    // The proxy's own sentences about the stream are already the student's.
    static const QRegularExpression persian(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    if (text.contains(persian))
        return text;
    return QString::fromUtf8(error_texts::kNetwork);
}

QString ServicePlaybackApi::messageFor(std::exception_ptr error) const {
    // Rethrowing recovers the error's type, and the first matching handler wins, so std::exception
    // must stay after the specific types. A null pointer or an exception of a foreign type reaches
    // the base class's message at the end.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return ApiClient::messageFrom(e);
    } catch (const StreamProxyError& e) {
        return _messageForStream(e.message());
    } catch (const DecodeError&) {
        return QString::fromUtf8(error_texts::kMalformedAnswer);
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
