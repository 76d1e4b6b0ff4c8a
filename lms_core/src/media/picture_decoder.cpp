#include "media/picture_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace lms {

namespace {

// The header's size first; the pixels only for a picture within the limit.
QImage readChecked(QImageReader& reader, QSize cover) {
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty() || qint64(full.width()) * full.height() > kMaxPicturePixels)
        return {};
    const QSize wanted = coverDecodeSize(full, cover);
    if (wanted != full)
        reader.setScaledSize(wanted);
    return reader.read();
}

} // namespace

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

QSize coverDecodeSize(QSize full, QSize box) {
    if (full.isEmpty() || box.isEmpty())
        return full;
    const double scale = std::max(double(box.width()) / full.width(), double(box.height()) / full.height());
    if (scale >= 1.0)
        return full;
    return QSize(std::max(1, int(std::ceil(full.width() * scale))), std::max(1, int(std::ceil(full.height() * scale))));
}

QImage decodePicture(const QByteArray& bytes, QSize cover) {
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = pictureFormatOf(bytes);
    if (!format.isEmpty()) {
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        QImage image = readChecked(reader, cover);
        // Broken bytes of a known kind: no other reader would do better.
        if (!image.isNull() || reader.error() != QImageReader::UnsupportedFormatError)
            return image;
        buffer.seek(0);
    }
    // Unknown first bytes, or a reader this machine lacks: every reader is asked.
    QImageReader reader(&buffer);
    return readChecked(reader, cover);
}

} // namespace lms
