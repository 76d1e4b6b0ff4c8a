/*
 * Covers support tickets and their messages: the defaults that replace missing or badly typed
 * members, and the labels, colours and subtitles derived from the decoded state. Decoding is
 * forgiving throughout, since it is mostly the container that decides whether a ticket exists at
 * all. The display tests therefore set fields directly or decode small objects, and compare the
 * finished text.
 */
#include <QTest>

#include "models/support_ticket.h"

using namespace lms;
using namespace Qt::StringLiterals;

// Lets Json be stored in a QVariant, which is how QTest passes table values.
Q_DECLARE_METATYPE(lms::Json)

class TestSupportModels : public QObject {
    Q_OBJECT

private slots:
    void ticketDefaults() {
        const SupportTicket t = SupportTicket::decode(Json::object());
        QCOMPARE(t.id, qint64(0));
        // A ticket without a status is open, which also decides its label and that replies are
        // allowed.
        QCOMPARE(t.status, u"open"_s);
        QCOMPARE(t.statusLabel(), u"باز"_s);
        QVERIFY(t.canReply());
        QVERIFY(!t.isUnread);
        QVERIFY(t.messages.isEmpty());
    }

    void malformedMembersTakeDefaults() {
        // Nearly every member here has the wrong type. Numbers are still read from text or cut, so
        // "17" gives 17 and 1.7 gives 1, while texts and flags of the wrong type take their
        // defaults: is_unread 1 and is_staff "true" both end up false.
        const std::optional<SupportTicket> t = SupportTicket::fromJson(Json::parse(R"({
            "id": "17", "subject": 5, "status": null, "course_title": 3, "preview": "سلام",
            "is_unread": 1, "messages": [
              {"id": 1.7, "body": "متن", "kind": "voice", "has_voice": false, "voice_duration_ms": "4600",
               "is_staff": "true", "user_name": 9, "created_at": 1700000000},
              7,
              {"id": "x", "body": null, "has_voice": true, "voice_duration_ms": "long", "created_at": null}
            ]})"));
        QVERIFY(t);
        QCOMPARE(t->id, qint64(17));
        QCOMPARE(t->subject, QString());
        QCOMPARE(t->status, u"open"_s);
        QVERIFY(!t->courseTitle);
        QVERIFY(!t->isUnread);
        // The bare 7 between the two objects is skipped, so the third entry of the array becomes
        // the second message.
        QCOMPARE(t->messages.size(), 2);
        const SupportMessage& voice = t->messages.at(0);
        QCOMPARE(voice.id, qint64(1));
        // has_voice is false while kind is "voice", and the message still has to count as a voice
        // message.
        QVERIFY(voice.hasVoice);
        QCOMPARE(voice.voiceDurationMs, std::optional<qint64>(4600));
        QVERIFY(!voice.isStaff);
        QVERIFY(!voice.userName);
        // A numeric creation time is kept as its decimal text, whereas null leaves the optional
        // empty.
        QCOMPARE(voice.createdAt, std::optional<QString>(u"1700000000"_s));
        const SupportMessage& other = t->messages.at(1);
        QCOMPARE(other.id, qint64(0));
        QCOMPARE(other.kind, u"text"_s);
        QVERIFY(other.hasVoice);
        QVERIFY(!other.voiceDurationMs);
        QVERIFY(!other.createdAt);
        QVERIFY(!SupportTicket::decode(Json{{"messages", "x"}}).messages.size());
        // Only objects can be tickets; an array is refused outright instead of giving a ticket
        // full of defaults.
        QVERIFY(!SupportTicket::fromJson(Json::array()));
    }

    void statuses_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("canReply");
        QTest::newRow("open") << u"open"_s << u"باز"_s << u"#22c55e"_s << true;
        QTest::newRow("answered") << u"answered"_s << u"پاسخ\u200Cداده\u200Cشده"_s << u"#1294f2"_s << true;
        QTest::newRow("closed") << u"closed"_s << u"بسته\u200Cشده"_s << u"#6b7280"_s << false;
        QTest::newRow("archived") << u"archived"_s << u"بایگانی"_s << u"#7c6f64"_s << false;
        // A status the client does not know is shown and treated like an open one, so the ticket
        // stays usable.
        QTest::newRow("unknown") << u"pending"_s << u"باز"_s << u"#22c55e"_s << true;
    }
    void statuses() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, color);
        QFETCH(bool, canReply);
        SupportTicket t;
        t.status = status;
        QCOMPARE(t.statusLabel(), label);
        QCOMPARE(t.statusColor().name(), color);
        QCOMPARE(t.canReply(), canReply);
    }

    void cardSubtitle() {
        // The parts are the unread mark, the status, the course and the preview, joined by a
        // middle dot. The empty course title is left out together with its separator.
        SupportTicket t = SupportTicket::decode(Json{
            {"status", "answered"}, {"is_unread", true}, {"course_title", ""}, {"preview", "آخرین پیام"}});
        QCOMPARE(t.cardSubtitle(), u"پیام جدید · پاسخ\u200Cداده\u200Cشده · آخرین پیام"_s);
        t.isUnread = false;
        t.courseTitle = u"دوره"_s;
        t.preview.reset();
        QCOMPARE(t.cardSubtitle(), u"پاسخ\u200Cداده\u200Cشده · دوره"_s);
    }

    void voiceFallbackText() {
        SupportMessage m;
        // Blanks alone count as no text, so the generic wording for a voice message takes their
        // place after the microphone sign.
        m.body = u"  "_s;
        QCOMPARE(m.voiceFallbackText(), u"🎤 پیام صوتی"_s);
        m.body = u"سلام"_s;
        QCOMPARE(m.voiceFallbackText(), u"🎤 سلام"_s);
    }
};

QTEST_GUILESS_MAIN(TestSupportModels)
#include "tst_support_models.moc"
