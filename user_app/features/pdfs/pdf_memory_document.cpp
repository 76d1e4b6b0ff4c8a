/*
 * Opens a PDF from bytes in memory and settles its result once. The constructor starts the load,
 * and the final status is taken either from the renderer's signal or from a direct check after
 * load(), whichever sees it first. Settling fixes the readiness, page count and widest page that
 * the accessors return from then on.
 */
#include "pdfs/pdf_memory_document.h"

#include <QLoggingCategory>
#include <QPdfDocument>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPdfDocument, "lms.pdfs.document")

namespace lms {

PdfMemoryDocument::PdfMemoryDocument(QString name, QByteArray bytes, QObject* parent)
    : QObject(parent), _name(std::move(name)), _bytes(std::move(bytes)), _pdf(std::make_unique<QPdfDocument>()) {
    // The buffer reads the array in place; both live as long as the document.
    _buffer.setData(_bytes);
    _buffer.open(QIODevice::ReadOnly);
    connect(_pdf.get(), &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
        if (!_settled && (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error))
            _settle();
    });
    _pdf->load(&_buffer);
    // The status can already be final when load() returns. In that case loaded() goes out before
    // the creator can connect to it, so the creator has to look at isSettled() as well.
    const QPdfDocument::Status status = _pdf->status();
    if (!_settled && (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error))
        _settle();
}

void PdfMemoryDocument::_settle() {
    _settled = true;
    _ready = _pdf->status() == QPdfDocument::Status::Ready && _pdf->error() == QPdfDocument::Error::None;
    if (_ready) {
        _pageCount = std::max(0, _pdf->pageCount());
        _maxWidth = 0;
        for (int i = 0; i < _pageCount; ++i)
            _maxWidth = std::max(_maxWidth, _pdf->pagePointSize(i).width());
        // Covers a document without pages or with only zero-width ones, so the widest page is
        // never reported as 0.
        if (_maxWidth <= 0)
            _maxWidth = 595;
    } else {
        qCWarning(lcPdfDocument) << "cannot open" << _name << "error" << int(_pdf->error());
    }
    emit loaded();
}

PdfMemoryDocument::~PdfMemoryDocument() {
    // Lets go of the buffer while it still exists; the members are destroyed after this body.
    _pdf->close();
}

QSizeF PdfMemoryDocument::pageSize(int page) const {
    if (!_ready || page < 0 || page >= _pageCount)
        return QSizeF(595, 842);
    const QSizeF s = _pdf->pagePointSize(page);
    return s.isEmpty() ? QSizeF(595, 842) : s;
}

} // namespace lms
