// Every page of the app as the student reaches it, against the local course
// service, for a screen reader and for the keyboard: what can be pressed,
// toggled or typed into has a name, nothing clickable is left out of the
// accessibility tree, and the forms are filled and sent with Tab and Enter.
#include "../catalog/qml_pages.h"
#include "../catalog/service_fixture.h"

#include "app_router.h"
#include "font_loader.h"
#include "full_pages.h"
#include "player_qml.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

namespace {

QString describe(QAccessibleInterface* iface) {
    QObject* object = iface->object();
    const QString kind = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?");
    const QString name = object ? object->objectName() : QString();
    return QStringLiteral("role %1, objectName \"%2\", %3, text \"%4\"")
        .arg(QString::number(iface->role(), 16), name, kind, iface->text(QAccessible::Description));
}

// What a screen reader offers to press, toggle, move or type into.
bool isOperable(QAccessibleInterface* iface) {
    const QStringList actions = iface->actionInterface() ? iface->actionInterface()->actionNames() : QStringList();
    if (actions.contains(QAccessibleActionInterface::pressAction())
        || actions.contains(QAccessibleActionInterface::toggleAction())
        || actions.contains(QAccessibleActionInterface::increaseAction()))
        return true;
    switch (iface->role()) {
    case QAccessible::EditableText:
        return !iface->state().readOnly;
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return !actions.isEmpty();
    default:
        return false;
    }
}

void walk(QAccessibleInterface* iface, QStringList& nameless, QStringList& unreachable, int& operable, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 200)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    // Scroll bars go by their role, as everywhere; they carry no name of their own.
    if (isOperable(iface) && !state.disabled && iface->role() != QAccessible::ScrollBar) {
        ++operable;
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            nameless << describe(iface);
        // Tab stops where activeFocusOnTab is set (controls: by their focus policy).
        auto* item = qobject_cast<QQuickItem*>(iface->object());
        if (!item || !item->activeFocusOnTab())
            unreachable << describe(iface);
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), nameless, unreachable, operable, depth + 1);
}

// The Accessible attached object of an item, if QML made one.
QObject* accessibleOf(QObject* item) {
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    return nullptr;
}

// A pointer-only area (MouseArea or TapHandler) must belong to an item that a
// screen reader sees with a name, or be marked as a pointer shortcut
// (Accessible.ignored) for something the keyboard reaches another way.
bool coveredForScreenReaders(QObject* area, QQuickItem* host) {
    QObject* chain[] = {area, host, host ? host->parentItem() : nullptr};
    for (QObject* o : chain) {
        QObject* a = o ? accessibleOf(o) : nullptr;
        if (!a)
            continue;
        if (a->property("ignored").toBool())
            return true;
        if (a->property("role").toInt() != QAccessible::NoRole && !a->property("name").toString().trimmed().isEmpty())
            return true;
    }
    return false;
}

void findPointerOnly(QQuickItem* item, QStringList& out) {
    if (!item->isVisible() || !item->isEnabled())
        return;
    if (item->inherits("QQuickMouseArea")) {
        const auto buttons = Qt::MouseButtons(item->property("acceptedButtons").toInt());
        if ((buttons & Qt::LeftButton) && !coveredForScreenReaders(item, item->parentItem()))
            out << QStringLiteral("MouseArea \"%1\" in %2 \"%3\"")
                       .arg(item->objectName(), QString::fromLatin1(item->parentItem()->metaObject()->className()),
                            item->parentItem()->objectName());
    }
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool()
            && !coveredForScreenReaders(child, item))
            out << QStringLiteral("TapHandler in %1 \"%2\"")
                       .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName());
    }
    for (QQuickItem* child : item->childItems())
        findPointerOnly(child, out);
}

bool anyVisible(QQuickItem* item, const char* classPrefix) {
    if (!item->isVisible())
        return false;
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(classPrefix)))
        return true;
    for (QQuickItem* child : item->childItems())
        if (anyVisible(child, classPrefix))
            return true;
    return false;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow* _window = nullptr;

    AppRouter* router() { return _f.providers->userRouterProvider(); }
    FullPages* fullPages() { return _f.providers->fullPagesProvider(); }
    QQuickItem* root() { return _window->contentItem(); }
    QQuickItem* named(const QString& name) {
        QQuickItem* found = findNamed(root(), name);
        return found && found->isVisible() ? found : nullptr;
    }
    QString focusedName() {
        QQuickItem* focused = _window->activeFocusItem();
        return focused ? focused->objectName() : QString();
    }

    // Loads (route pages first, then pictures) have finished: nothing is still loading.
    bool settle() {
        QTest::qWait(400);
        return waitFor([this] { return !anyVisible(root(), "PageBodyLoading"); }, 15000);
    }

    void signOut() {
        _f.providers->sessionProvider()->replaceState(SessionState{});
        QTRY_COMPARE(router()->current().route, RouteId::Login);
    }
    void signInAgain() {
        _f.signIn();
        router()->go(QStringLiteral("/catalog"));
    }

    // Whole inside every scrolling view around it: focus below the fold scrolled it into view.
    static bool inView(QQuickItem* item) {
        if (!item)
            return false;
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            const QRectF box = item->mapRectToItem(p, QRectF(0, 0, item->width(), item->height()));
            if (box.top() < -0.5 || box.bottom() > p->height() + 0.5)
                return false;
        }
        return true;
    }

    // Types text as key presses (QTest types into widgets only).
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, _window, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }

    // Presses Tab until the named item has the focus; false if it never comes.
    bool tabTo(const QString& name, int most = 40) {
        for (int i = 0; i < most; ++i) {
            if (focusedName() == name)
                return true;
            QTest::keyClick(_window, Qt::Key_Tab);
            QTest::qWait(20);
        }
        return focusedName() == name;
    }

    int posts(const QString& path) {
        int n = 0;
        for (const Json& r : _f.service.requests(path))
            n += r["path"] == path.toStdString() && r["method"] == "POST";
        return n;
    }
    int postsEndingWith(const QString& prefix, QStringView end) {
        int n = 0;
        for (const Json& r : _f.service.requests(prefix))
            n += r["method"] == "POST" && QString::fromStdString(r["path"].get<std::string>()).endsWith(end);
        return n;
    }
    int requestsTo(const QString& path, const char* method) {
        int n = 0;
        for (const Json& r : _f.service.requests(path))
            n += r["path"] == path.toStdString() && r["method"] == method;
        return n;
    }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
        installAppFonts();
        registerPlayerQmlTypes();
        _f.makeProviders();
        _f.signIn();
        _engine = std::make_unique<QQmlApplicationEngine>();
        _f.providers->attachTo(*_engine);
        _engine->addImportPath(QStringLiteral("qrc:/"));
        _engine->load(QUrl(QStringLiteral("qrc:/Varnel/App/Main.qml")));
        QVERIFY(!_engine->rootObjects().isEmpty());
        _window = qobject_cast<QQuickWindow*>(_engine->rootObjects().first());
        QVERIFY(_window);
        _f.providers->attachWindow(_window);
        _window->show();
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowExposed(_window));
        router()->go(QStringLiteral("/catalog"));
        QTRY_COMPARE(router()->current().route, RouteId::Catalog);
    }
    void cleanupTestCase() {
        _engine.reset();
        _f.providers.reset();
    }

    // Every page, and the two pages pushed over the whole window.
    void everyPageIsNamed_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("fullPage"); // pushed over the window on top of `location`
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("sign-in") << "/login" << QString() << true;
        QTest::newRow("catalog") << "/catalog" << QString() << false;
        QTest::newRow("my courses") << "/library" << QString() << false;
        QTest::newRow("bookmarks") << "/bookmarks" << QString() << false;
        QTest::newRow("notes") << "/notes" << QString() << false;
        QTest::newRow("meetings") << "/meetings" << QString() << false;
        QTest::newRow("support") << "/support" << QString() << false;
        QTest::newRow("new ticket") << "/support/new" << QString() << false;
        QTest::newRow("ticket") << "/support/1" << QString() << false;
        QTest::newRow("stats") << "/stats" << QString() << false;
        QTest::newRow("settings") << "/settings" << QString() << false;
        QTest::newRow("payments") << "/payments" << QString() << false;
        QTest::newRow("owned course") << "/courses/1" << QString() << false;
        QTest::newRow("course for sale") << "/courses/7" << QString() << false;
        QTest::newRow("not found") << "/no/such/page" << QString() << false;
        QTest::newRow("lesson player") << "/courses/1" << "player/SecurePlayerPage" << false;
        QTest::newRow("PDF viewer") << "/courses/1" << "pdfs/CoursePdfViewerPage" << false;
    }
    void everyPageIsNamed() {
        QFETCH(QString, location);
        QFETCH(QString, fullPage);
        QFETCH(bool, signedOut);
        if (signedOut)
            signOut();
        else
            router()->go(location);
        QVERIFY(settle());
        if (fullPage == u"player/SecurePlayerPage") {
            const Course course = awaitTask(_f.providers->repositoryProvider()->courseDetailCached(1)).data;
            fullPages()->push(fullPage, {{QStringLiteral("courseId"), 1}, {QStringLiteral("lessonId"), 112},
                                         {QStringLiteral("faslId"), 11}, {QStringLiteral("nextLessonId"), 113},
                                         {QStringLiteral("course"), QVariant::fromValue(course)}});
        } else if (!fullPage.isEmpty()) {
            fullPages()->push(fullPage, {{QStringLiteral("courseId"), 1}, {QStringLiteral("pdfId"), 11},
                                         {QStringLiteral("title"), QStringLiteral("جزوه")}, {QStringLiteral("viewOnly"), false}});
        }
        if (!fullPage.isEmpty()) {
            QTRY_COMPARE(fullPages()->depth(), 1);
            QVERIFY(settle());
            QTest::qWait(1500); // the player's session and first frames, the PDF's pages
            // The pointer over the video brings its control bar back.
            QTest::mouseMove(_window, QPoint(_window->width() / 2, _window->height() / 3));
            QTest::qWait(200);
        }

        // Offscreen has no screen-reader bridge, so isActive() stays false;
        // announcing activation to the controls that exist now makes them fill
        // in their names (buttons from their text) as they do for a reader.
        QAccessible::setActive(true);
        QStringList nameless, unreachable, pointerOnly;
        int operable = 0;
        walk(QAccessible::queryAccessibleInterface(_window), nameless, unreachable, operable);
        findPointerOnly(root(), pointerOnly);

        if (!fullPage.isEmpty()) {
            fullPages()->pop();
            QTRY_COMPARE_WITH_TIMEOUT(fullPages()->depth(), 0, 10000);
        }
        if (signedOut)
            signInAgain();

        QVERIFY2(operable > 0, "the walk found the page's controls");
        QVERIFY2(nameless.isEmpty(), qPrintable("without a name:\n" + nameless.join('\n')));
        QVERIFY2(unreachable.isEmpty(), qPrintable("not reachable with Tab:\n" + unreachable.join('\n')));
        QVERIFY2(pointerOnly.isEmpty(), qPrintable("clickable, unseen by a screen reader:\n" + pointerOnly.join('\n')));
    }

    // Sign-in: the number field has the focus, Enter asks for the code, the
    // code field takes the focus, and Tab then Enter on the button signs in.
    void signInWithKeys() {
        signOut();
        QVERIFY(settle());
        QTRY_COMPARE(focusedName(), QStringLiteral("phoneField"));
        _f.service.clearRequests();
        type(QStringLiteral("09120000000"));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_COMPARE(posts(QStringLiteral("/api/auth/otp/send")), 1);
        QTRY_COMPARE(focusedName(), QStringLiteral("codeField"));
        type(_f.service.lastOtp(QStringLiteral("09120000000")));
        QVERIFY(tabTo(QStringLiteral("submitButton")));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_COMPARE(posts(QStringLiteral("/api/auth/otp/verify")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(_f.providers->sessionProvider()->state().user.has_value(), 10000);
        QTRY_COMPARE(router()->current().route, RouteId::Catalog);
    }

    // A new ticket: the subject has the focus; Tab leaves the message box
    // (no tab character typed into it) and reaches the send button.
    void newTicketWithKeys() {
        router()->go(QStringLiteral("/support/new"));
        QVERIFY(settle());
        QTRY_COMPARE(focusedName(), QStringLiteral("ticketSubject"));
        _f.service.clearRequests();
        type(QStringLiteral("پخش نمی‌شود"));
        QTest::keyClick(_window, Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("ticketMessage"));
        type(QStringLiteral("جلسه دوم باز نمی‌شود."));
        QVERIFY(tabTo(QStringLiteral("sendTicket")));
        QCOMPARE(named(QStringLiteral("ticketMessage"))->property("text").toString(), QStringLiteral("جلسه دوم باز نمی‌شود."));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_COMPARE(posts(QStringLiteral("/api/tickets")), 1);
        QTRY_COMPARE(router()->current().route, RouteId::TicketDetail);
    }

    // Checkout's Sheba block on a course for sale: the Sheba button opens it
    // and reserves, then the transfer details are typed and sent; the page
    // scrolls to each control the focus reaches.
    void shebaWithKeys() {
        router()->go(QStringLiteral("/courses/7"));
        QVERIFY(settle());
        _f.service.clearRequests();
        QVERIFY(tabTo(QStringLiteral("shebaButton"), 80));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(named(QStringLiteral("shebaBlock")));
        QTRY_COMPARE_WITH_TIMEOUT(posts(QStringLiteral("/api/payments/reserve-sheba")), 1, 10000);
        QTRY_VERIFY(named(QStringLiteral("sendTransferDetails")));
        QCOMPARE(focusedName(), QStringLiteral("shebaButton")); // kept while it was busy
        QVERIFY(tabTo(QStringLiteral("transferDetails")));
        QTRY_VERIFY(inView(named(QStringLiteral("transferDetails"))));
        type(QStringLiteral("پیگیری 123456"));
        QVERIFY(tabTo(QStringLiteral("sendTransferDetails")));
        QTRY_VERIFY(inView(named(QStringLiteral("sendTransferDetails"))));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(postsEndingWith(QStringLiteral("/api/payments/"), u"/sheba-info"), 1, 10000);
    }

    // Settings: the name field has the focus; Enter there, and Enter on the
    // save button reached with Tab, each save the name.
    void settingsWithKeys() {
        router()->go(QStringLiteral("/settings"));
        QVERIFY(settle());
        QTRY_COMPARE(focusedName(), QStringLiteral("settingsName"));
        _f.service.clearRequests();
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("سارا رضایی"));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_COMPARE(requestsTo(QStringLiteral("/api/auth/profile"), "PUT"), 1);
        type(QStringLiteral(" نیک"));
        QVERIFY(tabTo(QStringLiteral("settingsSaveName")));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_COMPARE(requestsTo(QStringLiteral("/api/auth/profile"), "PUT"), 2);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
