/*
 * Feeds decodePicture byte arrays built in memory, from plain text and cut-off headers to whole
 * pictures, and checks the image that comes back. One table pairs bytes with the format they
 * announce and the size they decode to, the other a picture size and a cover box with the
 * resulting size. In both, an invalid QSize in the last column means the image must be null.
 */
#include <QBuffer>
#include <QImageWriter>
#include <QTest>

#include "media/picture_decoder.h"

using namespace lms;

namespace {

QImage fixture() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

QByteArray encode(const char* format) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // qFatal ends the whole run, so a missing image writer is not mistaken for a decoding failure.
    if (!writer.write(fixture()))
        qFatal("could not encode the fixture");
    return buffer.data();
}

// A one-colour PNG of `size` pixels: a few kilobytes whatever its size.
QByteArray blankPng(QSize size) {
    // One bit per pixel keeps the source small: 4000 × 4000 takes 2 MB here, against 64 MB at 32
    // bits.
    QImage image(size, QImage::Format_Mono);
    image.fill(1);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        qFatal("could not encode the blank picture");
    return buffer.data();
}

// A 1x1 red GIF (no GIF writer here).
const QByteArray kGif = QByteArray::fromHex("47494638396101000100800000ff000000000021f90400000000002c00000000010001000002024401003b");

} // namespace

class TestPictureDecoder : public QObject {
    Q_OBJECT
private slots:
    void decodes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format"); // what the first bytes announce
        QTest::addColumn<QSize>("size");        // invalid: nothing decodes
        QTest::newRow("text") << QByteArray("not a picture at all") << QByteArray() << QSize();
        QTest::newRow("empty") << QByteArray() << QByteArray() << QSize();
        // The length is given because the bytes hold NULs: without it the array would end after
        // the 8 signature bytes.
        QTest::newRow("png head only") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) << QByteArray("png") << QSize();
        QTest::newRow("jpeg head only") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10) << QByteArray("jpeg") << QSize();
        // Not announced by its first bytes: Qt's detection still reads it.
        QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3\" height=\"2\">"
                                           "<rect width=\"3\" height=\"2\" fill=\"red\"/></svg>")
                             << QByteArray() << QSize(3, 2);
        QTest::newRow("png") << encode("png") << QByteArray("png") << QSize(6, 4);
        QTest::newRow("jpeg") << encode("jpeg") << QByteArray("jpeg") << QSize(6, 4);
        QTest::newRow("bmp") << encode("bmp") << QByteArray("bmp") << QSize(6, 4);
        QTest::newRow("gif") << kGif << QByteArray("gif") << QSize(1, 1);
    }

    // The header's size decides before any pixel is decoded: over the limit
    // gives nothing (and costs no memory); within it, a cover box smaller
    // than the picture gives a picture just large enough to cover it.
    void pixelLimitAndCoverSize_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<QSize>("decoded"); // invalid: refused
        QTest::newRow("huge, 6000 square") << QSize(6000, 6000) << QSize() << QSize();
        QTest::newRow("huge, drawn small") << QSize(5700, 5700) << QSize(300, 170) << QSize();
        // 16,004,000 pixels, against the 16,000,000 accepted in the next row.
        QTest::newRow("one pixel over") << QSize(4000, 4001) << QSize() << QSize();
        QTest::newRow("at the limit") << QSize(4000, 4000) << QSize() << QSize(4000, 4000);
        QTest::newRow("wide strip") << QSize(100000, 200) << QSize() << QSize();
        // The larger of the two ratios wins: max(300/1200, 100/900) = 1/4, so 1200 × 900 becomes
        // 300 × 225.
        QTest::newRow("covered by width") << QSize(1200, 900) << QSize(300, 100) << QSize(300, 225);
        // Here the height decides: max(200/1200, 150/300) = 1/2, giving 600 × 150.
        QTest::newRow("covered by height") << QSize(1200, 300) << QSize(200, 150) << QSize(600, 150);
        QTest::newRow("box larger: not scaled up") << QSize(480, 270) << QSize(960, 540) << QSize(480, 270);
        QTest::newRow("unknown box: full size") << QSize(480, 270) << QSize(0, 0) << QSize(480, 270);
    }
    void pixelLimitAndCoverSize() {
        QFETCH(QSize, picture);
        QFETCH(QSize, cover);
        QFETCH(QSize, decoded);
        const QByteArray bytes = blankPng(picture);
        const QImage image = decodePicture(bytes, cover);
        QCOMPARE(image.isNull(), !decoded.isValid());
        if (decoded.isValid()) {
            QCOMPARE(image.size(), decoded);
            // The computed size must agree with the size really decoded; refused pictures are left
            // out, as they have no image to compare.
            QCOMPARE(coverDecodeSize(picture, cover), decoded);
        }
    }
    void decodes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QCOMPARE(pictureFormatOf(bytes), format);
        const QImage image = decodePicture(bytes);
        QCOMPARE(image.isNull(), !size.isValid());
        if (size.isValid()) {
            QCOMPARE(image.size(), size);
            const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
            // Thresholds rather than equality, since JPEG is lossy: the fixture has red 200 and
            // green 40, the SVG and GIF rows pure red.
            QVERIFY2(centre.red() > 180 && centre.green() < 80, qPrintable(centre.name()));
        }
    }
};

QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "tst_picture_decoder.moc"
