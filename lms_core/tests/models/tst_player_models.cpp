/*
 * Checks how the answer that opens a playback session and the lesson notes are decoded, above all
 * where lenient and strict reading meet. Each test starts from a complete object and changes a
 * member or two, so a failure points at the changed member. Sessions are refused without a usable
 * token, media address or expiry time, while unreadable numbers in notes become 0 and wrongly
 * typed texts fail the note.
 */
#include <QTest>

#include <limits>

#include "models/lesson_note.h"
#include "models/playback_session.h"

using namespace lms;
using namespace Qt::StringLiterals;

// Needed for the Json columns of the two data tables below.
Q_DECLARE_METATYPE(lms::Json)

class TestPlayerModels : public QObject {
    Q_OBJECT

private slots:
    void playbackSession() {
        const Json answer = {{"session_token", "tok"},
                             {"plaintext_length", "۱۰۰۰"},
                             {"watermark_extra", 24.9},
                             {"media_url", "https://media/x"},
                             {"expires_at", "2024-03-20T12:00:00Z"},
                             {"is_mpeg_ts", "false"}};
        QString error;
        const std::optional<PlaybackSession> s = PlaybackSession::fromJson(answer, &error);
        QVERIFY2(s, qPrintable(error));
        // The length is the sum of both members after conversion: the Persian digits give 1000 and
        // 24.9 is cut to 24, together 1024.
        QCOMPARE(s->streamLength(), qint64(1024));
        // The flag arrives as the text "false" and has to be read as false, not as true for being
        // a non-empty text.
        QVERIFY(!s->isMpegTs);
        QCOMPARE(s->resumeSeconds, qint64(0));
        // Compared in UTC, so the result does not depend on the time zone of the machine.
        QCOMPARE(s->expiresAt.toUTC(), QDateTime(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC));

        Json defaults = answer;
        defaults.erase("is_mpeg_ts");
        defaults["is_mpeg_ts"] = "maybe";
        // A text that is neither true nor false gives the default, which is true.
        QVERIFY(PlaybackSession::decode(defaults).isMpegTs);

        Json huge = answer;
        // The largest 64-bit value plus 24 cannot be represented; the result has to be 0 instead
        // of a wrapped negative length.
        huge["plaintext_length"] = std::numeric_limits<qint64>::max();
        huge["watermark_extra"] = 24;
        QCOMPARE(PlaybackSession::decode(huge).streamLength(), qint64(0));
        // The same at the other end: the smallest value minus 1 would wrap round to a huge
        // positive length.
        huge["plaintext_length"] = std::numeric_limits<qint64>::min();
        huge["watermark_extra"] = -1;
        QCOMPARE(PlaybackSession::decode(huge).streamLength(), qint64(0));
    }

    void playbackSessionFails_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<Json>("value"); // discarded: the key is removed
        // A discarded value is a marker that the rows with real JSON values do not use, so the
        // test can tell "remove the key" from "set it to null".
        const Json remove(Json::value_t::discarded);
        QTest::newRow("no token") << "session_token"_ba << remove;
        QTest::newRow("token number") << "session_token"_ba << Json(5);
        QTest::newRow("no media url") << "media_url"_ba << remove;
        QTest::newRow("no expiry") << "expires_at"_ba << remove;
        QTest::newRow("null expiry") << "expires_at"_ba << Json(nullptr);
        QTest::newRow("unreadable expiry") << "expires_at"_ba << Json("soon");
    }
    void playbackSessionFails() {
        QFETCH(QByteArray, key);
        QFETCH(Json, value);
        Json answer = {{"session_token", "tok"}, {"media_url", "u"}, {"expires_at", "2024-03-20T12:00:00Z"}};
        if (value.is_discarded())
            answer.erase(key.toStdString());
        else
            answer[key.toStdString()] = value;
        QVERIFY(!PlaybackSession::fromJson(answer));
    }

    void noteIntegers_data() {
        // A value that cannot be read gives 0 and does not fail the note, so each row expects a
        // number.
        QTest::addColumn<Json>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << Json(65) << qint64(65);
        QTest::newRow("float truncated") << Json(65.9) << qint64(65);
        QTest::newRow("decimal text") << Json("65") << qint64(65);
        QTest::newRow("signed text") << Json("-5") << qint64(-5);
        // Blanks around the digits are tolerated, though other extra characters are not, as the
        // rows below show.
        QTest::newRow("padded text") << Json(" 7 ") << qint64(7);
        // Unlike the course reader: no digit conversion, no dropping of other characters.
        QTest::newRow("persian digits") << Json("۶۵") << qint64(0);
        QTest::newRow("decimal point") << Json("12.5") << qint64(0);
        QTest::newRow("hex") << Json("0x10") << qint64(0);
        QTest::newRow("bool") << Json(true) << qint64(0);
        QTest::newRow("null") << Json(nullptr) << qint64(0);
    }
    void noteIntegers() {
        QFETCH(Json, value);
        QFETCH(qint64, expected);
        const Json note = {{"id", 1}, {"position_seconds", value}};
        QCOMPARE(LessonNote::decode(note).positionSeconds, expected);
    }

    void noteTexts() {
        // Besides good members this holds a chapter id that is no number, a numeric creation time
        // and a null course title; none of them may fail the note.
        const Json full = {{"id", 9},
                           {"course_id", "3"},
                           {"lesson_id", 4},
                           {"fasl_id", "x"},
                           {"position_seconds", 65},
                           {"body", "متن"},
                           {"course_title", nullptr},
                           {"lesson_title", "درس"},
                           {"created_at", 5}};
        const std::optional<LessonNote> n = LessonNote::fromJson(full);
        QVERIFY(n);
        QCOMPARE(n->courseId, qint64(3));
        QCOMPARE(n->body, u"متن"_s);
        QVERIFY(!n->courseTitle);
        QCOMPARE(n->lessonTitle, std::optional<QString>(u"درس"_s));
        QCOMPARE(LessonNote::decode(Json{{"id", 1}}).body, QString());

        // These four have to be text when present: each is set to a number in a fresh copy of the
        // full note, so the copies fail independently. The key is printed if one is accepted.
        for (const char* key : {"body", "course_title", "lesson_title", "fasl_title"}) {
            Json bad = full;
            bad[key] = 12;
            QVERIFY2(!LessonNote::fromJson(bad), key);
        }
    }
};

QTEST_GUILESS_MAIN(TestPlayerModels)
#include "tst_player_models.moc"
