#pragma once

#include <QList>
#include <QPointer>
#include <QSslCertificate>

#include <memory>

#include "api/api_client.h"
#include "api/api_pins.h"
#include "api/lms_repository.h"
#include "playback_api.h"

namespace lms {

// The player's service operations through the one repository. The client
// options give the proxy the same trust and pins as the service client.
class ServicePlaybackApi : public PlaybackApi {
public:
    explicit ServicePlaybackApi(LmsRepository* repository,
                                ApiClientOptions options = ApiClientOptions::fromBuildSettings());

    QCoro::Task<PlaybackSession> startPlayback(qint64 lessonId, bool prefetch) override;
    QCoro::Task<void> heartbeat(const QString& sessionToken, int positionSeconds, int playedSeconds,
                                bool isPlaying) override;
    QCoro::Task<void> endPlayback(const QString& sessionToken) override;
    QCoro::Task<void> completeLesson(qint64 lessonId) override;
    StreamAuth streamAuth() override;
    // The service's sentence for its failures; for the stream proxy's, the
    // sentence of what happened to the lesson's ranges (a refused
    // certificate, an HTTP status, the network), never the proxy's own text.
    QString messageFor(std::exception_ptr error) const override;
    void beginPlaybackActivity() override;
    void endPlaybackActivity() override;
    bool playbackAllowed() const override;

    // A path-only media URL is relative to the service.
    static QString absoluteMediaUrl(const QString& mediaUrl, const QString& baseUrl);

private:
    QString _messageForStream(const QString& text) const;

    QPointer<LmsRepository> _repository;
    QString _baseUrl;
    ApiPins _pins;
    QList<QSslCertificate> _extraCa;
    // Whether the pins refused the media host's certificate on the last range
    // that ended (the proxy's failure then only reads "Operation canceled").
    std::shared_ptr<bool> _mediaPinRefused = std::make_shared<bool>(false);
};

} // namespace lms
