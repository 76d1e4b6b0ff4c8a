/*
 * Loads one course PDF into memory and keeps the page, zoom and jump dialog state for a view that
 * draws it. start() fetches the bytes, a PdfMemoryDocument is built from them, and _documentLoaded
 * publishes either the page count or an error. From then on ready() gates paging, zooming and
 * keys. Page state flows both ways: the view reports through viewReady and viewPageChanged, while
 * keys and the dialog go through _goTo, which asks the view to move by signal. Course and PDF ids
 * must be set before start(), since changing them later does not reload.
 */
#include "pdfs/course_pdf_viewer_model.h"

#include "api/lms_repository.h"
#include "async_entry.h"
#include "pdfs/pdf_memory_document.h"
#include "pdfs/pdf_texts.h"
#include "providers.h"
#include "text/bidi_isolate.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPdfViewer, "lms.pdfs.viewer")

namespace lms {

CoursePdfViewerModel::CoursePdfViewerModel(QObject* parent) : QObject(parent) {}

CoursePdfViewerModel::CoursePdfViewerModel(Providers& providers, QObject* parent) : QObject(parent) {
    _bind(&providers);
}

CoursePdfViewerModel::~CoursePdfViewerModel() = default;

void CoursePdfViewerModel::classBegin() {
    _bind(Providers::of(this));
}

void CoursePdfViewerModel::_bind(Providers* providers) {
    if (providers && !_repository)
        _repository = providers->repositoryProvider();
}

void CoursePdfViewerModel::setCourseId(qint64 id) {
    if (_courseId == id)
        return;
    _courseId = id;
    emit paramsChanged();
}

void CoursePdfViewerModel::setPdfId(qint64 id) {
    if (_pdfId == id)
        return;
    _pdfId = id;
    emit paramsChanged();
}

// Course 12 with PDF 5 gives "course_12_pdf_5", used as the document's name and in the log.
QString CoursePdfViewerModel::documentName() const {
    return QStringLiteral("course_%1_pdf_%2").arg(_courseId).arg(_pdfId);
}

// Finished loading is not enough: a failed fetch or a refused file also ends loading, so the error
// text and the document are checked too.
bool CoursePdfViewerModel::ready() const {
    return !_loading && _errorText.isEmpty() && _document && _document->isReady();
}

QString CoursePdfViewerModel::pageIndicator() const {
    if (_pageCount <= 0)
        return QStringLiteral("—");
    // Isolated as left-to-right so that "3 / 12" is not reordered inside right-to-left text.
    return ltrIsolate(QStringLiteral("%1 / %2").arg(_currentPage).arg(_pageCount));
}

QVariantMap CoursePdfViewerModel::texts() {
    const auto t = [](const char* utf8) { return QString::fromUtf8(utf8); };
    return {{QStringLiteral("zoomOut"), t(PdfText::kZoomOutTip)},  {QStringLiteral("zoomIn"), t(PdfText::kZoomInTip)},
            {QStringLiteral("previous"), t(PdfText::kPreviousTip)}, {QStringLiteral("next"), t(PdfText::kNextTip)},
            {QStringLiteral("jump"), t(PdfText::kJumpTip)},         {QStringLiteral("back"), t(PdfText::kBackTip)},
            {QStringLiteral("jumpTitle"), t(PdfText::kJumpTitle)},  {QStringLiteral("cancel"), t(PdfText::kCancel)},
            {QStringLiteral("go"), t(PdfText::kGo)}};
}

const QList<qreal>& CoursePdfViewerModel::zoomLevels() {
    // Must stay in ascending order: zoomIn takes the first larger level, zoomOut walks from the
    // end, and the canZoom checks read the two ends.
    static const QList<qreal> levels = {0.5, 0.67, 0.75, 0.85, 1.0, 1.15, 1.3, 1.5, 1.75, 2.0, 2.5, 3.0};
    return levels;
}

bool CoursePdfViewerModel::canZoomIn() const {
    return _zoom < zoomLevels().last() - 1e-6;
}

bool CoursePdfViewerModel::canZoomOut() const {
    return _zoom > zoomLevels().first() + 1e-6;
}

void CoursePdfViewerModel::zoomIn() {
    if (!ready())
        return;
    for (const qreal level : zoomLevels())
        if (level > _zoom + 1e-6) {
            _zoom = level;
            emit zoomChanged();
            return;
        }
}

void CoursePdfViewerModel::zoomOut() {
    if (!ready())
        return;
    const QList<qreal>& levels = zoomLevels();
    for (auto it = levels.crbegin(); it != levels.crend(); ++it)
        if (*it < _zoom - 1e-6) {
            _zoom = *it;
            emit zoomChanged();
            return;
        }
}

void CoursePdfViewerModel::setJumpFieldText(const QString& text) {
    if (_jumpFieldText == text)
        return;
    _jumpFieldText = text;
    emit jumpFieldChanged();
}

QString CoursePdfViewerModel::jumpFieldLabel() const {
    if (_pageCount <= 0)
        return QString::fromUtf8(PdfText::kJumpLabel);
    return QString::fromUtf8(PdfText::kJumpLabelWithCount).arg(ltrIsolate(QString::number(_pageCount)));
}

void CoursePdfViewerModel::start() {
    if (_started)
        return;
    // Set before the task starts, so repeated calls cannot begin a second load; startTask itself
    // has no such guard.
    _started = true;
    startTask();
}

QCoro::Task<> CoursePdfViewerModel::startTask() {
    QPointer<CoursePdfViewerModel> self(this);
    if (!_repository) {
        _loading = false;
        _errorText = QStringLiteral("No service");
        emit stateChanged();
        co_return;
    }
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        bytes = co_await _repository->downloadAuthBytes(
            LmsRepository::coursePdfStreamPath(_courseId, _pdfId));
    } catch (...) {
        // The exception is kept for later because the model may have been destroyed during the
        // wait, and self has to be checked before any member is written.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _loading = false;
        _errorText = failureMessage(failure);
        qCWarning(lcPdfViewer) << "cannot read" << documentName() << failureDescription(failure);
        emit stateChanged();
        co_return;
    }
    _document = std::make_unique<PdfMemoryDocument>(documentName(), std::move(bytes));
    // A document that has already settled is handled directly, since waiting for its loaded signal
    // could wait for a signal that has passed.
    if (_document->isSettled())
        _documentLoaded();
    else
        connect(_document.get(), &PdfMemoryDocument::loaded, this, &CoursePdfViewerModel::_documentLoaded);
}

// Runs once the document has settled, which covers refusal as well as success. Loading and the
// error text are updated before stateChanged, so its listeners read a correct ready(). A refused
// document gets a page count of 0.
void CoursePdfViewerModel::_documentLoaded() {
    _loading = false;
    // Bytes the renderer refuses are reported as a broken file.
    if (!_document->isReady())
        _errorText = QString::fromUtf8(PdfText::kUnreadable);
    emit stateChanged();
    _setPage(1, _document->isReady() ? _document->pageCount() : 0);
}

// Page and count change together under one signal, and an unchanged pair emits nothing, so the
// view echoing a page set by _goTo causes no further update.
void CoursePdfViewerModel::_setPage(int current, int count) {
    if (_currentPage == current && _pageCount == count)
        return;
    _currentPage = current;
    _pageCount = count;
    emit pageChanged();
}

void CoursePdfViewerModel::viewReady(int page) {
    if (!ready())
        return;
    // The raw value is kept even when it is 0 or less; the indicator then shows page 1 and _goPage
    // falls back to _currentPage.
    _viewPage = page;
    _setPage(page > 0 ? page : 1, _document->pageCount());
}

void CoursePdfViewerModel::viewPageChanged(int page) {
    if (page <= 0 || !ready())
        return;
    _viewPage = page;
    _setPage(page, _pageCount);
}

void CoursePdfViewerModel::_goTo(int page) {
    // Recorded before the view has moved, so quick key presses add up: two forward steps from page
    // 3 ask for 4 and then 5.
    _viewPage = page;
    _setPage(page, _pageCount);
    emit goToPageRequested(page);
}

void CoursePdfViewerModel::_goPage(int step) {
    if (!ready() || _pageCount <= 0)
        return;
    const int current = _viewPage > 0 ? _viewPage : _currentPage;
    // On page 10 of 10 a forward step clamps back to 10, equals the current page and sends no
    // request.
    const int target = std::clamp(current + step, 1, _pageCount);
    if (target != current)
        _goTo(target);
}

// Accepts ASCII digits with an optional leading sign, after trimming. "+12" gives 12 and "-5"
// gives -5, while "12-", "1 2" and a lone "-" give nothing. The range is left to the caller.
std::optional<qint64> CoursePdfViewerModel::parsePageNumber(const QString& text) {
    const QString t = text.trimmed();
    // Eighteen digits always fit in a qint64, so the conversion below cannot overflow.
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        const bool sign = i == 0 && (c == u'-' || c == u'+') && t.size() > 1;
        if (!sign && (c < u'0' || c > u'9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

void CoursePdfViewerModel::_jumpToPageDialog() {
    if (!ready())
        return;
    // The field is filled before the dialog is requested, so it opens showing the current page.
    setJumpFieldText(QString::number(_currentPage));
    emit jumpDialogRequested();
}

void CoursePdfViewerModel::answerJumpDialog(bool accepted) {
    const std::optional<qint64> answer = accepted ? parsePageNumber(_jumpFieldText) : std::nullopt;
    // Clamped as a qint64 before narrowing to int: in a 20-page document 5000000000 goes to page
    // 20 and -5 to page 1. Cancelled or unreadable input moves nothing.
    if (answer && ready() && _pageCount > 0)
        _goTo(int(std::clamp<qint64>(*answer, 1, _pageCount)));
    // Sent whatever the answer was, so the view can take keyboard focus back after the dialog.
    emit focusRequested();
}

// Returns whether the key belongs to the viewer, not whether something moved: Space on the last
// page still returns true. Until the document is ready every key is left to others.
bool CoursePdfViewerModel::handleKey(int key, int modifiers) {
    if (!ready())
        return false;
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Left: // right to left: left is forward
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        _goPage(1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
        _goPage(-1);
        return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        zoomIn();
        return true;
    case Qt::Key_Minus:
        zoomOut();
        return true;
    case Qt::Key_G:
        // A plain G is not taken; the jump needs Control or Meta held.
        if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
            _jumpToPageDialog();
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace lms
