#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace lms::dev {

QByteArray sha256Hex(const QByteArray& data);
QByteArray hmacSha256Hex(const QByteArray& key, const QByteArray& message);
QByteArray randomHex(int bytes);
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

// Paths whose requests are signed with the install secret instead of a session's gate secret.
bool usesInstallSecret(const QByteArray& path);

// "user|ts|nonce|METHOD|path|bodyhash"
QByteArray canonicalString(const QByteArray& ts, const QByteArray& nonce, const QByteArray& method,
                           const QByteArray& path, const QByteArray& bodyHashHex);

// Nonces seen within the accepted clock window; a second use is a replay.
class NonceCache {
public:
    explicit NonceCache(qint64 windowSeconds) : _window(windowSeconds) {}
    // True when the nonce is new (and records it).
    bool remember(const QByteArray& nonce, qint64 nowSeconds);

private:
    qint64 _window;
    QHash<QByteArray, qint64> _seen;
    qint64 _lastPrune = 0;
};

} // namespace lms::dev
