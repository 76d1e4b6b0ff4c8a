/*
 * Drives a PlaybackController against a fake service, a fake engine and a local media server, and
 * judges it by what those fakes recorded. Rig wires the parts together; a test sets up the fakes
 * and timings, starts the controller, then changes the engine state or emits engine signals and
 * compares the logged calls, session starts and session ends. Whatever should affect the opening
 * has to be set before the start. The controller works through timers and coroutines, so results
 * are mostly awaited while the event loop runs.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "fake_playback.h"
#include "playback_controller.h"
#include "player_texts.h"

using namespace lms;

namespace {

// The first byte is 0x47, the MPEG-TS sync byte, which gets the buffer past the controller's
// stream check; an all-zero buffer is refused. The size must be at least 1, since that byte is
// written unconditionally.
QByteArray tsMedia(qsizetype size) {
    QByteArray bytes(size, '\x11');
    bytes[0] = 0x47;
    return bytes;
}

PlayerLesson lesson(qint64 id, int resume = 0, bool unlocked = true) {
    return PlayerLesson{id, QStringLiteral("Lesson %1").arg(id), true, unlocked, resume};
}

// A Qt message handler is a plain function pointer and cannot capture anything, so the messages
// are collected in a global.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) {
    g_log.append(msg);
}

// The controller holds pointers to `api` and `engine`, so it is declared after them and destroyed
// before them. Its clock lambda captures `this`, so a Rig has to stay where it was built.
struct Rig {
    FakeMediaUpstream upstream{tsMedia(400000)};
    FakeApi api;
    FakeEngine engine;
    std::unique_ptr<PlaybackController> c;
    // The controller's time stands still unless a test advances this value, which makes played
    // seconds exact.
    qint64 clockMs = QDateTime::currentMSecsSinceEpoch();

    explicit Rig(PlaybackTimings t = fast()) {
        if (!upstream.start())
            qFatal("upstream");
        api.upstream = &upstream;
        // A non-zero picture size stands for a visible picture. Tests about a missing first frame
        // set both values back to 0.
        engine.st.width = 640;
        engine.st.height = 360;
        c = std::make_unique<PlaybackController>(&api, &engine);
        c->setTimings(t);
        c->setClock([this] { return clockMs; });
        // Lesson 2 follows the first lesson and is the one that gets prefetched; lesson 4 is the
        // locked one.
        c->setLessons({lesson(1), lesson(2), lesson(3), lesson(4, 0, false)});
        c->setFirstLesson(lesson(1));
    }

    // The 60 second values keep heartbeats and prefetching out of tests that are not about them,
    // while the retry and settle pauses shrink to milliseconds. Tests take a copy and change just
    // the values they study.
    static PlaybackTimings fast() {
        PlaybackTimings t;
        t.heartbeatMs = 60000;
        t.prefetchDelayMs = 60000;
        t.prefetchHeartbeatMs = 60000;
        t.startRetryMs = 10;
        t.seekSettleMs = 5;
        t.seekTailMs = 10;
        t.retryOpenPauseMs = 10;
        t.reopenPauseMs = 10;
        t.durationWaitMs = 200;
        t.framePollMs = 10;
        return t;
    }

    // True means that loading ended, not that it succeeded: a failed start also returns true, so
    // callers check errorText() where it matters.
    bool startAndWait() {
        c->start();
        return QTest::qWaitFor([&] { return !c->loading(); }, 10000);
    }
};

} // namespace

class TstPlaybackController : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the order of precedence: an explicit seek position, then the service's resume
    // position, then the lesson's own. A value of 0 from the service counts as none, so with 0 and
    // 40 the question asks about 40. An explicit 0 does count and suppresses the question.
    void opensWithTheRightResumePosition_data() {
        QTest::addColumn<int>("seekSeconds"); // -1: none given
        QTest::addColumn<int>("serviceResume");
        QTest::addColumn<int>("lessonResume");
        QTest::addColumn<int>("answer"); // -2: no question expected
        QTest::addColumn<int>("askedSeconds");
        QTest::addColumn<int>("openedAt"); // -1: not opened
        QTest::newRow("seek 0 wins, no question") << 0 << 95 << 40 << -2 << 0 << 0;
        QTest::newRow("seek 70 wins, no question") << 70 << 95 << 40 << -2 << 0 << 70;
        QTest::newRow("service resume, continue") << -1 << 95 << 40 << 1 << 95 << 95;
        QTest::newRow("service resume, from start") << -1 << 95 << 40 << 0 << 95 << 0;
        QTest::newRow("service 0 falls back to lesson") << -1 << 0 << 40 << 1 << 40 << 40;
        QTest::newRow("nothing to resume") << -1 << 0 << 0 << -2 << 0 << 0;
        QTest::newRow("dismissed leaves") << -1 << 95 << 0 << -1 << 95 << -1;
    }

    void opensWithTheRightResumePosition() {
        QFETCH(int, seekSeconds);
        QFETCH(int, serviceResume);
        QFETCH(int, lessonResume);
        QFETCH(int, answer);
        QFETCH(int, askedSeconds);
        QFETCH(int, openedAt);
        Rig r;
        r.api.serviceResume = serviceResume;
        r.engine.st.durationMs = 600000;
        r.c->setFirstLesson(lesson(1, lessonResume));
        if (seekSeconds >= 0)
            r.c->setSeekSeconds(seekSeconds);
        QSignalSpy asked(r.c.get(), &PlaybackController::resumeQuestionRequested);
        QSignalSpy closed(r.c.get(), &PlaybackController::closeRequested);
        // The answer is given from inside the signal, so the controller has to accept it before
        // its emit returns. The spy was connected earlier and has recorded the question by then.
        connect(r.c.get(), &PlaybackController::resumeQuestionRequested, this,
                [&](int, const QString&, const QString&) { r.c->answerResumeQuestion(answer); });
        r.c->start();
        // The session is started before the question is asked, so dismissing the question must
        // still end it, without the engine ever opening the media.
        if (openedAt < 0) {
            QTRY_COMPARE(closed.count(), 1);
            QCOMPARE(r.engine.callsStartingWith("open").size(), 0);
            QCOMPARE(r.api.ended, QStringList{"sess-1-1"});
            QVERIFY(r.engine.disposed);
            return;
        }
        QTRY_VERIFY(!r.c->loading());
        QCOMPARE(r.c->errorText(), QString());
        QCOMPARE(asked.count(), answer == -2 ? 0 : 1);
        if (answer != -2) {
            QCOMPARE(asked.first().at(0).toInt(), askedSeconds);
            QVERIFY(asked.first().at(2).toString().contains(PlaybackController::clockText(askedSeconds)));
        }
        const QStringList opens = r.engine.callsStartingWith("open");
        QCOMPARE(opens.size(), 1);
        // From the beginning the media opens playing. With a resume position it opens paused and
        // plays after the seek, so the start of the lesson is not shown first: 95 seconds gives
        // play=0 and then "seek 95000".
        QVERIFY(opens.first().contains(QStringLiteral("play=%1").arg(openedAt < 1)));
        QVERIFY(opens.first().endsWith("demuxer-lavf-format=mpegts"));
        if (openedAt > 0) {
            QTRY_COMPARE(r.engine.callsStartingWith("seek"),
                         QStringList{QStringLiteral("seek %1").arg(openedAt * 1000)});
            QTRY_VERIFY(r.engine.st.playing);
        } else {
            QCOMPARE(r.engine.callsStartingWith("seek").size(), 0);
        }
        QVERIFY(r.c->playbackHeld());
        QCOMPARE(r.api.activity, 1);
    }

    // The options form three groups that react differently to a refusal. A refused core option
    // stops all further options, a refused scaling option skips the rest of its group, and a
    // refused hwdec skips the options that depend on it. A refused hwdec-codecs changes nothing.
    void engineOptionFailureRules_data() {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("expectedNames");
        const QStringList core{"cache",
                               "demuxer-max-bytes",
                               "demuxer-readahead-secs",
                               "demuxer-lavf-probesize",
                               "demuxer-lavf-analyzeduration",
                               "force-seekable",
                               "hr-seek",
                               "hr-seek-framedrop",
                               "demuxer-seekable-cache",
                               "stream-buffer-size",
                               "video-sync",
                               "framedrop"};
        const QStringList scaling{"scale", "cscale", "dither", "deband"};
        const QStringList hw{"hwdec", "hwdec-codecs", "video-output-levels"};
        QTest::newRow("all set") << QString() << core + scaling + hw;
        // The refused option is itself logged, so the expected list runs up to and including
        // hr-seek, the seventh name.
        QTest::newRow("core row stops all") << "hr-seek" << core.mid(0, 7);
        QTest::newRow("scaling row skips to hwdec") << "scale" << core + QStringList{"scale"} + hw;
        QTest::newRow("hwdec skips the rest") << "hwdec" << core + scaling + QStringList{"hwdec"};
        QTest::newRow("codecs ignored") << "hwdec-codecs" << core + scaling + hw;
    }

    // Whatever is refused, the lesson has to load without an error text.
    void engineOptionFailureRules() {
        QFETCH(QString, refused);
        QFETCH(QStringList, expectedNames);
        Rig r;
        r.engine.refusedOptions = {refused};
        QVERIFY(r.startAndWait());
        QStringList names;
        // Cuts the seven characters of "option " and keeps what stands before the equals sign,
        // leaving the bare name.
        for (const QString& call : r.engine.callsStartingWith("option "))
            names << call.mid(7).section('=', 0, 0);
        QCOMPARE(names, expectedNames);
        // The container format is passed along with the open call and must not be set as a lasting
        // engine option.
        QVERIFY(!r.engine.calls.contains("option demuxer-lavf-format=mpegts"));
        QCOMPARE(r.c->errorText(), QString());
    }

    // One failure is hidden by the retry. With two failures there are still just two starts, which
    // shows that the retry is not repeated, and the service's message reaches the page.
    void startRetriesOnceThenShowsTheFailure() {
        Rig r;
        r.api.startFailures = 1;
        QVERIFY(r.startAndWait());
        QCOMPARE(r.api.starts.size(), 2);
        QCOMPARE(r.c->errorText(), QString());

        Rig twice;
        twice.api.startFailures = 2;
        QVERIFY(twice.startAndWait());
        QCOMPARE(twice.api.starts.size(), 2);
        QCOMPARE(twice.c->errorText(), QStringLiteral("service unavailable"));
        QVERIFY(!twice.c->hasProxy());
    }

    void warmUpFailureShowsItsText() {
        Rig r;
        // Without the sync byte the stream check fails, so the controller must stop before it
        // hands anything to the engine.
        r.upstream.setMedia(QByteArray(400000, '\0'));
        QVERIFY(r.startAndWait());
        QCOMPARE(r.c->errorText(), QString::fromUtf8(PlayerText::kStreamNotMpegTs));
        QCOMPARE(r.engine.callsStartingWith("open").size(), 0);
        // The session stays open until the page is left.
        QVERIFY(r.api.ended.isEmpty());
        r.c->leavePlayer();
        QTRY_COMPARE(r.api.ended, QStringList{"sess-1-1"});
    }

    void heartbeatReportsPlayedSeconds() {
        PlaybackTimings t = Rig::fast();
        t.heartbeatMs = 40;
        Rig r(t);
        QVERIFY(r.startAndWait());
        QVERIFY(!r.api.heartbeats.isEmpty());
        // Nothing has been played yet, so the opening heartbeat reports zero seconds.
        QCOMPARE(r.api.heartbeats.first().played, 0); // the first one of the page
        r.engine.st.playing = true;
        r.engine.st.positionMs = 12900;
        // Waits longer than the 40 ms interval so that a heartbeat first picks up the new engine
        // state on the unchanged clock. The clock then jumps and the count is read with no event
        // loop run in between, so the entry at `before` is the first heartbeat to see the jump.
        auto nextHeartbeatAfter = [&](qint64 advanceMs) {
            QTest::qWait(60); // let a tick pass on the unchanged clock
            r.clockMs += advanceMs;
            const qsizetype before = r.api.heartbeats.size();
            // On a timeout an empty heartbeat is returned, so the index below is not used out of
            // range.
            if (!QTest::qWaitFor([&] { return r.api.heartbeats.size() > before; }, 2000))
                return FakeApi::Heartbeat{};
            return r.api.heartbeats.at(before);
        };
        const auto eight = nextHeartbeatAfter(8000);
        QCOMPARE(eight.played, 8);
        // The position is cut down to whole seconds: 12900 ms is reported as 12.
        QCOMPARE(eight.position, 12);
        QVERIFY(eight.playing);
        QCOMPARE(eight.token, QStringLiteral("sess-1-1"));
        // The reported time is capped at 20 seconds per heartbeat, however far the clock has
        // moved.
        QCOMPARE(nextHeartbeatAfter(60000).played, 20);
        r.engine.st.playing = false;
        const auto paused = nextHeartbeatAfter(8000);
        QCOMPARE(paused.played, 0);
        QVERIFY(!paused.playing);
    }

    // A prefetched session is taken over only if it belongs to the chosen lesson and has not
    // expired. In the other two cases it must be ended and a fresh session started.
    void prefetchedSessionIsUsedOrEnded_data() {
        QTest::addColumn<qint64>("switchTo");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("reused");
        QTest::newRow("next lesson reuses it") << 2LL << false << true;
        QTest::newRow("expired is ended") << 2LL << true << false;
        QTest::newRow("another lesson ends it") << 3LL << false << false;
    }

    void prefetchedSessionIsUsedOrEnded() {
        QFETCH(qint64, switchTo);
        QFETCH(bool, expired);
        QFETCH(bool, reused);
        PlaybackTimings t = Rig::fast();
        t.prefetchDelayMs = 30;
        Rig r(t);
        r.api.expirePrefetched = expired;
        QVERIFY(r.startAndWait());
        QTRY_COMPARE(r.c->prefetchedLessonId(), std::optional<qint64>(2));
        // The prefetch is the second start in this rig, after lesson 1, and gets this token.
        const QString prefetchToken = QStringLiteral("sess-2-2");
        QCOMPARE(r.api.starts.last(), std::make_pair(qint64(2), true));

        r.c->switchLesson(switchTo);
        QTRY_VERIFY(!r.c->loading());
        QTRY_COMPARE(r.c->activeLessonId(), switchTo);
        QVERIFY(r.api.ended.contains("sess-1-1"));
        // The second member tells a prefetch (true) from an ordinary start (false), so the earlier
        // prefetch of lesson 2 is not mistaken for a new start.
        const bool startedAgain = r.api.starts.contains(std::make_pair(switchTo, false));
        QCOMPARE(startedAgain, !reused);
        QCOMPARE(r.api.ended.contains(prefetchToken), !reused);
        if (reused)
            QCOMPARE(r.c->activeSessionToken(), prefetchToken);
        // The hold of the lesson left behind has to be released, or the count would grow with each
        // switch.
        QCOMPARE(r.api.activity, 1);
    }

    // A refused switch leaves the current lesson untouched: the same lesson stays active and its
    // session is not ended.
    void switchingToLockedLessonOnlyNotifies() {
        Rig r;
        QVERIFY(r.startAndWait());
        QSignalSpy notices(r.c.get(), &PlaybackController::noticeRequested);
        r.c->switchLesson(4);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), QString::fromUtf8(PlayerText::kLockedNotice));
        QCOMPARE(r.c->activeLessonId(), 1);
        QVERIFY(r.api.ended.isEmpty());
    }

    // Leaving is called twice in a row to show that the second call adds nothing: one close
    // request, one dispose, and two ended sessions, the playing one and the prefetched one.
    void leavingEndsBothSessionsOnce() {
        PlaybackTimings t = Rig::fast();
        t.prefetchDelayMs = 30;
        Rig r(t);
        QVERIFY(r.startAndWait());
        QTRY_VERIFY(r.c->prefetchedLessonId().has_value());
        QSignalSpy closed(r.c.get(), &PlaybackController::closeRequested);
        r.c->leavePlayer();
        r.c->leavePlayer();
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(r.api.ended.size(), 2);
        QVERIFY(r.api.ended.contains("sess-1-1"));
        QVERIFY(r.api.ended.contains("sess-2-2"));
        QCOMPARE(r.engine.callsStartingWith("dispose").size(), 1);
        QCOMPARE(r.api.activity, 0);
        QVERIFY(!r.c->hasProxy());
        // Disposal after leaving touches nothing again.
        const qsizetype calls = r.engine.calls.size();
        r.c.reset();
        QCOMPARE(r.engine.calls.size(), calls);
        QCOMPARE(r.api.ended.size(), 2);
    }

    // The shutdown path has to do the work of leaving the page: end the session, dispose of the
    // engine and release the activity.
    void shutdownHookEndsPlayback() {
        Rig r;
        QVERIFY(r.startAndWait());
        QVERIFY(PlaybackShutdown::active());
        bool done = false;
        // The coroutine reads its captures through the lambda object, so the lambda is kept in a
        // named variable that outlives the suspended task.
        auto run = [&]() -> QCoro::Task<void> {
            co_await PlaybackShutdown::runActive();
            done = true;
        };
        auto task = run();
        QTRY_VERIFY(done);
        QCOMPARE(r.api.ended, QStringList{"sess-1-1"});
        QVERIFY(r.engine.disposed);
        QCOMPARE(r.api.activity, 0);
        r.c.reset();
        // Once the controller is destroyed, the static hook must not report it as active any
        // longer.
        QVERIFY(!PlaybackShutdown::active());
    }

    // An end signal counts only near the end of the lesson: at 50000 of 100000 ms it is ignored,
    // at 97500 it completes the lesson. A repeated signal must not report it again.
    void completionIsReportedOnce() {
        Rig r;
        r.c->setNextLesson(lesson(2), true);
        QSignalSpy completed(r.c.get(), &PlaybackController::lessonCompleted);
        QVERIFY(r.startAndWait());
        r.engine.st.durationMs = 100000;
        r.engine.st.positionMs = 50000;
        r.engine.emitCompleted(); // not near the end
        QCOMPARE(r.api.completions.size(), 0);
        r.engine.st.positionMs = 97500;
        r.engine.emitCompleted();
        r.engine.emitCompleted();
        QTRY_COMPARE(completed.count(), 1);
        QCOMPARE(r.api.completions, QList<qint64>{1});
        QVERIFY(r.c->completed());
        QVERIFY(r.c->completedBannerVisible());
        QCOMPARE(r.c->nextLessonTitle(), QStringLiteral("Lesson 2"));
    }

    // A seek into the last seconds whose end arrives while the seek is still
    // settling completes the lesson once the seek is over; a seek that does
    // not reach the end does not.
    void endReachedDuringSeekCompletesAfterIt_data() {
        QTest::addColumn<bool>("endReached");
        QTest::newRow("end reached") << true;
        QTest::newRow("end not reached") << false;
    }
    // The end signal is sent while seeking() is still true, so the controller has to remember it
    // and act on it when the seek is over.
    void endReachedDuringSeekCompletesAfterIt() {
        QFETCH(bool, endReached);
        Rig r;
        QVERIFY(r.startAndWait());
        r.engine.st.durationMs = 20000;
        r.c->seekTo(18500);
        QVERIFY(r.c->seeking());
        if (endReached) {
            r.engine.st.positionMs = 20000;
            r.engine.emitCompleted(); // held back: a seek is in progress
        }
        QTRY_VERIFY(!r.c->seeking());
        // Leaves time for a completion to come in late, which matters most for the row that
        // expects none.
        QTest::qWait(50);
        QCOMPARE(r.api.completions, endReached ? QList<qint64>{1} : QList<qint64>{});
    }

    void quickSeeksCoalesce() {
        Rig r;
        QVERIFY(r.startAndWait());
        // Keeps the first seek in flight while the next two are requested. Those two share one
        // waiting place, so 30000 replaces 20000 and the engine never sees the middle target.
        r.engine.seekDelayMs = 80;
        r.engine.calls.clear();
        r.c->seekTo(10000);
        QVERIFY(r.c->seeking());
        r.c->seekTo(20000);
        r.c->seekTo(30000);
        QTRY_VERIFY(!r.c->seeking());
        QCOMPARE(r.engine.callsStartingWith("seek"), (QStringList{"seek 10000", "seek 30000"}));
        QVERIFY(r.engine.st.playing);
    }

    // A landing 3000 ms or more from the target is repeated, in either direction; 2900 ms is
    // accepted. For the target 60000 the rows land at 63000, 56500, 62900 and 60000.
    void seekLandingFarAwayIsRepeated_data() {
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<int>("seeks");
        QTest::newRow("3 s away") << 3000LL << 2;
        QTest::newRow("3 s before") << -3500LL << 2;
        QTest::newRow("2.9 s away") << 2900LL << 1;
        QTest::newRow("exact") << 0LL << 1;
    }

    void seekLandingFarAwayIsRepeated() {
        QFETCH(qint64, offsetMs);
        QFETCH(int, seeks);
        Rig r;
        QVERIFY(r.startAndWait());
        // The offset also applies to the repeated seek, so a count of 2 shows that the controller
        // tries again just once.
        r.engine.landingOffsetMs = offsetMs;
        r.engine.calls.clear();
        r.c->seekTo(60000);
        QTRY_VERIFY(!r.c->seeking());
        QCOMPARE(r.engine.callsStartingWith("seek").size(), seeks);
    }

    // An error about a failed open gets one silent retry, and the second one is shown. Other
    // errors, such as an unsupported codec, are shown at once with no retry.
    void failedOpenIsRetriedOnceThenShown() {
        Rig r;
        QVERIFY(r.startAndWait());
        const QString message = QStringLiteral("Failed to open http://127.0.0.1:1/media.ts?t=….");
        r.engine.emitError(message);
        QTRY_COMPARE(r.engine.callsStartingWith("open").size(), 2);
        QCOMPARE(r.c->errorText(), QString());
        r.engine.emitError(message);
        QCOMPARE(r.c->errorText(), PlayerText::playbackError(message));
        QCOMPARE(r.engine.callsStartingWith("open").size(), 2);

        Rig other;
        QVERIFY(other.startAndWait());
        other.engine.emitError(QStringLiteral("Unsupported codec"));
        QCOMPARE(other.c->errorText(),
                 PlayerText::playbackError(QStringLiteral("Unsupported codec")));
    }

    // A lesson that should play but does not move is re-opened once at its
    // position, then given up with the engine paused; one that moves, that the
    // student paused, or that is at its end is left alone.
    void stallWatch_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("reopened");
        QTest::addColumn<bool>("gaveUp");
        QTest::newRow("playing on") << QStringLiteral("moving") << false << false;
        QTest::newRow("paused by the student") << QStringLiteral("paused") << false << false;
        QTest::newRow("at its end") << QStringLiteral("end") << false << false;
        QTest::newRow("stuck while playing") << QStringLiteral("stuck") << true << true;
        QTest::newRow("reader gave up before the end") << QStringLiteral("cut") << true << true;
    }
    void stallWatch() {
        QFETCH(QString, situation);
        QFETCH(bool, reopened);
        QFETCH(bool, gaveUp);
        PlaybackTimings t = Rig::fast();
        // The limit is well above the check interval, so the time until the re-open is set mainly
        // by the limit and can be measured.
        t.stallLimitMs = 300;
        t.stallCheckMs = 20;
        Rig r(t);
        r.engine.st.durationMs = 100000;
        QVERIFY(r.startAndWait());
        r.engine.st.positionMs = 30000;
        QTimer moving;
        // Moves the position on by 50 ms every 50 ms, as real playback would.
        QObject::connect(&moving, &QTimer::timeout, [&] { r.engine.st.positionMs += 50; });
        // "stuck" needs no branch: the engine stays in its playing state at 30000 ms and nothing
        // moves it. "end" and "cut" both send the end signal, but at 99 and at 30 seconds of 100,
        // and only the second counts as broken off.
        if (situation == QLatin1String("moving"))
            moving.start(50);
        else if (situation == QLatin1String("paused"))
            r.engine.pause();
        else if (situation == QLatin1String("end"))
            r.engine.st.positionMs = 99000, r.engine.emitCompleted();
        else if (situation == QLatin1String("cut"))
            r.engine.pause(), r.engine.emitCompleted(); // held at 30 s of 100
        QElapsedTimer clock;
        clock.start();
        if (reopened) {
            QTRY_COMPARE_WITH_TIMEOUT(r.engine.callsStartingWith("open").size(), 2, 3000);
            // Cut short is known at once; a stuck position only after the limit.
            if (situation == QLatin1String("cut"))
                QVERIFY2(clock.elapsed() < t.stallLimitMs, qPrintable(QString::number(clock.elapsed())));
            else
                QVERIFY(clock.elapsed() >= t.stallLimitMs);
            // The re-open has to return to the place where the lesson stopped, not to the
            // beginning.
            QVERIFY(r.engine.callsStartingWith("seek").contains(QStringLiteral("seek 30000")));
        }
        // The re-opened lesson does not move either, so the watch now gives up and pauses the
        // engine.
        if (gaveUp) {
            QTRY_COMPARE_WITH_TIMEOUT(r.c->errorText(),
                                      PlayerText::playbackError(QString::fromUtf8(PlayerText::kStreamStalled)),
                                      3000);
            QCOMPARE(r.engine.calls.last(), QStringLiteral("pause"));
            QVERIFY(!r.engine.st.playing);
        } else {
            // Waits 900 ms, three times the limit, so that a wrong re-open would have had time to
            // happen.
            QTest::qWait(3 * t.stallLimitMs);
            QCOMPARE(r.c->errorText(), QString());
        }
        QCOMPARE(r.engine.callsStartingWith("open").size(), reopened ? 2 : 1);
        // Nothing is played behind the error, and the watch does not go on.
        QTest::qWait(3 * t.stallLimitMs);
        if (gaveUp)
            QCOMPARE(r.engine.calls.last(), QStringLiteral("pause"));
        QCOMPARE(r.engine.callsStartingWith("open").size(), reopened ? 2 : 1);
    }

    void engineErrorPausesThePlayback() {
        Rig r;
        QVERIFY(r.startAndWait());
        QVERIFY(r.engine.st.playing);
        r.engine.emitError(QStringLiteral("Unsupported codec"));
        QCOMPARE(r.engine.calls.last(), QStringLiteral("pause"));
        QVERIFY(!r.engine.st.playing);
        // A seek asked for behind the error moves nothing into play.
        const qsizetype before = r.engine.calls.size();
        r.c->seekTo(5000);
        QTest::qWait(100);
        QVERIFY(!r.engine.calls.mid(before).contains(QStringLiteral("play")));
        QVERIFY(!r.engine.st.playing);
    }

    // While the engine is buffering, the wait for a first frame ends after the 300 ms extension
    // instead of the full 20 seconds. The outcome shows in the log alone, so the test captures
    // messages.
    void bufferingShortensTheFirstFrameWait() {
        PlaybackTimings t = Rig::fast();
        t.firstFrameLimitMs = 20000;
        t.bufferingExtensionMs = 300;
        Rig r(t);
        r.engine.st.width = 0;
        r.engine.st.height = 0;
        r.engine.st.buffering = true;
        g_log.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        QElapsedTimer clock;
        QVERIFY(r.startAndWait());
        // Started after loading has finished, so the measured time covers just the wait for the
        // frame.
        clock.start();
        const bool seen =
            QTest::qWaitFor([] { return g_log.filter("first frame not confirmed").size() > 0; }, 10000);
        const qint64 elapsed = clock.elapsed();
        qInstallMessageHandler(previous);
        QVERIFY(seen);
        // Five seconds is far below the 20 second limit, yet leaves a slow machine plenty of room
        // beyond the 300 ms.
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
        QVERIFY(g_log.filter("keeping hardware render").size() == 1);
        QCOMPARE(r.c->errorText(), QString());
    }

    // With neither a picture nor a moving position, the controller re-opens the media once and
    // then shows the error. Both frame limits are cut to 100 ms to get through the two waits
    // quickly.
    void noPictureAfterReopenShowsError() {
        PlaybackTimings t = Rig::fast();
        t.firstFrameLimitMs = 100;
        t.reopenFrameLimitMs = 100;
        Rig r(t);
        r.engine.st.width = 0;
        r.engine.st.height = 0;
        r.engine.stuck = true;
        // The seek to 30000 ms lands at 30000 - 30000 = 0, so the position gives no sign of
        // playback.
        r.engine.landingOffsetMs = -30000; // the position stays at 0
        r.c->setSeekSeconds(30);
        r.engine.st.durationMs = 100000;
        QVERIFY(r.startAndWait());
        QTRY_VERIFY_WITH_TIMEOUT(r.engine.callsStartingWith("open").size() == 2, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(r.c->errorText(), QString::fromUtf8(PlayerText::kNoPicture), 3000);
        // The reopen used the same position and kept the options (no software decode).
        QVERIFY(r.engine.callsStartingWith("seek").contains("seek 30000"));
        QVERIFY(r.engine.callsStartingWith("option hwdec=").size() == 1);
    }

    // The rate belongs to the controller rather than to one opened lesson, so it must still be 1.5
    // after the switch.
    void rateIsKeptAcrossOpens() {
        Rig r;
        QVERIFY(r.startAndWait());
        r.c->setRate(1.5);
        r.c->switchLesson(2);
        QTRY_VERIFY(!r.c->loading());
        QTRY_COMPARE(r.engine.callsStartingWith("rate").last(), QStringLiteral("rate 1.5"));
        QCOMPARE(r.c->rate(), 1.5);
    }
};

// The engine is a fake and no window is created, so a core application is enough; it supplies the
// event loop for the timers and sockets.
QTEST_GUILESS_MAIN(TstPlaybackController)
#include "tst_playback_controller.moc"
