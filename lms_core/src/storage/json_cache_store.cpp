#include "storage/json_cache_store.h"

#include "models/json_readers.h"

#include "api/failure.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace lms {

JsonCacheStore::JsonCacheStore(QString folder) : _folder(std::move(folder)) {}

JsonCacheStore& JsonCacheStore::instance() {
    static JsonCacheStore store(defaultFolder());
    return store;
}

QString JsonCacheStore::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("cache"));
}

// Works per UTF-16 unit and cannot be reversed: "a/b" and "a b" both give "a_b.json", so such keys
// share a file. "course_12" passes unchanged.
QString JsonCacheStore::fileNameFor(const QString& key) {
    QString name = key;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".json");
}

QString JsonCacheStore::pathFor(const QString& key) const {
    return QDir(_folder).filePath(fileNameFor(key));
}

std::optional<nlohmann::ordered_json> JsonCacheStore::readMap(const QString& key) const {
    QFile file(pathFor(key));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    std::optional<nlohmann::ordered_json> value = json::parse(text.constBegin(), text.constEnd());
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

QCoro::Task<> JsonCacheStore::writeMap(QString key, nlohmann::ordered_json object) {
    const std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    co_await writeText(std::move(key), QByteArray(text.data(), qsizetype(text.size())));
}

QCoro::Task<> JsonCacheStore::writeText(QString key, QByteArray text) {
    auto turn = co_await _writes.enter();
    const QString path = pathFor(key);
    if (!QDir().mkpath(_folder))
        throw Failure(QStringLiteral("cannot create the cache folder"));
    // A crash mid-write must leave the previous copy, not half a file: the
    // text goes to a new file that then replaces the entry. No flush to disk:
    // the pages wait for this write, a flush took more than a millisecond on
    // a quiet disk and far longer on a busy one, and what a power cut loses
    // here is read again from the service.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw Failure(QStringLiteral("cannot open the cache file: %1").arg(file.errorString()));
    if (file.write(text.constData(), qint64(text.size())) != qint64(text.size()) || !file.flush())
        throw Failure(QStringLiteral("cannot write the cache file: %1").arg(file.errorString()));
    file.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error)
        throw Failure(
            QStringLiteral("cannot replace the cache file: %1").arg(QString::fromStdString(error.message())));
    file.setAutoRemove(false);
}

QCoro::Task<> JsonCacheStore::clearAll() {
    auto turn = co_await _writes.enter();
    QDir dir(_folder);
    // Also what an interrupted write left behind.
    for (const QString& name :
         dir.entryList({QStringLiteral("*.json"), QStringLiteral("*.json.*")}, QDir::Files))
        dir.remove(name);
}

} // namespace lms
