/*
 * Checks how JSON from the service turns into courses, lessons, accounts and login results. It
 * starts with the conversions of single numbers and flags and with the parser, then decodes a
 * whole course from deliberately loose input, breaks that input one place at a time, and writes it
 * out and reads it back. Later tests pick lessons to play or resume. Course numbers and flags are
 * read leniently, falling back to a default, while account and login fields of the wrong type make
 * the whole result fail.
 */
#include <QTest>

#include "models/course.h"
#include "models/user_account.h"

using namespace lms;
using namespace Qt::StringLiterals;

// The data tables carry Json values in their columns, which pass through Qt's meta-type system.
Q_DECLARE_METATYPE(lms::Json)

namespace {

// Leaves out progress_percent on purpose, so decoding has to work the percent out from duration,
// position and completion.
Json lesson(qint64 id, bool video, bool unlocked, bool completed, qint64 duration = 600,
            qint64 position = 0) {
    return Json{{"id", id},
                {"title", "L" + std::to_string(id)},
                {"duration_seconds", duration},
                {"has_video", video},
                {"is_unlocked", unlocked},
                {"is_completed", completed},
                {"position_seconds", position}};
}

// Puts the lessons in a single chapter, in the order given, which is the order the navigation
// tests rely on. Without a continueId the key is left out altogether rather than written as null.
Course courseOf(std::initializer_list<Json> lessons, std::optional<qint64> continueId = std::nullopt) {
    Json j = {{"id", 1},
              {"fasls", Json::array({Json{{"id", 10}, {"title", "F"}, {"lessons", Json(lessons)}}})}};
    if (continueId)
        j["continue_lesson_id"] = *continueId;
    return Course::decode(j);
}

// Turns "no lesson" into -1, an id no test lesson has, so that a failed comparison prints two
// numbers and an empty optional is not dereferenced.
qint64 idOf(const std::optional<Lesson>& l) {
    return l ? l->id : -1;
}

// A course answer with the loose types the service is allowed to send.
const char* const looseCourse = R"({
  "id": "۴۲",
  "title": "دوره",
  "price_toman": "۱۲۰٬۰۰۰",
  "has_purchase": "1",
  "is_published": 1,
  "allow_four_installments": "yes",
  "cover_url": null,
  "fasl_count": 1.9,
  "lesson_count": "2",
  "bookmarked_lesson_ids": [5, "۶", 7.5, null],
  "bookmarked_fasl_ids": "not a list",
  "fasls": [
    {"id": 10, "course_id": null, "title": "فصل اول", "lessons": [
      {"id": 5, "fasl_id": "10", "title": "A", "duration_seconds": 100, "is_completed": "true",
       "has_video": true, "is_unlocked": 1},
      {"id": 6, "title": "B", "duration_seconds": 300, "position_seconds": 150, "progress_percent": null,
       "lock_reason": "بعد از خرید", "extra": {"ignored": true}}
    ]}
  ],
  "continue_lesson_id": null,
  "continue_position_seconds": "-3",
  "unknown_key": [1, 2, 3]
})";

} // namespace

// Qt Test runs the slots in declaration order and calls a slot named with _data first, once, to
// fill the table for the slot it is named after. Tests share nothing but the constants above, so
// their order carries no meaning.
class TestCourseModels : public QObject {
    Q_OBJECT

private slots:
    void jsonInt_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << Json(42) << qint64(42);
        QTest::newRow("negative integer") << Json(-42) << qint64(-42);
        // Truncated, not rounded: 99.9 gives 99, and the next row shows that -99.9 goes toward
        // zero to -99 rather than down to -100.
        QTest::newRow("float truncated") << Json(99.9) << qint64(99);
        QTest::newRow("negative float truncated toward zero") << Json(-99.9) << qint64(-99);
        QTest::newRow("persian digits text") << Json("۱۲۰۰۰۰") << qint64(120000);
        // In text just the digits count: the point is skipped and 1, 2, 5 read as 125. The same
        // rule turns "-3" into 3 and lets grouping marks through in "1,200,000". Numbers sent as
        // JSON numbers keep their sign.
        QTest::newRow("decimal text loses its point") << Json("12.5") << qint64(125);
        QTest::newRow("minus sign dropped from text") << Json("-3") << qint64(3);
        QTest::newRow("grouped text") << Json("1,200,000") << qint64(1200000);
        QTest::newRow("null gives default") << Json(nullptr) << qint64(-1);
        QTest::newRow("letters give default") << Json("abc") << qint64(-1);
        QTest::newRow("empty text gives default") << Json("") << qint64(-1);
        QTest::newRow("bool gives default") << Json(true) << qint64(-1);
        // The largest qint64 is 9223372036854775807. This text, the unsigned 2^63 (one more than
        // that) and 1e30 all lie beyond it, and each must give the default instead of wrapping or
        // being cut to the limit.
        QTest::newRow("text too large gives default") << Json("99999999999999999999") << qint64(-1);
        QTest::newRow("unsigned too large gives default") << Json(std::uint64_t(1) << 63) << qint64(-1);
        QTest::newRow("float too large gives default") << Json(1e30) << qint64(-1);
        QTest::newRow("int64 max") << Json(std::numeric_limits<qint64>::max())
                                   << std::numeric_limits<qint64>::max();
    }
    void jsonInt() {
        QFETCH(Json, value);
        QFETCH(qint64, expected);
        // The default is -1 because no row converts to -1, so a value that was refused can't be
        // confused with one that was read.
        QCOMPARE(lms::jsonInt(value, -1), expected);
    }

    void jsonIntOfAbsentIsDefault() {
        // Without a second argument the default is 0.
        QCOMPARE(lms::jsonInt(nullptr), qint64(0));
        QCOMPARE(lms::jsonInt(nullptr, 7), qint64(7));
    }

    // Each value is read with both defaults. Where the two columns agree the value itself was
    // understood; where they are false and true, as for "yes", the default came through unchanged.
    void jsonBool_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("whenDefaultFalse");
        QTest::addColumn<bool>("whenDefaultTrue");
        QTest::newRow("true") << Json(true) << true << true;
        QTest::newRow("false") << Json(false) << false << false;
        QTest::newRow("1") << Json(1) << true << true;
        QTest::newRow("0") << Json(0) << false << false;
        QTest::newRow("text 1") << Json("1") << true << true;
        QTest::newRow("text true") << Json("true") << true << true;
        QTest::newRow("text 0") << Json("0") << false << false;
        QTest::newRow("text false") << Json("false") << false << false;
        QTest::newRow("yes") << Json("yes") << false << true;
        // Matching is exact: "true" is understood but "TRUE" is not, and of the numbers in this
        // table 1 and 0 are, while 2 is not.
        QTest::newRow("TRUE") << Json("TRUE") << false << true;
        QTest::newRow("2") << Json(2) << false << true;
        QTest::newRow("null") << Json(nullptr) << false << true;
    }
    void jsonBool() {
        QFETCH(Json, value);
        QFETCH(bool, whenDefaultFalse);
        QFETCH(bool, whenDefaultTrue);
        QCOMPARE(lms::jsonBool(value), whenDefaultFalse);
        QCOMPARE(lms::jsonBool(value, true), whenDefaultTrue);
    }

    // The app's parser gives what the library's own parse gives, and nothing for what is not JSON.
    void parseMatchesLibrary_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        // 18446744073709551615 is the largest unsigned 64-bit integer, so it must survive without
        // turning into a float.
        QTest::newRow("scalars") << QByteArray("[null, true, false, 0, -7, 18446744073709551615, 1.5e3, \"x\"]") << true;
        QTest::newRow("top-level scalar") << QByteArray("42") << true;
        QTest::newRow("nested") << QByteArray("{\"a\": {\"b\": [{\"c\": []}, {}]}, \"d\": [[1], [2, [3]]]}") << true;
        // Like records then a longer and a shorter one: room kept from the previous one never shows.
        QTest::newRow("records of other sizes")
            << QByteArray("{\"data\": [{\"a\": 1, \"b\": 2}, {\"a\": 3, \"b\": 4}, {\"a\": 5, \"b\": 6, \"c\": 7, \"d\": 8}, {\"z\": 0}]}")
            << true;
        // The library keeps the last value of a repeated key, so k must end as 3.
        QTest::newRow("repeated key") << QByteArray("{\"k\": 1, \"m\": 2, \"k\": 3}") << true;
        QTest::newRow("persian and escapes") << QByteArray("{\"t\": \"دوره‌ها \\u00e9 \\n \\\"q\\\"\"}") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("truncated") << QByteArray("{\"data\": [{\"a\": 1}, ") << false;
        QTest::newRow("trailing text") << QByteArray("{\"a\": 1} x") << false;
        QTest::newRow("html error page") << QByteArray("<html>502</html>") << false;
        // The bytes FF and FE can't occur in UTF-8, so the text is refused even though its
        // brackets and quotes are in order.
        QTest::newRow("bad utf-8") << QByteArray("[\"\xff\xfe\"]") << false;
    }
    void parseMatchesLibrary() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        const std::optional<Json> ours = json::parse(text.constBegin(), text.constEnd());
        // With exceptions switched off, the library marks a failed parse by returning a discarded
        // value instead of throwing.
        const Json theirs = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        QCOMPARE(ours.has_value(), valid);
        QCOMPARE(theirs.is_discarded(), !valid);
        // The dumps are compared rather than the values, which also covers the order of keys and
        // tells 1 from 1.0. A refused text has no document to dump.
        if (valid)
            QCOMPARE(QString::fromStdString(ours->dump()), QString::fromStdString(theirs.dump()));
    }

    // Direction controls in titles from the service would reorder the text
    // around them on screen: they are dropped, the non-joiner kept.
    void shownTitlesDropDirectionControls() {
        const Json j = Json::parse(R"({"id": 1, "title": "دوره\u202eی\u200cما\u2066",
            "fasls": [{"id": 2, "title": "\u200fفصل\u061c", "lessons": [
                {"id": 3, "title": "جلسه\u202a 1\u202c\u2069"}]}]})");
        QString error;
        const std::optional<Course> c = Course::fromJson(j, &error);
        QVERIFY2(c, qPrintable(error));
        // U+202E and U+2066 are gone while the non-joiner U+200C stays, because Persian spelling
        // needs it. U+06CC is simply the letter that stood between them.
        QCOMPARE(c->title, u"دوره\u06cc\u200cما"_s);
        QCOMPARE(c->fasls.first().title, u"فصل"_s);
        QCOMPARE(c->fasls.first().lessons.first().title, u"جلسه 1"_s);
    }

    void looseCourseDecodes() {
        QString error;
        const std::optional<Course> c = Course::fromJson(Json::parse(looseCourse), &error);
        // Ends the test with the decoder's message before the empty optional could be dereferenced
        // below.
        QVERIFY2(c, qPrintable(error));
        QCOMPARE(c->id, qint64(42));
        QCOMPARE(c->title, u"دوره"_s);
        QCOMPARE(c->description, QString());
        QCOMPARE(c->priceToman, qint64(120000));
        QVERIFY(c->hasPurchase);
        QVERIFY(c->isPublished);
        // "yes" is not a recognised flag, so the default false applies and decoding goes on.
        QVERIFY(!c->allowFourInstallments);
        QVERIFY(!c->coverUrl);
        QCOMPARE(c->faslCount, qint64(1));
        QCOMPARE(c->lessonCount, qint64(2));
        // The list keeps its length: "۶" is read as 6, 7.5 is cut to 7, and null becomes 0 instead
        // of being dropped.
        QCOMPARE(c->bookmarkedLessonIds, (QList<qint64>{5, 6, 7, 0}));
        // A bookmark value that is not a list counts as an empty one, whereas "fasls" of the wrong
        // type makes the course fail, as malformedCourseFails checks.
        QVERIFY(c->bookmarkedFaslIds.isEmpty());
        QVERIFY(!c->continueLessonId);
        QCOMPARE(c->continuePositionSeconds, qint64(3));
        // 100 s completed + 150 of 300 s: round(250 × 100 / 400).
        QCOMPARE(c->progressPercent, qint64(63));
        QCOMPARE(c->fasls.size(), 1);
        const Fasl& f = c->fasls.first();
        // A null id stays absent; it is not filled in from the enclosing course, whose id is 42.
        QVERIFY(!f.courseId);
        QCOMPARE(f.lessons.size(), 2);
        QCOMPARE(f.lessons[0].faslId, std::optional<qint64>(10));
        QVERIFY(f.lessons[0].isCompleted);
        // Neither lesson comes with a usable percent, so both are worked out: the first is 100
        // because it is completed, the second 150 × 100 / 300 = 50.
        QCOMPARE(f.lessons[0].progressPercent, qint64(100));
        QCOMPARE(f.lessons[1].progressPercent, qint64(50));
        QCOMPARE(f.lessons[1].lockReason, std::optional<QString>(u"بعد از خرید"_s));
    }

    void lessonFallbackPercent_data() {
        QTest::addColumn<Json>("lessonJson");
        QTest::addColumn<qint64>("percent");
        QTest::newRow("half way") << lesson(1, true, true, false, 600, 300) << qint64(50);
        QTest::newRow("completed") << lesson(1, true, true, true, 600, 300) << qint64(100);
        // 600 of 600 seconds would be 100, but the result is held at 99, so that a position alone
        // can't make a lesson look completed.
        QTest::newRow("at the end, not completed") << lesson(1, true, true, false, 600, 600) << qint64(99);
        Json given = lesson(1, true, true, false, 600, 300);
        // A given percent replaces the 50 that the position would yield, and it may be text in
        // Persian digits like other loose numbers.
        given["progress_percent"] = "۷۰";
        QTest::newRow("service value wins") << given << qint64(70);
    }
    void lessonFallbackPercent() {
        QFETCH(Json, lessonJson);
        QFETCH(qint64, percent);
        QCOMPARE(Lesson::decode(lessonJson).progressPercent, percent);
    }

    // A course without a percent of its own gets one from its lessons, or from the two counts when
    // it has no chapters. In the "weights" row the first lesson has weight 1 and is fully watched,
    // while the second has weight 3 and its position -4 counts as 0, so the result is 1 × 100 / (1
    // + 3) = 25.
    void courseFallbackPercent_data() {
        QTest::addColumn<Json>("courseJson");
        QTest::addColumn<qint64>("percent");
        QTest::newRow("no chapters uses lesson counts")
            << Json{{"lesson_count", 4}, {"completed_lesson_count", 1}} << qint64(25);
        // The missing lesson count is 0, so three completed lessons must give 0 and not a division
        // by zero. The empty chapter below tests the same for a total weight of 0.
        QTest::newRow("no chapters, no lessons") << Json{{"completed_lesson_count", 3}} << qint64(0);
        QTest::newRow("empty chapter") << Json{{"fasls", Json::array({Json{{"title", "F"}}})}} << qint64(0);
        // A zero-length lesson weighs 1; a position past the end counts as the whole lesson.
        QTest::newRow("weights")
            << Json{{"fasls",
                     Json::array({Json{{"title", "F"},
                                       {"lessons", Json::array({lesson(1, true, true, false, 0, 50),
                                                                lesson(2, true, true, false, 3, -4)})}}})}}
            << qint64(25);
        // The counts alone would give 0 of 4, so 12 can come from nowhere but the given value.
        QTest::newRow("service value wins")
            << Json{{"progress_percent", 12}, {"lesson_count", 4}} << qint64(12);
    }
    void courseFallbackPercent() {
        QFETCH(Json, courseJson);
        QFETCH(qint64, percent);
        QCOMPARE(Course::decode(courseJson).progressPercent, percent);
    }

    // Each row names one place in looseCourse by JSON pointer and the value to put there.
    // "/fasls/0/lessons/0/title" is the title of the first lesson of the first chapter.
    void malformedCourseFails_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Json>("value"); // a discarded value removes the key
        // A discarded value stands for removal because it can't be confused with null, which has a
        // row of its own.
        const Json remove(Json::value_t::discarded);
        QTest::newRow("lesson without title") << "/fasls/0/lessons/0/title"_ba << remove;
        QTest::newRow("lesson title null") << "/fasls/0/lessons/0/title"_ba << Json(nullptr);
        QTest::newRow("lesson title number") << "/fasls/0/lessons/0/title"_ba << Json(5);
        QTest::newRow("chapter without title") << "/fasls/0/title"_ba << remove;
        // A course may lack a title, as the percent rows above do, but one that is present must be
        // text. Lessons and chapters must have theirs.
        QTest::newRow("course title number") << "/title"_ba << Json(5);
        QTest::newRow("cover url number") << "/cover_url"_ba << Json(5);
        QTest::newRow("lock reason bool") << "/fasls/0/lessons/1/lock_reason"_ba << Json(false);
        QTest::newRow("fasls not a list") << "/fasls"_ba << Json("x");
        QTest::newRow("chapter not an object") << "/fasls/0"_ba << Json(3);
        QTest::newRow("lessons an object") << "/fasls/0/lessons"_ba << Json::object();
    }
    void malformedCourseFails() {
        QFETCH(QByteArray, path);
        QFETCH(Json, value);
        // Starts afresh from a document that looseCourseDecodes shows to be good, so the single
        // change below is what makes decoding fail.
        Json j = Json::parse(looseCourse);
        const Json::json_pointer pointer(path.toStdString());
        // Erasing goes through the parent, since a key is removed from the object that holds it.
        // This works for the rows marked for removal because their last step is an object key, not
        // a list index.
        if (value.is_discarded())
            j[pointer.parent_pointer()].erase(pointer.back());
        else
            j[pointer] = value;
        QString error;
        QVERIFY(!Course::fromJson(j, &error));
        QVERIFY(!error.isEmpty());
    }

    // Writes a decoded course and reads it back from text, as the cache would. The loose input is
    // normalised by the first decode, so from then on both the values and the written text must
    // stay the same.
    void roundTripThroughCache() {
        const Course original = Course::decode(Json::parse(looseCourse));
        const Json written = original.toJson();
        const Course reread = Course::decode(Json::parse(written.dump()));
        QCOMPARE(reread, original);
        QCOMPARE(reread.toJson().dump(), written.dump());
        // The stored percent is used as is, never recomputed.
        QVERIFY(written.at("progress_percent") == Json(63));
        std::vector<std::string> keys;
        for (auto it = written.begin(); it != written.end(); ++it)
            keys.push_back(it.key());
        // Pins the order of the keys as well as their names. A Json type that sorted its keys
        // would put "allow_four_installments" first and fail here. "unknown_key" from the input is
        // missing because unknown members are not carried over.
        const std::vector<std::string> expected = {"id",
                                                   "title",
                                                   "description",
                                                   "price_toman",
                                                   "has_purchase",
                                                   "is_published",
                                                   "allow_four_installments",
                                                   "cover_url",
                                                   "fasl_count",
                                                   "lesson_count",
                                                   "duration_seconds",
                                                   "bookmarked_lesson_ids",
                                                   "bookmarked_fasl_ids",
                                                   "completed_lesson_count",
                                                   "progress_percent",
                                                   "continue_lesson_id",
                                                   "continue_lesson_title",
                                                   "continue_position_seconds",
                                                   "search_index",
                                                   "fasls"};
        QCOMPARE(keys, expected);
        const Json& l = written.at("fasls").at(0).at("lessons").at(1);
        // The second lesson came without fasl_id and has_video. Both are still written, as null
        // and false, so a cached lesson has these keys whatever the service left out.
        QVERIFY(l["fasl_id"] == Json(nullptr));
        QVERIFY(l["has_video"] == Json(false));
        QCOMPARE(l.begin().key(), std::string("id"));
        QCOMPARE((--l.end()).key(), std::string("progress_percent"));
    }

    void navigation() {
        // 1 done, 2 locked, 3 playable not done, 4 no video, 5 playable done.
        const Course c = courseOf({lesson(1, true, true, true), lesson(2, true, false, false),
                                   lesson(3, true, true, false), lesson(4, false, true, false),
                                   lesson(5, true, true, true)},
                                  2);
        QCOMPARE(c.flatLessons().size(), 5);
        QCOMPARE(idOf(c.lessonById(4)), qint64(4));
        QVERIFY(!c.lessonById(99));
        // continueLesson returns the marked lesson even though it is locked; checking whether it
        // can be played is left to primaryActionLesson.
        QCOMPARE(idOf(c.continueLesson()), qint64(2));
        // The continue lesson is locked: the first playable, unfinished one.
        QCOMPARE(idOf(c.primaryActionLesson()), qint64(3));
        // Lesson 2 follows directly but is locked, so the search moves on to 3.
        QCOMPARE(idOf(c.nextLessonAfter(*c.lessonById(1))), qint64(3));
        // Only a locked and a video-less lesson follow 3, then a completed one.
        QCOMPARE(idOf(c.nextLessonAfter(*c.lessonById(3))), qint64(5));
        // Lesson 5 is the last one, and the search does not start again from the beginning.
        QVERIFY(!c.nextLessonAfter(*c.lessonById(5)));
        Lesson stranger;
        stranger.id = 77;
        // A lesson that isn't part of the course has no successor; the search must not fall back
        // to the first lesson.
        QVERIFY(!c.nextLessonAfter(stranger));
    }

    void primaryActionLessonChoices() {
        // A playable continue lesson wins over an earlier unfinished one: 2 is chosen although 1
        // comes first.
        QCOMPARE(idOf(courseOf({lesson(1, true, true, false), lesson(2, true, true, false)}, 2)
                          .primaryActionLesson()),
                 qint64(2));
        // With everything completed there is no unfinished lesson to offer, so the first playable
        // one is.
        QCOMPARE(
            idOf(courseOf({lesson(1, true, true, true), lesson(2, true, true, true)}).primaryActionLesson()),
            qint64(1));
        // An id that matches no lesson is treated like a missing one.
        QCOMPARE(idOf(courseOf({lesson(1, true, true, true)}, 99).primaryActionLesson()), qint64(1));
        // One lesson is locked and the other has no video, so nothing can be offered.
        QVERIFY(
            !courseOf({lesson(1, true, false, false), lesson(2, false, true, false)}).primaryActionLesson());
    }

    // A position close to either end starts the lesson over. Of 600 seconds, 592 leaves 8 and
    // gives 0, while 591 leaves 9 and is kept. At the beginning, 4 seconds are too few to resume
    // from.
    void lessonResume() {
        QCOMPARE(Lesson::decode(lesson(1, true, true, false, 600, 4)).resumeSeconds(), qint64(0));
        QCOMPARE(Lesson::decode(lesson(1, true, true, false, 600, 592)).resumeSeconds(), qint64(0));
        const Lesson l = Lesson::decode(lesson(1, true, true, false, 600, 591));
        QCOMPARE(l.resumeSeconds(), qint64(591));
        QVERIFY(l.canResume());
    }

    void userAccount_data() {
        QTest::addColumn<Json>("user");
        QTest::addColumn<bool>("ok");
        const Json good = {
            {"id", 7},           {"name", "سارا"},   {"phone", "09120000000"}, {"avatar_url", nullptr},
            {"role", "student"}, {"email", nullptr}, {"password_set", false}};
        QTest::newRow("good") << good << true;
        // Both helpers change a copy, so "good" stays intact for the rows that follow. Capturing
        // it by reference is enough because they are called inside this function.
        auto with = [&good](const char* key, Json value) {
            Json j = good;
            j[key] = std::move(value);
            return j;
        };
        auto without = [&good](const char* key) {
            Json j = good;
            j.erase(key);
            return j;
        };
        // Nothing but the id and the role is required; other fields may be missing or null, but
        // not of the wrong type.
        QTest::newRow("only id and role") << Json{{"id", 7}, {"role", "student"}} << true;
        // Stricter than a course id, which may be text: here "7" is refused, and so is 7.0 in the
        // next row.
        QTest::newRow("id as text") << with("id", "7") << false;
        QTest::newRow("id as float") << with("id", 7.0) << false;
        QTest::newRow("no id") << without("id") << false;
        QTest::newRow("no role") << without("role") << false;
        QTest::newRow("role number") << with("role", 1) << false;
        QTest::newRow("name number") << with("name", 1) << false;
        // As a number the phone would already have lost its leading zero: 09120000000 becomes
        // 9120000000.
        QTest::newRow("phone number") << with("phone", 9120000000LL) << false;
        QTest::newRow("avatar object") << with("avatar_url", Json::object()) << false;
        QTest::newRow("national id number") << with("national_id", 12) << false;
        QTest::newRow("password_set text") << with("password_set", "true") << false;
        QTest::newRow("not an object") << Json::array() << false;
    }
    void userAccount() {
        QFETCH(Json, user);
        QFETCH(bool, ok);
        const std::optional<UserAccount> u = UserAccount::fromJson(user);
        QCOMPARE(u.has_value(), ok);
        if (ok) {
            QCOMPARE(u->id, qint64(7));
            QVERIFY(!u->avatarUrl);
        }
    }

    void loginResult() {
        const Json answer = {{"token", "a"},
                             {"refresh_token", "r"},
                             {"gate_secret", nullptr},
                             {"user", {{"id", 3}, {"role", "student"}, {"avatar_url", "https://x/a.png"}}},
                             {"password_required", false}};
        const std::optional<LoginResult> r = LoginResult::fromJson(answer);
        QVERIFY(r);
        QCOMPARE(r->token, u"a"_s);
        QCOMPARE(r->refreshToken, std::optional<QString>(u"r"_s));
        QVERIFY(!r->gateSecret);
        QVERIFY(r->user);
        QCOMPARE(r->user->avatarUrl, std::optional<QString>(u"https://x/a.png"_s));

        // An answer without a token still decodes, with an empty one, so the caller has to check
        // for it. A null user counts as no user.
        const std::optional<LoginResult> empty = LoginResult::fromJson(Json{{"user", nullptr}});
        QVERIFY(empty);
        QCOMPARE(empty->token, QString());
        QVERIFY(!empty->user);

        QVERIFY(!LoginResult::fromJson(Json{{"user", "someone"}}));
        QVERIFY(!LoginResult::fromJson(Json{{"token", 5}}));
        QVERIFY(!LoginResult::fromJson(Json{{"password_setup_required", "true"}}));
        // A faulty account inside the answer, here an id sent as text, fails the whole login
        // result instead of leaving the user out.
        QVERIFY(!LoginResult::fromJson(Json{{"user", {{"id", "3"}, {"role", "student"}}}}));
    }
};

QTEST_GUILESS_MAIN(TestCourseModels)
#include "tst_course_models.moc"
