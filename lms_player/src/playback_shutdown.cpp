/*
 * Keeps one shared hook for the whole process in a function-local static, which starts out empty
 * and is replaced, compared or run through the same slot.
 */
#include "playback_shutdown.h"

namespace lms {

namespace {
PlaybackShutdown::Hook& slot() {
    static PlaybackShutdown::Hook hook;
    return hook;
}
} // namespace

void PlaybackShutdown::setActive(Hook hook) {
    slot() = std::move(hook);
}

void PlaybackShutdown::clearIfActive(const Hook& hook) {
    // Compares pointer identity, so a later hook stays in place.
    if (slot() == hook)
        slot().reset();
}

PlaybackShutdown::Hook PlaybackShutdown::active() {
    return slot();
}

QCoro::Task<void> PlaybackShutdown::runActive() {
    const Hook hook = slot(); // kept alive while it runs
    if (!hook || !*hook)
        co_return;
    try {
        co_await (*hook)();
    } catch (...) {
    }
}

} // namespace lms
