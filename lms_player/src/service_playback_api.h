#pragma once

#include <QPointer>
#include <QSslCertificate>

#include "api/api_client.h"
#include "api/api_pins.h"
#include "playback_api.h"

namespace lms {

// The player's service operations over the one ApiClient.
class ServicePlaybackApi : public PlaybackApi {
public:
    explicit ServicePlaybackApi(ApiClient* client,
                                ApiClientOptions options = ApiClientOptions::fromBuildSettings());

    QCoro::Task<PlayerSession> startPlayback(qint64 lessonId, bool prefetch) override;
    QCoro::Task<void> heartbeat(const QString& sessionToken, int positionSeconds, int playedSeconds,
                                bool isPlaying) override;
    QCoro::Task<void> endPlayback(const QString& sessionToken) override;
    QCoro::Task<void> completeLesson(qint64 lessonId) override;
    StreamAuth streamAuth() override;
    QString messageFor(std::exception_ptr error) const override;
    void beginPlaybackActivity() override;
    void endPlaybackActivity() override;
    bool playbackAllowed() const override;

    // A start answer as the player's session; throws DecodeError when it lacks
    // the session token, the media URL or a readable expiry.
    static PlayerSession decodeSession(const nlohmann::ordered_json& answer, const QString& baseUrl = {});

private:
    QPointer<ApiClient> _client;
    ApiPins _pins;
    QList<QSslCertificate> _extraCa;
};

} // namespace lms
