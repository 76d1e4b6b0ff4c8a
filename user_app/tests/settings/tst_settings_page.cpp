#include "../catalog/qml_pages.h"
#include "../catalog/service_fixture.h"

#include "image_picker.h"
#include "session_notifier.h"
#include "settings/settings_page_model.h"
#include "student_shell.h"
#include "text/bidi_isolate.h"

#include <QBuffer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtTest>
#include <qcoro/qcorotimer.h>

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms;
using namespace lms::test;

namespace {

const QString kPickerError = QStringLiteral("نتوانستیم انتخاب تصویر را باز کنیم. دسترسی فایل را بررسی کنید.");

// Answers the page with fixed bytes (none: as a cancelled dialog), after a
// turn of the event loop as the real dialog would.
class StandInPicker : public ImagePicker {
public:
    std::optional<QByteArray> answer;
    int asked = 0;
    QCoro::Task<std::optional<QByteArray>> pickDesktopImageBytes() override {
        ++asked;
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return answer;
    }
};

QByteArray photo(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return buffer.data();
}

QImage decoded(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read();
}

} // namespace

class TestSettingsPage : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    std::shared_ptr<StandInPicker> _picker;

    // A signed-in container whose picture chooser is the stand-in.
    void makeSignedIn() {
        _picker = std::make_shared<StandInPicker>();
        _f.makeProviders();
        // makeProviders builds its own config; rebuild it with the stand-in picker.
        Providers::Config config = _f.providers->config();
        config.imagePicker = _picker;
        _f.providers = std::make_unique<Providers>(config);
        _f.signIn();
    }

    QString sessionAvatar() { return _f.providers->sessionProvider()->state().user->avatarUrlText(); }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
    }
    void init() { makeSignedIn(); }
    void cleanup() { _f.service.clearFaults(); }

    void showsTheSessionsUser() {
        SettingsPageModel page(*_f.providers);
        const UserAccount user = *_f.providers->sessionProvider()->state().user;
        QCOMPARE(page.userName(), user.name);
        QCOMPARE(page.nameText(), user.name);
        QCOMPARE(page.mobile(), ltrIsolate(user.phone));
        QVERIFY(!page.busy());
        QVERIFY(!page.hasError());
    }

    void uploadShowsTheNewPictureEverywhere() {
        SettingsPageModel page(*_f.providers);
        StudentShellModel* sidebar = _f.providers->shellProvider();
        _picker->answer = photo({4000, 3000}, QColor(30, 160, 90));

        QSignalSpy busySpy(&page, &SettingsPageModel::stateChanged);
        awaitTask(page.changePicture());
        QVERIFY2(!page.hasError(), qPrintable(page.errorText()));
        QVERIFY(!page.busy());
        QVERIFY(busySpy.count() >= 2);
        const QString first = sessionAvatar();
        QVERIFY(!first.isEmpty());
        QCOMPARE(page.avatarUrl(), first);
        QCOMPARE(sidebar->avatarUrl(), first);

        // The service got the shrunk JPEG, not the 4000 x 3000 original.
        const TestService::Reply stored = _f.service.send("GET", QUrl(first).path());
        QCOMPARE(stored.status, 200);
        QCOMPARE(decoded(stored.body).size(), QSize(512, 384));

        // A second picture gets a new address, so no cached copy of the first can stand in for it.
        _picker->answer = photo({300, 200}, QColor(200, 40, 40));
        awaitTask(page.changePicture());
        const QString second = sessionAvatar();
        QVERIFY(second != first);
        QCOMPARE(sidebar->avatarUrl(), second);
        QCOMPARE(page.avatarUrl(), second);
        QCOMPARE(decoded(_f.service.send("GET", QUrl(second).path()).body).size(), QSize(300, 200));
    }

    // The picker's own refusal and the service's refusal both end as one sentence.
    void pictureFailures_data() {
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("pickerText");
        QTest::newRow("cancelled dialog") << false << QByteArray() << true;
        QTest::newRow("empty file") << true << QByteArray() << true;
        QTest::newRow("not a picture") << true << QByteArray("just some text") << false;
    }
    void pictureFailures() {
        QFETCH(bool, picked);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, pickerText);
        SettingsPageModel page(*_f.providers);
        const QString before = sessionAvatar();
        _picker->answer = picked ? std::optional<QByteArray>(bytes) : std::nullopt;
        awaitTask(page.changePicture());
        QVERIFY(page.hasError());
        if (pickerText)
            QCOMPARE(page.errorText(), kPickerError);
        else
            QVERIFY(page.errorText() != kPickerError);
        QVERIFY(!page.busy());
        QCOMPARE(sessionAvatar(), before);
    }

    void nameSave_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<QString>("error");
        QTest::newRow("trimmed") << QStringLiteral("  سارا احمدی  ") << QStringLiteral("سارا احمدی") << QString();
        QTest::newRow("empty") << QStringLiteral("   ") << QString() << QStringLiteral("وارد کردن نام الزامی است.");
    }
    void nameSave() {
        QFETCH(QString, typed);
        QFETCH(QString, savedName);
        QFETCH(QString, error);
        SettingsPageModel page(*_f.providers);
        const QString before = page.userName();
        page.setNameText(typed);
        awaitTask(page.saveName());
        QVERIFY(!page.busy());
        if (error.isEmpty()) {
            QVERIFY2(!page.hasError(), qPrintable(page.errorText()));
            QCOMPARE(_f.providers->sessionProvider()->state().user->name, savedName);
            QCOMPARE(_f.providers->shellProvider()->displayName(), savedName);
            QCOMPARE(page.nameText(), savedName); // refilled from the session
        } else {
            QCOMPARE(page.errorText(), error);
            QCOMPARE(page.userName(), before);
            QCOMPARE(page.nameText(), typed); // what was typed is kept
        }
    }

    void oneActionAtATime() {
        SettingsPageModel page(*_f.providers);
        _picker->answer = photo({40, 40}, Qt::blue);
        page.setNameText(QStringLiteral("نام تازه"));
        QCoro::Task<> save = page.saveName();
        QVERIFY(page.busy());
        // While the name is saved the picture cannot be changed.
        awaitTask(page.changePicture());
        QCOMPARE(_picker->asked, 0);
        awaitTask(std::move(save));
        QVERIFY(!page.busy());

        // While a picture is on its way, saving the name is ignored.
        QCoro::Task<> upload = page.changePicture();
        QVERIFY(page.busy());
        page.setNameText(QStringLiteral("نام دیگر"));
        awaitTask(page.saveName());
        awaitTask(std::move(upload));
        QCOMPARE(_picker->asked, 1);
        QCOMPARE(page.userName(), QStringLiteral("نام تازه"));
    }

    // The page as QML draws it: the field holds the name, Enter saves, the error shows.
    void pageShowsTheUserAndTheError() {
        QQmlEngine engine;
        _f.providers->attachTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport \"qrc:/Varnel/App/settings\"\nSettingsPage { width: 800; height: 700 }",
                          QUrl(QStringLiteral("qrc:/page.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* page = qobject_cast<QQuickItem*>(object.get());
        auto* model = qobject_cast<SettingsPageModel*>(page->property("model").value<QObject*>());
        QVERIFY(model);
        QQuickItem* field = findNamed(page, QStringLiteral("settingsName"));
        QQuickItem* error = findNamed(page, QStringLiteral("settingsError"));
        QQuickItem* avatar = findNamed(page, QStringLiteral("settingsAvatar"));
        QVERIFY(field && error && avatar);
        QCOMPARE(field->property("text").toString(), model->userName());
        QCOMPARE(avatar->property("radius").toReal(), 48.0);
        QVERIFY(!error->isVisible());

        field->setProperty("text", QString());
        model->setNameText(QString());
        QMetaObject::invokeMethod(field, "accepted");
        QVERIFY(waitFor([&] { return model->hasError() && !model->busy(); }));
        QVERIFY(error->isVisible());
        QCOMPARE(field->property("text").toString(), QString()); // nothing refilled on a failure

        // A name changed elsewhere reaches the field.
        UserAccount user = *_f.providers->sessionProvider()->state().user;
        user.name = QStringLiteral("نام از جای دیگر");
        _f.providers->sessionProvider()->applyUser(user);
        QCOMPARE(field->property("text").toString(), user.name);
        object.reset();
    }

    void readingAPickedFile_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("small") << qint64(1000) << true;
        QTest::newRow("at the limit") << image_picking::kMaxPickedBytes << true;
        QTest::newRow("over the limit") << image_picking::kMaxPickedBytes + 1 << false;
        QTest::newRow("empty") << qint64(0) << false;
    }
    void readingAPickedFile() {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        const QString path = _f.dir.filePath(QStringLiteral("picked.bin"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.resize(size));
        }
        const std::optional<QByteArray> bytes = image_picking::readPickedFile(path);
        QCOMPARE(bytes.has_value(), read);
        if (read)
            QCOMPARE(bytes->size(), size);
        QVERIFY(!image_picking::readPickedFile(_f.dir.filePath(QStringLiteral("missing.jpg"))));
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
