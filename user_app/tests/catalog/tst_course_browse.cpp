/*
 * Tests the catalog's search text, filters, progress rules and labels on courses built in memory,
 * then the page model against the local service. The table cases call CourseBrowse and
 * catalogMetaLine directly and need no container. The two page cases at the end make a container
 * through the fixture, sign in and then build CatalogPageModel on it. They run in declaration
 * order, and the second relies on the service that the first one started. Recorded requests and
 * injected faults outlive a case, so they are cleared wherever a count or a later read depends on
 * them.
 */
#include "service_fixture.h"

#include "api/error_texts.h"

#include "catalog/browse_page_model.h"
#include "catalog/course_browse.h"
#include "catalog/course_list_model.h"
#include "text/bidi_isolate.h"

#include <QtTest>

using namespace lms;
using namespace lms::test;

namespace {

// The strings are taken by value and moved in; fields not set here keep the defaults of Lesson.
Lesson lesson(QString title, QString description = {}) {
    Lesson l;
    l.title = std::move(title);
    l.description = std::move(description);
    return l;
}

// A course with a title alone, so a case that sets one more field knows where a match came from.
Course course(QString title) {
    Course c;
    c.title = std::move(title);
    return c;
}

// A course with progress figures for the in-progress / completed rules.
Course progress(qint64 lessons, qint64 done, qint64 percent, std::optional<qint64> continueId = {},
                qint64 position = 0) {
    Course c = course(QStringLiteral("p"));
    // Counts and percentage are set independently, so a row can hold figures that disagree, such
    // as 3 of 10 lessons done at 100 percent.
    c.lessonCount = lessons;
    c.completedLessonCount = done;
    c.progressPercent = percent;
    c.continueLessonId = continueId;
    c.continuePositionSeconds = position;
    return c;
}

// Joins the titles in list order, so one string comparison checks both which courses are left and
// their order.
QString titles(const QList<Course>& list) {
    QStringList out;
    for (const Course& c : list)
        out << c.title;
    return out.join(u',');
}

} // namespace

// Lets addColumn and QFETCH carry a Course through QVariant. The macro has to stand at global
// scope, outside the anonymous namespace above.
Q_DECLARE_METATYPE(lms::Course)

class TestCourseBrowse : public QObject {
    Q_OBJECT
    ServiceFixture _f;

private slots:
    // Sets the vault root before the first container is made. The service is started later, by the
    // first case that needs it.
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
    }

    void normalize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("persian digits") << QStringLiteral("دوره ۱۲") << QStringLiteral("دوره 12");
        QTest::newRow("arabic-indic digits") << QStringLiteral("٣٤") << QStringLiteral("34");
        // Arabic kaf (U+0643) and yeh (U+064A) look much like Persian U+06A9 and U+06CC but
        // compare unequal, so the result must hold the Persian forms.
        QTest::newRow("arabic yeh and kaf") << QStringLiteral("كتاب علمي") << QStringLiteral("کتاب علمی");
        // Blanks at the ends go, an inner run of space, tab and newline becomes one space, and
        // letters turn to lower case.
        QTest::newRow("case and blanks")
            << QStringLiteral("  Python \t\n  BASICS  ") << QStringLiteral("python basics");
        // Blanks alone leave nothing, not one space. QCOMPARE takes a null and an empty QString as
        // equal, so either passes.
        QTest::newRow("blank") << QStringLiteral(" \t ") << QString();
    }
    void normalize() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CourseBrowse::normalize(text), expected);
    }

    void matchesQuery_data() {
        QTest::addColumn<Course>("course");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");

        // The title has ASCII digits and the query Persian ones; they meet because both are
        // brought to one form.
        QTest::newRow("persian digits find ascii")
            << course(QStringLiteral("Python 12")) << QStringLiteral("۱۲") << true;
        QTest::newRow("arabic kaf and yeh find persian")
            << course(QStringLiteral("کتاب برنامهنویسی")) << QStringLiteral("كتاب") << true;
        QTest::newRow("arabic yeh") << course(QStringLiteral("ریاضی")) << QStringLiteral("رياضي") << true;
        QTest::newRow("case") << course(QStringLiteral("Figma UI")) << QStringLiteral("fIGMA ui") << true;
        // A blank query filters nothing out: it matches a title it shares no character with.
        QTest::newRow("blanks only") << course(QStringLiteral("x")) << QStringLiteral("   ") << true;
        QTest::newRow("collapsed blanks")
            << course(QStringLiteral("data   mining")) << QStringLiteral(" data mining ") << true;
        QTest::newRow("no match") << course(QStringLiteral("Python")) << QStringLiteral("java") << false;

        // The title is just "A", so a hit in the next two rows has to come from the chapter or its
        // lesson. The description holds HTML, and a word between the tags is still found.
        Course withLesson = course(QStringLiteral("A"));
        Fasl f;
        f.title = QStringLiteral("chapter");
        f.lessons << lesson(QStringLiteral("intro"), QStringLiteral("<p>recursion explained</p>"));
        withLesson.fasls << f;
        QTest::newRow("lesson description") << withLesson << QStringLiteral("recursion") << true;
        QTest::newRow("chapter title") << withLesson << QStringLiteral("CHAPTER") << true;

        // Title "B" does not contain the query, so this match shows that searchIndex is searched
        // as well.
        Course indexed = course(QStringLiteral("B"));
        indexed.searchIndex = QStringLiteral("machine learning");
        QTest::newRow("search index") << indexed << QStringLiteral("learning") << true;

        // Title "C" and lesson title "loops" give "c loops": that contains "loops" but not
        // "cloops".
        Course resumed = course(QStringLiteral("C"));
        resumed.continueLessonTitle = QStringLiteral("loops");
        QTest::newRow("continue lesson title") << resumed << QStringLiteral("loops") << true;
        // Texts are joined with one blank: a query does not bridge two of them without it.
        QTest::newRow("parts joined by a blank") << resumed << QStringLiteral("cloops") << false;
    }
    void matchesQuery() {
        QFETCH(Course, course);
        QFETCH(QString, query);
        QFETCH(bool, matches);
        QCOMPARE(CourseBrowse::matchesQuery(course, query), matches);
    }

    void progressRules_data() {
        QTest::addColumn<Course>("course");
        QTest::addColumn<bool>("inProgress");
        QTest::addColumn<bool>("completed");
        QTest::newRow("untouched") << progress(10, 0, 0) << false << false;
        QTest::newRow("halfway") << progress(10, 5, 50) << true << false;
        // The percentage alone completes a course, even at 3 of 10 lessons. Completion also wins
        // over the continue lesson at 120 s, so the course does not count as in progress.
        QTest::newRow("100 percent, fewer lessons done") << progress(10, 3, 100, 7, 120) << false << true;
        // The lesson count is enough too: 10 of 10 is complete although the percentage stands at
        // 97.
        QTest::newRow("all lessons done") << progress(10, 10, 97) << false << true;
        // Zero done equals zero lessons here, yet a course without lessons is not complete, nor is
        // it in progress.
        QTest::newRow("no lessons, 100 percent") << progress(0, 0, 100) << false << false;
        // Without lessons a continue position counts from 5 seconds: 5 is in progress, 4 in the
        // next row is not.
        QTest::newRow("no lessons, continue at 5 s") << progress(0, 0, 0, 3, 5) << true << false;
        QTest::newRow("no lessons, continue at 4 s") << progress(0, 0, 0, 3, 4) << false << false;
        // 1 and 99 are the ends of the range that counts as in progress without lessons; 0 and 100
        // are outside it.
        QTest::newRow("no lessons, 1 percent") << progress(0, 0, 1) << true << false;
        QTest::newRow("no lessons, 99 percent") << progress(0, 0, 99) << true << false;
        // 60 s is far past the threshold of 5, but without a lesson to continue the position has
        // no effect.
        QTest::newRow("position without a continue lesson") << progress(10, 0, 0, {}, 60) << false << false;
    }
    void progressRules() {
        QFETCH(Course, course);
        QFETCH(bool, inProgress);
        QFETCH(bool, completed);
        QCOMPARE(CourseBrowse::isInProgress(course), inProgress);
        QCOMPARE(CourseBrowse::isCompleted(course), completed);
        // The filters have to give the same answers as the two predicates, so one table covers
        // both ways of asking.
        QCOMPARE(CourseBrowse::matchesFilter(course, CourseBrowseFilter::inProgress), inProgress);
        QCOMPARE(CourseBrowse::matchesFilter(course, CourseBrowseFilter::completed), completed);
    }

    void applyKeepsOrderAndCombinesFilterAndQuery() {
        Course a = course(QStringLiteral("Python A"));
        a.hasPurchase = true;
        Course b = course(QStringLiteral("Java B"));
        Course c = course(QStringLiteral("Python C"));
        // The order c, b, a is not alphabetical, so a result that had been sorted would fail the
        // first comparison.
        const QList<Course> all{c, b, a};
        QCOMPARE(titles(CourseBrowse::apply(CourseBrowseFilter::all, all, QStringLiteral("python"))),
                 QStringLiteral("Python C,Python A"));
        // Both conditions apply at once: Python A drops out as purchased and Java B by the query.
        QCOMPARE(titles(CourseBrowse::apply(CourseBrowseFilter::notPurchased, all, QStringLiteral("python"))),
                 QStringLiteral("Python C"));
        QCOMPARE(titles(CourseBrowse::apply(CourseBrowseFilter::purchased, all, QString())),
                 QStringLiteral("Python A"));
        // The index answers with positions in the list it was built from, not with courses: c is
        // at 0 and a at 2, while b at 1 does not match.
        BrowseIndex index(all);
        QCOMPARE(index.apply(CourseBrowseFilter::all, QStringLiteral("PYTHON")), (QList<qsizetype>{0, 2}));
    }

    void metaLine_data() {
        QTest::addColumn<qint64>("fasls");
        QTest::addColumn<qint64>("lessons");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        // 7300 s is two hours and 100 seconds, and the line says 3: a started hour counts as a
        // whole one.
        QTest::newRow("all parts") << qint64(3) << qint64(12) << qint64(7300)
                                   << QStringLiteral("3 فصل · 12 جلسه · 3 ساعت آموزشی");
        // Chapters and lessons at zero are left out together with their separators, not shown as
        // 0.
        QTest::newRow("30 minutes is one hour")
            << qint64(0) << qint64(0) << qint64(1800) << QStringLiteral("1 ساعت آموزشی");
        // Less than a minute gives no hour part, so rounding up does not turn 59 s into an hour.
        QTest::newRow("59 seconds has no hours")
            << qint64(1) << qint64(0) << qint64(59) << QStringLiteral("1 فصل");
        // With no part left a fixed text takes the place of an empty line.
        QTest::newRow("nothing") << qint64(0) << qint64(0) << qint64(0)
                                 << QStringLiteral("دوره آموزشی Varnel");
    }
    void metaLine() {
        QFETCH(qint64, fasls);
        QFETCH(qint64, lessons);
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        // The counts are set as fields while the chapter list stays empty, so the line must come
        // from those fields.
        Course c;
        c.faslCount = fasls;
        c.lessonCount = lessons;
        c.durationSeconds = seconds;
        QCOMPARE(catalogMetaLine(c), expected);
    }

    // Tells an empty catalog from a search without hits. A query counts once its blanks are
    // trimmed, and a filter other than "all" counts even without a query.
    void emptyTexts() {
        const QString none = QStringLiteral("هنوز دوره‌ای وجود ندارد.");
        const QString noResult =
            QStringLiteral("نتیجه‌ای برای این جستجو پیدا نشد.");
        QCOMPARE(CourseBrowse::emptyText(CourseBrowseFilter::all, QStringLiteral("   ")), none);
        QCOMPARE(CourseBrowse::emptyText(CourseBrowseFilter::all, QStringLiteral(" x ")), noResult);
        QCOMPARE(CourseBrowse::emptyText(CourseBrowseFilter::completed, QString()), noResult);
    }

    // The catalog page against the local service: one read, then every
    // filter and query change works on the list in memory.
    void catalogPageRefiltersWithoutRequests() {
        // The service stays up after this case, and the next one uses it.
        QVERIFY(_f.startService());
        _f.makeProviders();
        _f.signIn();
        CourseListEntry& provider = *_f.providers->catalogProvider();
        // A filter left over from an earlier visit, which resetFilter below has to undo.
        _f.shell().setCatalogFilter(int(CourseBrowseFilter::inProgress));
        // Cleared after signing in, so the count below starts with the page's own read.
        _f.service.clearRequests();

        CatalogPageModel page(*_f.providers);
        // The constructor starts the read, so loading is true before the event loop has run.
        QVERIFY(page.loading());
        QVERIFY(waitFor([&] { return page.hasData(); }));
        QCOMPARE(_f.requestCount(QStringLiteral("/api/catalog")), 1);
        page.resetFilter();
        QCOMPARE(page.filter(), int(CourseBrowseFilter::all));
        const int all = page.resultCount();
        QVERIFY(all >= 10);
        // The unfiltered page keeps the order of the provider's list.
        QCOMPARE(page.courses()->courseAt(0).id, provider.value().data.first().id);
        // The card texts of an owned and of a not-owned course.
        CourseListModel* rows = page.courses();
        // The label depends on hasPurchase alone: "continue learning" for an owned course, "buy
        // this course" for another.
        for (int i = 0; i < rows->count(); ++i) {
            const QModelIndex at = rows->index(i);
            const Course& c = rows->courseAt(i);
            QCOMPARE(rows->data(at, CourseListModel::ActionLabelRole).toString(),
                     c.hasPurchase ? QStringLiteral("ادامه یادگیری") : QStringLiteral("خرید این دوره"));
            QCOMPARE(rows->data(at, CourseListModel::MetaLineRole).toString(), catalogMetaLine(c));
        }
        // The digits and commas are isolated left to right, so they keep their order beside the
        // Persian currency word.
        QCOMPARE(rows->data(rows->index(0), CourseListModel::PriceLabelRole).toString(),
                 ltrIsolate(u"1,800,000") + QStringLiteral(" تومان"));

        _f.service.clearRequests();
        page.setFilter(int(CourseBrowseFilter::purchased));
        // The page writes its filter to the shell state, where a later page finds it.
        QCOMPARE(_f.shell().catalogFilter(), int(CourseBrowseFilter::purchased));
        const int owned = page.resultCount();
        // Strictly between none and all, which rules out a filter that passes everything or
        // nothing.
        QVERIFY(owned > 0 && owned < all);
        page.setFilter(int(CourseBrowseFilter::all));
        // The query is set on the shell, not on the page, and the rows have followed by the next
        // line without the event loop running.
        _f.shell().setQuery(QStringLiteral("  پايتون  ")); // Arabic yeh
        QVERIFY(page.resultCount() >= 1);
        QVERIFY(page.resultCount() < all);
        // Looks for the Persian spelling in the prepared search text, although the query had an
        // Arabic yeh and outer blanks.
        for (int i = 0; i < page.resultCount(); ++i)
            QVERIFY(CourseBrowse::searchText(page.courses()->courseAt(i)).contains(QStringLiteral("پایتون")));
        _f.shell().setQuery(QStringLiteral("no such course at all"));
        QCOMPARE(page.resultCount(), 0);
        QCOMPARE(page.emptyText(),
                 QStringLiteral("نتیجه‌ای برای این جستجو پیدا نشد."));
        QCOMPARE(page.emptyIcon(), QStringLiteral("search_off"));
        _f.shell().setQuery(QString());
        QCOMPARE(page.resultCount(), all);
        // The prefix covers the whole API, so this also rules out requests to paths other than the
        // catalog.
        QCOMPARE(_f.service.requests(QStringLiteral("/api/")).size(), 0u);

        // A second visit resets the filter; the kept list shows without a request.
        page.setFilter(int(CourseBrowseFilter::completed));
        // The first page is still alive; both share the provider's list and the filter in the
        // shell state.
        CatalogPageModel again(*_f.providers);
        // True without a wait, because the provider already holds the list.
        QVERIFY(again.hasData());
        again.resetFilter();
        QCOMPARE(_f.shell().catalogFilter(), int(CourseBrowseFilter::all));
        QCOMPARE(_f.service.requests(QStringLiteral("/api/")).size(), 0u);

        // Invalidated while shown: the old list stays until the new one is in.
        _f.service.addFault(nlohmann::ordered_json{{"path", "/api/catalog"},
                                                   {"match", "exact"},
                                                   {"count", 1},
                                                   {"action", "delay"},
                                                   {"delay_ms", 300}});
        // The 300 ms delay keeps the reload under way long enough for the next three checks to see
        // it.
        provider.invalidate();
        QVERIFY(provider.computing());
        QVERIFY(again.hasData());
        QCOMPARE(again.resultCount(), all);
        QVERIFY(waitFor([&] { return !provider.computing(); }));
        // The log was last cleared before the filter changes, so this one request is the reload.
        QCOMPARE(_f.requestCount(QStringLiteral("/api/catalog")), 1);
        // There is no cleanup slot in this class, so a fault left here would reach the next case.
        _f.service.clearFaults();
    }

    void catalogFailureWithoutCacheShowsItsSentence() {
        // Each container below reads and writes the same disk cache.
        const QString cacheFolder = _f.dir.filePath(QStringLiteral("shared-cache"));
        // The folder is new at this point, so the first read finds no copy on disk.
        _f.makeProviders(cacheFolder);
        _f.signIn();
        // Set after signing in, since the sign-in needs answers from the service.
        _f.goOffline();
        {
            CatalogPageModel page(*_f.providers);
            // Waits for the end of loading, not for data, because this read brings none.
            QVERIFY(waitFor([&] { return !page.loading(); }));
            QVERIFY(page.hasError());
            QVERIFY(!page.errorText().isEmpty());
            QCOMPARE(page.errorText(), QString::fromUtf8(error_texts::kNetwork));
            QVERIFY(!page.hasData());
        }

        // With a copy on disk the same failure falls back to it silently.
        _f.service.clearFaults();
        int onlineCount = 0;
        {
            // A new page on the same container reads again after the failure, and the success
            // leaves the copy on disk. The block ends the page before makeProviders destroys the
            // container it was built on.
            CatalogPageModel online(*_f.providers);
            QVERIFY(waitFor([&] { return online.hasData(); }));
            onlineCount = online.resultCount();
        }
        // The new container starts with no list in memory, so the courses shown offline come from
        // the shared folder.
        _f.makeProviders(cacheFolder);
        _f.signIn();
        _f.goOffline();
        CatalogPageModel offline(*_f.providers);
        QVERIFY(waitFor([&] { return !offline.loading(); }));
        QVERIFY(!offline.hasError());
        QCOMPARE(offline.resultCount(), onlineCount);
        _f.service.clearFaults();
    }
};

QTEST_MAIN(TestCourseBrowse)
#include "tst_course_browse.moc"
