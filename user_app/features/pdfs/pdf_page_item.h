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
// long document keeps a few pages in memory, not all of them. While the size
// changes (zooming) the last picture is stretched and a sharp one follows
// once the size settles.
class PdfPageItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lms::PdfMemoryDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    // 0-based page number.
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool rendered READ rendered NOTIFY renderedChanged)

public:
    explicit PdfPageItem(QQuickItem* parent = nullptr);
    ~PdfPageItem() override;

    PdfMemoryDocument* document() const { return _document; }
    void setDocument(PdfMemoryDocument* document);
    int page() const { return _page; }
    void setPage(int page);
    bool rendered() const { return _rendered; }

signals:
    void documentChanged();
    void pageChanged();
    void renderedChanged();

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
    QImage _pending;       // handed to the scene graph on the next sync
    QSize _renderedSize;   // of the picture shown
    bool _dropTexture = false;
    bool _rendered = false;
};

} // namespace lms
