/*
 * Walks a certificate's DER bytes down to its SubjectPublicKeyInfo, hashes that element and looks
 * the hex digest up among the pins of one host. The reader reports malformed input by throwing
 * Failure, which allowsCertificate turns into a plain refusal. guard() ties the rule to a live
 * reply through its encrypted signal and marks the reply before aborting it, so that rejected()
 * can later tell a pin refusal from an ordinary cancel.
 */
#include "api/api_pins.h"

#include <QNetworkReply>

#include "api/failure.h"

#include <QCryptographicHash>

namespace lms {

DerNode DerReader::readNode() {
    const qsizetype size = _bytes.size();
    if (_pos >= size)
        throw Failure(QStringLiteral("Unexpected end of DER"));
    const qsizetype start = _pos;
    const auto tag = static_cast<quint8>(_bytes[_pos++]);
    if (_pos >= size)
        throw Failure(QStringLiteral("Missing DER length"));
    const auto first = static_cast<quint8>(_bytes[_pos++]);
    quint64 length = first;
    if (first & 0x80) {
        // The low seven bits count the length bytes that follow: 82 01 0A gives n = 2 and a length
        // of 0x010A = 266. Zero, the indefinite form, is refused.
        const int n = first & 0x7f;
        if (n == 0 || n > 4 || size - _pos < n)
            throw Failure(QStringLiteral("Invalid DER length"));
        length = 0;
        for (int i = 0; i < n; ++i)
            length = (length << 8) | static_cast<quint8>(_bytes[_pos++]);
    }
    // Compared before narrowing to the signed type; _pos never exceeds size here, so the
    // subtraction cannot wrap.
    if (length > static_cast<quint64>(size - _pos))
        throw Failure(QStringLiteral("DER content overflows"));
    const auto len = static_cast<qsizetype>(length);
    DerNode node;
    node.tag = tag;
    node.content = _bytes.sliced(_pos, len);
    // The element starts at the tag, so it must be cut while _pos still marks the start of the
    // content.
    node.element = _bytes.sliced(start, _pos + len - start);
    _pos += len;
    return node;
}

namespace {

// The reply's dynamic property set when the pins refused its certificate.
constexpr char kPinRejected[] = "_lms_pin_rejected";

DerNode expect(DerReader& reader, const char* field, quint8 tag) {
    DerNode node = reader.readNode();
    if (node.tag != tag)
        throw Failure(QStringLiteral("Expected %1 tag 0x%2").arg(QLatin1String(field)).arg(tag, 0, 16));
    return node;
}

} // namespace

QByteArray CertSpki::extract(QByteArrayView certDer) {
    DerReader outer(certDer);
    const DerNode cert = outer.readNode();
    if (cert.tag != 0x30)
        throw Failure(QStringLiteral("Certificate is not a SEQUENCE"));
    DerReader certReader(cert.content);
    const DerNode tbs = certReader.readNode();
    if (tbs.tag != 0x30)
        throw Failure(QStringLiteral("tbsCertificate is not a SEQUENCE"));
    DerReader fields(tbs.content);
    DerNode node = fields.readNode();
    // The version field is optional; when present, the serial number is the node after it.
    if (node.tag == 0xA0)
        node = fields.readNode();
    if (node.tag != 0x02)
        throw Failure(QStringLiteral("Expected serialNumber tag 0x2"));
    // Read only to step over them, in the order X.509 fixes.
    for (const char* name : {"signature", "issuer", "validity", "subject"})
        expect(fields, name, 0x30);
    return expect(fields, "subjectPublicKeyInfo", 0x30).element.toByteArray();
}

QString CertSpki::sha256Hex(QByteArrayView certDer) {
    return QString::fromLatin1(
        QCryptographicHash::hash(extract(certDer), QCryptographicHash::Sha256).toHex());
}

ApiPins::ApiPins(QString host, QStringList pins) : _host(std::move(host)) {
    // Brought to the form sha256Hex produces; blank entries are dropped, so a list of blanks
    // counts as no pins.
    for (const QString& pin : pins) {
        const QString p = pin.trimmed().toLower();
        if (!p.isEmpty())
            _pins << p;
    }
}

bool ApiPins::shouldPin(const QString& host) const {
    return !isEmpty() && host == _host;
}

bool ApiPins::allowsCertificate(QByteArrayView certDer) const {
    try {
        return _pins.contains(CertSpki::sha256Hex(certDer).toLower());
    } catch (const Failure&) {
        // A certificate that cannot be parsed matches no pin.
        return false;
    }
}

bool ApiPins::acceptsConnection(const QString& host, const QByteArray& certDer) const {
    if (!shouldPin(host))
        return true;
    if (certDer.isEmpty())
        return false;
    return allowsCertificate(certDer);
}

void ApiPins::guard(QNetworkReply* reply) const {
    if (isEmpty())
        return;
    // The slot holds its own copy, so it does not depend on this object's lifetime.
    const ApiPins pins = *this;
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [pins, reply] {
        if (!pins.acceptsConnection(reply->url().host(), reply->sslConfiguration().peerCertificate().toDer())) {
            // Set first, because abort() emits finished() and its handlers may already ask
            // rejected().
            reply->setProperty(kPinRejected, true);
            reply->abort();
        }
    });
}

bool ApiPins::rejected(const QNetworkReply* reply) {
    return reply && reply->property(kPinRejected).toBool();
}

} // namespace lms
