#pragma once

// What the player benchmarks share: the engine's options for both sides, a
// window with a video view, waiting for a first frame, and a long lesson clip
// served by the local service under a demo lesson.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryFile>
#include <QTextStream>

#include <memory>
#include <nlohmann/json.hpp>

#include "bench_util.h"
#include "media_engine.h"
#include "mpv_engine.h"
#include "mpv_video_item.h"
#include "player/secure_player_page_model.h"
#include "providers.h"
#include "test_env.h"

namespace lms::bench {

inline QHash<QString, QString> engineOptions() {
    // The direct side reads HTTPS from the service: the engine trusts the development CA.
    const QString caFile = QDir(lms::test::devDir()).filePath(QStringLiteral("secrets/ca.pem"));
    return {{QStringLiteral("tls-ca-file"), caFile},
            {QStringLiteral("tls-verify"), QStringLiteral("yes")},
            {QStringLiteral("ao"), QStringLiteral("null")}};
}

// A window with one video view; a fresh view per engine, as the player page makes one.
struct VideoWindow {
    QQuickWindow window;
    MpvVideoItem* item = nullptr;
    VideoWindow() {
        window.resize(480, 270);
        window.show();
    }
    ~VideoWindow() { detach(); }
    void attach(MpvEngine* engine) {
        detach();
        item = new MpvVideoItem(window.contentItem());
        item->setSize(QSizeF(480, 270));
        item->setEngine(engine);
    }
    void detach() {
        delete item;
        item = nullptr;
    }
};

// Milliseconds from `clock` to the engine's first frame of its media; -1 on failure.
inline double waitFirstFrame(MpvEngine& engine, const QElapsedTimer& clock) {
    double at = -1;
    bool failed = false;
    auto a = QObject::connect(&engine, &MediaEngine::frameRendered, [&] {
        if (at < 0)
            at = clock.nsecsElapsed() / 1e6;
    });
    auto b = QObject::connect(&engine, &MediaEngine::errorMessage, [&](const QString& m) {
        QTextStream(stderr) << "engine error: " << m << "\n";
        failed = true;
    });
    if (engine.state().frameRendered)
        at = clock.nsecsElapsed() / 1e6;
    waitUntil([&] { return at >= 0 || failed; });
    QObject::disconnect(a);
    QObject::disconnect(b);
    return at;
}

// Milliseconds from `clock` to the engine's next playback restart (the first
// frame after a seek is ready); -1 on time-out.
inline double waitRestart(MpvEngine& engine, const QElapsedTimer& clock, const std::function<void()>& seek) {
    double at = -1;
    auto a = QObject::connect(&engine, &MpvEngine::playbackRestarted, [&] {
        if (at < 0)
            at = clock.nsecsElapsed() / 1e6;
    });
    seek();
    waitUntil([&] { return at >= 0; }, 20000);
    QObject::disconnect(a);
    return at;
}

// The player page as the app makes it for a lesson of `course`, with an engine
// of the benchmark's options drawn in `view`. Opens from the start (no resume
// question: earlier runs leave progress behind).
class PlayerPage {
public:
    PlayerPage(Providers& providers, VideoWindow& view, const Course& course, qint64 lessonId) : _view(view) {
        engine = new MpvEngine(engineOptions());
        view.attach(engine);
        SecurePlayerPageModel::Services services = SecurePlayerPageModel::servicesFrom(providers);
        services.engine = engine;
        model = std::make_unique<SecurePlayerPageModel>(services);
        engine->setParent(model.get());
        model->setCourseId(course.id);
        model->setCourse(course);
        model->setLessonId(lessonId);
        model->setSeekSeconds(0);
    }
    // The page's leave sequence, then the page goes.
    ~PlayerPage() {
        bool left = false;
        QObject::connect(model.get(), &SecurePlayerPageModel::closeRequested, [&] { left = true; });
        model->leave();
        waitUntil([&] { return left; }, 10000);
        _view.detach();
        model.reset();
    }
    // The page's open call; milliseconds from `clock` to the first frame, -1 on failure.
    double open(const QElapsedTimer& clock) {
        model->open();
        return waitFirstFrame(*engine, clock);
    }

    MpvEngine* engine = nullptr;
    std::unique_ptr<SecurePlayerPageModel> model;

private:
    VideoWindow& _view;
};

// A lesson clip of `seconds`, encoded as the demo clips are, under the
// development media folder (made once).
inline QString ensureLongClip(const QString& name, int seconds) {
    const QString dir = QDir(lms::test::devDir()).filePath(QStringLiteral("media/videos"));
    const QString path = QDir(dir).filePath(name);
    const QString done = path + QStringLiteral(".done");
    if (QFileInfo::exists(done) && QFileInfo(path).size() > 0)
        return path;
    const QString secs = QString::number(seconds);
    QProcess ff;
    ff.setProcessChannelMode(QProcess::ForwardedChannels);
    ff.start(QStringLiteral("ffmpeg"),
             {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
              QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("testsrc2=s=480x270:r=15:d=") + secs, QStringLiteral("-f"), QStringLiteral("lavfi"),
              QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=22050:duration=") + secs,
              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
              QStringLiteral("ultrafast"), QStringLiteral("-profile:v"), QStringLiteral("baseline"),
              QStringLiteral("-b:v"), QStringLiteral("250k"), QStringLiteral("-maxrate"), QStringLiteral("300k"),
              QStringLiteral("-bufsize"), QStringLiteral("600k"), QStringLiteral("-g"), QStringLiteral("30"),
              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
              QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("48k"), QStringLiteral("-ac"),
              QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("mpegts"), path});
    if (!ff.waitForFinished(600000) || ff.exitCode() != 0)
        qFatal("ffmpeg could not make %s", qPrintable(path));
    QFile(done).open(QIODevice::WriteOnly);
    return path;
}

// A copy of the demo data whose lesson `lessonId` plays videos/<file>; the
// service starts from it with --fixture.
inline std::unique_ptr<QTemporaryFile> fixtureWithLessonVideo(qint64 lessonId, const QString& file) {
    QFile demo(QDir(lms::test::sourceDir()).filePath(QStringLiteral("devservice/demo_data.json")));
    if (!demo.open(QIODevice::ReadOnly))
        qFatal("no demo data");
    nlohmann::ordered_json data = nlohmann::ordered_json::parse(demo.readAll().toStdString());
    for (auto& course : data["courses"])
        for (auto& fasl : course["fasls"])
            for (auto& lesson : fasl["lessons"])
                if (lesson.value("id", qint64(0)) == lessonId)
                    lesson["video"] = (QStringLiteral("videos/") + file).toStdString();
    auto out = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("bench-fixture-XXXXXX.json")));
    if (!out->open())
        qFatal("cannot write a fixture");
    out->write(QByteArray::fromStdString(data.dump()));
    out->flush();
    return out;
}

} // namespace lms::bench
