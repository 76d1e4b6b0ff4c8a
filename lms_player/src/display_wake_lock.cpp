/*
 * Asks Windows or macOS to keep the display on between acquire() and release(); repeated calls of
 * either are harmless because _held lets only a change through. The destructor releases a request
 * that is still held.
 */
#include "display_wake_lock.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <IOKit/pwr_mgt/IOPMLib.h>
#endif

namespace lms {

DisplayWakeLock::~DisplayWakeLock() {
    release();
}

void DisplayWakeLock::acquire() {
    if (_held)
        return;
    // Set before the system is asked and not taken back on failure, so held() tells what was
    // requested, not what was granted.
    _held = true;
#if defined(Q_OS_WIN)
    // ES_CONTINUOUS keeps the request in force until the next such call. The state belongs to the
    // calling thread, so release() must run on the same thread as acquire().
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
#elif defined(Q_OS_MACOS)
    IOPMAssertionID id = 0;
    if (IOPMAssertionCreateWithName(kIOPMAssertionTypeNoDisplaySleep, kIOPMAssertionLevelOn,
                                    CFSTR("Varnel LMS lesson playback"), &id) == kIOReturnSuccess)
        _assertion = id;
#endif
}

void DisplayWakeLock::release() {
    if (!_held)
        return;
    _held = false;
#if defined(Q_OS_WIN)
    SetThreadExecutionState(ES_CONTINUOUS);
#elif defined(Q_OS_MACOS)
    // 0 means that no assertion was created, so there is nothing to give back.
    if (_assertion != 0)
        IOPMAssertionRelease(_assertion);
    _assertion = 0;
#endif
}

} // namespace lms
