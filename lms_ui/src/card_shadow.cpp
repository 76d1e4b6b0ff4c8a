#include "card_shadow.h"

#include <QHash>
#include <QMutex>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtMath>

#include <algorithm>
#include <cmath>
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
    // Ring i is the band from 2 i to 2 (i + 1) px outside the box (whose
    // outlines are the box's rounded outline grown alike), the innermost
    // darkest. Each pixel takes the rings by the share of its width each
    // covers, from its distance to the rounded box: a painter filling the
    // nine rings takes ten times longer, and this is drawn before the first frame.
    const double centre = side / 2.0;
    const double straight = (side - 2.0 * spread) / 2.0 - radius; // half the box's straight run
    const auto share = [](double t) { return std::clamp(t + 0.5, 0.0, 1.0); };
    const double band = ringWidth * dpr;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double qy = std::abs((y + 0.5) / dpr - centre) - straight;
        for (int x = 0; x < image.width(); ++x) {
            const double qx = std::abs((x + 0.5) / dpr - centre) - straight;
            const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
            const double outside = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
            const double at = outside * dpr; // in device pixels, as the anti-aliasing works
            double alpha = 0;
            // Only the rings under the pixel's width: one, or two at a boundary.
            for (int i = std::max(0, int(std::floor((at - 0.5) / band))); i < rings && band * i < at + 0.5; ++i)
                alpha += 0.004 * (rings - i) * (share(band * (i + 1) - at) - share(band * i - at));
            line[x] = qRgba(qRound(255 * alpha * 0.06), qRound(255 * alpha * 0.09), qRound(255 * alpha * 0.16),
                            qRound(255 * alpha));
        }
    }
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
