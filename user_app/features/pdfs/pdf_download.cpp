/*
 * Chooses the folder and file name for a downloaded PDF, turns the service's link into an https
 * address, and streams that address to disk. In fetchToFile the reply's signals fill local flags
 * and buffers while the coroutine waits; the outcome is judged after the reply ends, in a fixed
 * order: write failure, status, transport error, empty file, commit. A normal return means the
 * file is in place; the failures found on the way are thrown.
 */
#include "pdfs/pdf_download.h"

#include "api/api_error.h"
#include "api/failure.h"
#include "api/http_exchange.h"
#include "api/json_shape_guard.h"
#include "api/reply_failure.h"
#include "api/tls_profile.h"
#include "models/course_pdf.h"
#include "pdfs/pdf_texts.h"
#include "text/bidi_isolate.h"
#include "text/file_names.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

Q_LOGGING_CATEGORY(lcPdfDownload, "lms.pdfs.download")

namespace lms {

namespace {

// Counts time without any bytes moving, not the whole transfer, so a large file on a slow line may
// take longer than a minute.
constexpr int kTransferTimeoutMs = 60000;

// The error answer as far as it was read: no document when it was cut short.
ApiResponse responseOf(int status, QByteArray body, bool cut) {
    ApiResponse r;
    r.status = status;
    // Decoded before the body is moved away below. A body that was cut or does not fit the guard
    // gives empty JSON, while its raw bytes are still kept.
    r.json = cut || !JsonShapeGuard::fits(body) ? nlohmann::ordered_json() : HttpExchange::decodeBody(body);
    r.bytes = std::move(body);
    return r;
}

} // namespace

QString pdfDownloadFolder(const QString& downloads, const QString& documents) {
    // Empty when both are empty; the section model reports that as having no folder.
    return downloads.isEmpty() ? documents : downloads;
}

QString pdfDownloadFolder() {
    return pdfDownloadFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString pdfDownloadName(const QString& title) {
    CoursePdfDoc doc;
    doc.title = withoutBidiControls(title);
    return fitFileName(doc.downloadFileName());
}

QString resolvePdfLink(const QString& link, const QString& baseUrl) {
    QString address = link.trimmed();
    // The link "files/a.pdf" with a base ending in two slashes gains a leading slash while the
    // base loses both of its own, so exactly one stands between them.
    if (!address.startsWith(QLatin1String("http"))) {
        if (!address.startsWith(u'/'))
            address.prepend(u'/');
        QString base = baseUrl;
        while (base.endsWith(u'/'))
            base.chop(1);
        address.prepend(base);
    }
    const QUrl url(address, QUrl::StrictMode);
    // A plain http link passes the prefix test above and is refused here. The empty result tells
    // the caller not to fetch.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<> fetchToFile(QString url, QString path, QList<QSslCertificate> extraCaCertificates, ApiPins pins) {
    // Errors carry the path alone, without the link's query.
    const ApiRequest forError = ApiRequest::get(QUrl(url).path());
    // Deleted later: the reply is still emitting "finished" when this coroutine resumes.
    const std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> manager(
        new QNetworkAccessManager, [](QNetworkAccessManager* m) { m->deleteLater(); });
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("accept", "application/pdf,*/*");
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setSslConfiguration(clientTlsConfiguration(extraCaCertificates));

    // The bytes land in a temporary file beside the target; a failure
    // discards it and leaves whatever file was there before.
    QSaveFile file(path);
    // Opened before the request is sent, so a folder that cannot be written to costs no transfer.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPdfDownload) << "cannot open" << path << file.errorString();
        throw Failure(QString::fromUtf8(PdfText::kCannotSave));
    }

    QNetworkReply* reply = manager->get(request);
    // Attached before the first co_await, while the reply has had no chance to deliver its
    // signals.
    pins.guard(reply);
    bool writeFailed = false;
    bool okStatus = false;
    // An error answer is kept up to the service client's limit for its
    // message; past it the transfer is abandoned and the status speaks alone.
    QByteArray errorBody;
    bool errorBodyCut = false;
    // The headers arrive before the body, so okStatus is settled when take first has to choose
    // between the file and the error buffer.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &okStatus] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        okStatus = status >= 200 && status <= 299;
    });
    const auto take = [reply, &file, &writeFailed, &okStatus, &errorBody, &errorBodyCut] {
        // abort() ends the reply and take runs once more after the wait; this stops it from adding
        // to a body already cut or a file already failed.
        if (writeFailed || errorBodyCut)
            return;
        const QByteArray chunk = reply->readAll();
        if (!okStatus) {
            errorBody += chunk;
            // A body of exactly the limit is kept whole; one byte more cuts it.
            if (errorBody.size() > HttpExchange::kMostErrorBody) {
                errorBodyCut = true;
                errorBody.truncate(HttpExchange::kMostErrorBody);
                reply->abort();
            }
        } else if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    co_await reply;
    // Collects bytes that came with the end of the reply and were not yet read.
    take();

    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Asked first, because the abort after a failed write also leaves an error on the reply, which
    // would hide the real cause.
    if (writeFailed) {
        file.cancelWriting();
        qCWarning(lcPdfDownload) << "write failed" << path << file.errorString();
        throw Failure(QString::fromUtf8(PdfText::kCannotSave));
    }
    const int status = statusValue.toInt();
    // Before reply->error() for the same reason: a 404 sets that too, and the status says more.
    // Without a valid status no answer came, and the transport error below speaks.
    if (statusValue.isValid() && !okStatus) {
        file.cancelWriting();
        qCWarning(lcPdfDownload) << "download refused with status" << status << (errorBodyCut ? "(body cut)" : "");
        throw ApiError(ApiErrorKind::BadStatus, forError, sentenceForStatus(status),
                       {ApiErrorCause::Type::None, QStringLiteral("HTTP %1").arg(status)},
                       responseOf(status, std::move(errorBody), errorBodyCut));
    }
    // A 200 whose connection breaks midway ends here, with just a part of the document in the
    // temporary file.
    if (reply->error() != QNetworkReply::NoError) {
        file.cancelWriting();
        qCWarning(lcPdfDownload) << "download failed" << reply->errorString()
                                 << (ApiPins::rejected(reply) ? "(certificate not pinned)" : "");
        throw replyFailure(reply, forError);
    }
    // Measured before the commit: a file that cannot be committed is not an empty one.
    const qint64 written = file.size();
    // Committing would replace an earlier good copy with an empty file.
    if (written == 0) {
        file.cancelWriting();
        throw Failure(QString::fromUtf8(PdfText::kEmptyFile));
    }
    if (!file.commit()) {
        qCWarning(lcPdfDownload) << "cannot finish" << path << file.errorString();
        throw Failure(QString::fromUtf8(PdfText::kCannotSave));
    }
}

} // namespace lms
