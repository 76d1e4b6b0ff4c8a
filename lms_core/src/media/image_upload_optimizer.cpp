/*
 * Turns the bytes of a picked picture into a smaller JPEG for upload. optimizeRawBytes decodes
 * them, flattens transparency onto white, asks targetSize for the new dimensions, calls boxResize
 * only if they differ, and encodes the result. Flattening has to come before resizing, because
 * boxResize converts to RGB32 and would drop the alpha. If decoding or encoding fails, the input
 * bytes come back, so the result is not necessarily a JPEG.
 */
#include "media/image_upload_optimizer.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cmath>
#include <vector>

namespace lms {

namespace {

// JPEG has no alpha: transparent parts become white rather than black.
QImage opaqueRgb(const QImage& image) {
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

} // namespace

QSize ImageUploadOptimizer::targetSize(QSize source) {
    const int w = source.width();
    const int h = source.height();
    if (std::max(w, h) <= maxSide)
        return source;
    // 1000x2000 becomes 256x512. The lower limit of 1 keeps very thin pictures from losing a side:
    // 2x4000 would round to a width of 0. Squares take the last return and become 512x512.
    if (h > w)
        return {std::max(1, int(std::lround(double(w) * maxSide / h))), maxSide};
    return {maxSide, std::max(1, int(std::lround(double(h) * maxSide / w)))};
}

QImage ImageUploadOptimizer::boxResize(const QImage& source, QSize target) {
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    const int sw = src.width();
    const int sh = src.height();
    const int tw = target.width();
    const int th = target.height();
    QImage out(target, QImage::Format_RGB32);
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return out;

    // The product is formed in 64 bits so that large sides can't overflow int. Going from 1000 to
    // 512, index 0 covers source pixel 0 and index 1 covers pixels 1 and 2.
    const auto boxStart = [](int i, int from, int to) { return int(qint64(i) * from / to); };
    // A box ends where the next one starts, so shrinking counts each source pixel once. When
    // enlarging, two starts can coincide; the + 1 then keeps the box one pixel wide, and the
    // divisor n never becomes 0.
    const auto boxEnd = [&boxStart](int i, int from, int to) {
        return std::max(boxStart(i + 1, from, to), boxStart(i, from, to) + 1);
    };

    // Red, green and blue sums per source column for the current band of rows. Adding up the rows
    // first means that each target pixel only has to add its columns.
    std::vector<quint64> columns(std::size_t(sw) * 3);
    for (int ty = 0; ty < th; ++ty) {
        const int y0 = boxStart(ty, sh, th);
        const int y1 = std::min(boxEnd(ty, sh, th), sh);
        // The buffer is reused, so the previous band has to be cleared.
        std::fill(columns.begin(), columns.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            for (int x = 0; x < sw; ++x) {
                columns[std::size_t(x) * 3] += quint64(qRed(line[x]));
                columns[std::size_t(x) * 3 + 1] += quint64(qGreen(line[x]));
                columns[std::size_t(x) * 3 + 2] += quint64(qBlue(line[x]));
            }
        }
        auto* outLine = reinterpret_cast<QRgb*>(out.scanLine(ty));
        for (int tx = 0; tx < tw; ++tx) {
            const int x0 = boxStart(tx, sw, tw);
            const int x1 = std::min(boxEnd(tx, sw, tw), sw);
            quint64 r = 0, g = 0, b = 0;
            for (int x = x0; x < x1; ++x) {
                r += columns[std::size_t(x) * 3];
                g += columns[std::size_t(x) * 3 + 1];
                b += columns[std::size_t(x) * 3 + 2];
            }
            // Adding n / 2 before dividing rounds to nearest: a sum of 11 over 4 pixels gives 13 /
            // 4 = 3.
            const quint64 n = quint64(x1 - x0) * quint64(y1 - y0);
            outLine[tx] = qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
        }
    }
    return out;
}

OptimizedUploadImage ImageUploadOptimizer::optimizeRawBytes(const QByteArray& bytes) {
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    reader.setDecideFormatFromContent(true);
    // Applies the stored orientation while reading, so targetSize already sees the upright width
    // and height.
    reader.setAutoTransform(true);
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return {bytes};

    QImage image = opaqueRgb(decoded);
    const QSize target = targetSize(image.size());
    if (target != image.size())
        image = boxResize(image, target);

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(jpegQuality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image))
        return {bytes};
    return {output.data()};
}

} // namespace lms
