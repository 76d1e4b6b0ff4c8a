/*
 * Checks the numbers and Persian texts that show course and lesson progress. Each of the three
 * tests is a pair: the _data() function adds rows and Qt Test runs the matching function once per
 * row. The lesson rows check percent, resume position and the resume flag together, because the
 * three must agree. The text rows already hold the formatted result, so the formatters run in
 * texts_data() and texts() only compares.
 */
#include <QTest>

#include "text/bidi_isolate.h"
#include "text/progress_format.h"

using namespace lms;
using namespace Qt::StringLiterals;

class TestProgressFormat : public QObject {
    Q_OBJECT

private slots:
    void coursePercent_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<int>("expected");
        QTest::newRow("no total") << qint64(0) << qint64(5) << 0;
        QTest::newRow("negative total") << qint64(-4) << qint64(1) << 0;
        // 250 of 400 is 62.5 percent, which becomes 63.
        QTest::newRow("half rounds up") << qint64(400) << qint64(250) << 63;
        QTest::newRow("below half rounds down") << qint64(3) << qint64(1) << 33;
        QTest::newRow("over 100 clamped") << qint64(10) << qint64(30) << 100;
        QTest::newRow("negative done clamped") << qint64(10) << qint64(-3) << 0;
        // Multiplying done by 100 first would overflow qint64 here. The exact ratio is just under
        // one half and rounds to 50.
        QTest::newRow("huge values do not overflow")
            << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max() / 2 << 50;
    }
    void coursePercent() {
        QFETCH(qint64, total);
        QFETCH(qint64, done);
        QFETCH(int, expected);
        QCOMPARE(ProgressFormat::coursePercent(total, done), expected);
    }

    void lesson_data() {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("percent");
        QTest::addColumn<qint64>("resume");
        QTest::newRow("half way") << qint64(600) << false << qint64(300) << 50 << qint64(300);
        QTest::newRow("completed") << qint64(600) << true << qint64(300) << 100 << qint64(0);
        // 100 percent is kept for lessons marked completed, so a position at the very end shows
        // 99, and the resume position goes back to the start.
        QTest::newRow("at the end, not completed") << qint64(600) << false << qint64(600) << 99 << qint64(0);
        // 599 of 600 is 99.8 percent and would round to 100, so this row needs the cap at 99.
        QTest::newRow("599 of 600") << qint64(600) << false << qint64(599) << 99 << qint64(0);
        // The next two rows fix the border near the end: with 8 seconds left the lesson starts
        // over, with 9 left it resumes at 591. Both show 99, since 98.67 and 98.5 round up.
        QTest::newRow("8 s before end") << qint64(600) << false << qint64(592) << 99 << qint64(0);
        QTest::newRow("9 s before end") << qint64(600) << false << qint64(591) << 99 << qint64(591);
        // The border at the start lies between 4 and 5 seconds: 4 is too little to resume from, 5
        // is kept. Both are under 1 percent and round up to 1.
        QTest::newRow("position 4") << qint64(600) << false << qint64(4) << 1 << qint64(0);
        QTest::newRow("position 5") << qint64(600) << false << qint64(5) << 1 << qint64(5);
        // Without a duration there is no percentage and no end to be close to, so the stored
        // position is still used.
        QTest::newRow("unknown duration") << qint64(0) << false << qint64(100) << 0 << qint64(100);
        QTest::newRow("negative position") << qint64(600) << false << qint64(-10) << 0 << qint64(0);
    }
    void lesson() {
        QFETCH(qint64, duration);
        QFETCH(bool, completed);
        QFETCH(qint64, position);
        QFETCH(int, percent);
        QFETCH(qint64, resume);
        QCOMPARE(ProgressFormat::lessonPercent(duration, completed, position), percent);
        QCOMPARE(ProgressFormat::effectiveResumeSeconds(duration, completed, position), resume);
        // canResume() has to match the resume position in each row: true exactly when that
        // position is above 0.
        QCOMPARE(ProgressFormat::canResume(duration, completed, position), resume > 0);
    }

    void texts_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // Spells out the isolate characters U+2066 and U+2069. Later rows build their expected
        // text with ltrIsolate() itself, so they would not notice if it used wrong marks.
        QTest::newRow("isolate marks") << ltrIsolate(u"۰:12") << u"\u2066۰:12\u2069"_s;
        QTest::newRow("isolate of nothing") << ltrIsolate(u"") << QString();
        QTest::newRow("clock 0") << ProgressFormat::clock(0) << ltrIsolate(u"0:00");
        QTest::newRow("clock 75") << ProgressFormat::clock(75) << ltrIsolate(u"1:15");
        // There is no hour field: 3725 seconds are 62 minutes and 5 seconds.
        QTest::newRow("clock 3725") << ProgressFormat::clock(3725) << ltrIsolate(u"62:05");
        QTest::newRow("clock negative") << ProgressFormat::clock(-5) << ltrIsolate(u"0:00");
        QTest::newRow("percent label") << ProgressFormat::percentLabel(40) << ltrIsolate(u"40\u066A");
        QTest::newRow("progress line") << ProgressFormat::courseProgressLine(4, 10, 40)
                                       << ltrIsolate(u"40\u066A") + u" · 4 از 10 جلسه"_s;
        // The arguments are done, total and percent. A total of -3 becomes 0, and done is then
        // limited to that total, which turns 12 into 0 as well.
        QTest::newRow("progress line clamps") << ProgressFormat::courseProgressLine(12, -3, 100)
                                              << ltrIsolate(u"100\u066A") + u" · 0 از 0 جلسه"_s;
        QTest::newRow("progress line clamps done") << ProgressFormat::courseProgressLine(12, 10, 100)
                                                   << ltrIsolate(u"100\u066A") + u" · 10 از 10 جلسه"_s;
        // Below one minute the text shows a clock with a Persian zero before the colon and two
        // ASCII digits after it. From 60 seconds on it names whole minutes, rounded down, so 125
        // gives 2.
        QTest::newRow("continue 7") << ProgressFormat::continueFrom(7)
                                    << u"ادامه از "_s + ltrIsolate(u"۰:07");
        QTest::newRow("continue 59") << ProgressFormat::continueFrom(59)
                                     << u"ادامه از "_s + ltrIsolate(u"۰:59");
        QTest::newRow("continue negative")
            << ProgressFormat::continueFrom(-3) << u"ادامه از "_s + ltrIsolate(u"۰:00");
        QTest::newRow("continue 60") << ProgressFormat::continueFrom(60) << u"ادامه از دقیقه 1"_s;
        QTest::newRow("continue 125") << ProgressFormat::continueFrom(125) << u"ادامه از دقیقه 2"_s;
        QTest::newRow("watch 59") << formatWatchDuration(59) << u"59 ثانیه"_s;
        QTest::newRow("watch 0") << formatWatchDuration(0) << u"0 ثانیه"_s;
        QTest::newRow("watch 60") << formatWatchDuration(60) << u"1 دقیقه"_s;
        QTest::newRow("watch 89") << formatWatchDuration(89) << u"1 دقیقه"_s;
        QTest::newRow("watch 90 rounds up") << formatWatchDuration(90) << u"2 دقیقه"_s;
        // The unit is chosen from the seconds before rounding: 3599 is still below an hour, so
        // 59.98 minutes appear as 60 minutes and not as 1.0 hours.
        QTest::newRow("watch 3599") << formatWatchDuration(3599) << u"60 دقیقه"_s;
        QTest::newRow("watch 3600") << formatWatchDuration(3600) << u"1.0 ساعت"_s;
        QTest::newRow("watch 5400") << formatWatchDuration(5400) << u"1.5 ساعت"_s;
        QTest::newRow("watch 7200") << formatWatchDuration(7200) << u"2.0 ساعت"_s;
        QTest::newRow("watch 7379") << formatWatchDuration(7379) << u"2.0 ساعت"_s;
        // 7380 / 3600 is 2.05, and the nearest double lies slightly below that. Rounding that
        // double exactly would give 2.0, so this row guards the half-up rule.
        QTest::newRow("watch 7380") << formatWatchDuration(7380) << u"2.1 ساعت"_s;
        QTest::newRow("watch 35999") << formatWatchDuration(35999) << u"10.0 ساعت"_s;
    }
    void texts() {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestProgressFormat)
#include "tst_progress_format.moc"
