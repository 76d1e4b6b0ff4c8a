#pragma once

#include <QtGlobal>

#include <sys/resource.h>

namespace lms::test {

// The process's peak resident memory so far (never goes down): the growth
// across a step is the most that step can have added to the peak.
inline qint64 peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

inline constexpr qint64 kMiB = 1024 * 1024;

// AddressSanitizer keeps freed blocks in quarantine (256 MiB by default): under
// it a peak also holds what was already given back.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 kFreedButHeld = 256 * kMiB;
#else
inline constexpr qint64 kFreedButHeld = 0;
#endif

} // namespace lms::test
