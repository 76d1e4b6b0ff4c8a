// Meetings, study statistics and the public contact card.
#include "service.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

namespace lms::dev {

void Service::registerMisc() {
    route("GET", "/api/meetings", Access::Session, [this](Call& c) {
        // A course's meetings are for its buyers; one without a course for anyone who bought something.
        bool buyer = false;
        // One owned course is enough to make the user a buyer; the result is worked out once,
        // before the meetings are filtered.
        for (const Json& course : _store.data()["courses"])
            buyer = buyer || ownsCourse(c.userId, course.value("id", qint64(0)));
        Json list = Json::array();
        for (const Json& m : _store.data()["meetings"]) {
            const qint64 courseId = m.value("course_id", qint64(0));
            // A missing or zero course_id marks a meeting without a course, which is decided by
            // buyer; with course_id 7 the user must own course 7.
            if (courseId ? !ownsCourse(c.userId, courseId) : !buyer)
                continue;
            // A copy is changed, so the stored meeting keeps its offset for the next request.
            Json j = m;
            j["course_id"] = courseId ? Json(courseId) : Json(nullptr);
            // Some meetings are announced in the organiser's own zone.
            if (j.contains("utc_offset_minutes")) {
                const int offset = int(j.value("utc_offset_minutes", qint64(0))) * 60;
                j.erase("utc_offset_minutes");
                for (const char* key : {"starts_at", "ends_at"}) {
                    // The instant stays the same and just its written form moves: with an offset
                    // of 210 minutes, 2024-05-01T10:00:00Z becomes 2024-05-01T13:30:00+03:30. A
                    // missing or unreadable time is not valid and is left as it was.
                    const QDateTime at =
                        QDateTime::fromString(QString::fromStdString(j.value(key, std::string())), Qt::ISODate);
                    if (at.isValid())
                        j[key] = at.toOffsetFromUtc(offset).toString(Qt::ISODate).toStdString();
                }
            }
            list.push_back(j);
        }
        return data(list);
    });

    // One pass over the watch log gathers the user's seconds per day and per course; the daily
    // list, the streak and the course rows are then read from those sums.
    route("GET", "/api/stats", Access::Session, [this](Call& c) {
        QHash<QString, qint64> perDay;
        QHash<qint64, qint64> perCourse;
        qint64 total = 0;
        for (const Json& e : _store.data()["watch_log"]) {
            if (e.value("user_id", qint64(0)) != c.userId)
                continue;
            const qint64 s = e.value("seconds", qint64(0));
            // The first ten characters are the yyyy-MM-dd part, so a day stored with a time still
            // falls under its date and matches the keys looked up below.
            perDay[QString::fromStdString(e.value("day", std::string())).left(10)] += s;
            perCourse[e.value("course_id", qint64(0))] += s;
            total += s;
        }
        const QDate today = QDate::currentDate();
        Json daily = Json::array();
        // Gives 30 entries, oldest first and ending today; days without a log entry appear with 0
        // seconds.
        for (int back = 29; back >= 0; --back) {
            const QString day = today.addDays(-back).toString(Qt::ISODate);
            daily.push_back(Json{{"day", day.toStdString()}, {"seconds", perDay.value(day)}, {"users", 1}});
        }
        qint64 streak = 0;
        // A day not yet watched does not break the streak: with nothing today, counting starts at
        // yesterday. Watching yesterday and the day before gives 2, and watching today as well
        // gives 3. The first day without seconds ends the loop.
        for (int back = perDay.value(today.toString(Qt::ISODate)) > 0 ? 0 : 1;; ++back) {
            if (perDay.value(today.addDays(-back).toString(Qt::ISODate)) <= 0)
                break;
            ++streak;
        }
        qint64 completions = 0, owned = 0;
        Json rows = Json::array();
        for (const Json& course : _store.data()["courses"]) {
            const qint64 courseId = course.value("id", qint64(0));
            qint64 lessons = 0, done = 0;
            for (const Json& f : course.value("fasls", Json::array()))
                for (const Json& l : f.value("lessons", Json::array())) {
                    ++lessons;
                    // A lesson without a progress record gives null and counts as not completed.
                    const Json* p = _store.progressIfAny(c.userId, l.value("id", qint64(0)));
                    done += p && p->value("completed", false) ? 1 : 0;
                }
            completions += done;
            const bool owns = ownsCourse(c.userId, courseId);
            owned += owns ? 1 : 0;
            // A course is listed when the user owns it, has watched some of it or has completed a
            // lesson in it, so past activity still shows without ownership.
            if (!owns && perCourse.value(courseId) == 0 && done == 0)
                continue;
            rows.push_back(Json{{"id", courseId},
                                {"title", course.value("title", std::string())},
                                {"seconds", perCourse.value(courseId)},
                                {"completed_lessons", done},
                                {"total_lessons", lessons},
                                {"students", 1},
                                {"completions", done}});
        }
        Json j;
        j["overview"] = Json{
            {"seconds", total}, {"completions", completions}, {"courses", owned}, {"streak_days", streak}};
        j["daily"] = daily;
        j["courses"] = rows;
        return ok(j);
    });

    // A store without a contact entry answers with an empty object.
    route("GET", "/api/public/contact", Access::Session,
          [this](Call&) { return data(_store.data().value("contact", Json::object())); });
}

} // namespace lms::dev
