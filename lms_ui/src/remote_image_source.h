#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace lms {

class MediaCacheStore;

// Where picture views get their bytes. The process-wide instance is replaceable so
// tests can put their own behind every view; the default is the process-wide
// picture cache.
class RemoteImageSource {
public:
    virtual ~RemoteImageSource() = default;

    // Bytes already in memory for the address (empty when none), without waiting.
    virtual QByteArray readMemory(const QString& address) = 0;
    // The picture's bytes; an empty result is a failure.
    virtual QCoro::Task<QByteArray> load(const QString& address) = 0;

    static RemoteImageSource* instance();
    // Takes no ownership; nullptr restores the built-in source.
    static void setInstance(RemoteImageSource* source);
};

// The picture views' source over the memory-and-disk picture cache: each address
// is downloaded once (shared by every view asking meanwhile) and kept across
// restarts. A failed download gives an empty result.
class CachedImageSource : public RemoteImageSource {
public:
    explicit CachedImageSource(MediaCacheStore* store);

    QByteArray readMemory(const QString& address) override;
    QCoro::Task<QByteArray> load(const QString& address) override;

private:
    MediaCacheStore* _store;
};

} // namespace lms
