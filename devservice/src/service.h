#pragma once

#include "http/http_server.h"
#include "multipart.h"
#include "signing.h"
#include "store.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

namespace lms::dev {

struct ServiceConfig {
    QString dataDir;
    QString devDir;
    QString fixturePath;
    QHostAddress bind = QHostAddress::LocalHost;
    quint16 port = 0;
    qint64 accessTtl = 900;
    qint64 playbackTtl = 3600;
    qint64 clockWindow = 300;
    qint64 ticketAutoReplyMs = 8000; // 0: staff never answers by itself
};

// A signed-in session: the access token, the refresh token and the gate secret
// that signs its requests. Tokens are kept only as hashes.
struct AuthSession {
    QByteArray id;
    qint64 userId = 0;
    QByteArray accessHash;
    QByteArray refreshHash;
    QByteArray gateSecret;
    qint64 accessExpires = 0;
};

struct Call;
using Handler = std::function<HttpResponse(Call&)>;

enum class Access {
    Public,  // no signature (public pictures, download links)
    Install, // signed with the install secret
    Session, // signed with the session's gate secret and carrying its bearer token
    Control, // unsigned development control, loopback only
};

struct Call {
    const HttpRequest& request;
    QStringList args;
    AuthSession* session = nullptr;
    qint64 userId = 0;
    Json body;          // parsed JSON body (object), or empty object
    MultipartForm form; // parsed multipart form, when the body is one

    qint64 argId(int i) const { return args.value(i).toLongLong(); }
};

class Service : public QObject {
public:
    explicit Service(ServiceConfig config, QObject* parent = nullptr);
    bool start(QString* error);
    quint16 port() const { return _http.port(); }

    // Absolute URL of a path on this service.
    QString url(const QString& path) const;

    // -- shared helpers for the endpoint files --
    Store& store() { return _store; }
    const ServiceConfig& config() const { return _config; }
    Json userJson(const Json& user) const;
    Json courseJson(const Json& course, qint64 userId, bool withOutline);
    bool ownsCourse(qint64 userId, qint64 courseId) const;
    const Json* activePurchase(qint64 userId, qint64 courseId) const;
    bool lessonUnlocked(qint64 userId, const Json& course, const Json& lesson, QString* reason) const;
    void recordWatch(qint64 userId, qint64 courseId, qint64 seconds);

    static HttpResponse ok(const Json& value) { return HttpResponse::json(200, value); }
    static HttpResponse data(const Json& value) { return HttpResponse::json(200, Json{{"data", value}}); }
    static HttpResponse error(int status, const QString& message) {
        return HttpResponse::message(status, message);
    }
    static HttpResponse validation(const QString& field, const QString& key, const QString& message = {});

    // Text member of the JSON body, trimmed; null QString when absent or not text.
    static QString text(const Json& body, const char* key);
    static std::optional<qint64> integer(const Json& body, const char* key);

private:
    void route(const char* method, const QString& pattern, Access access, Handler handler);
    void handle(const HttpRequest& request, Reply reply);
    void dispatch(const HttpRequest& request, Reply reply, bool faultsDone);
    HttpResponse authorize(const HttpRequest& request, Access access, Call& call);
    void record(const HttpRequest& request, int status);

    void registerAuth();
    void registerCatalog();
    void registerPlayback();
    void registerCommerce();
    void registerNotes();
    void registerTickets();
    void registerMisc();
    void registerControl();

    // auth
    AuthSession* sessionByAccess(const QByteArray& token);
    AuthSession* sessionByRefresh(const QByteArray& token);
    Json issueSession(qint64 userId, AuthSession* reuse = nullptr);
    void loadSessions();
    void saveSessions();

public:
    // Fault switch entries (see the control endpoints).
    struct Fault {
        QByteArray path;
        bool prefix = true;
        QByteArray method; // empty: any
        int count = 1;
        QString action;
        int status = 500;
        int delayMs = 0;
        Json body;
        // "status" with a body that is not JSON (an HTML page, say).
        std::optional<QByteArray> rawBody;
        QByteArray contentType;
        // "truncate": the real answer's first bytes only, then the connection drops.
        qint64 bytes = 0;
    };
    // Playback sessions opened by the client.
    struct PlaybackSession {
        QByteArray token;
        qint64 userId = 0;
        qint64 lessonId = 0;
        QString file;
        qint64 expires = 0;
        bool ended = false;
        bool prefetch = false;
        QString startedAt;
        qint64 heartbeats = 0;
        qint64 lastPosition = 0;
    };

private:
    struct Route {
        QByteArray method;
        QRegularExpression re;
        Access access;
        Handler handler;
    };

    ServiceConfig _config;
    HttpServer _http;
    Store _store;
    QByteArray _installSecret;
    QList<Route> _routes;
    NonceCache _nonces{300};
    QList<AuthSession> _sessions;
    QList<Fault> _faults;
    Json _requests = Json::array();
    QHash<QString, QString> _otpCodes; // phone -> last code sent
    QHash<QString, qint64> _otpSentAt;
    QList<PlaybackSession> _playbacks;
    Json _endedSessions = Json::array();
    Json _completions = Json::array();
    Json _heartbeats = Json::array();
    QHash<QByteArray, Json> _pdfDownloads; // token -> {path, expires}

    // Course PDFs written at start (file name under media -> bytes).
    QHash<QString, QByteArray> _generatedPdfs;

    // media helpers (playback file)
    HttpResponse serveFile(const HttpRequest& request, const QString& path, const QByteArray& contentType);
    HttpResponse serveBytes(const HttpRequest& request, const QByteArray& bytes, const QByteArray& contentType);
    // A course PDF's bytes: a generated document, else the file under media; empty when missing.
    QByteArray pdfBytes(const QString& relative) const;
    void generatePdfs();
    QString mediaPath(const QString& relative) const;
    PlaybackSession* playback(const QByteArray& token);
};

} // namespace lms::dev
