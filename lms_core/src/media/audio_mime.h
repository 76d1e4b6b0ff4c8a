#pragma once

#include <QByteArrayView>
#include <QString>

namespace lms {

// Audio formats of voice messages: sniffed from the first bytes, or guessed from a file extension.
class AudioMime {
public:
    AudioMime() = delete;

    // "" when the header is not recognised (or shorter than 12 bytes).
    static QString sniffAudioMime(QByteArrayView bytes);
    static QString mimeFromExtension(QStringView extension);
    static QString resolveAudioMime(QByteArrayView bytes, QStringView fallbackExtension);
    static QString extensionFromAudioMime(QStringView mime);
    // M:SS of a length in milliseconds, rounded to the nearest second.
    static QString fmtMs(qint64 milliseconds);
};

} // namespace lms
