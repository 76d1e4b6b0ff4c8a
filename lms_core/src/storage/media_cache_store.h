#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lms {

// Remote pictures (covers, thumbnails, avatars) in memory and on disk, keyed by
// a digest of the normalised address, so each picture is downloaded once and
// survives restarts. The bytes are kept exactly as downloaded.
class MediaCacheStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kMemoryEntries = 128;
    static constexpr int kSchemaVersion = 2;

    using FetchAction = std::function<QCoro::Task<QByteArray>()>;

    // `supportFolder` holds the "media_cache" folder and the schema marker.
    explicit MediaCacheStore(QString supportFolder, QObject* parent = nullptr);
    ~MediaCacheStore() override;

    // The process-wide store in the per-user application-support folder.
    static MediaCacheStore& instance();
    static QString defaultSupportFolder();

    // 40 lowercase hex digits: SHA-1 of the normalised address.
    static QString cacheKey(const QString& address);
    // The text the key digests (volatile signing parameters dropped).
    static QString normalisedAddress(const QString& address);

    QString cacheFolder() const;
    QString schemaMarkerPath() const;

    // Memory only, at once; a hit becomes the most recently used.
    std::optional<QByteArray> readMemory(const QString& address);
    // Memory, else disk (one shared read per key); nothing on a miss or file error.
    QCoro::Task<std::optional<QByteArray>> read(QString address);
    // Memory at once, then the file (replaced atomically); file errors are ignored.
    QCoro::Task<> write(QString address, QByteArray bytes);
    // Cached bytes, else one shared download per key; throws lms::Failure (or the
    // fetch's own failure) for every caller sharing a failed download.
    QCoro::Task<QByteArray> getOrFetch(QString address, FetchAction fetch);
    void invalidate(const QString& address);
    void clearAll();
    // Wipes a cache of an older layout once per store; every caller waits for the same check.
    QCoro::Task<> ensureSchema();

    int memoryCount() const;
    bool inMemory(const QString& address) const;

private:
    template <typename T> struct Pending;
    struct Private;

    void remember(const QString& key, const QByteArray& bytes);
    QCoro::Task<std::optional<QByteArray>> readFromDisk(QString key);
    QCoro::Task<> runFetch(QString key, FetchAction fetch, std::shared_ptr<Pending<QByteArray>> pending);
    QCoro::Task<> runSchemaCheck();
    QCoro::Task<> writeKey(QString key, QByteArray bytes);
    QString entryPath(const QString& key);

    std::unique_ptr<Private> d;
};

} // namespace lms
