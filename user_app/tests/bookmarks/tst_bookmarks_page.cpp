// The bookmarks page: its rows, and removal against the local course service.
#include "../catalog/service_fixture.h"

#include "app_router.h"
#include "bookmarks/bookmarks_page_model.h"
#include "text/bidi_isolate.h"

#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

Q_DECLARE_METATYPE(Json)

namespace {

bool hasLesson(const QList<BookmarkItem>& items, qint64 lessonId) {
    return std::any_of(items.begin(), items.end(), [&](const BookmarkItem& b) { return b.lessonId == lessonId; });
}

} // namespace

class TestBookmarksPage : public QObject {
    Q_OBJECT
    ServiceFixture _f;

    // A page whose first load has settled.
    std::unique_ptr<BookmarksPageModel> openPage() {
        auto page = std::make_unique<BookmarksPageModel>(*_f.providers);
        BookmarkListEntry* entry = _f.providers->bookmarksProvider();
        [&] { QVERIFY(waitFor([&] { return !entry->computing() && !entry->loading(); })); }();
        return page;
    }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
    }
    void cleanup() { _f.service.clearFaults(); }

    // Icon, title with its fallback and the subtitle's parts; the clock pads
    // minutes to two digits and does not stop at 59.
    void rows_data() {
        QTest::addColumn<Json>("item");
        QTest::addColumn<bool>("lesson");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("lesson, all parts, over an hour")
            << Json{{"kind", "lesson"}, {"course_id", 1}, {"lesson_title", "حلقه‌ها"}, {"course_title", "پایتون"},
                    {"fasl_title", "فصل دوم"}, {"position_seconds", 3725}}
            << true << QStringLiteral("حلقه‌ها") << QStringLiteral("پایتون · فصل دوم · ") + ltrIsolate(u"62:05");
        QTest::newRow("lesson without kind or title, 75 s")
            << Json{{"course_id", 1}, {"course_title", "پایتون"}, {"position_seconds", 75}} << true
            << QStringLiteral("جلسه") << QStringLiteral("پایتون · ") + ltrIsolate(u"01:15");
        QTest::newRow("lesson at 0 shows no clock")
            << Json{{"kind", "lesson"}, {"course_title", "پایتون"}, {"fasl_title", "فصل یک"}, {"position_seconds", 0}}
            << true << QStringLiteral("جلسه") << QStringLiteral("پایتون · فصل یک");
        QTest::newRow("lesson without course title starts with the chapter")
            << Json{{"kind", "lesson"}, {"fasl_title", "فصل یک"}, {"position_seconds", 9}} << true
            << QStringLiteral("جلسه") << QStringLiteral("فصل یک · ") + ltrIsolate(u"00:09");
        QTest::newRow("chapter: course title, then the word")
            << Json{{"kind", "fasl"}, {"course_title", "پایتون"}, {"fasl_title", "مقدمه"}, {"position_seconds", 40}}
            << false << QStringLiteral("مقدمه") << QStringLiteral("پایتون · فصل");
        QTest::newRow("chapter without titles") << Json{{"kind", "chapter"}} << false << QStringLiteral("فصل")
                                                << QStringLiteral("فصل");
    }
    void rows() {
        QFETCH(Json, item);
        QFETCH(bool, lesson);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const BookmarkRow row = BookmarkRow::from(BookmarkItem::decode(item));
        QCOMPARE(row.lesson, lesson);
        QCOMPARE(row.title, title);
        QCOMPARE(row.subtitle, subtitle);
    }

    // The demo student's list; a bookmark saved elsewhere (the player and the
    // course page save through the same operation) shows on the next load
    // without reopening the application; a row opens its course page.
    void listAndBookmarksMadeElsewhere() {
        _f.makeProviders();
        _f.signIn();
        auto page = openPage();
        QVERIFY(page->state()->hasValue());
        QCOMPARE(page->rows().size(), 3);
        QVERIFY(!page->empty());
        const QVariantMap first = page->rows().first().toMap();
        QCOMPARE(first.value(QStringLiteral("lesson")).toBool(), true);
        page.reset();

        awaitTask(_f.providers->repositoryProvider()->saveBookmark(QStringLiteral("lesson"), 11, 113, 7));
        page = openPage();
        QCOMPARE(page->rows().size(), 4);
        const QList<BookmarkItem> items = _f.providers->bookmarksProvider()->value();
        QVERIFY(hasLesson(items, 113));
        const auto saved = std::find_if(items.begin(), items.end(), [](const BookmarkItem& b) { return b.lessonId == 113; });
        page->open(int(saved - items.begin()));
        QCOMPARE(_f.providers->userRouterProvider()->current().location, QStringLiteral("/courses/1"));
    }

    // Removal: without asking, the list loads again and the row is gone; a
    // failed removal leaves the list as it was with the sentence as a notice;
    // removing the last one leaves the empty state.
    void removeUntilEmpty() {
        _f.makeProviders();
        _f.signIn();
        auto page = openPage();
        BookmarkListEntry* entry = _f.providers->bookmarksProvider();
        QVERIFY(page->rows().size() >= 2);

        const QList<BookmarkItem> before = entry->value();
        _f.service.addFault(Json{{"path", "/api/bookmarks/remove"},
                                 {"match", "exact"},
                                 {"count", 1},
                                 {"action", "status"},
                                 {"status", 500}});
        QVERIFY(!awaitTask(page->removeTask(0)));
        QCOMPARE(entry->value(), before);
        QVERIFY(!page->notice().isEmpty());
        QVERIFY(!page->rows().first().toMap().value(QStringLiteral("busy")).toBool());

        while (!entry->value().isEmpty()) {
            const BookmarkItem gone = entry->value().first();
            const qsizetype count = entry->value().size();
            QVERIFY(awaitTask(page->removeTask(0)));
            QVERIFY(page->notice().isEmpty());
            QVERIFY(waitFor([&] { return !entry->computing() && entry->value().size() == count - 1; }));
            QVERIFY(!entry->value().contains(gone));
        }
        QVERIFY(page->empty());
        QCOMPARE(page->emptyText(), QStringLiteral("هنوز نشانی ذخیره نکرده‌اید."));

        // Gone on the service too: a fresh start reads the same empty list.
        _f.makeProviders();
        _f.signIn();
        auto again = openPage();
        QVERIFY(again->empty());
    }

    void failedLoadShowsTheSentence() {
        _f.makeProviders();
        _f.signIn();
        _f.service.addFault(
            Json{{"path", "/api/bookmarks"}, {"match", "exact"}, {"count", 5}, {"action", "status"}, {"status", 500}});
        auto page = openPage();
        QVERIFY(page->state()->hasError());
        QVERIFY(!page->state()->errorMessage().isEmpty());
        QVERIFY(!page->empty());
    }
};

QTEST_MAIN(TestBookmarksPage)
#include "tst_bookmarks_page.moc"
