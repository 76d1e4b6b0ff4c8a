#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace lms {

class PdfEngineDocument;

// A PDF opened from bytes held in memory: nothing is written to disk (the
// renderer reads the buffer in place). The page views draw from it.
class PdfMemoryDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the viewer's model")
    Q_PROPERTY(int pageCount READ pageCount NOTIFY loaded)
    Q_PROPERTY(QString name READ name CONSTANT)
    // The widest page, in points.
    Q_PROPERTY(qreal maxPageWidth READ maxPageWidth NOTIFY loaded)

public:
    PdfMemoryDocument(QString name, QByteArray bytes, QObject* parent = nullptr);
    ~PdfMemoryDocument() override;

    // The renderer has answered (loaded() was emitted); ready when it accepted the bytes.
    bool isSettled() const { return _settled; }
    bool isReady() const { return _ready; }
    int pageCount() const { return _pageCount; }
    QString name() const { return _name; }
    qreal maxPageWidth() const { return _maxWidth; }
    qsizetype byteSize() const { return _bytes.size(); }
    // A page drawn whole at `size` pixels, or its pixels `part` when drawn at
    // `fullSize`; a null image when the page cannot be drawn.
    QImage render(int page, QSize size) const;
    QImage renderPart(int page, QSize fullSize, QRect part) const;

    // A page's size in points (0-based page); an A4 page for one out of range.
    Q_INVOKABLE QSizeF pageSize(int page) const;

signals:
    void loaded();

private:
    void _settle();

    QString _name;
    QByteArray _bytes;
    QBuffer _buffer;
    std::unique_ptr<PdfEngineDocument> _pdf;
    bool _opening = false;
    bool _settled = false;
    bool _ready = false;
    int _pageCount = 0;
    qreal _maxWidth = 595;
};

} // namespace lms
