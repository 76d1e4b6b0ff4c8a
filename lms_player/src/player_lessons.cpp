/*
 * Looks lessons up by id, or by what follows the active one, and returns copies; the caller's next
 * lesson is the fallback in both searches.
 */
#include "player_lessons.h"

namespace lms {

std::optional<PlayerLesson> PlayerLessons::find(qint64 id, const PlayerLesson& active) const {
    for (const PlayerLesson& lesson : _courseOrder)
        if (lesson.id == id)
            return lesson;
    if (_nextInput && _nextInput->id == id)
        return _nextInput;
    if (active.id == id)
        return active;
    return std::nullopt;
}

std::optional<PlayerLesson> PlayerLessons::nextAfter(const PlayerLesson& active) const {
    std::optional<PlayerLesson> next;
    if (_nextRule) {
        next = _nextRule(active.id);
    } else {
        // The last lesson has no successor here, so it ends up at the fallback below, as does a
        // rule that returns nothing.
        for (qsizetype i = 0; i + 1 < _courseOrder.size(); ++i)
            if (_courseOrder[i].id == active.id) {
                next = _courseOrder[i + 1];
                break;
            }
    }
    return next ? next : _nextInput;
}

} // namespace lms
