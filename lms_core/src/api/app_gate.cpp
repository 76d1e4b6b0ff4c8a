/*
 * Prepares the URL and the HMAC-signed headers of a request. signedHeaders() adds the current time
 * and a fresh nonce and passes on to signedHeadersAt(), which picks the key by path, signs the
 * canonical string and sets the three signature headers. requestPath() and bodyForSign() derive
 * from an ApiRequest the path and body bytes suited to that signature. No state is kept between
 * calls.
 */
#include "api/app_gate.h"

#include "api/failure.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

namespace lms {

namespace {

QString withLeadingSlash(const QString& path) {
    return path.startsWith(u'/') ? path : u'/' + path;
}

} // namespace

HttpHeaders AppGate::baseHeaders(const QString& clientKind) {
    const bool admin = clientKind == QLatin1String("admin");
    HttpHeaders h;
    h.set(QByteArray("Accept"), QByteArray("application/json"));
    h.set(QByteArray("User-Agent"),
          admin ? QByteArray("VarnelLMS-Admin/1.0") : QByteArray("VarnelLMS-User/1.0"));
    h.set(QByteArray("X-Varnel-Client"), admin ? QByteArray("admin") : QByteArray("user"));
    return h;
}

HttpHeaders AppGate::signedHeaders(const QByteArray& body, const QString& method, const QString& path,
                                   const std::optional<QString>& secret, const QString& installSecret) {
    const qint64 ts = QDateTime::currentMSecsSinceEpoch() / 1000;
    return signedHeadersAt(body, method, path, secret, installSecret, ts, newNonce());
}

HttpHeaders AppGate::signedHeadersAt(const QByteArray& body, const QString& method, const QString& rawPath,
                                     const std::optional<QString>& secret, const QString& installSecret,
                                     qint64 ts, const QString& nonce) {
    // Normalised before both the key choice and the signature, so "api/x" and "/api/x" give the
    // same result.
    const QString path = withLeadingSlash(rawPath);
    QString key;
    if (usesInstallSecret(path)) {
        // ApiClient::messageFrom() searches error texts for "LMS_CLIENT_SECRET" and "Session gate
        // secret"; rewording either failure would lose its sentence.
        if (installSecret.isEmpty())
            throw Failure(QStringLiteral("Install secret is empty: build with LMS_CLIENT_SECRET set."));
        key = installSecret;
    } else {
        if (!secret || secret->isEmpty())
            throw Failure(QString::fromLatin1(kMissingGateSecret));
        key = *secret;
    }
    HttpHeaders h = baseHeaders(QStringLiteral("user"));
    h.set(QByteArray("X-Varnel-Ts"), QByteArray::number(ts));
    h.set(QByteArray("X-Varnel-Nonce"), nonce.toLatin1());
    h.set(QByteArray("X-Varnel-Sign"), sign(key, canonicalString(ts, nonce, method, path, body)).toLatin1());
    return h;
}

QString AppGate::canonicalString(qint64 ts, const QString& nonce, const QString& method, const QString& path,
                                 const QByteArray& body) {
    const QByteArray bodyHash = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    // One arg() call fills the markers in a single pass; chained calls could take a "%20" in the
    // encoded path for a marker. With ts 1700000000, nonce "ab", "post" and "/api/x" the text is
    // "user|1700000000|ab|POST|/api/x|" plus the body's hex digest, which is present for an empty
    // body too.
    return QStringLiteral("user|%1|%2|%3|%4|%5")
        .arg(QString::number(ts), nonce, method.toUpper(), path, QString::fromLatin1(bodyHash));
}

QString AppGate::sign(const QString& keyText, const QString& canonical) {
    // The key is the secret's text in UTF-8, not bytes decoded from it.
    const QByteArray mac =
        QMessageAuthenticationCode::hash(canonical.toUtf8(), keyText.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex());
}

QString AppGate::newNonce() {
    // Four 32-bit words give 16 random bytes, 32 hex digits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
}

bool AppGate::usesInstallSecret(const QString& rawPath) {
    const QString path = withLeadingSlash(rawPath);
    static const QStringList exact = {
        QStringLiteral("/api/auth/bootstrap"),
        QStringLiteral("/api/auth/otp/send"),
        QStringLiteral("/api/auth/otp/verify"),
        QStringLiteral("/api/auth/refresh"),
    };
    // The listed paths must match whole; the last test accepts whatever follows the prefix.
    return exact.contains(path) || path.startsWith(QLatin1String("/tools/ffmpeg/"));
}

QUrl AppGate::requestUrl(const QString& baseUrl, const ApiRequest& request) {
    QUrl url;
    if (request.path.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        url = QUrl(request.path);
    } else {
        QString base = baseUrl;
        while (base.endsWith(u'/'))
            base.chop(1);
        url = QUrl(base + withLeadingSlash(request.path));
    }
    if (!request.query.isEmpty()) {
        const QString extra = request.query.query(QUrl::FullyEncoded);
        // A query already in the path is kept: "x=1" joined with "y=2" gives "x=1&y=2". Both sides
        // are encoded already, hence StrictMode.
        url.setQuery(url.hasQuery() ? url.query(QUrl::FullyEncoded) + u'&' + extra : extra, QUrl::StrictMode);
    }
    return url;
}

QString AppGate::requestPath(const QString& baseUrl, const ApiRequest& request) {
    // Taken from the full URL, so a path in baseUrl is signed too, as HttpExchange::serialize()
    // sends it; the query is left out.
    const QString path = requestUrl(baseUrl, request).path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : withLeadingSlash(path);
}

QByteArray AppGate::bodyForSign(const ApiRequest& request) {
    // The form's random boundary is not known here, so a summary stands for the form: fields b=2
    // and a=1 with a 10-byte file f give "a=1&b=2&file:f:10".
    if (const auto* form = std::get_if<MultipartForm>(&request.body)) {
        QStringList items;
        for (const auto& [name, value] : form->fields)
            items << name + u'=' + value;
        for (const MultipartFile& file : form->files)
            items << QStringLiteral("file:%1:%2").arg(file.field).arg(file.data.size());
        // Code-unit order, as QString compares.
        std::sort(items.begin(), items.end());
        return items.join(u'&').toUtf8();
    }
    return request.jsonBytes();
}

} // namespace lms
