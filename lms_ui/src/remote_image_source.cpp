/*
 * Chooses where a view's picture bytes come from and implements the default source over the media
 * cache. A pointer held in a dynamic property of the QML engine comes first; without one, views
 * share a source created on first use. A load prepares the schema before it asks the store, which
 * gets a callback for fetching.
 */
#include "remote_image_source.h"

#include "storage/media_cache_store.h"
#include "storage/picture_fetcher.h"

#include <QQmlEngine>

namespace lms {

namespace {
// The engine's dynamic property naming its source.
constexpr char kEngineProperty[] = "_lms_image_source";
} // namespace

void RemoteImageSource::attachTo(QQmlEngine& engine, RemoteImageSource* source) {
    // The void* must be made from a RemoteImageSource*, because of() casts it back to exactly that
    // type.
    engine.setProperty(kEngineProperty, QVariant::fromValue(static_cast<void*>(source)));
}

RemoteImageSource* RemoteImageSource::of(const QObject* view) {
    if (QQmlEngine* engine = qmlEngine(view)) {
        if (void* attached = engine->property(kEngineProperty).value<void*>())
            return static_cast<RemoteImageSource*>(attached);
    }
    static PictureFetcher* fetcher = new PictureFetcher;
    static CachedImageSource* builtIn = new CachedImageSource(&MediaCacheStore::instance(), fetcher);
    return builtIn;
}

CachedImageSource::CachedImageSource(MediaCacheStore* store, PictureFetcher* fetcher)
    : _store(store), _fetcher(fetcher) {}

QByteArray CachedImageSource::readMemory(const QString& address) {
    return _store->readMemory(address.trimmed()).value_or(QByteArray());
}

QCoro::Task<QByteArray> CachedImageSource::load(const QString& address) {
    // Trimmed as in readMemory, so both use the same key. Being a local of the coroutine, it stays
    // valid across the awaits.
    const QString key = address.trimmed();
    PictureFetcher* fetcher = _fetcher;
    const MediaCacheStore::FetchAction fetch = [key, fetcher] { return fetcher->fetch(key); };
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
