/*
 * Checks that CertSpki hashes the public key of a DER certificate to the same pin as openssl, and
 * that ApiPins turns such pins into a yes or no for a connection. initTestCase has CertFactory
 * make three certificates, which the later cases share and must leave unchanged. Broken input has
 * to end in a Failure with a fixed text, which failureOf turns into a string to compare. The run
 * needs sh and openssl on the path.
 */
#include "api/api_pins.h"
#include "api/failure.h"

#include <QtTest>

using namespace lms;

namespace {

// Certificates made with openssl for the run, and their pins as openssl
// computes them (public key → DER → SHA-256).
struct GeneratedCert {
    QByteArray der;
    QString pin;
};

class CertFactory {
public:
    bool ok() const { return _dir.isValid(); }

    // Writes key, request, certificate and pin as files called after name, then reads the DER and
    // the pin into memory. name has to differ between calls, or the earlier files are overwritten.
    // A failed script gives an empty GeneratedCert, which initTestCase reports.
    GeneratedCert make(const QString& name, const QString& keyArgs, bool version1) {
        // The four texts go in through one arg call, which does not scan inserted text again, so a
        // percent sign in the directory path stays as it is. set -e ends the script at a failing
        // command instead of going on with missing files.
        const QString script =
            QStringLiteral(
                "set -e; cd '%1'; "
                "openssl req -newkey %2 -nodes -subj /CN=%3 -keyout %3.key -out %3.csr 2>/dev/null; "
                "%4; "
                "openssl x509 -in %3.pem -outform DER -out %3.der; "
                "openssl x509 -in %3.pem -pubkey -noout | openssl pkey -pubin -outform DER "
                "| openssl dgst -sha256 -r | cut -d' ' -f1 > %3.pin")
                .arg(_dir.path(), keyArgs, name,
                     version1
                         ? QStringLiteral(
                               "openssl x509 -req -in %1.csr -signkey %1.key -days 2 -out %1.pem 2>/dev/null")
                               .arg(name)
                         : QStringLiteral("openssl req -x509 -key %1.key -in %1.csr -days 2 "
                                          "-addext subjectAltName=DNS:localhost -out %1.pem 2>/dev/null")
                               .arg(name));
        if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), script}) != 0)
            return {};
        return {readFile(name + QStringLiteral(".der")),
                QString::fromLatin1(readFile(name + QStringLiteral(".pin"))).trimmed()};
    }

private:
    QByteArray readFile(const QString& name) const {
        QFile f(_dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The directory and its files are removed with the factory; what make returned stays valid, as
    // it is held in memory.
    QTemporaryDir _dir;
};

// An empty result means that no Failure was thrown. Other exceptions pass through to the calling
// test.
QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Failure& e) {
        return e.text();
    }
    return {};
}

} // namespace

class TestCertPins : public QObject {
    Q_OBJECT
private:
    CertFactory _factory;
    GeneratedCert _ec, _rsa, _v1;

private slots:
    // QtTest runs this before the tests and skips them if it fails. A pin has 64 characters
    // because SHA-256 gives 32 bytes of two hex digits each.
    void initTestCase() {
        QVERIFY(_factory.ok());
        _ec =
            _factory.make(QStringLiteral("ec"), QStringLiteral("ec -pkeyopt ec_paramgen_curve:P-256"), false);
        _rsa = _factory.make(QStringLiteral("rsa"), QStringLiteral("rsa:2048"), false);
        _v1 =
            _factory.make(QStringLiteral("v1"), QStringLiteral("ec -pkeyopt ec_paramgen_curve:P-256"), true);
        for (const GeneratedCert* c : {&_ec, &_rsa, &_v1})
            QVERIFY2(!c->der.isEmpty() && c->pin.size() == 64, "openssl did not produce a certificate");
    }

    void pinMatchesOpenssl() {
        // Two-byte long-form lengths (RSA, over 255 bytes) and one-byte ones.
        QCOMPARE(quint8(_rsa.der[1]), quint8(0x82));
        QCOMPARE(CertSpki::sha256Hex(_rsa.der), _rsa.pin);
        QCOMPARE(CertSpki::sha256Hex(_ec.der), _ec.pin);
    }

    void versionOneCertificateWithoutExplicitVersion() {
        DerReader outer(_v1.der);
        // Peels off the outer SEQUENCE and then tbsCertificate, so the next node read is the first
        // element inside. 0x02 is an INTEGER, the serial number; with an explicit version, tag
        // 0xA0 would stand there.
        DerReader tbs(DerReader(outer.readNode().content).readNode().content);
        QCOMPARE(tbs.readNode().tag, quint8(0x02)); // really no [0] version element
        QCOMPARE(CertSpki::sha256Hex(_v1.der), _v1.pin);
    }

    void malformedDer_data() {
        QTest::addColumn<QByteArray>("der");
        QTest::addColumn<QString>("failure");
        QTest::newRow("empty") << QByteArray() << "Unexpected end of DER";
        QTest::newRow("tag only") << QByteArray("\x30", 1) << "Missing DER length";
        // Sizes are passed because the data holds zero bytes, at which a plain C string would end.
        // A length of 0x80 leaves the end open, which DER does not permit.
        QTest::newRow("indefinite length") << QByteArray("\x30\x80\x00\x00", 4) << "Invalid DER length";
        // 0x85 announces five length bytes. Their value is just 256, so it is their number that is
        // refused; four are still read, as the 0x84 row shows.
        QTest::newRow("five length bytes")
            << QByteArray("\x30\x85\x00\x00\x00\x00\x01\x00", 8) << "Invalid DER length";
        QTest::newRow("length bytes missing") << QByteArray("\x30\x82\x01", 3) << "Invalid DER length";
        QTest::newRow("content overflows") << QByteArray("\x30\x05\x02\x01", 4) << "DER content overflows";
        // The length is 4294967295 with one byte left. It must not wrap to a negative number, or
        // it would look small enough to fit.
        QTest::newRow("huge four-byte length")
            << QByteArray("\x30\x84\xff\xff\xff\xff\x00", 7) << "DER content overflows";
        QTest::newRow("not a sequence") << QByteArray("\x31\x00", 2) << "Certificate is not a SEQUENCE";
        QTest::newRow("tbs not a sequence")
            << QByteArray("\x30\x02\x02\x00", 4) << "tbsCertificate is not a SEQUENCE";
        QTest::newRow("no serial") << QByteArray("\x30\x04\x30\x02\x30\x00", 6)
                                   << "Expected serialNumber tag 0x2";
        // The serial 02 01 01 and the empty algorithm 30 00 are accepted, then 31 stands where the
        // issuer's 30 is due.
        QTest::newRow("bad issuer") << QByteArray("\x30\x0a\x30\x08\x02\x01\x01\x30\x00\x31\x01\x00", 12)
                                    << "Expected issuer tag 0x30";
        QTest::newRow("tbs ends early")
            << QByteArray("\x30\x05\x30\x03\x02\x01\x01", 7) << "Unexpected end of DER";
    }
    void malformedDer() {
        QFETCH(QByteArray, der);
        QFETCH(QString, failure);
        QCOMPARE(failureOf([&] { CertSpki::extract(der); }), failure);
        // Where extract throws, allowsCertificate has to answer false; an exception leaving it
        // would fail the test.
        ApiPins pins(QStringLiteral("127.0.0.1"), {_ec.pin});
        QVERIFY(!pins.allowsCertificate(der));
    }

    void indefiniteLengthInARealCertificate() {
        QByteArray der = _ec.der;
        // der is a copy, so _ec stays intact for the other tests.
        der[1] = char(0x80);
        QCOMPARE(failureOf([&] { CertSpki::extract(der); }), QStringLiteral("Invalid DER length"));
    }

    void truncatedRealCertificateNeverReadsOutside() {
        // Every prefix of the certificate is a parse failure, never a crash or a pin.
        for (qsizetype n = 0; n < _rsa.der.size(); ++n) {
            // The text varies with the cut, so it is not compared: n = 0 has no tag, n = 1 no
            // length, n = 3 lacks the second length byte, and from n = 4 on the outer length
            // claims more than is there.
            const QByteArray part = _rsa.der.left(n);
            QVERIFY(!failureOf([&] { CertSpki::extract(part); }).isEmpty());
        }
    }

    void connectionRule() {
        // The pin is given in capitals and still has to match the lower-case digest.
        const ApiPins pins(QStringLiteral("api.example.com"), {_ec.pin.toUpper()});
        QVERIFY(pins.shouldPin(QStringLiteral("api.example.com")));
        QVERIFY(!pins.shouldPin(QStringLiteral("cdn.example.com")));
        QVERIFY(pins.acceptsConnection(QStringLiteral("api.example.com"), _ec.der));
        QVERIFY(!pins.acceptsConnection(QStringLiteral("api.example.com"), _rsa.der));
        // A missing certificate is refused for the pinned host, yet accepted below for
        // cdn.example.com, where no pin applies.
        QVERIFY(!pins.acceptsConnection(QStringLiteral("api.example.com"), {}));
        QVERIFY(pins.acceptsConnection(QStringLiteral("cdn.example.com"), _rsa.der));
        QVERIFY(pins.acceptsConnection(QStringLiteral("cdn.example.com"), {}));
        // An empty pin list switches pinning off even for the named host, so the RSA certificate
        // passes.
        const ApiPins none(QStringLiteral("api.example.com"), {});
        QVERIFY(!none.shouldPin(QStringLiteral("api.example.com")));
        QVERIFY(none.acceptsConnection(QStringLiteral("api.example.com"), _rsa.der));
    }
};

QTEST_GUILESS_MAIN(TestCertPins)
#include "tst_cert_pins.moc"
