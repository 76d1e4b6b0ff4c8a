/*
 * Draws one PDF page into the scene graph in two steps. Changes of document, page, size or view
 * start a timer, whose timeout runs _render() to make an image in _pending; updatePaintNode() then
 * turns that image into a texture. _renderedSize and _renderedRegion describe the last image made,
 * and decide whether a new one is needed.
 */
#include "pdfs/pdf_page_item.h"

#include "pdfs/pdf_memory_document.h"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lms {

namespace {

// The texture node owns its texture; replacing it frees the previous one.
class PageNode : public QSGSimpleTextureNode {
public:
    // The node is pointed at the new texture before the old one is freed, so it never refers to a
    // deleted texture.
    void replace(QSGTexture* texture) {
        setTexture(texture);
        _texture.reset(texture);
    }

private:
    std::unique_ptr<QSGTexture> _texture;
};

// Settling time of a zoom before the sharp picture is drawn.
constexpr int kResizeDelayMs = 120;

} // namespace

PdfPageItem::PdfPageItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &PdfPageItem::_render);
}

PdfPageItem::~PdfPageItem() = default;

void PdfPageItem::setDocument(PdfMemoryDocument* document) {
    if (_document == document)
        return;
    _document = document;
    _renderedSize = {};
    _schedule(0);
    emit documentChanged();
}

void PdfPageItem::setPage(int page) {
    if (_page == page)
        return;
    _page = page;
    // A reused item shows nothing of its previous page.
    _renderedSize = {};
    _renderedRegion = {};
    _pending = {};
    // The node belongs to the scene graph and is deleted in updatePaintNode(), so this only leaves
    // a note for it.
    _dropTexture = true;
    _setRendered(false);
    update();
    _schedule(0);
    emit pageChanged();
}

void PdfPageItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
        // The first picture is drawn at once. Later size changes restart the timer, so a
        // continuous zoom draws nothing until the size has held for kResizeDelayMs.
        _schedule(_renderedSize.isEmpty() ? 0 : kResizeDelayMs);
    }
}

void PdfPageItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        _schedule(0);
}

void PdfPageItem::releaseResources() {
    // With the size forgotten, the next _render() draws even if nothing else changed.
    _renderedSize = {};
}

void PdfPageItem::setVisibleRect(const QRectF& rect) {
    if (_visible == rect)
        return;
    _visible = rect;
    emit visibleRectChanged();
    // Scrolled past the part drawn of a large page: draw the part now in view.
    if (!_renderedSize.isEmpty() && _renderedSize == _fullSize() && !_renderedRegion.contains(_inView(), false) &&
        !_timer.isActive())
        _schedule(0);
}

void PdfPageItem::_schedule(int delayMs) {
    _timer.start(delayMs);
}

QSize PdfPageItem::_fullSize() const {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(qRound(width() * dpr), qRound(height() * dpr));
}

QRect PdfPageItem::_inView() const {
    const QSize full = _fullSize();
    const qreal dpr = width() > 0 ? full.width() / width() : 1.0;
    // An unset or empty visible rectangle counts as the whole item being in view.
    const QRectF view = _visible.isValid() ? _visible.intersected(boundingRect()) : boundingRect();
    const QRect pixels(qFloor(view.x() * dpr), qFloor(view.y() * dpr), qCeil(view.width() * dpr),
                       qCeil(view.height() * dpr));
    return pixels.intersected(QRect(QPoint(0, 0), full));
}

QRect PdfPageItem::_wanted() const {
    const QSize full = _fullSize();
    const QRect whole(QPoint(0, 0), full);
    // The product is taken in 64 bits because a deep zoom can exceed an int. A page of 1500 x 2000
    // pixels is exactly at the limit and drawn whole; one of 3000 x 4000 is drawn in part.
    if (qint64(full.width()) * full.height() <= kWholePagePixels)
        return whole;
    const qreal dpr = width() > 0 ? full.width() / width() : 1.0;
    QRectF view = _visible.isValid() ? _visible.intersected(boundingRect()) : QRectF();
    if (view.isEmpty())
        view = QRectF(0, 0, std::min(width(), 1000.0), std::min(height(), 1000.0));
    // Half a view more on every side, so that a short scroll needs no new picture.
    const QRectF around = view.adjusted(-view.width() / 2, -view.height() / 2, view.width() / 2, view.height() / 2);
    // At a ratio of 1, a view of 800 x 600 at (0, 1000) grows to 1600 x 1200 at (-400, 700); on a
    // 3000 x 4000 page the clipping leaves 1200 x 1200 at (0, 700).
    const QRect pixels(qFloor(around.x() * dpr), qFloor(around.y() * dpr), qCeil(around.width() * dpr),
                       qCeil(around.height() * dpr));
    return pixels.intersected(whole);
}

void PdfPageItem::_render() {
    if (!_document || !_document->isReady() || !window() || _page < 0 || _page >= _document->pageCount())
        return;
    const QSize full = _fullSize();
    if (full.isEmpty())
        return;
    const QRect region = _wanted();
    if (region.isEmpty() || (full == _renderedSize && _renderedRegion.contains(_inView(), false)))
        return;
    QImage image;
    if (region.size() == full)
        image = _document->render(_page, full);
    else
        image = _document->renderPart(_page, full, region);
    // The records stay untouched on failure, so the next trigger tries again.
    if (image.isNull())
        return;
    _pending = std::move(image);
    // Kept as shares of the page, so the picture can be stretched to another item size: a part
    // starting at pixel 700 of 4000 starts at 0.175 of the height.
    _pendingPart = QRectF(qreal(region.x()) / full.width(), qreal(region.y()) / full.height(),
                          qreal(region.width()) / full.width(), qreal(region.height()) / full.height());
    _renderedSize = full;
    _renderedRegion = region;
    update();
}

void PdfPageItem::_setRendered(bool rendered) {
    if (_rendered == rendered)
        return;
    _rendered = rendered;
    emit renderedChanged();
}

// Runs on the render thread while the GUI thread is blocked, which is why the members can be read
// without a lock.
QSGNode* PdfPageItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<PageNode*>(old);
    if (_dropTexture) {
        _dropTexture = false;
        delete node;
        node = nullptr;
    }
    if (!_pending.isNull()) {
        QSGTexture* texture = window()->createTextureFromImage(_pending);
        _pending = {}; // the pixels live on in the texture only
        if (texture) {
            if (!node) {
                node = new PageNode;
                node->setFiltering(QSGTexture::Linear);
            }
            node->replace(texture);
            _shownPart = _pendingPart;
            // Queued so that renderedChanged() is emitted on the item's own thread, after the
            // sync.
            QMetaObject::invokeMethod(this, [this] { _setRendered(true); }, Qt::QueuedConnection);
        }
    }
    if (node) {
        const qreal w = width(), h = height();
        node->setRect(QRectF(_shownPart.x() * w, _shownPart.y() * h, _shownPart.width() * w, _shownPart.height() * h));
    }
    return node;
}

} // namespace lms
