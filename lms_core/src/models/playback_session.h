#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// A playback session the service opened for one lesson.
struct PlaybackSession {
    QString sessionToken;
    qint64 plaintextLength = 0;
    qint64 watermarkExtra = 0;
    QString mediaUrl;
    QDateTime expiresAt;
    bool isMpegTs = true;
    qint64 resumeSeconds = 0;

    // Bytes the local proxy serves to the engine; 0 (no stream) when the two
    // lengths do not add up within 64 bits.
    qint64 streamLength() const {
        qint64 sum = 0;
        return __builtin_add_overflow(plaintextLength, watermarkExtra, &sum) ? 0 : sum;
    }

    // Fails without "session_token", "media_url" or a readable "expires_at".
    static std::optional<PlaybackSession> fromJson(const Json& json, QString* error = nullptr);
    static PlaybackSession decode(const Json& json); // throws DecodeError

    friend bool operator==(const PlaybackSession&, const PlaybackSession&) = default;
};

} // namespace lms
