#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QNetworkProxyFactory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include "app_launch.h"
#include "app_paths.h"
#include "config/build_settings.h"
#include "device/host_platform.h"
#include "device/single_instance.h"
#include "device/termination_signals.h"
#include "mpv_library.h"
#include "player_qml.h"
#include "providers.h"

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

namespace {

// The only page on a machine the application does not support.
int runUnsupported(QGuiApplication& app) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQmlApplicationEngine engine;
    engine.setInitialProperties(
        {{QStringLiteral("text"), QString::fromUtf8(lms::SupportedDesktop::kUnsupportedText)}});
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            required property string text
            id: root
            width: 640; height: 360; visible: true
            Label {
                anchors.fill: parent; anchors.margins: 24
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap; text: root.text
            }
        })");
    return app.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    // Lines start with their category's name ("lms_player …"), once.
    qSetMessagePattern(QStringLiteral("%{if-category}%{category} %{endif}%{message}"));
#if defined(Q_OS_LINUX)
    // Voice messages: Qt's FFmpeg media backend crashes here without an audio device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
#endif
    QGuiApplication app(argc, argv);
    // Pictures, PDFs and media ranges go through the system's proxy like the service calls do.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    if (!lms::SupportedDesktop::isAllowed())
        return runUnsupported(app);

    QGuiApplication::setOrganizationName(QString::fromUtf8(lms::app::kOrganization));
    QGuiApplication::setApplicationName(QString::fromUtf8(lms::app::kApplication));
    QGuiApplication::setApplicationVersion(lms::BuildSettings::version());
    // Task bars match the window to its launcher by this name.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(lms::app::kDesktopId));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ir.varnel.lms.svg")));

    // Two instances would write the same vault and caches: a second start only
    // brings the running window forward.
    lms::SingleInstance instance(QString::fromUtf8(lms::app::kDesktopId));
    if (instance.claim() == lms::SingleInstance::Claim::Forwarded)
        return 0;
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    lms::registerPlayerQmlTypes();

    lms::Providers providers;
    QQmlApplicationEngine engine;
    providers.attachTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // Show and focus the window once it exists.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [&providers](QObject* object) {
        if (auto* window = qobject_cast<QQuickWindow*>(object)) {
            providers.attachWindow(window);
            window->show();
            window->requestActivate();
            // The player library loads in the background once the window is up.
            QTimer::singleShot(2000, window, &lms::MpvLibrary::preload);
        }
    });
    // The window appears once compiled; the fonts and the session check run meanwhile.
    lms::launchApp(engine, providers, lms::BuildSettings::devTrustAnchorPem());

    // Logout and `kill` close the window as the student would, so a playing lesson's session
    // is ended first; a second request does not wait for that.
    lms::TerminationSignals termination;
    QObject::connect(&termination, &lms::TerminationSignals::requested, &app, [&engine](int, int count) {
        const QList<QObject*> roots = engine.rootObjects();
        QQuickWindow* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
        // Before the window exists nothing is playing.
        if (count == 1 && window)
            window->close();
        else
            QCoreApplication::exit(0);
    });

    QObject::connect(&instance, &lms::SingleInstance::activationRequested, &app, [&engine] {
        const QList<QObject*> roots = engine.rootObjects();
        QQuickWindow* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
        if (!window)
            return;
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->requestActivate();
    });

    return app.exec();
}
