#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>

namespace lms {

// The player page's geometry and small display rules, for the page to draw
// (registered in QML as the singleton PlayerLayout).
class PlayerLayout : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr double kLeakBarHeight = 8;
    static constexpr int kMarkSlotCount = 7;

    // Height of the video area for the height available below the top bar;
    // a negative or infinite height counts as unbounded (720).
    Q_INVOKABLE static double videoAreaHeight(double available);
    // Where the picture of a video of the given pixel size lies inside the
    // area (fitted, centred); a size not known yet counts as 32 × 18.
    Q_INVOKABLE static QRectF videoPictureRect(const QSizeF& area, const QSizeF& video);
    // Top of the leak colour bar for an edge from 0 (top of the picture) to 1 (bottom).
    Q_INVOKABLE static double leakBarTop(const QRectF& picture, double edge);
    // Top-left corner of a mark of the given size at one of the seven slots of the area.
    Q_INVOKABLE static QPointF markPosition(const QSizeF& area, const QSizeF& mark, int slot);

    // The speed choices, their labels, and whether a chip shows as the
    // engine's current rate.
    Q_INVOKABLE static QVariantList speedChoices();
    Q_INVOKABLE static QString speedLabel(double rate);
    Q_INVOKABLE static bool speedSelected(double chip, double rate);

    // "m:ss" (or "h:mm:ss") of a position in milliseconds, for the control bar.
    Q_INVOKABLE static QString timeText(qint64 ms);
};

} // namespace lms
