// The notes page: grouping and order, the video link, and editing and
// deleting against the local course service.
#include "../catalog/service_fixture.h"

#include "app_router.h"
#include "media_engine.h"
#include "notes/notes_page_model.h"
#include "player/secure_player_page_model.h"

#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

namespace {

// A player engine that stands still at a chosen moment.
class StillEngine : public MediaEngine {
public:
    // Set directly by the test; state() hands out a copy, so the player sees whatever is in here
    // at the moment it asks.
    MediaState st;
    // The commands report success and change nothing, so the player can go through its steps while
    // the position stays where the test put it.
    bool setOption(const QString&, const QString&) override { return true; }
    bool open(const QString&, bool, const QString&) override { return true; }
    bool play() override { return true; }
    bool pause() override { return true; }
    bool stop() override { return true; }
    QCoro::Task<bool> seek(qint64, std::chrono::milliseconds) override { co_return true; }
    bool setRate(double) override { return true; }
    MediaState state() const override { return st; }
    bool isDisposed() const override { return false; }
    void dispose() override {}
};

// "course:lesson@position" with an optional title marker per note.
LessonNote note(qint64 course, qint64 lesson, qint64 position, std::optional<QString> courseTitle) {
    // Counts on through all calls, so no two notes in the tables share an id.
    static qint64 id = 0;
    LessonNote n;
    n.id = ++id;
    n.courseId = course;
    n.lessonId = lesson;
    n.positionSeconds = position;
    n.courseTitle = std::move(courseTitle);
    return n;
}

// Writes the groups as one line that a row can compare: a group titled A with lesson 5 at 10 s and
// 45 s becomes "A:5@10,5@45", and groups are separated by a bar. Both orders, of groups and of
// notes, are therefore part of the comparison.
QString layout(const QList<NoteGroup>& groups) {
    QStringList out;
    for (const NoteGroup& g : groups) {
        QStringList notes;
        for (const LessonNote& n : g.notes)
            notes << QStringLiteral("%1@%2").arg(n.lessonId).arg(n.positionSeconds);
        out << g.title + u':' + notes.join(u',');
    }
    return out.join(u" | ");
}

} // namespace

Q_DECLARE_METATYPE(QList<lms::LessonNote>)

class TestNotesPage : public QObject {
    Q_OBJECT
    ServiceFixture _f;

    std::unique_ptr<NotesPageModel> openPage() {
        auto page = std::make_unique<NotesPageModel>(*_f.providers);
        // QVERIFY returns without a value, so it needs a lambda inside a function that returns a
        // pointer. It waits until the entry is neither computing nor loading, which is also
        // reached after a failed load.
        [&] { QVERIFY(waitFor([&] { return !page->entry().computing() && !page->entry().loading(); })); }();
        return page;
    }

    // Gives null when the list has no such note. An edit loads the list again, so the tests look
    // the note up anew for each check instead of keeping the pointer.
    static const LessonNote* find(const NotesPageModel& page, qint64 id) {
        for (const LessonNote& n : page.entry().value())
            if (n.id == id)
                return &n;
        return nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
    }
    // Runs after failed tests too, so a fault that was not used up does not reach the next one.
    void cleanup() { _f.service.clearFaults(); }

    // The course id makes the group, not the title: in one row course 3 comes with two different
    // titles and still gives a single group.
    void grouping_data() {
        QTest::addColumn<QList<LessonNote>>("notes");
        QTest::addColumn<QString>("expected");
        const QString a = QStringLiteral("الف");
        const QString b = QStringLiteral("ب");
        QTest::newRow("one lesson by position")
            << QList<LessonNote>{note(1, 5, 90, a), note(1, 5, 10, a), note(1, 5, 45, a)}
            << a + QStringLiteral(":5@10,5@45,5@90");
        // Lesson ids are compared as numbers; as text, 10 would come before 3. The lesson also
        // outranks the position, so 200 s in lesson 3 stands before 0 s in lesson 10.
        QTest::newRow("lesson 3 before lesson 10")
            << QList<LessonNote>{note(1, 10, 0, a), note(1, 3, 200, a), note(1, 10, 5, a)}
            << a + QStringLiteral(":3@200,10@0,10@5");
        // The notes of the second title arrive first, so the order of the groups comes from
        // sorting and not from arrival.
        QTest::newRow("groups by course title")
            << QList<LessonNote>{note(2, 20, 0, b), note(1, 10, 0, a), note(2, 21, 0, b)}
            << a + QStringLiteral(":10@0 | ") + b + QStringLiteral(":20@0,21@0");
        // The generic word itself would sort after the other title. That its group comes first
        // shows that sorting uses the missing title and not the word displayed for it.
        QTest::newRow("missing course title comes first under the generic word")
            << QList<LessonNote>{note(1, 10, 0, a), note(7, 70, 3, std::nullopt)}
            << QStringLiteral("دوره:70@3 | ") + a + QStringLiteral(":10@0");
        // Here the optional holds a value, an empty string, unlike the row above where it holds
        // none; both have to end up with the same word.
        QTest::newRow("empty course title also reads the generic word")
            << QList<LessonNote>{note(1, 10, 0, a), note(8, 80, 0, QString())}
            << QStringLiteral("دوره:80@0 | ") + a + QStringLiteral(":10@0");
        // The group's title is its first note's after ordering, not the first one received.
        QTest::newRow("title of the first note after ordering")
            << QList<LessonNote>{note(3, 9, 0, b), note(3, 2, 0, QStringLiteral("ج")), note(1, 1, 0, a)}
            << a + QStringLiteral(":1@0 | ") + QStringLiteral("ج:2@0,9@0");
        QTest::newRow("nothing") << QList<LessonNote>{} << QString();
    }
    void grouping() {
        QFETCH(QList<LessonNote>, notes);
        QFETCH(QString, expected);
        QCOMPARE(layout(groupNotes(notes)), expected);
    }

    void videoLocation_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("location");
        // The column type is qint64 and QTest checks it exactly, so a plain int literal would not
        // be accepted.
        QTest::newRow("at a second") << qint64(65) << QStringLiteral("/courses/4?lesson=41&t=65");
        // At position 0 the link leaves t out instead of writing t=0.
        QTest::newRow("at the start") << qint64(0) << QStringLiteral("/courses/4?lesson=41");
    }
    void videoLocation() {
        QFETCH(qint64, position);
        QFETCH(QString, location);
        LessonNote n = note(4, 41, position, std::nullopt);
        QCOMPARE(noteVideoLocation(n), location);
        // The router reads it back as the course page's deep link.
        const RouteMatch match = matchLocation(location);
        QCOMPARE(match.route, RouteId::CourseDetail);
        QCOMPARE(match.lesson, std::optional<qint64>(41));
        // Without t the router reports no start at all, so a note at 0 s comes back as nullopt and
        // not as 0.
        QCOMPARE(match.start, position > 0 ? std::optional<qint64>(position) : std::nullopt);
    }

    // The demo student's notes grouped under their courses; a note taken in
    // the player is listed under its course on the next visit; a note opens
    // the course page's deep link to its lesson and second.
    void listsNotesFromThePlayer() {
        _f.makeProviders();
        _f.signIn();
        auto page = openPage();
        QVERIFY(page->state()->hasValue());
        // Later checks compare with this number instead of a fixed one, so the test does not
        // depend on how many notes the account starts with.
        const qsizetype before = page->entry().value().size();
        QVERIFY(before >= 3);
        // Closes the page, so that the openPage further down is a new visit.
        page.reset();

        {
            // The player works with the services of the same container, so its note is saved for
            // the account signed in above; the engine is the only one replaced.
            SecurePlayerPageModel::Services services = SecurePlayerPageModel::servicesFrom(*_f.providers);
            auto engine = new StillEngine();
            // 17400 ms is 17 whole seconds; the link at the end of the test therefore has t=17.
            engine->st.positionMs = 17400;
            services.engine = engine;
            SecurePlayerPageModel player(services);
            // Makes the player the owner, so the engine is deleted along with it at the end of the
            // block.
            engine->setParent(&player);
            const Course course = awaitTask(_f.providers->repositoryProvider()->courseDetailCached(1)).data;
            // The course and both ids are handed over before configure, which starts from them.
            player.setCourse(course);
            player.setCourseId(1);
            player.setLessonId(122);
            player.configure();
            // Stands in for the person at the dialog and has to be connected before
            // composeNoteTask starts. The zero timer sends the answer from the event loop, after
            // the signal has returned, so the task is already waiting for it.
            connect(&player, &SecurePlayerPageModel::noteDialogRequested, &player, [&player] {
                QTimer::singleShot(0, &player, [&player] { player.answerNoteDialog(true, QStringLiteral("حلقه تو در تو")); });
            });
            awaitTask(player.composeNoteTask());
        }

        page = openPage();
        // The new visit must list the saved note, exactly one more than before.
        QCOMPARE(page->entry().value().size(), before + 1);
        const QVariantList groups = page->groups();
        // Stays an empty map if there is no group for course 1, in which case the title check
        // below fails.
        QVariantMap python;
        for (const QVariant& g : groups)
            if (g.toMap().value(QStringLiteral("courseId")).toLongLong() == 1)
                python = g.toMap();
        QCOMPARE(python.value(QStringLiteral("title")).toString(), QStringLiteral("مبانی برنامه‌نویسی پایتون"));
        const QVariantList notes = python.value(QStringLiteral("notes")).toList();
        // The test never learns the new note's id, so it finds the note by its text.
        const auto made = std::find_if(notes.begin(), notes.end(), [](const QVariant& n) {
            return n.toMap().value(QStringLiteral("body")).toString() == QStringLiteral("حلقه تو در تو");
        });
        QVERIFY(made != notes.end());
        // A row's title is that of the lesson, here lesson 122, while the typed text is in body.
        QCOMPARE(made->toMap().value(QStringLiteral("title")).toString(), QStringLiteral("حلقه for"));
        // Lessons in order inside the course: 111, 113, then the new note on 122.
        QVERIFY(made == notes.end() - 1);

        // Needs only the note's id; the course, lesson and second in the location come from the
        // note itself.
        page->openVideo(made->toMap().value(QStringLiteral("id")).toLongLong());
        const RouteMatch& at = _f.providers->userRouterProvider()->current();
        QCOMPARE(at.location, QStringLiteral("/courses/1?lesson=122&t=17"));
        QCOMPARE(at.pageProperties().value(QStringLiteral("startSeconds")).toLongLong(), qint64(17));
    }

    // An edit keeps the text as typed (trimmed) and the list loads again;
    // white space alone changes nothing and sends nothing; a failed save
    // keeps the list and gives the sentence for the dialog.
    void editNote() {
        _f.makeProviders();
        _f.signIn();
        auto page = openPage();
        const qint64 id = page->entry().value().first().id;
        // A copy of the text, so it can still be compared after the list has been loaded again.
        const QString old = find(*page, id)->body;

        _f.service.clearRequests();
        // An empty result means there is no error sentence to show, which holds for a blank text
        // too: it counts as nothing to save, not as a failure.
        QCOMPARE(awaitTask(page->saveEditTask(id, QStringLiteral(" \n\t "))), QString());
        QCOMPARE(_f.service.requests(QStringLiteral("/api/notes/")).size(), size_t(0));
        QCOMPARE(find(*page, id)->body, old);

        // The path is built from this note's id and the fault is used up by one request, so the
        // next save of the same note goes through.
        _f.service.addFault(Json{{"path", QStringLiteral("/api/notes/%1/update").arg(id).toStdString()},
                                 {"match", "exact"},
                                 {"count", 1},
                                 {"action", "status"},
                                 {"status", 500}});
        const QString failed = awaitTask(page->saveEditTask(id, QStringLiteral("متن تازه")));
        QVERIFY(!failed.isEmpty());
        QCOMPARE(find(*page, id)->body, old);
        // The flag has to drop after a failure as well, not just after a success.
        QVERIFY(!page->saving());

        // Typed text that looks like code is the student's own note: kept as is.
        const QString typed = QStringLiteral("  select * from t; -- <b>مهم</b> www.example.com \n");
        QCOMPARE(awaitTask(page->saveEditTask(id, typed)), QString());
        // Only the white space at both ends goes; the markup, the dashes and the address inside
        // stay as typed.
        QCOMPARE(find(*page, id)->body, typed.trimmed());

        // Created before saveEdit is called, so the signal cannot be missed.
        QSignalSpy finished(page.get(), &NotesPageModel::editFinished);
        page->saveEdit(id, QStringLiteral("نسخه دوم"));
        QVERIFY(finished.wait(20000));
        // saveEdit returns no result of its own; the second argument of the signal says whether
        // the save worked.
        QCOMPARE(finished.first().at(1).toBool(), true);
        // Waits for the text instead of comparing at once, because the signal alone does not
        // promise that the list has been loaded again.
        QVERIFY(waitFor([&] { return find(*page, id)->body == QStringLiteral("نسخه دوم"); }));
    }

    // Deleting without asking; a failed deletion leaves the list; deleting
    // every note leaves the empty state.
    void deleteUntilEmpty() {
        // Stands after the tests that need existing notes: slots run in the order they are
        // declared, and the service is started once for the whole class.
        _f.makeProviders();
        _f.signIn();
        auto page = openPage();
        const qint64 id = page->entry().value().first().id;
        const qsizetype count = page->entry().value().size();
        _f.service.addFault(Json{{"path", QStringLiteral("/api/notes/%1").arg(id).toStdString()},
                                 {"match", "exact"},
                                 {"count", 1},
                                 {"action", "status"},
                                 {"status", 500}});
        // removeTask answers false on failure, and the reason goes to notice for the page to show.
        QVERIFY(!awaitTask(page->removeTask(id)));
        QCOMPARE(page->entry().value().size(), count);
        QVERIFY(!page->notice().isEmpty());

        // Takes the first note of the current list each time, so no index can go stale. A pass
        // that removes nothing fails a check and leaves the test, so the loop cannot run forever.
        while (!page->entry().value().isEmpty()) {
            const qint64 next = page->entry().value().first().id;
            QVERIFY(awaitTask(page->removeTask(next)));
            QVERIFY(!find(*page, next));
        }
        QVERIFY(page->empty());
        QVERIFY(page->groups().isEmpty());
        // A second visit shows that the notes are gone from the service too, and not just from the
        // open page.
        page.reset();
        auto again = openPage();
        QVERIFY(again->empty());
        QCOMPARE(again->emptyText(), QStringLiteral("هنوز یادداشتی ننوشته‌اید."));
    }

    void failedLoadShowsTheSentence() {
        _f.makeProviders();
        _f.signIn();
        // Limited to one request: the first visit fails, and the second one below is answered
        // normally without clearing the fault.
        _f.service.addFault(
            Json{{"path", "/api/notes"}, {"match", "exact"}, {"count", 1}, {"action", "status"}, {"status", 500}});
        auto page = openPage();
        QVERIFY(page->state()->hasError());
        // The error must not look like an account without notes.
        QVERIFY(!page->empty());
        // Leaving and opening the page again retries.
        page.reset();
        auto again = openPage();
        // Asks for a value and not for notes, since the account may have none left after the test
        // above.
        QVERIFY(again->state()->hasValue());
    }
};

QTEST_MAIN(TestNotesPage)
#include "tst_notes_page.moc"
