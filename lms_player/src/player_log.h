#pragma once

#include <QLoggingCategory>
#include <QString>

// The player's diagnostic lines: "lms_player " on the debug console and the
// "lms_player" category for filtering.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace lms {

// Writes "lms_player <text>" under the lms_player category.
void playerLog(const QString& text);

inline QString logBool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A local stream URL fit for a log line: the "t" query value becomes "…".
QString redactStreamUrl(const QString& url);

// An upstream media URL fit for a log line: no query, and the given secret
// (the playback session token) replaced by "…" wherever it appears.
QString redactMediaUrl(const QString& url, const QString& secret = {});

} // namespace lms
