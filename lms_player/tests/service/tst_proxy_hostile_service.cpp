// The stream proxy against a service that answers a range with far more than
// was asked: the whole of a huge file, or a huge error page. The proxy keeps
// what one answer needs and leaves the rest unread.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include "service_playback_api.h"
#include "signed_in_repository.h"
#include "stream_proxy_server.h"
#include "peak_memory.h"

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 kLongLesson = 141;
// What the proxy may add to the process at its peak for one such answer.
constexpr qint64 kGrowthBound = 64 * kMiB;

} // namespace

class TstProxyHostileService : public QObject {
    Q_OBJECT
    SignedInRepository _s;
    std::unique_ptr<ServicePlaybackApi> _api;

private slots:
    void initTestCase() {
        QVERIFY(_s.start());
        _api = std::make_unique<ServicePlaybackApi>(_s.repository.get(), _s.options);
    }

    void upstreamBodiesAreBounded_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("answered");
        QTest::newRow("200 with the whole of a huge file") << 200 << 512 * kMiB << 206;
        QTest::newRow("503 with a huge page, every attempt") << 503 << 128 * kMiB << 502;
        QTest::newRow("500 with a huge page") << 500 << 256 * kMiB << 502;
    }
    void upstreamBodiesAreBounded() {
        QFETCH(int, status);
        QFETCH(qint64, size);
        QFETCH(int, answered);
        const PlaybackSession session = awaitTask(_api->startPlayback(kLongLesson, false));
        StreamProxyServer proxy(StreamSource{QUrl(session.mediaUrl), session.streamLength(), session.isMpegTs},
                                _api->streamAuth());
        StreamProxyTimings timings;
        timings.backoffStepMs = 5;
        timings.backoffCapMs = 20;
        proxy.setTimings(timings);
        const QString url = proxy.start();
        _s.service.clearFaults();
        _s.service.addFault({{"path", "/api/media/"},
                             {"match", "prefix"},
                             {"count", 100},
                             {"action", "status"},
                             {"status", status},
                             {"generated_body", "zeros"},
                             {"size", size}});
        _s.service.clearRequests();

        const qint64 before = peakResidentBytes();
        QNetworkAccessManager nam;
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Range", "bytes=0-");
        QNetworkReply* reply = nam.get(request);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 120000);
        const QByteArray body = reply->readAll();
        const qint64 growth = peakResidentBytes() - before;
        qInfo("peak resident growth %.1f MiB", double(growth) / kMiB);

        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), answered);
        if (answered == 206) {
            QCOMPARE(qint64(body.size()), StreamProxyServer::kMaxRange);
            QCOMPARE(reply->rawHeader("Content-Range"),
                     "bytes 0-" + QByteArray::number(StreamProxyServer::kMaxRange - 1) + '/' +
                         QByteArray::number(session.streamLength()));
        }
        // Retried only where the rules say so: a 503 up to the limit, a 500 once.
        const size_t asked = _s.service.requests(QStringLiteral("/api/media/")).size();
        QCOMPARE(asked, size_t(status == 503 ? StreamProxyServer::kUpstreamAttempts : 1));
        QVERIFY2(growth < kGrowthBound + kFreedButHeld, qPrintable(QString::number(growth)));
        reply->deleteLater();
        proxy.stop();
        _s.service.clearFaults();
        awaitTask(_api->endPlayback(session.sessionToken));
    }
};

QTEST_GUILESS_MAIN(TstProxyHostileService)
#include "tst_proxy_hostile_service.moc"
