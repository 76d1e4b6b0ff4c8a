// The statistics page: figures, day chart and course bars, and the numbers the
// local course service computes from what it received.
#include "../catalog/service_fixture.h"

#include "stats/stats_page_model.h"
#include "text/bidi_isolate.h"

#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

// QTest keeps table cells by meta type, and the chart table below has columns of these three list
// types.
Q_DECLARE_METATYPE(QList<qint64>)
Q_DECLARE_METATYPE(QList<double>)
Q_DECLARE_METATYPE(QList<bool>)

namespace {

// Builds consecutive days from bare seconds. The date comes from the list size before the append,
// padded to two digits, so {0, 3600} gives 2024-03-01 with 0 and 2024-03-02 with 3600. More than
// 31 entries would run past the end of March.
QList<AnalyticsDay> daysOf(const QList<qint64>& seconds) {
    QList<AnalyticsDay> days;
    for (qint64 s : seconds)
        days.append({QStringLiteral("2024-03-%1").arg(days.size() + 1, 2, 10, QChar(u'0')), s});
    return days;
}

} // namespace

// One fixture, and so one running service, serves every test here. The tests that open a page call
// makeProviders() and signIn() first; the table tests call the free functions directly and need
// neither.
class TestStatsPage : public QObject {
    Q_OBJECT
    ServiceFixture _f;

    // Dereferences the providers, so makeProviders() must have run. It returns once the entry is
    // neither computing nor loading, which holds for a failed load too; callers check which
    // outcome they got.
    std::unique_ptr<StatsPageModel> openPage() {
        auto page = std::make_unique<StatsPageModel>(*_f.providers);
        // QVERIFY expands to a plain return, which would not compile in a function returning a
        // pointer, hence the lambda. On a timeout only the lambda is left: the failure is recorded
        // and the page is still returned.
        [&] { QVERIFY(waitFor([&] { return !page->entry().computing() && !page->entry().loading(); })); }();
        return page;
    }

private slots:
    // QTest runs this once before the tests, and a failure here keeps all of them from running.
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
    }
    // Runs after each test and each table row, also after a failed one, so an injected fault
    // cannot reach the next test.
    void cleanup() { _f.service.clearFaults(); }

    // Heights are shares of the busiest day, never below the stub; days
    // without watch time are the grey stubs.
    void chartColumns_data() {
        QTest::addColumn<QList<qint64>>("seconds");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<QList<bool>>("idle");
        QTest::newRow("all zero: equal grey stubs")
            << QList<qint64>{0, 0, 0} << QList<double>{0.04, 0.04, 0.04} << QList<bool>{true, true, true};
        QTest::newRow("one busy day is the only full column")
            << QList<qint64>{0, 3600, 0, 0} << QList<double>{0.04, 1.0, 0.04, 0.04}
            << QList<bool>{true, false, true, true};
        QTest::newRow("shares of the busiest")
            << QList<qint64>{100, 400, 200} << QList<double>{0.25, 1.0, 0.5} << QList<bool>{false, false, false};
        // 1 / 1000 is 0.001, which is raised to the stub height of 0.04. Idle follows the seconds
        // and not the height, so a stub-high column can still be a watched day.
        QTest::newRow("a quiet day keeps the stub but is blue")
            << QList<qint64>{1, 1000} << QList<double>{0.04, 1.0} << QList<bool>{false, false};
        QTest::newRow("a single second is the whole chart") << QList<qint64>{1} << QList<double>{1.0}
                                                            << QList<bool>{false};
        QTest::newRow("negative counts as idle")
            << QList<qint64>{-5, 10} << QList<double>{0.04, 1.0} << QList<bool>{true, false};
    }
    void chartColumns() {
        QFETCH(QList<qint64>, seconds);
        QFETCH(QList<double>, heights);
        QFETCH(QList<bool>, idle);
        // The lms:: prefix is required: inside the class the bare name finds the test slot of the
        // same name. The same holds for barRows below.
        const QList<ChartColumn> columns = lms::chartColumns(daysOf(seconds));
        // QCOMPARE returns on a mismatch, so the loop runs only when there is one column per input
        // day.
        QCOMPARE(columns.size(), seconds.size());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            QCOMPARE(columns[i].height, heights[i]);
            QCOMPARE(columns[i].idle, idle[i]);
        }
    }

    void chartToolTip() {
        // 5400 / 3600 gives 1.5 hours, while 59 stays below a minute and is shown in seconds. With
        // an empty date the first line is empty and carries no isolate marks.
        const QList<ChartColumn> columns = lms::chartColumns({{QStringLiteral("2024-03-20"), 5400}, {QString(), 59}});
        QCOMPARE(columns[0].toolTip, ltrIsolate(u"2024-03-20") + QStringLiteral("\n1.5 ساعت"));
        QCOMPARE(columns[1].toolTip, QStringLiteral("\n59 ثانیه"));
    }

    void barRows_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<double>("fill");
        // The busiest course of the table below has 7200 seconds.
        QTest::newRow("lessons and duration") << qint64(3600) << qint64(4) << qint64(10)
                                              << QStringLiteral("1.0 ساعت")
                                              << QStringLiteral("4 از 10 جلسه · 1.0 ساعت") << 0.5;
        // 90 seconds are 1.5 minutes, shown as 2. The fill uses the raw seconds, 90 / 7200 =
        // 0.0125, and unlike a chart column it is not raised to a minimum.
        QTest::newRow("total 0: the duration alone")
            << qint64(90) << qint64(0) << qint64(0) << QStringLiteral("2 دقیقه") << QStringLiteral("2 دقیقه")
            << 90.0 / 7200.0;
        QTest::newRow("nothing watched") << qint64(0) << qint64(0) << qint64(5) << QStringLiteral("0 ثانیه")
                                         << QStringLiteral("0 از 5 جلسه · 0 ثانیه") << 0.0;
    }
    void barRows() {
        QFETCH(qint64, seconds);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, duration);
        QFETCH(QString, detail);
        QFETCH(double, fill);
        // Course B sets the maximum for every table row. A is expected first although B has more
        // time, so the input order must be kept.
        const QList<BarRow> rows =
            lms::barRows({{QStringLiteral("A"), seconds, done, total}, {QStringLiteral("B"), 7200, 1, 2}});
        QCOMPARE(rows[0].title, QStringLiteral("A"));
        QCOMPARE(rows[0].duration, duration);
        QCOMPARE(rows[0].detail, detail);
        QCOMPARE(rows[0].fill, fill);
        QCOMPARE(rows[1].fill, 1.0);
    }

    // The busiest course has 0 seconds here, so a plain division would be 0 / 0. The fill must be
    // 0.0, as NaN would fail the comparison.
    void barRowsWithoutWatchTime() {
        const QList<BarRow> rows = lms::barRows({{QStringLiteral("A"), 0, 0, 0}, {QStringLiteral("B"), 0, 0, 3}});
        QCOMPARE(rows[0].fill, 0.0);
        QCOMPARE(rows[0].detail, QStringLiteral("0 ثانیه"));
        QCOMPARE(rows[1].fill, 0.0);
    }

    // An object without any keys must decode to zeros and still give all four cards. Only the
    // first is a duration with a unit; the others are bare counts.
    void figuresOfAnEmptyAnswer() {
        const QList<FigureCard> cards = figureCards(StudentStats::decode(Json::object()));
        QCOMPARE(cards.size(), 4);
        QCOMPARE(cards[0].label, QStringLiteral("زمان یادگیری شما"));
        QCOMPARE(cards[0].value, QStringLiteral("0 ثانیه"));
        QCOMPARE(cards[1].label, QStringLiteral("جلسات تمام‌شده"));
        QCOMPARE(cards[2].label, QStringLiteral("دوره‌های فعال"));
        QCOMPARE(cards[3].label, QStringLiteral("روزهای پیاپی"));
        for (int i = 1; i < 4; ++i)
            QCOMPARE(cards[i].value, QStringLiteral("0"));
    }

    // The demo student's thirty days of history.
    void demoStudent() {
        _f.makeProviders();
        _f.signIn();
        auto page = openPage();
        QVERIFY(page->state()->hasValue());
        const StudentStats& stats = page->entry().value();
        QCOMPARE(stats.daily.size(), 30);
        QVERIFY(stats.watchSeconds > 3600);
        QVERIFY(stats.streakDays >= 1);
        QVERIFY(stats.courses >= 3);
        QVERIFY(!stats.courseRows.isEmpty());
        const QVariantList days = page->days();
        int busy = 0, full = 0;
        for (const QVariant& d : days) {
            busy += d.toMap().value(QStringLiteral("idle")).toBool() ? 0 : 1;
            full += d.toMap().value(QStringLiteral("height")).toDouble() == 1.0 ? 1 : 0;
        }
        // At least one of the thirty days must be idle, so the demo data exercises both kinds of
        // column.
        QVERIFY(busy >= 20 && busy < 30);
        // Exactly one day may hold the maximum; a tie for busiest would give two full columns and
        // fail here.
        QCOMPARE(full, 1);
        QCOMPARE(page->figures().size(), 4);
    }

    // A new account has zeros; playing a lesson (the player's session and
    // heartbeats) gives it watch time today and a row for the course.
    void newAccountAfterPlayingALesson() {
        _f.makeProviders();
        _f.signIn(QStringLiteral("09123334455"));
        {
            auto page = openPage();
            // This reference points into the page's entry, so it must not be used after the
            // enclosing block destroys the page.
            const StudentStats& zero = page->entry().value();
            QCOMPARE(zero.watchSeconds, qint64(0));
            QCOMPARE(zero.courses, qint64(0));
            QCOMPARE(zero.daily.size(), 30);
            for (const QVariant& d : page->days())
                QVERIFY(d.toMap().value(QStringLiteral("idle")).toBool());
            QVERIFY(page->courses().isEmpty());
            QCOMPARE(page->figures().first().toMap().value(QStringLiteral("value")).toString(),
                     QStringLiteral("0 ثانیه"));
        }

        LmsRepository* repository = _f.providers->repositoryProvider();
        // The session token returned here is needed by both heartbeats and by endPlayback, so this
        // call comes first.
        const PlaybackSession session = awaitTask(repository->startPlayback(111));
        awaitTask(repository->heartbeat(session.sessionToken, 8, 8, true));
        awaitTask(repository->heartbeat(session.sessionToken, 16, 8, true));
        awaitTask(repository->completeLesson(111));
        awaitTask(repository->endPlayback(session.sessionToken));

        auto page = openPage();
        const StudentStats& after = page->entry().value();
        // Matches the two heartbeats above, with 8 seconds each.
        QCOMPARE(after.watchSeconds, qint64(16));
        QCOMPARE(after.completions, qint64(1));
        QCOMPARE(after.streakDays, qint64(1));
        QCOMPARE(page->figures().first().toMap().value(QStringLiteral("value")).toString(),
                 QStringLiteral("16 ثانیه"));
        // Today is the last entry, so the days run from oldest to newest. As the only day with
        // watch time it is its own maximum, 16 / 16 = 1.0; the single course bar is full for the
        // same reason.
        const QVariantMap today = page->days().last().toMap();
        QVERIFY(!today.value(QStringLiteral("idle")).toBool());
        QCOMPARE(today.value(QStringLiteral("height")).toDouble(), 1.0);
        QCOMPARE(page->courses().size(), 1);
        QCOMPARE(page->courses().first().toMap().value(QStringLiteral("fill")).toDouble(), 1.0);
    }

    void failedLoadShowsTheSentence() {
        _f.makeProviders();
        _f.signIn();
        // Added after sign-in and before the page opens, so that the page's own request meets the
        // error.
        _f.service.addFault(
            Json{{"path", "/api/stats"}, {"match", "exact"}, {"count", 1}, {"action", "status"}, {"status", 500}});
        auto page = openPage();
        QVERIFY(page->state()->hasError());
        // A failed load gives no cards at all, which keeps it distinct from a new account, whose
        // cards show zeros.
        QVERIFY(page->figures().isEmpty());
    }
};

// The class is declared in this source file, so the moc output has to be included at its end.
QTEST_MAIN(TestStatsPage)
#include "tst_stats_page.moc"
