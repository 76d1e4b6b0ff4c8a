#pragma once

#include <memory>

namespace lms {

// Keeps the display from sleeping while a lesson plays. Where the platform
// offers no such request it does nothing. On Linux it asks the session's
// screensaver over the session bus (org.freedesktop.ScreenSaver), or the
// desktop portal's Inhibit where only that answers; the calls never wait.
class DisplayWakeLock {
public:
    DisplayWakeLock() = default;
    ~DisplayWakeLock();
    DisplayWakeLock(const DisplayWakeLock&) = delete;
    DisplayWakeLock& operator=(const DisplayWakeLock&) = delete;

    void acquire();
    void release();
    bool held() const { return _held; }

private:
    bool _held = false;
#if defined(__APPLE__)
    unsigned int _assertion = 0;
#elif defined(__linux__)
    struct SessionInhibit;
    std::shared_ptr<SessionInhibit> _session;
#endif
};

} // namespace lms
