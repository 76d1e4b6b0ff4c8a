#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace lms {

// What is uploaded as the avatar.
struct OptimizedUploadImage {
    QByteArray bytes;
};

// Shrinks a picked picture before upload: upright, longest side at most 512, baseline JPEG.
class ImageUploadOptimizer {
public:
    ImageUploadOptimizer() = delete;

    static constexpr int maxSide = 512;
    static constexpr int jpegQuality = 82;

    // Bytes that do not decode as a picture are returned unchanged.
    static OptimizedUploadImage optimizeRawBytes(const QByteArray& bytes);

    // Size after the shrink: the longer side becomes maxSide, the other keeps the ratio.
    static QSize targetSize(QSize source);
    // Each target pixel is the mean of the source pixels its box covers.
    static QImage boxResize(const QImage& source, QSize target);
};

} // namespace lms
