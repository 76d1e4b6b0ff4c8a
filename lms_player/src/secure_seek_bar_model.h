#pragma once

#include <QObject>
#include <QPointer>

#include "media_engine.h"

namespace lms {

// The page's own seek bar: position, duration and buffered part from the
// engine, and the drag that ends in one seek. The view draws the fractions
// and passes pointer x positions in.
class SecureSeekBarModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* engine READ engineObject WRITE setEngineObject NOTIFY engineChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY changed)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY changed)
    Q_PROPERTY(qint64 bufferedMs READ bufferedMs NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(double dragFraction READ dragFraction NOTIFY changed)
    Q_PROPERTY(double shownFraction READ shownFraction NOTIFY changed)
    Q_PROPERTY(double bufferedFraction READ bufferedFraction NOTIFY changed)

public:
    explicit SecureSeekBarModel(QObject* parent = nullptr);

    QObject* engineObject() const { return _engine; }
    void setEngineObject(QObject* engine);
    void setEngine(MediaEngine* engine);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);

    qint64 positionMs() const { return _positionMs; }
    qint64 durationMs() const { return _durationMs; }
    qint64 bufferedMs() const { return _bufferedMs; }
    bool dragging() const { return _dragging; }
    double dragFraction() const { return _dragFraction; }
    double shownFraction() const;
    double bufferedFraction() const { return fraction(_bufferedMs, _durationMs); }

    // value ÷ duration clamped to 0…1; 0 while the duration is below 1 ms.
    static double fraction(qint64 valueMs, qint64 durationMs);

    // Pointer handling (ignored while disabled); x and width in the bar's own
    // left-to-right coordinates.
    Q_INVOKABLE void press(double x, double width);
    Q_INVOKABLE void move(double x, double width);
    Q_INVOKABLE void release();
    Q_INVOKABLE void cancel();

signals:
    void engineChanged();
    void enabledChanged();
    void changed();
    // The drag ended on this position (play afterwards).
    void seekRequested(qint64 positionMs);

private:
    void _readEngine();
    void _setFractionFrom(double x, double width);

    QPointer<MediaEngine> _engine;
    bool _enabled = true;
    qint64 _positionMs = 0;
    qint64 _durationMs = 0;
    qint64 _bufferedMs = 0;
    bool _dragging = false;
    double _dragFraction = 0;
};

} // namespace lms
