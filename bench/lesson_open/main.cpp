// A click on a lesson to its first drawn frame, as the student waits for it:
// the player page's open() (playback session request, stream proxy start and
// warm-up, engine open, first frame) against the same session request followed
// by the engine reading the lesson's file from the service itself with the
// signed headers. Both sides signed in to a private local service, interleaved
// runs.
//
// The engine makes more than one request per open (it probes, then reads from
// the start again) and one set of signed headers is good for one request only
// (the service refuses a replayed nonce), so the direct side reads the same
// file from the service's development route, which does not check them.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTextStream>

#include "../common/player_bench.h"
#include "../../user_app/tests/catalog/service_fixture.h"

#include "api/api_client.h"
#include "engine_options.h"
#include "service_playback_api.h"

using namespace lms;
using namespace lms::bench;

namespace {

constexpr int kRuns = 7;
constexpr qint64 kCourseId = 1;
constexpr qint64 kLessonId = 113; // an MPEG-TS lesson of a course the demo student owns
const QString kLessonClip = QStringLiteral("clip-3.ts"); // its file

struct Phases {
    double session = 0, proxy = 0, warmUp = 0, firstFrame = 0;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QLoggingCategory::setFilterRules(QStringLiteral("lms_player.debug=false\nlms_player.info=true"));
    bench::LogClock log("lms_player");

    lms::test::ServiceFixture f;
    lms::test::ServiceFixture::configureVaults(f.dir.filePath(QStringLiteral("vault")));
    if (!f.startService())
        qFatal("the local course service did not start");
    f.makeProviders();
    f.signIn();
    Providers& providers = *f.providers;
    LmsRepository* repository = providers.repositoryProvider();
    ApiClient* client = providers.apiClientProvider();
    const Course course = lms::test::awaitTask(repository->courseDetailCached(kCourseId)).data;
    ServicePlaybackApi directApi(repository, providers.config().client);

    VideoWindow view;
    const QString directMedia = f.service.baseUrl() + QStringLiteral("/__dev/media/") + kLessonClip;

    // Direct: the same session request, then the engine reads the service's media address.
    auto direct = [&]() -> double {
        MpvEngine engine(engineOptions());
        view.attach(&engine);
        EngineOptions::apply(engine);
        QElapsedTimer clock;
        clock.start();
        const PlaybackSession session = lms::test::awaitTask(directApi.startPlayback(kLessonId, false));
        const QString path = QUrl(session.mediaUrl).path();
        const HttpHeaders signedHeaders =
            lms::test::awaitTask(client->signedRequestHeaders(QStringLiteral("GET"), path));
        const std::optional<QString> token = lms::test::awaitTask(client->readAccessToken());
        QStringList fields{QStringLiteral("Authorization: Bearer ") + token.value_or(QString())};
        for (const auto& [name, value] : signedHeaders)
            fields << QString::fromUtf8(name + ": " + value);
        engine.setOption(QStringLiteral("http-header-fields"), fields.join(QLatin1Char(',')));
        engine.open(directMedia, true, EngineOptions::mpegTsFileOption());
        const double ms = waitFirstFrame(engine, clock);
        engine.stop();
        view.detach();
        lms::test::awaitTask(directApi.endPlayback(session.sessionToken));
        engine.dispose();
        return ms;
    };

    // The app: the player page model with its own controller, proxy and engine.
    auto page = [&](Phases& p) -> double {
        PlayerPage page(providers, view, course, kLessonId);
        QElapsedTimer clock;
        clock.start();
        log.restart();
        const double ms = page.open(clock);
        p.session = log.at(QStringLiteral("playback session ok"));
        p.proxy = log.at(QStringLiteral("proxy ready"));
        p.warmUp = log.at(QStringLiteral("opening media"));
        p.firstFrame = ms;
        return ms;
    };

    // The first open of each kind pays for loading decoders and the first TLS session.
    Phases warm;
    direct();
    page(warm);

    QList<double> directMs, appMs, sessionMs, proxyMs, warmMs, frameMs;
    for (int i = 0; i < kRuns; ++i) {
        const double d = direct();
        Phases p;
        const double a = page(p);
        if (d < 0 || a < 0)
            qFatal("no first frame (direct %.0f ms, app %.0f ms)", d, a);
        directMs << d;
        appMs << a;
        sessionMs << p.session;
        proxyMs << p.proxy - p.session;
        warmMs << p.warmUp - p.proxy;
        frameMs << p.firstFrame - p.warmUp;
    }
    view.window.hide();

    out << QStringLiteral("lesson_open: app phases (medians): session request %1 ms, proxy start %2 ms, "
                          "warm-up and heartbeat %3 ms, engine open to first frame %4 ms\n")
               .arg(median(sessionMs), 0, 'f', 1)
               .arg(median(proxyMs), 0, 'f', 1)
               .arg(median(warmMs), 0, 'f', 1)
               .arg(median(frameMs), 0, 'f', 1);
    out << QStringLiteral("lesson_open: app (player page open to first frame) median %1 ms over %2 runs\n")
               .arg(median(appMs), 0, 'f', 1)
               .arg(appMs.size());
    out << QStringLiteral("lesson_open: direct (session request, engine on the service) median %1 ms over %2 runs\n")
               .arg(median(directMs), 0, 'f', 1)
               .arg(directMs.size());
    const double ratio = median(appMs) / median(directMs);
    out << QStringLiteral("lesson_open: ratio=%1 goal<=1.3\n").arg(ratio, 0, 'f', 3);
    out.flush();
    return ratio <= 1.3 ? 0 : 1;
}
