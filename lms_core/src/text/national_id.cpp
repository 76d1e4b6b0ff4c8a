/*
 * Normalises the digits, then accepts exactly ten of them, not all alike, whose last one agrees
 * with a weighted sum of the other nine.
 */
#include "text/national_id.h"

#include "text/ascii_digits.h"

namespace lms {

QString NationalIdInput::digitsOnly(QStringView text) {
    return AsciiDigits::convert(text).trimmed();
}

bool NationalIdInput::isValid(QStringView text) {
    const QString d = digitsOnly(text);
    if (d.size() != 10)
        return false;
    for (const QChar ch : d) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    // Repeated digits would pass the checksum: all 1s give 54 % 11 = 10, and 11 - 10 is 1 again.
    if (d.count(d.at(0)) == 10)
        return false;
    int s = 0;
    for (int i = 0; i < 9; ++i)
        s += (d.at(i).unicode() - u'0') * (10 - i);
    // Weights run from 10 down to 2. The digits 123456789 sum to 210, which leaves 1, so the last
    // digit must be 1; a remainder of 5 would need 6.
    const int r = s % 11;
    const int last = d.at(9).unicode() - u'0';
    return r < 2 ? last == r : last == 11 - r;
}

} // namespace lms
