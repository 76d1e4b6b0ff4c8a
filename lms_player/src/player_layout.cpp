/*
 * Works out the page's geometry and display texts from the arguments alone, with no stored state,
 * so each result can be recomputed whenever a size or rate changes. Rectangles and points are in
 * the coordinates of the area passed in, with its top-left corner at 0, 0.
 */
#include "player_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lms {

namespace {

struct Slot {
    double x;
    double y;
};

constexpr std::array<Slot, PlayerLayout::kMarkSlotCount> kSlots = {{
    {0.0, 0.0},
    {-0.55, -0.35},
    {0.55, -0.28},
    {-0.45, 0.38},
    {0.5, 0.42},
    {0.0, -0.5},
    {0.0, 0.48},
}};

} // namespace

double PlayerLayout::videoAreaHeight(double available) {
    if (!std::isfinite(available) || available < 0)
        available = 720;
    // The result jumps at 320: 321 gives 281, while 320 gives 262.4. The floor of 240 can exceed
    // what is available, as 200 also gives 240.
    if (available > 320)
        return available - 40;
    return std::max(available * 0.82, 240.0);
}

QRectF PlayerLayout::videoPictureRect(const QSizeF& area, const QSizeF& video) {
    double vw = video.width() > 0 ? video.width() : 32;
    double vh = video.height() > 0 ? video.height() : 18;
    vw = std::clamp(vw, 1.0, 100000.0);
    vh = std::clamp(vh, 1.0, 100000.0);
    if (!(area.width() > 0 && area.height() > 0))
        return QRectF(QPointF(0, 0), area);
    // The smaller ratio fits both sides: an area of 1000 × 600 with a 32 × 18 video scales by
    // 31.25 to 1000 × 562.5, leaving 18.75 above and below.
    const double scale = std::min(area.width() / vw, area.height() / vh);
    const double w = vw * scale;
    const double h = vh * scale;
    return QRectF((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

double PlayerLayout::leakBarTop(const QRectF& picture, double edge) {
    return picture.top() + (picture.height() - kLeakBarHeight) * edge;
}

QPointF PlayerLayout::markPosition(const QSizeF& area, const QSizeF& mark, int slot) {
    // The second modulo brings negative slots into range: -1 becomes 6, and 7 wraps to 0.
    const Slot s = kSlots.at(std::size_t(((slot % kMarkSlotCount) + kMarkSlotCount) % kMarkSlotCount));
    // Maps -1…1 onto the space the mark leaves free: 0 centres it, -0.55 puts it at 22.5 % of the
    // free width.
    return QPointF((area.width() - mark.width()) * (s.x + 1) / 2,
                   (area.height() - mark.height()) * (s.y + 1) / 2);
}

QVariantList PlayerLayout::speedChoices() {
    return {1.0, 1.5, 2.0};
}

QString PlayerLayout::speedLabel(double rate) {
    if (rate == 1.0)
        return QStringLiteral("1x");
    // This format drops trailing zeros, so 2.0 comes out as "2" and needs the ".0" to read "2.0x";
    // 1.5 is already complete.
    QString text = QString::number(rate, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text + QLatin1Char('x');
}

bool PlayerLayout::speedSelected(double chip, double rate) {
    // Within 0.05, with room for the binary form of the two numbers.
    return std::abs(chip - rate) <= 0.05 + 1e-9;
}

QString PlayerLayout::timeText(qint64 ms) {
    const qint64 total = std::max<qint64>(0, ms) / 1000;
    const qint64 h = total / 3600, m = (total % 3600) / 60, s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace lms
