#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <nlohmann/json.hpp>

class QNetworkAccessManager;

namespace lms::test {

// A private varnel-devservice for one test: fresh data folder, free port, the
// development certificate and install secret from .dev/secrets. Control calls
// (/__dev/...) and signed service calls are made synchronously.
// How TestService::send signs one request; defaults give a correct signature.
struct TestSigning {
    QByteArray secret; // HMAC key; empty: install secret for install paths, else the session's gate secret
    QByteArray accessToken;  // empty: the current session's token (none before signIn)
    qint64 ts = 0;           // 0: now
    QByteArray nonce;        // empty: fresh random
    QByteArray signedPath;   // empty: the request path (without query)
    QByteArray signedMethod; // empty: the request method
    QByteArray signedBody;   // hashed bytes; null: the body sent
    bool unsignedRequest = false;
};

class TestService {
public:
    TestService();
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    bool start(const QStringList& extraArgs =
                   {}); // fresh data dir, free port; waits for the "LISTENING <port>" line
    void stop();
    // Stops the service and starts it again on the same port with the same data (what it saved).
    bool restart();
    QString baseUrl() const; // "https://127.0.0.1:<port>"
    quint16 port() const { return _port; }
    QString dataDir() const;

    QByteArray caPem() const;
    QString clientSecret() const;               // the install secret
    QString pin() const;                        // SHA-256 SPKI pin of the server certificate (hex)
    QSslConfiguration sslConfiguration() const; // trusts the dev CA

    // Unsigned control API; answers the decoded JSON (null when the body is not JSON).
    nlohmann::ordered_json control(const QByteArray& method, const QString& path,
                                   const nlohmann::ordered_json& body = nullptr);
    void addFault(const nlohmann::ordered_json& fault);
    void clearFaults();
    nlohmann::ordered_json requests(const QString& pathPrefix = {}); // array of recorded requests
    void clearRequests();
    QString lastOtp(const QString& phone);
    void setAccessTtl(int seconds);

    // Full OTP sign-in (a new number is signed up with a demo name and national id);
    // returns the verify answer {token, refresh_token, gate_secret, user, ...} and keeps
    // it as the current session for api().
    nlohmann::ordered_json signIn(const QString& phone = QStringLiteral("09120000000"));

    // ---- raw calls ----
    struct Reply {
        int status = 0; // 0: no HTTP answer (connection failed or was reset)
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        QString errorString;
        QByteArray header(const QByteArray& name) const;
        nlohmann::ordered_json json() const; // null when not JSON
    };
    using Signing = TestSigning;
    // Sends one request to the service; path may carry a query.
    Reply send(const QByteArray& method, const QString& path, const QByteArray& body = {},
               const Signing& signing = {}, const QList<QPair<QByteArray, QByteArray>>& extraHeaders = {});
    // Signed JSON call with the current session (body null: no body).
    Reply api(const QByteArray& method, const QString& path, const nlohmann::ordered_json& body = nullptr);

    // Current session from signIn/refresh.
    const nlohmann::ordered_json& session() const { return _session; }
    void setSession(const nlohmann::ordered_json& session) { _session = session; }

    // The signing scheme of the service, written independently of the client library.
    static QByteArray signature(const QByteArray& secret, const QByteArray& ts, const QByteArray& nonce,
                                const QByteArray& method, const QByteArray& path, const QByteArray& body);
    static bool isInstallPath(const QByteArray& path);

private:
    Reply request(const QByteArray& method, const QUrl& url, const QByteArray& body,
                  const QList<QPair<QByteArray, QByteArray>>& headers);
    bool launch(quint16 port);

    QStringList _extraArgs;
    std::unique_ptr<QProcess> _process;
    std::unique_ptr<QTemporaryDir> _data;
    std::unique_ptr<QNetworkAccessManager> _nam;
    quint16 _port = 0;
    nlohmann::ordered_json _session;
};

} // namespace lms::test
