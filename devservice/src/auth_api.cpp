// Sign-in with one-time codes, token refresh and the profile.
#include "service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>

namespace lms::dev {

namespace {

// Takes 09 and nine more digits. The \d class matches only ASCII digits here, so a number typed in
// Persian digits or with a +98 prefix is refused.
bool validPhone(const QString& phone) {
    static const QRegularExpression re(QStringLiteral("^09\\d{9}$"));
    return re.match(phone).hasMatch();
}

// Checks the last digit against the nine before it, weighted 10 down to 2. For 0000000019 the sum
// is 1 * 2 = 2, so the remainder is 2 and the check digit must be 11 - 2 = 9. A remainder of 0 or
// 1 is itself the check digit.
bool validNationalId(const QString& id) {
    static const QRegularExpression re(QStringLiteral("^\\d{10}$"));
    // The pattern is tested first, so at(0) and the later indexes exist. Ten equal digits need
    // their own rule because they can pass the sum: 1111111111 gives 54, remainder 10 and check
    // digit 1.
    if (!re.match(id).hasMatch() || id.count(id.at(0)) == 10)
        return false;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += id.at(i).digitValue() * (10 - i);
    const int r = sum % 11;
    const int check = id.at(9).digitValue();
    return r < 2 ? check == r : check == 11 - r;
}

const QString kDemoCode = QStringLiteral("12345");

} // namespace

// Rebuilds the list from the store, with empty or zero for a missing field. An empty stored hash
// matches no token, because the lookups compare it with a computed hash.
void Service::loadSessions() {
    _sessions.clear();
    for (const Json& s : _store.data()["auth_sessions"]) {
        AuthSession a;
        a.id = QByteArray::fromStdString(s.value("id", std::string()));
        a.userId = s.value("user_id", qint64(0));
        a.accessHash = QByteArray::fromStdString(s.value("access_hash", std::string()));
        a.refreshHash = QByteArray::fromStdString(s.value("refresh_hash", std::string()));
        a.gateSecret = QByteArray::fromStdString(s.value("gate_secret", std::string()));
        a.accessExpires = s.value("access_expires", qint64(0));
        _sessions.append(a);
    }
}

// Writes the whole list over the stored one, so it must run after a change to _sessions, or the
// next loadSessions brings back the old state.
void Service::saveSessions() {
    Json all = Json::array();
    for (const AuthSession& a : _sessions)
        all.push_back(Json{{"id", a.id.toStdString()},
                           {"user_id", a.userId},
                           {"access_hash", a.accessHash.toStdString()},
                           {"refresh_hash", a.refreshHash.toStdString()},
                           {"gate_secret", a.gateSecret.toStdString()},
                           {"access_expires", a.accessExpires}});
    _store.data()["auth_sessions"] = all;
    _store.save();
}

// Sessions hold only hashes, so the incoming token is hashed before comparing. The result points
// into _sessions and must not be used after an element is added or removed.
AuthSession* Service::sessionByAccess(const QByteArray& token) {
    if (token.isEmpty())
        return nullptr;
    const QByteArray hash = sha256Hex(token);
    for (AuthSession& s : _sessions)
        if (s.accessHash == hash)
            return &s;
    return nullptr;
}

AuthSession* Service::sessionByRefresh(const QByteArray& token) {
    if (token.isEmpty())
        return nullptr;
    const QByteArray hash = sha256Hex(token);
    for (AuthSession& s : _sessions)
        if (s.refreshHash == hash)
            return &s;
    return nullptr;
}

// With reuse, the session keeps its id and place while new hashes overwrite the old ones, so the
// earlier access and refresh tokens stop matching at once. Without it, a new session is added
// beside those the user already has.
Json Service::issueSession(qint64 userId, AuthSession* reuse) {
    const QByteArray access = "at_" + randomHex(32);
    const QByteArray refresh = "rt_" + randomHex(32);
    AuthSession fresh;
    AuthSession& s = reuse ? *reuse : fresh;
    if (!reuse)
        s.id = randomHex(8);
    s.userId = userId;
    s.accessHash = sha256Hex(access);
    s.refreshHash = sha256Hex(refresh);
    s.gateSecret = randomHex(32);
    s.accessExpires = nowSeconds() + _config.accessTtl;
    // The append copies s, so its fields have to be complete before this point.
    if (!reuse)
        _sessions.append(s);
    const QByteArray gate = s.gateSecret;
    saveSessions();
    Json j;
    // The plain tokens go out in this reply and are not stored, so they cannot be read back from
    // the session later.
    j["token"] = access.toStdString();
    j["refresh_token"] = refresh.toStdString();
    j["gate_secret"] = gate.toStdString();
    j["token_type"] = "Bearer";
    j["expires_in"] = _config.accessTtl;
    return j;
}

void Service::registerAuth() {
    route("POST", "/api/auth/otp/send", Access::Install, [this](Call& c) {
        const QString phone = text(c.body, "phone");
        if (phone.isEmpty())
            return validation("phone", "validation.required");
        if (!validPhone(phone))
            return validation("phone", QStringLiteral("شماره موبایل معتبر نیست."));
        // The upper bound is exclusive, so codes run from 10000 to 99999. Another send for the
        // same phone replaces both the code and its time.
        const QString code = QString::number(QRandomGenerator::system()->bounded(10000, 100000));
        _otpCodes.insert(phone, code);
        _otpSentAt.insert(phone, nowSeconds());
        QTextStream(stderr) << "varnel-devservice: OTP for " << phone << ": " << code << Qt::endl;
        Json j;
        j["message"] = "کد ارسال شد.";
        j["needs_name"] = _store.userByPhone(phone) == nullptr;
        j["expires_in"] = 120;
        return ok(j);
    });

    route("POST", "/api/auth/otp/verify", Access::Install, [this](Call& c) {
        const QString phone = text(c.body, "phone");
        const QString code = text(c.body, "code");
        if (phone.isEmpty())
            return validation("phone", "validation.required");
        if (code.isEmpty())
            return validation("code", "validation.required");
        // A phone without an entry yields an empty string, which cannot equal code because an
        // empty one was refused above. A code sent at second 1000 matches up to and including
        // second 1600.
        const bool sentCodeOk =
            _otpCodes.value(phone) == code && nowSeconds() - _otpSentAt.value(phone) <= 600;
        if (code != kDemoCode && !sentCodeOk)
            return validation("code", QStringLiteral("کد واردشده نادرست است یا منقضی شده است."));
        Json* user = _store.userByPhone(phone);
        if (!user) {
            const QString name = text(c.body, "name");
            const QString nationalId = text(c.body, "national_id");
            if (name.isEmpty())
                return validation("name", "validation.required");
            if (name.size() > 120)
                return validation("name", "validation.max.string");
            if (nationalId.isEmpty())
                return validation("national_id", "validation.required");
            if (!validNationalId(nationalId))
                return validation("national_id", QStringLiteral("کد ملی معتبر نیست."));
            Json u;
            u["id"] = _store.nextId("user");
            u["name"] = name.toStdString();
            u["phone"] = phone.toStdString();
            u["national_id"] = nationalId.toStdString();
            u["created_at"] = isoNow().toStdString();
            _store.data()["users"].push_back(u);
            _store.save();
            // push_back stored a copy of u, so the pointer has to go to the array's last element,
            // and it holds only until users changes again.
            user = &_store.data()["users"].back();
        }
        // Removed only after the registration checks, so a client told that its name is missing
        // can repeat the call with the same code.
        _otpCodes.remove(phone);
        Json j = issueSession(user->value("id", qint64(0)));
        j["user"] = userJson(*user);
        j["password_set"] = false;
        return ok(j);
    });

    route("POST", "/api/auth/refresh", Access::Install, [this](Call& c) {
        const QString token = text(c.body, "refresh_token");
        AuthSession* s = sessionByRefresh(token.toUtf8());
        if (!s || !_store.user(s->userId))
            return error(401, QStringLiteral("Invalid refresh token."));
        // Passing s as reuse replaces the refresh token just presented. Nothing is appended to
        // _sessions on this path, so s stays valid for the next line.
        Json j = issueSession(s->userId, s);
        j["user"] = userJson(*_store.user(s->userId));
        return ok(j);
    });

    route("GET", "/api/auth/me", Access::Session, [this](Call& c) {
        return ok(Json{{"user", userJson(*_store.user(c.userId))}});
    });

    route("POST", "/api/auth/logout", Access::Session, [this](Call& c) {
        // The id is copied before the erase, which moves elements of _sessions that a session
        // pointer may refer to. Only this session ends; others of the same user remain.
        const QByteArray id = c.session->id;
        _sessions.erase(std::remove_if(_sessions.begin(), _sessions.end(),
                                       [&](const AuthSession& s) { return s.id == id; }),
                        _sessions.end());
        saveSessions();
        return ok(Json{{"message", "خارج شدید."}});
    });

    route("PUT", "/api/auth/profile", Access::Session, [this](Call& c) {
        const QString name = text(c.body, "name");
        // The student reads these sentences as they are.
        if (name.isEmpty())
            return validation("name", QStringLiteral("وارد کردن نام الزامی است."));
        if (name.size() > 120)
            return validation("name", QStringLiteral("نام نباید بیشتر از ۱۲۰ نویسه باشد."));
        Json* user = _store.user(c.userId);
        (*user)["name"] = name.toStdString();
        _store.save();
        return ok(Json{{"user", userJson(*user)}});
    });

    route("POST", "/api/auth/avatar", Access::Session, [this](Call& c) {
        const FormPart* part = c.form.part(QStringLiteral("avatar"));
        if (!part || !part->isFile() || part->data.isEmpty())
            return validation("avatar", "validation.required");
        // The limit is 5242880 bytes, and a file of exactly that size still passes.
        if (part->data.size() > 5 * 1024 * 1024)
            return validation("avatar", "validation.max.file");
        QImage image;
        // The content decides, not the file name. The decoded image is then written again as JPEG,
        // the type the avatar route serves.
        if (!image.loadFromData(part->data))
            return validation("avatar", "validation.image");
        // For user 7 and counter value 3 this gives avatars/u7-3.jpg.
        const QString relative =
            QStringLiteral("avatars/u%1-%2.jpg").arg(c.userId).arg(_store.nextId("avatar"));
        const QString path = QDir(_config.dataDir).filePath(QStringLiteral("uploads/") + relative);
        QDir().mkpath(QFileInfo(path).path());
        // The file is written before the user record changes, so a failed write leaves the
        // previous avatar in place.
        if (!image.save(path, "JPG", 85))
            return error(500, QStringLiteral("Server Error"));
        Json* user = _store.user(c.userId);
        // Each upload gets a new file; the one it replaces is no longer served.
        const QString previous = QString::fromStdString(user->value("avatar", std::string()));
        // The prefix limits deletion to names of the kind this route creates; an empty or
        // differently named avatar value is left alone.
        if (previous.startsWith(QLatin1String("avatars/u")) && previous != relative)
            QFile::remove(QDir(_config.dataDir).filePath(QStringLiteral("uploads/") + previous));
        (*user)["avatar"] = relative.toStdString();
        _store.save();
        return ok(Json{{"user", userJson(*user)}});
    });
}

} // namespace lms::dev
