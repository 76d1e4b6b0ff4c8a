// The baseline of the memory benchmark: a Qt Quick window whose one item draws
// a libmpv engine playing a file from the service. Reports its first frame and
// plays on until it is ended. Arguments: media URL, CA file.
#include <QGuiApplication>
#include <QQuickWindow>
#include <cstdio>

#include "engine_options.h"
#include "mpv_engine.h"
#include "mpv_video_item.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    lms::MpvEngine engine({{QStringLiteral("tls-ca-file"), QString::fromLocal8Bit(argv[2])},
                           {QStringLiteral("tls-verify"), QStringLiteral("yes")},
                           {QStringLiteral("ao"), QStringLiteral("null")}});
    lms::EngineOptions::apply(engine);
    QQuickWindow window;
    window.resize(1280, 800);
    auto* item = new lms::MpvVideoItem(window.contentItem());
    item->setSize(QSizeF(1280, 720));
    item->setEngine(&engine);
    QObject::connect(&engine, &lms::MediaEngine::frameRendered, [] {
        std::printf("FRAME\n");
        std::fflush(stdout);
    });
    window.show();
    engine.open(QString::fromLocal8Bit(argv[1]), true, lms::EngineOptions::mpegTsFileOption());
    const int code = app.exec();
    engine.dispose();
    return code;
}
