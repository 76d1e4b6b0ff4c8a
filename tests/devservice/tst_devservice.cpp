// The local course service against the interface the client relies on: signing,
// sign-in, token lifetime, ranged media, playback records and the fault switch.
#include "http/http_message.h"
#include "test_env.h"
#include "test_service.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSslSocket>
#include <QTest>
#include <QThread>

using lms::test::TestService;
using Json = nlohmann::ordered_json;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a test that
// depends on the content checks for that first.
QByteArray mediaFile(const QString& relative) {
    QFile f(QDir(lms::test::devDir()).filePath(QStringLiteral("media/") + relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString sessionToken(const Json& j) {
    return QString::fromStdString(j.value("session_token", std::string()));
}

} // namespace

// One service process serves the whole class. Before each test init resets faults, token lifetime
// and session, but not the records earlier tests have made; tests that count progress, bookmarks
// or purchases therefore sign in with a phone number of their own. Calls go through api for
// ordinary signed requests, send when the signing is to be altered, and control for the /__dev
// paths.
class TstDevService : public QObject {
    Q_OBJECT

private:
    TestService svc;

    // A status other than 200 gives a null value instead of failing here, so is_null() tells the
    // caller that playback was refused.
    Json openPlayback(qint64 lessonId) {
        const auto r =
            svc.api("POST", QStringLiteral("/api/lessons/%1/playback").arg(lessonId), Json::object());
        return r.status == 200 ? r.json() : Json();
    }
    // The service answers with an absolute URL while send takes a path, so scheme, host and port
    // are dropped.
    QString mediaPath(const Json& session) {
        return QUrl(QString::fromStdString(session.value("media_url", std::string()))).path();
    }

private slots:
    // A failure in initTestCase makes Qt Test skip the test functions, so nothing runs against a
    // service that is not there.
    void initTestCase() { QVERIFY2(svc.start(), "varnel-devservice did not start"); }

    // Runs before every test function and every data row. Faults go first, so that one left over
    // cannot hit the sign-in, and the lifetime is set before the token is issued.
    void init() {
        svc.clearFaults();
        svc.setAccessTtl(900);
        QVERIFY(!svc.signIn().is_null());
    }

    void otpSignIn_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("isNew");
        QTest::newRow("demo student") << "09120000000" << false;
        QTest::newRow("new number") << "09125550001" << true;
    }
    // Takes one phone number through the whole sign-in: code sent, wrong code refused, extra
    // fields asked of a new number, success, and then a call with the new session.
    void otpSignIn() {
        QFETCH(QString, phone);
        QFETCH(bool, isNew);
        const auto sent =
            svc.api("POST", "/api/auth/otp/send", Json{{"phone", phone.toStdString()}, {"client", "user"}});
        QCOMPARE(sent.status, 200);
        // The fallback is the opposite of the expected value, so an answer without needs_name
        // fails in both rows.
        QCOMPARE(sent.json().value("needs_name", !isNew), isNew);
        const QString code = svc.lastOtp(phone);
        QCOMPARE(code.size(), 5);

        Json verify{{"phone", phone.toStdString()}, {"code", "00000"}, {"client", "user"}};
        auto wrong = svc.api("POST", "/api/auth/otp/verify", verify);
        QCOMPARE(wrong.status, 422);
        QVERIFY(wrong.json()["errors"].contains("code"));

        // The wrong attempt must not use up the code that was sent. For a new number the same code
        // also has to survive the two refusals below.
        verify["code"] = code.toStdString();
        if (isNew) {
            const auto missing = svc.api("POST", "/api/auth/otp/verify", verify);
            QCOMPARE(missing.status, 422);
            QCOMPARE(missing.json()["errors"]["name"][0].get<std::string>(), "validation.required");
            verify["name"] = "مریم تست";
            verify["national_id"] = "0013542418"; // fails the checksum
            const auto badId = svc.api("POST", "/api/auth/otp/verify", verify);
            QCOMPARE(badId.status, 422);
            QVERIFY(badId.json()["errors"].contains("national_id"));
            // The Iranian national code weights its first nine digits from 10 down to 2: 8 + 21 +
            // 30 + 20 + 8 + 12 + 2 = 101. The remainder of 101 by 11 is 2, so the check digit is
            // 11 - 2 = 9.
            verify["national_id"] = "0013542419";
        }
        const auto ok = svc.api("POST", "/api/auth/otp/verify", verify);
        QCOMPARE(ok.status, 200);
        const Json login = ok.json();
        for (const char* key : {"token", "refresh_token", "gate_secret"})
            QVERIFY2(login[key].is_string() && !login[key].get<std::string>().empty(), key);
        QVERIFY(login["user"]["id"].is_number_integer());
        QCOMPARE(QString::fromStdString(login["user"]["phone"].get<std::string>()), phone);
        QCOMPARE(login["user"]["role"].get<std::string>(), "student");

        // Until this call the session is the one init signed in, and /me would answer for that
        // user instead of this phone number.
        svc.setSession(login);
        const auto me = svc.api("GET", "/api/auth/me");
        QCOMPARE(me.status, 200);
        QVERIFY(me.json()["user"]["id"] == login["user"]["id"]);
        QCOMPARE(QString::fromStdString(me.json()["user"]["name"].get<std::string>()),
                 isNew ? QStringLiteral("مریم تست") : QStringLiteral("سارا محمدی"));
        // The fixed demo code works for any number.
        verify["code"] = "12345";
        QCOMPARE(svc.api("POST", "/api/auth/otp/verify", verify).status, 200);
    }

    // Each row alters one part of a request that is otherwise good, so the status shows the check
    // that caught it. A bad signature gives 403, while a bad access token gives 401.
    void signatureChecks_data() {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<int>("status");
        QTest::newRow("intact") << "" << 200;
        QTest::newRow("path") << "path" << 403;
        QTest::newRow("body") << "body" << 403;
        // Signed 301 seconds in the past; the next row signs 400 seconds ahead. Both have to lie
        // outside the accepted window.
        QTest::newRow("stale ts") << "stale" << 403;
        QTest::newRow("future ts") << "future" << 403;
        QTest::newRow("install secret on a session path") << "secret" << 403;
        QTest::newRow("method") << "method" << 403;
        QTest::newRow("unsigned") << "unsigned" << 403;
        // Sends an access token the service does not know, rather than leaving the header out.
        QTest::newRow("no bearer") << "bearer" << 401;
    }
    void signatureChecks() {
        QFETCH(QString, tamper);
        QFETCH(int, status);
        const QByteArray body = R"({"lesson_id":111,"body":"یادداشت آزمایشی","position_seconds":3})";
        // Members left unset take the values of a correct request for the current session, which
        // is why the intact row passes without touching any.
        TestService::Signing s;
        QByteArray method = "POST";
        // In the path, body and method rows the request on the wire stays the same; just the copy
        // that is signed differs, so the service's own calculation must disagree with it.
        if (tamper == "path")
            s.signedPath = "/api/notes/1";
        else if (tamper == "body")
            s.signedBody = R"({"lesson_id":111,"body":"other","position_seconds":3})";
        else if (tamper == "stale")
            s.ts = QDateTime::currentSecsSinceEpoch() - 301;
        else if (tamper == "future")
            s.ts = QDateTime::currentSecsSinceEpoch() + 400;
        else if (tamper == "secret")
            s.secret = svc.clientSecret().toUtf8();
        else if (tamper == "unsigned")
            s.unsignedRequest = true;
        else if (tamper == "bearer")
            s.accessToken = "at_unknown";
        else if (tamper == "method")
            s.signedMethod = "PUT";
        const auto r = svc.send(method, "/api/notes", body, s, {{"Content-Type", "application/json"}});
        QCOMPARE(r.status, status);
        // Refusals have to carry a message in JSON as well as a status.
        if (status != 200)
            QVERIFY(r.json()["message"].is_string());
    }

    void replayedNonceIsRejected() {
        TestService::Signing s;
        // The 13 digits of the millisecond clock become 26 hex characters, filled up with "a" to
        // 32. Taking the clock makes the nonce new in each run, so the first call is not mistaken
        // for a replay.
        s.nonce = QByteArray::number(QDateTime::currentMSecsSinceEpoch()).toHex().leftJustified(32, 'a');
        QCOMPARE(svc.send("GET", "/api/my-courses", {}, s).status, 200);
        // The same Signing object is used again, so the nonce repeats and the request that just
        // passed must now fail.
        QCOMPARE(svc.send("GET", "/api/my-courses", {}, s).status, 403);
    }

    void multipartFormIsSignedOverItems() {
        // Items "body=..", "duration_ms=..", "file:voice:<n>" sorted and joined, not the raw bytes.
        const QByteArray voice = mediaFile(QStringLiteral("voice/voice-1.m4a"));
        QVERIFY(!voice.isEmpty());
        const QByteArray boundary = "----varnelBoundary42";
        QByteArray form;
        // Appends one text part: boundary line, disposition header, blank line, value and the
        // closing line break. The file part is written by hand below because it has a file name
        // and a content type.
        auto field = [&](const QByteArray& name, const QByteArray& value) {
            form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                    value + "\r\n";
        };
        // duration_ms goes on the wire before body, but the signed string lists body first, so the
        // service has to sort the items.
        field("duration_ms", "3000");
        field("body", "پیام صوتی");
        form += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"voice\"; filename=\"rec_1.m4a\"\r\n"
                "Content-Type: audio/mp4\r\n\r\n" +
                voice + "\r\n--" + boundary + "--\r\n";
        const QList<QPair<QByteArray, QByteArray>> type{
            {"Content-Type", "multipart/form-data; boundary=" + boundary}};
        TestService::Signing items;
        // The n in the file item is the byte count of the recording. The text values are signed as
        // plain UTF-8, without percent encoding.
        items.signedBody = "body=پیام صوتی&duration_ms=3000&file:voice:" + QByteArray::number(voice.size());
        QCOMPARE(svc.send("POST", "/api/tickets/2/messages/voice", form, items, type).status, 200);
        TestService::Signing rawBytes; // hashing the wire bytes is not the scheme
        QCOMPARE(svc.send("POST", "/api/tickets/2/messages/voice", form, rawBytes, type).status, 403);

        const Json ticket = svc.api("GET", "/api/tickets/2").json()["data"];
        // Messages are listed oldest first, so the accepted upload is at the back.
        const Json last = ticket["messages"].back();
        QCOMPARE(last["kind"].get<std::string>(), "voice");
        QCOMPARE(last["voice_duration_ms"].get<qint64>(), 3000);
        const auto stream =
            svc.api("GET", QStringLiteral("/api/tickets/2/messages/%1/voice").arg(last["id"].get<qint64>()));
        QCOMPARE(stream.status, 200);
        // Equal bytes show that the form parser handled binary content and did not take the line
        // break before the closing boundary as part of the file.
        QCOMPARE(stream.body, voice);
    }

    void tokenExpiryAndRefreshRotation() {
        // Comes before signIn, so the token issued there gets the one-second lifetime.
        svc.setAccessTtl(1);
        const Json first = svc.signIn();
        // 2.1 seconds outlast a one-second lifetime even when the times are cut to whole seconds.
        QThread::msleep(2100);
        const auto expired = svc.api("GET", "/api/auth/me");
        QCOMPARE(expired.status, 401);

        // The stored session is still the expired one, and refreshing has to work in just that
        // state.
        const auto refreshed =
            svc.api("POST", "/api/auth/refresh", Json{{"refresh_token", first["refresh_token"]}});
        QCOMPARE(refreshed.status, 200);
        const Json second = refreshed.json();
        // A refresh replaces all three credentials; a client that kept the old gate secret would
        // sign wrongly from here on.
        QVERIFY(second["token"] != first["token"]);
        QVERIFY(second["refresh_token"] != first["refresh_token"]);
        QVERIFY(second["gate_secret"] != first["gate_secret"]);
        // The old refresh token is spent.
        QCOMPARE(svc.api("POST", "/api/auth/refresh", Json{{"refresh_token", first["refresh_token"]}}).status,
                 401);

        // Set before the next refresh; otherwise the third token would live one second too, and
        // the checks below could meet a 401 from expiry.
        svc.setAccessTtl(900);
        const auto again =
            svc.api("POST", "/api/auth/refresh", Json{{"refresh_token", second["refresh_token"]}});
        QCOMPARE(again.status, 200);
        const Json third = again.json();
        svc.setSession(third);
        QCOMPARE(svc.api("GET", "/api/auth/me").status, 200);
        // The new token signed with the previous gate secret is refused.
        TestService::Signing oldGate;
        // Only the secret is replaced; the access token is still that of the third session. The
        // answer is therefore 403 for the signature and not 401 for the token.
        oldGate.secret = QByteArray::fromStdString(second["gate_secret"].get<std::string>());
        QCOMPARE(svc.send("GET", "/api/auth/me", {}, oldGate).status, 403);
        // Logout ends the session.
        QCOMPARE(svc.api("POST", "/api/auth/logout").status, 200);
        // The test keeps the session on its side, so this request is signed as before and fails
        // because the service has ended it.
        QCOMPARE(svc.api("GET", "/api/auth/me").status, 401);
    }

    // For the 416 rows first and last are fillers; the test returns before it reads them.
    void rangeAnswers_data() {
        QTest::addColumn<QString>("range"); // L stands for the stream length
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last"); // -1: L - 1
        QTest::newRow("closed") << "bytes=0-99" << 206 << qint64(0) << qint64(99);
        QTest::newRow("middle") << "bytes=1000-262143" << 206 << qint64(1000) << qint64(262143);
        QTest::newRow("open end") << "bytes=500000-" << 206 << qint64(500000) << qint64(-1);
        QTest::newRow("past end is cut") << "bytes=10-99999999" << 206 << qint64(10) << qint64(-1);
        QTest::newRow("first at L") << "bytes=L-" << 416 << qint64(0) << qint64(0);
        QTest::newRow("reversed") << "bytes=500-400" << 416 << qint64(0) << qint64(0);
    }
    // Opens a playback session for each row and compares the answer with the same slice of the
    // media file on disk.
    void rangeAnswers() {
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const Json session = openPlayback(111);
        QVERIFY(!session.is_null());
        const QByteArray file = mediaFile(QStringLiteral("videos/clip-1.ts"));
        const qint64 length = session["plaintext_length"].get<qint64>();
        QCOMPARE(length, file.size());
        QCOMPARE(session["is_mpeg_ts"].get<bool>(), true);
        // Valid offsets run from 0 to L - 1, so "bytes=L-" starts one past the end. The
        // replacement is case-sensitive and leaves the word "bytes" alone.
        range.replace(QLatin1String("L"), QString::number(length));
        if (last < 0)
            last = length - 1;

        const auto r = svc.send("GET", mediaPath(session), {}, {}, {{"Range", range.toLatin1()}});
        QCOMPARE(r.status, status);
        if (status == 416) {
            // A refused range still reports the total length, with an asterisk where the range
            // would stand.
            QCOMPARE(r.header("Content-Range"), "bytes */" + QByteArray::number(length));
            return;
        }
        QCOMPARE(r.header("Content-Range"),
                 QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(length).toLatin1());
        // Both ends of a range are inclusive: 0-99 is 99 - 0 + 1 = 100 bytes.
        QCOMPARE(r.header("Content-Length").toLongLong(), last - first + 1);
        QVERIFY(r.body == file.mid(first, last - first + 1));
    }

    // Asks for the same media path in different states: unknown token 401, unsigned 403, a good
    // HEAD 206, and 410 once the playback session has ended.
    void mediaNeedsSessionAndLiveToken() {
        const Json session = openPlayback(111);
        const QString path = mediaPath(session);
        TestService::Signing noToken;
        noToken.accessToken = "at_missing";
        QCOMPARE(svc.send("GET", path, {}, noToken, {{"Range", "bytes=0-9"}}).status, 401);
        TestService::Signing unsignedCall;
        unsignedCall.unsignedRequest = true;
        QCOMPARE(svc.send("GET", path, {}, unsignedCall, {{"Range", "bytes=0-9"}}).status, 403);
        const auto head = svc.send("HEAD", path, {}, {}, {{"Range", "bytes=0-9"}});
        QCOMPARE(head.status, 206);
        // HEAD has to announce the ten bytes of 0-9 that a GET would bring, while sending none of
        // them.
        QCOMPARE(head.header("Content-Length"), "10");
        QVERIFY(head.body.isEmpty());

        QCOMPARE(svc.api("POST", QStringLiteral("/api/playback/%1/end").arg(sessionToken(session))).status,
                 200);
        // The sign-in is still good here, so the answer is 410 for the ended playback and not 401.
        QCOMPARE(svc.send("GET", path, {}, {}, {{"Range", "bytes=0-9"}}).status, 410);
        const Json state = svc.control("GET", "/__dev/state");
        bool ended = false;
        // Searched instead of compared as a whole, since the service's list may hold sessions from
        // elsewhere too.
        for (const Json& e : state["ended_sessions"])
            ended |= e["session_token"] == session["session_token"];
        QVERIFY(ended);
    }

    // The rows depend on the seeded courses of the default student that init signs in. The
    // refusals are told apart by status: 402 for a course not bought, 403 for one that is held
    // back, 422 for a lesson without video and 404 for an unknown lesson.
    void playbackIsOnlyForPlayableLessons_data() {
        QTest::addColumn<qint64>("lesson");
        QTest::addColumn<int>("status");
        QTest::newRow("owned course") << qint64(112) << 200;
        QTest::newRow("free lesson of an unowned course") << qint64(411) << 200;
        QTest::newRow("unowned course") << qint64(412) << 402;
        QTest::newRow("overdue instalment") << qint64(312) << 403;
        QTest::newRow("not yet released") << qint64(132) << 403;
        QTest::newRow("no video") << qint64(124) << 422;
        QTest::newRow("unknown") << qint64(999999) << 404;
    }
    void playbackIsOnlyForPlayableLessons() {
        QFETCH(qint64, lesson);
        QFETCH(int, status);
        const auto r =
            svc.api("POST", QStringLiteral("/api/lessons/%1/playback").arg(lesson), Json::object());
        QCOMPARE(r.status, status);
        if (status == 200) {
            const Json j = r.json();
            // rfind with position 0 can match at the very start alone, so this tests that the URL
            // begins with the service's media address.
            QVERIFY(j["media_url"].get<std::string>().rfind(svc.baseUrl().toStdString() + "/api/media/", 0) ==
                    0);
            QVERIFY(
                QDateTime::fromString(QString::fromStdString(j["expires_at"].get<std::string>()), Qt::ISODate)
                    .isValid());
            QCOMPARE(j["watermark_extra"].get<qint64>(), 0);
        }
    }

    // Follows one lesson from untouched to completed and checks each step where a client would
    // read it: the course page, the next playback session and the service's own records.
    void heartbeatAndCompletionShowInTheCourse() {
        // A fresh student so the demo progress does not interfere.
        svc.signIn(QStringLiteral("09125550002"));
        const Json session = openPlayback(411);
        const QString token = sessionToken(session);
        QCOMPARE(session["resume_seconds"].get<qint64>(), 0);
        // The position is 9 and the played time 8; different numbers, so a mix-up of the two
        // fields would show in the checks below.
        QCOMPARE(svc.api("POST", QStringLiteral("/api/playback/%1/heartbeat").arg(token),
                         Json{{"position_seconds", 9}, {"played_seconds", 8}, {"is_playing", true}})
                     .status,
                 200);
        Json course = svc.api("GET", "/api/catalog/4").json()["data"];
        QCOMPARE(course["fasls"][0]["lessons"][0]["position_seconds"].get<qint64>(), 9);
        QCOMPARE(course["continue_lesson_id"].get<qint64>(), 411);
        QCOMPARE(course["continue_position_seconds"].get<qint64>(), 9);
        // Opens a second playback session: the position is kept for the student and the lesson,
        // not for the session that reported it.
        QCOMPARE(openPlayback(411)["resume_seconds"].get<qint64>(), 9);

        QCOMPARE(svc.api("POST", "/api/lessons/411/complete", Json::object()).status, 200);
        course = svc.api("GET", "/api/catalog/4").json()["data"];
        QCOMPARE(course["fasls"][0]["lessons"][0]["is_completed"].get<bool>(), true);
        QCOMPARE(course["fasls"][0]["lessons"][0]["progress_percent"].get<qint64>(), 100);
        QCOMPARE(course["completed_lesson_count"].get<qint64>(), 1);
        // Lesson 411 was the only one this student had started, so with it completed there is
        // nothing left to continue.
        QVERIFY(course["continue_lesson_id"].is_null());
        bool recorded = false;
        const Json state = svc.control("GET", "/__dev/state");
        for (const Json& c : state["completions"])
            recorded |= c["lesson_id"] == 411;
        QVERIFY(recorded);
    }

    // Goes through the kinds of fault one after another. The order matters: each fault has to be
    // used up or cleared before the next step, and the request log is read at the end.
    void faultSwitch() {
        // The log is emptied first because the end of the test counts the entries for
        // /api/my-courses.
        svc.clearRequests();
        svc.addFault(Json{{"path", "/api/my-courses"},
                          {"match", "exact"},
                          {"count", 2},
                          {"action", "status"},
                          {"status", 503},
                          {"body", {{"message", "busy"}}}});
        auto r = svc.api("GET", "/api/my-courses");
        QCOMPARE(r.status, 503);
        QCOMPARE(r.json()["message"].get<std::string>(), "busy");
        // The count of 2 is spent by this call, so the third one gets through.
        QCOMPARE(svc.api("GET", "/api/my-courses").status, 503);
        QCOMPARE(svc.api("GET", "/api/my-courses").status, 200);
        // An exact match leaves longer paths alone; a prefix match catches them.
        svc.addFault(Json{{"path", "/api/catalog"}, {"match", "exact"}, {"count", 1}, {"status", 500}});
        // The fault names no action, and a status is what it gives. This longer path must not use
        // up its single count, which the next call then takes.
        QCOMPARE(svc.api("GET", "/api/catalog/1").status, 200);
        QCOMPARE(svc.api("GET", "/api/catalog").status, 500);
        svc.addFault(Json{{"path", "/api/catalog"}, {"match", "prefix"}, {"count", 1}, {"status", 502}});
        QCOMPARE(svc.api("GET", "/api/catalog/1").status, 502);

        // Qt's network access resends a dropped GET up to three times by itself.
        svc.addFault(Json{{"path", "/api/auth/me"}, {"count", 10}, {"action", "reset"}});
        // Ten resets outlast the automatic resends, so the call ends in an error and not in a late
        // success.
        r = svc.api("GET", "/api/auth/me");
        // Status 0 means that no HTTP answer arrived; the reason is in errorString.
        QCOMPARE(r.status, 0);
        QVERIFY(!r.errorString.isEmpty());
        // Part of the ten resets is still unused and would also break the delayed call to the same
        // path below.
        svc.clearFaults();

        svc.addFault(Json{{"path", "/api/auth/me"}, {"count", 1}, {"action", "delay"}, {"delay_ms", 700}});
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(svc.api("GET", "/api/auth/me").status, 200);
        // The delay is 700 ms; the limit of 650 allows for timers that are slightly off.
        QVERIFY(timer.elapsed() >= 650);

        svc.addFault(Json{{"path", "/api/stats"}, {"count", 1}, {"action", "expire_token"}});
        QCOMPARE(svc.api("GET", "/api/stats").status, 401);
        // The fault was set for /api/stats with a count of 1, yet another path is refused too: it
        // expired the token itself, not just one answer.
        QCOMPARE(svc.api("GET", "/api/auth/me").status, 401);

        svc.addFault(Json{{"path", "/api/"}, {"count", 5}, {"status", 500}});
        svc.clearFaults();
        // A new sign-in is needed because expire_token has left the stored token unusable.
        QVERIFY(!svc.signIn().is_null());
        QCOMPARE(svc.api("GET", "/api/auth/me").status, 200);

        const Json recorded = svc.requests(QStringLiteral("/api/my-courses"));
        // Three calls were made to this path: 503, 503 and 200. Clearing faults and signing in
        // again leave the log as it is.
        QCOMPARE(recorded.size(), size_t(3));
        QCOMPARE(recorded[0]["status"].get<int>(), 503);
        QCOMPARE(recorded[2]["status"].get<int>(), 200);
        QCOMPARE(recorded[0]["method"].get<std::string>(), "GET");
        QVERIFY(recorded[0]["headers"].contains("x-varnel-sign"));
        const Json resets = svc.requests(QStringLiteral("/api/auth/me"));
        // The first /api/auth/me call was a dropped one, logged with status 0. The number of
        // entries is not checked, as it depends on the resends.
        QCOMPARE(resets[0]["status"].get<int>(), 0);
    }

    void bookmarksAndNotesShowWhereTheClientReadsThem() {
        // A number of its own starts with no bookmarks or notes, so the exact lists and counts
        // below hold.
        svc.signIn(QStringLiteral("09125550003"));
        QCOMPARE(svc.api("POST", "/api/bookmarks",
                         Json{{"kind", "lesson"}, {"lesson_id", 412}, {"position_seconds", 0}})
                     .status,
                 200);
        QCOMPARE(svc.api("POST", "/api/bookmarks",
                         Json{{"kind", "fasl"}, {"fasl_id", 42}, {"position_seconds", 0}})
                     .status,
                 200);
        Json course = svc.api("GET", "/api/catalog/4").json()["data"];
        QVERIFY(course["bookmarked_lesson_ids"] == Json::array({412}));
        QVERIFY(course["bookmarked_fasl_ids"] == Json::array({42}));
        const Json list = svc.api("GET", "/api/bookmarks").json()["data"];
        QCOMPARE(list.size(), size_t(2));
        // The lesson was bookmarked first and stands second, so the newest bookmark comes first.
        QCOMPARE(list[1]["kind"].get<std::string>(), "lesson");
        // The request named just the lesson; the service adds the fasl it belongs to, and the
        // titles.
        QCOMPARE(list[1]["fasl_id"].get<qint64>(), 41);
        QVERIFY(list[1]["lesson_title"].is_string() && list[1]["course_title"].is_string());
        // The key is absent for a fasl bookmark, not present with a null value.
        QVERIFY(!list[0].contains("lesson_id"));
        QCOMPARE(
            svc.api("POST", "/api/bookmarks/remove", Json{{"kind", "lesson"}, {"lesson_id", 412}}).status,
            200);
        course = svc.api("GET", "/api/catalog/4").json()["data"];
        QVERIFY(course["bookmarked_lesson_ids"].empty());

        const auto created = svc.api("POST", "/api/notes",
                                     Json{{"lesson_id", 411}, {"body", "یادداشت"}, {"position_seconds", 7}});
        QCOMPARE(created.status, 200);
        const qint64 id = created.json()["data"]["id"].get<qint64>();
        // A note on another lesson gives the filter something to leave out: one note for lesson
        // 411, two in all.
        svc.api("POST", "/api/notes", Json{{"lesson_id", 421}, {"body", "دیگری"}, {"position_seconds", 1}});
        QCOMPARE(svc.api("GET", "/api/notes?lesson_id=411").json()["data"].size(), size_t(1));
        QCOMPARE(svc.api("GET", "/api/notes").json()["data"].size(), size_t(2));
        const auto updated =
            svc.api("POST", QStringLiteral("/api/notes/%1/update").arg(id), Json{{"body", "تازه"}});
        QCOMPARE(QString::fromStdString(updated.json()["data"]["body"].get<std::string>()),
                 QStringLiteral("تازه"));
        // A body of blanks counts as missing and gets the same error code as an absent field.
        QCOMPARE(svc.api("POST", "/api/notes", Json{{"lesson_id", 411}, {"body", "  "}})
                     .json()["errors"]["body"][0]
                     .get<std::string>(),
                 "validation.required");
        QCOMPARE(svc.api("DELETE", QStringLiteral("/api/notes/%1").arg(id)).status, 200);
        QCOMPARE(svc.api("GET", "/api/notes?lesson_id=411").json()["data"].size(), size_t(0));
    }

    // Meetings go to the buyers of their course (one without a course to anyone
    // who bought something); a cancelled one is still listed; one is announced
    // with another UTC offset.
    void meetingsForBuyers() {
        // This number has bought nothing, so even the meeting without a course stays hidden.
        svc.signIn(QStringLiteral("09125550009"));
        QVERIFY(svc.api("GET", "/api/meetings").json()["data"].empty());

        // Without an argument signIn returns to the default student, who owns courses.
        svc.signIn();
        const Json list = svc.api("GET", "/api/meetings").json()["data"];
        QCOMPARE(list.size(), size_t(5));
        int cancelled = 0, offset = 0;
        for (const Json& m : list) {
            // The fallback makes a meeting without the flag count as not cancelled.
            cancelled += m.value("is_cancelled", false) ? 1 : 0;
            const QString start = QString::fromStdString(m["starts_at"].get<std::string>());
            QVERIFY(QDateTime::fromString(start, Qt::ISODate).isValid());
            offset += start.endsWith(QLatin1String("+03:30")) ? 1 : 0;
            // The offset is carried by the time text alone; no separate field for it may appear.
            QVERIFY(!m.contains("utc_offset_minutes"));
        }
        QCOMPARE(cancelled, 1);
        QCOMPARE(offset, 1);
    }

    // Buys a course in four instalments with a coupon, then extends and pays the second one,
    // reading the status after each step. The /__dev/pay calls stand for the payment page, so a
    // purchase stays pending until one of them reports a result.
    void purchaseWithInstalments() {
        svc.signIn(QStringLiteral("09125550004"));
        const auto quote =
            svc.api("POST", "/api/coupons/preview", Json{{"course_id", 4}, {"code", "VARNEL20"}});
        QCOMPARE(quote.json()["valid"].get<bool>(), true);
        // Twenty percent off 3200000 is 2560000. Multiplying before dividing keeps the integer
        // result exact.
        QCOMPARE(quote.json()["payable_toman"].get<qint64>(), 3200000 * 8 / 10);
        // Course 5 cannot be bought over four months, so a plan the course does not offer is
        // refused before a purchase exists.
        QCOMPARE(svc.api("POST", "/api/payments/start", Json{{"course_id", 5}, {"plan_months", 4}}).status,
                 422);

        const auto start = svc.api("POST", "/api/payments/start",
                                   Json{{"course_id", 4}, {"plan_months", 4}, {"coupon_code", "VARNEL20"}});
        QCOMPARE(start.status, 200);
        const qint64 purchaseId = start.json()["purchase_id"].get<qint64>();
        QVERIFY(start.json()["payment_url"].get<std::string>().find("/__dev/pay/") != std::string::npos);
        QCOMPARE(svc.api("GET", QStringLiteral("/api/payments/%1").arg(purchaseId))
                     .json()["status"]
                     .get<std::string>(),
                 "pending");
        svc.control("POST", QStringLiteral("/__dev/pay/%1").arg(purchaseId), Json{{"result", "ok"}});
        // One of four instalments is paid, so the purchase is partial and not paid; the next check
        // shows that this is enough to open the course.
        QCOMPARE(svc.api("GET", QStringLiteral("/api/payments/%1").arg(purchaseId))
                     .json()["status"]
                     .get<std::string>(),
                 "partial");
        QCOMPARE(svc.api("GET", "/api/catalog/4").json()["data"]["has_purchase"].get<bool>(), true);

        // The student has a single purchase, so it is the first record.
        const Json record = svc.api("GET", "/api/payments").json()["data"][0];
        QCOMPARE(record["total_installments"].get<qint64>(), 4);
        QCOMPARE(record["paid_installments"].get<qint64>(), 1);
        QCOMPARE(record["paid_amount_toman"].get<qint64>() + record["remaining_amount_toman"].get<qint64>(),
                 record["amount_toman"].get<qint64>());
        // Index 1 is the second instalment; the first was paid with the purchase itself.
        const qint64 second = record["installments"][1]["id"].get<qint64>();
        QCOMPARE(svc.api("POST", QStringLiteral("/api/payments/installments/%1/extend").arg(second)).status,
                 200);
        // An instalment can be extended once; the same call is refused the second time.
        QCOMPARE(svc.api("POST", QStringLiteral("/api/payments/installments/%1/extend").arg(second)).status,
                 422);
        const auto pay = svc.api("POST", QStringLiteral("/api/payments/installments/%1/pay").arg(second));
        // Paying an instalment starts a payment with an id of its own, returned under the name
        // purchase_id. Its status ends as paid, while the plan as a whole goes from one paid
        // instalment to two.
        const qint64 txn = pay.json()["purchase_id"].get<qint64>();
        svc.control("POST", QStringLiteral("/__dev/pay/%1").arg(txn), Json{{"result", "ok"}});
        QCOMPARE(
            svc.api("GET", QStringLiteral("/api/payments/%1").arg(txn)).json()["status"].get<std::string>(),
            "paid");
        QCOMPARE(svc.api("GET", "/api/payments").json()["data"][0]["paid_installments"].get<qint64>(), 2);
    }

    // Requests sent back to back on one connection are answered in order,
    // chunked bodies are read, and a request framed two ways is refused.
    void pipelinedAndChunkedRequests() {
        // A plain socket is used because the test needs control over the exact bytes, including a
        // request with contradictory framing.
        QSslSocket socket;
        socket.setSslConfiguration(svc.sslConfiguration());
        socket.connectToHostEncrypted(QStringLiteral("localhost"), svc.port());
        QVERIFY(socket.waitForEncrypted(10000));
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(svc.port()) + "\r\n";
        // Four requests in a single write. Chunk sizes are hexadecimal: 6 covers the bytes {"acce
        // and 10 means 16, the thirteen bytes up to the closing brace plus three spaces. The
        // ";part=1" extension and the trailer line have to be read over. The third request gives
        // both a length and chunked encoding.
        socket.write("POST /__dev/config HTTP/1.1\r\n" + host +
                     "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "6;part=1\r\n{\"acce\r\n10\r\nss_ttl\": 777}   \r\n0\r\nX-Trailer: t\r\n\r\n"
                     "GET /__dev/faults HTTP/1.1\r\n" + host + "\r\n"
                     "POST /__dev/config HTTP/1.1\r\n" + host +
                     "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                     "GET /__dev/faults HTTP/1.1\r\n" + host + "\r\n");
        QByteArray wire;
        // Waits for the service to close the connection, which it does after refusing the third
        // request; a connection left open would fail here after ten seconds.
        QVERIFY(QTest::qWaitFor(
            [&] {
                wire += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000));
        // Picks up bytes that may have come in between the last read and the closing.
        wire += socket.readAll();

        QList<int> statuses;
        QList<QByteArray> bodies;
        // Each turn reads one response. feed returns how many bytes it used, and removing them
        // leaves the next response at the front.
        while (!wire.isEmpty()) {
            QByteArray body;
            lms::http::ResponseReader reader("GET", {}, [&body](const char* data, qsizetype size) {
                body.append(data, size);
                return true;
            });
            wire.remove(0, reader.feed(wire));
            // An incomplete response ends the test here, so the loop cannot go round forever on a
            // rest that makes no progress.
            QVERIFY2(reader.done(), lms::http::errorText(reader.error()));
            statuses << reader.head().status;
            bodies << body;
        }
        // The refused request ends the connection: the one behind it gets no answer.
        QCOMPARE(statuses, (QList<int>{200, 200, 400}));
        // The value 777 proves that the two chunks were joined, since the key name is split
        // between them.
        QCOMPARE(Json::parse(bodies[0].toStdString())["access_ttl"].get<int>(), 777);
        QVERIFY(Json::parse(bodies[1].toStdString()).is_array());
    }

    // Compares the two kinds of path: the control ones answer without a signature, the /api ones
    // do not, not even for the catalogue.
    void controlNeedsNoSignatureButApiDoes() {
        TestService::Signing none;
        none.unsignedRequest = true;
        none.accessToken = "none";
        const auto r = svc.send("GET", "/api/catalog", {}, none);
        // Signature and token are both bad here, and the answer is the 403 of the signature check.
        QCOMPARE(r.status, 403);
        QVERIFY(svc.control("GET", "/__dev/state").is_object());
    }
};

// Runs with an event loop for the network calls but without a GUI application, so no display is
// needed.
QTEST_GUILESS_MAIN(TstDevService)
#include "tst_devservice.moc"
