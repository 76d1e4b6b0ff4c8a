#pragma once

#include "models/course.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace lms {

// Lesson states of the outline.
bool lessonLocked(const Lesson& lesson);
bool lessonLockedByInstalment(const Lesson& lesson);

// The hero header's meta line (empty when nothing applies).
QString courseHeroMetaLine(const Course& course);
// The payable price, or the free-with-coupon text at 0.
QString payableLabel(qint64 payableToman);
// "فصل <n>: <title>", and "<done>/<all>" (empty without lessons).
QString faslHeaderTitle(const Fasl& fasl);
QString faslLessonCount(const Fasl& fasl);
// The parts under a lesson title, joined; empty when none applies.
QString lessonSubtitle(const Lesson& lesson, bool coursePurchased);

// The outline as QML draws it: one map per chapter with its lessons.
QVariantList courseOutline(const Course& course);

} // namespace lms
