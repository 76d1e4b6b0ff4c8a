// The baseline of the start-up benchmark: a Qt Quick window with one Text, in
// its own executable so it loads only what such a window needs.
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [](QObject* object) {
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window)
            QCoreApplication::exit(2);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
            QFile statm(QStringLiteral("/proc/self/statm"));
            qint64 rss = 0;
            if (statm.open(QIODevice::ReadOnly))
                rss = statm.readAll().split(' ').value(1).toLongLong() * 4;
            std::printf("FRAME %lld\n", rss);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        window->show();
    });
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 800; visible: true\n"
                    "Text { anchors.centerIn: parent; text: \"Varnel LMS\" } }");
    return app.exec();
}
