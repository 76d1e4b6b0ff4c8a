#include "api/tls_profile.h"

#include <QSslEllipticCurve>
#include <QSslSocket>

#include <utility>

namespace lms {

namespace {

QByteArray& pendingTrustAnchor() {
    static QByteArray pem;
    return pem;
}

void applyPendingTrustAnchor() {
    const QByteArray pem = std::exchange(pendingTrustAnchor(), {});
    if (pem.isEmpty())
        return;
    const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certs.isEmpty())
        return;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    for (const QSslCertificate& cert : certs)
        conf.addCaCertificate(cert);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration::setDefaultConfiguration(conf);
}

} // namespace

void deferTrustAnchor(const QByteArray& pem) {
    pendingTrustAnchor() = pem;
}

QList<QSslEllipticCurve> preferredTlsGroups() {
    // X25519 and P-256 have fast constant-time code in OpenSSL; a system
    // order that puts P-384 first makes every handshake several times dearer,
    // and every request opens a new connection. P-384 stays for servers that
    // accept nothing else.
    QList<QSslEllipticCurve> groups;
    for (const char* name : {"X25519", "prime256v1", "secp384r1"}) {
        const QSslEllipticCurve group = QSslEllipticCurve::fromShortName(QString::fromLatin1(name));
        if (group.isValid())
            groups.append(group);
    }
    return groups;
}

QSslConfiguration clientTlsConfiguration(const QList<QSslCertificate>& extraCaCertificates) {
    applyPendingTrustAnchor();
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    const QList<QSslEllipticCurve> groups = preferredTlsGroups();
    if (!groups.isEmpty())
        ssl.setEllipticCurves(groups);
    for (const QSslCertificate& ca : extraCaCertificates)
        ssl.addCaCertificate(ca);
    return ssl;
}

} // namespace lms
