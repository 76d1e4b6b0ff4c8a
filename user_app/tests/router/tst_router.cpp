/*
 * Checks how a location string becomes a page and how AppRouter moves between locations.
 * matchLocation() is tested alone first, for the route, page name, id, course parameters and page
 * key it yields. AppRouter is then driven through go(), push(), pop(), start() and refresh(), with
 * a callback standing for the signed-in state that decides redirects. The last tests tie the
 * student navigation list to the same paths, so that list positions, crumbs and router targets
 * agree.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "app_router.h"
#include "shell_nav.h"

using namespace lms;

// Lets RouteId travel in a QVariant, which the data tables rely on to store and fetch it as a
// column. The macro specialises a Qt template, so it has to stand at global scope with the
// qualified name.
Q_DECLARE_METATYPE(lms::RouteId)

class TestRouter : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus "_data": the table is filled first,
    // then the test slot runs once per row. Renaming one without the other breaks the pair.
    void matching_data();
    void matching();
    void courseParameters_data();
    void courseParameters();
    void redirects_data();
    void redirects();
    void sessionNotificationRerunsRedirect();
    void startsOnTheCatalogWhenAlreadySignedIn();
    void coursePageKeys();
    void pushAndPop();
    void navigationTables_data();
    void navigationTables();
    void destinations();
    void goStudentDestination_data();
    void goStudentDestination();
};

// An id of -1 means the route carries none. Numbers are wrapped in qint64 because a streamed value
// must have exactly the type its column was declared with; a bare -1 would be an int.
void TestRouter::matching_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<RouteId>("route");
    QTest::addColumn<QString>("page");
    QTest::addColumn<qint64>("id");

    QTest::newRow("login") << "/login" << RouteId::Login << "LoginPage" << qint64(-1);
    QTest::newRow("catalog") << "/catalog" << RouteId::Catalog << "catalog/CatalogPage" << qint64(-1);
    QTest::newRow("catalog with query") << "/catalog?x=1" << RouteId::Catalog << "catalog/CatalogPage" << qint64(-1);
    QTest::newRow("trailing slash") << "/library/" << RouteId::Library << "library/MyCoursesPage" << qint64(-1);
    QTest::newRow("bookmarks") << "/bookmarks" << RouteId::Bookmarks << "bookmarks/BookmarksPage" << qint64(-1);
    QTest::newRow("notes") << "/notes" << RouteId::Notes << "notes/NotesPage" << qint64(-1);
    QTest::newRow("meetings") << "/meetings" << RouteId::Meetings << "meetings/MeetingsPage" << qint64(-1);
    QTest::newRow("support") << "/support" << RouteId::Support << "support/SupportPage" << qint64(-1);
    // Has the same shape as a ticket path, so the literal word must be recognised before the last
    // segment is tried as a number; otherwise it would end as not found, like "/support/x1".
    QTest::newRow("new ticket is not an id")
        << "/support/new" << RouteId::NewTicket << "support/NewTicketPage" << qint64(-1);
    QTest::newRow("ticket") << "/support/17" << RouteId::TicketDetail << "support/TicketDetailPage" << qint64(17);
    QTest::newRow("stats") << "/stats" << RouteId::Stats << "stats/StudentStatsPage" << qint64(-1);
    QTest::newRow("settings") << "/settings" << RouteId::Settings << "settings/SettingsPage" << qint64(-1);
    QTest::newRow("payments") << "/payments" << RouteId::Payments << "payments/PaymentsPage" << qint64(-1);
    QTest::newRow("course") << "/courses/12" << RouteId::CourseDetail << "course/CourseDetailPage" << qint64(12);
    // This id is 2^53 + 1, the first whole number a double cannot hold. Parsing through a double
    // would give 9007199254740992 and open another course.
    QTest::newRow("large id") << "/courses/9007199254740993" << RouteId::CourseDetail << "course/CourseDetailPage"
                              << qint64(9007199254740993LL);
    QTest::newRow("non-numeric course id")
        << "/courses/abc" << RouteId::NotFound << "NotFoundPage" << qint64(-1);
    QTest::newRow("non-numeric ticket id")
        << "/support/x1" << RouteId::NotFound << "NotFoundPage" << qint64(-1);
    // Twenty digits exceed the qint64 maximum of 9223372036854775807. The whole location then
    // counts as not found instead of carrying a wrapped or clamped id.
    QTest::newRow("id overflow") << "/courses/99999999999999999999" << RouteId::NotFound << "NotFoundPage"
                                 << qint64(-1);
    QTest::newRow("course list itself") << "/courses" << RouteId::NotFound << "NotFoundPage" << qint64(-1);
    QTest::newRow("too deep") << "/courses/1/2" << RouteId::NotFound << "NotFoundPage" << qint64(-1);
    QTest::newRow("unknown") << "/nowhere" << RouteId::NotFound << "NotFoundPage" << qint64(-1);
    QTest::newRow("root") << "/" << RouteId::NotFound << "NotFoundPage" << qint64(-1);
    // Segments are compared whole: "/catalogue" begins with "/catalog" but must not open it.
    QTest::newRow("prefix only") << "/catalogue" << RouteId::NotFound << "NotFoundPage" << qint64(-1);
}

void TestRouter::matching() {
    QFETCH(QString, location);
    QFETCH(RouteId, route);
    QFETCH(QString, page);
    QFETCH(qint64, id);
    const RouteMatch m = matchLocation(location);
    QCOMPARE(m.route, route);
    QCOMPARE(m.pageName(), page);
    // The loaders take the name as a path in the app module.
    QVERIFY2(QFile::exists(QStringLiteral(":/Varnel/App/") + page + QStringLiteral(".qml")), qPrintable(page));
    QCOMPARE(m.id.value_or(-1), id);
    // Login and the not-found page stand outside the shell; every other route in the table is
    // shown inside it.
    QCOMPARE(m.inShell(), route != RouteId::Login && route != RouteId::NotFound);
}

// An invalid QVariant stands for a parameter that is missing or not an integer. The page key
// writes such a parameter as 0, so "lesson=4&t=1.5" on course 3 keeps the lesson, drops the start
// and gives "course-3-lesson-4-t-0". A bad parameter never turns the course itself into a
// not-found page.
void TestRouter::courseParameters_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QVariant>("lesson");
    QTest::addColumn<QVariant>("start");
    QTest::addColumn<QString>("key");

    QTest::newRow("plain") << "/courses/12" << QVariant() << QVariant() << "course-12-lesson-0-t-0";
    QTest::newRow("lesson and t") << "/courses/12?lesson=7&t=90" << QVariant(qint64(7))
                                  << QVariant(qint64(90)) << "course-12-lesson-7-t-90";
    QTest::newRow("non-numeric lesson")
        << "/courses/12?lesson=abc" << QVariant() << QVariant() << "course-12-lesson-0-t-0";
    QTest::newRow("t only") << "/courses/12?t=95" << QVariant() << QVariant(qint64(95))
                            << "course-12-lesson-0-t-95";
    QTest::newRow("fraction is not an integer")
        << "/courses/3?lesson=4&t=1.5" << QVariant(qint64(4)) << QVariant() << "course-3-lesson-4-t-0";
    QTest::newRow("trailing slash keeps query")
        << "/courses/3/?lesson=4" << QVariant(qint64(4)) << QVariant() << "course-3-lesson-4-t-0";
}

void TestRouter::courseParameters() {
    QFETCH(QString, location);
    QFETCH(QVariant, lesson);
    QFETCH(QVariant, start);
    QFETCH(QString, key);
    const RouteMatch m = matchLocation(location);
    QCOMPARE(m.route, RouteId::CourseDetail);
    // The optional is turned into a QVariant so that absence can be compared too: an empty
    // optional must equal the invalid QVariant of the row.
    QCOMPARE(m.lesson ? QVariant(*m.lesson) : QVariant(), lesson);
    QCOMPARE(m.start ? QVariant(*m.start) : QVariant(), start);
    QCOMPARE(m.pageKey, key);
    const QVariantMap props = m.pageProperties();
    QCOMPARE(props.value("courseId").toLongLong(), *m.id);
    // QVariantMap::value() returns an invalid QVariant for a missing key, so for an absent
    // parameter this accepts a map that leaves the key out as well as one holding an invalid
    // value.
    QCOMPARE(props.value("lessonId"), lesson);
    QCOMPARE(props.value("startSeconds"), start);
}

// Signed out, every location ends on the login page, unknown ones included. Signed in, only the
// login page is redirected; an unknown location stays as it is, and a query survives.
void TestRouter::redirects_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("ends");

    QTest::newRow("start signed out") << false << "/"
                                      << "/login";
    QTest::newRow("signed out to a shell page") << false << "/catalog"
                                                << "/login";
    QTest::newRow("signed out to a course") << false << "/courses/5?lesson=2"
                                            << "/login";
    QTest::newRow("signed out to nowhere") << false << "/nowhere"
                                           << "/login";
    QTest::newRow("signed out stays on login") << false << "/login"
                                               << "/login";
    QTest::newRow("signed in to login") << true << "/login"
                                        << "/catalog";
    QTest::newRow("signed in stays") << true << "/notes"
                                     << "/notes";
    QTest::newRow("signed in keeps query") << true << "/courses/5?lesson=2"
                                           << "/courses/5?lesson=2";
    QTest::newRow("signed in to nowhere") << true << "/nowhere"
                                          << "/nowhere";
}

void TestRouter::redirects() {
    QFETCH(bool, signedIn);
    QFETCH(QString, location);
    QFETCH(QString, ends);
    // The callback captures the variable by reference, so the variable must be declared before the
    // router and outlive it.
    AppRouter router([&] { return signedIn; });
    router.go(location);
    QCOMPARE(router.location(), ends);
    // A redirect replaces the requested location instead of stacking on it, so there is no page
    // beneath to go back to.
    QCOMPARE(router.depth(), 1);
}

void TestRouter::sessionNotificationRerunsRedirect() {
    bool signedIn = false;
    AppRouter router([&] { return signedIn; });
    router.start();
    QCOMPARE(router.location(), QStringLiteral("/login"));
    QCOMPARE(router.pageName(), QStringLiteral("LoginPage"));

    // Created after start(), so the navigation to the login page is not counted and the expected
    // count is zero.
    QSignalSpy navigations(&router, &AppRouter::navigated);
    router.refresh(); // nothing changed: no navigation
    QCOMPARE(navigations.count(), 0);

    // The test changes only the variable; refresh() is the step that makes the router ask the
    // callback again. From "/login" a signed-in user is then sent on to "/catalog".
    signedIn = true;
    router.refresh();
    QCOMPARE(router.location(), QStringLiteral("/catalog"));
    QVERIFY(router.inShell());

    router.go(QStringLiteral("/support/4"));
    router.refresh(); // an idle lock keeps the user: the location stays
    QCOMPARE(router.location(), QStringLiteral("/support/4"));

    signedIn = false;
    router.refresh();
    QCOMPARE(router.location(), QStringLiteral("/login"));
    QVERIFY(!router.inShell());
}

void TestRouter::startsOnTheCatalogWhenAlreadySignedIn() {
    // The stored session can be confirmed before the window (and its router) exists.
    AppRouter router([] { return true; });
    router.start();
    QCOMPARE(router.location(), QStringLiteral("/catalog"));
    QCOMPARE(router.pageName(), QStringLiteral("catalog/CatalogPage"));
    QVERIFY(router.inShell());
}

void TestRouter::coursePageKeys() {
    AppRouter router([] { return true; });
    router.go(QStringLiteral("/courses/12?lesson=7&t=90"));
    const QString first = router.pageKey();
    QSignalSpy navigations(&router, &AppRouter::navigated);
    router.go(QStringLiteral("/courses/12?lesson=7&t=95"));
    // The start second is part of the key: "t-90" becomes "t-95", so the same lesson at another
    // time counts as a different page and navigates once.
    QVERIFY(router.pageKey() != first);
    QCOMPARE(navigations.count(), 1);

    // The identical location keeps the page that shows it.
    router.go(QStringLiteral("/courses/12?lesson=7&t=95"));
    QCOMPARE(navigations.count(), 1);

    // An ignored parameter leaves the key of the plain course page.
    router.go(QStringLiteral("/courses/12"));
    const QString plain = router.pageKey();
    QCOMPARE(matchLocation(QStringLiteral("/courses/12?lesson=abc")).pageKey, plain);

    // Other pages are keyed by their path.
    QCOMPARE(matchLocation(QStringLiteral("/support/3")).pageKey, QStringLiteral("/support/3"));
    QVERIFY(matchLocation(QStringLiteral("/support/3")).pageKey !=
            matchLocation(QStringLiteral("/support/4")).pageKey);
}

void TestRouter::pushAndPop() {
    bool signedIn = true;
    AppRouter router([&] { return signedIn; });
    router.go(QStringLiteral("/catalog"));
    QSignalSpy navigations(&router, &AppRouter::navigated);
    router.push(QStringLiteral("/courses/3"));
    QCOMPARE(router.depth(), 2);
    // The first argument of navigated() is the kind of move, read here from the latest recorded
    // emission.
    QCOMPARE(navigations.last().first().value<AppRouter::Operation>(), AppRouter::Operation::Push);
    QVERIFY(router.pop());
    QCOMPARE(router.location(), QStringLiteral("/catalog"));
    // Only the catalog is left at this point; pop() refuses to remove the last page and reports
    // that by returning false.
    QVERIFY(!router.pop());

    // Signing out while something is stacked ends on the sign-in page alone.
    router.push(QStringLiteral("/courses/3"));
    signedIn = false;
    router.refresh();
    QCOMPARE(router.depth(), 1);
    QCOMPARE(router.location(), QStringLiteral("/login"));
}

// Detail pages take the position of the list they belong to: "/support/9" gives 6, as "/support"
// does. A path that matches nothing falls back to position 0 and its crumb.
void TestRouter::navigationTables_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("crumb");

    QTest::newRow("catalog") << "/catalog" << 0 << QString::fromUtf8("فهرست دوره‌ها");
    QTest::newRow("library") << "/library" << 1 << QString::fromUtf8("دوره‌های من");
    QTest::newRow("payments") << "/payments" << 2
                              << QString::fromUtf8("پرداخت‌ها و صورت‌حساب");
    QTest::newRow("bookmarks") << "/bookmarks" << 3 << QString::fromUtf8("نشان‌ها");
    QTest::newRow("notes") << "/notes" << 4 << QString::fromUtf8("یادداشت‌ها");
    QTest::newRow("meetings") << "/meetings" << 5 << QString::fromUtf8("جلسات آنلاین");
    QTest::newRow("support") << "/support" << 6 << QString::fromUtf8("پشتیبانی");
    QTest::newRow("new ticket") << "/support/new" << 6 << QString::fromUtf8("پشتیبانی");
    QTest::newRow("ticket") << "/support/9" << 6 << QString::fromUtf8("پشتیبانی");
    QTest::newRow("stats") << "/stats" << 7 << QString::fromUtf8("عملکرد من");
    QTest::newRow("settings") << "/settings" << 8 << QString::fromUtf8("تنظیمات");
    // Shares position 0 with the catalog but has a crumb of its own, so the label comparison in
    // the test leaves out paths beginning with "/courses/".
    QTest::newRow("course") << "/courses/5" << 0 << QString::fromUtf8("جزئیات دوره");
    QTest::newRow("courses without slash")
        << "/courses" << 0 << QString::fromUtf8("فهرست دوره‌ها");
    QTest::newRow("unknown") << "/elsewhere" << 0 << QString::fromUtf8("فهرست دوره‌ها");
}

void TestRouter::navigationTables() {
    QFETCH(QString, path);
    QFETCH(int, index);
    QFETCH(QString, crumb);
    QCOMPARE(studentIndexFor(path), index);
    QCOMPARE(studentCrumbFor(path), crumb);
    // The crumb of every list position is that entry's label.
    if (!path.startsWith(QLatin1String("/courses/")))
        QCOMPARE(studentDestinations(false).at(index).label, crumb);
}

void TestRouter::destinations() {
    const auto plain = studentDestinations(false);
    // Checked before the loop because the targets below are indexed by the same counter and hold
    // exactly nine entries; a failed comparison leaves the test here.
    QCOMPARE(plain.size(), 9);
    const QStringList targets = {"/catalog",  "/library", "/payments", "/bookmarks", "/notes",
                                 "/meetings", "/support", "/stats",    "/settings"};
    for (int i = 0; i < plain.size(); ++i) {
        QCOMPARE(plain[i].target, targets[i]);
        QVERIFY(!plain[i].badge);
        QVERIFY(!plain[i].icon.isEmpty());
        // Closes the circle: looking up an entry's own target must give back its position in the
        // list.
        QCOMPARE(studentIndexFor(plain[i].target), i);
    }
    // The flag may change the badge of the support entry alone; every other entry must stay
    // without one.
    const auto unread = studentDestinations(true);
    for (int i = 0; i < unread.size(); ++i)
        QCOMPARE(unread[i].badge, i == kSupportPosition);
}

// Valid positions run from 0 to 8. Anything outside, such as 42 or -1, goes to the catalog instead
// of indexing past the list.
void TestRouter::goStudentDestination_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("ends");
    QTest::newRow("library") << 1 << "/library";
    QTest::newRow("settings") << 8 << "/settings";
    QTest::newRow("out of range") << 42 << "/catalog";
    QTest::newRow("negative") << -1 << "/catalog";
}

void TestRouter::goStudentDestination() {
    QFETCH(int, position);
    QFETCH(QString, ends);
    AppRouter router([] { return true; });
    router.go(QStringLiteral("/notes"));
    // Brings the depth to 2, so the final check proves that the stacked course page was dropped.
    router.push(QStringLiteral("/courses/1"));
    // The qualifier is needed: inside this class the unqualified name finds the test slot, which
    // hides the namespace function and takes no arguments.
    lms::goStudentDestination(router, position);
    QCOMPARE(router.location(), ends);
    QCOMPARE(router.depth(), 1); // a go replaces, it does not push
}

// Runs with a QCoreApplication, since nothing here opens a window; page files are only checked for
// existence.
QTEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
