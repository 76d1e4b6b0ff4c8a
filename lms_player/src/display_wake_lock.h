#pragma once

namespace lms {

// Keeps the display from sleeping while a lesson plays. Where the platform
// offers no such request it does nothing.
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
#endif
};

} // namespace lms
