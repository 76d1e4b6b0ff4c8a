/*
 * Provides the hashing, comparison and replay check behind request signing. A request's parts are
 * joined by canonicalString, with the body present as its SHA-256 hash, and the result goes
 * through hmacSha256Hex; the caller compares signatures and then offers the nonce to NonceCache.
 */
#include "signing.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace lms::dev {

QByteArray sha256Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray hmacSha256Hex(const QByteArray& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex();
}

QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    // Fills whole 32-bit words, so bytes must be a multiple of 4: 16 takes four words and gives 32
    // hex characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex();
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Differences are gathered without an early exit, so the time taken does not show where the
    // first mismatch is.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool usesInstallSecret(const QByteArray& rawPath) {
    const QByteArray path = rawPath.startsWith('/') ? rawPath : "/" + rawPath;
    return path == "/api/auth/bootstrap" || path == "/api/auth/otp/send" || path == "/api/auth/otp/verify" ||
           path == "/api/auth/refresh" || path.startsWith("/tools/ffmpeg/");
}

QByteArray canonicalString(const QByteArray& ts, const QByteArray& nonce, const QByteArray& method,
                           const QByteArray& path, const QByteArray& bodyHashHex) {
    return "user|" + ts + '|' + nonce + '|' + method.toUpper() + '|' + path + '|' + bodyHashHex;
}

bool NonceCache::remember(const QByteArray& nonce, qint64 nowSeconds) {
    if (nowSeconds - _lastPrune > 30) {
        _lastPrune = nowSeconds;
        // A timestamp may lie one window ahead, so a request can stay acceptable for two windows
        // after its nonce is first seen: 600 seconds for a window of 300.
        for (auto it = _seen.begin(); it != _seen.end();)
            it = nowSeconds - it.value() > 2 * _window ? _seen.erase(it) : std::next(it);
    }
    if (_seen.contains(nonce))
        return false;
    _seen.insert(nonce, nowSeconds);
    return true;
}

} // namespace lms::dev
