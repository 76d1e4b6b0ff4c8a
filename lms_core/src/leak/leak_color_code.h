#pragma once

#include <QColor>
#include <QList>

namespace lms {

// The coloured bar under the watermark that encodes the student's id.
class LeakColorCode {
public:
    LeakColorCode() = delete;

    static constexpr int cellCount = 10;

    // 14, 1, then seven base-16 digits of the id's low 28 bits (least significant first),
    // then their sum mod 16. A negative id encodes as 0.
    static QList<int> encodeIndices(qint64 id);
    static QList<QColor> encodeColors(qint64 id);
    static QColor paletteColor(int index);
};

} // namespace lms
