// A far seek to a position nothing has read yet, to the first frame after it:
// through the player page (its controller, the stream proxy and the engine)
// against the engine reading the same file from the local service itself.
// The lesson plays a 10-minute clip; every run opens it afresh, so the proxy's
// range cache is empty, and seeks to a different far position. The demo's long
// lesson (10 minutes of 720p) is measured the same way after it.
//
// The direct side reads the service's unsigned development route for the
// file: a seek opens a new request, and one set of signed headers is good for
// one request only (the service refuses a replayed nonce).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

#include "../common/long_lesson.h"
#include "../common/player_bench.h"
#include "../../user_app/tests/catalog/service_fixture.h"

#include "engine_options.h"

using namespace lms;
using namespace lms::bench;

namespace {

constexpr int kRuns = 7;
constexpr qint64 kCourseId = 1;
constexpr qint64 kLessonId = 113;
const QString kClip = QStringLiteral("bench-seek-600s.ts");
constexpr int kClipSeconds = 600;
static_assert(kLongLessonCourseId == kCourseId, "one course page plays both lessons");

// Far and different each run: past the first half, never near the end.
int targetSeconds(int run) {
    return 320 + 31 * run;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    ensureLongClip(kClip, kClipSeconds);
    const auto fixture = fixtureWithLessonVideo(kLessonId, kClip);

    lms::test::ServiceFixture f;
    lms::test::ServiceFixture::configureVaults(f.dir.filePath(QStringLiteral("vault")));
    if (!f.service.start({QStringLiteral("--fixture"), fixture->fileName()}))
        qFatal("the local course service did not start");
    f.makeProviders();
    f.signIn();
    Providers& providers = *f.providers;
    const Course course = lms::test::awaitTask(providers.repositoryProvider()->courseDetailCached(kCourseId)).data;

    VideoWindow view;

    auto directSeek = [&](const QString& direct, int run) -> double {
        MpvEngine engine(engineOptions());
        view.attach(&engine);
        EngineOptions::apply(engine);
        QElapsedTimer clock;
        clock.start();
        engine.open(direct, true, EngineOptions::mpegTsFileOption());
        if (waitFirstFrame(engine, clock) < 0)
            return -1;
        pump(1000);
        clock.restart();
        const double ms = waitRestart(engine, clock, [&] {
            engine.pause();
            engine.seek(targetSeconds(run) * 1000LL, std::chrono::milliseconds(20000));
        });
        engine.stop();
        view.detach();
        engine.dispose();
        return ms;
    };

    auto pageSeek = [&](qint64 lessonId, int run) -> double {
        PlayerPage page(providers, view, course, lessonId);
        QElapsedTimer clock;
        clock.start();
        if (page.open(clock) < 0)
            return -1;
        pump(1000);
        clock.restart();
        // The seek bar's path: the controller pauses, seeks, and plays again.
        return waitRestart(*page.engine, clock, [&] { page.model->seekToNote(targetSeconds(run)); });
    };

    // One lesson's runs, interleaved; prints its lines under `name`, true when the goal holds.
    auto measure = [&](const QString& name, qint64 lessonId, const QString& file) -> bool {
        const QString direct = devMediaUrl(f.service.baseUrl(), file);
        directSeek(direct, 0); // decoders and the first TLS session
        pageSeek(lessonId, 0);
        QList<double> directMs, pageMs;
        for (int i = 1; i <= kRuns; ++i) {
            const double d = directSeek(direct, i);
            const double p = pageSeek(lessonId, i);
            if (d < 0 || p < 0)
                qFatal("a seek did not land (direct %.0f ms, page %.0f ms)", d, p);
            directMs << d;
            pageMs << p;
        }
        return reportTimeRatio(out, name, QStringLiteral("through the player page and proxy"), pageMs,
                               QStringLiteral("engine reading the service directly"), directMs, 1.3);
    };

    const bool clipMet = measure(QStringLiteral("seek"), kLessonId, kClip);
    const bool longMet = measure(QStringLiteral("seek (long lesson)"), kLongLessonId, longLessonFile());
    return clipMet && longMet ? 0 : 1;
}
