#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class QNetworkReply;

namespace lms {

// A node of a DER structure; both views point into the reader's bytes.
struct DerNode {
    quint8 tag = 0;
    QByteArrayView content;
    QByteArrayView element;
};

// Minimal DER reader: single-byte tags, definite lengths of up to 4 bytes.
// Failures throw lms::Failure with the reader's messages.
class DerReader {
public:
    explicit DerReader(QByteArrayView bytes) : _bytes(bytes) {}
    DerNode readNode();
    qsizetype position() const { return _pos; }

private:
    QByteArrayView _bytes;
    qsizetype _pos = 0;
};

struct CertSpki {
    // The whole DER element of the certificate's SubjectPublicKeyInfo.
    static QByteArray extract(QByteArrayView certDer);
    // Lowercase hex SHA-256 of extract().
    static QString sha256Hex(QByteArrayView certDer);
};

// The pinned host and the allowed SPKI digests.
class ApiPins {
public:
    ApiPins() = default;
    ApiPins(QString host, QStringList pins);

    bool isEmpty() const { return _host.isEmpty() || _pins.isEmpty(); }
    bool shouldPin(const QString& host) const;
    bool allowsCertificate(QByteArrayView certDer) const;
    // The certificate rule for one connection; `certDer` empty = no certificate.
    bool acceptsConnection(const QString& host, const QByteArray& certDer) const;
    // The same rule for a reply of Qt's network client: aborted when the TLS
    // handshake ends, before any request byte is sent, if the rule says no.
    void guard(QNetworkReply* reply) const;
    // Whether guard() aborted the reply (it then reads "Operation canceled").
    static bool rejected(const QNetworkReply* reply);

private:
    QString _host;
    QStringList _pins;
};

} // namespace lms
