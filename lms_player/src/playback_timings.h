#pragma once

#include <chrono>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace lms {

// Waits and periods of playback; tests shorten them.
struct PlaybackTimings {
    int heartbeatMs = 8000;
    int prefetchDelayMs = 20000;
    int prefetchHeartbeatMs = 45000;
    int startRetryMs = 350;
    int heartbeatStaleMs = 4000;
    int durationWaitMs = 3000;
    int seekLimitMs = 5000;
    int seekSettleMs = 40;
    int seekTailMs = 200;
    int retryOpenPauseMs = 400;
    int reopenPauseMs = 250;
    int firstFrameLimitMs = 60000;
    int reopenFrameLimitMs = 45000;
    int bufferingExtensionMs = 15000;
    int framePollMs = 200;
    // The stall watch: a lesson that should be playing but whose position
    // has not moved, with no stream bytes arriving, for this long is re-opened
    // once at its position; a second stall ends it with an error.
    int stallLimitMs = kStallLimitMs;
    int stallCheckMs = 1000;

    static constexpr int kStallLimitMs = 15000;
};

// One of the waits above, on the event loop.
inline QCoro::Task<void> waitMs(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

} // namespace lms
