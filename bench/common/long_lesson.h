#pragma once

// The demo's lesson of real size (ten minutes of 720p, about 124 MB: far more
// than the proxy answers at once or keeps), which the player benchmarks
// measure beside their own clips. The set-up makes it under the media folder,
// and the demo data plays it as this lesson of course 1.
#include <QDir>
#include <QFileInfo>
#include <QString>

#include "test_env.h"

namespace lms::bench {

constexpr qint64 kLongLessonCourseId = 1;
constexpr qint64 kLongLessonId = 141;

inline QString longLessonFile() {
    return QStringLiteral("lesson-long.ts");
}

// The service's unsigned development route for a file under videos/ (loopback only).
inline QString devMediaUrl(const QString& baseUrl, const QString& file) {
    return baseUrl + QStringLiteral("/__dev/media/") + file;
}

// Its size in bytes; a missing file stops the benchmark (./dev bench makes it).
inline qint64 longLessonSize() {
    const QString path =
        QDir(lms::test::devDir()).filePath(QStringLiteral("media/videos/") + longLessonFile());
    const qint64 size = QFileInfo(path).size();
    if (size <= 0)
        qFatal("no long lesson at %s", qPrintable(path));
    return size;
}

} // namespace lms::bench
