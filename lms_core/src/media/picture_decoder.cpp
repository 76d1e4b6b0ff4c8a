#include "media/picture_decoder.h"

#include <QBuffer>
#include <QImageReader>

namespace lms {

QByteArray pictureFormatOf(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QByteArrayLiteral("jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QByteArrayLiteral("webp");
    if (bytes.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    return {};
}

QImage decodePicture(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    const QByteArray format = pictureFormatOf(bytes);
    if (!format.isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        // Broken bytes of a known kind: no other reader would do better.
        if (!image.isNull() || reader.error() != QImageReader::UnsupportedFormatError)
            return image;
    }
    // Unknown first bytes, or a reader this machine lacks: every reader is asked.
    return QImage::fromData(bytes);
}

} // namespace lms
