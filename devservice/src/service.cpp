/*
 * Runs an HTTPS service in which requests pass from handle through dispatch and authorize to a
 * registered handler. start() has to succeed first: it reads the keys, opens the store, fills the
 * route table and then listens. Outside the control paths, handle applies at most one injected
 * fault and logs the outcome; dispatch picks the route and parses the body, and authorize checks
 * the signature. The later functions turn stored users and courses into JSON and decide which
 * lessons are unlocked. Sessions, nonces, faults and the request log are members shared between
 * requests.
 */
#include "service.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <cmath>

namespace lms::dev {

Service::Service(ServiceConfig config, QObject* parent) : QObject(parent), _config(std::move(config)) {
    // Replaces the 300-second default from the header so that nonces are kept in step with the
    // configured clock window. It reads _config because the parameter has already been moved from.
    _nonces = NonceCache(_config.clockWindow);
}

bool Service::start(QString* error) {
    const QDir secrets(QDir(_config.devDir).filePath(QStringLiteral("secrets")));
    QFile certFile(secrets.filePath(QStringLiteral("server.pem")));
    QFile keyFile(secrets.filePath(QStringLiteral("server.key")));
    QFile secretFile(secrets.filePath(QStringLiteral("client_secret.txt")));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly) ||
        !secretFile.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("cannot read the certificate, key or install secret in %1").arg(secrets.path());
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyPem = keyFile.readAll();
    // QSslKey is null when the PEM does not hold a key of the named algorithm, so EC is tried
    // first and RSA second. Other kinds of key end in the "unusable" error below.
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    // A newline at the end of the file would otherwise become part of the HMAC key, and signatures
    // made with the bare secret would not match.
    _installSecret = secretFile.readAll().trimmed();
    if (chain.isEmpty() || key.isNull() || _installSecret.isEmpty()) {
        *error = QStringLiteral("the certificate, key or install secret is unusable");
        return false;
    }
    if (!_store.open(_config.dataDir, _config.fixturePath, error))
        return false;
    loadSessions();
    generatePdfs();

    // Routes are registered before listen(), so the first request already meets the full table.
    registerAuth();
    registerCatalog();
    registerPlayback();
    registerCommerce();
    registerNotes();
    registerTickets();
    registerMisc();
    registerControl();

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // On the server side this means clients are not asked for a certificate; they are identified
    // by the signature and token that authorize checks.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    _http.setHandler([this](const HttpRequest& request, Reply reply) { handle(request, std::move(reply)); });
    if (!_http.listen(_config.bind, _config.port, tls)) {
        *error = _http.errorString();
        return false;
    }
    return true;
}

QString Service::url(const QString& path) const {
    const QString host = _config.bind.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(_config.bind.toString())
                             : _config.bind.toString();
    const QString h = _config.bind == QHostAddress::AnyIPv4 || _config.bind == QHostAddress::Any
                          ? QStringLiteral("127.0.0.1")
                          : host;
    return QStringLiteral("https://%1:%2%3").arg(h).arg(port()).arg(path);
}

// Turns a pattern into an anchored expression. escape() has already changed "{id}" to "\{id\}",
// which is why the replacements look for the escaped form. "/x/{id}/y" then matches "/x/12/y" with
// "12" as its first argument, but not "/x/12/y/z". dispatch takes the first route that fits, so
// registration order decides between overlapping patterns.
void Service::route(const char* method, const QString& pattern, Access access, Handler handler) {
    QString re = QRegularExpression::escape(pattern);
    re.replace(QStringLiteral("\\{id\\}"), QStringLiteral("(\\d+)"));
    re.replace(QStringLiteral("\\{token\\}"), QStringLiteral("([A-Za-z0-9_-]+)"));
    // A file name starts with a letter or digit and holds no slash, so it spans one path segment
    // and cannot be "..".
    re.replace(QStringLiteral("\\{file\\}"), QStringLiteral("([A-Za-z0-9][A-Za-z0-9._-]*)"));
    _routes.append({method, QRegularExpression('^' + re + '$'), access, std::move(handler)});
}

// Puts the key in a list under the field, and uses it as the message too when none is given: field
// "phone" with key "required" yields {"message": "required", "errors": {"phone": ["required"]}}.
HttpResponse Service::validation(const QString& field, const QString& key, const QString& message) {
    Json body;
    body["message"] = (message.isEmpty() ? key : message).toStdString();
    body["errors"] = Json{{field.toStdString(), Json::array({key.toStdString()})}};
    return HttpResponse::json(422, body);
}

// A member of blanks trims to an empty string, so isEmpty() covers missing, non-text and blank
// input alike.
QString Service::text(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

// Accepts the forms in which a client may send a number: 7 and "7" both give 7, and 3.9 is cut to
// 3. Text must be a whole integer, so "4.5" gives nullopt, as do booleans, null and a missing
// member.
std::optional<qint64> Service::integer(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number())
        return static_cast<qint64>(it->get<double>());
    if (it->is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

void Service::record(const HttpRequest& request, int status) {
    Json headers = Json::object();
    // Names are lowercased so that a reader of the log can look them up in one spelling. If two
    // names differ only in case, the one visited last remains.
    for (const auto& [name, value] : request.headers)
        headers[name.toLower().toStdString()] = value.toStdString();
    Json entry;
    entry["method"] = request.method.toStdString();
    entry["path"] = request.path.toStdString();
    entry["query"] = request.rawQuery.toStdString();
    entry["headers"] = headers;
    const QString asText = QString::fromUtf8(request.body);
    // Invalid UTF-8 is replaced during decoding, so text that does not encode back to the same
    // bytes was not plain text. Such bodies, and those with a NUL byte, are logged as base64 to
    // keep their exact content.
    if (asText.toUtf8() == request.body && !request.body.contains('\0')) {
        entry["body"] = asText.toStdString();
        entry["body_base64"] = false;
    } else {
        entry["body"] = request.body.toBase64().toStdString();
        entry["body_base64"] = true;
    }
    entry["status"] = status;
    entry["time_ms"] = QDateTime::currentMSecsSinceEpoch();
    _requests.push_back(entry);
    // Dropping the oldest entry keeps the log at 5000 requests at most.
    if (_requests.size() > 5000)
        _requests.erase(_requests.begin());
}

void Service::handle(const HttpRequest& request, Reply reply) {
    // Control paths return before the fault loop and the recorder, so a fault cannot block the
    // calls that manage it and those calls do not fill the log. The media paths under the same
    // prefix are treated as ordinary requests.
    if (request.path.startsWith("/__dev/") && !request.path.startsWith("/__dev/media/")) {
        if (!request.peer.isLoopback()) {
            reply(error(403, QStringLiteral("Control endpoints answer only on the loopback interface.")));
            return;
        }
        dispatch(request, std::move(reply), true);
        return;
    }
    // Wraps the reply so that each outcome is logged just before it is sent, with status 0 for a
    // dropped connection. The request is captured by value because a delayed fault answers after
    // this function has returned.
    Reply recorded = [this, request, reply](HttpResponse response) {
        record(request, response.abortConnection ? 0 : response.status);
        reply(std::move(response));
    };
    // The first entry that fits the path and method is used and ends the search, so list order
    // decides when several fit.
    for (qsizetype i = 0; i < _faults.size(); ++i) {
        Fault& fault = _faults[i];
        const bool matches = fault.prefix ? request.path.startsWith(fault.path) : request.path == fault.path;
        if (!matches || (!fault.method.isEmpty() && fault.method != request.method))
            continue;
        // The copy is needed because removeAt() below invalidates the reference. A count of 2
        // serves two requests: the first leaves 1, the second reaches 0 and removes the entry. A
        // count of 0 still fires once.
        const Fault f = fault;
        if (--fault.count <= 0)
            _faults.removeAt(i);
        if (f.action == QLatin1String("reset")) {
            recorded(HttpResponse::abort());
        } else if (f.action == QLatin1String("reset_after")) {
            // The request is carried out; only its answer is lost.
            dispatch(request, [recorded](HttpResponse) { recorded(HttpResponse::abort()); }, true);
        } else if (f.action == QLatin1String("delay")) {
            // Passing this as the context cancels the pending call if the service is destroyed
            // before the delay ends.
            QTimer::singleShot(f.delayMs, this,
                               [this, request, recorded] { dispatch(request, recorded, true); });
        } else if (f.action == QLatin1String("expire_token")) {
            const QByteArray auth = request.header("authorization");
            if (auth.startsWith("Bearer "))
                if (AuthSession* s = sessionByAccess(auth.mid(7).trimmed())) {
                    // An expiry of 0 lies in the past, so the dispatch below runs into the "Access
                    // token expired" answer if the request is otherwise properly signed. The
                    // session stays in the list.
                    s->accessExpires = 0;
                    saveSessions();
                }
            dispatch(request, recorded, true);
        } else if (f.action == QLatin1String("truncate")) {
            const qint64 bytes = f.bytes;
            // The handler runs in full and the log shows its real status; just the sending of the
            // answer is cut.
            dispatch(request, [recorded, bytes](HttpResponse response) {
                response.cutAfter = bytes;
                recorded(std::move(response));
            }, true);
        } else if (f.rawBody) {
            recorded(HttpResponse::bytes(f.status, *f.rawBody, f.contentType));
        } else {
            // Action names not handled above end here too, with the fault's status and its JSON
            // body or a default message.
            const Json body = f.body.is_null() ? Json{{"message", "Injected fault."}} : f.body;
            recorded(HttpResponse::json(f.status, body));
        }
        return;
    }
    dispatch(request, std::move(recorded), true);
}

// Finds the route, then parses and authorizes in an order that matters: a multipart form is needed
// for the signature, while JSON is parsed after the check, so an unsigned caller of a signed route
// gets 403 rather than a JSON error. Each path through the function gives an answer through reply.
void Service::dispatch(const HttpRequest& request, Reply reply, bool) {
    const QString path = QString::fromUtf8(request.path);
    // HEAD is served by the GET routes. The handler still sees the original method in
    // call.request.
    const QByteArray method = request.method == "HEAD" ? QByteArray("GET") : request.method;
    const Route* found = nullptr;
    bool pathKnown = false;
    QStringList args;
    for (const Route& r : _routes) {
        const auto m = r.re.match(path);
        if (!m.hasMatch())
            continue;
        // Remembers that the path fits some route, even under another method, which later
        // separates 405 from 404.
        pathKnown = true;
        if (r.method != method && !(request.method == "HEAD" && r.method == "HEAD"))
            continue;
        found = &r;
        args = m.capturedTexts().mid(1);
        break;
    }
    // Unsigned callers learn nothing about the routes.
    const bool signedArea = request.path.startsWith("/api/") || request.path.startsWith("/tools/");
    // Reached with no matching route. A signed route that does exist gives the same 403 text from
    // authorize, so the two cases look alike to a caller without a signature.
    if (!found && signedArea && !request.hasHeader("x-varnel-sign")) {
        reply(error(403, QStringLiteral("Missing request signature.")));
        return;
    }
    if (!found) {
        reply(pathKnown ? error(405, QStringLiteral("Method not allowed."))
                        : error(404, QStringLiteral("Not found.")));
        return;
    }
    // Call keeps a reference to the request, so it must not outlive this function.
    Call call{request, args};
    const QByteArray contentType = request.header("content-type");
    if (isMultipart(contentType)) {
        call.form = parseMultipart(contentType, request.body);
        if (!call.form.valid) {
            reply(error(400, QStringLiteral("Malformed multipart body.")));
            return;
        }
    }
    // A status of 200 is the sign to go on; any other response is the refusal to send.
    HttpResponse denied = authorize(request, found->access, call);
    if (denied.status != 200) {
        reply(denied);
        return;
    }
    // Handlers can count on an object here. Valid JSON of another type, such as [1,2], is dropped
    // and leaves the object empty.
    call.body = Json::object();
    if (!isMultipart(contentType) && !request.body.trimmed().isEmpty()) {
        Json parsed = Json::parse(request.body.toStdString(), nullptr, false);
        if (parsed.is_discarded()) {
            reply(error(400, QStringLiteral("Malformed JSON body.")));
            return;
        }
        if (parsed.is_object())
            call.body = std::move(parsed);
    }
    // Handlers may throw, for instance when a JSON member has an unexpected type; the client then
    // gets a plain 500 and the details go to the log.
    try {
        reply(found->handler(call));
    } catch (const std::exception& e) {
        qWarning("varnel-devservice: %s %s failed: %s", request.method.constData(), request.path.constData(),
                 e.what());
        reply(error(500, QStringLiteral("Server Error")));
    }
}

// Checks run from cheap to specific: headers, clock, key, signature, nonce, then expiry and user.
// On success for a Session route it has filled call.session and call.userId, which handlers rely
// on. For multipart requests call.form must be parsed beforehand.
HttpResponse Service::authorize(const HttpRequest& request, Access access, Call& call) {
    HttpResponse pass;
    pass.status = 200;
    if (access == Access::Public)
        return pass;
    if (access == Access::Control)
        return request.peer.isLoopback() ? pass : error(403, QStringLiteral("Loopback only."));

    const QByteArray ts = request.header("x-varnel-ts");
    const QByteArray nonce = request.header("x-varnel-nonce");
    // The expected value is lowercase hex, so lowering the sent one lets uppercase signatures
    // match.
    const QByteArray sign = request.header("x-varnel-sign").toLower();
    if (ts.isEmpty() || nonce.isEmpty() || sign.isEmpty())
        return error(403, QStringLiteral("Missing request signature."));
    bool ok = false;
    const qint64 when = ts.toLongLong(&ok);
    const qint64 now = nowSeconds();
    // The difference counts in both directions: with a window of 300, a clock 300 seconds ahead or
    // behind passes and 301 fails.
    if (!ok || std::llabs(now - when) > _config.clockWindow)
        return error(403, QStringLiteral("Request timestamp is outside the accepted window."));

    // A multipart body is signed through the text derived from its form, other bodies through
    // their raw bytes.
    const QByteArray bodyForSign = call.form.valid ? call.form.signingText() : request.body;
    QByteArray key;
    if (access == Access::Install) {
        // Registering a route as Install is not enough: its path must also be listed in
        // usesInstallSecret, or each call to it gets 403.
        if (!usesInstallSecret(request.path))
            return error(403, QStringLiteral("Invalid request signature."));
        key = _installSecret;
    } else {
        const QByteArray auth = request.header("authorization");
        if (!auth.startsWith("Bearer "))
            return error(401, QStringLiteral("Unauthenticated."));
        // 7 is the length of "Bearer " with its space.
        call.session = sessionByAccess(auth.mid(7).trimmed());
        if (!call.session)
            return error(401, QStringLiteral("Unauthenticated."));
        key = call.session->gateSecret;
    }
    const QByteArray expected =
        hmacSha256Hex(key, canonicalString(ts, nonce, request.method, request.path, sha256Hex(bodyForSign)));
    if (!constantTimeEquals(expected, sign))
        return error(403, QStringLiteral("Invalid request signature."));
    // The nonce is stored after the signature has matched, so a wrongly signed request cannot use
    // up someone else's nonce. A request refused further down has spent its own and needs a new
    // one to retry.
    if (!_nonces.remember(nonce, now))
        return error(403, QStringLiteral("Replayed request nonce."));
    if (access == Access::Session) {
        // Expiry is tested after the signature, so this message reaches just callers who hold the
        // gate secret. A token whose expiry equals the current second is already expired.
        if (call.session->accessExpires <= now)
            return error(401, QStringLiteral("Access token expired."));
        call.userId = call.session->userId;
        if (!_store.user(call.userId))
            return error(401, QStringLiteral("Unauthenticated."));
    }
    return pass;
}

// ---- shared model helpers ----

Json Service::userJson(const Json& user) const {
    // value() gives its default for a missing member but throws on one of the wrong type.
    Json j;
    j["id"] = user.value("id", qint64(0));
    j["name"] = user.value("name", std::string());
    j["phone"] = user.value("phone", std::string());
    j["role"] = "student";
    j["national_id"] = user.value("national_id", std::string());
    const std::string avatar = user.value("avatar", std::string());
    if (!avatar.empty())
        j["avatar_url"] = url(QStringLiteral("/media/") + QString::fromStdString(avatar)).toStdString();
    j["password_set"] = false;
    return j;
}

// Returns the first matching purchase that is "paid" or "partial", so a course being paid in
// instalments counts as owned. The pointer leads into the store's array and may dangle once
// purchases are added or removed.
const Json* Service::activePurchase(qint64 userId, qint64 courseId) const {
    for (const Json& p : _store.data().at("purchases")) {
        if (p.value("user_id", qint64(0)) != userId || p.value("course_id", qint64(0)) != courseId)
            continue;
        const std::string status = p.value("status", std::string());
        if (status == "paid" || status == "partial")
            return &p;
    }
    return nullptr;
}

bool Service::ownsCourse(qint64 userId, qint64 courseId) const {
    return activePurchase(userId, courseId);
}

static bool installmentOverdue(const Json& inst) {
    if (inst.value("status", std::string()) != "pending")
        return false;
    const QDateTime due =
        QDateTime::fromString(QString::fromStdString(inst.value("due_at", std::string())), Qt::ISODate);
    // A missing or unreadable date is invalid and counts as not overdue, so it does not lock
    // anything.
    return due.isValid() && due < QDateTime::currentDateTimeUtc();
}

// The order of the tests sets their rank: a lock_reason on the lesson beats is_free, and is_free
// beats the purchase checks. The reason is written only when the result is false.
bool Service::lessonUnlocked(qint64 userId, const Json& course, const Json& lesson, QString* reason) const {
    const std::string forced = lesson.value("lock_reason", std::string());
    if (!forced.empty()) {
        *reason = QString::fromStdString(forced);
        return false;
    }
    if (lesson.value("is_free", false))
        return true;
    const Json* purchase = activePurchase(userId, course.value("id", qint64(0)));
    if (!purchase) {
        *reason = QStringLiteral("برای دیدن این جلسه دوره را بخرید.");
        return false;
    }
    // One overdue instalment locks all lessons of the course that are not free.
    for (const Json& inst : purchase->value("installments", Json::array()))
        if (installmentOverdue(inst)) {
            *reason = QStringLiteral("قسط سررسیدشده پرداخت نشده است. برای ادامه، قسط را پرداخت کنید.");
            return false;
        }
    return true;
}

// Rounds to the nearest whole percent and then limits it to 0..cap: 45 of 60 gives 75, while 299
// of 300 rounds to 100 and a cap of 99 brings it back to 99. A total of zero gives 0 instead of a
// division by zero.
static qint64 roundedPercent(double part, double total, qint64 cap) {
    if (total <= 0)
        return 0;
    const qint64 v = static_cast<qint64>(std::round(part * 100.0 / total));
    return std::clamp<qint64>(v, 0, cap);
}

// Walks the course once, building the outline and gathering totals, progress and the lesson to
// continue with. The whole outline is built even when withOutline is false, since the totals come
// from the same loop.
Json Service::courseJson(const Json& course, qint64 userId, bool withOutline) {
    const qint64 courseId = course.value("id", qint64(0));
    Json bookmarkedLessons = Json::array();
    Json bookmarkedFasls = Json::array();
    for (const Json& b : _store.data()["bookmarks"]) {
        if (b.value("user_id", qint64(0)) != userId || b.value("course_id", qint64(0)) != courseId)
            continue;
        // A bookmark without a kind counts as a lesson bookmark.
        if (b.value("kind", std::string("lesson")) == "lesson")
            bookmarkedLessons.push_back(b.value("lesson_id", qint64(0)));
        else
            bookmarkedFasls.push_back(b.value("fasl_id", qint64(0)));
    }

    Json fasls = Json::array();
    qint64 lessonCount = 0, completed = 0, duration = 0;
    double weightTotal = 0, weightWatched = 0;
    qint64 continueId = 0;
    std::string continueTitle;
    qint64 continuePosition = 0;
    QString continueUpdated;
    for (const Json& f : course.value("fasls", Json::array())) {
        Json lessons = Json::array();
        for (const Json& l : f.value("lessons", Json::array())) {
            const qint64 lessonId = l.value("id", qint64(0));
            const qint64 dur = l.value("duration_seconds", qint64(0));
            // The IfAny lookup is used so that merely viewing a course creates no progress
            // records.
            const Json* p = _store.progressIfAny(userId, lessonId);
            const bool done = p && p->value("completed", false);
            const qint64 pos = p ? p->value("position_seconds", qint64(0)) : 0;
            QString reason;
            const bool unlocked = lessonUnlocked(userId, course, l, &reason);
            const std::string video = l.value("video", std::string());
            ++lessonCount;
            duration += dur;
            completed += done ? 1 : 0;
            // Lessons weigh by length, with at least 1 so that one of unknown length still counts.
            // A finished 600-second lesson and a 300-second one at 150 give 750 of 900, or 83
            // percent.
            const double weight = std::max<qint64>(dur, 1);
            weightTotal += weight;
            weightWatched += done ? weight : std::clamp<double>(pos, 0, weight);
            if (p && !done && pos > 0) {
                const QString updated = QString::fromStdString(p->value("updated_at", std::string()));
                // Picks the started, unfinished lesson with the latest update. ISO timestamps in
                // one format sort as text in time order; on a tie the earlier lesson in the
                // outline stays.
                if (!continueId || updated > continueUpdated) {
                    continueId = lessonId;
                    continueTitle = l.value("title", std::string());
                    continuePosition = pos;
                    continueUpdated = updated;
                }
            }
            Json lj;
            lj["id"] = lessonId;
            lj["fasl_id"] = f.value("id", qint64(0));
            lj["sort_order"] = l.value("sort_order", qint64(0));
            lj["title"] = l.value("title", std::string());
            lj["description"] = l.value("description", std::string());
            lj["duration_seconds"] = dur;
            lj["has_video"] = !video.empty();
            lj["is_completed"] = done;
            lj["is_unlocked"] = unlocked;
            lj["is_free"] = l.value("is_free", false);
            if (!unlocked)
                lj["lock_reason"] = reason.toStdString();
            const QFileInfo media(mediaPath(QString::fromStdString(video)));
            // Rounds up to chunks of 262144 bytes: a file of exactly that size is 1 chunk and one
            // byte more makes 2. A missing file gives 0.
            lj["chunk_count"] = video.empty() || !media.exists() ? 0 : (media.size() + 262143) / 262144;
            const std::string cover = l.value("cover", std::string());
            if (!cover.empty())
                lj["cover_url"] = url("/media/" + QString::fromStdString(cover)).toStdString();
            // A completed lesson reports position 0, so playback starts over.
            lj["position_seconds"] = done ? 0 : pos;
            // The cap of 99 reserves 100 for lessons marked as completed, however far the position
            // has got.
            lj["progress_percent"] = done ? 100 : (dur <= 0 || pos <= 0 ? 0 : roundedPercent(pos, dur, 99));
            lessons.push_back(lj);
        }
        Json fj;
        fj["id"] = f.value("id", qint64(0));
        fj["course_id"] = courseId;
        fj["sort_order"] = f.value("sort_order", qint64(0));
        fj["title"] = f.value("title", std::string());
        fj["description"] = f.value("description", std::string());
        const std::string cover = f.value("cover", std::string());
        if (!cover.empty())
            fj["cover_url"] = url("/media/" + QString::fromStdString(cover)).toStdString();
        fj["lessons"] = lessons;
        fasls.push_back(fj);
    }

    Json j;
    j["id"] = courseId;
    j["title"] = course.value("title", std::string());
    j["description"] = course.value("description", std::string());
    j["price_toman"] = course.value("price_toman", qint64(0));
    j["has_purchase"] = ownsCourse(userId, courseId);
    j["is_published"] = course.value("is_published", true);
    j["allow_four_installments"] = course.value("allow_four_installments", false);
    const std::string cover = course.value("cover", std::string());
    if (!cover.empty())
        j["cover_url"] = url("/media/" + QString::fromStdString(cover)).toStdString();
    j["fasl_count"] = fasls.size();
    j["lesson_count"] = lessonCount;
    j["duration_seconds"] = duration;
    j["bookmarked_lesson_ids"] = bookmarkedLessons;
    j["bookmarked_fasl_ids"] = bookmarkedFasls;
    if (withOutline)
        j["fasls"] = fasls;
    j["completed_lesson_count"] = completed;
    j["progress_percent"] = roundedPercent(weightWatched, weightTotal, 100);
    // Id 0 stands for "no lesson to continue", which is sent as an explicit null.
    if (continueId) {
        j["continue_lesson_id"] = continueId;
        j["continue_lesson_title"] = continueTitle;
    } else {
        j["continue_lesson_id"] = nullptr;
    }
    j["continue_position_seconds"] = continuePosition;
    j["search_index"] = course.value("search_index", std::string());
    return j;
}

// Gives a null path for an empty name or one with ".." anywhere in it, even "a..b.mp4". courseJson
// then sees a file that does not exist and reports 0 chunks.
QString Service::mediaPath(const QString& relative) const {
    if (relative.isEmpty() || relative.contains(QLatin1String("..")))
        return QString();
    return QDir(QDir(_config.devDir).filePath(QStringLiteral("media"))).filePath(relative);
}

} // namespace lms::dev
