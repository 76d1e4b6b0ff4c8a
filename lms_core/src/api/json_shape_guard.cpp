/*
 * Scans JSON text byte by byte and refuses it once it holds too many values or nests too deep. The
 * scan's state lives in members, so a string, an escape or a nesting level may span two calls of
 * feed(); after a refusal the guard stays refused.
 */
#include "api/json_shape_guard.h"

namespace lms {

bool JsonShapeGuard::feed(const char* data, qsizetype size) {
    if (_exceeded)
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (_inString) {
            if (_escaped)
                _escaped = false;
            else if (c == '\\')
                _escaped = true;
            else if (c == '"')
                _inString = false;
            continue;
        }
        switch (c) {
        case '"':
            _inString = true;
            break;
        case '[':
        case '{':
            ++_values;
            // Level 64 passes, level 65 is refused.
            if (++_depth > kDeepest) {
                _tooDeep = _exceeded = true;
                return false;
            }
            break;
        case ']':
        case '}':
            // Stray closing brackets must not push the depth below 0, or later text could nest
            // deeper than the limit.
            _depth = std::max(0, _depth - 1);
            break;
        case ',':
            ++_values;
            break;
        default:
            break;
        }
        // The text [1,2,3] counts 4: the root, the bracket and two commas.
        if (_values > kMostValues) {
            _exceeded = true;
            return false;
        }
    }
    return true;
}

QString JsonShapeGuard::reason() const {
    if (!_exceeded)
        return {};
    return _tooDeep ? QStringLiteral("the answer's JSON nests deeper than %1").arg(kDeepest)
                    : QStringLiteral("the answer's JSON has more than %1 values").arg(kMostValues);
}

bool JsonShapeGuard::fits(const QByteArray& text) {
    JsonShapeGuard guard;
    return guard.feed(text.constData(), text.size());
}

} // namespace lms
