/*
 * Downloads one picture per fetch call over a shared network manager. Signal handlers watch the
 * reply for a slow connection, an error status or too many bytes, note the cause in a local flag
 * and abort. Once the awaited reply has finished, the flags are checked first, then the status and
 * network error, and each problem is thrown as a Failure. shutdown aborts what is still running
 * and delivers the pending events by hand, so waiting fetch calls can end.
 */
#include "storage/picture_fetcher.h"

#include "api/failure.h"
#include "api/tls_profile.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace lms {

PictureFetcher::PictureFetcher(ApiPins pins, QList<QSslCertificate> extraCaCertificates, Limits limits,
                               QObject* parent)
    : QObject(parent), _pins(std::move(pins)), _extraCa(std::move(extraCaCertificates)), _limits(limits) {}

// Runs while the members still exist, so resumed downloads finish before _manager is destroyed.
PictureFetcher::~PictureFetcher() {
    shutdown();
}

void PictureFetcher::shutdown() {
    // Guarded pointers, because delivering events for one reply resumes other code, which may
    // delete further replies in this list.
    QList<QPointer<QNetworkReply>> live;
    for (QNetworkReply* reply : _manager.findChildren<QNetworkReply*>())
        live.append(reply);
    for (const QPointer<QNetworkReply>& reply : live) {
        if (!reply || reply->isFinished())
            continue;
        reply->abort();
        // There may be no event loop left to resume the waiting download.
        QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    }
    // Carries out the deleteLater calls of the downloads that just ended, which otherwise wait for
    // an event loop.
    if (!live.isEmpty())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QCoro::Task<QByteArray> PictureFetcher::fetch(QString address) {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && !(_limits.allowPlainHttp && scheme == QLatin1String("http")))
        throw Failure(QStringLiteral("not an https address"));
    QNetworkRequest request{url};
    request.setRawHeader("accept", "image/*,*/*");
    // Pictures come rarely and in bursts: no idle connection is kept for them.
    request.setRawHeader("connection", "close");
    // Restarts whenever bytes move, so a slow but steady download may take longer than this in
    // total.
    request.setTransferTimeout(int(_limits.transfer.count()));
    request.setSslConfiguration(clientTlsConfiguration(_extraCa));
    QNetworkReply* reply = _manager.get(request);
    // Deleted later: the reply is still emitting "finished" when this coroutine resumes.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply,
                                                                         [](QNetworkReply* r) { r->deleteLater(); });
    _pins.guard(reply);

    // The handlers below write these by reference; they live in the coroutine frame and so last
    // across the co_await.
    bool timedOut = false;
    bool tooLarge = false;
    int refusedStatus = 0;
    QByteArray body;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    // Either signal shows that the connection is up; from then on only the transfer timeout
    // applies.
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
    const qint64 maxBytes = _limits.maxBytes;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &tooLarge, &refusedStatus, maxBytes] {
        // An error body is not a picture: whatever its size, it is not read.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() >= 400) {
            refusedStatus = status.toInt();
            reply->abort();
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses a declared size before the body is read: with the default limit of 10485760
        // bytes, 10485761 is too large. A reply without a length is caught while reading.
        if (length.isValid() && length.toLongLong() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &body, &tooLarge, &refusedStatus, maxBytes] {
        // After an abort, bytes still arriving are of no use.
        if (tooLarge || refusedStatus)
            return;
        body += reply->readAll();
        if (body.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    connectTimer.start(_limits.connect);

    co_await reply;
    connectTimer.stop();

    // The flags come first because an abort looks the same whatever its cause: the reply reports
    // just a cancelled operation.
    if (timedOut)
        throw Failure(QStringLiteral("connection timed out"));
    if (tooLarge)
        throw Failure(QStringLiteral("too large"));
    if (refusedStatus)
        throw Failure(QStringLiteral("HTTP %1").arg(refusedStatus));
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came, as when a host is not found. Cancellation is tested as
    // well, since a reply aborted halfway may already carry status 200.
    if (!statusValue.isValid() || reply->error() == QNetworkReply::OperationCanceledError)
        throw Failure(reply->errorString());
    const int status = statusValue.toInt();
    if (status < 200 || status > 299)
        throw Failure(QStringLiteral("HTTP %1").arg(status));
    // A connection lost in mid-body still has a 2xx status; this keeps a partial picture from
    // being returned.
    if (reply->error() != QNetworkReply::NoError)
        throw Failure(reply->errorString());
    // Picks up what was buffered after the last readyRead.
    body += reply->readAll();
    if (body.isEmpty())
        throw Failure(QStringLiteral("empty body"));
    co_return body;
}

} // namespace lms
