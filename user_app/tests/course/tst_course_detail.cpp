/*
 * Runs the course page model against a local test service and a cache on disk, then checks the
 * lesson and price texts and the HTML description item. Model tests build a page with page(), call
 * start(), wait for the course, and then await tasks or read the recorded requests. The fixture is
 * shared and its service starts once, while init() makes new providers and a new sign-in for each
 * run. Many checks rely on start() showing a cached course before it returns, with the service's
 * copy arriving later.
 */
#include "../catalog/service_fixture.h"

#include "course/course_detail_model.h"
#include "course/course_outline.h"
#include "course/html_description.h"
#include "storage/cached_reads.h"
#include "text/bidi_isolate.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextBlock>
#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

namespace {

// Demo data: course 1 is owned (lesson 113 playable, lesson 112 and chapter 12
// bookmarked); course 5 is not owned (lesson 512 locked).
constexpr qint64 kOwned = 1;
constexpr qint64 kNotOwned = 5;

// Duration, position and progress keep their Lesson defaults, so rows that need them set them
// afterwards. Leaving out the reason gives no value at all, which is a different case from a blank
// string.
Lesson lessonWith(bool unlocked, bool free, std::optional<QString> reason = {}) {
    Lesson l;
    l.id = 9;
    l.hasVideo = true;
    l.isUnlocked = unlocked;
    l.isFree = free;
    l.lockReason = reason;
    return l;
}

// The recorded requests to exactly `path`, bodies parsed.
QList<Json> bodiesOf(TestService& service, const QString& path) {
    // The path is compared again in full, so a request to /api/bookmarks/remove cannot count as
    // one to /api/bookmarks. Bodies keep the order in which they were recorded.
    QList<Json> out;
    for (const Json& r : service.requests(path))
        if (r["path"] == path.toStdString() && r["method"] == "POST")
            out << Json::parse(r["body"].get<std::string>());
    return out;
}

} // namespace

// Lets a Lesson travel in a QVariant as a test column. The macro has to stand at global scope,
// outside any namespace.
Q_DECLARE_METATYPE(lms::Lesson)

class TestCourseDetail : public QObject {
    Q_OBJECT
    ServiceFixture _f;

    // The page is returned unstarted so that a test can attach spies first. An invalid QVariant
    // means no deep-linked lesson or start time. The model works on the current providers, which
    // init() replaces, so it should not outlive its test.
    std::unique_ptr<CourseDetailModel> page(qint64 courseId, QVariant lesson = {}, QVariant t = {}) {
        auto m = std::make_unique<CourseDetailModel>(*_f.providers);
        m->setCourseId(courseId);
        m->setLessonId(lesson);
        m->setStartSeconds(t);
        return m;
    }

    // True once the first load has ended either way. Waiting for hasCourse() alone would run into
    // the timeout when a failure is expected.
    static bool settled(const CourseDetailModel& m) { return m.hasCourse() || !m.pageError().isEmpty(); }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        // The vault is placed in the temporary directory before init() builds the first providers.
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
    }
    // The order matters: faults go first so that they cannot hit the sign-in, and requests are
    // cleared last so that setup traffic is not counted by the test.
    void init() {
        _f.service.clearFaults();
        _f.makeProviders();
        _f.signIn();
        _f.service.clearRequests();
    }
    void cleanup() {
        _f.service.clearFaults();
    }

    void cachedCopyFirstThenFresh() {
        // A copy on disk that differs from the service's.
        auto first = page(kOwned);
        // This load supplies the service's real title and a complete course to alter for the
        // cache.
        first->start();
        QVERIFY(waitFor([&] { return first->hasCourse(); }));
        const QString serviceTitle = first->title();
        Course stale = *first->course();
        stale.title = QStringLiteral("نسخه قدیمی");
        awaitTask(
            _f.cache->writeMap(cached_reads::courseKey(kOwned),
                               Json{{"cached_at", "2025-01-01T00:00:00.000000"}, {"data", stale.toJson()}}));

        // The delay holds back the fresh answer long enough for the old title to be seen. It
        // applies to one request only.
        _f.service.addFault(Json{{"path", "/api/catalog/1"},
                                 {"match", "exact"},
                                 {"count", 1},
                                 {"action", "delay"},
                                 {"delay_ms", 300}});
        auto second = page(kOwned);
        // The spy is attached before start() because the cached copy is announced during that
        // call.
        QSignalSpy shown(second.get(), &CourseDetailModel::courseChanged);
        second->start();
        QVERIFY(second->hasCourse());
        QCOMPARE(second->title(), QStringLiteral("نسخه قدیمی"));
        QVERIFY(waitFor([&] { return second->title() == serviceTitle; }));
        // One signal for the cached copy and one for the fresh one.
        QCOMPARE(shown.count(), 2);
        QVERIFY(second->pageError().isEmpty());
        // After a load both course lists are stale.
        QVERIFY(waitFor([&] { return _f.requestCount(QStringLiteral("/api/payment-methods")) >= 1; }));
    }

    void offlineWithCacheStaysSilent() {
        auto online = page(kOwned);
        online->start();
        QVERIFY(waitFor([&] { return online->hasCourse(); }));
        _f.goOffline();
        auto offline = page(kOwned);
        offline->start();
        // Nothing is awaited between start() and this check, so the course can only have come from
        // the cache.
        QVERIFY(offline->hasCourse());
        // The reload cannot reach the service. Since a course is already on show, the failure must
        // neither remove it nor set an error.
        awaitTask(offline->reloadTask());
        QVERIFY(offline->hasCourse());
        QVERIFY(offline->pageError().isEmpty());
        QCOMPARE(offline->title(), online->title());
    }

    // Relies on course 5 having no cached copy; with one, the page would show the course and no
    // error.
    void offlineWithoutCacheShowsTheSentence() {
        _f.goOffline();
        auto m = page(kNotOwned);
        m->start();
        QVERIFY(m->loading());
        // The limit is long because the error appears only once the load has given up.
        QVERIFY(waitFor([&] { return settled(*m); }, 60000));
        QVERIFY(!m->hasCourse());
        QVERIFY(!m->loading());
        // Any character of the Arabic block will do: the wording may change, but the message must
        // not be purely Latin text.
        QVERIFY(m->pageError().contains(QRegularExpression(QStringLiteral("[\u0600-\u06FF]"))));
    }

    void bookmarkTogglesSendTheRightBodies() {
        auto m = page(kOwned);
        m->start();
        QVERIFY(waitFor([&] { return m->hasCourse(); }));
        // These starting marks decide the direction of each toggle below: lesson 113 is first
        // added, chapter 12 is removed.
        QVERIFY(m->course()->bookmarkedFaslIds.contains(12));
        QVERIFY(!m->course()->bookmarkedLessonIds.contains(113));
        _f.service.clearRequests();

        // The flag selects the kind: true for a lesson, false for a chapter. The caller gives only
        // lesson 113, and the model finds its chapter, 11, for the body.
        awaitTask(m->toggleBookmarkTask(true, 113));
        // ordered_json compares objects in key order, so the expected keys must be listed in the
        // order they are sent.
        QCOMPARE(bodiesOf(_f.service, QStringLiteral("/api/bookmarks")),
                 (QList<Json>{Json{
                     {"kind", "lesson"}, {"lesson_id", 113}, {"fasl_id", 11}, {"position_seconds", 0}}}));
        // The page reloaded and shows what the service now holds.
        QVERIFY(m->course()->bookmarkedLessonIds.contains(113));

        // Each toggle acts on the marks reloaded by the one before it, so the calls are awaited
        // one at a time. The second toggle of 113 is therefore a removal.
        awaitTask(m->toggleBookmarkTask(true, 113));
        awaitTask(m->toggleBookmarkTask(false, 12));
        QCOMPARE(bodiesOf(_f.service, QStringLiteral("/api/bookmarks/remove")),
                 (QList<Json>{Json{{"kind", "lesson"}, {"lesson_id", 113}},
                              Json{{"kind", "fasl"}, {"fasl_id", 12}}}));
        QVERIFY(!m->course()->bookmarkedLessonIds.contains(113));
        QVERIFY(!m->course()->bookmarkedFaslIds.contains(12));

        // A failure shows the failure's own text and keeps the marks.
        _f.service.addFault(Json{{"path", "/api/bookmarks"},
                                 {"match", "exact"},
                                 {"count", 1},
                                 {"action", "status"},
                                 {"status", 500}});
        // Chapter 12 was unmarked above, so this is an add and meets the fault on /api/bookmarks.
        // It must stay unmarked and the course must remain on show.
        awaitTask(m->toggleBookmarkTask(false, 12));
        QVERIFY(!m->pageError().isEmpty());
        QVERIFY(!m->course()->bookmarkedFaslIds.contains(12));
        QVERIFY(m->hasCourse());
    }

    void deepLinkOpensThePlayerOnce_data() {
        QTest::addColumn<qint64>("courseId");
        QTest::addColumn<qint64>("lessonId");
        QTest::addColumn<bool>("opens");
        QTest::newRow("playable lesson") << kOwned << qint64(113) << true;
        QTest::newRow("locked lesson") << kNotOwned << qint64(512) << false;
        QTest::newRow("no such lesson") << kOwned << qint64(999999) << false;
    }
    void deepLinkOpensThePlayerOnce() {
        QFETCH(qint64, courseId);
        QFETCH(qint64, lessonId);
        QFETCH(bool, opens);
        // Warm the cache so the copy on disk and the fresh one both arrive.
        {
            // The inner scope destroys this page before the one under test is made; only its
            // cached copy is needed.
            auto warm = page(courseId);
            warm->start();
            QVERIFY(waitFor([&] { return warm->hasCourse(); }));
        }
        auto m = page(courseId, lessonId, 95);
        QSignalSpy player(m.get(), &CourseDetailModel::playerRequested);
        m->start();
        QVERIFY(m->hasCourse());
        // The course arrives twice, from the cache in start() and from the service here. The link
        // must be used up by the first arrival, or the player would be requested again.
        awaitTask(m->reloadTask());
        // Gives late signals time to arrive, so that a count of zero means something.
        QTest::qWait(50);
        QCOMPARE(player.count(), opens ? 1 : 0);
        if (opens) {
            const QVariantMap args = player.first().at(0).toMap();
            QCOMPARE(args.value(QStringLiteral("lessonId")).toLongLong(), lessonId);
            QCOMPARE(args.value(QStringLiteral("seekSeconds")).toLongLong(), 95);
            QCOMPARE(args.value(QStringLiteral("courseId")).toLongLong(), courseId);
            // The chapter and the next lesson were not passed in; the model works them out from
            // the course.
            QCOMPARE(args.value(QStringLiteral("faslId")).toLongLong(), 11);
            QCOMPARE(args.value(QStringLiteral("nextLessonId")).toLongLong(), 121);
            QVERIFY(player.first().at(1).toBool());
        }
        // Closing the player reloads the page without opening it again.
        m->playerClosed();
        awaitTask(m->reloadTask());
        QTest::qWait(50);
        QCOMPARE(player.count(), opens ? 1 : 0);
    }

    void foregroundReloads() {
        auto m = page(kOwned);
        m->start();
        QVERIFY(waitFor([&] { return m->hasCourse(); }));
        m->applicationStateChanged(Qt::ApplicationHidden);
        // Awaiting a reload before clearing keeps earlier loads out of the count that follows.
        awaitTask(m->reloadTask());
        _f.service.clearRequests();
        m->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(waitFor([&] { return _f.requestCount(QStringLiteral("/api/catalog/1")) == 1; }));
        // Staying in the foreground is no return to it.
        m->applicationStateChanged(Qt::ApplicationActive);
        // Leaves time for an unwanted second request to show up before the count is checked again.
        QTest::qWait(200);
        QCOMPARE(_f.requestCount(QStringLiteral("/api/catalog/1")), 1);
    }

    void openPlayerNeedsASignedInUser() {
        auto m = page(kOwned);
        m->start();
        QVERIFY(waitFor([&] { return m->hasCourse(); }));
        QVERIFY(m->openPlayer(113));
        // Only the session is emptied and the course stays loaded, so the refusal below comes from
        // the missing user alone.
        _f.providers->sessionProvider()->replaceState({});
        QVERIFY(!m->openPlayer(113));
    }

    void breadcrumbTitleSetAndCleared() {
        auto a = page(kOwned);
        a->start();
        QVERIFY(waitFor([&] { return a->hasCourse(); }));
        QVERIFY(waitFor([&] { return _f.shell().courseCrumbTitle() == a->title().trimmed(); }));
        // The next course page takes over before the old one goes.
        auto b = page(kNotOwned);
        b->start();
        QVERIFY(waitFor([&] { return b->hasCourse(); }));
        QVERIFY(waitFor([&] { return _f.shell().courseCrumbTitle() == b->title().trimmed(); }));
        // The older page is destroyed after the newer one has set its title. It may clear the
        // breadcrumb only while the title is still its own, or the new page would lose it.
        a.reset();
        QCOMPARE(_f.shell().courseCrumbTitle(), b->title().trimmed());
        b.reset();
        QCOMPARE(_f.shell().courseCrumbTitle(), QString());
    }

    void lessonSubtitles_data() {
        QTest::addColumn<Lesson>("lesson");
        QTest::addColumn<bool>("purchased");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("instalment");
        // Being free wins over being locked, so the text does not mention the lock.
        QTest::newRow("free but locked: no lock text")
            << lessonWith(false, true) << false << "رایگان" << false;
        QTest::newRow("locked, purchased, no reason") << lessonWith(false, false) << true << "قفل" << false;
        // A blank reason counts as none, so a course that is not purchased gets the invitation to
        // buy.
        QTest::newRow("locked, not purchased") << lessonWith(false, false, QStringLiteral(" ")) << false
                                               << "برای دیدن این درس دوره را بخرید." << false;
        const QString reason = QStringLiteral("قسط سررسیدشده پرداخت نشده است.");
        // A real reason is shown word for word and is also what marks the lock as an instalment
        // lock; the rows without one expect false.
        QTest::newRow("instalment lock") << lessonWith(false, false, reason) << true << reason << true;
        Lesson watched = lessonWith(true, false);
        watched.durationSeconds = 600;
        // 125 seconds is 2 minutes and 5 seconds, shown as minute 2. The 600 seconds of duration
        // become 10:00.
        watched.positionSeconds = 125;
        watched.progressPercent = 21;
        QTest::newRow("resumable") << watched << true
                                   << QStringLiteral("ادامه از دقیقه 2 · ") + ltrIsolate(u"21٪") +
                                          QStringLiteral(" · ") + ltrIsolate(u"10:00")
                                   << false;
        // The copy keeps its position of 125 seconds, which shows that completion replaces both
        // the resume text and the percentage.
        Lesson done = watched;
        done.isCompleted = true;
        done.progressPercent = 100;
        QTest::newRow("completed") << done << true
                                   << QStringLiteral("تکمیل‌شده · ") + ltrIsolate(u"10:00")
                                   << false;
        QTest::newRow("nothing") << lessonWith(true, false) << true << "" << false;
    }
    void lessonSubtitles() {
        QFETCH(Lesson, lesson);
        QFETCH(bool, purchased);
        QFETCH(QString, subtitle);
        QFETCH(bool, instalment);
        QCOMPARE(lessonSubtitle(lesson, purchased), subtitle);
        QCOMPARE(lessonLockedByInstalment(lesson), instalment);
    }

    void headerAndPriceTexts() {
        QCOMPARE(payableLabel(0), QStringLiteral("رایگان با کد تخفیف"));
        QCOMPARE(payableLabel(1800000), ltrIsolate(u"1,800,000") + QStringLiteral(" تومان"));
        Fasl empty;
        empty.sortOrder = 2;
        empty.title = QStringLiteral("پروژه");
        QCOMPARE(faslHeaderTitle(empty), QStringLiteral("فصل 2: پروژه"));
        // A chapter without lessons gives an empty string, not a count of zero.
        QCOMPARE(faslLessonCount(empty), QString());
        Course c;
        // With no chapters or lessons and less than a minute of video, every part is dropped and
        // the line is empty.
        c.durationSeconds = 59;
        QCOMPARE(courseHeroMetaLine(c), QString());
        c.faslCount = 3;
        c.lessonCount = 9;
        // One second over an hour gives 2 hours, so the hours are rounded up.
        c.durationSeconds = 3601;
        QCOMPARE(courseHeroMetaLine(c), QStringLiteral("3 فصل · 9 جلسه · 2 ساعت"));
    }

    void htmlPattern_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("html");
        QTest::newRow("paragraph") << "<p>سلام</p>" << true;
        QTest::newRow("tag mid-text") << "a <b>b</b>" << true;
        // A `<` opens a tag only when a tag name follows directly; here a blank follows, and in
        // the next row a digit.
        QTest::newRow("less-than and blank") << "a < b and c > d" << false;
        QTest::newRow("less-than and digit") << "x <3 y>" << false;
        QTest::newRow("plain") << "ریاضیات گسسته" << false;
    }
    void htmlPattern() {
        QFETCH(QString, text);
        QFETCH(bool, html);
        QCOMPARE(looksLikeHtml(text), html);
    }

    void descriptionDrawsOfflineRightToLeft() {
        // The listener accepts nothing itself, so any attempt to fetch the pictures would be left
        // as a pending connection.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(listener.serverPort());
        // A picture on disk that a plain document would read.
        QTemporaryDir files;
        const QString local = files.filePath(QStringLiteral("p.png"));
        QImage dot(4, 4, QImage::Format_ARGB32);
        dot.fill(Qt::red);
        // The picture must really exist on disk, so that a null resource later means it was
        // refused and not merely missing.
        QVERIFY(dot.save(local));
        const QUrl localUrl = QUrl::fromLocalFile(local);
        HtmlDescriptionItem item;
        item.setWidth(400);
        // Passing both values to one arg() call replaces them in a single pass, so a percent sign
        // inside an address is not taken for a placeholder.
        item.setText(QStringLiteral("<p>متن <img src=\"%1a.png\"> <img src=\"%2\"></p><ul><li>یک</li></ul>"
                                    "<div style=\"background-image: url(%1b.png)\">x</div>")
                         .arg(remote, localUrl.toString()));
        QVERIFY(item.isHtml());
        QVERIFY(item.implicitHeight() > 0);
        // The extra row of pixels covers the fraction that int() cuts off the height.
        QImage canvas(400, int(item.implicitHeight()) + 1, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        item.paint(&painter);
        painter.end();
        // Runs the event loop so that a connection started by painting could reach the listener.
        QTest::qWait(200);
        // Asked for and refused: nothing was read from the network or the disk.
        QVERIFY(item.document().resourceRequests() > 0);
        QVERIFY(item.document().resource(QTextDocument::ImageResource, localUrl).isNull());
        QVERIFY(!listener.hasPendingConnections());
        const QTextBlock first = item.document().begin();
        QCOMPARE(first.blockFormat().layoutDirection(), Qt::RightToLeft);
        // 0.55 em of the 14 px text; the importer keeps whole pixels.
        QVERIFY(qAbs(first.blockFormat().bottomMargin() - 0.55 * 14) <= 0.5);

        // Text of blanks only counts as empty, and the height must fall back to zero after the
        // earlier content.
        item.setText(QStringLiteral("   "));
        QVERIFY(item.empty());
        QCOMPARE(item.implicitHeight(), 0.0);
    }
};

QTEST_MAIN(TestCourseDetail)
#include "tst_course_detail.moc"
