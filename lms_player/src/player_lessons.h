#pragma once

#include <QList>

#include <functional>
#include <optional>

#include "playback_api.h"

namespace lms {

// The lessons the player can reach from the active one: the course's lessons
// in order, the caller's next lesson and the course's rule for what follows.
class PlayerLessons {
public:
    using NextRule = std::function<std::optional<PlayerLesson>(qint64)>;

    void setCourseOrder(const QList<PlayerLesson>& lessons) { _courseOrder = lessons; }
    void setNextInput(const std::optional<PlayerLesson>& lesson) { _nextInput = lesson; }
    // By default the next lesson in course order.
    void setNextRule(NextRule rule) { _nextRule = std::move(rule); }

    const std::optional<PlayerLesson>& nextInput() const { return _nextInput; }
    std::optional<PlayerLesson> find(qint64 id, const PlayerLesson& active) const;
    // The rule's lesson after the active one, or else the caller's.
    std::optional<PlayerLesson> nextAfter(const PlayerLesson& active) const;

private:
    QList<PlayerLesson> _courseOrder;
    std::optional<PlayerLesson> _nextInput;
    NextRule _nextRule;
};

} // namespace lms
