#include "remote_image_source.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>

namespace lms {

namespace {
RemoteImageSource* g_source = nullptr;
} // namespace

RemoteImageSource* RemoteImageSource::instance() {
    if (g_source)
        return g_source;
    static MemoryImageSource* builtIn = new MemoryImageSource();
    return builtIn;
}

void RemoteImageSource::setInstance(RemoteImageSource* source) {
    g_source = source;
}

QCoro::Task<PictureDownload> downloadPicture(QString address) {
    const QUrl url(address.trimmed());
    if (!url.isValid() || url.scheme().isEmpty())
        co_return PictureDownload{{}, QStringLiteral("invalid address")};
    // A client per download, closed afterwards: no idle connections are kept.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setRawHeader("accept", "image/*,*/*");
    request.setTransferTimeout(20000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    co_await qCoro(reply.get()).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    PictureDownload result;
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        result.error = reply->errorString();
    } else if (status < 200 || status > 299) {
        result.error = QStringLiteral("HTTP %1").arg(status);
    } else {
        result.bytes = reply->readAll();
        if (result.bytes.isEmpty())
            result.error = QStringLiteral("empty body");
    }
    co_return result;
}

MemoryImageSource::MemoryImageSource(QObject* parent) : QObject(parent) {}

QByteArray MemoryImageSource::readMemory(const QString& address) {
    const auto it = _memory.constFind(address.trimmed());
    if (it == _memory.constEnd())
        return {};
    _recency.removeOne(it.key());
    _recency.append(it.key());
    return it.value();
}

void MemoryImageSource::_remember(const QString& address, const QByteArray& bytes) {
    _memory.insert(address, bytes);
    _recency.removeOne(address);
    _recency.append(address);
    while (_recency.size() > kMaxEntries)
        _memory.remove(_recency.takeFirst());
}

QCoro::Task<QByteArray> MemoryImageSource::load(const QString& address) {
    const QString key = address.trimmed();
    const QByteArray known = readMemory(key);
    if (!known.isEmpty())
        co_return known;
    if (_inFlight.contains(key)) {
        // Share the download that is already running for this address.
        QPointer<MemoryImageSource> self(this);
        for (;;) {
            const auto [doneAddress, bytes] = co_await qCoro(this, &MemoryImageSource::fetched);
            if (doneAddress == key)
                co_return bytes;
            if (!self)
                co_return QByteArray();
        }
    }
    _inFlight.insert(key, true);
    QPointer<MemoryImageSource> self(this);
    const PictureDownload download = co_await downloadPicture(key);
    if (!self)
        co_return download.bytes;
    _inFlight.remove(key);
    if (!download.bytes.isEmpty())
        _remember(key, download.bytes);
    emit fetched(key, download.bytes);
    co_return download.bytes;
}

} // namespace lms
