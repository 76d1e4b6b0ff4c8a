/*
 * Opens a PDF held in memory through the engine plugin and answers page sizes and pictures from
 * it. The constructor starts the opening, and _settle() records the outcome once and emits
 * loaded(), whether the bytes were accepted or not. When that happens inside the constructor
 * nobody is connected yet, so a creator has to check isSettled() before waiting for the signal.
 */
#include "pdfs/pdf_memory_document.h"

#include "engine_plugin.h"
#include "pdf_engine.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPdfDocument, "lms.pdfs.document")

namespace lms {

PdfMemoryDocument::PdfMemoryDocument(QString name, QByteArray bytes, QObject* parent)
    : QObject(parent), _name(std::move(name)), _bytes(std::move(bytes)) {
    // The buffer reads the array in place; both live as long as the document.
    _buffer.setData(_bytes);
    _buffer.open(QIODevice::ReadOnly);
    const PdfEngineApi* engine = enginePlugin<PdfEngineApi>();
    if (!engine) {
        _settle(); // read as bytes the renderer refused
        return;
    }
    // The engine may call back before open() returns, when _pdf is still null and _settle() would
    // record a failure. Such a call is ignored, and the state check after the assignment settles
    // instead.
    _opening = true;
    _pdf.reset(engine->open(&_buffer, [this] {
        if (!_opening && !_settled)
            _settle();
    }));
    _opening = false;
    if (!_settled && _pdf && _pdf->state() != PdfEngineDocument::State::Loading)
        _settle();
}

void PdfMemoryDocument::_settle() {
    _settled = true;
    _ready = _pdf && _pdf->state() == PdfEngineDocument::State::Ready;
    if (_ready) {
        _pageCount = std::max(0, _pdf->pageCount());
        _maxWidth = 0;
        for (int i = 0; i < _pageCount; ++i)
            _maxWidth = std::max(_maxWidth, _pdf->pagePointSize(i).width());
        // Callers get a positive width even for a document without pages.
        if (_maxWidth <= 0)
            _maxWidth = 595;
    } else {
        qCWarning(lcPdfDocument) << "cannot open" << _name << "error" << (_pdf ? _pdf->errorCode() : -1);
    }
    emit loaded();
}

PdfMemoryDocument::~PdfMemoryDocument() = default;

QSizeF PdfMemoryDocument::pageSize(int page) const {
    if (!_ready || page < 0 || page >= _pageCount)
        return QSizeF(595, 842);
    const QSizeF s = _pdf->pagePointSize(page);
    return s.isEmpty() ? QSizeF(595, 842) : s;
}

QImage PdfMemoryDocument::render(int page, QSize size) const {
    if (!_ready || page < 0 || page >= _pageCount || size.isEmpty())
        return {};
    return _pdf->render(page, size);
}

QImage PdfMemoryDocument::renderPart(int page, QSize fullSize, QRect part) const {
    if (!_ready || page < 0 || page >= _pageCount || fullSize.isEmpty() || part.isEmpty())
        return {};
    return _pdf->renderPart(page, fullSize, part);
}

} // namespace lms
