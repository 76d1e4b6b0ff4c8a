#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// Watch time of one day of the chart.
struct AnalyticsDay {
    QString day; // shown as sent
    qint64 seconds = 0;
    friend bool operator==(const AnalyticsDay&, const AnalyticsDay&) = default;
};

// Progress of one course on the statistics page.
struct AnalyticsCourseRow {
    QString title;
    qint64 seconds = 0;
    qint64 completedLessons = 0;
    qint64 totalLessons = 0;

    // "<done> از <total> جلسه · <duration>", or the duration alone without a lesson total.
    QString detailLine() const;
    friend bool operator==(const AnalyticsCourseRow&, const AnalyticsCourseRow&) = default;
};

// The student's own study statistics.
struct StudentStats {
    qint64 watchSeconds = 0;
    qint64 completions = 0;
    qint64 courses = 0;
    qint64 streakDays = 0;
    QList<AnalyticsDay> daily;
    QList<AnalyticsCourseRow> courseRows;

    static std::optional<StudentStats> fromJson(const Json& json, QString* error = nullptr);
    static StudentStats decode(const Json& json); // throws DecodeError
    friend bool operator==(const StudentStats&, const StudentStats&) = default;
};

} // namespace lms
