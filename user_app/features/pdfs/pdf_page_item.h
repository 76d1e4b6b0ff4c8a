#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "pdfs/pdf_memory_document.h"

namespace lms {


// One page of a PdfMemoryDocument, drawn at the item's size. A page is
// rendered only while its item exists (the column makes items for the pages
// in view), and its pixels live only in the texture: scrolling through a
// long document keeps a few pages in memory, not all of them. A page zoomed
// larger than a few megapixels is drawn only around its visible part
// (`visibleRect`), again when scrolling leaves that part. While the size
// changes (zooming) the last picture is stretched and a sharp one follows
// once the size settles.
class PdfPageItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lms::PdfMemoryDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    // 0-based page number.
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool rendered READ rendered NOTIFY renderedChanged)
    // The part of the item in the view, in its own coordinates.
    Q_PROPERTY(QRectF visibleRect READ visibleRect WRITE setVisibleRect NOTIFY visibleRectChanged)

public:
    explicit PdfPageItem(QQuickItem* parent = nullptr);
    ~PdfPageItem() override;

    PdfMemoryDocument* document() const { return _document; }
    void setDocument(PdfMemoryDocument* document);
    int page() const { return _page; }
    void setPage(int page);
    bool rendered() const { return _rendered; }
    QRectF visibleRect() const { return _visible; }
    void setVisibleRect(const QRectF& rect);

    // Pages up to this many pixels are drawn whole.
    static constexpr qint64 kWholePagePixels = 3'000'000;

signals:
    void documentChanged();
    void pageChanged();
    void renderedChanged();
    void visibleRectChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void releaseResources() override;

private:
    void _schedule(int delayMs);
    void _render();
    void _setRendered(bool rendered);

    QPointer<PdfMemoryDocument> _document;
    int _page = -1;
    QTimer _timer;
    QRect _wanted() const; // the pixels to draw, within the page at _fullSize()
    QSize _fullSize() const;
    QRect _inView() const;  // the pixels in the view

    QImage _pending;        // handed to the scene graph on the next sync
    QRectF _pendingPart;    // its place, as a share of the item
    QRectF _shownPart;      // the place of the picture shown, as a share of the item
    QSize _renderedSize;    // the whole page's pixel size it was drawn at
    QRect _renderedRegion;  // the pixels it covers
    QRectF _visible;
    bool _dropTexture = false;
    bool _rendered = false;
};

} // namespace lms
