/*
 * Keeps one process-wide record of the last activity and of how many playbacks run, and derives
 * idleness from both. Callers pair beginPlayback with endPlayback; either one also counts as
 * activity.
 */
#include "session/session_activity.h"

#include <optional>

namespace lms {

namespace {

struct ActivityClock {
    std::function<QDateTime()> now;
    std::optional<QDateTime> lastAt;
    int playbacks = 0;

    QDateTime current() const { return now ? now() : QDateTime::currentDateTime(); }
    // The first query sets the starting point, so a process that has never pinged begins with no
    // idle time.
    QDateTime last() {
        if (!lastAt)
            lastAt = current();
        return *lastAt;
    }
};

ActivityClock& clock() {
    static ActivityClock c;
    return c;
}

} // namespace

void SessionActivity::ping() {
    clock().lastAt = clock().current();
}

void SessionActivity::beginPlayback() {
    ++clock().playbacks;
    ping();
}

void SessionActivity::endPlayback() {
    // An unmatched end leaves the count at 0 rather than letting it go negative.
    if (clock().playbacks > 0)
        --clock().playbacks;
    ping();
}

std::chrono::milliseconds SessionActivity::idleFor() {
    const QDateTime last = clock().last();
    return std::chrono::milliseconds(last.msecsTo(clock().current()));
}

bool SessionActivity::isIdle() {
    // A running playback rules out idleness however old the last activity is.
    return clock().playbacks == 0 && idleFor() >= kIdleTime;
}

int SessionActivity::activePlaybacks() {
    return clock().playbacks;
}

QDateTime SessionActivity::lastAt() {
    return clock().last();
}

void SessionActivity::setClockForTesting(std::function<QDateTime()> now) {
    clock().now = std::move(now);
}

void SessionActivity::resetForTesting() {
    clock().lastAt.reset();
    clock().playbacks = 0;
}

} // namespace lms
