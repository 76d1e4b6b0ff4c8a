/*
 * Serves pictures from memory, then from disk, then from a download, with the digest of a
 * normalised address as map key and file name. getOrFetch goes through read and falls back to
 * runFetch, which stores the bytes through writeKey before it wakes the callers. Concurrent
 * callers for one key share a Pending held in a map; taking it out of the map detaches the running
 * work, which still answers those already waiting. Disk access is synchronous on the calling
 * thread, and no state is locked. On a folder without the current marker, ensureSchema wipes what
 * is there, so await it before storing anything.
 */
#include "storage/media_cache_store.h"

#include "api/failure.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <coroutine>
#include <exception>
#include <list>
#include <vector>

namespace lms {

// One pending result that any number of coroutines may wait for.
template <typename T> struct MediaCacheStore::Pending {
    // Set before any waiter resumes, so a coroutine that awaits this result later goes straight on
    // instead of joining a list nobody will run again.
    bool done = false;
    // Set before finish() unless error is set; await_resume reads it without a further check.
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // Resumes the waiters inline, in the order they arrived, so value or error must be in place
    // before the call. The handles are moved out first, so the loop does not depend on the member
    // while resumed code runs.
    void finish() {
        done = true;
        const auto resumeThese = std::move(waiters);
        waiters.clear();
        for (const std::coroutine_handle<> h : resumeThese)
            h.resume();
    }

    // Shares ownership of the result, so it outlives its map entry when invalidate or clearAll
    // drops that entry during the wait.
    struct Awaiter {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> h) { pending->waiters.push_back(h); }
        T await_resume() const {
            if (pending->error)
                std::rethrow_exception(pending->error);
            // Copies rather than moves, because other waiters read the same value.
            return *pending->value;
        }
    };
};

// memory and recency hold the same keys at all times: a change to one needs the same change to the
// other. diskReads and fetches hold only work in progress.
struct MediaCacheStore::Private {
    QString supportFolder;
    QHash<QString, QByteArray> memory;
    std::list<QString> recency; // least recently used first
    QHash<QString, std::shared_ptr<Pending<std::optional<QByteArray>>>> diskReads;
    QHash<QString, std::shared_ptr<Pending<QByteArray>>> fetches;
    // Null until the first ensureSchema, then kept, which is what limits the check to one per
    // store.
    std::shared_ptr<Pending<bool>> schemaCheck;
};

namespace {

// Must be lower case: parameter names are lowered before the lookup, so "Expires" matches as well.
const QStringList kVolatileParams = {QStringLiteral("e"), QStringLiteral("s"), QStringLiteral("expires"),
                                     QStringLiteral("signature"), QStringLiteral("token")};

int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    // No known default, so an explicit port of such a scheme stays in the key.
    return -1;
}

QString decodeComponent(const QString& encoded) {
    QByteArray bytes = encoded.toUtf8();
    // Has to come before percent-decoding, or an encoded plus would turn into a space too:
    // "a+b%2Bc" becomes "a b+c".
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

struct QueryParam {
    QString name;     // decoded
    QString rawName;  // as written
    QString rawValue; // as written; null when the parameter has no "="
};

// Parameters in order of first occurrence; a repeated name keeps its last value.
std::vector<QueryParam> queryParams(const QUrl& url) {
    std::vector<QueryParam> params;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        QueryParam p;
        p.rawName = eq < 0 ? piece : piece.left(eq);
        p.rawValue = eq < 0 ? QString() : piece.mid(eq + 1);
        p.name = decodeComponent(p.rawName);
        bool replaced = false;
        // Names are compared decoded, so "%61=3" replaces the value of an earlier "a=1". The first
        // position and spelling stay: "a=1&b=2&a=3" gives a=3, then b=2.
        for (QueryParam& existing : params) {
            if (existing.name == p.name) {
                existing.rawValue = p.rawValue;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            params.push_back(p);
    }
    return params;
}

std::optional<QByteArray> readEntryFile(const QString& path) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // An empty file counts as a miss, so the picture is fetched again instead of being served as
    // zero bytes.
    if (file.error() != QFileDevice::NoError || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// Owner-only, like the JSON caches: what the student looks at is nobody else's business.
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes to a temporary file that commit() renames over the target, so a failure on the way leaves
// the previous file untouched. The mode is narrowed before the first byte is written.
bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The new copy would take the old file's mode, or the umask's.
    if (!file.setPermissions(kOwnerOnly) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A folder left by an older version is made owner-only too.
bool makeOwnerFolder(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    // A folder needs the execute bit for its files to be reached. A failure here is ignored; only
    // a folder that can't be created makes the result false.
    QFile::setPermissions(path, kOwnerOnly | QFileDevice::ExeOwner);
    return true;
}

} // namespace

MediaCacheStore::MediaCacheStore(QString supportFolder, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->supportFolder = std::move(supportFolder);
}

MediaCacheStore::~MediaCacheStore() = default;

MediaCacheStore& MediaCacheStore::instance() {
    static MediaCacheStore* store = new MediaCacheStore(defaultSupportFolder()); // lives for the process
    return *store;
}

QString MediaCacheStore::defaultSupportFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Brings addresses of the same picture to one text. Anything that does not parse as an absolute
// URL is only trimmed and serves as its own key.
QString MediaCacheStore::normalisedAddress(const QString& address) {
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.isRelative())
        return trimmed;

    const std::vector<QueryParam> params = queryParams(url);
    auto valueOf = [&](const QString& name) -> QString {
        for (const QueryParam& p : params) {
            if (p.name == name)
                return p.rawValue.isNull() ? QString() : decodeComponent(p.rawValue);
        }
        return {};
    };

    // Signed picture links name the file by "p" (and its version by "v").
    const QString p = valueOf(QStringLiteral("p"));
    // With "p" present the rest of the query is ignored: "?p=7&v=2&e=99" ends in "|p=7|v=2",
    // whatever "e" says. A missing "v" leaves an empty version.
    if (!p.isEmpty()) {
        QString origin = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
        // An https address with port 443 shares its key with one that names no port, while 8443
        // stays part of the key.
        if (url.port() != -1 && url.port() != defaultPort(url.scheme()))
            origin += QLatin1Char(':') + QString::number(url.port());
        return origin + url.path(QUrl::FullyEncoded) + QStringLiteral("|p=") + p + QStringLiteral("|v=") +
               valueOf(QStringLiteral("v"));
    }

    QStringList kept;
    for (const QueryParam& param : params) {
        if (kVolatileParams.contains(param.name.toLower()))
            continue;
        // The raw spelling is put back, so nothing is encoded twice, and a bare "a" stays distinct
        // from "a=".
        kept.append(param.rawValue.isNull() ? param.rawName
                                            : param.rawName + QLatin1Char('=') + param.rawValue);
    }
    QUrl rewritten = url;
    rewritten.setQuery(kept.isEmpty() ? QString() : kept.join(QLatin1Char('&')), QUrl::StrictMode);
    return rewritten.toString(QUrl::FullyEncoded);
}

QString MediaCacheStore::cacheKey(const QString& address) {
    return QString::fromLatin1(
        QCryptographicHash::hash(normalisedAddress(address).toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString MediaCacheStore::cacheFolder() const {
    return QDir(d->supportFolder).filePath(QStringLiteral("media_cache"));
}

// The marker lies beside the cache folder, not in it, so clearAll leaves it alone. Its name
// carries the version: raising kSchemaVersion makes the marker absent and triggers one wipe.
QString MediaCacheStore::schemaMarkerPath() const {
    return QDir(d->supportFolder).filePath(QStringLiteral("media_cache_schema_v%1").arg(kSchemaVersion));
}

QString MediaCacheStore::entryPath(const QString& key) {
    return QDir(cacheFolder()).filePath(key);
}

int MediaCacheStore::memoryCount() const {
    return int(d->memory.size());
}

bool MediaCacheStore::inMemory(const QString& address) const {
    return d->memory.contains(cacheKey(address));
}

// Removing the key before appending it keeps it single in recency. With 128 entries held, a new
// key evicts the one at the front; storing a known key evicts nothing.
void MediaCacheStore::remember(const QString& key, const QByteArray& bytes) {
    d->memory.insert(key, bytes);
    d->recency.remove(key);
    d->recency.push_back(key);
    while (d->recency.size() > size_t(kMemoryEntries)) {
        d->memory.remove(d->recency.front());
        d->recency.pop_front();
    }
}

std::optional<QByteArray> MediaCacheStore::readMemory(const QString& address) {
    const QString key = cacheKey(address);
    const auto it = d->memory.constFind(key);
    if (it == d->memory.constEnd())
        return std::nullopt;
    d->recency.remove(key);
    d->recency.push_back(key);
    return it.value();
}

QCoro::Task<std::optional<QByteArray>> MediaCacheStore::read(QString address) {
    const QString key = cacheKey(address);
    if (const std::optional<QByteArray> hit = readMemory(address); hit && !hit->isEmpty())
        co_return hit;
    std::shared_ptr<Pending<std::optional<QByteArray>>> pending = d->diskReads.value(key);
    if (!pending) {
        pending = std::make_shared<Pending<std::optional<QByteArray>>>();
        // Registered before the coroutine starts, so later callers find it and join.
        d->diskReads.insert(key, pending);
        // The lambda takes parameters instead of captures: they are copied into the coroutine
        // frame, while captures would vanish with the temporary lambda at the first suspension.
        [](QPointer<MediaCacheStore> self, QString key,
           std::shared_ptr<Pending<std::optional<QByteArray>>> pending) -> QCoro::Task<> {
            // Let every view created in this turn join the same read.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            std::optional<QByteArray> bytes;
            // The store may be destroyed during the sleep. The waiters are then still resumed,
            // with a miss.
            if (self) {
                bytes = readEntryFile(self->entryPath(key));
                if (bytes)
                    self->remember(key, *bytes);
                // After an invalidate, a newer read may be registered under this key; the
                // comparison keeps this one from removing it.
                if (self->d->diskReads.value(key) == pending)
                    self->d->diskReads.remove(key);
            }
            // A miss is stored as a set outer optional around an empty inner one, so await_resume
            // has a value to return.
            pending->value = std::move(bytes);
            pending->finish();
        }(this, key, pending);
    }
    // A named awaiter: GCC 12 destroys temporary awaiters with members twice.
    typename Pending<std::optional<QByteArray>>::Awaiter waitForRead{pending};
    co_return co_await waitForRead;
}

// Empty bytes are ignored and leave an existing entry as it is.
QCoro::Task<> MediaCacheStore::write(QString address, QByteArray bytes) {
    if (bytes.isEmpty())
        co_return;
    co_await writeKey(cacheKey(address), std::move(bytes));
}

QCoro::Task<> MediaCacheStore::writeKey(QString key, QByteArray bytes) {
    remember(key, bytes);
    // Without the file the entry still serves from memory.
    if (makeOwnerFolder(cacheFolder()))
        writeWholeFile(entryPath(key), bytes);
    co_return;
}

QCoro::Task<QByteArray> MediaCacheStore::getOrFetch(QString address, FetchAction fetch) {
    QPointer<MediaCacheStore> self(this);
    std::optional<QByteArray> cached = co_await read(address);
    if (cached && !cached->isEmpty())
        co_return std::move(*cached);
    // A store that went during the disk read (its container taken down) has nothing to join.
    if (!self)
        throw Failure(QStringLiteral("media cache closed"));
    const QString key = cacheKey(address);
    std::shared_ptr<Pending<QByteArray>> pending = d->fetches.value(key);
    if (!pending) {
        pending = std::make_shared<Pending<QByteArray>>();
        // Must come before runFetch, which compares the map entry with its own pending to learn
        // whether the download is still current. Callers that join later have their own fetch
        // action dropped unused.
        d->fetches.insert(key, pending);
        runFetch(key, std::move(fetch), pending);
    }
    // From here only the shared result is used, so the store may go away during the wait.
    typename Pending<QByteArray>::Awaiter waitForFetch{pending};
    co_return co_await waitForFetch;
}

QCoro::Task<> MediaCacheStore::runFetch(QString key, FetchAction fetch,
                                        std::shared_ptr<Pending<QByteArray>> pending) {
    QPointer<MediaCacheStore> self(this);
    try {
        QByteArray bytes = co_await fetch();
        if (bytes.isEmpty())
            throw Failure(QStringLiteral("empty media response"));
        // An invalidate or clearAll while downloading means these bytes may be stale.
        if (self && self->d->fetches.value(key) == pending)
            co_await self->writeKey(key, bytes);
        // Waiters get the downloaded bytes even when they were not stored.
        pending->value = std::move(bytes);
    } catch (...) {
        // Kept for the waiters, each of which has it rethrown. Failures are not cached, so the
        // next call downloads again.
        pending->error = std::current_exception();
    }
    // Done before finish(), so a waiter that retries at once starts a new download instead of
    // joining the finished one.
    if (self && self->d->fetches.value(key) == pending)
        self->d->fetches.remove(key);
    pending->finish();
}

// A download in progress is not stopped: its callers still get their bytes, but runFetch no longer
// stores them, and a new getOrFetch starts afresh.
void MediaCacheStore::invalidate(const QString& address) {
    const QString key = cacheKey(address);
    d->memory.remove(key);
    d->recency.remove(key);
    d->diskReads.remove(key);
    d->fetches.remove(key);
    QFile::remove(entryPath(key));
}

void MediaCacheStore::clearAll() {
    d->memory.clear();
    d->recency.clear();
    d->diskReads.clear();
    d->fetches.clear();
    QDir(cacheFolder()).removeRecursively();
}

QCoro::Task<> MediaCacheStore::ensureSchema() {
    if (!d->schemaCheck) {
        // Assigned before runSchemaCheck, which takes its own copy from the member.
        d->schemaCheck = std::make_shared<Pending<bool>>();
        runSchemaCheck();
    }
    typename Pending<bool>::Awaiter waitForCheck{d->schemaCheck};
    co_await waitForCheck;
}

QCoro::Task<> MediaCacheStore::runSchemaCheck() {
    const std::shared_ptr<Pending<bool>> check = d->schemaCheck;
    const QString marker = schemaMarkerPath();
    if (!QFile::exists(marker)) {
        clearAll();
        // Written after the wipe: if the process stops in between, the marker is still absent and
        // the next run wipes again.
        if (QDir().mkpath(d->supportFolder))
            writeWholeFile(marker, QByteArray::number(kSchemaVersion));
    }
    check->value = true;
    check->finish();
    co_return;
}

} // namespace lms
