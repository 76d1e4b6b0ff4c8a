// The start of the app: the window compiles while the stored session is
// checked, so a session can be confirmed before the window exists.
#include "../catalog/qml_pages.h"
#include "../catalog/service_fixture.h"

#include "app_launch.h"
#include "app_router.h"
#include "font_loader.h"
#include "player_qml.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>

using namespace lms;
using namespace lms::test;

class TestAppLaunch : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QPointer<QQuickWindow> _window;
    QStringList _pagesSeen; // "loginPage", "studentShell" and "toCatalog" (the not-found page), as drawn
    double _firstPageOpacity = -1; // of the first page drawn, in its first frame

    // Stores a session for the demo student without telling the session holder.
    void storeSession() {
        const nlohmann::ordered_json answer = _f.service.signIn(QStringLiteral("09120000000"));
        TokenStore* tokens = _f.providers->tokenStoreProvider();
        awaitTask(tokens->saveToken(QString::fromStdString(answer["token"].get<std::string>())));
        awaitTask(tokens->saveRefreshToken(QString::fromStdString(answer["refresh_token"].get<std::string>())));
        awaitTask(tokens->saveGateSecret(QString::fromStdString(answer["gate_secret"].get<std::string>())));
    }

    static double effectiveOpacity(QQuickItem* item) {
        double opacity = 1;
        for (; item; item = item->parentItem())
            opacity *= item->opacity();
        return opacity;
    }

    void newEngine() {
        _pagesSeen.clear();
        _firstPageOpacity = -1;
        _engine = std::make_unique<QQmlApplicationEngine>();
        _f.providers->attachTo(*_engine);
        _engine->addImportPath(QStringLiteral("qrc:/"));
        connect(_engine.get(), &QQmlApplicationEngine::objectCreated, this, [this](QObject* object) {
            _window = qobject_cast<QQuickWindow*>(object);
            QVERIFY(_window);
            connect(_window, &QQuickWindow::afterAnimating, this, [this] {
                for (const char* name : {"loginPage", "studentShell", "toCatalog"}) {
                    QQuickItem* item = findNamed(_window->contentItem(), QString::fromLatin1(name));
                    if (item && item->isVisible() && !_pagesSeen.contains(QLatin1String(name))) {
                        if (_pagesSeen.isEmpty())
                            _firstPageOpacity = effectiveOpacity(item);
                        _pagesSeen << QString::fromLatin1(name);
                    }
                }
            });
            _window->show();
        });
    }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
        // The first launch below registers the fonts.
        registerPlayerQmlTypes();
    }
    void cleanup() {
        _f.service.clearFaults();
        _engine.reset();
        // Picture reads the pages started finish on the next turns of the loop.
        QTest::qWait(50);
        _f.providers.reset();
    }

    // The first screen's faces are made in later turns of the loop, and no
    // longer once they are not wanted (the window has been made).
    void fontFacesArePreparedUntilNotWanted_data() {
        QTest::addColumn<int>("wantedFor"); // how many times `wanted` says yes
        QTest::addColumn<int>("asked");     // how many times it is asked in all
        QTest::newRow("wanted throughout") << 100 << 3;
        QTest::newRow("window made after the first face") << 1 << 2;
        QTest::newRow("window made already") << 0 << 1;
    }
    void fontFacesArePreparedUntilNotWanted() {
        QFETCH(int, wantedFor);
        QFETCH(int, asked);
        auto calls = std::make_shared<int>(0);
        prepareFontFaces({{14, 700}, {16, 400}, {24, 700}}, [calls, wantedFor] { return (*calls)++ < wantedFor; });
        QCOMPARE(*calls, 0); // the start goes on at once
        QTest::qWait(200);
        QCOMPARE(*calls, asked);
    }

    // The weights no first screen uses are registered after the window's first
    // frame, not while the window compiles or the session is checked.
    void lateFontWeightsWaitForTheFirstFrame() {
        auto hasLight = [] { return QFontDatabase::styles(QStringLiteral("Vazirmatn")).contains(QStringLiteral("Light")); };
        QVERIFY(!hasLight());
        _f.makeProviders();
        newEngine();
        bool lightWhenMade = true;
        bool lightAtFirstFrame = true;
        connect(_engine.get(), &QQmlApplicationEngine::objectCreated, this, [&](QObject* object) {
            lightWhenMade = hasLight();
            if (auto* window = qobject_cast<QQuickWindow*>(object))
                connect(window, &QQuickWindow::afterAnimating, this, [&] { lightAtFirstFrame = hasLight(); },
                        Qt::SingleShotConnection);
        });
        launchApp(*_engine, *_f.providers);
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Vazirmatn")));
        QTRY_VERIFY_WITH_TIMEOUT(_window, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(hasLight(), 5000);
        QVERIFY(!lightWhenMade);
        QVERIFY(!lightAtFirstFrame);
    }

    // Every QML file of the app compiles (a dialog that only opens on a rare
    // path would otherwise fail in front of the student), and every page
    // names the controls' style: an unqualified import would take the
    // desktop's (some desktops set one for every program), and setting a
    // style for the process would load the controls' library before main().
    void everyFileCompilesAndNamesTheControlsStyle() {
        _f.makeProviders();
        newEngine();
        static const QRegularExpression unqualified(QStringLiteral("^\\s*import\\s+QtQuick\\.Controls(?![.\\w])"),
                                                    QRegularExpression::MultilineOption);
        QStringList read, failing, offending;
        QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            read << file.fileName();
            if (unqualified.match(QString::fromUtf8(file.readAll())).hasMatch())
                offending << file.fileName();
            QQmlComponent component(_engine.get(), QUrl(QStringLiteral("qrc") + file.fileName()));
            if (component.isError())
                failing << component.errorString();
        }
        // The pages that use the controls are among the files read.
        QVERIFY(read.contains(QStringLiteral(":/Varnel/App/support/NewTicketPage.qml")));
        QCOMPARE(failing, QStringList());
        QCOMPARE(offending, QStringList());
    }

    // Whichever finishes first, the compile or the session check, the student
    // ends where the session says, and never on the not-found page.
    void opensWhereTheSessionSays_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("confirmedFirst"); // the check ends before the window is made
        QTest::addColumn<int>("checkDelayMs");    // the service holds the account check back
        QTest::addColumn<QStringList>("seen");
        const QString login = QStringLiteral("loginPage");
        const QString shell = QStringLiteral("studentShell");
        QTest::newRow("signed out") << false << false << 0 << QStringList{login};
        // The window waits for a prompt check: no sign-in page in between.
        QTest::newRow("stored session") << true << false << 0 << QStringList{shell};
        QTest::newRow("stored session, slow check") << true << false << 1500 << QStringList{login, shell};
        QTest::newRow("stored session confirmed first") << true << true << 0 << QStringList{shell};
    }
    void opensWhereTheSessionSays() {
        QFETCH(bool, stored);
        QFETCH(bool, confirmedFirst);
        QFETCH(int, checkDelayMs);
        QFETCH(QStringList, seen);
        _f.makeProviders();
        if (stored)
            storeSession();
        if (checkDelayMs > 0)
            _f.service.addFault({{"path", "/api/auth/me"},
                                 {"count", 1},
                                 {"action", "delay"},
                                 {"delay_ms", checkDelayMs}});
        newEngine();
        if (confirmedFirst) {
            _f.providers->sessionProvider()->startBootstrap();
            QTRY_VERIFY_WITH_TIMEOUT(_f.providers->sessionProvider()->signedIn(), 20000);
            loadRootWhenCompiled(*_engine, rootWindowUrl(), {});
        } else {
            launchApp(*_engine, *_f.providers);
        }
        const QString end = stored ? QStringLiteral("studentShell") : QStringLiteral("loginPage");
        QTRY_VERIFY_WITH_TIMEOUT(_pagesSeen.contains(end), 20000);
        QTRY_COMPARE(_f.providers->userRouterProvider()->location(),
                     stored ? QStringLiteral("/catalog") : QStringLiteral("/login"));
        QVERIFY2(!_pagesSeen.contains(QStringLiteral("toCatalog")), qPrintable(_pagesSeen.join(u',')));
        QCOMPARE(_pagesSeen, seen);
        // The first page has nothing to change from: no fade-in from an empty window.
        QCOMPARE(_firstPageOpacity, 1.0);
    }

    // Quitting during the compile takes the engine down with the files still
    // compiling: their ends must not make a window in an engine going away.
    void engineGoneDuringTheCompile_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("signed out") << false;
        QTest::newRow("stored session") << true;
    }
    void engineGoneDuringTheCompile() {
        QFETCH(bool, stored);
        _f.makeProviders();
        if (stored)
            storeSession();
        newEngine();
        QSignalSpy found(_f.providers->sessionProvider(), &SessionNotifier::storedSessionFound);
        launchApp(*_engine, *_f.providers);
        // With a session the shell's files join the compile once it is found.
        if (stored)
            QTRY_VERIFY_WITH_TIMEOUT(found.count() > 0, 5000);
        _engine.reset();
        QVERIFY(!_window);
    }
};

QTEST_MAIN(TestAppLaunch)
#include "tst_app_launch.moc"
