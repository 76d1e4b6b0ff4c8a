/*
 * Loads a picture's bytes, decodes them for the item's box and paints them cropped to fill it.
 * Nothing is read until the component is complete; from then on each new address first tries the
 * bytes in memory and then starts an asynchronous load. Both ways end in _show(), which keeps the
 * encoded bytes beside the image so that geometryChange() can decode again for a larger box. A
 * counter ties each load to the address that started it.
 */
#include "remote_image_item.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>

#include <cmath>

#include "media/picture_decoder.h"
#include "remote_image_source.h"

namespace lms {

RemoteImageItem::RemoteImageItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void RemoteImageItem::setSource(const QString& source) {
    if (_source == source)
        return;
    _source = source;
    emit sourceChanged();
    if (!isComponentComplete())
        return;
    // Whatever memory holds for the new address shows at once; otherwise the old
    // picture stays until the new bytes decode.
    const QByteArray known = RemoteImageSource::of(this)->readMemory(_source);
    const bool wasFailed = _failed;
    // Cleared before _show(), whose stateChanged would otherwise let QML read the old failure.
    _failed = false;
    if (!known.isEmpty())
        _show(known);
    if (wasFailed)
        emit stateChanged();
    _startLoad();
}

void RemoteImageItem::setPlaceholderColor(const QColor& color) {
    if (_placeholder == color)
        return;
    _placeholder = color;
    update();
    emit placeholderColorChanged();
}

void RemoteImageItem::setRadius(qreal radius) {
    if (qFuzzyCompare(_radius, radius))
        return;
    _radius = radius;
    update();
    emit radiusChanged();
}

void RemoteImageItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    // An address set during creation was only stored by setSource(), so its first read happens
    // here.
    const QByteArray known = RemoteImageSource::of(this)->readMemory(_source);
    if (!known.isEmpty())
        _show(known);
    _startLoad();
}

QSize RemoteImageItem::_drawnPixels() const {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : qApp->devicePixelRatio();
    return QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
}

bool RemoteImageItem::_show(const QByteArray& bytes) {
    // The load often brings the bytes that memory already gave; they count as shown without a
    // second decode.
    if (bytes == _bytes && !_image.isNull())
        return true;
    const QSize box = _drawnPixels();
    QImage decoded = decodePicture(bytes, box);
    if (decoded.isNull())
        return false;
    _bytes = bytes;
    _setImage(std::move(decoded), box);
    emit stateChanged();
    return true;
}

// Decoded no larger than the box needs: a full-size cover in every card of a
// list is many megabytes each.
void RemoteImageItem::_setImage(QImage image, QSize box) {
    const bool covers = image.width() >= box.width() && image.height() >= box.height();
    // A picture that does not cover its box was not reduced.
    _atFullSize = box.isEmpty() || !covers;
    _decodedFor = box;
    _image = std::move(image);
    update();
}

void RemoteImageItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (_bytes.isEmpty() || _image.isNull())
        return;
    const QSize box = _drawnPixels();
    if (box.isEmpty() || box == _decodedFor)
        return;
    // Decoded before the box was known (at full size), or the box outgrew a reduced picture.
    const bool outgrown = !_atFullSize && (box.width() > _image.width() || box.height() > _image.height());
    if (!_decodedFor.isEmpty() && !outgrown)
        return;
    // Decoded for 96x54 and grown to 240x135, a reduced picture is decoded again; shrunk
    // afterwards to 120x68, it is kept. If the decode fails, the present image stays.
    QImage decoded = decodePicture(_bytes, box);
    if (!decoded.isNull())
        _setImage(std::move(decoded), box);
}

void RemoteImageItem::_startLoad() {
    // Raised even for an empty address, so that a load still under way finds its ticket outdated
    // and cannot bring its picture back.
    const quint64 ticket = ++_loadCounter;
    if (_source.trimmed().isEmpty()) {
        _bytes.clear();
        _image = QImage();
        _failed = true;
        update();
        emit stateChanged();
        return;
    }
    QPointer<RemoteImageItem> self(this);
    const QString address = _source;
    RemoteImageSource* source = RemoteImageSource::of(this);
    // The lambda captures nothing on purpose: captures would live in the closure, which is gone
    // when _startLoad() returns, while parameters are copied into the coroutine's frame.
    auto task = [](QPointer<RemoteImageItem> self, RemoteImageSource* source, QString address,
                   quint64 ticket) -> QCoro::Task<> {
        const QByteArray bytes = co_await source->load(address);
        // The item may have been destroyed during the wait, so the pointer is tested before the
        // counter.
        if (!self || self->_loadCounter != ticket)
            co_return;
        bool shown = !bytes.isEmpty() && self->_show(bytes);
        if (shown) {
            if (self->_failed) {
                self->_failed = false;
                emit self->stateChanged();
            }
        } else if (self->_image.isNull() || !bytes.isEmpty()) {
            // Undecodable bytes, or nothing to keep showing: the fallback.
            if (!bytes.isEmpty()) {
                self->_image = QImage();
                self->_bytes.clear();
            }
            self->_failed = true;
            self->update();
            emit self->stateChanged();
        }
    };
    QCoro::connect(task(self, source, address, ticket), this, [] {});
}

void RemoteImageItem::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, _radius, _radius);
    painter->setClipPath(clip);
    painter->fillRect(box, _placeholder);
    if (_image.isNull() || _failed)
        return;
    // Cover: scale to fill the whole box, centred, cropping the overflow.
    const QSizeF imageSize = _image.size();
    const qreal scale = std::max(box.width() / imageSize.width(), box.height() / imageSize.height());
    // The part of the image that fits, in image pixels. A 400x200 image in a 100x100 box has scale
    // 0.5, so 200x200 is shown, starting at x 100.
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF sourceRect((imageSize.width() - shown.width()) / 2.0,
                            (imageSize.height() - shown.height()) / 2.0, shown.width(), shown.height());
    painter->drawImage(box, _image, sourceRect);
}

} // namespace lms
