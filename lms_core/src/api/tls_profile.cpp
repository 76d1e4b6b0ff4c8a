#include "api/tls_profile.h"

#include <QSslEllipticCurve>

namespace lms {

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
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    const QList<QSslEllipticCurve> groups = preferredTlsGroups();
    if (!groups.isEmpty())
        ssl.setEllipticCurves(groups);
    for (const QSslCertificate& ca : extraCaCertificates)
        ssl.addCaCertificate(ca);
    return ssl;
}

} // namespace lms
