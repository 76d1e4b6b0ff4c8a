// The player's service operations against the local course service.
#include <QTest>

#include "api/api_error.h"
#include "api/error_texts.h"
#include "service_playback_api.h"
#include "stream_proxy_server.h"
#include "signed_in_repository.h"

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

// The tests share one signed-in service, so its request log and its faults carry over from one
// test to the next unless a test clears them.
class TstServicePlaybackApi : public QObject {
    Q_OBJECT
    SignedInRepository _s;
    // Declared after _s, so it is destroyed first, while the repository it was given as a raw
    // pointer still exists.
    std::unique_ptr<ServicePlaybackApi> _api;

private slots:
    void initTestCase() {
        // QVERIFY returns from the function on failure; Qt Test then skips the test functions, so
        // none runs with a null _api.
        QVERIFY(_s.start());
        _api = std::make_unique<ServicePlaybackApi>(_s.repository.get(), _s.options);
    }

    void mediaUrlIsMadeAbsolute_data() {
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path") << "/api/media/x"
                              << "https://h:1/api/media/x";
        // The host differs from the base passed below, so putting the base in front or swapping
        // the host would fail this row.
        QTest::newRow("absolute") << "https://other/m"
                                  << "https://other/m";
    }
    void mediaUrlIsMadeAbsolute() {
        QFETCH(QString, media);
        QFETCH(QString, expected);
        QCOMPARE(ServicePlaybackApi::absoluteMediaUrl(media, QStringLiteral("https://h:1")), expected);
    }

    // Start, heartbeat, complete and end reach the service in their shapes.
    void sessionRoundTrip() {
        // Drops what earlier tests sent, so the counts of one below cover this round trip alone.
        _s.service.clearRequests();
        const PlaybackSession session = awaitTask(_api->startPlayback(112, true));
        QVERIFY(!session.sessionToken.isEmpty());
        QVERIFY(session.mediaUrl.startsWith(_s.service.baseUrl()));
        QVERIFY(session.streamLength() > 0);
        QVERIFY(session.expiresAt.isValid());

        awaitTask(_api->heartbeat(session.sessionToken, 12, 8, true));
        awaitTask(_api->completeLesson(112));
        awaitTask(_api->endPlayback(session.sessionToken));

        const Json starts = _s.service.requests(QStringLiteral("/api/lessons/112/playback"));
        QCOMPARE(starts.size(), size_t(1));
        // Bodies are compared as text, so the order of the keys and the absence of spaces count
        // too.
        QCOMPARE(starts[0]["body"].get<std::string>(), std::string(R"({"prefetch":true})"));
        // The token is part of the path: finding the request here also shows that the heartbeat
        // named the session just started.
        const Json beats =
            _s.service.requests(QStringLiteral("/api/playback/%1/heartbeat").arg(session.sessionToken));
        QCOMPARE(beats.size(), size_t(1));
        QCOMPARE(beats[0]["body"].get<std::string>(),
                 std::string(R"({"position_seconds":12,"played_seconds":8,"is_playing":true})"));
        QCOMPARE(_s.service.requests(QStringLiteral("/api/lessons/112/complete")).size(), size_t(1));
        QCOMPARE(_s.service.requests(QStringLiteral("/api/playback/%1/end").arg(session.sessionToken)).size(),
                 size_t(1));
    }

    // A refused start reaches the page as the service's sentence; a failing
    // end is swallowed.
    void failures() {
        // Stays null when nothing is thrown, which QVERIFY catches, and keeps the exception alive
        // after the catch block for messageFor().
        std::exception_ptr error;
        try {
            awaitTask(_api->startPlayback(999999, false));
        } catch (...) {
            error = std::current_exception();
        }
        QVERIFY(error);
        QCOMPARE(_api->messageFor(error), QStringLiteral("جلسه پیدا نشد."));
        // Stands outside a try: an exception from ending an unknown session would leave the test
        // function.
        awaitTask(_api->endPlayback(QStringLiteral("no-such-session")));
    }

    // What stops a lesson's stream reaches the player as a sentence of what
    // happened, never as the proxy's own text ("media 503", "Operation canceled").
    void streamFailuresSayWhatHappened_data() {
        QTest::addColumn<int>("status"); // the service's answer to every range; 0: none
        QTest::addColumn<bool>("wrongPin");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("media 503") << 503 << false << QString::fromUtf8(error_texts::kUnavailable);
        QTest::newRow("media 404") << 404 << false << QString::fromUtf8(error_texts::kStatus404);
        QTest::newRow("media 403") << 403 << false << QString::fromUtf8(error_texts::kStatus403);
        QTest::newRow("media 500") << 500 << false << QString::fromUtf8(error_texts::kStatus500);
        // Status 0 adds no fault, so the wrong pin alone has to cause this failure.
        QTest::newRow("certificate not pinned") << 0 << true << QString::fromUtf8(error_texts::kCertificateRejected);
    }
    void streamFailuresSayWhatHappened() {
        QFETCH(int, status);
        QFETCH(bool, wrongPin);
        QFETCH(QString, sentence);
        // A copy, so the wrong pin stays out of the options the other rows and tests use.
        ApiClientOptions options = _s.options;
        if (wrongPin)
            options.pins = {QString(64, u'a')};
        ServicePlaybackApi api(_s.repository.get(), options);
        // Outside the try below, so the start has to succeed in the wrongPin row too; only
        // warmUp() is expected to fail.
        const PlaybackSession session = awaitTask(api.startPlayback(112, false));
        StreamProxyServer proxy(StreamSource{QUrl(session.mediaUrl), session.streamLength(), session.isMpegTs},
                                api.streamAuth());
        // A 503 is asked for again after a pause; pauses of a few milliseconds keep that row
        // quick.
        StreamProxyTimings timings;
        timings.backoffStepMs = 5;
        timings.backoffCapMs = 20;
        proxy.setTimings(timings);
        proxy.start();
        // Added once the session exists, and matched by prefix, so it hits the media requests
        // whatever follows in their path, repeated ones included.
        if (status)
            _s.service.addFault({{"path", "/api/media/"}, {"match", "prefix"}, {"count", 100},
                                 {"action", "status"}, {"status", status}});
        std::exception_ptr error;
        try {
            // No player or HTTP client is needed: warmUp() itself brings the upstream failure back
            // as an exception.
            awaitTask(proxy.warmUp());
        } catch (...) {
            error = std::current_exception();
        }
        QVERIFY(error);
        QCOMPARE(api.messageFor(error), sentence);
        proxy.stop();
        // The fault lives in the shared service; left there, it would also answer the next row's
        // media requests.
        _s.service.clearFaults();
        awaitTask(api.endPlayback(session.sessionToken));
    }
};

// A QCoreApplication is enough for the network and timers here, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TstServicePlaybackApi)
#include "tst_service_playback_api.moc"
