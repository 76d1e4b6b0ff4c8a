/*
 * Loads the PDF list of a purchased course while its section is shown, and opens or downloads one
 * of the listed documents. The setters for the course and the purchase, and the end of QML
 * construction, meet in _sync, which watches or unwatches the entry; the entry's signals return as
 * stateChanged, and the getters read the entry anew. Opening and downloading look the document up
 * in that same list by its id. A download runs as a coroutine that may outlive the model and
 * reports through notice().
 */
#include "pdfs/course_pdf_section_model.h"

#include "api/api_client.h"
#include "api/failure.h"
#include "api/lms_repository.h"
#include "full_pages.h"
#include "pdfs/pdf_download.h"
#include "pdfs/pdf_texts.h"
#include "providers.h"
#include "text/bidi_isolate.h"

#include <QDir>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcPdfSection, "lms.pdfs.section")

namespace lms {

CoursePdfSectionModel::CoursePdfSectionModel(QObject* parent) : QObject(parent), _entry(nullptr) {
    // Loading, error text and documents share one notify signal, so a change in the entry's state,
    // value or error has them read again together.
    connect(&_entry, &AsyncEntryBase::stateChanged, this, &CoursePdfSectionModel::stateChanged);
    connect(&_entry, &AsyncEntryBase::valueChanged, this, &CoursePdfSectionModel::stateChanged);
    connect(&_entry, &AsyncEntryBase::errorChanged, this, &CoursePdfSectionModel::stateChanged);
}

CoursePdfSectionModel::CoursePdfSectionModel(Providers& providers, QObject* parent)
    : CoursePdfSectionModel(parent) {
    _bind(&providers);
}

CoursePdfSectionModel::~CoursePdfSectionModel() {
    // Gives back the watch taken in _sync; a section that was not shown has none to give back.
    if (_watching)
        _entry.unwatch();
}

void CoursePdfSectionModel::classBegin() {
    // QML sets the properties between classBegin and componentComplete. Holding _sync back until
    // then starts one load with both the course and the purchase known. A model made in C++ skips
    // this, and its setters act at once.
    _complete = false;
    _bind(Providers::of(this));
}

void CoursePdfSectionModel::componentComplete() {
    _complete = true;
    _sync();
}

void CoursePdfSectionModel::_bind(Providers* providers) {
    // The first providers bound stay. Without any, _sync does nothing and no load starts.
    if (!providers || _providers)
        return;
    _providers = providers;
    _repository = providers->repositoryProvider();
    QPointer<CoursePdfSectionModel> self(this);
    _entry.setLoader([self]() -> QCoro::Task<QList<CoursePdfDoc>> {
        if (!self || !self->_repository)
            throw std::runtime_error("No service");
        // Read when the loader runs, not when it is set, so a reload after a course change asks
        // for the new course with the same loader.
        const qint64 courseId = self->_courseId;
        const QList<CoursePdfDoc> list = co_await self->_repository->coursePdfs(courseId);
        co_return list;
    });
}

void CoursePdfSectionModel::setCourseId(qint64 id) {
    if (_courseId == id)
        return;
    _courseId = id;
    emit paramsChanged();
    // Going from course 4 to course 5 leaves shown() true, so _sync sees nothing to change;
    // without this the entry would keep the documents of course 4.
    if (_watching) {
        _entry.invalidate();
    }
    _sync();
}

void CoursePdfSectionModel::setPurchased(bool purchased) {
    if (_purchased == purchased)
        return;
    _purchased = purchased;
    emit paramsChanged();
    _sync();
}

void CoursePdfSectionModel::setDownloadFolder(const QString& folder) {
    if (_downloadFolder == folder)
        return;
    _downloadFolder = folder;
    emit paramsChanged();
}

// Watched while the section is shown: the first watch loads, and a course
// that turns purchased while the page is open loads then.
void CoursePdfSectionModel::_sync() {
    if (!_complete || !_providers)
        return;
    // Acts on a difference between shown() and _watching alone, so repeated calls do not stack up
    // watches.
    if (shown() && !_watching) {
        _watching = true;
        _entry.watch();
    } else if (!shown() && _watching) {
        _watching = false;
        _entry.unwatch();
    }
}

QVariantMap CoursePdfSectionModel::texts() {
    const auto t = [](const char* utf8) { return QString::fromUtf8(utf8); };
    return {{QStringLiteral("heading"), t(PdfText::kSectionHeading)},
            {QStringLiteral("viewOnly"), t(PdfText::kViewOnlySubtitle)},
            {QStringLiteral("downloadable"), t(PdfText::kDownloadableSubtitle)},
            {QStringLiteral("viewTip"), t(PdfText::kViewTip)},
            {QStringLiteral("downloadTip"), t(PdfText::kDownloadTip)}};
}

bool CoursePdfSectionModel::loading() const {
    return _watching && _entry.loading();
}

QString CoursePdfSectionModel::errorText() const {
    // An error left from an earlier watch is not shown once the section is hidden.
    return _watching && _entry.hasError() ? _entry.errorMessage() : QString();
}

// Titles name files and fill the cards and the viewer's bar: without direction
// controls, which could show them in another order than they are written.
QList<CoursePdfDoc> CoursePdfSectionModel::documentList() const {
    // An error hides the list even when the entry still has a value.
    if (!_watching || !_entry.hasValue() || _entry.hasError())
        return {};
    // A copy, so the cleaned titles do not change the entry's own value.
    QList<CoursePdfDoc> list = _entry.value();
    for (CoursePdfDoc& d : list)
        d.title = withoutBidiControls(d.title);
    return list;
}

QVariantList CoursePdfSectionModel::documents() const {
    QVariantList out;
    for (const CoursePdfDoc& d : documentList())
        out << QVariantMap{{QStringLiteral("id"), d.id},
                           {QStringLiteral("title"), d.title},
                           {QStringLiteral("viewOnly"), d.isProtected}};
    return out;
}

std::optional<CoursePdfDoc> CoursePdfSectionModel::_find(qint64 pdfId) const {
    // Searches the list as shown: an id that is hidden, gone or behind an error is not found, and
    // the title found is already cleaned.
    for (const CoursePdfDoc& d : documentList())
        if (d.id == pdfId)
            return d;
    return std::nullopt;
}

void CoursePdfSectionModel::openViewer(qint64 pdfId) {
    const std::optional<CoursePdfDoc> doc = _find(pdfId);
    if (!doc || !_providers)
        return;
    _providers->fullPagesProvider()->push(QStringLiteral("pdfs/CoursePdfViewerPage"),
                                          {{QStringLiteral("courseId"), _courseId},
                                           {QStringLiteral("pdfId"), doc->id},
                                           {QStringLiteral("title"), doc->title},
                                           {QStringLiteral("viewOnly"), doc->isProtected}});
}

void CoursePdfSectionModel::download(qint64 pdfId) {
    // The task starts at once and runs on after its handle is dropped. The returned path is lost
    // here, so QML learns the outcome from notice().
    downloadTask(pdfId);
}

QCoro::Task<QString> CoursePdfSectionModel::downloadTask(qint64 pdfId) {
    const std::optional<CoursePdfDoc> doc = _find(pdfId);
    // A view-only document is never saved, whatever asks for it.
    if (!doc || doc->isProtected || _downloadingId != 0 || !_repository)
        co_return QString();
    QPointer<CoursePdfSectionModel> self(this);
    _downloadingId = pdfId;
    emit downloadChanged();

    const QString folder = _downloadFolder.isEmpty() ? pdfDownloadFolder() : _downloadFolder;
    const QString path = QDir(folder).filePath(pdfDownloadName(doc->title));
    // What the transfer needs is copied into locals before the first co_await, because the model
    // may be destroyed while waiting and its members must not be touched after that.
    const ApiClient* client = _providers->apiClientProvider();
    const QString baseUrl = client->baseUrl();
    const QList<QSslCertificate> extraCa = _providers->config().client.extraCaCertificates;
    const ApiPins pins(QUrl(_providers->config().client.baseUrl).host(), _providers->config().client.pins);
    QString outcome;
    QString notice;
    try {
        // Thrown inside the try, so a missing folder reaches the student as a notice like any
        // other failure.
        if (folder.isEmpty())
            throw Failure(QString::fromUtf8(PdfText::kNoFolder));
        const PdfDownloadLink link = co_await _repository->issuePdfDownload(_courseId, pdfId);
        const QString url = resolvePdfLink(link.url, baseUrl);
        if (url.isEmpty()) {
            qCWarning(lcPdfSection) << "refused download link" << link.url;
            throw Failure(QString::fromUtf8(PdfText::kBadLink));
        }
        co_await fetchToFile(url, path, extraCa, pins);
        outcome = path;
        // The isolate keeps the path in left-to-right order whatever the direction of the sentence
        // around it.
        notice = QString::fromUtf8(PdfText::kDownloadedPrefix) + ltrIsolate(QDir::toNativeSeparators(path));
    } catch (...) {
        notice = failureMessage(std::current_exception());
        qCWarning(lcPdfSection) << "download failed" << failureDescription(std::current_exception());
    }
    if (self) {
        // Cleared before the signals go out, so a handler may already start the next download.
        self->_downloadingId = 0;
        emit self->downloadChanged();
        emit self->notice(notice);
    }
    co_return outcome;
}

} // namespace lms
