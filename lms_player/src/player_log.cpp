/*
 * Writes the player's log lines to one category without added quotes, and strips sensitive parts
 * from URLs before they are logged.
 */
#include "player_log.h"

#include <QRegularExpression>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPlayer, "lms_player")

namespace lms {

void playerDebug(const QString& text) {
    qCDebug(lcPlayer).noquote() << text;
}

void playerInfo(const QString& text) {
    qCInfo(lcPlayer).noquote() << text;
}

void playerWarning(const QString& text) {
    qCWarning(lcPlayer).noquote() << text;
}

QString redactStreamUrl(const QString& url) {
    // The captured "?t=" or "&t=" is put back by \1; the value ends at the next & or #.
    static const QRegularExpression token(QStringLiteral("([?&]t=)[^&#]*"));
    QString out = url;
    out.replace(token, QStringLiteral("\\1…"));
    return out;
}

QString redactMediaUrl(const QString& url, const QString& secret) {
    QUrl u(url);
    u.setQuery(QString());
    u.setFragment(QString());
    u.setUserInfo(QString());
    QString out = u.toString();
    // Replacing an empty text would insert the mark between all characters.
    if (!secret.isEmpty())
        out.replace(secret, QStringLiteral("…"));
    return out;
}

} // namespace lms
