/*
 * Checks the mapping between audio bytes, file extensions and MIME names, and the clock text made
 * from milliseconds. The first two slots are driven by tables whose rows reach the test body
 * through QFETCH; an empty QString in a row means that nothing was recognised. The later resolve
 * checks join both mappings: a signature found in the bytes wins, and the extension decides when
 * there is none.
 */
#include <QTest>

#include "media/audio_mime.h"
#include "text/bidi_isolate.h"

using namespace lms;
using namespace Qt::StringLiterals;

namespace {

// Sixteen zero bytes lift even a three-byte signature past the twelve-byte minimum, so the padded
// rows test content and not length.
QByteArray padded(QByteArray head) {
    head.append(QByteArray(16, '\0'));
    return head;
}

} // namespace

class TestAudioMime : public QObject {
    Q_OBJECT

private slots:
    void sniff_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mime");
        QTest::newRow("wav") << padded("RIFF....WAVE") << u"audio/wav"_s;
        QTest::newRow("id3") << padded("ID3\x04") << u"audio/mpeg"_s;
        // A frame sync also needs the top three bits of the second byte: 0xFB & 0xE0 is 0xE0,
        // while 0x1B & 0xE0 in the next row is 0.
        QTest::newRow("mpeg frame sync") << padded("\xFF\xFB\x90") << u"audio/mpeg"_s;
        QTest::newRow("not a frame sync") << padded("\xFF\x1B\x90") << QString();
        // The length 4 is given because the literal starts with a zero byte, where a plain
        // conversion would stop and yield an empty array.
        QTest::newRow("mp4") << padded(QByteArray("\0\0\0\x20", 4) + "ftypM4A ") << u"audio/mp4"_s;
        QTest::newRow("ogg") << padded("OggS") << u"audio/ogg"_s;
        QTest::newRow("webm") << padded("\x1A\x45\xDF\xA3") << u"audio/webm"_s;
        QTest::newRow("caf") << padded("caff") << u"audio/x-caf"_s;
        QTest::newRow("eleven bytes") << QByteArray("RIFF1234567") << QString();
        QTest::newRow("twelve bytes") << QByteArray("RIFF12345678") << u"audio/wav"_s;
        QTest::newRow("html") << padded("<!DOCTYPE html>") << QString();
    }
    void sniff() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, mime);
        QCOMPARE(AudioMime::sniffAudioMime(bytes), mime);
    }

    void extensions_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mime");
        // The dot, the trailing space and the upper case must not stop the match.
        QTest::newRow("mp3") << u".MP3 "_s << u"audio/mpeg"_s;
        QTest::newRow("wav") << u"wav"_s << u"audio/wav"_s;
        QTest::newRow("oga") << u"oga"_s << u"audio/ogg"_s;
        QTest::newRow("aac") << u"aac"_s << u"audio/aac"_s;
        QTest::newRow("webm") << u"webm"_s << u"audio/webm"_s;
        QTest::newRow("caf") << u"caf"_s << u"audio/x-caf"_s;
        QTest::newRow("m4a") << u"m4a"_s << u"audio/mp4"_s;
        QTest::newRow("unknown") << u"flac"_s << u"audio/mp4"_s;
    }
    void extensions() {
        QFETCH(QString, extension);
        QFETCH(QString, mime);
        QCOMPARE(AudioMime::mimeFromExtension(extension), mime);
    }

    void resolveAndBack() {
        QCOMPARE(AudioMime::resolveAudioMime(padded("OggS"), u"m4a"), u"audio/ogg"_s);
        // Ten bytes are too few to examine; the next case is long enough but matches no signature.
        QCOMPARE(AudioMime::resolveAudioMime(QByteArray(10, 'x'), u"m4a"), u"audio/mp4"_s);
        QCOMPARE(AudioMime::resolveAudioMime(padded("????"), u"mp3"), u"audio/mpeg"_s);
        QCOMPARE(AudioMime::extensionFromAudioMime(u" Audio/MPEG "), u"mp3"_s);
        QCOMPARE(AudioMime::extensionFromAudioMime(u"audio/x-wav"), u"wav"_s);
        QCOMPARE(AudioMime::extensionFromAudioMime(u"audio/opus"), u"ogg"_s);
        QCOMPARE(AudioMime::extensionFromAudioMime(u"audio/aac"), u"aac"_s);
        QCOMPARE(AudioMime::extensionFromAudioMime(u"audio/webm"), u"webm"_s);
        QCOMPARE(AudioMime::extensionFromAudioMime(u"audio/x-caf"), u"caf"_s);
        QCOMPARE(AudioMime::extensionFromAudioMime(u"audio/mp4"), u"m4a"_s);
    }

    void fmtMs() {
        QCOMPARE(AudioMime::fmtMs(75400), ltrIsolate(u"1:15"));
        QCOMPARE(AudioMime::fmtMs(4600), ltrIsolate(u"0:05"));
        // Half a second rounds up: 4500 ms shows 5 s, 4499 ms shows 4 s.
        QCOMPARE(AudioMime::fmtMs(4500), ltrIsolate(u"0:05"));
        QCOMPARE(AudioMime::fmtMs(4499), ltrIsolate(u"0:04"));
        QCOMPARE(AudioMime::fmtMs(600000), ltrIsolate(u"10:00"));
        QCOMPARE(AudioMime::fmtMs(0), ltrIsolate(u"0:00"));
    }
};

QTEST_GUILESS_MAIN(TestAudioMime)
#include "tst_audio_mime.moc"
