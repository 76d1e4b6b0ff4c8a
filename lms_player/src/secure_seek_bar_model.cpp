/*
 * Mirrors the engine's state for a seek bar and lays the pointer's drag over it. Each engine
 * change is copied into the fields, while a drag keeps its own fraction, which is what the bar
 * shows until it ends. Releasing turns that fraction into one seek request, and cancelling drops
 * it; the model itself does not seek the engine.
 */
#include "secure_seek_bar_model.h"

#include <algorithm>
#include <cmath>

namespace lms {

SecureSeekBarModel::SecureSeekBarModel(QObject* parent) : QObject(parent) {}

void SecureSeekBarModel::setEngineObject(QObject* engine) {
    setEngine(qobject_cast<MediaEngine*>(engine));
}

void SecureSeekBarModel::setEngine(MediaEngine* engine) {
    if (_engine == engine)
        return;
    if (_engine)
        disconnect(_engine, nullptr, this, nullptr);
    _engine = engine;
    if (_engine)
        connect(_engine, &MediaEngine::stateChanged, this, &SecureSeekBarModel::_readEngine);
    // Shows the new engine's state at once instead of waiting for its next change; without an
    // engine the last values stay.
    _readEngine();
    emit engineChanged();
}

void SecureSeekBarModel::setEnabled(bool enabled) {
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    // A drag cannot end in a seek while another seek runs.
    if (!_enabled)
        cancel();
    emit enabledChanged();
}

void SecureSeekBarModel::_readEngine() {
    if (!_engine)
        return;
    const MediaState st = _engine->state();
    // The position is left alone during a drag, while duration and buffered part keep following
    // the engine.
    if (!_dragging)
        _positionMs = st.positionMs;
    _durationMs = st.durationMs;
    _bufferedMs = st.bufferedMs;
    emit changed();
}

double SecureSeekBarModel::fraction(qint64 valueMs, qint64 durationMs) {
    if (durationMs < 1)
        return 0;
    return std::clamp(double(valueMs) / double(durationMs), 0.0, 1.0);
}

double SecureSeekBarModel::shownFraction() const {
    return _dragging ? _dragFraction : fraction(_positionMs, _durationMs);
}

void SecureSeekBarModel::_setFractionFrom(double x, double width) {
    // A bar without width keeps the previous fraction, which avoids dividing by zero.
    if (width > 0)
        _dragFraction = std::clamp(x / width, 0.0, 1.0);
}

void SecureSeekBarModel::press(double x, double width) {
    if (!_enabled)
        return;
    _dragging = true;
    _setFractionFrom(x, width);
    emit changed();
}

void SecureSeekBarModel::move(double x, double width) {
    if (!_enabled || !_dragging)
        return;
    _setFractionFrom(x, width);
    emit changed();
}

void SecureSeekBarModel::release() {
    if (!_enabled || !_dragging)
        return;
    _dragging = false;
    // Without a known duration the drag ends with no seek. Otherwise a fraction of 0.25 in 200000
    // ms asks for 50000.
    if (_durationMs > 0) {
        const qint64 target = std::llround(double(_durationMs) * _dragFraction);
        // Set before the signals so that the bar stays at the target rather than jumping back to
        // the old position until the engine reports again.
        _positionMs = target;
        emit changed();
        emit seekRequested(target);
        return;
    }
    emit changed();
}

// Does not check the enabled flag, because setEnabled has already cleared it when it calls this to
// end a drag.
void SecureSeekBarModel::cancel() {
    if (!_dragging)
        return;
    _dragging = false;
    emit changed();
}

} // namespace lms
