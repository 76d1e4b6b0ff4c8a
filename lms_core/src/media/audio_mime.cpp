/*
 * Maps voice recordings between leading bytes, MIME type and file extension. resolveAudioMime
 * tries the bytes first and turns to the extension only when sniffing gives an empty string. The
 * extension lookup ends in a default, so the resolved type is never empty. extensionFromAudioMime
 * goes the other way, from a type to a file suffix, and no state is kept between calls.
 */
#include "media/audio_mime.h"

#include "text/progress_format.h"

namespace lms {

QString AudioMime::sniffAudioMime(QByteArrayView bytes) {
    // The helpers below do no bounds checks of their own. The furthest test ends at byte 8, so
    // this guard covers them.
    if (bytes.size() < 12)
        return {};
    const auto at = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const auto starts = [&bytes](qsizetype offset, QByteArrayView magic) {
        return bytes.sliced(offset, magic.size()) == magic;
    };
    if (starts(0, "RIFF"))
        return QStringLiteral("audio/wav");
    // An MP3 starts with an ID3 tag or directly with a frame, whose sync is eleven set bits: 0xFF,
    // then the top three bits of the next byte. FF FB passes, since FB & E0 is E0.
    if (starts(0, "ID3") || (at(0) == 0xFF && (at(1) & 0xE0) == 0xE0))
        return QStringLiteral("audio/mpeg");
    // An MP4 box begins with its four-byte size, so the type is at offset 4.
    if (starts(4, "ftyp"))
        return QStringLiteral("audio/mp4");
    if (starts(0, "OggS"))
        return QStringLiteral("audio/ogg");
    if (starts(0, "\x1A\x45\xDF\xA3"))
        return QStringLiteral("audio/webm");
    if (starts(0, "caff"))
        return QStringLiteral("audio/x-caf");
    return {};
}

QString AudioMime::mimeFromExtension(QStringView extension) {
    // Dots, outer spaces and case don't matter: " .MP3 " is compared as "mp3".
    const QString e = extension.toString().remove(u'.').trimmed().toLower();
    if (e == u"mp3")
        return QStringLiteral("audio/mpeg");
    if (e == u"wav")
        return QStringLiteral("audio/wav");
    if (e == u"ogg" || e == u"oga")
        return QStringLiteral("audio/ogg");
    if (e == u"aac")
        return QStringLiteral("audio/aac");
    if (e == u"webm")
        return QStringLiteral("audio/webm");
    if (e == u"caf")
        return QStringLiteral("audio/x-caf");
    return QStringLiteral("audio/mp4");
}

QString AudioMime::resolveAudioMime(QByteArrayView bytes, QStringView fallbackExtension) {
    const QString sniffed = sniffAudioMime(bytes);
    return sniffed.isEmpty() ? mimeFromExtension(fallbackExtension) : sniffed;
}

QString AudioMime::extensionFromAudioMime(QStringView mime) {
    const QString m = mime.trimmed().toString().toLower();
    if (m.contains(u"mpeg") || m.contains(u"mp3"))
        return QStringLiteral("mp3");
    if (m.contains(u"wav") || m.contains(u"wave"))
        return QStringLiteral("wav");
    if (m.contains(u"ogg") || m.contains(u"opus"))
        return QStringLiteral("ogg");
    if (m.contains(u"aac"))
        return QStringLiteral("aac");
    if (m.contains(u"webm"))
        return QStringLiteral("webm");
    if (m.contains(u"caf"))
        return QStringLiteral("caf");
    return QStringLiteral("m4a");
}

QString AudioMime::fmtMs(qint64 milliseconds) {
    return ProgressFormat::clock(roundedDiv(milliseconds, 1000));
}

} // namespace lms
