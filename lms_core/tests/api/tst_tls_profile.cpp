// The client's TLS settings against servers that accept one key exchange
// group each: the groups the client offers first must not cost it the servers
// that accept only an older one.
#include <QSslEllipticCurve>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QtTest>

#include "api/tls_profile.h"
#include "test_env.h"

using namespace lms;

namespace {

QByteArray readSecret(const char* name) {
    QFile f(QDir(test::devDir()).filePath(QStringLiteral("secrets/") + QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestTlsProfile : public QObject {
    Q_OBJECT

private slots:
    void handshakeWithServerOfOneGroup_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("connects");
        QTest::newRow("X25519") << "X25519" << true;
        QTest::newRow("P-256") << "prime256v1" << true;
        QTest::newRow("P-384 only") << "secp384r1" << true;
        QTest::newRow("P-521 only") << "secp521r1" << false;
    }
    void handshakeWithServerOfOneGroup() {
        QFETCH(QString, group);
        QFETCH(bool, connects);
        const QList<QSslCertificate> ca = QSslCertificate::fromData(readSecret("ca.pem"));
        const QList<QSslCertificate> chain = QSslCertificate::fromData(readSecret("server.pem"));
        const QSslKey key(readSecret("server.key"), QSsl::Ec);
        QVERIFY(!ca.isEmpty() && !chain.isEmpty() && !key.isNull());

        QSslConfiguration serverTls = QSslConfiguration::defaultConfiguration();
        serverTls.setLocalCertificateChain(chain);
        serverTls.setPrivateKey(key);
        serverTls.setPeerVerifyMode(QSslSocket::VerifyNone);
        serverTls.setEllipticCurves({QSslEllipticCurve::fromShortName(group)});
        QSslServer server;
        server.setSslConfiguration(serverTls);
        QVERIFY(server.listen(QHostAddress::LocalHost));

        QSslSocket client;
        client.setSslConfiguration(clientTlsConfiguration(ca));
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
        QElapsedTimer clock;
        clock.start();
        while (!client.isEncrypted() && client.state() != QAbstractSocket::UnconnectedState &&
               clock.elapsed() < 10000)
            QTest::qWait(10);
        QCOMPARE(client.isEncrypted(), connects);
    }
};

QTEST_GUILESS_MAIN(TestTlsProfile)
#include "tst_tls_profile.moc"
