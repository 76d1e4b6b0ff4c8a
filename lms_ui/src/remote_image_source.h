#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

class QObject;
class QQmlEngine;

namespace lms {

class MediaCacheStore;
class PictureFetcher;

// Where picture views get their bytes: the source attached to the view's QML
// engine, else the process-wide picture cache.
class RemoteImageSource {
public:
    virtual ~RemoteImageSource() = default;

    // Bytes already in memory for the address (empty when none), without waiting.
    virtual QByteArray readMemory(const QString& address) = 0;
    // The picture's bytes; an empty result is a failure.
    virtual QCoro::Task<QByteArray> load(const QString& address) = 0;

    // Views created in `engine` read from `source` (no ownership taken).
    static void attachTo(QQmlEngine& engine, RemoteImageSource* source);
    static RemoteImageSource* of(const QObject* view);
};

// The picture views' source over the memory-and-disk picture cache: each address
// is downloaded once (shared by every view asking meanwhile) and kept across
// restarts. A failed download gives an empty result.
class CachedImageSource : public RemoteImageSource {
public:
    CachedImageSource(MediaCacheStore* store, PictureFetcher* fetcher);

    QByteArray readMemory(const QString& address) override;
    QCoro::Task<QByteArray> load(const QString& address) override;

private:
    MediaCacheStore* _store;
    PictureFetcher* _fetcher;
};

} // namespace lms
