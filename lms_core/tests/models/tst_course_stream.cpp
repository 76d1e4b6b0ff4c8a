// A course list decoded straight from an answer's bytes against the same answer
// parsed into a document and decoded from it: the same courses, or the same failure.
#include <QTest>

#include "api/http_exchange.h"
#include "models/course.h"

using namespace lms;
using namespace Qt::StringLiterals;

namespace {

// Holds either the courses or the message, so a comparison of both fields also covers failures:
// there the list is empty on both sides.
struct Outcome {
    QList<Course> courses;
    QString error; // empty on success
};

// Runs a decoder and turns a DecodeError into its message. Other exceptions are not caught and so
// make the test fail, instead of passing for an expected refusal.
template <typename F> Outcome outcomeOf(F&& decode) {
    try {
        return {decode(), {}};
    } catch (const DecodeError& e) {
        return {{}, QString::fromUtf8(e.what())};
    }
}

// The reference: the body becomes a document first, then its "data" member is taken and decoded
// course by course.
Outcome viaDocument(const QByteArray& body) {
    return outcomeOf(
        [&] { return decodeArray<Course>(json::answerMember(HttpExchange::decodeBody(body), "data")); });
}

// Hands over the raw byte range, so finding "data" and checking the rest of the text fall to
// listFromAnswer.
Outcome viaStream(const QByteArray& body) {
    return outcomeOf([&] { return Course::listFromAnswer(body.constBegin(), body.constEnd()); });
}

// A small catalog in the service's shape, with the loose types it may send.
QByteArray catalog() {
    Json courses = Json::array();
    for (int c = 1; c <= 3; ++c) {
        Json fasls = Json::array();
        for (int f = 1; f <= 2; ++f) {
            Json lessons = Json::array();
            for (int l = 1; l <= 2; ++l) {
                // The ids spell out the place: course 2, chapter 2, lesson 1 is 221 in chapter 22.
                // Types are mixed on purpose, with the chapter id and the completed flag as text
                // and the unlocked flag as a number.
                lessons.push_back(Json{{"id", c * 100 + f * 10 + l},
                                       {"fasl_id", std::to_string(c * 10 + f)},
                                       {"sort_order", l},
                                       {"title", "جلسه‌ی " + std::to_string(l)},
                                       {"description", "<p>توضیح \"کوتاه\"</p>"},
                                       {"duration_seconds", 300 + l},
                                       {"has_video", true},
                                       {"is_completed", l == 1 ? "1" : "0"},
                                       {"is_unlocked", 1},
                                       {"is_free", l == 1},
                                       {"lock_reason", nullptr},
                                       {"chunk_count", 12},
                                       {"cover_url", "https://cdn.example/l/" + std::to_string(l) + ".jpg"},
                                       {"position_seconds", 40 * l}});
            }
            fasls.push_back(Json{{"id", c * 10 + f},
                                 {"course_id", c},
                                 {"title", "فصل " + std::to_string(f)},
                                 {"cover_url", nullptr},
                                 {"lessons", std::move(lessons)}});
        }
        courses.push_back(Json{{"id", c},
                               {"title", "دوره " + std::to_string(c)},
                               {"price_toman", std::to_string(1200000 + c)},
                               {"has_purchase", c % 2 == 0},
                               {"allow_four_installments", "true"},
                               {"bookmarked_lesson_ids", Json::array({c, c + 1})},
                               {"fasls", std::move(fasls)},
                               {"continue_lesson_id", c * 100 + 11},
                               {"search_index", "برنامه نویسی"}});
    }
    // "meta" comes before "data", so the reader has to pass over another member to reach the
    // courses.
    return QByteArray::fromStdString(Json{{"meta", {{"page", 1}}}, {"data", std::move(courses)}}.dump());
}

// Joins text without parsing it, so broken JSON stays broken, and several courses can be passed
// separated by commas.
QByteArray data(const QByteArray& courses) {
    return R"({"data":[)" + courses + "]}";
}

// A depth of 3 gives [[[]]].
QByteArray deepArray(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

const QString notAnObject = u"the answer is not an object"_s;
const QString noData = u"the answer has no \"data\""_s;

// Builds the message for a member of the wrong type: "title" and "a text" give "title" must be a
// text, with the quotes round the key.
QString mustBe(const char* key, const char* expected) {
    return u"\"%1\" must be %2"_s.arg(QLatin1String(key), QLatin1String(expected));
}

} // namespace

class TestCourseStream : public QObject {
    Q_OBJECT

private slots:
    void sameAsDocument_data() {
        QTest::addColumn<QByteArray>("body");
        // States the expected message outright. Comparing the two ways with each other alone would
        // let a change that affects both go unnoticed.
        QTest::addColumn<QString>("error"); // empty: the list decodes

        // Lists that decode.
        QTest::newRow("catalog") << catalog() << QString();
        QTest::newRow("empty list") << QByteArray(R"({"data":[]})") << QString();
        QTest::newRow("spaces everywhere")
            << QByteArray(" \r\n\t{ \"data\" :\n[ { \"id\" : 1 , \"fasls\" : [ ] } ,{}] }\t\n") << QString();
        // A UTF-8 byte order mark is skipped at the very start of the body; further down, half a
        // mark and a mark after a space are refused.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"data\":[{\"id\":2}]}") << QString();
        QTest::newRow("persian text and escapes")
            << data("{\"title\":\"دوره\\u200cها \\u00e9 \\ud83d\\ude00 \\\" \\\\ \\/ \\b\\f\\n\\r\\t \\u0000 "
                    "‌نیم‌فاصله\","
                    R"("description":"\u062f\u0648\u0631\u0647","search_index":"a\u001fb\u007f"})")
            << QString();
        QTest::newRow("loose numbers and flags")
            << data(
                   R"({"id":"۴۲","price_toman":"۱۲۰٬۰۰۰","fasl_count":1.9,"lesson_count":"12.5",)"
                   R"("duration_seconds":-0,"completed_lesson_count":1E2,"continue_position_seconds":"-3",)"
                   R"("has_purchase":"1","is_published":1.0,"allow_four_installments":"TRUE","continue_lesson_id":null})")
            << QString();
        // The integers sit on both sides of the 64-bit limits: the largest unsigned value and one
        // more, the smallest signed value and one less. 5e-400 is too small for a double and is
        // still accepted, unlike the too large 1e400 below.
        QTest::newRow("numbers at the edges")
            << data(
                   R"({"id":123456789012345678,"price_toman":1234567890123456789,"fasl_count":18446744073709551615,)"
                   R"("lesson_count":18446744073709551616,"duration_seconds":-9223372036854775808,)"
                   R"("completed_lesson_count":-9223372036854775809,"continue_position_seconds":5e-400,)"
                   R"("progress_percent":12.9e0})")
            << QString();
        // Lists, objects and flags in place of numbers are not errors; both ways must arrive at
        // the same fallback values.
        QTest::newRow("values of other shapes where numbers go")
            << data(R"({"id":[1,2],"price_toman":{"a":"۵"},"fasl_count":true,"lesson_count":"x",)"
                    R"("has_purchase":[1],"is_published":{},"progress_percent":null})")
            << QString();
        QTest::newRow("ids of every kind")
            << data(
                   R"({"bookmarked_lesson_ids":[1,"۲",[3,4],{"a":5},null,true,1.5,"x"],"bookmarked_fasl_ids":{"a":1}})")
            << QString();
        QTest::newRow("ids a text") << data(R"({"bookmarked_lesson_ids":"1,2"})") << QString();
        // Three courses, three sources for the percent: 250 of 400 seconds, 62.5 rounded to 63; 1
        // of 4 lessons, 25; and the given "۷۰". The last one also shows that null is accepted for
        // "fasls".
        QTest::newRow("fallback and given percents")
            << data(
                   R"({"fasls":[{"title":"F","lessons":[{"title":"a","duration_seconds":100,"is_completed":true},)"
                   R"({"title":"b","duration_seconds":300,"position_seconds":150,"progress_percent":null}]}]},)"
                   R"({"lesson_count":4,"completed_lesson_count":1},{"progress_percent":"۷۰","fasls":null})")
            << QString();
        QTest::newRow("members around data")
            << QByteArray(
                   R"({"meta":{"x":[1,2,{"y":"z"}],"e":[]},"data":[{"id":1}],"links":null,"n":-1.5e3})")
            << QString();
        QTest::newRow("unknown members of every shape")
            << data(R"({"id":1,"extra":{"deep":[[[{"a":[true,false,null,"\u0041"]}]]]},"more":[],"x":"y",)"
                    R"("fasls":[{"title":"F","z":{},"lessons":[{"title":"L","q":[{}]}]}]})")
            << QString();
        // 20,000 levels in a member that is thrown away: a reader calling itself once per level
        // could run out of stack here.
        QTest::newRow("deep nesting in an unknown member")
            << data(R"({"id":1,"x":)" + deepArray(20000) + "}") << QString();
        // The text in the first "data" would be an error on its own. It may not be reported on
        // sight, because a later "data" replaces it.
        QTest::newRow("repeated data: the last wins")
            << QByteArray(R"({"data":"x","data":[{"id":1}]})") << QString();
        // The same for a single field: the fault of the first title has to be forgotten once the
        // second arrives.
        QTest::newRow("repeated key: the last wins")
            << data(R"({"title":5,"id":1,"title":"ok"})") << QString();
        QTest::newRow("repeated chapters: the last wins")
            << data(R"({"fasls":[{"id":1}],"fasls":"x","fasls":[{"title":"F"}]})") << QString();
        QTest::newRow("escaped keys")
            << QByteArray(R"({"d\u0061ta":[{"ti\u0074le":"t","\u0069d":3}]})") << QString();
        // The key is "title" plus a NUL character. A comparison that stopped at the NUL would take
        // it for "title" and complain about the 5.
        QTest::newRow("a key with a NUL is another key")
            << data(R"({"id\u0000":9,"title\u0000":5})") << QString();
        QTest::newRow("chapters and lessons null")
            << data(R"({"fasls":[{"title":"F","lessons":null}]})") << QString();

        // Not JSON, or not an object: the same sentence either way.
        QTest::newRow("empty body") << QByteArray() << notAnObject;
        QTest::newRow("only spaces") << QByteArray(" \n") << notAnObject;
        QTest::newRow("a list") << QByteArray("[1]") << notAnObject;
        QTest::newRow("a text") << QByteArray(R"("busy")") << notAnObject;
        QTest::newRow("html error page") << QByteArray("<html>502</html>") << notAnObject;
        QTest::newRow("truncated") << catalog().chopped(10) << notAnObject;
        QTest::newRow("trailing text") << QByteArray(R"({"data":[]} x)") << notAnObject;
        QTest::newRow("two documents") << QByteArray(R"({"data":[]}{})") << notAnObject;
        // The library ends the text at a NUL byte where a token would start.
        QTest::newRow("NUL after the document") << QByteArray("{\"data\":[]} \0x", 14) << QString();
        // The text ends at the NUL, which leaves the list open, so this is a truncated document.
        // The length is passed because the literal itself would otherwise be cut there.
        QTest::newRow("NUL inside the document") << QByteArray("{\"data\":[\0]}", 12) << notAnObject;
        QTest::newRow("NUL after a number") << QByteArray("{\"data\":[{\"id\":1\0}]}", 20) << notAnObject;
        QTest::newRow("half a byte order mark") << QByteArray("\xEF\xBB{\"data\":[]}") << notAnObject;
        QTest::newRow("byte order mark after a space")
            << QByteArray(" \xEF\xBB\xBF{\"data\":[]}") << notAnObject;
        // A member that isn't used must still be valid JSON; passing over it is not enough.
        QTest::newRow("broken JSON in an unknown member") << data(R"({"x":[1,}],"id":1)") << notAnObject;
        // 5000 opening brackets but 4999 closing ones: the depth has to be tracked exactly even in
        // a value that is dropped.
        QTest::newRow("unbalanced deep nesting")
            << data(R"({"x":)" + deepArray(5000).chopped(1) + "}") << notAnObject;
        // The wrong title comes first, yet the broken text decides the message. A fault of shape
        // therefore has to be held back until the whole body has proved to be JSON.
        QTest::newRow("a fault and then broken JSON")
            << QByteArray(R"({"data":[{"title":1},)") << notAnObject;
        // The same with the break after the end of the list, so reading can't stop once the
        // courses are complete.
        QTest::newRow("broken JSON after the list")
            << QByteArray(R"({"data":[{"title":1}],"x":tru})") << notAnObject;
        QTest::newRow("invalid UTF-8 in a title") << data("{\"title\":\"\xff\"}") << notAnObject;
        // C3 announces a two-byte sequence, but the closing quote follows. The quote must not be
        // swallowed as its second byte.
        QTest::newRow("invalid UTF-8 in an unknown member") << data("{\"x\":\"a\xc3\"}") << notAnObject;
        // C0 80 is a two-byte spelling of U+0000, which UTF-8 forbids. The next two rows would
        // decode to the surrogate U+D800 and to U+110000, just past the last code point.
        QTest::newRow("overlong encoding") << data("{\"title\":\"\xc0\x80\"}") << notAnObject;
        QTest::newRow("encoded surrogate") << data("{\"title\":\"\xed\xa0\x80\"}") << notAnObject;
        QTest::newRow("beyond U+10FFFF") << data("{\"title\":\"\xf4\x90\x80\x80\"}") << notAnObject;
        QTest::newRow("sequence cut by the quote") << data("{\"title\":\"\xe2\x82\"}") << notAnObject;
        // The accepted side of those limits: U+10FFFF, U+FFFF and U+D7FF, the last code point
        // before the surrogates.
        QTest::newRow("highest code points")
            << data("{\"title\":\"\xf4\x8f\xbf\xbf \xef\xbf\xbf \xed\x9f\xbf\"}") << QString();
        QTest::newRow("control character in a text") << data("{\"title\":\"a\x01\"}") << notAnObject;
        QTest::newRow("raw tab in a key") << data("{\"ti\ttle\":\"a\"}") << notAnObject;
        // An escaped surrogate is valid only as a high one followed at once by a low one. The
        // three rows break this in turn: nothing after the high one, a low one alone, and an
        // ordinary letter where the low one belongs.
        QTest::newRow("lone high surrogate") << data(R"({"title":"\ud800"})") << notAnObject;
        QTest::newRow("lone low surrogate") << data(R"({"x":"\udc00"})") << notAnObject;
        QTest::newRow("high surrogate then a letter") << data(R"({"title":"\ud800\u0041"})") << notAnObject;
        QTest::newRow("unknown escape") << data(R"({"title":"\x41"})") << notAnObject;
        QTest::newRow("short unicode escape") << data(R"({"title":"\u12G4"})") << notAnObject;
        // Beyond the range of a double, about 1.8e308. This fails as broken JSON even though the
        // value is never used.
        QTest::newRow("number overflow in an unknown member") << data(R"({"x":1e400})") << notAnObject;
        QTest::newRow("number overflow in a field") << data(R"({"id":-1E+309})") << notAnObject;
        // Each malformed number is tried twice, as the id and inside an unknown member, because a
        // value that is read and one that is skipped must obey the same grammar.
        for (const char* number :
             {"01", "1.", ".5", "+1", "-", "1e", "1e+", "--1", "0x10", "1.5.3", "-01", "1-2"}) {
            QTest::addRow("malformed number %s", number)
                << data(R"({"id":)" + QByteArray(number) + "}") << notAnObject;
            QTest::addRow("malformed number %s unread", number)
                << data(R"({"x":[)" + QByteArray(number) + "]}") << notAnObject;
        }
        // "falsey" and "nulll" begin with a valid literal, so what follows the literal has to be
        // checked too.
        for (const char* literal : {"tru", "nul", "True", "falsey", "nulll"})
            QTest::addRow("literal %s", literal)
                << data(R"({"has_video":)" + QByteArray(literal) + "}") << notAnObject;
        QTest::newRow("comment") << QByteArray(R"({"data":[] /* x */})") << notAnObject;
        QTest::newRow("trailing comma in a list") << QByteArray(R"({"data":[{"id":1},]})") << notAnObject;
        QTest::newRow("trailing comma in an object") << data(R"({"id":1,})") << notAnObject;
        QTest::newRow("missing colon") << data(R"({"id" 1})") << notAnObject;
        QTest::newRow("missing comma") << data(R"({"id":1 "title":"t"})") << notAnObject;
        QTest::newRow("key not a text") << data(R"({id:1})") << notAnObject;
        QTest::newRow("single quotes") << data(R"({'id':1})") << notAnObject;

        // JSON of the wrong shape.
        QTest::newRow("no data") << QByteArray("{}") << noData;
        // Null counts as missing, so the message is the same as for an empty object.
        QTest::newRow("data null") << QByteArray(R"({"data":null})") << noData;
        // The last value wins here as well, even though the list before it was good.
        QTest::newRow("repeated data ending in null")
            << QByteArray(R"({"data":[{"id":1}],"data":null})") << noData;
        QTest::newRow("data an object") << QByteArray(R"({"data":{"id":1}})") << u"expected a list"_s;
        QTest::newRow("data a text") << QByteArray(R"({"data":"x"})") << u"expected a list"_s;
        // The number in second place is reported, not the wrong title of the third course.
        QTest::newRow("course not an object")
            << data(R"({"id":1},3,{"title":4})") << u"course must be an object"_s;
        QTest::newRow("chapter not an object")
            << data(R"({"fasls":[{"title":"F"},"x"]})") << u"chapter must be an object"_s;
        QTest::newRow("lesson a list")
            << data(R"({"fasls":[{"title":"F","lessons":[[]]}]})") << u"lesson must be an object"_s;
        QTest::newRow("lesson without title")
            << data(R"({"fasls":[{"title":"F","lessons":[{"id":1}]}]})") << mustBe("title", "a text");
        QTest::newRow("lesson title null")
            << data(R"({"fasls":[{"title":"F","lessons":[{"title":null}]}]})") << mustBe("title", "a text");
        QTest::newRow("chapter without title")
            << data(R"({"fasls":[{"lessons":[]}]})") << mustBe("title", "a text");
        // Null is accepted for "lessons" in a row above, but an empty object is not.
        QTest::newRow("lessons an object")
            << data(R"({"fasls":[{"title":"F","lessons":{}}]})") << mustBe("lessons", "a list");
        QTest::newRow("chapters a text") << data(R"({"fasls":"x"})") << mustBe("fasls", "a list");
        QTest::newRow("chapters a number") << data(R"({"fasls":7})") << mustBe("fasls", "a list");
        QTest::newRow("cover url a number") << data(R"({"cover_url":5})") << mustBe("cover_url", "a text");
        QTest::newRow("lock reason a flag")
            << data(R"({"fasls":[{"title":"F","lessons":[{"title":"L","lock_reason":false}]}]})")
            << mustBe("lock_reason", "a text");
        QTest::newRow("title an object") << data(R"({"title":{"fa":"x"}})") << mustBe("title", "a text");
        QTest::newRow("repeated key ending wrong")
            << data(R"({"title":"ok","title":5})") << mustBe("title", "a text");
        // Several faults: the first in the members' order, wherever it sits in the text.
        QTest::newRow("faults in the members' order")
            << data(R"({"search_index":5,"continue_lesson_title":6,"title":7})") << mustBe("title", "a text");
        // The chapters are decoded before search_index, so the second lesson's missing title is
        // reported although search_index stands first in the text. This differs from the order in
        // which toJson writes the keys, where search_index comes before the chapters.
        QTest::newRow("a lesson's fault before a later member's")
            << data(R"({"search_index":1,"fasls":[{"title":"F","lessons":[{"title":"L"},{"id":2}]}]})")
            << mustBe("title", "a text");
        // description in turn comes before the chapters, so its fault hides the missing chapter
        // title and the wrong lessons.
        QTest::newRow("a member's fault before the chapters'")
            << data(R"({"fasls":[{"lessons":{}}],"description":1})") << mustBe("description", "a text");
        // Between courses their place in the list decides: the second one's cover URL is reported,
        // although title ranks before it within a single course.
        QTest::newRow("the first failing course")
            << data(R"({"id":1},{"cover_url":1},{"title":1})") << mustBe("cover_url", "a text");
        // The third lesson has no title, but the second fails earlier through its description.
        QTest::newRow("the first failing lesson")
            << data(R"({"fasls":[{"title":"F","lessons":[{"title":"a"},{"title":"b","description":3},{}]}]})")
            << mustBe("description", "a text");
    }

    void sameAsDocument() {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const Outcome document = viaDocument(body);
        const Outcome stream = viaStream(body);
        // The reference is checked against the stated message first, then the stream against the
        // reference. A failure here means that the document way or the expectation is off, one on
        // the next line that the two ways disagree.
        QCOMPARE(document.error, error);
        QCOMPARE(stream.error, document.error);
        // Where decoding fails, both lists are empty and this holds trivially; for good bodies it
        // compares the courses themselves.
        QCOMPARE(stream.courses, document.courses);
    }

    // The list the service sends comes through whole, not just equal on both sides.
    void catalogCourses() {
        const QByteArray body = catalog();
        const QList<Course> courses = Course::listFromAnswer(body.constBegin(), body.constEnd());
        QCOMPARE(courses.size(), 3);
        // The second course is the one with has_purchase set, since the catalog sets it for even
        // numbers.
        const Course& c = courses[1];
        QCOMPARE(c.id, qint64(2));
        QCOMPARE(c.title, u"دوره 2"_s);
        QCOMPARE(c.priceToman, qint64(1200002));
        QVERIFY(c.hasPurchase);
        QVERIFY(c.allowFourInstallments);
        QCOMPARE(c.bookmarkedLessonIds, (QList<qint64>{2, 3}));
        QCOMPARE(c.fasls.size(), 2);
        // Second chapter, first lesson: 2 × 100 + 2 × 10 + 1 = 221. Its chapter id was sent as the
        // text "22".
        const Lesson& l = c.fasls[1].lessons[0];
        QCOMPARE(l.id, qint64(221));
        QCOMPARE(l.faslId, std::optional<qint64>(22));
        QCOMPARE(l.title, u"جلسه‌ی 1"_s);
        QCOMPARE(l.description, u"<p>توضیح \"کوتاه\"</p>"_s);
        QVERIFY(l.isCompleted && l.isFree && l.hasVideo && l.isUnlocked);
        QVERIFY(!l.lockReason);
        // Completion sets the percent; the position, 40 of 301 seconds, would give far less.
        QCOMPARE(l.progressPercent, qint64(100));
        // 2 × 100 + 11 = 211, the first lesson of the first chapter, found by its id among the
        // decoded lessons.
        QCOMPARE(c.continueLesson()->id, qint64(211));
        QCOMPARE(c.searchIndex, u"برنامه نویسی"_s);
    }
};

QTEST_GUILESS_MAIN(TestCourseStream)
#include "tst_course_stream.moc"
