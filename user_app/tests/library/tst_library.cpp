/*
 * Checks the course library on two levels: table-driven tests compare subtitle, summary and lesson
 * mark with exact expected values, and longer tests drive a MyCoursesPageModel over a Providers
 * container. The tables need only the small Course and Lesson builders. The cache, account and
 * offline tests share one fixture, whose service is started by the first test that needs it and
 * then kept; they build a container and sign in before opening a page. The last test swaps the
 * loader and the disk peek for lambdas, so it runs without the service.
 */
#include "../catalog/service_fixture.h"

#include "catalog/course_browse.h"
#include "library/my_courses_page_model.h"
#include "library/progress_views.h"
#include "text/bidi_isolate.h"

#include <QtTest>

using namespace lms;
using namespace lms::test;

namespace {

// The percentage is given, not computed from the counts, so a row can pair 0 of 10 finished
// lessons with 1 percent: a course begun, but with no lesson finished yet.
Course owned(qint64 lessons, qint64 done, qint64 percent, std::optional<qint64> continueId = {},
             qint64 position = 0, std::optional<QString> continueTitle = {}) {
    Course c;
    c.hasPurchase = true;
    c.lessonCount = lessons;
    c.completedLessonCount = done;
    c.progressPercent = percent;
    c.continueLessonId = continueId;
    c.continuePositionSeconds = position;
    c.continueLessonTitle = continueTitle;
    return c;
}

// Position and duration stay at their defaults; the trailing rows set them by hand.
Lesson video(qint64 id, bool unlocked = true, bool completed = false) {
    Lesson l;
    l.id = id;
    l.hasVideo = true;
    l.isUnlocked = unlocked;
    l.isCompleted = completed;
    return l;
}

// Puts the lessons into a single section and replaces whatever sections the course had.
// lessonCount is not adjusted, so the caller keeps both in step: owned(2, ...) goes with two
// videos. The course is taken by value, so the caller's own stays as it was.
Course withLessons(Course c, QList<Lesson> lessons) {
    Fasl f;
    f.id = 1;
    f.lessons = std::move(lessons);
    c.fasls = {f};
    return c;
}

} // namespace

// Lets QTest keep these types in data columns for QFETCH. The macro has to stand at global scope,
// hence the qualified names outside the anonymous namespace.
Q_DECLARE_METATYPE(lms::Course)
Q_DECLARE_METATYPE(lms::Lesson)

class TestLibrary : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    // Set by ensureService and read by cleanup, so that faults are cleared only on a service that
    // has been started.
    bool _serviceUp = false;

    // Starts the service on first use, so the table tests can run alone without it. A failed start
    // leaves the flag false, and the next test that needs the service tries again.
    void ensureService() {
        if (!_serviceUp)
            QVERIFY(_serviceUp = _f.startService());
    }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
    }
    // QTest runs this after each test function, a failed one too, so a fault left behind by a
    // QVERIFY that returned early does not reach the next test.
    void cleanup() {
        if (_serviceUp)
            _f.service.clearFaults();
    }

    void subtitle_data() {
        QTest::addColumn<Course>("course");
        QTest::addColumn<QString>("expected");
        // 725 s is 12 minutes and 5 seconds; the line names the whole minute and drops the rest.
        QTest::newRow("continue at 12 minutes")
            << owned(10, 4, 40, 7, 725, QStringLiteral("حلقه‌ها"))
            << ltrIsolate(u"40٪") + QStringLiteral(" · 4 از 10 جلسه · ادامه از دقیقه 12 · حلقه‌ها");
        // Below one minute the position is written as a clock value, since whole minutes would
        // read 0. It gets its own left-to-right isolate, like the percentage, to keep its order
        // inside the Persian line.
        QTest::newRow("continue at 5 s, no title")
            << owned(10, 0, 1, 7, 5)
            << ltrIsolate(u"1٪") + QStringLiteral(" · 0 از 10 جلسه · ادامه از ") + ltrIsolate(u"۰:05");
        // One second below the row above: at 4 s the position is too small to name, and the lesson
        // title x goes with it.
        QTest::newRow("continue at 4 s shows the status word")
            << owned(10, 0, 1, 7, 4, QStringLiteral("x"))
            << ltrIsolate(u"1٪") + QStringLiteral(" · 0 از 10 جلسه · ادامه تماشا");
        QTest::newRow("not started") << owned(10, 0, 0)
                                     << ltrIsolate(u"0٪") + QStringLiteral(" · 0 از 10 جلسه · شروع دوره");
        QTest::newRow("done") << owned(10, 10, 100)
                              << ltrIsolate(u"100٪") +
                                     QStringLiteral(" · 10 از 10 جلسه · تکمیل‌شده");
    }
    void subtitle() {
        QFETCH(Course, course);
        QFETCH(QString, expected);
        QCOMPARE(libraryCourseSubtitle(course), expected);
    }

    void summary_data() {
        QTest::addColumn<Course>("course");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("hasButton");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("resumeLine");
        // Lesson 1 is finished and lesson 2 is open, which matches the continue id 2 used in the
        // rows below.
        const QList<Lesson> lessons{video(1, true, true), video(2)};
        // 65 s is 1 minute and 5 seconds, hence minute 1 in the resume line.
        QTest::newRow("resume") << withLessons(owned(2, 1, 60, 2, 65, QStringLiteral("دوم")), lessons) << true
                                << true << QStringLiteral("ادامه دوره")
                                << QStringLiteral("ادامه از دقیقه 1 · دوم");
        QTest::newRow("not started") << withLessons(owned(2, 0, 0), lessons) << true << true
                                     << QStringLiteral("شروع دوره") << QString();
        // The same 5 s limit as in the subtitle: the course still counts as begun, so the button
        // says continue, but there is no resume line.
        QTest::newRow("continue position below 5 s") << withLessons(owned(2, 1, 50, 2, 4), lessons) << true
                                                     << true << QStringLiteral("ادامه تماشا") << QString();
        // The only video is locked. The label is filled in all the same, so whoever draws the
        // summary has to go by hasButton and not by an empty label.
        QTest::newRow("nothing playable has no button")
            << withLessons(owned(1, 0, 0), {video(1, false)}) << true << false << QStringLiteral("شروع دوره")
            << QString();
        QTest::newRow("owned without lessons") << owned(0, 0, 0) << false << false << QString() << QString();
        // Differs from the "not started" row only in the purchase flag, so that flag alone hides
        // the summary here.
        Course notOwned = withLessons(owned(2, 0, 0), lessons);
        notOwned.hasPurchase = false;
        QTest::newRow("not owned") << notOwned << false << false << QString() << QString();
    }
    void summary() {
        QFETCH(Course, course);
        QFETCH(bool, visible);
        QFETCH(bool, hasButton);
        QFETCH(QString, label);
        QFETCH(QString, resumeLine);
        const CourseProgressSummaryView v = courseProgressSummary(course);
        QCOMPARE(v.visible, visible);
        QCOMPARE(v.hasButton, hasButton);
        QCOMPARE(v.buttonLabel, label);
        QCOMPARE(v.resumeLine, resumeLine);
    }

    // Each row stores a copy of the lesson, so l can be changed between rows. The changes add up:
    // the locked and completed rows still carry 591 of 600 seconds.
    void trailing_data() {
        QTest::addColumn<Lesson>("lesson");
        QTest::addColumn<bool>("playable");
        QTest::addColumn<QString>("kind");
        Lesson l = video(1);
        l.durationSeconds = 600;
        l.positionSeconds = 595;
        // 5 s are left here and 9 s in the next row; the limit for offering to resume lies between
        // the two.
        QTest::newRow("595 of 600 is too near the end") << l << true << "play";
        l.positionSeconds = 591;
        QTest::newRow("591 of 600 resumes") << l << true << "resume";
        // Same lesson as the row above; only playable changed, and that turns resume into lock.
        QTest::newRow("locked") << l << false << "lock";
        // playable is still false, yet the mark is done: completion outranks the lock.
        l.isCompleted = true;
        QTest::newRow("completed wins") << l << false << "done";
        // Without a duration the distance to the end cannot be measured, so a position of 30 s is
        // enough to resume.
        Lesson open = video(2);
        open.positionSeconds = 30;
        QTest::newRow("no duration resumes") << open << true << "resume";
    }
    void trailing() {
        QFETCH(Lesson, lesson);
        QFETCH(bool, playable);
        QFETCH(QString, kind);
        QCOMPARE(trailingName(lessonProgressTrailing(lesson, playable)), kind);
    }

    // Started once with the service, again with a cache from that run and the
    // network gone: the list shows at once and no error appears.
    void cacheFirstThenRefresh() {
        ensureService();
        const QString cacheDir = _f.dir.filePath(QStringLiteral("library-cache"));
        _f.makeProviders(cacheDir);
        _f.signIn();
        {
            CourseListEntry& first = *_f.providers->myCoursesProvider();
            MyCoursesPageModel page(*_f.providers);
            QVERIFY(page.loading());
            QVERIFY(waitFor([&] { return !first.computing() && page.hasData(); }));
            QVERIFY(!first.value().fromCache);
            QVERIFY(page.resultCount() >= 2);
        }
        // Each new container is a new start over the same disk cache.
        _f.makeProviders(cacheDir);
        _f.signIn();
        // Forgets the requests of the first run, so the count below covers the second start alone.
        _f.service.clearRequests();
        CourseListEntry& second = *_f.providers->myCoursesProvider();
        // Holds back one answer for 400 ms, which leaves time to see the disk copy while the
        // refresh is still running.
        _f.service.addFault(nlohmann::ordered_json{{"path", "/api/my-courses"},
                                                   {"match", "exact"},
                                                   {"count", 1},
                                                   {"action", "delay"},
                                                   {"delay_ms", 400}});
        MyCoursesPageModel page(*_f.providers);
        // The disk copy, before the service answered.
        QVERIFY(page.hasData());
        QVERIFY(second.value().fromCache);
        QVERIFY(second.computing());
        QVERIFY(waitFor([&] { return !second.computing(); }));
        QVERIFY(!second.value().fromCache);
        // Showing the disk copy does not replace the refresh, and the refresh asks once.
        QCOMPARE(_f.requestCount(QStringLiteral("/api/my-courses")), 1);

        // A failing background refresh keeps the list, silently.
        const int shown = page.resultCount();
        _f.makeProviders(cacheDir);
        _f.signIn();
        _f.goOffline();
        CourseListEntry& third = *_f.providers->myCoursesProvider();
        MyCoursesPageModel offline(*_f.providers);
        QVERIFY(offline.hasData());
        // The longer limit leaves room for a read that ends by failing.
        QVERIFY(waitFor([&] { return !third.computing(); }, 60000));
        QVERIFY(offline.hasData());
        QVERIFY(!offline.hasError());
        QCOMPARE(offline.resultCount(), shown);

        // Pull-to-refresh shows loading in place of the list; offline, the read
        // falls back to the disk copy.
        offline.refresh();
        QVERIFY(offline.loading());
        QVERIFY(!offline.hasData());
        QVERIFY(waitFor([&] { return !offline.refreshing(); }, 60000));
        QVERIFY(offline.hasData());
        QVERIFY(third.value().fromCache);
    }

    // Sign-out on a shared machine: the next account sees neither the kept-alive
    // list nor the disk copy of the previous one.
    void nextAccountDoesNotSeeThePreviousOnesCourses() {
        ensureService();
        const QString cacheDir = _f.dir.filePath(QStringLiteral("shared-machine-cache"));
        _f.makeProviders(cacheDir);
        _f.signIn();
        // The container is not replaced in this test, so this stays the same entry through the
        // sign-out and the second sign-in.
        CourseListEntry* mine = _f.providers->myCoursesProvider();
        {
            MyCoursesPageModel page(*_f.providers);
            QVERIFY(waitFor([&] { return !mine->computing() && page.hasData(); }));
            QVERIFY(page.resultCount() >= 2);
        }
        // Proves that there was a disk copy, without which the check after the sign-out would show
        // nothing.
        QVERIFY(_f.cache->readMap(QStringLiteral("my_courses")).has_value());

        awaitTask(_f.providers->sessionProvider()->logout());
        QVERIFY(!_f.cache->readMap(QStringLiteral("my_courses")).has_value());
        QVERIFY(!mine->hasValue());

        // Signs the second account in by hand to keep the container and its cache. The tokens and
        // the gate secret are stored before applyUser, so they are in place when the new user
        // takes effect.
        const nlohmann::ordered_json other = _f.service.signIn(QStringLiteral("09121111111"));
        TokenStore* tokens = _f.providers->tokenStoreProvider();
        awaitTask(tokens->saveToken(QString::fromStdString(other["token"].get<std::string>())));
        awaitTask(
            tokens->saveRefreshToken(QString::fromStdString(other["refresh_token"].get<std::string>())));
        awaitTask(tokens->saveGateSecret(QString::fromStdString(other["gate_secret"].get<std::string>())));
        _f.providers->sessionProvider()->applyUser(UserAccount::decode(other["user"]));
        MyCoursesPageModel page(*_f.providers);
        QVERIFY(!page.hasData()); // nothing shown before the service answers
        QVERIFY(waitFor([&] { return !mine->computing(); }));
        QVERIFY(mine->value().data.isEmpty()); // this account bought nothing
        // The empty list is the service's answer, not a cached one.
        QVERIFY(!mine->value().fromCache);
    }

    void firstStartOfflineShowsTheError() {
        ensureService();
        // Passes no cache directory from another test, so no earlier list can stand in for the
        // failed read.
        _f.makeProviders();
        _f.signIn();
        _f.goOffline();
        CourseListEntry& notifier = *_f.providers->myCoursesProvider();
        MyCoursesPageModel page(*_f.providers);
        QVERIFY(waitFor([&] { return !page.loading(); }, 60000));
        QVERIFY(page.hasError());
        // The student's sentence, not the failure's raw text.
        QCOMPARE(page.errorText(), notifier.errorMessage());
        // One character from the Arabic block is enough to tell a Persian sentence from an English
        // error text.
        QVERIFY(page.errorText().contains(QRegularExpression(QStringLiteral("[\u0600-\u06FF]"))));
        // Opening the page again retries.
        _f.service.clearFaults();
        MyCoursesPageModel again(*_f.providers);
        QVERIFY(again.loading());
        QVERIFY(waitFor([&] { return again.hasData(); }));
        // The first page was never reopened; it recovers because both models read the same entry.
        QVERIFY(page.hasData());
    }

    void filtersAndEmptyStates() {
        Course done = owned(2, 2, 100);
        done.title = QStringLiteral("done");
        Course started = owned(2, 1, 50);
        started.title = QStringLiteral("started");
        Providers::Config config;
        // The loader answers with an empty list while the peek offers one started course, so the
        // answer has to replace the disk copy before ownsNothing can hold.
        config.myCoursesLoader = []() -> QCoro::Task<CachedListResult> { co_return CachedListResult{}; };
        config.myCoursesPeek = [&] { return std::optional(CachedListResult{{started}, true}); };
        Providers providers(config);
        CourseListEntry* notifier = providers.myCoursesProvider();
        MyCoursesPageModel page(providers);
        // The service's answer was empty: nothing owned.
        QVERIFY(waitFor([&] { return !notifier->computing(); }));
        QVERIFY(page.ownsNothing());

        // An empty list from the disk cache is not "nothing owned".
        Providers::Config emptyCopy;
        emptyCopy.myCoursesLoader = [started]() -> QCoro::Task<CachedListResult> {
            co_return CachedListResult{{started}, false};
        };
        emptyCopy.myCoursesPeek = [] { return std::optional(CachedListResult{{}, true}); };
        Providers cachedEmpty(emptyCopy);
        MyCoursesPageModel second(cachedEmpty);
        // Checked before the loader is awaited, while the empty disk copy is all the page has.
        QVERIFY(!second.ownsNothing());
        QVERIFY(waitFor([&] { return !cachedEmpty.myCoursesProvider()->computing(); }));
        // The one course has 1 of 2 lessons done, so this filter leaves nothing. The text must
        // then speak of the search, not of owning no courses.
        second.setFilter(int(CourseBrowseFilter::completed));
        QCOMPARE(second.resultCount(), 0);
        QCOMPARE(second.emptyText(),
                 QStringLiteral("نتیجه‌ای برای این جستجو پیدا نشد."));
        // The library offers all, in progress and completed only.
        second.setFilter(int(CourseBrowseFilter::purchased));
        // The filter was completed before, so reading all shows that a value not on offer resets
        // the choice instead of being ignored.
        QCOMPARE(second.filter(), int(CourseBrowseFilter::all));
        QCOMPARE(second.filterOptions().size(), 3);
    }
};

// The generated main runs the test slots in the order they are declared; a slot ending in _data
// fills the table for the one it is named after.
QTEST_MAIN(TestLibrary)
#include "tst_library.moc"
