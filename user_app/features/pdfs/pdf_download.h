#pragma once

#include "api/api_pins.h"

#include <QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace lms {

// Where a downloaded PDF goes: the Downloads folder, or the documents folder
// when the platform reports none. Empty when neither is known.
QString pdfDownloadFolder(const QString& downloads, const QString& documents);
QString pdfDownloadFolder();

// The file name a document of this title is saved under: its title without
// direction controls, in the saved-name rule of CoursePdfDoc, shortened to
// kMostFileNameBytes keeping ".pdf".
QString pdfDownloadName(const QString& title);

// The address a download link points at: a relative link is put under the
// service's base URL. Empty for a link that is not an https address (files
// are fetched only over TLS).
QString resolvePdfLink(const QString& link, const QString& baseUrl);

// Fetches `url` with a client of its own (no session headers) into `path`:
// the bytes go to a temporary file beside it as they arrive, which replaces
// `path` only once the whole answer is in. Throws ApiError for a transfer or
// HTTP failure and Failure when the file cannot be written.
QCoro::Task<> fetchToFile(QString url, QString path, QList<QSslCertificate> extraCaCertificates, ApiPins pins = {});

} // namespace lms
