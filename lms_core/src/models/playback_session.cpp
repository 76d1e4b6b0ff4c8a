/*
 * Decodes the answer that opens playback of one lesson. The token, media address and expiry must
 * be present or the whole decode throws, while the lengths feed streamLength later.
 */
#include "models/playback_session.h"

#include "text/jalali_format.h"

namespace lms {

PlaybackSession PlaybackSession::decode(const Json& j) {
    json::requireObject(j, "playback session");
    PlaybackSession s;
    s.sessionToken = json::requiredText(j, "session_token");
    s.plaintextLength = jsonInt(json::member(j, "plaintext_length"));
    s.watermarkExtra = jsonInt(json::member(j, "watermark_extra"));
    s.mediaUrl = json::requiredText(j, "media_url");
    // The none check has to come before the dereference. A missing value and an unparsable text
    // then end in the same failure on "expires_at".
    const Json* expires = json::member(j, "expires_at");
    const std::optional<QDateTime> at =
        json::isNone(expires) ? std::nullopt : JalaliFormat::parseIso(json::textForm(*expires));
    if (!at)
        json::fail("expires_at", "an ISO-8601 date-time");
    s.expiresAt = *at;
    s.isMpegTs = jsonBool(json::member(j, "is_mpeg_ts"), true);
    s.resumeSeconds = jsonInt(json::member(j, "resume_seconds"));
    return s;
}

std::optional<PlaybackSession> PlaybackSession::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

} // namespace lms
