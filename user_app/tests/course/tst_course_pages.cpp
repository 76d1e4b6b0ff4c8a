/*
 * Opens the catalog, library and course detail pages in a QML engine against the local service and
 * checks what they show and which pages they ask the host to push. initTestCase signs in one
 * container and attaches it to one engine, and the test slots share both, together with the shell
 * state and the FullPages host. A slot creates a page, waits until its model has loaded, drives it
 * through that model and reads the pushes from FullPages::pushRequested. The vaults must be
 * configured before the container is made, and the container attached before a page is created.
 */
#include "../catalog/qml_pages.h"
#include "../catalog/service_fixture.h"

#include "course/course_detail_model.h"
#include "full_pages.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms;
using namespace lms::test;

// The pages as QML draws them, against the local service.
class TestCoursePages : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    // Has the test object as parent, but cleanupTestCase deletes it earlier so that it goes before
    // the container in _f.
    QQmlEngine* _engine = nullptr;

    std::unique_ptr<QQuickItem> create(const QByteArray& body) {
        return createPage(*_engine, {"catalog", "library", "course"}, body);
    }

    // The pages host the QML side talks to.
    FullPages* fullPages() {
        // Looks the singleton up by module and version, and the engine creates it if no page has
        // asked for it yet.
        return _engine->singletonInstance<FullPages*>(qmlTypeId("Varnel.App", 1, 0, "FullPages"));
    }

    // Shown items of that name in the visual tree.
    static int countNamed(QQuickItem* root, const QString& name) {
        // A hidden item ends the walk, so named items below it are not counted either.
        if (!root->isVisible())
            return 0;
        int n = root->objectName() == name ? 1 : 0;
        for (QQuickItem* child : root->childItems())
            n += countNamed(child, name);
        return n;
    }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
        _f.makeProviders();
        _f.signIn();
        _engine = new QQmlEngine(this);
        _f.providers->attachTo(*_engine);
        _engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void cleanupTestCase() {
        // The engine goes before the container it took its services from.
        delete std::exchange(_engine, nullptr);
    }

    void listPagesShowTheirCourses() {
        // Every visit of the catalog starts from "all".
        _f.shell().setCatalogFilter(3);
        auto catalog = create("CatalogPage {}");
        QVERIFY(catalog);
        QObject* model = catalog->property("model").value<QObject*>();
        QVERIFY(waitFor([&] { return model->property("resultCount").toInt() > 0; }));
        QVERIFY(countNamed(catalog.get(), QStringLiteral("courseShowcase")) == 1);
        // The filter was set to 3 above, so 0 can only come from the page's own start.
        QCOMPARE(_f.shell().catalogFilter(), 0);

        auto library = create("MyCoursesPage {}");
        QVERIFY(library);
        QObject* mine = library->property("model").value<QObject*>();
        QVERIFY(waitFor([&] { return mine->property("resultCount").toInt() > 0; }));
        QVERIFY(countNamed(library.get(), QStringLiteral("libraryList")) == 1);
    }

    // The player is pushed with the agreed properties; its callbacks reach the
    // page while it is open and do nothing once it is gone.
    void lessonOpensThePlayerWithCallbacks() {
        auto page = create("CourseDetailPage { courseId: 1 }");
        QVERIFY(page);
        auto* model = qobject_cast<CourseDetailModel*>(page->property("model").value<QObject*>());
        QVERIFY(model);
        QVERIFY(waitFor([&] { return model->hasCourse(); }));
        // Receiving the course and drawing its sections are separate steps, so the items are
        // waited for on their own.
        QVERIFY(waitFor([&] { return countNamed(page.get(), QStringLiteral("faslBookmark")) == 4; }));
        QVERIFY(countNamed(page.get(), QStringLiteral("progressSummary")) == 1);

        QCOMPARE(fullPages(), _f.providers->fullPagesProvider()); // C++ and QML share the one host
        // The spy has to exist before openPlayer, which emits during the call: the count is read
        // straight after it.
        QSignalSpy pushed(fullPages(), &FullPages::pushRequested);
        QVERIFY(model->openPlayer(113, 30));
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed.first().at(0).toString(), QStringLiteral("player/SecurePlayerPage"));
        const QVariantMap props = pushed.first().at(1).toMap();
        QCOMPARE(props.value(QStringLiteral("lessonId")).toLongLong(), 113);
        QCOMPARE(props.value(QStringLiteral("seekSeconds")).toLongLong(), 30);
        // 121 and not 114: the following lesson has to come from the course's outline, not from
        // adding one to the id.
        QCOMPARE(props.value(QStringLiteral("nextLessonId")).toLongLong(), 121);
        QVERIFY(props.value(QStringLiteral("course")).isValid());
        QJSValue completed = props.value(QStringLiteral("onCompleted")).value<QJSValue>();
        QJSValue next = props.value(QStringLiteral("onNextLesson")).value<QJSValue>();
        QVERIFY(completed.isCallable());
        QVERIFY(next.isCallable());

        // Completion reloads the page.
        _f.service.clearRequests();
        completed.call();
        // The request log was cleared just before, so the page's first load is not counted and the
        // one request is the reload.
        QVERIFY(waitFor([&] { return _f.requestCount(QStringLiteral("/api/catalog/1")) == 1; }));
        // Next lesson opens the player again.
        next.call();
        // Checked without waiting, as the push happens inside the callback.
        QCOMPARE(pushed.count(), 2);
        QCOMPARE(pushed.last().at(1).toMap().value(QStringLiteral("lessonId")).toLongLong(), 121);

        // The player page closing reloads too.
        _f.service.clearRequests();
        // The depth goes up first so that the return to 0 is a change, as when a pushed page is
        // closed.
        fullPages()->setDepth(1);
        fullPages()->setDepth(0);
        QVERIFY(waitFor([&] { return _f.requestCount(QStringLiteral("/api/catalog/1")) == 1; }));

        // Gone: the callbacks do nothing.
        page.reset();
        // Lets pending events of the destroyed page finish before the log is cleared.
        QTest::qWait(50);
        _f.service.clearRequests();
        completed.call();
        next.call();
        // A request that should not come cannot be waited for by condition, so a wrong reload gets
        // 200 ms to reach the service.
        QTest::qWait(200);
        QCOMPARE(_f.requestCount(QStringLiteral("/api/catalog/1")), 0);
        QCOMPARE(pushed.count(), 2);
    }

    // Lesson 141 has none after it: the next id is 0 and the callback is not callable. Opening
    // without a position passes -1, which differs from 0, the very start.
    void lastLessonHasNoNextCallback() {
        auto page = create("CourseDetailPage { courseId: 1 }");
        auto* model = qobject_cast<CourseDetailModel*>(page->property("model").value<QObject*>());
        QVERIFY(waitFor([&] { return model->hasCourse(); }));
        QSignalSpy pushed(fullPages(), &FullPages::pushRequested);
        QVERIFY(model->openPlayer(141));
        QCOMPARE(pushed.count(), 1);
        const QVariantMap props = pushed.first().at(1).toMap();
        QCOMPARE(props.value(QStringLiteral("nextLessonId")).toLongLong(), 0);
        QCOMPARE(props.value(QStringLiteral("seekSeconds")).toLongLong(), -1);
        QVERIFY(!props.value(QStringLiteral("onNextLesson")).value<QJSValue>().isCallable());
    }
};

QTEST_MAIN(TestCoursePages)
#include "tst_course_pages.moc"
