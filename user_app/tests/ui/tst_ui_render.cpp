/*
 * Renders the sign-in page and the student shell in real windows and checks that they read from
 * right to left in the bundled font. Each test wraps a piece of QML in a mirrored window, finds
 * items by object name and checks their geometry, font and alignment. It then counts dark pixels
 * in a screenshot to see where the text was really drawn. The providers are created once with a
 * signed-in student and a fixed unread count, and are shared by both tests.
 */
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "app_router.h"
#include "providers.h"
#include "session_notifier.h"
#include "font_loader.h"
#include "shell_providers.h"
#include "student_shell.h"

// Registers the statically linked QML modules, so that the imports written in load() can be
// resolved.
Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms;

namespace {

// Accepts a null root and then returns null, and follows QObject children rather than the visual
// tree.
QQuickItem* findItem(QObject* root, const QString& name) {
    return root ? root->findChild<QQuickItem*>(name) : nullptr;
}

// Items by name along the visual tree (list delegates have no QObject parent).
void collectItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collectItems(child, name, out);
}

// Dark (text) pixels in the right and the left half of an item's box.
std::pair<int, int> inkHalves(const QImage& shot, QQuickItem* item) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal scale = shot.width() / item->window()->width();
    // Clipping to the image keeps pixel() within its bounds when part of the item lies outside the
    // window.
    const QRect px = QRectF(box.topLeft() * scale, box.size() * scale).toRect() & shot.rect();
    int right = 0, left = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence the <= in both
    // loops.
    for (int y = px.top(); y <= px.bottom(); ++y) {
        for (int x = px.left(); x <= px.right(); ++x) {
            // Counts as ink what is darker than grey 140, which suits dark text on a light ground.
            // The centre column goes to the right half.
            if (qGray(shot.pixel(x, y)) < 140)
                (x >= px.center().x() ? right : left)++;
        }
    }
    return {right, left};
}

} // namespace

class TestUiRender : public QObject {
    Q_OBJECT

    std::unique_ptr<Providers> _providers;

    // Wraps the given QML in a 1280 by 800 window whose mirroring reaches all children. The
    // providers are attached before loading because the items may need them while they are
    // created. The engine owns the window, so the caller must keep it for as long as the window is
    // used.
    std::unique_ptr<QQmlApplicationEngine> load(const QByteArray& body) {
        auto engine = std::make_unique<QQmlApplicationEngine>();
        _providers->attachTo(*engine);
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->loadData("import QtQuick\nimport QtQuick.Window\nimport Lms.Ui\nimport Varnel.App\n"
                         "Window { width: 1280; height: 800; visible: true; color: LmsTheme.pageBackground\n"
                         "LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true\n" +
                         body + "\n}");
        return engine;
    }

    // Returns null when the QML did not load, since the engine then has no root object.
    static QQuickWindow* windowOf(QQmlApplicationEngine& engine) {
        return engine.rootObjects().isEmpty() ? nullptr
                                              : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    }

private slots:
    void initTestCase() {
        QVERIFY(installAppFonts() == 9);
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Vazirmatn")));
        Providers::Config config;
        // Answers with a fixed count of 2 instead of asking a service, which is what later turns
        // hasUnread() on.
        config.unreadTicketsReader = []() -> QCoro::Task<int> { co_return 2; };
        _providers = std::make_unique<Providers>(config);
        UserAccount student;
        student.id = 1;
        student.name = QStringLiteral("سارا محمدی");
        SessionState signedIn;
        signedIn.user = student;
        signedIn.token = QStringLiteral("token");
        _providers->sessionProvider()->replaceState(signedIn);
    }

    void signInPageIsRightToLeftInVazirmatn() {
        auto engine = load("LoginPage { anchors.fill: parent }");
        QQuickWindow* window = windowOf(*engine);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* title = findItem(window, QStringLiteral("formTitle"));
        QQuickItem* guidance = findItem(window, QStringLiteral("formGuidance"));
        QQuickItem* card = findItem(window, QStringLiteral("signInCard"));
        QVERIFY(title && guidance && card);
        // The layout may settle only after the window is exposed, so the width is retried instead
        // of read once.
        QTRY_VERIFY(card->width() > 0);

        for (QQuickItem* text : {title, guidance}) {
            const QFont font = text->property("font").value<QFont>();
            QCOMPARE(font.family(), QStringLiteral("Vazirmatn"));
            // The font property holds the family asked for, while QFontInfo tells which one is
            // really used. Without this line a substituted font would go unnoticed.
            QCOMPARE(QFontInfo(font).family(), QStringLiteral("Vazirmatn"));
            // The effective alignment takes mirroring into account; the plain horizontalAlignment
            // property does not.
            QCOMPARE(text->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
        }
        // The card is centred and at most 440 px wide.
        QVERIFY(card->width() <= 440);
        // In a window 1280 wide the centre must lie within 2 px of 640; a card of the full 440 px
        // then spans about 420 to 860.
        const QPointF cardCentre = card->mapToScene(QPointF(card->width() / 2, 0));
        QVERIFY(qAbs(cardCentre.x() - window->width() / 2.0) < 2);

        // Rendered: the guidance sentence's ink sits at the right-hand side.
        const QImage shot = window->grabWindow();
        QVERIFY(!shot.isNull());
        const auto [right, left] = inkHalves(shot, guidance);
        QVERIFY2(right > 0, "the guidance text was drawn");
        QVERIFY2(right > left, "Persian text starts at the right edge");
    }

    void shellSidebarIsOnTheRight() {
        // Chosen before the shell is loaded, so that it opens on the notes page whose title is
        // checked below.
        _providers->userRouterProvider()->go(QStringLiteral("/notes"));
        auto engine = load("StudentShell { anchors.fill: parent }");
        QQuickWindow* window = windowOf(*engine);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* sidebar = findItem(window, QStringLiteral("shellSidebar"));
        QQuickItem* title = findItem(window, QStringLiteral("pageTitle"));
        QVERIFY(sidebar && title);
        QTRY_VERIFY(sidebar->width() == 248);
        const qreal sidebarX = sidebar->mapToScene(QPointF(0, 0)).x();
        // With the window 1280 wide and the sidebar 248, a sidebar flush with the right edge
        // starts at x = 1032, well past the middle at 640.
        QVERIFY2(sidebarX > window->width() / 2.0, "the sidebar sits at the right edge");
        QCOMPARE(title->property("text").toString(), QStringLiteral("یادداشت‌ها"));
        QCOMPARE(QFontInfo(title->property("font").value<QFont>()).family(), QStringLiteral("Vazirmatn"));
        QCOMPARE(title->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));

        // The unread dot shows on the support entry once the count arrives.
        QTRY_VERIFY(_providers->shellProvider()->hasUnread());
        // Collects the dots anew on each call, so the retrying comparison below also sees
        // delegates created in the meantime. isVisible() takes hidden parents into account.
        auto visibleDots = [window] {
            int visible = 0;
            QList<QQuickItem*> dots;
            collectItems(window->contentItem(), QStringLiteral("unreadDot"), dots);
            for (QQuickItem* dot : dots)
                visible += dot->isVisible() ? 1 : 0;
            return visible;
        };
        QTRY_COMPARE(visibleDots(), 1);

        const QImage shot = window->grabWindow();
        const auto [right, left] = inkHalves(shot, title);
        QVERIFY2(right > left, "the page title starts at the right edge of the content column");
    }
};

// Written out instead of using a Qt Test macro because the software renderer and the layout
// direction are set before the application object exists. Software rendering lets the screenshots
// work without a graphics card.
int main(int argc, char** argv) {
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QGuiApplication app(argc, argv);
    TestUiRender test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_render.moc"
