// The player page end to end in a window: pushed over the whole window as the
// course page does, the lesson's frames render, another lesson is chosen from
// the sheet, and leaving ends every session on the local course service.
// With LMS_PLAYER_SHOTS=<folder> it also saves pictures of its states.
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "font_loader.h"
#include "full_pages.h"
#include "mpv_engine.h"
#include "playback_controller.h"
#include "player/player_shortcuts.h"
#include "player/secure_player_page_model.h"
#include "player_qml.h"
#include "player_test_fixture.h"

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

namespace {

const char* kHarness = R"(
import QtQuick
import QtQuick.Controls.Basic
import Lms.Ui
import Varnel.App

ApplicationWindow {
    id: w
    width: 1280
    height: 800
    visible: true
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    property int completedCalls: 0

    FullPageHost { objectName: "host"; anchors.fill: parent }

    function popPage() { FullPages.pop() }

    // As the course page opens a lesson.
    function openLesson(course, lessonId, nextLessonId, seekSeconds) {
        FullPages.push("player/SecurePlayerPage", {
            courseId: 1, lessonId: lessonId, faslId: 11, nextLessonId: nextLessonId,
            seekSeconds: seekSeconds, course: course,
            onCompleted: function() { w.completedCalls++ },
            onNextLesson: nextLessonId > 0 ? function() {} : null
        })
    }
}
)";

QObject* findNamed(QObject* root, const QString& name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (QQuickItem* child : item->childItems())
            if (QObject* found = findNamed(child, name))
                return found;
    for (QObject* child : root->children())
        if (QObject* found = findNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

class TstPlayerPageE2e : public QObject {
    Q_OBJECT
    SignedInProviders _signedIn;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow* _window = nullptr;
    QString _shots;

    QQuickItem* item(const QString& name) { return qobject_cast<QQuickItem*>(findNamed(_window, name)); }
    QQuickItem* page() { return item(QStringLiteral("securePlayerPage")); }
    SecurePlayerPageModel* pageModel() {
        QQuickItem* p = page();
        return p ? qobject_cast<SecurePlayerPageModel*>(p->property("model").value<QObject*>()) : nullptr;
    }
    PlaybackController* controller() { return pageModel() ? pageModel()->controller() : nullptr; }
    int hostDepth() { return item(QStringLiteral("host"))->property("depth").toInt(); }

    void open(qint64 lessonId, qint64 nextLessonId, int seekSeconds) {
        QMetaObject::invokeMethod(
            _window, "openLesson", Q_ARG(QVariant, QVariant::fromValue(_signedIn.course)),
            Q_ARG(QVariant, lessonId), Q_ARG(QVariant, nextLessonId), Q_ARG(QVariant, seekSeconds));
    }

    void click(QQuickItem* target) {
        QVERIFY(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Brings an item of the sheet into view.
    void scrollTo(QQuickItem* target) {
        QQuickItem* scroller = item(QStringLiteral("playerScroller"));
        QVERIFY(scroller && target);
        const QPointF inContent =
            target->mapToItem(scroller->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
        scroller->setProperty("contentY", std::max(0.0, inContent.y() - 120));
        QTest::qWait(50);
    }

    bool framesFlow() {
        auto* engine = qobject_cast<MpvEngine*>(pageModel()->engine());
        return engine && engine->state().frameRendered && engine->state().positionMs > 300;
    }

    void shot(const QString& name) {
        if (_shots.isEmpty())
            return;
        QTest::qWait(250);
        _window->grabWindow().save(QDir(_shots).filePath(name + ".png"));
    }

    // A key as the keyboard sends it: the key, its text and its modifiers.
    void press(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::sendKeyEvent(QTest::Click, _window, Qt::Key(key), text, modifiers);
        QTest::qWait(20);
    }
    bool sheetShown() { return page()->property("shortcutSheetShown").toBool(); }
    QString lastKeyAction() { return page()->property("lastKeyAction").toString(); }

    Json serviceState() { return _signedIn.service.control("GET", QStringLiteral("/__dev/state")); }

private slots:
    void initTestCase() {
        _shots = qEnvironmentVariable("LMS_PLAYER_SHOTS");
        if (!_shots.isEmpty())
            QDir().mkpath(_shots);
        QVERIFY(_signedIn.start());
        installAppFonts();
        registerPlayerQmlTypes();
        _engine = std::make_unique<QQmlApplicationEngine>();
        _signedIn.providers->attachTo(*_engine);
        _engine->addImportPath(QStringLiteral("qrc:/"));
        _engine->loadData(kHarness);
        QVERIFY(!_engine->rootObjects().isEmpty());
        _window = qobject_cast<QQuickWindow*>(_engine->rootObjects().first());
        QVERIFY(_window);
        QVERIFY(QTest::qWaitForWindowExposed(_window));
    }

    void cleanupTestCase() {
        _engine.reset();
        _signedIn.stop();
    }

    void playSwitchAndLeave() {
        open(112, 113, 0);
        QTRY_VERIFY(page());
        QTRY_VERIFY_WITH_TIMEOUT(controller() && !controller()->loading(), 20000);
        QCOMPARE(controller()->errorText(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(framesFlow(), 20000);
        const QString first = controller()->activeSessionToken();
        shot("01-playing");

        // Another lesson from the sheet: its own session; the first one ends.
        QQuickItem* tile = item(QStringLiteral("lessonTile_121"));
        scrollTo(tile);
        click(tile);
        QTRY_COMPARE_WITH_TIMEOUT(controller()->activeLessonId(), qint64(121), 5000);
        // Lesson 121 was left at 0:08: the page asks, the student continues.
        QTRY_VERIFY_WITH_TIMEOUT(controller()->resumeQuestionPending(), 20000);
        shot("02-resume-question");
        click(item(QStringLiteral("resumeContinue")));
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->loading(), 20000);
        QCOMPARE(controller()->errorText(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(framesFlow(), 20000);
        QVERIFY(pageModel()->positionMs() >= 7000);
        const QString second = controller()->activeSessionToken();
        QVERIFY(second != first);

        // Leaving: the host refuses the pop until the page finished; then every session is over.
        QMetaObject::invokeMethod(_window, "popPage");
        QCOMPARE(hostDepth(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(hostDepth(), 0, 10000);
        QTRY_COMPARE(_signedIn.providers->fullPagesProvider()->depth(), 0); // the pages below take input again
        const Json state = serviceState();
        int ours = 0;
        for (const Json& s : state["sessions"]) {
            const QString token = QString::fromStdString(s["session_token"].get<std::string>());
            if (token == first || token == second)
                ++ours;
            QVERIFY2(s["ended"].get<bool>(),
                     qPrintable("still open: lesson " + QString::number(s["lesson_id"].get<qint64>())));
        }
        QCOMPARE(ours, 2);
    }

    // The sheet opens and closes with "?" in each spelling and with Escape,
    // lists the key table row for row, and every key of that table runs its
    // action on the page; the lesson keeps playing throughout.
    void shortcutSheetFollowsTheKeyTable() {
        open(112, 113, 0);
        QTRY_VERIFY(page());
        QTRY_VERIFY_WITH_TIMEOUT(controller() && !controller()->loading(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(framesFlow(), 20000);
        page()->forceActiveFocus();
        QVERIFY(pageModel()->playing());

        const struct {
            int key;
            const char* text;
            Qt::KeyboardModifiers modifiers;
        } questionMarks[] = {
            {Qt::Key_Question, "?", Qt::ShiftModifier},
            {Qt::Key_Slash, "?", Qt::ShiftModifier}, // what some layouts report for Shift+/
            {0x061F, "؟", Qt::ShiftModifier},         // the Persian layout's question mark
        };
        for (const auto& q : questionMarks) {
            press(q.key, QString::fromUtf8(q.text), q.modifiers);
            QVERIFY2(sheetShown(), q.text);
            QVERIFY(pageModel()->playing());
            press(q.key, QString::fromUtf8(q.text), q.modifiers);
            QVERIFY2(!sheetShown(), q.text);
        }
        // Escape closes the sheet and does not leave the page.
        press(Qt::Key_Question, QStringLiteral("?"), Qt::ShiftModifier);
        QVERIFY(sheetShown());
        shot("07-shortcut-sheet");
        press(Qt::Key_Escape, {});
        QVERIFY(!sheetShown());
        QCOMPARE(hostDepth(), 1);
        // The top bar's button opens it too.
        click(item(QStringLiteral("playerShortcuts")));
        QTRY_VERIFY(sheetShown());
        QVERIFY(pageModel()->playing());

        // Row for row, the sheet shows the table.
        const QList<PlayerShortcut>& table = PlayerShortcuts::table();
        for (int i = 0; i < table.size(); ++i) {
            QQuickItem* row = item(QStringLiteral("shortcutRow_%1").arg(i));
            QVERIFY2(row && row->isVisible(), qPrintable(table[i].action));
            auto textOf = [&](const char* name) {
                auto* t = qobject_cast<QQuickItem*>(findNamed(row, QString::fromLatin1(name)));
                return t ? t->property("text").toString() : QString();
            };
            QCOMPARE(textOf("shortcutKey"), table[i].label);
            QCOMPARE(textOf("shortcutDescription"), table[i].description);
        }
        QVERIFY(!item(QStringLiteral("shortcutRow_%1").arg(table.size())));
        page()->forceActiveFocus();
        press(Qt::Key_Escape, {});
        QVERIFY(!sheetShown());

        // Every key of the table is one the page handles, by key and by its
        // other spellings; a key the table does not hold, or Ctrl with one, is not.
        for (const PlayerShortcut& row : table) {
            QStringList spellings = row.texts;
            spellings.prepend(QString());
            for (const QString& text : spellings) {
                const int key = text.isEmpty() ? row.key : int(text.at(0).unicode());
                const bool leaves = row.action == u"escape";
                if (leaves) // with the sheet open Escape only closes it
                    press(Qt::Key_Question, QStringLiteral("?"), Qt::ShiftModifier);
                page()->setProperty("lastKeyAction", QString());
                press(key, text.isEmpty() && key == Qt::Key_Question ? QStringLiteral("?") : text);
                QVERIFY2(lastKeyAction() == row.action, qPrintable(row.label + " " + text + " ran " + lastKeyAction()));
                // Undo what toggles, so the next key finds the page as before.
                if (row.action == u"togglePlay" || row.action == u"fullScreen" || row.action == u"shortcutSheet")
                    press(key, text.isEmpty() && key == Qt::Key_Question ? QStringLiteral("?") : text);
                if (row.action == u"pause")
                    pageModel()->play();
                QCOMPARE(hostDepth(), 1);
            }
        }
        QVERIFY(!sheetShown());
        QVERIFY(!page()->property("fullScreen").toBool());
        for (const auto& [key, modifiers] : {std::pair{int(Qt::Key_Z), Qt::KeyboardModifiers()},
                                              std::pair{int(Qt::Key_F), Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            page()->setProperty("lastKeyAction", QString());
            press(key, {}, modifiers);
            QCOMPARE(lastKeyAction(), QString());
        }

        pageModel()->leave();
        QTRY_COMPARE_WITH_TIMEOUT(hostDepth(), 0, 10000);
    }

    // The states to look at: overlay and watermark, notes, completion banner, full screen.
    void tour() {
        if (_shots.isEmpty())
            QSKIP("set LMS_PLAYER_SHOTS to a folder to save the pictures");
        awaitTask(
            _signedIn.repository()->createLessonNote(111, QStringLiteral("نصب پایتون و تنظیم PATH"), 3));
        open(111, 112, 0);
        QTRY_VERIFY_WITH_TIMEOUT(page() && controller() && !controller()->loading(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(framesFlow(), 20000);
        QTest::mouseMove(_window, QPoint(640, 300));
        shot("03-overlay");
        pageModel()->setSelectedTab(1);
        QTRY_VERIFY(!pageModel()->notesLoading());
        scrollTo(item(QStringLiteral("notesTab")));
        shot("04-notes-tab");
        item(QStringLiteral("playerScroller"))->setProperty("contentY", 0);

        // Near the end: completed, with the banner for the next lesson.
        const qint64 duration = pageModel()->durationMs();
        QVERIFY(duration > 3000);
        controller()->seekTo(duration - 1500);
        QTRY_VERIFY_WITH_TIMEOUT(controller()->completed(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(controller()->completedBannerVisible(), 5000);
        QTRY_COMPARE(_window->property("completedCalls").toInt(), 1);
        shot("05-completed-banner");

        page()->setProperty("fullScreen", false);
        QMetaObject::invokeMethod(page(), "setFullScreen", Q_ARG(QVariant, true));
        QTest::qWait(500);
        shot("06-full-screen");
        QMetaObject::invokeMethod(page(), "setFullScreen", Q_ARG(QVariant, false));
        pageModel()->leave();
        QTRY_COMPARE_WITH_TIMEOUT(hostDepth(), 0, 10000);
    }
};

QTEST_MAIN(TstPlayerPageE2e)
#include "tst_player_page_e2e.moc"
