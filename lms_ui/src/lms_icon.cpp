/*
 * Draws a named SVG glyph in one flat colour and keeps the tinted raster for later paints. The
 * setters drop that raster and ask for a repaint; paint then resolves the resource path, takes the
 * parsed renderer and rasterises again when the kept image does not have the wanted pixel size.
 * Parsed renderers are shared by all icons of the process, while a raster belongs to one item.
 */
#include "lms_icon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QtMath>
#include <memory>

namespace lms {

namespace {

QSvgRenderer* rendererFor(const QString& path) {
    // Parsed once per glyph for the life of the process; the set is small.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, std::make_shared<QSvgRenderer>(path));
    // A file that does not parse stays cached as an invalid renderer, so later calls give null
    // without parsing it again.
    return it->get()->isValid() ? it->get() : nullptr;
}

} // namespace

LmsIcon::LmsIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(_size, _size);
}

QString LmsIcon::resourcePath(const QString& name, bool filled) {
    if (name.isEmpty())
        return {};
    const QString path = QStringLiteral(":/Lms/Ui/assets/icons/%1%2.svg")
                             .arg(name, filled ? QStringLiteral("-fill") : QString());
    return QFile::exists(path) ? path : QString();
}

void LmsIcon::setName(const QString& name) {
    if (_name == name)
        return;
    _name = name;
    _invalidate();
    emit nameChanged();
}

void LmsIcon::setFilled(bool filled) {
    if (_filled == filled)
        return;
    _filled = filled;
    _invalidate();
    emit filledChanged();
}

void LmsIcon::setColor(const QColor& color) {
    if (_color == color)
        return;
    _color = color;
    _invalidate();
    emit colorChanged();
}

void LmsIcon::setSize(qreal size) {
    if (qFuzzyCompare(_size, size))
        return;
    _size = size;
    setImplicitSize(size, size);
    _invalidate();
    emit sizeChanged();
}

bool LmsIcon::valid() const {
    // Looks for the outlined file alone, so the filled flag has no effect here and the name's
    // signal is enough to notify.
    return !resourcePath(_name, false).isEmpty();
}

void LmsIcon::_invalidate() {
    // A null image has size 0x0, which no wanted pixel size equals, so the next paint must render
    // anew.
    _cache = QImage();
    update();
}

void LmsIcon::paint(QPainter* painter) {
    const QString path = resourcePath(_name, _filled);
    if (path.isEmpty())
        return;
    QSvgRenderer* renderer = rendererFor(path);
    if (!renderer)
        return;
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up to whole device pixels: a side of 24 at a ratio of 1.3 is 31.2 and gives 32.
    const QSize pixels(qCeil(side * dpr), qCeil(side * dpr));
    if (_cache.size() != pixels) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
            // SourceIn keeps the alpha already drawn and replaces the colour, so the SVG's own
            // colours do not show.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), _color);
        }
        image.setDevicePixelRatio(dpr);
        _cache = image;
    }
    const QPointF origin((width() - side) / 2.0, (height() - side) / 2.0);
    painter->drawImage(QRectF(origin, QSizeF(side, side)), _cache);
}

} // namespace lms
