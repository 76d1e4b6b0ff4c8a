/*
 * Feeds pictures built in memory through optimizeRawBytes and inspects what comes out. A fixture
 * is drawn as a QImage, turned into file bytes by encode, optimised, then read back by decode.
 * Together the cases fix the contract: baseline JPEG output, a longest side of at most 512, no
 * enlargement, EXIF rotation applied to the pixels, transparency laid over white, and undecodable
 * input handed back byte for byte.
 */
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>
#include <QtEndian>

#include "media/image_upload_optimizer.h"

using namespace lms;

namespace {

QByteArray encode(const QImage& image, const char* format) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A fixture that cannot be written aborts the run, since an empty array would otherwise pass
    // for undecodable input and mislead the checks.
    if (!writer.write(image))
        qFatal("could not encode the fixture");
    return buffer.data();
}

QImage decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Pixels come back as stored, so an orientation tag left in a file cannot make an unturned
    // picture look upright.
    reader.setAutoTransform(false);
    return reader.read();
}

// An EXIF block holding only an orientation tag, inserted right after the JPEG start marker.
QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation) {
    // Lengths are passed with these literals because they contain zero bytes, which would
    // otherwise cut them short.
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);               // big endian, first directory at offset 8
    tiff.append(QByteArray("\0\x01", 2));                   // one entry
    tiff.append(QByteArray("\x01\x12\0\x03\0\0\0\x01", 8)); // orientation, SHORT, count 1
    // A SHORT fills the first two bytes of the four-byte value field and the rest is padding:
    // orientation 6 gives 00 06 00 00.
    tiff.append(char(orientation >> 8)).append(char(orientation & 0xFF)).append(QByteArray(2, '\0'));
    tiff.append(QByteArray(4, '\0')); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload give
    // 34.
    const quint16 length = quint16(payload.size() + 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// FF C0 opens a baseline frame and FF C2 a progressive one. Compressed scan data puts a zero after
// an FF byte, so neither pair can arise there.
bool isBaselineJpeg(const QByteArray& bytes) {
    return bytes.startsWith("\xFF\xD8") && bytes.contains("\xFF\xC0") && !bytes.contains("\xFF\xC2");
}

} // namespace

class TestImageUploadOptimizer : public QObject {
    Q_OBJECT

private slots:
    void sizes_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        // The longer side becomes 512 and the other follows in proportion: 3000 * 512 / 4000 =
        // 384.
        QTest::newRow("landscape photo") << QSize(4000, 3000) << QSize(512, 384);
        QTest::newRow("portrait photo") << QSize(3000, 4000) << QSize(384, 512);
        QTest::newRow("square") << QSize(1000, 1000) << QSize(512, 512);
        QTest::newRow("small kept") << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("exactly 512") << QSize(512, 100) << QSize(512, 100);
        // In proportion the height would be 2 * 512 / 5000, about 0.2, so it is held at 1 to keep
        // the picture from vanishing.
        QTest::newRow("thin strip") << QSize(5000, 2) << QSize(512, 1);
    }
    void sizes() {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QCOMPARE(ImageUploadOptimizer::targetSize(source), target);
        // The same on a real picture of that size: re-encoded as baseline JPEG at the target size.
        QImage picture(source, QImage::Format_RGB32);
        // A new QImage has undefined pixels until it is filled.
        picture.fill(QColor(40, 90, 160));
        const QByteArray out = ImageUploadOptimizer::optimizeRawBytes(encode(picture, "png")).bytes;
        QVERIFY(isBaselineJpeg(out));
        QCOMPARE(decode(out).size(), target);
    }

    void largePhotoShrinksToJpeg() {
        QImage photo(1600, 1200, QImage::Format_RGB32);
        photo.fill(QColor(200, 100, 50));
        const QByteArray out = ImageUploadOptimizer::optimizeRawBytes(encode(photo, "png")).bytes;
        QVERIFY(isBaselineJpeg(out));
        const QImage result = decode(out);
        QCOMPARE(result.size(), QSize(512, 384));
        const QColor c = result.pixelColor(256, 192);
        // JPEG is lossy, so the colour may drift by a few steps even on a flat picture.
        QVERIFY(qAbs(c.red() - 200) <= 3 && qAbs(c.green() - 100) <= 3 && qAbs(c.blue() - 50) <= 3);
    }

    void smallPictureIsReencoded() {
        QImage small(300, 200, QImage::Format_RGB32);
        small.fill(Qt::darkGreen);
        const QByteArray out = ImageUploadOptimizer::optimizeRawBytes(encode(small, "bmp")).bytes;
        QVERIFY(isBaselineJpeg(out));
        QCOMPARE(decode(out).size(), QSize(300, 200));
    }

    void exifRotatedPhotoIsUploadedUpright() {
        // Stored landscape, red on the left, blue on the right; orientation 6 turns it
        // a quarter clockwise, so upright it is portrait with red on top.
        QImage stored(800, 400, QImage::Format_RGB32);
        // Blue covers everything first; the loop then paints columns 0 to 399 red.
        stored.fill(Qt::blue);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                stored.setPixelColor(x, y, Qt::red);
        const QByteArray rotated = withExifOrientation(encode(stored, "jpeg"), 6);
        QCOMPARE(decode(rotated).size(), QSize(800, 400)); // the fixture really carries the tag
        const QByteArray out = ImageUploadOptimizer::optimizeRawBytes(rotated).bytes;
        QVERIFY(!out.contains("Exif")); // upright pixels, no tag left to turn them again
        QBuffer buffer;
        buffer.setData(out);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(QImageReader(&buffer).transformation(), QImageIOHandler::TransformationNone);
        const QImage result = decode(out);
        // Upright the picture is 400 x 800, and scaling by 512 / 800 = 0.64 gives 256 x 512.
        QCOMPARE(result.size(), QSize(256, 512));
        // The colours meet at row 256, so rows 100 and 400 lie well clear of any blending at the
        // seam.
        QVERIFY(result.pixelColor(128, 100).red() > 200 && result.pixelColor(128, 100).blue() < 60);
        QVERIFY(result.pixelColor(128, 400).blue() > 200 && result.pixelColor(128, 400).red() < 60);
    }

    void transparencyBecomesWhite() {
        QImage clear(20, 20, QImage::Format_ARGB32);
        // Transparent here is black with zero alpha, so merely dropping the alpha channel would
        // give a black picture.
        clear.fill(Qt::transparent);
        const QImage result = decode(ImageUploadOptimizer::optimizeRawBytes(encode(clear, "png")).bytes);
        QVERIFY(result.pixelColor(10, 10).lightness() > 245);
    }

    void undecodableBytesPassUnchanged_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage") << QByteArray("this is not a picture at all, just text");
        QTest::newRow("empty") << QByteArray();
        // Sixteen bytes hold the 8-byte signature, the chunk length and the chunk name: enough to
        // be recognised as PNG, but without the picture size.
        QTest::newRow("truncated png") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    }
    void undecodableBytesPassUnchanged() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(ImageUploadOptimizer::optimizeRawBytes(bytes).bytes, bytes);
    }

    void boxAverageMixesEveryCoveredPixel() {
        // Black and white columns: each 2x2 box holds two of each, so every result pixel is mid grey.
        QImage stripes(1024, 4, QImage::Format_RGB32);
        for (int x = 0; x < 1024; ++x)
            for (int y = 0; y < 4; ++y)
                stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        // Two white pixels in a box of four give 510 / 4 = 127.5, which must round up to 128;
        // truncation would give 127.
        const QImage result = ImageUploadOptimizer::boxResize(stripes, QSize(512, 2));
        for (int x = 0; x < 512; x += 37)
            QCOMPARE(qRed(result.pixel(x, 1)), 128);
    }
};

QTEST_MAIN(TestImageUploadOptimizer)
#include "tst_image_upload_optimizer.moc"
