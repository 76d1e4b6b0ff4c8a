/*
 * Keeps the state a view needs to draw a user's watermark: text, identifying colours, a position
 * slot and the edge of a colour bar. setUser() derives text and colours; startLesson() takes slot
 * and edge from the clock, then two timers move them until stop(). The private setters emit a
 * signal only when a value changes.
 */
#include "watermark_model.h"

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include "leak/leak_color_code.h"
#include "player_layout.h"

namespace lms {

WatermarkModel::WatermarkModel(QObject* parent) : QObject(parent) {
    connect(&_slotTimer, &QTimer::timeout, this,
            [this] { _setSlot((_slot + 1) % PlayerLayout::kMarkSlotCount); });
    connect(&_flipTimer, &QTimer::timeout, this, [this] { flipLeakBarEdge(); });
}

qint64 WatermarkModel::_nowMs() const {
    return _now ? _now() : QDateTime::currentMSecsSinceEpoch();
}

void WatermarkModel::setUser(qint64 id, const QString& phone, const QString& name) {
    _userId = id;
    _markText = phone + QStringLiteral(" • ") + name;
    emit userChanged();
    _computeColors();
}

QVariantList WatermarkModel::colorList() const {
    QVariantList out;
    for (const QColor& c : _colors)
        out.append(c);
    return out;
}

void WatermarkModel::_computeColors() {
    _colors = LeakColorCode::encodeColors(_userId);
    emit colorsChanged();
}

void WatermarkModel::_setSlot(int slot) {
    if (_slot != slot) {
        _slot = slot;
        emit slotChanged();
    }
}

void WatermarkModel::_setBarEdge(double edge) {
    if (_barEdge != edge) {
        _barEdge = edge;
        emit barEdgeChanged();
    }
}

void WatermarkModel::_setFlipping(bool flipping) {
    if (_flipping != flipping) {
        _flipping = flipping;
        emit flippingChanged();
    }
}

// Picks a side by the parity of the current millisecond: 437 gives 1.0, 438 gives 0.0.
void WatermarkModel::_edgeFromClock() {
    const qint64 ms = _nowMs() % 1000;
    _setBarEdge(ms % 2 == 1 ? 1.0 : 0.0);
}

void WatermarkModel::begin() {
    _computeColors();
    _edgeFromClock();
}

void WatermarkModel::startLesson() {
    const qint64 now = _nowMs();
    // Uses the second within the minute: at second 45, four slots would give slot 1.
    _setSlot(int((now / 1000) % 60 % PlayerLayout::kMarkSlotCount));
    _edgeFromClock();
    _computeColors();
    _slotTimer.start(_t.slotPeriodMs);
    _flipTimer.start(_t.flipPeriodMs);
    emit runningChanged();
}

// Stops the timers only; a flip already under way runs to its end.
void WatermarkModel::stop() {
    _slotTimer.stop();
    _flipTimer.stop();
    emit runningChanged();
}

// Moves the bar to the other side by way of the middle, for example 0.0, 0.5, 1.0. A tick during a
// flip or while hidden is ignored.
QCoro::Task<void> WatermarkModel::flipLeakBarEdge() {
    if (!_shown || _flipping)
        co_return;
    QPointer<WatermarkModel> self(this);
    _setFlipping(true);
    const double target = _barEdge < 0.5 ? 1.0 : 0.0;
    _setBarEdge(0.5);
    co_await QCoro::sleepFor(std::chrono::milliseconds(_t.flipMiddleMs));
    // The model may be deleted during the wait.
    if (!self)
        co_return;
    if (_shown)
        _setBarEdge(target);
    co_await QCoro::sleepFor(std::chrono::milliseconds(_t.flipSettleMs));
    if (!self)
        co_return;
    _setFlipping(false);
}

} // namespace lms
