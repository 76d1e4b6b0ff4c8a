#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The drawing half of the picture view: shows the decoded bytes of `source`
// cropped to cover the box (rounded by `radius`), over the placeholder colour.
// A picture already in memory shows in the first frame; a new address keeps the
// old picture on screen until the new one is decoded; a load that a newer one
// overtook is dropped. Pictures are decoded at the size they are drawn, and
// one of more than kMaxPicturePixels shows the fallback. `failed` tells the QML side to draw the fallback.
class RemoteImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor placeholderColor READ placeholderColor WRITE setPlaceholderColor NOTIFY
                   placeholderColorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)

public:
    explicit RemoteImageItem(QQuickItem* parent = nullptr);

    QString source() const { return _source; }
    void setSource(const QString& source);
    QColor placeholderColor() const { return _placeholder; }
    void setPlaceholderColor(const QColor& color);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    bool hasPicture() const { return !_image.isNull(); }
    bool failed() const { return _failed; }

    void paint(QPainter* painter) override;
    void componentComplete() override;
    // The decoded picture's size in pixels (empty without one).
    QSize decodedSize() const { return _image.size(); }

signals:
    void sourceChanged();
    void placeholderColorChanged();
    void radiusChanged();
    void stateChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    bool _show(const QByteArray& bytes);
    QSize _drawnPixels() const;
    void _setImage(QImage image, QSize box);
    void _startLoad();

    QString _source;
    QColor _placeholder = QColor(0xEF, 0xF1, 0xF6);
    qreal _radius = 0;
    QImage _image;
    QByteArray _bytes;
    QSize _decodedFor; // the box the picture was decoded for, in device pixels
    bool _atFullSize = true;
    bool _failed = false;
    quint64 _loadCounter = 0;
};

} // namespace lms
