#pragma once

#include <QLoggingCategory>
#include <QString>

// The player's diagnostic lines, under the "lms_player" category: the
// category gives the console line its "lms_player" prefix.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace lms {

// Progress of playback: debug for the routine, info for turns worth seeing.
void playerDebug(const QString& text);
void playerInfo(const QString& text);
// Something failed (playback may go on without it).
void playerWarning(const QString& text);

inline QString logBool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A local stream URL fit for a log line: the "t" query value becomes "…".
QString redactStreamUrl(const QString& url);

// An upstream media URL fit for a log line: no query, and the given secret
// (the playback session token) replaced by "…" wherever it appears.
QString redactMediaUrl(const QString& url, const QString& secret = {});

} // namespace lms
