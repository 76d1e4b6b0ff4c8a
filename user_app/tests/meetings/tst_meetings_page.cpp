// The meetings page: the start time in the local zone, which addresses may be
// opened, and the list against the local course service.
#include "../catalog/service_fixture.h"

#include "meetings/meetings_page_model.h"
#include "text/bidi_isolate.h"
#include "text/jalali_format.h"

#include <QtTest>

#include <ctime>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

// The start text and the address check are tested as plain conversions; the page tests build a
// container, sign in, add a fault if needed, and then open the page, because the load starts with
// the page.
class TestMeetingsPage : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    // Addresses given to the opener, in order. It outlives a single slot, so it is cleared before
    // each check that reads it.
    QStringList _opened;

    // The fixture's container with the URL opener replaced.
    void makeProvidersRecordingUrls() {
        // The first container supplies a complete configuration; its copy gets the recording
        // opener and makes the container that replaces it. Call signIn only afterwards, because
        // the user is applied to the container that is current at that moment.
        _f.makeProviders();
        Providers::Config config = _f.providers->config();
        config.openUrl = [this](const QString& url) { _opened << url; };
        _f.providers = std::make_unique<Providers>(config);
    }

    // Returns once the entry has settled with a value or an error, so failing loads come through
    // here too.
    std::unique_ptr<MeetingsPageModel> openPage() {
        auto page = std::make_unique<MeetingsPageModel>(*_f.providers);
        // QVERIFY leaves its function with a plain return, which does not compile in one that
        // returns a pointer; the lambda takes that return. After a time-out the failure is
        // recorded and the page is still handed back.
        [&] { QVERIFY(waitFor([&] { return !page->entry().computing() && !page->entry().loading(); })); }();
        return page;
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Asia/Tehran");
        // Makes the C library read the new zone, before anything in the tests converts to local
        // time.
        tzset();
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
    }

    // Shown as a Jalali date and time in the local zone (Tehran, +03:30).
    void startTime_data() {
        QTest::addColumn<QString>("startsAt");
        QTest::addColumn<QString>("shown");
        // 12:00 UTC plus 3:30 is 15:30, on the first day of the Jalali year 1403.
        QTest::newRow("UTC") << "2024-03-20T12:00:00Z" << ltrIsolate(u"1403/01/01 15:30");
        // 12:00 at +05:00 is 07:00 UTC, and so 10:30 in Tehran.
        QTest::newRow("another offset") << "2024-03-20T12:00:00+05:00" << ltrIsolate(u"1403/01/01 10:30");
        // 22:00 at -02:00 is midnight UTC at the start of 21 March, so Tehran shows 03:30 of the
        // next Jalali day.
        QTest::newRow("behind UTC, next local day") << "2024-03-20T22:00:00-02:00"
                                                    << ltrIsolate(u"1403/01/02 03:30");
        QTest::newRow("missing") << "" << QStringLiteral("—");
        // Text that does not parse comes back without direction marks, unlike a formatted date.
        QTest::newRow("not a date is shown as sent") << "soon" << QStringLiteral("soon");
    }
    void startTime() {
        QFETCH(QString, startsAt);
        QFETCH(QString, shown);
        MeetingEvent m;
        m.startsAt = startsAt;
        QCOMPARE(m.startText(), shown);
    }

    // Only http and https addresses with a host go to the system's handler.
    void launchUrl_data() {
        QTest::addColumn<QString>("address");
        // An empty value here means that the address must be refused.
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://meet.example.com/room?id=7" << "https://meet.example.com/room?id=7";
        QTest::newRow("http, spaces around") << "  http://meet.example.com/a  " << "http://meet.example.com/a";
        // QUrl writes the scheme in lower case, so the check must not depend on its case.
        QTest::newRow("upper-case scheme") << "HTTPS://meet.example.com/" << "https://meet.example.com/";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        // A host alone is not enough; the scheme decides as well.
        QTest::newRow("file with host") << "file://server/share/run.exe" << "";
        QTest::newRow("custom scheme") << "zoommtg://zoom.us/join?confno=1" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("no host") << "https:///path" << "";
        // Without a scheme this reads as a relative path, although it looks like a host.
        QTest::newRow("relative") << "meet.example.com/room" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("does not parse") << "http://[::1" << "";
        // The host here is evil.example; what stands before the @ is only a user name. Addresses
        // with a user part are refused altogether, as the next row shows for a plain one.
        QTest::newRow("user part hides the host") << "https://meet.example.com@evil.example/room" << "";
        QTest::newRow("user and password") << "https://u:p@meet.example.com/" << "";
    }
    void launchUrl() {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        const std::optional<QUrl> url = meetingLaunchUrl(address);
        // Checked before the text, so that a refused address and an accepted one cannot be
        // confused.
        QCOMPARE(url.has_value(), !opened.isEmpty());
        if (url)
            QCOMPARE(url->toString(QUrl::FullyEncoded), opened);
    }

    // The demo student's meetings: those of the courses bought, in the
    // service's order, a cancelled one listed like the rest, one announced
    // with another UTC offset; the button hands the address to the opener.
    void demoStudent() {
        makeProvidersRecordingUrls();
        _f.signIn();
        auto page = openPage();
        QVERIFY(page->state()->hasValue());
        const QList<MeetingEvent>& meetings = page->entry().value();
        QCOMPARE(meetings.size(), 5);
        // Searched by its offset, so this check does not depend on the meeting's place in the
        // list.
        const auto offset = std::find_if(meetings.begin(), meetings.end(),
                                         [](const MeetingEvent& m) { return m.startsAt.endsWith(u"+03:30"); });
        QVERIFY(offset != meetings.end());
        // The same instant written in UTC must read the same: 18:00+03:30 is 14:30Z, and both show
        // as 18:00 in Tehran.
        QCOMPARE(offset->startText(),
                 JalaliFormat::fromIso(QDateTime::fromString(offset->startsAt, Qt::ISODate).toUTC().toString(Qt::ISODate)));

        const QVariantList rows = page->meetings();
        QCOMPARE(rows.size(), 5);
        // These rows rely on the demo data's order: row 0 belongs to a course, row 1 has no
        // description and row 2 has no course.
        const QVariantMap general = rows.at(2).toMap();
        QVERIFY(!general.value(QStringLiteral("hasCourse")).toBool());
        QVERIFY(rows.at(1).toMap().value(QStringLiteral("description")).toString().isEmpty());
        QVERIFY(rows.at(0).toMap().value(QStringLiteral("hasCourse")).toBool());

        _opened.clear();
        QVERIFY(page->join(0));
        QCOMPARE(_opened, QStringList{meetings.at(0).meetingUrl});
        // Row 17 is past the five rows; join answers false instead of reading beyond the list.
        QVERIFY(!page->join(17));
    }

    // Titles from the service are shown without direction controls (the
    // zero-width non-joiner of a Persian word stays), and a meeting whose
    // address fails the check opens nothing.
    void titlesCleanedAndAddressesChecked() {
        makeProvidersRecordingUrls();
        _f.signIn();
        // Both meetings get id 1, so the rows are told apart by position, which is also what join
        // takes.
        const auto meeting = [](const char* title, const char* course, const char* url) {
            return Json{{"id", 1}, {"title", title}, {"course_title", course}, {"meeting_url", url},
                        {"starts_at", "2025-01-01T10:00:00Z"}, {"description", ""}};
        };
        // Answers in place of the service with status 200, so the page treats the body as a normal
        // list.
        _f.service.addFault(Json{{"path", "/api/meetings"}, {"match", "exact"}, {"status", 200},
                                 {"body", {{"data", Json::array({
                                     meeting("\u202Eجلسه\u200Cی اول\u2069", "\u061Cدوره\u200F", "https://a@evil.example/"),
                                     meeting("دوم", "دوره", "https://meet.example.com/2")})}}}});
        auto page = openPage();
        const QVariantList rows = page->meetings();
        QCOMPARE(rows.size(), 2);
        // U+202E and U+2069 are gone while U+200C, which shapes the word, is kept.
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("جلسه\u200Cی اول"));
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("courseTitle")).toString(), QStringLiteral("دوره"));
        _opened.clear();
        // The address has a user part, so join refuses it and the opener is not called; the list
        // below therefore holds only the second address.
        QVERIFY(!page->join(0));
        QVERIFY(page->join(1));
        QCOMPARE(_opened, QStringList{QStringLiteral("https://meet.example.com/2")});
        _f.service.clearFaults();
    }

    // Someone who bought nothing has no meetings.
    void newAccountHasNone() {
        _f.makeProviders();
        // Signing in with another number gives an account without purchases.
        _f.signIn(QStringLiteral("09125556677"));
        auto page = openPage();
        QVERIFY(page->empty());
        QCOMPARE(page->emptyText(), QStringLiteral("جلسه‌ای برای شما زمان‌بندی نشده است."));
    }

    void failedLoadShowsTheSentence() {
        _f.makeProviders();
        _f.signIn();
        _f.service.addFault(
            Json{{"path", "/api/meetings"}, {"match", "exact"}, {"count", 1}, {"action", "status"}, {"status", 500}});
        auto page = openPage();
        QVERIFY(page->state()->hasError());
        // A failed load must not count as empty, or the page would tell someone with meetings that
        // none are scheduled.
        QVERIFY(!page->empty());
        _f.service.clearFaults();
    }
};

QTEST_MAIN(TestMeetingsPage)
#include "tst_meetings_page.moc"
