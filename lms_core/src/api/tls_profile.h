#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace lms {

// The TLS settings every connection of the client starts from: the system's
// defaults with the key exchange groups in the client's own order, plus the
// extra trust anchors of a development build.
QSslConfiguration clientTlsConfiguration(const QList<QSslCertificate>& extraCaCertificates = {});

// A development build's CA (PEM), added to Qt's default TLS configuration
// when the first connection's settings are made: reading it loads the TLS
// library, which a start should pay for when it connects, not before.
void deferTrustAnchor(const QByteArray& pem);

// The key exchange groups offered, most preferred first.
QList<QSslEllipticCurve> preferredTlsGroups();

} // namespace lms
