#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lms {

// A card's soft shadow: faint rings fading outwards over 18 px around the
// item's box, whose corners are rounded by `radius`. One small picture per
// radius is cut into corners and stretched edges, so a card of any size costs
// eight picture pieces and no drawing of its own.
class CardShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit CardShadow(QQuickItem* parent = nullptr);

    qreal radius() const { return _radius; }
    void setRadius(qreal radius);

    // How far the shadow reaches outside the box.
    static constexpr int spread = 18;
    // The rings around a box of `radius`, with a straight run of edge between
    // the corners: corners of radius + spread pixels, then 4 pixels of edge.
    static QImage picture(int radius, qreal dpr);

signals:
    void radiusChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    qreal _radius = 0;
    bool _pictureChanged = true;
};

} // namespace lms
