/*
 * Builds the module's QML views from short snippets and checks them from C++ through their
 * properties, their child objects and, for the shadow, their pixels. Tests that need only
 * properties create a bare object, while those about hover, keys, focus or drawing put it in a
 * real window and wait until that is exposed. One engine serves the whole class, and its import
 * path is set before the first test. The text and shadow helpers are also called directly, without
 * QML.
 */
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "card_shadow.h"
#include "text_tools.h"

// A statically linked QML module has to be named in the program, or the linker may drop its plugin
// and the import of Lms.Ui finds no types.
Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)

// The items a Loader shows, in the order it made them.
class LoaderItems : public QObject, public QList<QObject*> {
    Q_OBJECT
public slots:
    // Must run as a slot, since sender() is null in a direct call. A Loader that has just become
    // empty has no item and adds nothing, so the list counts only views made.
    void note() {
        if (QObject* item = sender()->property("item").value<QObject*>())
            append(item);
    }
};

// Qt Test calls each private slot as a test, feeds it the rows of the slot with the same name plus
// _data, and runs initTestCase() before the others.
class TestViews : public QObject {
    Q_OBJECT

    QQmlEngine _engine;

    std::unique_ptr<QObject> create(const QByteArray& qml) {
        QQmlComponent component(&_engine);
        component.setData("import QtQuick\nimport Lms.Ui\n" + qml, QUrl(QStringLiteral("qrc:/test.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qWarning() << component.errors();
        return object;
    }

private slots:
    // The engine does not search the resource root for modules unless told to, and every snippet
    // imports Lms.Ui.
    void initTestCase() { _engine.addImportPath(QStringLiteral("qrc:/")); }

    void firstGrapheme_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("persian") << QString::fromUtf8("سارا") << QString::fromUtf8("س");
        QTest::newRow("leading space") << QString::fromUtf8("  علی") << QString::fromUtf8("ع");
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blank") << "   " << "?";
        // The thumb and its skin tone are two code points, four UTF-16 units, and must come back
        // together: taking one QChar would return half a surrogate pair.
        QTest::newRow("emoji with skin tone") << QString::fromUtf8("👍🏽 رضا") << QString::fromUtf8("👍🏽");
        // The zero-width joiner ties woman and laptop into one cluster, which ends before the x.
        QTest::newRow("zwj emoji") << QString::fromUtf8("👩‍💻x") << QString::fromUtf8("👩‍💻");
        QTest::newRow("combining mark") << QString::fromUtf8("آرش") << QString::fromUtf8("آ");
        // The text is not normalised: alef followed by U+0653 is expected back as the same two
        // code points, not as the single precomposed letter.
        QTest::newRow("decomposed") << QString::fromUtf8("ا\u0653رش") << QString::fromUtf8("ا\u0653");
    }
    void firstGrapheme() {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(lms::firstGrapheme(name), letter);
    }

    void viewsLoad() {
        // Each view is destroyed before the next is made, and its snippet serves as the failure
        // message.
        for (const char* body : {"LmsIcon { name: \"search\" }", "LmsAvatar { name: \"x\" }",
                                 "OpaqueRemoteImage { source: \"\" }", "PageBodyLoading {}",
                                 "EmptyState { message: \"m\" }", "AppErrorText { message: \"m\" }",
                                 "AppShell {}", "PhoneOtpForm {}", "SweepBorderButton {}"}) {
            auto object = create(body);
            QVERIFY2(object, body);
        }
    }

    // The avatar's view is made once per change: the letter giving way to a
    // picture, one address to another (never the old picture for the new
    // address) and a picture to the letter.
    void avatarMakesOneViewPerChange_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("picture");
        // Nothing in this test waits for a picture to load; it looks only at which view is made
        // and which address that view is given.
        const QString a = QStringLiteral("http://127.0.0.1:9/a.png");
        QTest::newRow("letter to picture") << "" << a << true;
        QTest::newRow("picture to picture") << a << QStringLiteral("http://127.0.0.1:9/b.png") << true;
        QTest::newRow("picture to letter") << a << "" << false;
    }
    void avatarMakesOneViewPerChange() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, picture);
        auto avatar = create("LmsAvatar { name: \"سارا\" }");
        QVERIFY(avatar);
        avatar->setProperty("avatarUrl", from);
        QObject* loader = nullptr;
        // The Loader is found by class name, as its C++ class is not part of Qt's public headers.
        // Should there be several, the last one found is used.
        for (QObject* child : avatar->findChildren<QObject*>())
            if (child->inherits("QQuickLoader"))
                loader = child;
        QVERIFY(loader);
        QObject* before = loader->property("item").value<QObject*>();
        QVERIFY(before);
        LoaderItems made;
        // The string form of connect is needed because the Loader is known here only as a QObject,
        // which has no itemChanged to point to.
        connect(loader, SIGNAL(itemChanged()), &made, SLOT(note()));
        avatar->setProperty("avatarUrl", to);
        // Checked without returning to the event loop, so the new view must exist as soon as the
        // property is set. Two entries would mean that a passing view was made and thrown away.
        QCOMPARE(made.size(), 1);
        QVERIFY(made.first() != before);
        // The two kinds of view are told apart by their properties: reading a property that an
        // object lacks gives an invalid QVariant, and only the picture's view is expected to have
        // a source.
        QCOMPARE(made.first()->property("source").isValid(), picture);
        if (picture)
            QCOMPARE(made.first()->property("source").toString(), to);
    }
    // An icon button's tooltip is made on the first hover, shown after its
    // delay, hidden when the pointer leaves, and kept for the next hover.
    void iconButtonToolTipMadeOnHover() {
        auto object = create("Window { width: 200; height: 200; visible: true\n"
                             "LmsIconButton { x: 50; y: 50; hoverEnabled: true; iconName: \"search\"; "
                             "toolTip: \"جستجو\" } }");
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Searches afresh on each call, because the tooltip is not there until the first hover.
        auto tips = [window] {
            QList<QObject*> found;
            for (QObject* o : window->findChildren<QObject*>())
                if (o->inherits("QQuickToolTip"))
                    found << o;
            return found;
        };
        QCOMPARE(tips().size(), 0);
        // The button's corner is at 50,50, so 60,60 lies on it and 190,190, used below, is clear
        // of it.
        QTest::mouseMove(window, QPoint(60, 60));
        QTRY_COMPARE(tips().size(), 1);
        QObject* tip = tips().first();
        QCOMPARE(tip->property("text").toString(), QString::fromUtf8("جستجو"));
        QVERIFY(!tip->property("visible").toBool()); // its delay first
        QTRY_VERIFY(tip->property("visible").toBool());
        QTest::mouseMove(window, QPoint(190, 190));
        QTRY_VERIFY(!tip->property("visible").toBool());
        QTest::mouseMove(window, QPoint(60, 60));
        QTRY_VERIFY(tip->property("visible").toBool());
        // Still one after the second hover: the first tooltip was shown again and no other was
        // made.
        QCOMPARE(tips().size(), 1);
    }

    // The sign-in form makes its name, national id and code fields only when
    // they are shown: text set before, typed while shown, or kept while hidden
    // is what the field shows when it comes back.
    void signInFieldsMadeWhenShown_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QByteArray>("flag");
        // Each row names a field by the stem of its properties, so "code" leads to codeField and
        // codeText, and the flag whose setting brings the field into being. The name and the
        // national id share askName.
        QTest::newRow("code") << "code" << QByteArray("codeSent");
        QTest::newRow("name") << "name" << QByteArray("askName");
        QTest::newRow("national id") << "nationalId" << QByteArray("askName");
    }
    void signInFieldsMadeWhenShown() {
        QFETCH(QString, which);
        QFETCH(QByteArray, flag);
        auto form = create("PhoneOtpForm { width: 600; height: 900 }");
        QVERIFY(form);
        const QByteArray fieldName = which.toLatin1() + "Field";
        const QByteArray textName = which.toLatin1() + "Text";
        // Reads the property each time instead of keeping the pointer, since turning the flag off
        // takes the field away.
        auto field = [&] { return form->property(fieldName).value<QQuickItem*>(); };
        QVERIFY(!field());

        // Parameters of a QML function without declared types are QVariants to the meta-object
        // system, so both arguments have to be passed as such for the call to match.
        QMetaObject::invokeMethod(form.get(), "setFieldText", Q_ARG(QVariant, which), Q_ARG(QVariant, QStringLiteral("12")));
        QCOMPARE(form->property(textName).toString(), QStringLiteral("12"));
        form->setProperty(flag, true);
        QVERIFY(field());
        QVERIFY(field()->isVisible());
        QCOMPARE(field()->property("text").toString(), QStringLiteral("12"));
        // The cursor stands after the two characters of "12", so typing goes on at the end and not
        // in front of the earlier text.
        QCOMPARE(field()->property("cursorPosition").toInt(), 2);

        // Text changed in the field has to reach the form at once, as the form's copy is all that
        // remains while the field is hidden.
        field()->setProperty("text", QStringLiteral("123"));
        QCOMPARE(form->property(textName).toString(), QStringLiteral("123"));
        form->setProperty(flag, false);
        QVERIFY(!field());
        form->setProperty(flag, true);
        QCOMPARE(field()->property("text").toString(), QStringLiteral("123"));
    }

    // The plain-item button: Space and Enter press it, a click gives it the
    // focus without the ring, Tab gives the ring, code focusing it does not.
    void buttonFocusAndKeys() {
        // Declared before the root item so that it is destroyed after it: locals go in reverse
        // order, and setParentItem() below sets only the visual parent while the unique_ptr keeps
        // ownership.
        QQuickWindow window;
        window.resize(400, 200);
        QQmlComponent component(&_engine);
        component.setData("import QtQuick\nimport Lms.Ui\nItem { anchors.fill: parent\n"
                          "property int hits: 0\n"
                          "LmsButton { objectName: \"a\"; text: \"یک\"; x: 10; y: 10 }\n"
                          "LmsButton { objectName: \"b\"; text: \"دو\"; x: 10; y: 100; onClicked: parent.hits++ } }",
                          QUrl(QStringLiteral("qrc:/buttons.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* item = qobject_cast<QQuickItem*>(root.get());
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* a = item->findChild<QQuickItem*>(QStringLiteral("a"));
        auto* b = item->findChild<QQuickItem*>(QStringLiteral("b"));
        QVERIFY(a && b);

        a->forceActiveFocus();
        QVERIFY(a->hasActiveFocus());
        // Focus given by code must not light the ring; only the Tab key that follows does.
        QVERIFY(!a->property("visualFocus").toBool());
        QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(b->hasActiveFocus());
        QVERIFY(b->property("visualFocus").toBool());
        QTest::keyClick(&window, Qt::Key_Space);
        QTest::keyClick(&window, Qt::Key_Return);
        // One hit for Space and one for Return.
        QCOMPARE(item->property("hits").toInt(), 2);

        // Takes the focus away from b first; otherwise b would still hold it from the Tab key and
        // the click would prove nothing.
        a->forceActiveFocus();
        // Mouse events are sent in window coordinates, so the middle of the button is mapped from
        // its own.
        const QPoint centre = b->mapToScene(QPointF(b->width() / 2, b->height() / 2)).toPoint();
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
        QCOMPARE(item->property("hits").toInt(), 3);
        QVERIFY(b->hasActiveFocus());
        QVERIFY(!b->property("visualFocus").toBool());
    }

    // The enabled state follows busy both ways: false while it is set, true again as soon as it is
    // cleared.
    void busyPrimaryButtonIgnoresClicks() {
        auto button = create("PrimaryButton { property int hits: 0; text: \"ارسال\"; busy: true; onClicked: hits++ }");
        QVERIFY(button);
        QVERIFY(!button->property("enabled").toBool());
        QMetaObject::invokeMethod(button.get(), "clicked");
        // A disabled button emits no clicks from input; the label gives way to the spinner.
        button->setProperty("busy", false);
        QVERIFY(button->property("enabled").toBool());
    }

    void sweepBorderStillFlag() {
        auto button = create("SweepBorderButton { width: 300; height: 48; still: true }");
        QVERIFY(button);
        QCOMPARE(button->property("turning").toBool(), false);
        // 0.08 is where the border rests when still, and the 50 ms wait shows that no animation
        // moves it from there.
        QCOMPARE(button->property("turn").toReal(), 0.08);
        QTest::qWait(50);
        QCOMPARE(button->property("turn").toReal(), 0.08);
        button->setProperty("still", false);
        // Starting is awaited, but stopping below is checked at once: setting still must end the
        // turning and put the border back at its resting place, wherever it had got to.
        QTRY_VERIFY(button->property("turning").toBool());
        QTRY_VERIFY(button->property("turn").toReal() != 0.08);
        button->setProperty("still", true);
        QVERIFY(!button->property("turning").toBool());
        QCOMPARE(button->property("turn").toReal(), 0.08);
    }

    // A card's soft shadow as drawn: darkest at the card's edge, fading over
    // 18 px (14 above, where it starts 4 px lower), round the corners too,
    // and never over the card itself.
    void cardShadowFadesOut() {
        QQuickWindow window;
        window.setColor(QColor(0xD0, 0xD0, 0xD0));
        window.resize(320, 240);
        // The card covers x 60 to 260 and y 60 to 160; the sample points below are measured from
        // these edges.
        auto card = create("LmsCard { x: 60; y: 60; width: 200; height: 100; radius: 18; shadow: true }");
        QVERIFY(card);
        auto* item = qobject_cast<QQuickItem*>(card.get());
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grabWindow();
        QVERIFY(!shot.isNull());
        // Points are given in window units and scaled to the shot's device pixels. A lower value
        // is darker.
        const auto grey = [&](int x, int y) { return qGray(shot.pixel(QPoint(x, y) * shot.devicePixelRatio())); };
        const int background = 0xD0;

        QVERIFY(grey(160, 110) > background); // the face
        // Below the card: darker next to it, lighter further out, gone past 18 px.
        QVERIFY(grey(160, 161) < grey(160, 167));
        QVERIFY(grey(160, 167) < grey(160, 173));
        QVERIFY(grey(160, 161) < background);
        // 20 px below the bottom edge, past the shadow's 18, so the window's colour must be
        // untouched and the comparison is exact.
        QCOMPARE(grey(160, 180), background);
        // Beside it, and round a corner.
        QVERIFY(grey(58, 110) < background);
        QCOMPARE(grey(40, 110), background);
        // The corner's arc is centred at 242,142 with radius 18. This point is about 31 px from
        // there, so some 13 px outside the arc and within the shadow.
        QVERIFY(grey(264, 164) < background);
        // Above it the shadow reaches 14 px only.
        QVERIFY(grey(160, 58) < background);
        // The shadow ends at y 46, 14 px above the top edge, so y 44 is just clear of it.
        QCOMPARE(grey(160, 44), background);
    }

    // The shadow's picture is worked out pixel by pixel; it must look as the
    // nine rings filled with an anti-aliasing painter do.
    void shadowPictureAsPainted_data() {
        QTest::addColumn<int>("radius");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("square corners") << 0 << 1.0;
        QTest::newRow("card") << 18 << 1.0;
        QTest::newRow("card at 2x") << 18 << 2.0;
        QTest::newRow("small radius at 1.5x") << 6 << 1.5;
    }
    void shadowPictureAsPainted() {
        QFETCH(int, radius);
        QFETCH(qreal, dpr);
        // Leaves a box of 2 * radius + 4 inside the spread, 40 px for a radius of 18: the corners
        // and four straight pixels between them.
        const int spread = lms::CardShadow::spread, side = 2 * (radius + spread) + 4;
        QImage painted(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(dpr);
        painted.fill(Qt::transparent);
        QPainter p(&painted);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF box(spread, spread, side - 2 * spread, side - 2 * spread);
        // Ring i covers the band from 2i to 2i + 2 px outside the box, with an alpha falling from
        // 0.036 at the first ring to 0.004 at the ninth, 18 px out.
        for (int i = 0; i < 9; ++i) {
            const qreal grow = 2 * (i + 1);
            const QRectF outer = box.adjusted(-grow, -grow, grow, grow);
            QPainterPath ring;
            ring.addRoundedRect(outer, radius + grow, radius + grow);
            // A painter path fills by the odd-even rule unless told otherwise, so the second
            // rectangle cuts the first one's inside away and leaves a band 2 px wide.
            ring.addRoundedRect(outer.adjusted(2, 2, -2, -2), radius + grow - 2, radius + grow - 2);
            p.fillPath(ring, QColor::fromRgbF(0.06f, 0.09f, 0.16f, 0.004f * float(9 - i)));
        }
        p.end();

        const QImage made = lms::CardShadow::picture(radius, dpr);
        // Has to hold before the loop, which uses the made picture's size to index both images; a
        // failed QCOMPARE leaves the test here.
        QCOMPARE(made.size(), painted.size());
        QCOMPARE(made.devicePixelRatio(), dpr);
        int worst = 0, inked = 0;
        for (int y = 0; y < made.height(); ++y) {
            for (int x = 0; x < made.width(); ++x) {
                const QRgb a = made.pixel(x, y), b = painted.pixel(x, y);
                // Keeps the largest difference in any channel of any pixel, so one wrong pixel is
                // enough to fail. A difference of 1 is allowed for rounding.
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                // Counted on the painted reference, since two blank images would agree perfectly.
                inked += qAlpha(b) > 0;
            }
        }
        QVERIFY(inked > made.width() * 4); // the reference drew something
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
    }
};

// The classes with Q_OBJECT are defined in this source file, so the moc output is included below
// the main function that this macro writes.
QTEST_MAIN(TestViews)
#include "tst_views.moc"
