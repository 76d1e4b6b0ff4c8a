/*
 * Runs the service as a child process and talks to it over HTTPS, blocking until each answer is
 * there. start() and restart() both end in launch(), which learns the port from the child's output
 * and only then creates the network manager that request() needs. Calls from tests pass through
 * api() and send(), which add the signature and token, or through control(), which adds neither;
 * both end in request(). signIn() stores the session from which send() later takes its secret and
 * token.
 */
#include "test_service.h"

#include "test_env.h"
#include <csignal>
#include <sys/prctl.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

namespace lms::test {

using Json = nlohmann::ordered_json;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readSecret(const QString& name) {
    QFile f(QDir(devDir()).filePath(QStringLiteral("secrets/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives an empty array for a null session, a missing key or a value that is not a string, so
// callers need no checks before sign-in.
QByteArray member(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QByteArray::fromStdString(object[key].get<std::string>());
}

Json parseJson(const QByteArray& bytes) {
    // The last argument turns off exceptions; a parse error gives a discarded value, which becomes
    // null here.
    Json j = Json::parse(bytes.toStdString(), nullptr, false);
    return j.is_discarded() ? Json() : j;
}

} // namespace

TestService::TestService() = default;

TestService::~TestService() {
    stop();
}

// Stopping first drops the process, data folder and session of an earlier start. The extra
// arguments are kept because restart() passes them again.
bool TestService::start(const QStringList& extraArgs) {
    stop();
    _data = std::make_unique<QTemporaryDir>();
    if (!_data->isValid())
        return false;
    _extraArgs = extraArgs;
    // Port 0 leaves the choice of a free port to the child; launch() reads the real one from its
    // output.
    return launch(0);
}

// Replaces only the process and the network manager; the data folder, extra arguments and session
// stay. Returns false if there was no start before.
bool TestService::restart() {
    if (!_process || !_data)
        return false;
    const quint16 port = _port;
    // Its open connections lead to the process that is about to end, so launch() makes a new
    // manager.
    _nam.reset();
    _process->terminate();
    if (!_process->waitForFinished(5000)) {
        _process->kill();
        _process->waitForFinished(2000);
    }
    _process.reset();
    // launch() takes a port of 0 as the sign that no port was announced, so the old number must
    // not remain.
    _port = 0;
    return launch(port);
}

bool TestService::launch(quint16 port) {
    _process = std::make_unique<QProcess>();
    // Only the error output is passed through; standard output stays readable for the loop below.
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave its service running (and holding the
    // test's output open, which stalls whoever reads it).
    _process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QStringList args{QStringLiteral("--port"),    QString::number(port),
                     QStringLiteral("--data"),    _data->path(),
                     QStringLiteral("--dev-dir"), devDir()};
    args += _extraArgs;
    _process->start(devServiceBinary(), args);
    if (!_process->waitForStarted(10000))
        return false;
    QByteArray out;
    // One limit of 20 seconds for the whole wait, however many pieces the output comes in.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (!_process->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        out += _process->readAllStandardOutput();
        // The line may arrive in parts, so the search runs over all output so far and needs the
        // line end too. For "LISTENING 45123\n", at is 0 and end is 15, so 5 characters from
        // position 10 give 45123. "LISTENING 451" without a line end waits for more instead of
        // giving a wrong port.
        const qsizetype at = out.indexOf("LISTENING ");
        const qsizetype end = out.indexOf('\n', at);
        if (at >= 0 && end > at) {
            _port = static_cast<quint16>(out.mid(at + 10, end - at - 10).trimmed().toUInt());
            break;
        }
    }
    // Reached on timeout, on early exit of the child or on a port that is not a number. stop()
    // also deletes the data folder, so after a failed restart() the saved data is gone.
    if (_port == 0) {
        stop();
        return false;
    }
    _nam = std::make_unique<QNetworkAccessManager>();
    return true;
}

// Also works when nothing is running, as start() and the destructor need. The process ends before
// its data folder is removed, so it does not write into a deleted folder. It gets five seconds to
// end by itself before it is killed.
void TestService::stop() {
    _nam.reset();
    if (_process) {
        if (_process->state() != QProcess::NotRunning) {
            _process->terminate();
            if (!_process->waitForFinished(5000)) {
                _process->kill();
                _process->waitForFinished(2000);
            }
        }
        _process.reset();
    }
    _data.reset();
    _port = 0;
    _session = Json();
}

QString TestService::baseUrl() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(_port);
}

QString TestService::dataDir() const {
    return _data ? _data->path() : QString();
}

QByteArray TestService::caPem() const {
    return readSecret(QStringLiteral("ca.pem"));
}

QString TestService::clientSecret() const {
    // Trimmed because a line end from the file would become part of the HMAC key and change every
    // signature made with it.
    return QString::fromUtf8(readSecret(QStringLiteral("client_secret.txt")).trimmed());
}

QString TestService::pin() const {
    return QString::fromUtf8(readSecret(QStringLiteral("pin.txt")).trimmed());
}

QSslConfiguration TestService::sslConfiguration() const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default list, so certificates from the system's authorities are not accepted
    // here.
    tls.setCaCertificates(QSslCertificate::fromData(caPem(), QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

// Names are compared without regard to case, as HTTP requires; of repeated headers the first one
// is returned.
QByteArray TestService::Reply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

Json TestService::Reply::json() const {
    return parseJson(body);
}

// Waits in a nested event loop, so timers and signals of other objects in this thread still run
// during the call.
TestService::Reply TestService::request(const QByteArray& method, const QUrl& url, const QByteArray& body,
                                        const QList<QPair<QByteArray, QByteArray>>& headers) {
    Reply out;
    if (!_nam) {
        out.errorString = QStringLiteral("service not started");
        return out;
    }
    QNetworkRequest req(url);
    req.setSslConfiguration(sslConfiguration());
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are not followed, so a test sees the 3xx status and its headers.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Without this a service that stops answering would keep the loop below running forever.
    req.setTransferTimeout(30000);
    for (const auto& [name, value] : headers)
        req.setRawHeader(name, value);
    QNetworkReply* reply = method == "HEAD" ? _nam->head(req) : _nam->sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // With no HTTP answer the attribute is invalid and converts to 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        out.headers.append(pair);
    // Statuses such as 404 count as errors in Qt too, so this text can be set along with a status
    // and a body.
    if (reply->error() != QNetworkReply::NoError)
        out.errorString = reply->errorString();
    reply->deleteLater();
    return out;
}

// Gives back only the decoded body; a caller that needs the status has to use send() or api().
Json TestService::control(const QByteArray& method, const QString& path, const Json& body) {
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray bytes;
    if (!body.is_null()) {
        bytes = QByteArray::fromStdString(body.dump());
        headers.emplaceBack("Content-Type", "application/json");
    }
    return request(method, QUrl(baseUrl() + path), bytes, headers).json();
}

void TestService::addFault(const Json& fault) {
    control("POST", QStringLiteral("/__dev/faults"), fault);
}

void TestService::clearFaults() {
    control("DELETE", QStringLiteral("/__dev/faults"));
}

Json TestService::requests(const QString& pathPrefix) {
    QString path = QStringLiteral("/__dev/requests");
    // Encoded so that the prefix stays one query value: "/api/auth" becomes "%2Fapi%2Fauth".
    if (!pathPrefix.isEmpty())
        path += QStringLiteral("?prefix=") + QString::fromUtf8(QUrl::toPercentEncoding(pathPrefix));
    return control("GET", path);
}

void TestService::clearRequests() {
    control("DELETE", QStringLiteral("/__dev/requests"));
}

QString TestService::lastOtp(const QString& phone) {
    const Json j = control("GET", QStringLiteral("/__dev/otp?phone=") + phone);
    return j.is_object() && j.contains("code") ? QString::fromStdString(j["code"].get<std::string>())
                                               : QString();
}

void TestService::setAccessTtl(int seconds) {
    control("POST", QStringLiteral("/__dev/config"), Json{{"access_ttl", seconds}});
}

// Expects the path without its query, as send() passes it. The auth paths must match exactly,
// while everything below the ffmpeg folder counts.
bool TestService::isInstallPath(const QByteArray& path) {
    return path == "/api/auth/bootstrap" || path == "/api/auth/otp/send" || path == "/api/auth/otp/verify" ||
           path == "/api/auth/refresh" || path.startsWith("/tools/ffmpeg/");
}

QByteArray TestService::signature(const QByteArray& secret, const QByteArray& ts, const QByteArray& nonce,
                                  const QByteArray& method, const QByteArray& path, const QByteArray& body) {
    // An empty body is hashed as well, so the last field is never blank. A GET of /x with ts 100
    // and nonce ab signs "user|100|ab|GET|/x|" followed by 64 hex digits.
    const QByteArray bodyHash = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    const QByteArray canonical =
        "user|" + ts + '|' + nonce + '|' + method.toUpper() + '|' + path + '|' + bodyHash;
    return QMessageAuthenticationCode::hash(canonical, secret, QCryptographicHash::Sha256).toHex();
}

TestService::Reply TestService::send(const QByteArray& method, const QString& path, const QByteArray& body,
                                     const Signing& signing,
                                     const QList<QPair<QByteArray, QByteArray>>& extraHeaders) {
    const QUrl url(baseUrl() + path);
    // The query is not signed: "/api/items?page=2" gives "/api/items". The encoded form is used so
    // that the signature covers the path as it is sent.
    const QByteArray requestPath = url.path(QUrl::FullyEncoded).toUtf8();
    QList<QPair<QByteArray, QByteArray>> headers{
        {"Accept", "application/json"}, {"User-Agent", "VarnelLMS-User/1.0"}, {"X-Varnel-Client", "user"}};
    if (!signing.unsignedRequest) {
        QByteArray secret = signing.secret;
        // Before sign-in there is no gate secret, so other paths are then signed with an empty
        // key.
        if (secret.isEmpty())
            secret = isInstallPath(requestPath) ? clientSecret().toUtf8() : member(_session, "gate_secret");
        const QByteArray ts = signing.ts ? QByteArray::number(signing.ts)
                                         : QByteArray::number(QDateTime::currentSecsSinceEpoch());
        QByteArray nonce = signing.nonce;
        if (nonce.isEmpty()) {
            QByteArray raw(16, Qt::Uninitialized);
            // Four 32-bit values fill the 16 bytes, which become 32 hex digits.
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), 4);
            nonce = raw.toHex();
        }
        const QByteArray signedPath = signing.signedPath.isEmpty() ? requestPath : signing.signedPath;
        // Tests for null, not empty, so that a test can sign an empty body while sending another
        // one.
        const QByteArray signedBody = signing.signedBody.isNull() ? body : signing.signedBody;
        headers.emplaceBack("X-Varnel-Ts", ts);
        headers.emplaceBack("X-Varnel-Nonce", nonce);
        headers.emplaceBack("X-Varnel-Sign",
                            signature(secret, ts, nonce,
                                      signing.signedMethod.isEmpty() ? method : signing.signedMethod,
                                      signedPath, signedBody));
    }
    // Independent of the signature: an unsigned request still carries the session's token.
    const QByteArray token = signing.accessToken.isEmpty() ? member(_session, "token") : signing.accessToken;
    if (!token.isEmpty())
        headers.emplaceBack("Authorization", "Bearer " + token);
    // Added last because request() sets headers in order and a later one replaces an earlier one
    // of the same name. A test can thus override even the signature.
    headers += extraHeaders;
    return request(method, url, body, headers);
}

TestService::Reply TestService::api(const QByteArray& method, const QString& path, const Json& body) {
    QByteArray bytes;
    QList<QPair<QByteArray, QByteArray>> extra;
    if (!body.is_null()) {
        bytes = QByteArray::fromStdString(body.dump());
        extra.emplaceBack("Content-Type", "application/json");
    }
    return send(method, path, bytes, {}, extra);
}

// The code exists only after the send call, so lastOtp() must come second. On failure the answer
// is null and the former session stays in place.
Json TestService::signIn(const QString& phone) {
    const Reply sent = api("POST", QStringLiteral("/api/auth/otp/send"),
                           Json{{"phone", phone.toStdString()}, {"client", "user"}});
    if (sent.status != 200)
        return Json();
    const Json sentJson = sent.json();
    // value() throws on anything but an object, hence the check first; a missing field counts as
    // false.
    const bool needsName = sentJson.is_object() && sentJson.value("needs_name", false);
    Json verify{{"phone", phone.toStdString()}, {"code", lastOtp(phone).toStdString()}, {"client", "user"}};
    if (needsName) {
        verify["name"] = "کاربر آزمایشی";
        verify["national_id"] = "0013542419";
    }
    const Reply verified = api("POST", QStringLiteral("/api/auth/otp/verify"), verify);
    if (verified.status != 200)
        return Json();
    _session = verified.json();
    return _session;
}

} // namespace lms::test
