// The client's TLS settings: against servers that accept one key exchange
// group each (the groups the client offers first must not cost it the
// servers that accept only an older one), and the development anchor.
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
        QVERIFY(!ca.isEmpty());
        QSslServer server;
        QVERIFY(listen(server, group));
        QCOMPARE(handshake(clientTlsConfiguration(ca), server), connects);
    }

    // A development build's anchor is handed over before the TLS library is
    // loaded and must still be trusted by every connection made afterwards.
    void deferredAnchorIsTrustedFromTheFirstConnection() {
        QSslServer server;
        QVERIFY(listen(server, QStringLiteral("X25519")));
        QVERIFY(!handshake(clientTlsConfiguration(), server));
        deferTrustAnchor(readSecret("ca.pem"));
        QVERIFY(handshake(clientTlsConfiguration(), server));
        QVERIFY(handshake(clientTlsConfiguration(), server));
    }

private:
    static bool listen(QSslServer& server, const QString& group) {
        const QList<QSslCertificate> chain = QSslCertificate::fromData(readSecret("server.pem"));
        const QSslKey key(readSecret("server.key"), QSsl::Ec);
        if (chain.isEmpty() || key.isNull())
            return false;
        QSslConfiguration serverTls = QSslConfiguration::defaultConfiguration();
        serverTls.setLocalCertificateChain(chain);
        serverTls.setPrivateKey(key);
        serverTls.setPeerVerifyMode(QSslSocket::VerifyNone);
        serverTls.setEllipticCurves({QSslEllipticCurve::fromShortName(group)});
        server.setSslConfiguration(serverTls);
        return server.listen(QHostAddress::LocalHost);
    }

    static bool handshake(const QSslConfiguration& tls, QSslServer& server) {
        QSslSocket client;
        client.setSslConfiguration(tls);
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
        QElapsedTimer clock;
        clock.start();
        while (!client.isEncrypted() && client.state() != QAbstractSocket::UnconnectedState &&
               clock.elapsed() < 10000)
            QTest::qWait(10);
        return client.isEncrypted();
    }
};

QTEST_GUILESS_MAIN(TestTlsProfile)
#include "tst_tls_profile.moc"
