/*
 * Feeds small hand-made JSON objects to the models for bookmarks, statistics, meetings, calls,
 * PDFs and contact details, then checks the decoded fields and the texts derived from them. Two
 * entry points are used: decode returns a model directly, while fromJson returns an optional that
 * is empty when a member has an unacceptable type. Expected clock times and day groups assume the
 * Tehran time zone, which is set once before the first test.
 */
#include <QTest>

#include <ctime>

#include "models/bookmark_item.h"
#include "models/call_booking.h"
#include "models/contact_info.h"
#include "models/course_pdf.h"
#include "models/meeting_event.h"
#include "models/student_stats.h"
#include "text/bidi_isolate.h"

using namespace lms;
using namespace Qt::StringLiterals;

// QTest keeps table cells in the Qt meta-type system, so Json has to be declared there before it
// can be a column type.
Q_DECLARE_METATYPE(lms::Json)

// Bookmarks, statistics, meetings, call booking, course PDFs and contact details.
class TestLibraryModels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Has to happen before a date is converted: tzset makes the C library read TZ again. The
        // expected times below rest on an offset of +03:30 and would differ with the zone of the
        // machine.
        qputenv("TZ", "Asia/Tehran");
        tzset();
    }

    void bookmarks_data() {
        QTest::addColumn<Json>("item");
        QTest::addColumn<bool>("isLesson");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // A missing kind means a lesson. The position of 75 seconds is shown as 01:15, wrapped in
        // a left-to-right isolate so that it keeps its order inside the Persian line.
        QTest::newRow("no kind is a lesson") << Json{{"course_id", "۳"},
                                                     {"lesson_title", "درس"},
                                                     {"course_title", "دوره"},
                                                     {"position_seconds", 75}}
                                             << true << u"درس"_s << u"دوره · "_s + ltrIsolate(u"01:15");
        // Position 0 adds no clock to the subtitle, and the missing lesson title is replaced by
        // the generic word for a lesson.
        QTest::newRow("lesson at 0 has no clock") << Json{{"kind", "lesson"},
                                                          {"course_title", "دوره"},
                                                          {"fasl_title", "فصل یک"},
                                                          {"position_seconds", 0}}
                                                  << true << u"جلسه"_s << u"دوره · فصل یک"_s;
        // Minutes do not roll over into hours: 3725 seconds are 62 * 60 + 5, hence 62:05. The
        // absent course title leaves no stray separator in front.
        QTest::newRow("lesson without course title")
            << Json{{"kind", "lesson"}, {"fasl_title", "فصل یک"}, {"position_seconds", 3725}} << true
            << u"جلسه"_s << u"فصل یک · "_s + ltrIsolate(u"62:05");
        QTest::newRow("chapter") << Json{{"kind", "fasl"}, {"course_title", "دوره"}, {"fasl_title", "فصل یک"}}
                                 << false << u"فصل یک"_s << u"دوره · فصل"_s;
        // An empty chapter title counts as missing, so the generic word for a chapter serves as
        // title, and it stands alone in the subtitle.
        QTest::newRow("chapter without titles")
            << Json{{"kind", "fasl"}, {"fasl_title", ""}} << false << u"فصل"_s << u"فصل"_s;
    }
    void bookmarks() {
        QFETCH(Json, item);
        QFETCH(bool, isLesson);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const std::optional<BookmarkItem> b = BookmarkItem::fromJson(item);
        QVERIFY(b);
        QCOMPARE(b->isLesson(), isLesson);
        QCOMPARE(b->displayTitle(), title);
        QCOMPARE(b->subtitle(), subtitle);
    }

    void bookmarkIds() {
        // Ids are read leniently: 2.9 is cut to 2, null leaves the optional empty, and a Persian
        // digit in a text is converted.
        const BookmarkItem b =
            BookmarkItem::decode(Json{{"course_id", 2.9}, {"fasl_id", nullptr}, {"lesson_id", "۴"}});
        QCOMPARE(b.courseId, qint64(2));
        QVERIFY(!b.faslId);
        QCOMPARE(b.lessonId, std::optional<qint64>(4));
        QCOMPARE(b.positionSeconds, qint64(0));
        // Text members are stricter than ids: a number where a title belongs fails the whole
        // bookmark.
        QVERIFY(!BookmarkItem::fromJson(Json{{"course_title", 5}}));
    }

    void stats() {
        const StudentStats empty = StudentStats::decode(Json::object());
        QCOMPARE(empty.watchSeconds, qint64(0));
        QVERIFY(empty.daily.isEmpty() && empty.courseRows.isEmpty());

        // Mixes number forms on purpose: seconds as text gives 5400, 2.0 gives 2, and a streak
        // that cannot be read falls back to 0 without failing the rest.
        const StudentStats s = StudentStats::decode(Json::parse(R"({
            "overview": {"seconds": "5400", "completions": 3, "courses": 2.0, "streak_days": "x"},
            "daily": [{"day": "2024-03-20", "seconds": 60, "users": 1}, {"seconds": 0}],
            "courses": [{"title": "A", "seconds": 3600, "completed_lessons": 4, "total_lessons": 10},
                        {"seconds": 30, "total_lessons": 0}]})"));
        QCOMPARE(s.watchSeconds, qint64(5400));
        QCOMPARE(s.courses, qint64(2));
        QCOMPARE(s.streakDays, qint64(0));
        QCOMPARE(s.daily.size(), 2);
        QCOMPARE(s.daily.at(1).day, QString());
        // 3600 seconds are printed as 1.0 hours, after the 4 of 10 lessons. In the next row the
        // total of 0 drops the lesson part, and 30 seconds stay in seconds.
        QCOMPARE(s.courseRows.at(0).detailLine(), u"4 از 10 جلسه · 1.0 ساعت"_s);
        QCOMPARE(s.courseRows.at(1).detailLine(), u"30 ثانیه"_s);

        // Unlike an unreadable number, a wrong shape is an error: overview has to be an object,
        // the daily entries have to be objects, and a course title has to be text.
        QVERIFY(!StudentStats::fromJson(Json{{"overview", "x"}}));
        QVERIFY(!StudentStats::fromJson(Json{{"daily", Json::array({1})}}));
        QVERIFY(!StudentStats::fromJson(Json{{"courses", Json::array({Json{{"title", 1}}})}}));
    }

    void meetings() {
        const MeetingEvent m =
            MeetingEvent::decode(Json{{"title", "جلسه"}, {"starts_at", "2024-03-20T12:00:00+00:00"}});
        // The date is shown in the Solar Hijri calendar, where 20 March 2024 is the first day of
        // 1403, and 12:00 UTC becomes 15:30 local time.
        QCOMPARE(m.startText(), ltrIsolate(u"1403/01/01 15:30"));
        QVERIFY(!m.courseTitle);
        QCOMPARE(MeetingEvent::decode(Json{{"title", "x"}}).startText(), u"\u2014"_s);
        // null is accepted for an optional text, while a number or an array in such a place fails
        // the event.
        QVERIFY(MeetingEvent::fromJson(Json{{"description", nullptr}}));
        QVERIFY(!MeetingEvent::fromJson(Json{{"meeting_url", 5}}));
        QVERIFY(!MeetingEvent::fromJson(Json{{"course_title", Json::array()}}));
    }

    void callBookings() {
        const CallBooking b = CallBooking::decode(Json{{"starts_at", "2024-03-21T05:30:00Z"}});
        // An absent status counts as scheduled, whereas the cancelled one below does not.
        QVERIFY(b.isScheduled());
        QCOMPARE(b.startsAt, u"2024-03-21T05:30:00Z"_s);
        QCOMPARE(CallBooking::decode(Json{{"starts_at", nullptr}, {"status", "cancelled"}}).startsAt,
                 QString());
        QVERIFY(!CallBooking::decode(Json{{"status", "cancelled"}}).isScheduled());
    }

    void callSlotsGroupByLocalDay() {
        // The slots come unsorted and with one unreadable entry. Decoding keeps all four texts;
        // grouping then leaves the unreadable one out and orders the days, so 22:00 UTC, first in
        // the input, ends up in the second group.
        const CallSlotsPayload p = CallSlotsPayload::decode(
            Json{{"slots", Json::array({"2024-03-21T22:00:00Z", "2024-03-21T05:30:00Z", "not a time",
                                        "2024-03-21T06:00:00Z"})},
                 {"slot_minutes", 15}});
        QCOMPARE(p.slotTexts.size(), 4);
        const QList<CallSlotDay> days = p.groupedByDay();
        QCOMPARE(days.size(), 2);
        QCOMPARE(days.at(0).key, u"2024-03-21"_s);
        QCOMPARE(days.at(0).slotTexts, (QStringList{u"2024-03-21T05:30:00Z"_s, u"2024-03-21T06:00:00Z"_s}));
        QCOMPARE(days.at(1).key, u"2024-03-22"_s); // 22:00 UTC is 01:30 the next day in Tehran
        QCOMPARE(CallSlotsPayload::timeOnly(u"2024-03-21T05:30:00Z"_s), ltrIsolate(u"09:00"));
        QCOMPARE(CallSlotsPayload::timeOnly(u"2024-03-21T22:00:00Z"_s), ltrIsolate(u"01:30"));
        // A text that is no time is handed back unchanged and without the isolate marks.
        QCOMPARE(CallSlotsPayload::timeOnly(u"not a time"_s), u"not a time"_s);
        QVERIFY(CallSlotsPayload::decode(Json{{"slots", nullptr}}).slotTexts.isEmpty());
        QVERIFY(!CallSlotsPayload::fromJson(Json{{"slots", "x"}}));
    }

    void coursePdfs() {
        // Only a JSON true marks the document as protected here; neither 1 nor the text "true" is
        // converted.
        QVERIFY(CoursePdfDoc::decode(Json{{"is_protected", true}}).isProtected);
        QVERIFY(!CoursePdfDoc::decode(Json{{"is_protected", 1}}).isProtected);
        QVERIFY(!CoursePdfDoc::decode(Json{{"is_protected", "true"}}).isProtected);
        QCOMPARE(CoursePdfDoc::decode(Json::object()).title, u"PDF"_s);
        // The default title replaces a missing member but not an empty one, which stays empty
        // until a file name is made from it.
        QCOMPARE(CoursePdfDoc::decode(Json{{"title", ""}}).title, QString());
        QVERIFY(!CoursePdfDoc::fromJson(Json{{"title", 3}}));
        QCOMPARE(PdfDownloadLink::decode(Json::object()).url, QString());
    }

    void pdfFileNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("persian kept") << u"جزوه-فصل_۱"_s << u"جزوه-فصل_۱.pdf"_s;
        // A run of two blanks shrinks to one underscore, and the zero-width non-joiner also
        // becomes an underscore.
        QTest::newRow("blanks and joiner") << u"جزوه  فصل\u200Cها"_s << u"جزوه_فصل_ها.pdf"_s;
        // Dots and slashes are replaced too, and the whole leading run of them gives a single
        // underscore, so the name cannot point to another directory.
        QTest::newRow("path characters") << u"../../etc/passwd"_s << u"_etc_passwd.pdf"_s;
        QTest::newRow("dots and letters") << u"Notes v1.2"_s << u"Notes_v1_2.pdf"_s;
        QTest::newRow("empty") << QString() << u"PDF.pdf"_s;
        QTest::newRow("only dots") << u".."_s << u"_.pdf"_s;
        // Windows reserves this name for a device even with an extension, so it gets an underscore
        // in front. The next row shows that a longer word starting the same way is left alone.
        QTest::newRow("device name") << u"con"_s << u"_con.pdf"_s;
        QTest::newRow("device-like word") << u"console"_s << u"console.pdf"_s;
    }
    void pdfFileNames() {
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        CoursePdfDoc d;
        d.title = title;
        QCOMPARE(d.downloadFileName(), fileName);
    }

    void contactDetails() {
        // The empty link counts as absent, so the address is built from the handle without its @
        // sign, while the label keeps the sign.
        const ContactInfo onlyHandle =
            ContactInfo::decode(Json{{"telegram_id", "@varnel_support"}, {"telegram_url", ""}});
        QVERIFY(onlyHandle.hasTelegram());
        QCOMPARE(onlyHandle.telegramLabel(), u"تلگرام ("_s + ltrIsolate(u"@varnel_support") + u")"_s);
        QCOMPARE(onlyHandle.telegramAddress(), u"https://t.me/varnel_support"_s);
        QVERIFY(!onlyHandle.hasWhatsapp());
        QVERIFY(!onlyHandle.hasPhone());

        const ContactInfo whatsapp =
            ContactInfo::decode(Json{{"whatsapp_phone", "+98 912 000 0000"}, {"phone", "021-555"}});
        QCOMPARE(whatsapp.whatsappLabel(), u"واتساپ ("_s + ltrIsolate(u"+98 912 000 0000") + u")"_s);
        // The chat address takes just the digits of the number, dropping the plus sign and the
        // blanks. The label shows the number as it was sent, and the telephone address below keeps
        // its hyphen.
        QCOMPARE(whatsapp.whatsappAddress(), u"https://wa.me/989120000000"_s);
        QCOMPARE(whatsapp.phoneLabel(), u"تلفن: "_s + ltrIsolate(u"021-555"));
        QCOMPARE(whatsapp.phoneAddress(), u"tel:021-555"_s);

        // Links that are given are used as they are, and with no handle or number to show, the
        // labels have no bracketed part.
        const ContactInfo links = ContactInfo::decode(Json{
            {"telegram_url", "https://t.me/x"}, {"whatsapp_url", "https://wa.me/1"}, {"whatsapp_phone", ""}});
        QCOMPARE(links.telegramLabel(), u"تلگرام"_s);
        QCOMPARE(links.telegramAddress(), u"https://t.me/x"_s);
        QCOMPARE(links.whatsappLabel(), u"واتساپ"_s);
        QCOMPARE(links.whatsappAddress(), u"https://wa.me/1"_s);

        const ContactInfo blurbOnly = ContactInfo::decode(Json{{"blurb", "ما پاسخ میدهیم"}});
        QVERIFY(!blurbOnly.hasTelegram() && !blurbOnly.hasWhatsapp() && !blurbOnly.hasPhone());
        QCOMPARE(blurbOnly.telegramAddress(), QString());
        // A telephone number has to be text; as a JSON number it fails the whole object.
        QVERIFY(!ContactInfo::fromJson(Json{{"phone", 9120000000LL}}));
    }
};

QTEST_GUILESS_MAIN(TestLibraryModels)
#include "tst_library_models.moc"
