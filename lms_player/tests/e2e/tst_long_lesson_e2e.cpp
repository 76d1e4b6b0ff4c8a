// The demo's lesson of real size (ten minutes of 720p, over 100 MB) played
// through the local course service, the stream proxy and libmpv: far more
// answers than one, far more bytes than the proxy keeps.
#include <QElapsedTimer>
#include <QNetworkProxyFactory>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <optional>
#include <thread>

#if __has_include("test_service.h")
#include "player_on_service.h"
#include "player_texts.h"
#include "stream_proxy_server.h"
// Set only where the service's header is found. Without it the helpers below are left out, and the
// test class remains with a plays() that skips.
#define LMS_HAVE_TEST_SERVICE 1

using namespace lms;
using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 kLessonId = 141;
constexpr qint64 kLessonMs = 600 * 1000;
// 40 MiB, or 41943040 bytes: less than half of the lesson, so a proxy that kept all it fetched
// would go over it.
constexpr qint64 kProxyHoldLimit = 40LL * 1024 * 1024;

// Every proxy variable of the environment points where nothing listens, and
// Qt's clients follow the system configuration, as the app's do.
class DeadSystemProxy {
public:
    DeadSystemProxy() {
        for (const char* name : kNames) {
            // The old value is saved before it is overwritten, in the order of kNames, which the
            // destructor relies on.
            _saved.append(qgetenv(name));
            qputenv(name, "http://127.0.0.1:9");
        }
        // An exemption for local addresses would let requests go round the dead proxy, and the
        // rows would prove nothing.
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }
    ~DeadSystemProxy() {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        for (int i = 0; i < int(std::size(kNames)); ++i) {
            // qgetenv gives a null array for a variable that was not set, as distinct from one set
            // to nothing, so such a variable is removed again and not left empty.
            if (_saved[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], _saved[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy",
                                             "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
    QList<QByteArray> _saved;
};

// Another local program without the token: it keeps opening connections to
// the stream proxy that send nothing or half a request line, some hundreds
// open at a time, each replaced as it goes, until told to stop.
class ConnectionFlood {
public:
    // The thread starts at once and uses the object's atomics, so the object has to stay until the
    // thread is joined.
    explicit ConnectionFlood(quint16 port) {
        _thread = std::thread([this, port] {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            std::deque<int> open;
            while (!_stop) {
                // Non-blocking, so connect returns while the handshake is still under way and one
                // slow connection does not hold up the next.
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (fd >= 0) {
                    (void)::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
                    // _made starts at 0, so the first connection stays silent, the second sends
                    // these 16 bytes without a line end, and so on in turn. MSG_NOSIGNAL keeps a
                    // socket already closed by the proxy from killing the test with SIGPIPE.
                    if (_made % 2)
                        (void)::send(fd, "GET /media.ts?t=", 16, MSG_NOSIGNAL);
                    open.push_back(fd);
                    ++_made;
                }
                // The oldest go first, leaving at most 300 open.
                while (open.size() > 300) {
                    ::close(open.front());
                    open.pop_front();
                }
                // Holds the pace to some 3300 connections a second at most.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            for (const int fd : open)
                ::close(fd);
        });
    }
    // A failed check returns early from the test; destroying a thread that was not joined would
    // then end the whole process.
    ~ConnectionFlood() { stop(); }
    // May be called twice, as the flood row does through the destructor: the second time there is
    // nothing to join.
    void stop() {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
    }
    long made() const { return _made; }

private:
    // The test's thread sets _stop and the flood's reads it; _made goes the other way.
    std::atomic<bool> _stop{false};
    std::atomic<long> _made{0};
    std::thread _thread;
};

struct LongLesson : test::PlayerOnService {
    // What the row saw while it ran.
    qint64 mostHeld = 0;
    // Every error text that was shown, so one that has since been cleared still fails the row.
    QStringList errors;
    QTimer sampler;

    // prepare() makes the controller, so it comes first. The start position and the listeners are
    // set before controller->start(), so nothing early is missed.
    bool start(std::optional<int> seekSeconds, const PlaybackTimings& timings) {
        if (!prepare(PlayerLesson{kLessonId, QStringLiteral("long lesson"), true, true, 0}, timings))
            return false;
        controller->setSeekSeconds(seekSeconds.value_or(0));
        QObject::connect(controller.get(), &PlaybackController::errorTextChanged, [this] {
            if (!controller->errorText().isEmpty())
                errors.append(controller->errorText());
        });
        QObject::connect(&sampler, &QTimer::timeout, [this] {
            // There may be no proxy yet. Sampled every 50 ms, so the figure is the largest seen,
            // and a shorter peak can slip between two samples.
            if (const StreamProxyServer* proxy = controller->streamProxy())
                mostHeld = std::max(mostHeld, proxy->cachedBytes());
        });
        sampler.start(50);
        controller->start();
        return true;
    }

    qint64 positionMs() const { return engine.state().positionMs; }
    qint64 served() const {
        const StreamProxyServer* proxy = controller->streamProxy();
        return proxy ? proxy->servedBytes() : 0;
    }
    Json state() { return signedIn.service.control("GET", QStringLiteral("/__dev/state")); }
    // The beats of the controller's current session only, asked afresh from the service at each
    // call.
    Json heartbeats() {
        Json out = Json::array();
        // Copied into a local first: a loop straight over a part of the temporary that state()
        // returns would read it after it is gone.
        const Json all = state()["heartbeats"];
        for (const Json& h : all)
            if (QString::fromStdString(h.value("session_token", std::string())) ==
                controller->activeSessionToken())
                out.push_back(h);
        return out;
    }
};

} // namespace

#endif

class TstLongLessonE2e : public QObject {
    Q_OBJECT

#ifdef LMS_HAVE_TEST_SERVICE
    // The position moves on by `ms` of media within `timeoutMs`.
    static bool advances(LongLesson& lesson, qint64 ms, int timeoutMs) {
        // Counted from the position at the call, so a seek made before it does not count as
        // progress. qWait runs the event loop, which playback needs.
        const qint64 from = lesson.positionMs();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (lesson.positionMs() >= from + ms)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // A seek lands near its target and the picture moves on from there.
    static void seekShowsPicture(LongLesson& lesson, qint64 targetMs) {
        lesson.controller->seekTo(targetMs);
        QTRY_VERIFY_WITH_TIMEOUT(!lesson.controller->seeking(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(lesson.positionMs() - targetMs) < 5000, 10000);
        // The position could move on under a frozen picture, so more than five new frames are
        // asked for as well.
        const quint64 frames = lesson.engine.framesRendered();
        QTRY_VERIFY_WITH_TIMEOUT(lesson.engine.framesRendered() > frames + 5, 15000);
        QVERIFY2(advances(lesson, 2000, 15000), qPrintable(QString::number(lesson.positionMs())));
    }
#endif

private slots:
    void plays_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("deadSystemProxy");
        // Three scenarios, each with and without the dead proxy, make six rows; the four below run
        // without it.
        for (const bool proxied : {false, true}) {
            const char* suffix = proxied ? " behind a dead system proxy" : "";
            QTest::addRow("to the end%s", suffix) << QStringLiteral("end") << proxied;
            QTest::addRow("far seeks%s", suffix) << QStringLiteral("seeks") << proxied;
            QTest::addRow("resume past the first answers%s", suffix) << QStringLiteral("resume") << proxied;
        }
        QTest::newRow("one media answer 503") << QStringLiteral("503") << false;
        QTest::newRow("one media answer cut off") << QStringLiteral("cut") << false;
        QTest::newRow("media gone for good") << QStringLiteral("gone") << false;
        QTest::newRow("a flood of connections without the token") << QStringLiteral("flood") << false;
    }

    void plays() {
#ifndef LMS_HAVE_TEST_SERVICE
        QSKIP("the local course service support is not available");
#else
        QFETCH(QString, scenario);
        QFETCH(bool, deadSystemProxy);
        // Declared before the lesson, so the proxy settings are in force when its clients are made
        // and are put back only after it is destroyed.
        std::optional<DeadSystemProxy> dead;
        if (deadSystemProxy)
            dead.emplace();
        PlaybackTimings timings;
        // Two beats a second let the last scenario gather several within its short waits.
        timings.heartbeatMs = 500;
        timings.prefetchDelayMs = 600000;
        timings.stallLimitMs = 4000;
        const bool resume = scenario == QLatin1String("resume");
        LongLesson lesson;
        // Only the resume scenario starts at 200 s; the others pass nothing, which start() turns
        // into 0.
        QVERIFY(lesson.start(resume ? std::optional<int>(200) : std::nullopt, timings));
        PlaybackController& controller = *lesson.controller;
        QSignalSpy completed(&controller, &PlaybackController::lessonCompleted);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.loading(), 30000);
        QCOMPARE(controller.errorText(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(lesson.engine.state().frameRendered, 30000);
        QVERIFY(lesson.engine.state().width == 1280);
        // The length may fall up to two seconds short: more than 598000 ms is enough.
        QTRY_VERIFY_WITH_TIMEOUT(lesson.engine.state().durationMs > kLessonMs - 2000, 10000);

        if (scenario == QLatin1String("end")) {
            // Fast, so that the whole lesson passes within the test's time.
            // The offscreen view takes some 90 pictures a second: dropping the
            // late ones at the output too lets 16 times the pace run.
            controller.setRate(16.0);
            QVERIFY(lesson.engine.setOption(QStringLiteral("framedrop"), QStringLiteral("decoder+vo")));
            QElapsedTimer clock;
            clock.start();
            qint64 last = lesson.positionMs();
            // At 16 times the pace the 600 s take about 38 s; the limit of five minutes leaves
            // room for a slow machine.
            while (completed.isEmpty() && clock.elapsed() < 300000) {
                // Near the end less than a second of media is left and advances() fails, so a
                // completed lesson also passes.
                QVERIFY2(advances(lesson, 1000, 15000) || !completed.isEmpty(),
                         qPrintable(QStringLiteral("stuck at %1 ms, %2 bytes served")
                                        .arg(lesson.positionMs())
                                        .arg(lesson.served())));
                QVERIFY(lesson.positionMs() >= last);
                last = lesson.positionMs();
            }
            QCOMPARE(completed.count(), 1);
            // Over twice what the proxy may hold, so it must have let go of earlier bytes on the
            // way.
            QVERIFY2(lesson.served() > 100LL * 1000 * 1000, qPrintable(QString::number(lesson.served())));
            // Time for a second completion to show itself, as there must be exactly one.
            QTest::qWait(1500);
            QCOMPARE(completed.count(), 1);
            const Json completions = lesson.state()["completions"];
            int reported = 0;
            // The comparison adds 1 for each completion of this lesson, so the service too must
            // have been told once.
            for (const Json& c : completions)
                reported += c.value("lesson_id", qint64(0)) == kLessonId;
            QVERIFY2(reported == 1, completions.dump().c_str());
            qInfo("played to the end in %lld ms", static_cast<long long>(clock.elapsed()));
        } else if (scenario == QLatin1String("seeks")) {
            QVERIFY(advances(lesson, 1000, 15000));
            // To 540 s, then back to 60 s, then to 300 s: far jumps both ways, not a read that
            // runs on.
            seekShowsPicture(lesson, kLessonMs * 9 / 10);
            seekShowsPicture(lesson, kLessonMs / 10);
            seekShowsPicture(lesson, kLessonMs / 2); // never fetched before
        } else if (scenario == QLatin1String("resume")) {
            // Allows one second before the 200 s asked for.
            QVERIFY2(lesson.positionMs() >= 199000, qPrintable(QString::number(lesson.positionMs())));
            QVERIFY(advances(lesson, 3000, 15000));
        } else if (scenario == QLatin1String("503") || scenario == QLatin1String("cut")) {
            QVERIFY(advances(lesson, 2000, 15000));
            test::TestService& service = lesson.signedIn.service;
            // Hits the next single request whose path begins with /api/media/; later ones are
            // answered as usual.
            Json fault{{"path", "/api/media/"}, {"match", "prefix"}, {"count", 1}};
            if (scenario == QLatin1String("503")) {
                fault["action"] = "status";
                fault["status"] = 503;
            } else {
                fault["action"] = "truncate";
                fault["bytes"] = 300000;
            }
            service.addFault(fault);
            // At three times the pace the next ranges are asked for soon.
            controller.setRate(3.0);
            // The list empties once the fault has been used. Without this wait the row could pass
            // with the fault never met.
            QTRY_VERIFY_WITH_TIMEOUT(service.control("GET", QStringLiteral("/__dev/faults")).empty(), 20000);
            // Twenty seconds of media take about 7 s at this pace. No error text may have appeared
            // either, which is checked after the scenarios.
            QVERIFY(advances(lesson, 20000, 30000));
        } else if (scenario == QLatin1String("flood")) {
            QVERIFY(advances(lesson, 2000, 15000));
            // Fast enough that new ranges are asked for while it lasts, and a
            // seek to a place nothing has read yet.
            controller.setRate(3.0);
            const quint16 port = lesson.controller->streamProxy()->port();
            ConnectionFlood flood(port);
            QElapsedTimer clock;
            clock.start();
            bool sought = false;
            while (clock.elapsed() < 12000) {
                // Half a second of media takes about 170 ms at three times the pace, so two
                // seconds without it means that playback stands still.
                QVERIFY2(advances(lesson, 500, 2000),
                         qPrintable(QStringLiteral("stood still at %1 ms after %2 connections")
                                        .arg(lesson.positionMs())
                                        .arg(flood.made())));
                // Once only, after four seconds, when the flood is well under way; the target is
                // 450 s.
                if (!sought && clock.elapsed() > 4000) {
                    sought = true;
                    lesson.controller->seekTo(kLessonMs * 3 / 4);
                    QTRY_VERIFY_WITH_TIMEOUT(!controller.seeking(), 10000);
                }
            }
            flood.stop();
            // Shows that there was a flood at all; with few connections the checks above would
            // mean little.
            QVERIFY(flood.made() > 1000);
            // The position has to be past the target of the seek, so playback went on from there.
            QVERIFY(lesson.positionMs() > kLessonMs * 3 / 4);
            QVERIFY(advances(lesson, 2000, 2000));
        } else if (scenario == QLatin1String("gone")) {
            QVERIFY(advances(lesson, 2000, 15000));
            test::TestService& service = lesson.signedIn.service;
            // The count is far beyond what the row can ask for, so media stays away until its end.
            service.addFault({{"path", "/api/media/"},
                              {"match", "prefix"},
                              {"count", 1000000},
                              {"action", "status"},
                              {"status", 503}});
            // The engine holds a few seconds; then the watch re-opens once and gives up.
            QTRY_VERIFY_WITH_TIMEOUT(!controller.errorText().isEmpty(), 120000);
            QVERIFY2(controller.errorText().startsWith(QString::fromUtf8(PlayerText::kPlaybackErrorPrefix)),
                     qPrintable(controller.errorText()));
            QTRY_VERIFY_WITH_TIMEOUT(lesson.engine.isPaused(), 2000);
            QVERIFY(!lesson.engine.state().playing);
            // The heartbeats say so from then on, and count no watch time (one
            // sent just before the pause may still land after it).
            QTRY_VERIFY_WITH_TIMEOUT(lesson.heartbeats().back().value("is_playing", true) == false, 5000);
            const size_t paused = lesson.heartbeats().size();
            // Two more beats have to come, so the session goes on reporting while paused.
            QTRY_VERIFY_WITH_TIMEOUT(lesson.heartbeats().size() >= paused + 2, 5000);
            const Json beats = lesson.heartbeats();
            // Starts at the beat that was last when counted: with 12 beats then, indexes 11 to 13
            // at least are checked.
            for (size_t i = paused - 1; i < beats.size(); ++i) {
                QCOMPARE(beats[i].value("is_playing", true), false);
                // The fallbacks, true above and -1 here, are wrong answers on purpose, so a beat
                // that lacks the field fails.
                QCOMPARE(beats[i].value("played_seconds", qint64(-1)), qint64(0));
            }
            // It stays where it stopped.
            const qint64 position = lesson.positionMs();
            QTest::qWait(1500);
            QCOMPARE(lesson.positionMs(), position);
        }

        // The one scenario that is meant to end in an error is left out; in the others, even a
        // passing one fails the row.
        if (scenario != QLatin1String("gone"))
            QVERIFY2(lesson.errors.isEmpty(), qPrintable(lesson.errors.join(QStringLiteral(" | "))));
        QVERIFY2(lesson.mostHeld <= kProxyHoldLimit, qPrintable(QString::number(lesson.mostHeld)));
        // Shows that the sampler saw a proxy holding data; with nothing measured the limit above
        // would pass by itself.
        QVERIFY(lesson.mostHeld > 0);

        // Listening starts before leavePlayer(), so a close requested at once is counted too.
        QSignalSpy closed(&controller, &PlaybackController::closeRequested);
        controller.leavePlayer();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 15000);
        // The sampler's handler goes through the controller, so it has to stop before the
        // controller is destroyed.
        lesson.sampler.stop();
        // The controller goes while the engine and the api it was given still exist. The reference
        // taken above is dead from here on.
        lesson.controller.reset();
#endif
    }
};

// The lesson draws into a window, so this test needs a GUI application, unlike the D-Bus tests.
QTEST_MAIN(TstLongLessonE2e)
#include "tst_long_lesson_e2e.moc"
