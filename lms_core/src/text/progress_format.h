#pragma once

#include <QString>

namespace lms {

// Progress, resume and clock texts shared by the course, player and library pages.
class ProgressFormat {
public:
    ProgressFormat() = delete;

    // Playback within this many seconds of the end counts as finished for resuming.
    static constexpr qint64 resumeTailSeconds = 8;
    // Positions below this are not worth resuming.
    static constexpr qint64 resumeMinSeconds = 5;

    // round(done / total × 100) clamped to 0..100; 0 when total ≤ 0.
    static int coursePercent(qint64 total, qint64 done);
    // 100 only when completed; an unfinished lesson stops at 99.
    static int lessonPercent(qint64 durationSeconds, bool isCompleted, qint64 positionSeconds);
    static qint64 effectiveResumeSeconds(qint64 durationSeconds, bool isCompleted, qint64 positionSeconds);
    static bool canResume(qint64 durationSeconds, bool isCompleted, qint64 positionSeconds);
    // The display texts below keep their clocks and percentages in a
    // left-to-right isolate (ltrIsolate) so they read in order inside Persian lines.
    // M:SS, minutes unbounded and unpadded; negative counts as 0.
    static QString clock(qint64 seconds);
    static QString percentLabel(qint64 percent);
    static QString courseProgressLine(qint64 completedLessons, qint64 totalLessons, qint64 percent);
    static QString continueFrom(qint64 seconds);
};

// Watch time of the statistics page: seconds, minutes or hours with one decimal.
QString formatWatchDuration(qint64 seconds);

// Integer division rounded to nearest, halves away from zero; divisor must be positive.
qint64 roundedDiv(qint64 numerator, qint64 divisor);

} // namespace lms
