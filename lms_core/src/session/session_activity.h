#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

namespace lms {

// Process-wide activity clock and playback counter (no instances).
class SessionActivity {
public:
    static constexpr std::chrono::seconds kIdleTime{720};

    static void ping();
    static void beginPlayback();
    static void endPlayback();
    static std::chrono::milliseconds idleFor();
    static bool isIdle();
    static int activePlaybacks();
    static QDateTime lastAt();

    // Tests: replace the clock (nullptr restores the real one) and reset state.
    static void setClockForTesting(std::function<QDateTime()> now);
    static void resetForTesting();
};

} // namespace lms
