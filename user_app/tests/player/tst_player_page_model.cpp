// The player page's notes and bookmark flows against the local course
// service, through the page's view model (the engine is a scripted stand-in).
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "api/error_texts.h"
#include "media_engine.h"
#include "player/secure_player_page_model.h"
#include "player_test_fixture.h"
#include "text/bidi_isolate.h"

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

namespace {

// Plays no media. A test writes the position and playing flag straight into st, and the page reads
// them back through state(). play and pause flip the flag and log their names in calls, so a test
// can check both the outcome and how often each was called; the position stays where the test put
// it.
class ScriptedEngine : public MediaEngine {
public:
    MediaState st;
    QStringList calls;
    bool setOption(const QString& name, const QString& value) override {
        calls << name + '=' + value;
        return true;
    }
    bool open(const QString&, bool, const QString&) override { return true; }
    bool play() override {
        calls << "play";
        st.playing = true;
        return true;
    }
    bool pause() override {
        calls << "pause";
        st.playing = false;
        return true;
    }
    bool stop() override { return true; }
    QCoro::Task<bool> seek(qint64, std::chrono::milliseconds) override { co_return true; }
    bool setRate(double) override { return true; }
    MediaState state() const override { return st; }
    bool isDisposed() const override { return false; }
    void dispose() override {}
};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

// The tests share one service, so notes saved by one are still there for the next. Qt Test runs
// the slots in the order they are declared, and those on lesson 121 build on each other: the first
// creates three notes, the failed save adds a fourth, and the edit and delete tests work on what
// they find. Each test calls openPage for a fresh page and engine, then drives a page task to its
// end with awaitTask.
class TstPlayerPageModel : public QObject {
    Q_OBJECT
    SignedInProviders _signedIn;
    // Refers into _signedIn, so it has to be declared after it.
    TestService& _service = _signedIn.service;
    Course _course;
    // Owned by _page as its QObject child; it dangles once _page is reset, until openPage sets it
    // again.
    ScriptedEngine* _engine = nullptr;
    std::unique_ptr<SecurePlayerPageModel> _page;

    LmsRepository* repository() { return _signedIn.repository(); }

    // A page on one lesson of the demo course, configured but not playing.
    void openPage(qint64 lessonId) {
        // Destroys the earlier page together with its engine and ends the signal connections a
        // previous test made on it, whose handlers hold references to that test's locals.
        _page.reset();
        auto engine = new ScriptedEngine();
        _engine = engine;
        SecurePlayerPageModel::Services services = SecurePlayerPageModel::servicesFrom(*_signedIn.providers);
        services.engine = engine;
        _page = std::make_unique<SecurePlayerPageModel>(services);
        engine->setParent(_page.get());
        _page->setCourse(_course);
        _page->setCourseId(1);
        _page->setLessonId(lessonId);
        // Course and ids are set before configure() runs. The notes are then loaded to the end, so
        // a test can take notes().size() as its starting count right away.
        _page->configure();
        awaitTask(_page->loadLessonNotes());
    }

    QList<qint64> positions() const {
        QList<qint64> out;
        for (const LessonNote& n : _page->notes())
            out << n.positionSeconds;
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY(_signedIn.start());
        _course = _signedIn.course;
    }

    void cleanupTestCase() {
        // The page was built from the fixture's providers, so it goes before they do.
        _page.reset();
        _signedIn.stop();
    }

    // A note taken at 1:05 while playing: the video pauses for the dialog,
    // the note is saved at 65 seconds, and playback resumes after saving or
    // cancelling; blank text is not sent.
    void composeNote_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("text");
        // Kept apart from "save" because the two differ: the row with only spaces answers the
        // dialog with save, yet expects no request.
        QTest::addColumn<bool>("sent");
        QTest::newRow("playing, saved") << true << true << QString("  نکته مهم \n") << true;
        QTest::newRow("playing, cancelled") << true << false << QString("نکته") << false;
        QTest::newRow("playing, only spaces") << true << true << QString(" \n\t ") << false;
        QTest::newRow("paused, saved") << false << true << QString("نکته") << true;
    }
    void composeNote() {
        QFETCH(bool, playing);
        QFETCH(bool, save);
        QFETCH(QString, text);
        QFETCH(bool, sent);
        openPage(112);
        // Rows that save leave their note on lesson 112, so the last row starts with one more than
        // the first. The check is therefore on growth, not on a fixed count.
        const qsizetype before = _page->notes().size();
        _engine->st.playing = playing;
        // 65,400 ms gives 65 whole seconds, shown as 1:05 in the title and sent as
        // position_seconds 65.
        _engine->st.positionMs = 65400;
        // Forgets the requests of openPage and of earlier rows, so those counted below belong to
        // this dialog.
        _service.clearRequests();

        QString title;
        bool pausedDuringDialog = false;
        connect(_page.get(), &SecurePlayerPageModel::noteDialogRequested, this,
                [&](const QString& t, const QString& initial) {
                    title = t;
                    QVERIFY(initial.isEmpty());
                    pausedDuringDialog = !_engine->st.playing;
                    // The answer is posted to the event loop, not given inside the signal, so the
                    // page finishes emitting before the dialog is answered.
                    QTimer::singleShot(0, _page.get(), [&] { _page->answerNoteDialog(save, text); });
                });
        awaitTask(_page->composeNoteTask());

        QCOMPARE(title, utf8("یادداشت · ") + ltrIsolate(u"1:05"));
        QVERIFY(pausedDuringDialog);
        const Json posts = _service.requests(QStringLiteral("/api/notes"));
        int created = 0;
        for (const Json& r : posts)
            if (r["method"] == "POST" && r["path"] == "/api/notes") {
                ++created;
                const Json body = Json::parse(r["body"].get<std::string>());
                QCOMPARE(body["lesson_id"].get<qint64>(), 112);
                QCOMPARE(body["position_seconds"].get<qint64>(), 65);
                // The text goes out trimmed: the first row's two leading spaces, trailing space
                // and line break are gone from the body.
                QCOMPARE(QString::fromStdString(body["body"].get<std::string>()), text.trimmed());
            }
        QCOMPARE(created, sent ? 1 : 0);
        QCOMPARE(_page->notes().size(), before + (sent ? 1 : 0));
        // Resumed only when it was playing before the dialog.
        QCOMPARE(_engine->calls.count("play"), playing ? 1 : 0);
        QCOMPARE(_engine->st.playing, playing);
        QVERIFY(!_page->noteDialogOpen());
    }

    // Notes loaded keep the service's order; a new one goes between its neighbours.
    void addedNoteIsSortedByPosition() {
        // Created in reverse, 60 before 10, so the {10, 60} expected after loading cannot simply
        // be the order of creation.
        awaitTask(repository()->createLessonNote(121, "one minute", 60));
        awaitTask(repository()->createLessonNote(121, "ten seconds", 10));
        openPage(121);
        QCOMPARE(positions(), (QList<qint64>{10, 60}));
        // 30,000 ms becomes 30 s, so the note must land at index 1, between 10 and 60, with the
        // clock 0:30. Appending it would give {10, 60, 30}.
        _engine->st.positionMs = 30000;
        connect(_page.get(), &SecurePlayerPageModel::noteDialogRequested, this, [&] {
            QTimer::singleShot(0, _page.get(), [&] { _page->answerNoteDialog(true, "half a minute"); });
        });
        awaitTask(_page->composeNoteTask());
        QCOMPARE(positions(), (QList<qint64>{10, 30, 60}));
        QCOMPARE(_page->notes().at(1).body, QStringLiteral("half a minute"));
        QCOMPARE(_page->noteList().at(1).toMap().value("clock").toString(), ltrIsolate(u"0:30"));
    }

    // A save that fails asks again with the text as typed and the reason; the next save keeps it.
    void failedNoteSaveAsksAgainWithTheText() {
        openPage(121);
        const qsizetype before = _page->notes().size();
        _engine->st.positionMs = 42000;
        // Breaks the first save. The checks below expect two dialogs and one added note, so the
        // second save has to get through.
        _service.addFault(Json{{"path", "/api/notes"}, {"match", "exact"}, {"method", "POST"}, {"action", "reset"}});
        const QString typed = QStringLiteral("  نکته‌ی مهم درباره‌ی تابع  ");
        QStringList asked;
        QStringList errors;
        connect(_page.get(), &SecurePlayerPageModel::noteDialogRequested, this,
                [&](const QString&, const QString& text, const QString& error) {
                    asked << text;
                    errors << error;
                    QTimer::singleShot(0, _page.get(), [&] { _page->answerNoteDialog(true, typed); });
                });
        awaitTask(_page->composeNoteTask());
        // The first dialog opens with no text and no error. The second brings back the typed text
        // with its outer spaces, so trimming must not touch what the student sees again.
        QCOMPARE(asked, (QStringList{QString(), typed}));
        QCOMPARE(errors, (QStringList{QString(), QString::fromUtf8(error_texts::kNetwork)}));
        QCOMPARE(_page->notes().size(), before + 1);
        QVERIFY(!_page->noteDialogOpen());
    }

    // An edit replaces the note in place; a blank edit is not sent.
    void editNote() {
        openPage(121);
        // Met by the notes that the tests above left on lesson 121; run alone, this test stops
        // here.
        QVERIFY(_page->notes().size() >= 2);
        const LessonNote first = _page->notes().first();
        QString initial;
        // Shared with the handler so that the second edit can change the reply to blanks without
        // connecting again.
        auto answer = std::make_shared<QString>(QStringLiteral("  edited  "));
        connect(_page.get(), &SecurePlayerPageModel::noteDialogRequested, this,
                [&, answer](const QString& title, const QString& text) {
                    initial = text;
                    QVERIFY(title.startsWith(utf8("ویرایش یادداشت · ")));
                    QTimer::singleShot(0, _page.get(),
                                       [&, answer] { _page->answerNoteDialog(true, *answer); });
                });
        const QList<qint64> order = positions();
        awaitTask(_page->editNoteTask(first.id));
        QCOMPARE(initial, first.body);
        QCOMPARE(_page->notes().first().id, first.id);
        QCOMPARE(_page->notes().first().body, QStringLiteral("edited"));
        QCOMPARE(positions(), order);

        // Drops the update sent by the first edit, so the zero expected below speaks for the blank
        // one alone.
        _service.clearRequests();
        *answer = QStringLiteral("   ");
        awaitTask(_page->editNoteTask(first.id));
        QCOMPARE(_service.requests(QStringLiteral("/api/notes/%1/update").arg(first.id)).size(), size_t(0));
        QCOMPARE(_page->notes().first().body, QStringLiteral("edited"));
    }

    // A failed delete leaves the note in place; a confirmed one removes it.
    void deleteNote() {
        openPage(121);
        const qsizetype before = _page->notes().size();
        QVERIFY(before > 0);
        const qint64 id = _page->notes().first().id;
        // Makes one request to this note's path answer with status 500, so the first delete fails
        // and the list must stay as it was.
        _service.addFault(Json{{"path", QStringLiteral("/api/notes/%1").arg(id).toStdString()},
                               {"match", "exact"},
                               {"count", 1},
                               {"action", "status"},
                               {"status", 500}});
        awaitTask(_page->deleteNoteTask(id));
        QCOMPARE(_page->notes().size(), before);
        QCOMPARE(_page->notes().first().id, id);
        // Removes the fault before the same note is deleted again, this time with success.
        _service.clearFaults();

        awaitTask(_page->deleteNoteTask(id));
        QCOMPARE(_page->notes().size(), before - 1);
        for (const LessonNote& n : _page->notes())
            QVERIFY(n.id != id);
    }

    // The bookmark button saves the current moment of the active lesson with its chapter.
    void bookmarkCurrentMoment() {
        openPage(113);
        QVERIFY(!_page->bookmarked());
        // 12,900 ms must be saved as 12 s: the fraction is cut off, not rounded up to 13.
        _engine->st.positionMs = 12900;
        _service.clearRequests();
        awaitTask(_page->toggleLessonBookmarkTask());
        QVERIFY(_page->bookmarked());
        const Json posts = _service.requests(QStringLiteral("/api/bookmarks"));
        QCOMPARE(posts.size(), size_t(1));
        const Json body = Json::parse(posts[0]["body"].get<std::string>());
        QCOMPARE(body["kind"].get<std::string>(), std::string("lesson"));
        QCOMPARE(body["lesson_id"].get<qint64>(), 113);
        // openPage passes no chapter id, so the page has to supply 11 itself.
        QCOMPARE(body["fasl_id"].get<qint64>(), 11);
        QCOMPARE(body["position_seconds"].get<qint64>(), 12);
        // Asks the repository for the bookmarks too, so the test does not rest on the page's own
        // flag.
        const QList<BookmarkItem> saved = awaitTask(repository()->bookmarks());
        QVERIFY(std::any_of(saved.begin(), saved.end(), [](const BookmarkItem& b) {
            return b.lessonId == 113 && b.positionSeconds == 12;
        }));
    }

    // The lessons sheet: chapters in order, locked and video-less lessons disabled,
    // the active one marked.
    void lessonSections() {
        openPage(112);
        const QVariantList sections = _page->lessonSections();
        QCOMPARE(sections.size(), _course.fasls.size());
        const QVariantList first = sections.at(0).toMap().value("lessons").toList();
        QCOMPARE(first.at(0).toMap().value("isFree").toBool(), true);
        QCOMPARE(first.at(1).toMap().value("active").toBool(), true);
        QCOMPARE(first.at(0).toMap().value("active").toBool(), false);
        // Starts as false, so the test also fails if lesson 124 is absent from the sections.
        bool videoLessDisabled = false;
        for (const QVariant& section : sections)
            for (const QVariant& lesson : section.toMap().value("lessons").toList())
                if (lesson.toMap().value("id").toLongLong() == 124)
                    videoLessDisabled = !lesson.toMap().value("enabled").toBool();
        QVERIFY(videoLessDisabled);
    }
};

QTEST_MAIN(TstPlayerPageModel)
#include "tst_player_page_model.moc"
