#pragma once

#include "storage/serial_queue.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace lms {

// Named JSON objects on disk, one file per name, so course pages open offline.
// Writes run one after another and replace the whole file atomically; reads
// are not queued and see the last completed write.
class JsonCacheStore {
public:
    // Files go into `folder` (created on the first write).
    explicit JsonCacheStore(QString folder);
    JsonCacheStore(const JsonCacheStore&) = delete;
    JsonCacheStore& operator=(const JsonCacheStore&) = delete;

    // The process-wide store in the per-user application-support folder.
    static JsonCacheStore& instance();
    static QString defaultFolder();

    // The key with everything but ASCII letters, digits, "_" and "-" made "_", plus ".json".
    static QString fileNameFor(const QString& key);
    QString folder() const { return _folder; }
    QString pathFor(const QString& key) const;

    // The stored object, or nothing when absent, unreadable, not JSON or not an object.
    std::optional<nlohmann::ordered_json> readMap(const QString& key) const;
    // Completes when the file holds the object; throws lms::Failure when this write fails.
    QCoro::Task<> writeMap(QString key, nlohmann::ordered_json object);
    // The same for an object already written as compact JSON text (UTF-8).
    QCoro::Task<> writeText(QString key, QByteArray text);
    // Removes every stored object, after the writes already queued; errors are ignored.
    QCoro::Task<> clearAll();

private:
    QString _folder;
    SerialQueue _writes;
};

} // namespace lms
