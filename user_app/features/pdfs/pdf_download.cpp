#include "pdfs/pdf_download.h"

#include "api/api_error.h"
#include "api/failure.h"
#include "api/tls_profile.h"
#include "pdfs/pdf_texts.h"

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

constexpr int kTransferTimeoutMs = 60000;

ApiResponse responseOf(QNetworkReply* reply, int status) {
    ApiResponse r;
    r.status = status;
    r.bytes = reply->readAll();
    r.json = nlohmann::ordered_json::parse(r.bytes.constBegin(), r.bytes.constEnd(), nullptr, false);
    if (r.json.is_discarded())
        r.json = r.bytes.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.bytes.toStdString());
    return r;
}

} // namespace

QString pdfDownloadFolder(const QString& downloads, const QString& documents) {
    return downloads.isEmpty() ? documents : downloads;
}

QString pdfDownloadFolder() {
    return pdfDownloadFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString resolvePdfLink(const QString& link, const QString& baseUrl) {
    QString address = link.trimmed();
    if (!address.startsWith(QLatin1String("http"))) {
        if (!address.startsWith(u'/'))
            address.prepend(u'/');
        QString base = baseUrl;
        while (base.endsWith(u'/'))
            base.chop(1);
        address.prepend(base);
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<> fetchToFile(QString url, QString path, QList<QSslCertificate> extraCaCertificates, ApiPins pins) {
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
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPdfDownload) << "cannot open" << path << file.errorString();
        throw Failure(QString::fromUtf8(PdfText::kCannotSave));
    }

    QNetworkReply* reply = manager->get(request);
    pins.guard(reply);
    bool writeFailed = false;
    bool okStatus = false;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &okStatus] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        okStatus = status >= 200 && status <= 299;
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &file, &writeFailed, &okStatus] {
        // An error body stays in the reply for the message.
        if (!okStatus || writeFailed)
            return;
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    co_await reply;

    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (writeFailed) {
        file.cancelWriting();
        qCWarning(lcPdfDownload) << "write failed" << path << file.errorString();
        throw Failure(QString::fromUtf8(PdfText::kCannotSave));
    }
    if (reply->error() != QNetworkReply::NoError && !(statusValue.isValid() && !okStatus)) {
        file.cancelWriting();
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                              reply->error() == QNetworkReply::TimeoutError;
        qCWarning(lcPdfDownload) << "download failed" << reply->errorString();
        throw ApiError(timedOut ? ApiErrorKind::ReceiveTimeout : ApiErrorKind::ConnectionFailure, forError,
                       reply->errorString(), {ApiErrorCause::Type::Transport, reply->errorString()});
    }
    const int status = statusValue.toInt();
    if (!okStatus) {
        file.cancelWriting();
        qCWarning(lcPdfDownload) << "download refused with status" << status;
        throw ApiError(ApiErrorKind::BadStatus, forError, QStringLiteral("HTTP %1").arg(status), {},
                       responseOf(reply, status));
    }
    const QByteArray rest = reply->readAll();
    if (file.write(rest) != rest.size() || file.size() == 0 || !file.commit()) {
        file.cancelWriting();
        qCWarning(lcPdfDownload) << "cannot finish" << path << file.errorString();
        throw Failure(file.size() == 0 ? QString::fromUtf8(PdfText::kEmptyFile)
                                       : QString::fromUtf8(PdfText::kCannotSave));
    }
}

} // namespace lms
