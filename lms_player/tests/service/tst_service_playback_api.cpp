#include <QTest>

#include "models/json_readers.h"
#include "service_playback_api.h"

using namespace lms;
using Json = nlohmann::ordered_json;

class TstServicePlaybackApi : public QObject {
    Q_OBJECT

private slots:
    void decodesTheStartAnswer() {
        const Json answer =
            Json::parse("{\"session_token\":\"s-1\",\"plaintext_length\":\"1000\",\"watermark_extra\":24, "
                        "\"media_url\":\"/api/playback/s-1/"
                        "media\",\"expires_at\":\"2030-01-02T03:04:05Z\",\"resume_seconds\":95}");
        const PlayerSession s = ServicePlaybackApi::decodeSession(answer, "https://127.0.0.1:8443");
        QCOMPARE(s.sessionToken, QStringLiteral("s-1"));
        QCOMPARE(s.streamLength(), 1024);
        QCOMPARE(s.mediaUrl, QUrl("https://127.0.0.1:8443/api/playback/s-1/media"));
        QCOMPARE(s.expiresAt.toUTC(), QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QVERIFY(s.isMpegTs); // absent flag means MPEG-TS
        QCOMPARE(s.resumeSeconds, 95);
    }

    void rejectsIncompleteAnswers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no token") << QByteArray(
            "{\"media_url\":\"https://h/m\",\"expires_at\":\"2030-01-02T03:04:05Z\"}");
        QTest::newRow("no url") << QByteArray(
            "{\"session_token\":\"s\",\"expires_at\":\"2030-01-02T03:04:05Z\"}");
        QTest::newRow("bad expiry") << QByteArray(
            "{\"session_token\":\"s\",\"media_url\":\"https://h/m\",\"expires_at\":\"soon\"}");
        QTest::newRow("not object") << QByteArray("[1]");
    }

    void rejectsIncompleteAnswers() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(DecodeError,
                                 ServicePlaybackApi::decodeSession(Json::parse(json.toStdString())));
    }
};

QTEST_GUILESS_MAIN(TstServicePlaybackApi)
#include "tst_service_playback_api.moc"
