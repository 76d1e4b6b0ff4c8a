#include "card_shadow.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtMath>

#include <memory>

namespace lms {

namespace {

constexpr int rings = 9;
constexpr int ringWidth = 2;
constexpr int edgeRun = 4;

// The eight pieces, and the texture they share.
class ShadowNode : public QSGNode {
public:
    std::unique_ptr<QSGTexture> texture;
    int radius = -1;
    qreal dpr = 0;
};

} // namespace

CardShadow::CardShadow(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void CardShadow::setRadius(qreal radius) {
    if (qFuzzyCompare(_radius, radius))
        return;
    _radius = radius;
    _pictureChanged = true;
    update();
    emit radiusChanged();
}

QImage CardShadow::picture(int radius, qreal dpr) {
    // Nodes are made on the render thread, one per window.
    static QMutex lock;
    const QMutexLocker locked(&lock);
    static QHash<QPair<int, qreal>, QImage> made;
    const auto key = qMakePair(radius, dpr);
    if (const auto it = made.constFind(key); it != made.cend())
        return *it;
    const int corner = radius + spread;
    const int side = 2 * corner + edgeRun;
    QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF box(spread, spread, side - 2 * spread, side - 2 * spread);
    // Ring i is the border, drawn inside its own outline, of the box grown by
    // 2 (i + 1) with the radius grown alike: the innermost darkest.
    for (int i = 0; i < rings; ++i) {
        const qreal grow = ringWidth * (i + 1);
        const QRectF outer = box.adjusted(-grow, -grow, grow, grow);
        const QRectF inner = outer.adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth);
        QPainterPath ring;
        ring.addRoundedRect(outer, radius + grow, radius + grow);
        ring.addRoundedRect(inner, radius + grow - ringWidth, radius + grow - ringWidth);
        p.fillPath(ring, QColor::fromRgbF(0.06f, 0.09f, 0.16f, 0.004f * float(rings - i)));
    }
    p.end();
    made.insert(key, image);
    return image;
}

QSGNode* CardShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<ShadowNode*>(old);
    const qreal w = width(), h = height();
    if (w <= 0 || h <= 0) {
        delete node;
        return nullptr;
    }
    const int radius = qMax(0, qRound(_radius));
    const qreal dpr = window()->effectiveDevicePixelRatio();
    if (!node) {
        node = new ShadowNode;
        for (int i = 0; i < 8; ++i) {
            QSGImageNode* piece = window()->createImageNode();
            piece->setFiltering(QSGTexture::Nearest);
            node->appendChildNode(piece);
        }
    }
    if (_pictureChanged || node->radius != radius || !qFuzzyCompare(node->dpr, dpr)) {
        node->texture.reset(window()->createTextureFromImage(picture(radius, dpr)));
        node->radius = radius;
        node->dpr = dpr;
        _pictureChanged = false;
    }

    // Corners keep their size (less when the box is too small for them), edges
    // stretch the straight run between them and are only as deep as the
    // shadow: inside the box the picture is empty.
    const qreal corner = radius + spread;
    const qreal outerW = w + 2 * spread, outerH = h + 2 * spread;
    const qreal cw = qMin(corner, outerW / 2), ch = qMin(corner, outerH / 2);
    const qreal dw = qMin<qreal>(spread, cw), dh = qMin<qreal>(spread, ch);
    const qreal left = -spread, top = -spread, right = w + spread, bottom = h + spread;
    const qreal px = dpr, side = (2 * corner + edgeRun) * dpr;
    const qreal c = corner * px, d = spread * px, mid = c + 1 * px, run = 2 * px;
    const struct {
        QRectF target, source;
    } pieces[8] = {
        {{left, top, cw, ch}, {0, 0, c, c}},
        {{right - cw, top, cw, ch}, {side - c, 0, c, c}},
        {{left, bottom - ch, cw, ch}, {0, side - c, c, c}},
        {{right - cw, bottom - ch, cw, ch}, {side - c, side - c, c, c}},
        {{left + cw, top, outerW - 2 * cw, dh}, {mid, 0, run, d}},
        {{left + cw, bottom - dh, outerW - 2 * cw, dh}, {mid, side - d, run, d}},
        {{left, top + ch, dw, outerH - 2 * ch}, {0, mid, d, run}},
        {{right - dw, top + ch, dw, outerH - 2 * ch}, {side - d, mid, d, run}},
    };
    QSGNode* child = node->firstChild();
    for (const auto& piece : pieces) {
        auto* image = static_cast<QSGImageNode*>(child);
        image->setTexture(node->texture.get());
        image->setSourceRect(piece.source);
        image->setRect(piece.target);
        child = child->nextSibling();
    }
    return node;
}

} // namespace lms
