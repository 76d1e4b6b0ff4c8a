/*
 * Draws one SVG glyph in a flat colour and keeps the result at two levels. paint() resolves the
 * resource path, works out the side in device pixels and, when the item's own image has another
 * size, asks tinted() for one, which looks in a process-wide table before rendering. The setters
 * drop the item's image and schedule a repaint, so a new look shows at the next paint.
 */
#include "lms_icon.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QtMath>
#include <memory>

namespace lms {

namespace {

// Takes no lock itself: the caller must hold the one in tinted(), which also keeps two threads
// from using one QSvgRenderer at once. A file that fails to parse stays in the table and gives
// null each time.
QSvgRenderer* rendererFor(const QString& path) {
    // Parsed once per glyph for the life of the process; the set is small.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, std::make_shared<QSvgRenderer>(path));
    return it->get()->isValid() ? it->get() : nullptr;
}

// Tinted glyphs already drawn, shared by every icon of the same look: a list
// of cards draws each of its icons once.
struct TintKey {
    QString path;
    QRgb rgba;
    QSize pixels;
    bool operator==(const TintKey&) const = default;
    friend size_t qHash(const TintKey& k, size_t seed = 0) {
        return qHashMulti(seed, k.path, k.rgba, k.pixels.width(), k.pixels.height());
    }
};

QImage tinted(const QString& path, const QColor& color, const QSize& pixels, qreal dpr) {
    // Painted items draw on the render thread, one per window.
    static QMutex lock;
    const QMutexLocker locked(&lock);
    static QHash<TintKey, QImage> drawn;
    const TintKey key{path, color.rgba(), pixels};
    if (const auto it = drawn.constFind(key); it != drawn.cend())
        return *it;
    QSvgRenderer* renderer = rendererFor(path);
    if (!renderer)
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // SourceIn keeps the alpha already drawn and replaces the colour: a half-covered edge
        // pixel stays half covered, and the empty ground stays transparent under the fill.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(dpr);
    // Colours that animate would grow it without end.
    if (drawn.size() >= 512)
        drawn.clear();
    // Emptying the table blanks no icon, since each item holds its own implicitly shared QImage.
    drawn.insert(key, image);
    return image;
}

} // namespace

LmsIcon::LmsIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(_size, _size);
}

QString LmsIcon::resourcePath(const QString& name, bool filled) {
    if (name.isEmpty())
        return {};
    // The set is fixed at build time: each name is looked up once.
    static QMutex lock;
    const QMutexLocker locked(&lock);
    static QHash<QString, QString> known;
    const QString key = filled ? name + QStringLiteral("-fill") : name;
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    // For "search" with filled set the key is "search-fill". A missing file is remembered as an
    // empty path, so it is not looked for again.
    const QString path = QStringLiteral(":/Lms/Ui/assets/icons/%1.svg").arg(key);
    return *known.insert(key, QFile::exists(path) ? path : QString());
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

// Asks for the outlined form whatever _filled says, so the answer depends on the name alone and
// nameChanged is enough to announce it.
bool LmsIcon::valid() const {
    return !resourcePath(_name, false).isEmpty();
}

// paint() compares only the image's size, so without this reset a new colour or name at the same
// size would keep the old drawing.
void LmsIcon::_invalidate() {
    _cache = QImage();
    update();
}

void LmsIcon::paint(QPainter* painter) {
    const QString path = resourcePath(_name, _filled);
    if (path.isEmpty())
        return;
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up to whole device pixels: a side of 24 at a ratio of 1.5 gives 36 by 36.
    const QSize pixels(qCeil(side * dpr), qCeil(side * dpr));
    if (_cache.size() != pixels)
        _cache = tinted(path, _color, pixels, dpr);
    if (_cache.isNull())
        return;
    const QPointF origin((width() - side) / 2.0, (height() - side) / 2.0);
    painter->drawImage(QRectF(origin, QSizeF(side, side)), _cache);
}

} // namespace lms
