/*
 * Checks how ISO timestamps become Jalali dates in local time, with the time zone fixed to Tehran
 * so that the expected texts hold on any machine. The rows cover zones, separators, midnight and
 * the turn of the year, and text that is no date comes back unchanged. Parsed results are compared
 * with their left-to-right isolate around them, as they would stand in Persian text.
 */
#include <QTest>

#include <ctime>

#include "text/bidi_isolate.h"
#include "text/jalali_format.h"

using namespace lms;
using namespace Qt::StringLiterals;

// Tehran time (UTC+03:30, no daylight saving since 2022) for every date below.
class TestJalaliFormat : public QObject {
    Q_OBJECT

private slots:
    // The zone is set for the whole process before any test converts a time. The check that 12:00
    // UTC reads 15:30 fails early if the system doesn't know this zone, rather than letting each
    // row fail on its own.
    void initTestCase() {
        qputenv("TZ", "Asia/Tehran");
        tzset();
        QCOMPARE(QDateTime(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC).toLocalTime().time(), QTime(15, 30));
    }

    void fromIso_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("dateOnly");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << false << u"\u2014"_s;
        QTest::newRow("not a date") << u"فردا"_s << false << u"فردا"_s;
        QTest::newRow("almost a date") << u"2024-13-01"_s << false << u"2024-13-01"_s;
        QTest::newRow("nowruz 1403, date only")
            << u"2024-03-20T12:00:00Z"_s << true << ltrIsolate(u"1403/01/01");
        QTest::newRow("nowruz 1403, with time")
            << u"2024-03-20T12:00:00Z"_s << false << ltrIsolate(u"1403/01/01 15:30");
        // 21:00 UTC plus 3:30 is 00:30 on the next day, so the conversion to local time has to
        // come before the calendar conversion. The other order would give 1402/12/29.
        QTest::newRow("utc evening crosses local midnight")
            << u"2024-03-19T21:00:00Z"_s << false << ltrIsolate(u"1403/01/01 00:30");
        // 12:00 at +02:00 is 10:00 UTC, which is 13:30 in Tehran.
        QTest::newRow("offset") << u"2024-03-20T12:00:00+02:00"_s << false << ltrIsolate(u"1403/01/01 13:30");
        // 12:00 at -01:00 is 13:00 UTC, which is 16:30 in Tehran. The fraction is accepted but not
        // shown.
        QTest::newRow("compact offset, microseconds")
            << u"2024-03-20T12:00:00.123456-0100"_s << false << ltrIsolate(u"1403/01/01 16:30");
        QTest::newRow("no zone is local")
            << u"2024-03-20T08:05:00"_s << false << ltrIsolate(u"1403/01/01 08:05");
        QTest::newRow("space separator") << u"2024-03-20 08:05"_s << false << ltrIsolate(u"1403/01/01 08:05");
        QTest::newRow("date alone is local midnight")
            << u"2024-03-20"_s << false << ltrIsolate(u"1403/01/01 00:00");
        // 1402 is not a leap year, so its last month ends on day 29.
        QTest::newRow("last day of 1402") << u"2024-03-19"_s << true << ltrIsolate(u"1402/12/29");
        QTest::newRow("month and day padded")
            << u"2023-10-01T10:00:00Z"_s << false << ltrIsolate(u"1402/07/09 13:30");
    }
    void fromIso() {
        QFETCH(QString, input);
        QFETCH(bool, dateOnly);
        QFETCH(QString, expected);
        QCOMPARE(JalaliFormat::fromIso(input, dateOnly), expected);
    }

    void absentTextGivesDash() { QCOMPARE(JalaliFormat::fromIso(std::optional<QString>()), u"\u2014"_s); }

    void fromDateTimeUsesLocalDate() {
        // One minute apart, the two instants fall on either side of local midnight and so in
        // different years, though both are on 19 March in UTC.
        const QDateTime instant(QDate(2024, 3, 19), QTime(20, 29), Qt::UTC); // 23:59 in Tehran
        QCOMPARE(JalaliFormat::fromDateTime(instant), (JalaliDate{1402, 12, 29}));
        QCOMPARE(JalaliFormat::fromDateTime(instant.addSecs(60)), (JalaliDate{1403, 1, 1}));
    }

    void parseIsoKeepsTheInstant() {
        const std::optional<QDateTime> t = JalaliFormat::parseIso(u"2024-03-20T05:30:00Z");
        QVERIFY(t);
        QCOMPARE(t->toSecsSinceEpoch(),
                 QDateTime(QDate(2024, 3, 20), QTime(5, 30), Qt::UTC).toSecsSinceEpoch());
        // An hour out of range and a leading space are both refused: the parser neither wraps
        // values around nor trims.
        QVERIFY(!JalaliFormat::parseIso(u"2024-03-20T25:00:00Z"));
        QVERIFY(!JalaliFormat::parseIso(u" 2024-03-20"));
    }

    // Pads to at least two digits and never cuts a longer number.
    void two() {
        QCOMPARE(JalaliFormat::two(7), u"07"_s);
        QCOMPARE(JalaliFormat::two(12), u"12"_s);
        QCOMPARE(JalaliFormat::two(123), u"123"_s);
    }
};

QTEST_GUILESS_MAIN(TestJalaliFormat)
#include "tst_jalali_format.moc"
