/*
 * Turns an id into ten palette indices and maps those to colours.
 */
#include "leak/leak_color_code.h"

#include <array>

namespace lms {

namespace {

constexpr std::array<QRgb, 16> palette = {
    0x2563EB, 0x16A34A, 0xEAB308, 0xDC2626, 0x7C3AED, 0x0F766E, 0xDB2777, 0x92400E,
    0x0891B2, 0xEA580C, 0x4D7C0F, 0xF472B6, 0x1E3A8A, 0xA3E635, 0x334155, 0xF59E0B,
};

} // namespace

QList<int> LeakColorCode::encodeIndices(qint64 id) {
    const quint64 v = id < 0 ? 0 : quint64(id);
    QList<int> out{14, 1};
    out.reserve(cellCount);
    int sum = 0;
    // Id 300 is 0x12C, giving digits 12, 2, 1, 0, 0, 0, 0 and the check value 15. Ids that differ
    // only above bit 27 share a code.
    for (int i = 0; i < 7; ++i) {
        const int digit = int((v >> (4 * i)) & 0xF);
        out.append(digit);
        sum += digit;
    }
    out.append(sum % 16);
    return out;
}

QList<QColor> LeakColorCode::encodeColors(qint64 id) {
    QList<QColor> colors;
    colors.reserve(cellCount);
    for (const int index : encodeIndices(id))
        colors.append(paletteColor(index));
    return colors;
}

QColor LeakColorCode::paletteColor(int index) {
    // The mask keeps the index within the 16 entries, so 16 wraps to 0.
    return QColor::fromRgb(palette.at(std::size_t(index & 0xF)));
}

} // namespace lms
