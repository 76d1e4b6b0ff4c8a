#include "stream_proxy_server.h"

#include <qcoro/qcorosignal.h>

#include "stream_proxy_parts.h"

// The range cache with its read-ahead: what the engine is answered from, one
// fetch per range however many wait for it, and the next range fetched while
// the engine reads on.
namespace lms {

using namespace streamproxy;

QCoro::Task<QByteArray> StreamProxyServer::_fetchRange(qint64 first, qint64 last, qint64 readAheadFrom) {
    const QString key = rangeKey(first, last);
    QPointer<StreamProxyServer> self(this);
    for (;;) {
        if (_cache.contains(key)) {
            // Before the copy, so that the service is kept busy meanwhile.
            if (readAheadFrom >= 0)
                _readAhead(readAheadFrom);
            if (const auto it = _cache.constFind(key); it != _cache.constEnd())
                co_return QByteArray(it->constData(), it->size()); // a copy: eviction zeroes the original
        }
        if (!_client || _stopped)
            throw stoppedError();
        std::shared_ptr<RangeFetch> fetch = _fetches.value(key);
        if (!fetch) {
            // The engine went elsewhere: a range fetched ahead would only
            // share the connection with the one it waits for.
            _cancelReadAhead();
            fetch = _startFetch(key, first, last, false);
        }
        fetch->wanted = true;
        if (readAheadFrom >= 0) {
            fetch->readAheadFrom = readAheadFrom; // started the moment this one ends, or sooner
            _askNextEarly(fetch.get());
        }
        if (!fetch->done)
            co_await qCoro(fetch.get(), &RangeFetch::finished);
        if (!self || _stopped)
            throw stoppedError();
        // A failed read-ahead is no answer to the engine: it fetches the range
        // itself on the next turn. On success the range is in the cache.
        if (fetch->error && !fetch->ahead)
            std::rethrow_exception(fetch->error);
    }
}

std::shared_ptr<RangeFetch> StreamProxyServer::_startFetch(const QString& key, qint64 first, qint64 last,
                                                           bool ahead) {
    auto fetch = std::make_shared<RangeFetch>(ahead);
    fetch->size = last - first + 1;
    _fetches.insert(key, fetch);
    _runFetch(fetch, key, first, last);
    return fetch;
}

QCoro::Task<void> StreamProxyServer::_runFetch(std::shared_ptr<RangeFetch> fetch, QString key, qint64 first,
                                               qint64 last) {
    QPointer<StreamProxyServer> self(this);
    QByteArray bytes;
    try {
        bytes = co_await _fetchUpstream(first, last, fetch.get());
    } catch (...) {
        fetch->error = std::current_exception();
    }
    if (self && _fetches.value(key) == fetch)
        _fetches.remove(key);
    if (!fetch->error) {
        if (!self || _stopped || fetch->cancelled) {
            zeroBuffer(bytes);
            fetch->error = std::make_exception_ptr(stoppedError());
        } else {
            _putCache(key, std::move(bytes));
            if (fetch->readAheadFrom >= 0)
                _readAhead(fetch->readAheadFrom);
        }
    }
    fetch->done = true;
    emit fetch->finished();
}

void StreamProxyServer::_readAhead(qint64 first) {
    if (_stopped || !_client || first >= _source.length)
        return;
    const qint64 last = std::min(first + kMaxRange, _source.length) - 1;
    const QString key = rangeKey(first, last);
    if (_cache.contains(key) || _fetches.contains(key))
        return;
    _cancelReadAhead(); // one range ahead at most
    _startFetch(key, first, last, true);
}

// Half of a range read ahead is in and the engine waits for it: the range after
// it is asked for now, so that the service prepares that answer while the rest
// of this one comes in. A range the engine had to fetch itself (its first, or
// the one after a seek) keeps the connection to itself: nothing is shown
// before all of it is in.
void StreamProxyServer::_askNextEarly(RangeFetch* fetch) {
    if (!fetch->ahead || fetch->readAheadFrom < 0 || fetch->nextAsked || fetch->received * 2 < fetch->size)
        return;
    fetch->nextAsked = true;
    _readAhead(fetch->readAheadFrom);
}

void StreamProxyServer::_cancelReadAhead() {
    QList<std::shared_ptr<RangeFetch>> dropped;
    for (auto it = _fetches.begin(); it != _fetches.end();) {
        if ((*it)->ahead && !(*it)->wanted) {
            dropped.append(*it);
            it = _fetches.erase(it);
        } else {
            ++it;
        }
    }
    // Aborting may resume the fetch at once; the map is settled by then.
    for (const auto& fetch : std::as_const(dropped)) {
        fetch->cancelled = true;
        if (fetch->reply)
            fetch->reply->abort();
    }
}

// Keeps the fetched buffer itself: callers are handed copies of it.
void StreamProxyServer::_putCache(const QString& key, QByteArray bytes) {
    if (_cache.contains(key)) {
        zeroBuffer(bytes);
        return;
    }
    _cache.insert(key, std::move(bytes));
    _cacheOrder.append(key);
    while (_cacheOrder.size() > kCacheRanges) {
        const QString oldest = _cacheOrder.takeFirst();
        zeroBuffer(_cache.value(oldest));
        _cache.remove(oldest);
    }
}

void StreamProxyServer::_wipeCache() {
    for (const QByteArray& bytes : std::as_const(_cache))
        zeroBuffer(bytes);
    _cache.clear();
    _cacheOrder.clear();
}

QList<QByteArray> StreamProxyServer::cachedBuffers() const {
    QList<QByteArray> out;
    for (const QString& key : _cacheOrder)
        out.append(_cache.value(key));
    return out;
}

qint64 StreamProxyServer::cachedBytes() const {
    qint64 total = 0;
    for (const QByteArray& bytes : _cache)
        total += bytes.size();
    return total;
}

} // namespace lms
