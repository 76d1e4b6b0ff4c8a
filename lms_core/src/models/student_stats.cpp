/*
 * Decodes the statistics answer into totals, a per-day series and per-course rows, and builds the
 * detail line shown for a course. The three sections are independent: a missing one leaves its
 * totals at zero or its list empty, but a list element that is not an object fails the whole
 * decode.
 */
#include "models/student_stats.h"

#include "text/progress_format.h"

namespace lms {

QString AnalyticsCourseRow::detailLine() const {
    const QString duration = formatWatchDuration(seconds);
    // With 3 of 12 lessons done the line reads "3 از 12 جلسه · " and then the duration.
    if (totalLessons == 0)
        return duration;
    return QString::number(completedLessons) + QStringLiteral(" از ") + QString::number(totalLessons) +
           QStringLiteral(" جلسه · ") + duration;
}

StudentStats StudentStats::decode(const Json& j) {
    json::requireObject(j, "statistics");
    StudentStats s;
    // Static because the reference below may bind to it; without an overview the four totals then
    // read as absent members.
    static const Json emptyObject = Json::object();
    const Json* overviewValue = json::optionalObject(j, "overview");
    const Json& overview = overviewValue ? *overviewValue : emptyObject;
    s.watchSeconds = jsonInt(json::member(overview, "seconds"));
    s.completions = jsonInt(json::member(overview, "completions"));
    s.courses = jsonInt(json::member(overview, "courses"));
    s.streakDays = jsonInt(json::member(overview, "streak_days"));
    if (const Json* daily = json::optionalArray(j, "daily")) {
        for (const Json& d : *daily) {
            json::requireObject(d, "day");
            s.daily.append({json::text(d, "day"), jsonInt(json::member(d, "seconds"))});
        }
    }
    if (const Json* rows = json::optionalArray(j, "courses")) {
        for (const Json& r : *rows) {
            json::requireObject(r, "course row");
            // Values follow the field order of AnalyticsCourseRow; swapping two integers would
            // still compile.
            s.courseRows.append({json::text(r, "title"), jsonInt(json::member(r, "seconds")),
                                 jsonInt(json::member(r, "completed_lessons")),
                                 jsonInt(json::member(r, "total_lessons"))});
        }
    }
    return s;
}

std::optional<StudentStats> StudentStats::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

} // namespace lms
