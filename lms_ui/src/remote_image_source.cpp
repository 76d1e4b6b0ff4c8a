#include "remote_image_source.h"

#include "storage/media_cache_store.h"

namespace lms {

namespace {
RemoteImageSource* g_source = nullptr;
} // namespace

RemoteImageSource* RemoteImageSource::instance() {
    if (g_source)
        return g_source;
    static CachedImageSource* builtIn = new CachedImageSource(&MediaCacheStore::instance());
    return builtIn;
}

void RemoteImageSource::setInstance(RemoteImageSource* source) {
    g_source = source;
}

CachedImageSource::CachedImageSource(MediaCacheStore* store) : _store(store) {}

QByteArray CachedImageSource::readMemory(const QString& address) {
    return _store->readMemory(address.trimmed()).value_or(QByteArray());
}

QCoro::Task<QByteArray> CachedImageSource::load(const QString& address) {
    const QString key = address.trimmed();
    const MediaCacheStore::FetchAction fetch = [key] { return downloadPicture(key); };
    try {
        co_await _store->ensureSchema();
        QByteArray bytes = co_await _store->getOrFetch(key, fetch);
        co_return bytes;
    } catch (const std::exception&) {
        // The view shows its fallback; the next load tries again.
        co_return QByteArray();
    }
}

} // namespace lms
