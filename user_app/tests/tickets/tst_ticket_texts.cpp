/*
 * Checks the small rules behind the ticket screens that need neither a service nor a microphone.
 * Tickets and messages are built in memory, or decoded from short JSON objects, and asked for
 * their label, colour, reply permission or voice flag. Two static-style helpers are fed boundary
 * values directly: the clamp on a recording's length and the filter on addresses handed to the
 * system.
 */
#include "device/external_address.h"
#include "models/support_ticket.h"
#include "support/voice_recorder.h"

#include <QtTest>

using namespace lms;

class TestTicketTexts : public QObject {
    Q_OBJECT

private slots:
    void statusLabelsAndColours_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("canReply");
        QTest::newRow("open") << "open" << "باز" << "#22c55e" << true;
        // The joiner is written as an escape here so that it can be seen in the source.
        QTest::newRow("answered") << "answered" << "پاسخ\u200Cداده\u200Cشده" << "#1294f2" << true;
        QTest::newRow("closed") << "closed" << "بسته\u200Cشده" << "#6b7280" << false;
        QTest::newRow("archived") << "archived" << "بایگانی" << "#7c6f64" << false;
        // A status the client does not know gets the label, colour and reply permission of an open
        // ticket, so "pending" expects the same values as the first row.
        QTest::newRow("unknown") << "pending" << "باز" << "#22c55e" << true;
    }
    // Only the status is set on the ticket, so label, colour and canReply must all follow from it.
    // QColor::name() gives lower-case "#rrggbb", which is why the table uses lower case.
    void statusLabelsAndColours() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, colour);
        QFETCH(bool, canReply);
        SupportTicket t;
        t.status = status;
        QCOMPARE(t.statusLabel(), label);
        QCOMPARE(t.statusColor().name(), colour);
        QCOMPARE(t.canReply(), canReply);
    }

    // A ticket without a status reads as open and takes replies.
    void missingStatusIsOpen() {
        const SupportTicket t = SupportTicket::decode(Json{{"id", 4}, {"subject", "x"}});
        QCOMPARE(t.statusLabel(), QStringLiteral("باز"));
        QVERIFY(t.canReply());
    }

    // The kind alone marks a message as voice, even where has_voice says false.
    void voiceKindWithoutFlagHasVoice() {
        const SupportMessage m = SupportMessage::decode(Json{{"id", 9}, {"kind", "voice"}, {"has_voice", false}});
        QVERIFY(m.hasVoice);
    }

    // Lengths are in milliseconds and end up between 1 and 600000. Zero and -50 rise to 1, 600000
    // passes unchanged as the upper bound, and 20 * 60000 = 1200000 comes down to 600000.
    void lengthClamp_data() {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("reported");
        QTest::newRow("zero") << qint64(0) << qint64(1);
        QTest::newRow("negative") << qint64(-50) << qint64(1);
        QTest::newRow("two seconds") << qint64(2000) << qint64(2000);
        QTest::newRow("ten minutes") << qint64(600000) << qint64(600000);
        QTest::newRow("twenty minutes") << qint64(20 * 60000) << qint64(600000);
    }
    void lengthClamp() {
        QFETCH(qint64, elapsed);
        QFETCH(qint64, reported);
        QCOMPARE(VoiceRecorder::clampLengthMs(elapsed), reported);
    }

    // Only the systems' own microphone pages reach the URL handler.
    void microphoneSettingsAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("windows") << "ms-settings:privacy-microphone" << true;
        QTest::newRow("macos") << "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone" << true;
        QTest::newRow("other settings page") << "ms-settings:privacy-webcam" << false;
        QTest::newRow("web page") << "https://example.com/microphone" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("empty") << "" << false;
    }
    // An accepted address must come back unchanged, and a refused one as an empty string. The
    // webcam row shows that sharing the ms-settings scheme is not enough.
    void microphoneSettingsAddress() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QCOMPARE(checkedExternalAddress(ExternalAddressKind::MicrophoneSettings, address), opens ? address : QString());
    }
};

QTEST_MAIN(TestTicketTexts)
#include "tst_ticket_texts.moc"
