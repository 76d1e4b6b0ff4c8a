#include "pdfs/pdf_page_item.h"

#include "pdfs/pdf_memory_document.h"

#include <QPdfDocument>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <cmath>
#include <memory>

namespace lms {

namespace {

// The texture node owns its texture; replacing it frees the previous one.
class PageNode : public QSGSimpleTextureNode {
public:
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
    _pending = {};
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
        _schedule(_renderedSize.isEmpty() ? 0 : kResizeDelayMs);
    }
}

void PdfPageItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        _schedule(0);
}

void PdfPageItem::releaseResources() {
    _renderedSize = {};
}

void PdfPageItem::_schedule(int delayMs) {
    _timer.start(delayMs);
}

void PdfPageItem::_render() {
    if (!_document || !_document->isReady() || !window() || _page < 0 || _page >= _document->pageCount())
        return;
    const qreal dpr = window()->effectiveDevicePixelRatio();
    const QSize target(qRound(width() * dpr), qRound(height() * dpr));
    if (target.isEmpty() || target == _renderedSize)
        return;
    QImage image = _document->pdf()->render(_page, target);
    if (image.isNull())
        return;
    _pending = std::move(image);
    _renderedSize = target;
    update();
}

void PdfPageItem::_setRendered(bool rendered) {
    if (_rendered == rendered)
        return;
    _rendered = rendered;
    emit renderedChanged();
}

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
            QMetaObject::invokeMethod(this, [this] { _setRendered(true); }, Qt::QueuedConnection);
        }
    }
    if (node)
        node->setRect(boundingRect());
    return node;
}

} // namespace lms
