/*
 * Keeps the service's whole state as one JSON document in memory and writes it to state.json.
 * open() must come first: it loads the saved state or seeds it from the fixture. The lookups
 * return pointers or references into that document, so callers edit records in place and call
 * save() afterwards to keep the changes; adding or removing array elements can invalidate them.
 */
#include "store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace lms::dev {

qint64 nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

QString isoFromNow(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate);
}

QString isoNow() {
    return isoFromNow(0);
}

// Replaces time marks in place throughout the tree: "@+3d" becomes the time 259200 seconds from
// now and "@-90m" the time 5400 seconds ago. Other strings stay as they are.
void resolveRelativeTimes(Json& value) {
    static const QRegularExpression re(QStringLiteral("^@([+-]\\d+)([dhm])$"));
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        if (text == QLatin1String("@now")) {
            value = isoNow().toStdString();
            return;
        }
        const auto m = re.match(text);
        if (m.hasMatch()) {
            const qint64 n = m.captured(1).toLongLong();
            const QChar unit = m.captured(2).at(0);
            const qint64 factor = unit == 'd' ? 86400 : unit == 'h' ? 3600 : 60;
            value = isoFromNow(n * factor).toStdString();
        }
    } else if (value.is_structured()) {
        for (auto& child : value)
            resolveRelativeTimes(child);
    }
}

bool Store::open(const QString& dataDir, const QString& fixturePath, QString* error) {
    QDir().mkpath(dataDir);
    _path = QDir(dataDir).filePath(QStringLiteral("state.json"));
    // An existing state file wins over the fixture, so later fixture edits have no effect until
    // that file is gone.
    const bool seeded = QFile::exists(_path);
    QFile file(seeded ? _path : fixturePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    _data = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (_data.is_discarded() || !_data.is_object()) {
        *error = QStringLiteral("%1 is not a JSON object").arg(file.fileName());
        return false;
    }
    // Runs on the first start only. Saving at once fixes the relative times, which would otherwise
    // move with each restart.
    if (!seeded) {
        resolveRelativeTimes(_data);
        for (const char* key : {"users", "courses", "purchases", "notes", "bookmarks", "tickets", "meetings",
                                "call_bookings", "coupons", "auth_sessions", "watch_log", "transactions"})
            if (!_data.contains(key))
                _data[key] = Json::array();
        if (!_data.contains("progress"))
            _data["progress"] = Json::object();
        if (!_data.contains("ids"))
            _data["ids"] = Json::object();
        save();
    }
    return true;
}

void Store::save() {
    // QSaveFile writes to a temporary file and replaces the old one on commit, so an interrupted
    // write leaves the previous state intact.
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QByteArray::fromStdString(_data.dump(1)));
    file.commit();
}

// Counts separately for each kind: the first call returns 1000 and stores 1001 for the next. The
// counter reaches the disk with the caller's next save().
qint64 Store::nextId(const char* kind) {
    Json& ids = _data["ids"];
    qint64 next = ids.value(kind, 0);
    if (next == 0) {
        // Start above every id of the fixture.
        next = 1000;
    }
    ids[kind] = next + 1;
    return next;
}

Json* Store::findById(const char* collection, qint64 id) {
    for (Json& item : _data[collection])
        if (item.value("id", qint64(0)) == id)
            return &item;
    return nullptr;
}

Json* Store::userByPhone(const QString& phone) {
    const std::string p = phone.toStdString();
    for (Json& u : _data["users"])
        if (u.value("phone", std::string()) == p)
            return &u;
    return nullptr;
}

// Also returns the enclosing course and fasl; all three pointers are null when the id is unknown.
Store::LessonRef Store::lesson(qint64 lessonId) {
    for (Json& c : _data["courses"])
        for (Json& f : c["fasls"])
            for (Json& l : f["lessons"])
                if (l.value("id", qint64(0)) == lessonId)
                    return {&c, &f, &l};
    return {};
}

Json* Store::fasl(qint64 faslId, Json** courseOut) {
    for (Json& c : _data["courses"])
        for (Json& f : c["fasls"])
            if (f.value("id", qint64(0)) == faslId) {
                if (courseOut)
                    *courseOut = &c;
                return &f;
            }
    return nullptr;
}

// Creates the record on first use, so the result can be changed directly.
Json& Store::progress(qint64 userId, qint64 lessonId) {
    Json& perUser = _data["progress"][std::to_string(userId)];
    Json& p = perUser[std::to_string(lessonId)];
    if (!p.is_object())
        p = Json{{"position_seconds", 0}, {"completed", false}, {"updated_at", isoNow().toStdString()}};
    return p;
}

// Uses find() instead of operator[], so looking never adds an entry; null means no progress yet.
const Json* Store::progressIfAny(qint64 userId, qint64 lessonId) const {
    const auto all = _data.find("progress");
    if (all == _data.end())
        return nullptr;
    const auto u = all->find(std::to_string(userId));
    if (u == all->end())
        return nullptr;
    const auto l = u->find(std::to_string(lessonId));
    return l == u->end() ? nullptr : &*l;
}

} // namespace lms::dev
