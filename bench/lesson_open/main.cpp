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
//
// The demo's long lesson (10 minutes of 720p) is measured the same way after it.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTextStream>

#include "../common/long_lesson.h"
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
static_assert(kLongLessonCourseId == kCourseId, "one course page plays both lessons");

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

    // Direct: the same session request, then the engine reads the service's media address.
    auto direct = [&](qint64 lessonId, const QString& directMedia) -> double {
        MpvEngine engine(engineOptions());
        view.attach(&engine);
        EngineOptions::apply(engine);
        QElapsedTimer clock;
        clock.start();
        const PlaybackSession session = lms::test::awaitTask(directApi.startPlayback(lessonId, false));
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
    auto page = [&](qint64 lessonId, Phases& p) -> double {
        PlayerPage page(providers, view, course, lessonId);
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

    // One lesson's runs, interleaved; prints its lines under `name`, true when the goal holds.
    auto measure = [&](const QString& name, qint64 lessonId, const QString& file) -> bool {
        const QString directMedia = devMediaUrl(f.service.baseUrl(), file);
        // The first open of each kind pays for loading decoders and the first TLS session.
        Phases warm;
        direct(lessonId, directMedia);
        page(lessonId, warm);

        QList<double> directMs, appMs, sessionMs, proxyMs, warmMs, frameMs;
        for (int i = 0; i < kRuns; ++i) {
            const double d = direct(lessonId, directMedia);
            Phases p;
            const double a = page(lessonId, p);
            if (d < 0 || a < 0)
                qFatal("no first frame (direct %.0f ms, app %.0f ms)", d, a);
            directMs << d;
            appMs << a;
            sessionMs << p.session;
            proxyMs << p.proxy - p.session;
            warmMs << p.warmUp - p.proxy;
            frameMs << p.firstFrame - p.warmUp;
        }

        out << QStringLiteral("%1: app phases (medians): session request %2 ms, proxy start %3 ms, "
                              "warm-up and heartbeat %4 ms, engine open to first frame %5 ms\n")
                   .arg(name)
                   .arg(median(sessionMs), 0, 'f', 1)
                   .arg(median(proxyMs), 0, 'f', 1)
                   .arg(median(warmMs), 0, 'f', 1)
                   .arg(median(frameMs), 0, 'f', 1);
        return reportTimeRatio(out, name, QStringLiteral("app (player page open to first frame)"), appMs,
                               QStringLiteral("direct (session request, engine on the service)"), directMs,
                               1.3);
    };

    const bool clipMet = measure(QStringLiteral("lesson_open"), kLessonId, kLessonClip);
    const bool longMet =
        measure(QStringLiteral("lesson_open (long lesson)"), kLongLessonId, longLessonFile());
    view.window.hide();
    return clipMet && longMet ? 0 : 1;
}
