#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <functional>

class QIODevice;

namespace lms {

// One PDF document in the renderer plugin.
class PdfEngineDocument {
public:
    enum class State { Loading, Ready, Failed };

    virtual ~PdfEngineDocument() = default;
    virtual State state() const = 0;
    // The renderer's own error number, for log lines.
    virtual int errorCode() const = 0;
    virtual int pageCount() const = 0;
    // In points.
    virtual QSizeF pagePointSize(int page) const = 0;
    // The whole page at `size` pixels.
    virtual QImage render(int page, QSize size) = 0;
    // The pixels `part` of the page drawn at `fullSize`.
    virtual QImage renderPart(int page, QSize fullSize, QRect part) = 0;
};

struct PdfEngineApi {
    static constexpr const char* kLibrary = "lms_pdf_engine";
    static constexpr int kVersion = 1;

    // Reads `source` in place (it must outlive the document); `settled` runs
    // once when the state leaves Loading, possibly before `open` returns.
    PdfEngineDocument* (*open)(QIODevice* source, std::function<void()> settled);
};

} // namespace lms
