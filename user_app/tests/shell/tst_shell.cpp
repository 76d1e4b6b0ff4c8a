#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

#include "app_router.h"
#include "shell_providers.h"
#include "student_shell.h"

using namespace lms;
using namespace std::chrono_literals;

namespace {

// A signed-in shell over a real router and real shell state.
struct ShellFixture {
    std::optional<ShellUser> user = ShellUser{QStringLiteral("سارا"), QString()};
    int logouts = 0;
    QStringList opened;
    AppRouter router{[] { return true; }};
    ShellProviders providers;
    UnreadTicketsPoller unread{[]() -> QCoro::Task<int> { co_return 0; }};
    StudentShellModel shell{&router, &providers, &unread,
                            StudentShellModel::Hooks{[this] { return user; }, [this] { ++logouts; },
                                                     [this](const QString& url) { opened << url; }}};
};

} // namespace

class TestShell : public QObject {
    Q_OBJECT

private slots:
    void searchRoute_data();
    void searchRoute();
    void backAction_data();
    void backAction();
    void title_data();
    void title();
    void choosingEntries_data();
    void choosingEntries();
    void searchFollowsTheRoute();
    void profileLogoutAndMakers();
    void unreadBadge();

    void pollReadsAtOnceThenAfterEachRead();
    void pollFailureCountsZero();
    void pollStopsWithoutWatchers();
    void pollInvalidateRestartsAndDropsOlderRead();
};

void TestShell::searchRoute_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("catalog") << "/catalog" << true;
    QTest::newRow("library") << "/library" << true;
    QTest::newRow("catalog with query") << "/catalog?sort=new" << true;
    QTest::newRow("trailing slash") << "/catalog/" << false;
    QTest::newRow("course") << "/courses/3" << false;
    QTest::newRow("notes") << "/notes" << false;
}

void TestShell::searchRoute() {
    QFETCH(QString, location);
    QFETCH(bool, enabled);
    ShellFixture f;
    f.router.go(location);
    f.providers.setQuery(QStringLiteral("پایتون"));
    QCOMPARE(f.shell.searchEnabled(), enabled);
    // Off a search route the field shows nothing and edits are ignored.
    QCOMPARE(f.shell.searchText(), enabled ? QStringLiteral("پایتون") : QString());
    f.shell.search(QStringLiteral("جاوا "));
    QCOMPARE(f.providers.query(), enabled ? QStringLiteral("جاوا ") : QStringLiteral("پایتون"));
    f.shell.clearSearch();
    QCOMPARE(f.providers.query(), enabled ? QString() : QStringLiteral("پایتون"));
}

void TestShell::backAction_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("target"); // empty: no back button
    QTest::newRow("course") << "/courses/5?lesson=2"
                            << "/catalog";
    QTest::newRow("ticket") << "/support/7"
                            << "/support";
    QTest::newRow("new ticket") << "/support/new"
                                << "/support";
    QTest::newRow("support list") << "/support"
                                  << "";
    QTest::newRow("settings") << "/settings"
                              << "";
    QTest::newRow("catalog") << "/catalog"
                             << "";
}

void TestShell::backAction() {
    QFETCH(QString, location);
    QFETCH(QString, target);
    ShellFixture f;
    f.router.go(location);
    QCOMPARE(f.shell.hasBack(), !target.isEmpty());
    f.shell.back();
    QCOMPARE(f.router.location(), target.isEmpty() ? location : target);
}

void TestShell::title_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("courseTitle");
    QTest::addColumn<QString>("title");
    QTest::newRow("course loading") << "/courses/5"
                                    << "" << QString::fromUtf8("جزئیات دوره");
    QTest::newRow("blank course title") << "/courses/5"
                                        << "   " << QString::fromUtf8("جزئیات دوره");
    QTest::newRow("course loaded") << "/courses/5" << QString::fromUtf8("  آموزش پایتون ")
                                   << QString::fromUtf8("آموزش پایتون");
    QTest::newRow("after leaving the course")
        << "/notes" << QString::fromUtf8("آموزش پایتون") << QString::fromUtf8("یادداشت‌ها");
    QTest::newRow("catalog") << "/catalog?x=1"
                             << "" << QString::fromUtf8("فهرست دوره‌ها");
}

void TestShell::title() {
    QFETCH(QString, location);
    QFETCH(QString, courseTitle);
    QFETCH(QString, title);
    ShellFixture f;
    f.router.go(location);
    QSignalSpy changes(&f.shell, &StudentShellModel::changed);
    f.providers.setCourseCrumbTitle(courseTitle);
    QCOMPARE(f.shell.title(), title);
    if (!courseTitle.isEmpty())
        QVERIFY(changes.count() > 0);
}

void TestShell::choosingEntries_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<QString>("query");     // after choosing, typed "abc" before
    QTest::addColumn<int>("catalogFilter"); // was 3 before

    QTest::newRow("catalog to library keeps the search") << "/catalog" << 1 << "/library"
                                                         << "abc" << 3;
    QTest::newRow("library to catalog keeps it, resets filter") << "/library" << 0 << "/catalog"
                                                                << "abc" << 0;
    QTest::newRow("notes to catalog clears the search") << "/notes" << 0 << "/catalog"
                                                        << "" << 0;
    QTest::newRow("course to settings clears") << "/courses/2" << 8 << "/settings"
                                               << "" << 3;
    QTest::newRow("catalog to catalog resets filter") << "/catalog" << 0 << "/catalog"
                                                      << "abc" << 0;
    QTest::newRow("out of range is the catalog") << "/stats" << 42 << "/catalog"
                                                 << "" << 0;
}

void TestShell::choosingEntries() {
    QFETCH(QString, from);
    QFETCH(int, choice);
    QFETCH(QString, ends);
    QFETCH(QString, query);
    QFETCH(int, catalogFilter);
    ShellFixture f;
    f.router.go(from);
    f.providers.setQuery(QStringLiteral("abc"));
    f.providers.setCatalogFilter(3);
    f.providers.setLibraryFilter(2);
    f.shell.choose(choice);
    QCOMPARE(f.router.location(), ends);
    QCOMPARE(f.router.depth(), 1);
    QCOMPARE(f.providers.query(), query);
    QCOMPARE(f.providers.catalogFilter(), catalogFilter);
    QCOMPARE(f.providers.libraryFilter(), 2);
}

void TestShell::searchFollowsTheRoute() {
    // Typing on the catalog, visiting my courses and coming back keeps the text.
    ShellFixture f;
    f.router.go(QStringLiteral("/catalog"));
    f.shell.search(QStringLiteral("ریاضی"));
    f.shell.choose(1);
    QCOMPARE(f.shell.searchText(), QStringLiteral("ریاضی"));
    f.shell.choose(0);
    QCOMPARE(f.shell.searchText(), QStringLiteral("ریاضی"));
    // A course page opened from the catalog hides it; going back shows it again.
    f.router.go(QStringLiteral("/courses/4"));
    QCOMPARE(f.shell.searchText(), QString());
    f.shell.back();
    QCOMPARE(f.shell.searchText(), QStringLiteral("ریاضی"));
}

void TestShell::profileLogoutAndMakers() {
    ShellFixture f;
    f.router.go(QStringLiteral("/catalog"));
    QCOMPARE(f.shell.displayName(), QStringLiteral("سارا"));
    QCOMPARE(f.shell.roleLabel(), QStringLiteral("دانشجو"));
    f.shell.openProfile();
    QCOMPARE(f.router.location(), QStringLiteral("/settings"));
    f.shell.logout();
    QCOMPARE(f.logouts, 1);
    f.user.reset();
    QCOMPARE(f.shell.displayName(), QStringLiteral("Varnel LMS"));
    QCOMPARE(f.shell.avatarUrl(), QString());
    f.shell.openMakers();
    QCOMPARE(f.opened.size(), 1);
    QVERIFY(f.opened.first().startsWith(QLatin1String("http")));
    QVERIFY(f.shell.versionLabel().startsWith(QStringLiteral("نسخه ")));
}

void TestShell::unreadBadge() {
    int answer = 0;
    AppRouter router([] { return true; });
    ShellProviders providers;
    UnreadTicketsPoller unread([&]() -> QCoro::Task<int> { co_return answer; });
    StudentShellModel shell(&router, &providers, &unread, {});
    router.go(QStringLiteral("/notes"));
    unread.setInterval(20ms);
    unread.watch();
    QTRY_VERIFY(unread.hasValue());
    QVERIFY(!shell.hasUnread());

    answer = 3;
    QTRY_VERIFY(shell.hasUnread());
    const QVariantList entries = shell.destinations();
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(entries[i].toMap().value("badge").toBool(), i == 6);
    QCOMPARE(shell.selectedIndex(), 4); // the badge does not move the selection

    answer = 0; // the service became unreachable or the tickets were read
    QTRY_VERIFY(!shell.hasUnread());
    unread.unwatch();
}

void TestShell::pollReadsAtOnceThenAfterEachRead() {
    // Each read takes 60 ms and the pause is 40 ms: reads never overlap and the
    // pause starts when a read has finished.
    int running = 0, maxRunning = 0;
    QList<qint64> starts, ends;
    QElapsedTimer clock;
    clock.start();
    UnreadTicketsPoller poller([&]() -> QCoro::Task<int> {
        starts << clock.elapsed();
        maxRunning = std::max(maxRunning, ++running);
        co_await QCoro::sleepFor(60ms);
        --running;
        ends << clock.elapsed();
        co_return 2;
    });
    poller.setInterval(40ms);
    QVERIFY(!poller.hasValue());
    poller.watch();
    QCOMPARE(poller.readsStarted(), 1); // at once
    QTRY_VERIFY(poller.readsStarted() >= 3);
    QCOMPARE(maxRunning, 1);
    QCOMPARE(poller.count(), 2);
    for (int i = 1; i < starts.size(); ++i)
        QVERIFY2(starts[i] - ends[i - 1] >= 35, "the pause counts from the end of the previous read");
    poller.unwatch();
    QTRY_COMPARE(running, 0); // the reader's frame refers to this test's locals
}

void TestShell::pollFailureCountsZero() {
    int calls = 0;
    UnreadTicketsPoller poller([&]() -> QCoro::Task<int> {
        ++calls;
        if (calls == 1)
            co_return 5;
        throw std::runtime_error("offline");
    });
    poller.setInterval(10ms);
    QSignalSpy counts(&poller, &UnreadTicketsPoller::countChanged);
    poller.watch();
    QTRY_COMPARE(poller.count(), 5);
    QTRY_COMPARE(poller.count(), 0);
    QTRY_VERIFY(calls >= 3); // and it keeps polling after a failure
    QVERIFY(poller.running());
    poller.unwatch();
}

void TestShell::pollStopsWithoutWatchers() {
    int calls = 0;
    UnreadTicketsPoller poller([&]() -> QCoro::Task<int> {
        ++calls;
        co_return 1;
    });
    poller.setInterval(10ms);
    poller.watch();
    poller.watch(); // two shells watching
    QTRY_VERIFY(calls >= 2);
    poller.unwatch();
    QVERIFY(poller.running());
    poller.unwatch();
    QVERIFY(!poller.running());
    QVERIFY(!poller.hasValue());
    const int stoppedAt = calls;
    QTest::qWait(60);
    QCOMPARE(calls, stoppedAt);

    poller.watch(); // a new shell starts again with an immediate read
    QCOMPARE(calls, stoppedAt + 1);
    poller.unwatch();
}

void TestShell::pollInvalidateRestartsAndDropsOlderRead() {
    int calls = 0;
    UnreadTicketsPoller poller([&]() -> QCoro::Task<int> {
        const int n = ++calls;
        // The first read is slow and would answer 9; later ones answer at once.
        if (n == 1) {
            co_await QCoro::sleepFor(80ms);
            co_return 9;
        }
        co_return 4;
    });
    poller.setInterval(std::chrono::hours(1));
    poller.watch();
    poller.invalidate(); // while the first read runs
    QCOMPARE(calls, 2);
    QTRY_COMPARE(poller.count(), 4);
    QTest::qWait(120); // the slow first read ends now and is dropped
    QCOMPARE(poller.count(), 4);
    poller.invalidate(); // the badge follows at once instead of after the pause
    QCOMPARE(calls, 3);
    poller.unwatch();
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
