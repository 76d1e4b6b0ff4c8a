// The PDF renderer plugin: documents opened with Qt Pdf.
#include "engine_plugin.h"
#include "pdf_engine.h"

#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <memory>

namespace {

// Turns QPdfDocument's status changes into a single `settled` call, made when the document is
// ready or has failed.
class QtPdfDocument final : public lms::PdfEngineDocument {
public:
    QtPdfDocument(QIODevice* source, std::function<void()> settled) : _settled(std::move(settled)) {
        // Connected before load() so that a status change during the load is seen; the direct call
        // afterwards covers a load that has settled by then.
        QObject::connect(&_pdf, &QPdfDocument::statusChanged, [this](QPdfDocument::Status) { _settleOnce(); });
        _pdf.load(source);
        _settleOnce();
    }
    ~QtPdfDocument() override {
        // _settled is destroyed before _pdf, so signals sent while the document closes must no
        // longer reach the lambda.
        QObject::disconnect(&_pdf, nullptr, nullptr, nullptr);
        _pdf.close();
    }

    State state() const override {
        switch (_pdf.status()) {
        case QPdfDocument::Status::Ready:
            return _pdf.error() == QPdfDocument::Error::None ? State::Ready : State::Failed;
        case QPdfDocument::Status::Error:
            return State::Failed;
        default:
            return State::Loading;
        }
    }
    int errorCode() const override { return int(_pdf.error()); }
    int pageCount() const override { return _pdf.pageCount(); }
    QSizeF pagePointSize(int page) const override { return _pdf.pagePointSize(page); }
    QImage render(int page, QSize size) override { return _pdf.render(page, size); }
    QImage renderPart(int page, QSize fullSize, QRect part) override {
        QPdfDocumentRenderOptions options;
        options.setScaledSize(fullSize);
        // The clip is in pixels of the scaled page: with fullSize 2000x3000 and a 400x300 part at
        // (500, 1000), the image is 400x300.
        options.setScaledClipRect(part);
        return _pdf.render(page, part.size(), options);
    }

private:
    void _settleOnce() {
        if (_done || state() == State::Loading)
            return;
        // Set before the call, so a status change raised inside the handler cannot report a second
        // time.
        _done = true;
        if (_settled)
            _settled();
    }

    QPdfDocument _pdf;
    std::function<void()> _settled;
    bool _done = false;
};

lms::PdfEngineDocument* openDocument(QIODevice* source, std::function<void()> settled) {
    return new QtPdfDocument(source, std::move(settled));
}

const lms::PdfEngineApi kApi{&openDocument};

} // namespace

LMS_ENGINE_PLUGIN_ENTRY(lms_pdf_engine, lms::PdfEngineApi, kApi)
