#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <functional>

#include <qcoro/qcorotask.h>

namespace lms {

// Waits of the watermark's motion; tests shorten them.
struct WatermarkTimings {
    int slotPeriodMs = 30000;
    int flipPeriodMs = 180000;
    int flipMiddleMs = 100;
    int flipSettleMs = 90;
};

// What the watermark layers show and when they move: the student's mark text,
// the slot of the large moving mark, the leak colour bar's colours and edge.
class WatermarkModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString markText READ markText NOTIFY userChanged)
    Q_PROPERTY(QVariantList colors READ colorList NOTIFY colorsChanged)
    Q_PROPERTY(int slot READ slot NOTIFY slotChanged)
    Q_PROPERTY(double barEdge READ barEdge NOTIFY barEdgeChanged)
    Q_PROPERTY(bool flipping READ flipping NOTIFY flippingChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit WatermarkModel(QObject* parent = nullptr);

    void setTimings(const WatermarkTimings& timings) { _t = timings; }
    void setClock(std::function<qint64()> msSinceEpoch) { _now = std::move(msSinceEpoch); }
    // The signed-in student; the mark reads "<phone> • <name>".
    void setUser(qint64 id, const QString& phone, const QString& name);
    // The page is shown; flips act only then.
    void setShown(bool shown) { _shown = shown; }

    QString markText() const { return _markText; }
    QList<QColor> colors() const { return _colors; }
    QVariantList colorList() const;
    int slot() const { return _slot; }
    double barEdge() const { return _barEdge; }
    bool flipping() const { return _flipping; }
    bool running() const { return _slotTimer.isActive(); }

    // At page creation: colours and the bar edge from the clock.
    void begin();
    // At the start of each lesson: fresh slot, edge and colours; the two timers run.
    void startLesson();
    // Teardown: the timers stop.
    void stop();
    // Moves the bar to the other edge through the middle (at most one at a time).
    QCoro::Task<void> flipLeakBarEdge();

signals:
    void userChanged();
    void colorsChanged();
    void slotChanged();
    void barEdgeChanged();
    void flippingChanged();
    void runningChanged();

private:
    qint64 _nowMs() const;
    void _setSlot(int slot);
    void _setBarEdge(double edge);
    void _setFlipping(bool flipping);
    void _edgeFromClock();
    void _computeColors();

    WatermarkTimings _t;
    std::function<qint64()> _now;
    qint64 _userId = 0;
    QString _markText;
    QList<QColor> _colors;
    int _slot = 0;
    double _barEdge = 0;
    bool _flipping = false;
    bool _shown = true;
    QTimer _slotTimer;
    QTimer _flipTimer;
};

} // namespace lms
