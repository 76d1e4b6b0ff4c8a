#pragma once

#include <QByteArray>
#include <QImage>

namespace lms {

// Decodes a downloaded picture (a cover, an avatar). Its format is read from
// its first bytes and only that format's reader is asked: Qt's own detection
// loads every image plugin there is to ask each one, the PDF reader among
// them, several milliseconds on the first picture of a start. Bytes of
// another kind, or of a kind this machine has no reader for, still go
// through Qt's detection. A null image when nothing reads them.
QImage decodePicture(const QByteArray& bytes);

// The image format the first bytes announce ("png", "jpeg", "gif", "webp",
// "bmp"), or empty.
QByteArray pictureFormatOf(const QByteArray& bytes);

} // namespace lms
