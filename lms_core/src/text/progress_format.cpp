/*
 * Computes progress percentages and resume positions in integers and turns them into Persian
 * labels. Both percentages go through roundedPercent(), which rounds and then clamps to 0..100,
 * while the label functions print the percentage they are given. canResume() holds the resume
 * rule, and effectiveResumeSeconds() turns its answer into a position or 0.
 */
#include "text/progress_format.h"

#include "text/bidi_isolate.h"

#include <QtGlobal>

#include <algorithm>

namespace lms {

namespace {

// Nearest integer of n / d (d > 0), halves away from zero; 128 bits so that percentages of
// large values cannot overflow.
__int128 roundHalfAway(__int128 n, __int128 d) {
    // Adds half the divisor before the truncating division, with both sides doubled to stay in
    // integers: 5 / 2 gives (10 + 2) / 4 = 3, and -5 / 2 gives -3.
    return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

qint64 roundedPercent(qint64 part, qint64 whole) {
    // `whole` must be positive; both callers return early otherwise.
    const __int128 q = roundHalfAway(__int128(part) * 100, whole);
    return qint64(q > 100 ? 100 : (q < 0 ? 0 : q));
}

} // namespace

qint64 roundedDiv(qint64 numerator, qint64 divisor) {
    return qint64(roundHalfAway(numerator, divisor));
}

int ProgressFormat::coursePercent(qint64 total, qint64 done) {
    if (total <= 0)
        return 0;
    return int(roundedPercent(done, total));
}

int ProgressFormat::lessonPercent(qint64 durationSeconds, bool isCompleted, qint64 positionSeconds) {
    if (isCompleted)
        return 100;
    if (durationSeconds <= 0 || positionSeconds <= 0)
        return 0;
    // 100 is reserved for completed lessons: 1999 of 2000 seconds rounds to 100 but is reported as
    // 99.
    return int(std::min<qint64>(roundedPercent(positionSeconds, durationSeconds), 99));
}

qint64 ProgressFormat::effectiveResumeSeconds(qint64 durationSeconds, bool isCompleted,
                                              qint64 positionSeconds) {
    return canResume(durationSeconds, isCompleted, positionSeconds) ? positionSeconds : 0;
}

bool ProgressFormat::canResume(qint64 durationSeconds, bool isCompleted, qint64 positionSeconds) {
    if (isCompleted || positionSeconds < resumeMinSeconds)
        return false;
    // With an unknown duration (0 or less) there is no end to compare with, so the minimum
    // position alone decides. Otherwise a position within resumeTailSeconds of the end is not
    // resumed.
    return durationSeconds <= 0 || positionSeconds < durationSeconds - resumeTailSeconds;
}

// Minutes do not roll over into hours: 3725 seconds reads "62:05". Negative input reads "0:00".
QString ProgressFormat::clock(qint64 seconds) {
    const qint64 s = qMax<qint64>(0, seconds);
    return ltrIsolate(QString::number(s / 60) + u':' +
                      QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0')));
}

QString ProgressFormat::percentLabel(qint64 percent) {
    return ltrIsolate(QString::number(percent) + u'\u066A');
}

QString ProgressFormat::courseProgressLine(qint64 completedLessons, qint64 totalLessons, qint64 percent) {
    const qint64 total = qMax<qint64>(totalLessons, 0);
    // The total is raised to 0 first because clamp needs its bounds in order. 12 lessons done of
    // 10 are shown as 10.
    const qint64 done = std::clamp<qint64>(completedLessons, 0, total);
    return percentLabel(percent) + QStringLiteral(" · ") + QString::number(done) + QStringLiteral(" از ") +
           QString::number(total) + QStringLiteral(" جلسه");
}

QString ProgressFormat::continueFrom(qint64 seconds) {
    // Minutes are cut, not rounded: 119 seconds still names minute 1.
    if (seconds >= 60)
        return QStringLiteral("ادامه از دقیقه ") + QString::number(seconds / 60);
    const qint64 s = std::clamp<qint64>(seconds, 0, 59);
    // The fixed Persian zero and the ASCII seconds read as one clock.
    return QStringLiteral("ادامه از ") + ltrIsolate(QStringLiteral("۰:%1").arg(s, 2, 10, QLatin1Char('0')));
}

QString formatWatchDuration(qint64 seconds) {
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" ثانیه");
    if (seconds >= 3600) {
        // A tenth of an hour is 360 seconds: 5400 gives 15 tenths, written "1.5".
        const qint64 tenths = roundedDiv(seconds, 360);
        return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + QStringLiteral(" ساعت");
    }
    // Rounded to the nearest minute, so 90 seconds shows 2.
    return QString::number(roundedDiv(seconds, 60)) + QStringLiteral(" دقیقه");
}

} // namespace lms
