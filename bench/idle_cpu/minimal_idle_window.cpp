// The baseline of the idle benchmark: a Qt Quick window with one Text that
// reports its first frame and then stays, idle, until it is ended.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [](QObject* object) {
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window) {
            QCoreApplication::exit(2);
            return;
        }
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
            static bool once = false;
            if (once)
                return;
            once = true;
            std::printf("FRAME\n");
            std::fflush(stdout);
        });
    });
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 800; visible: true\n"
                    "Text { anchors.centerIn: parent; text: \"Varnel LMS\" } }");
    return app.exec();
}
