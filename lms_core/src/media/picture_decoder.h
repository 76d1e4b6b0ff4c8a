#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace lms {

// The most pixels a downloaded picture may have. A few kilobytes of PNG can
// name 5700 × 5700 pixels, 130 MB once decoded; a cover needs far fewer.
inline constexpr qint64 kMaxPicturePixels = 16LL * 1000 * 1000;

// Decodes a downloaded picture (a cover, an avatar). Its format is read from
// its first bytes and only that format's reader is asked: Qt's own detection
// loads every image plugin there is to ask each one, the PDF reader among
// them, several milliseconds on the first picture of a start. Bytes of
// another kind, or of a kind this machine has no reader for, still go
// through Qt's detection. The size in the picture's header is checked before
// anything is decoded: a picture of unknown size or of more than
// kMaxPicturePixels gives a null image. With a valid `cover` (the box it is
// drawn in, in device pixels) a larger picture is decoded just large enough
// to cover that box. A null image when nothing reads the bytes.
QImage decodePicture(const QByteArray& bytes, QSize cover = {});

// The size a picture of `full` pixels is decoded at to cover `box`: `full`
// scaled down, aspect kept, until one side meets the box (never scaled up).
QSize coverDecodeSize(QSize full, QSize box);

// The image format the first bytes announce ("png", "jpeg", "gif", "webp",
// "bmp"), or empty.
QByteArray pictureFormatOf(const QByteArray& bytes);

} // namespace lms
