/*
 * Each conversion rests on digitValue(), which maps a UTF-16 unit from three contiguous ranges to
 * 0..9, or to -1. convert() keeps the length and the other characters, while digitsOnly() and
 * parseInt() skip whatever is no digit. The formatter builds its field edit from digitsOnly().
 */
#include "text/ascii_digits.h"

#include <limits>

namespace lms {

int AsciiDigits::digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= 0x06F0 && c <= 0x06F9)
        return c - 0x06F0;
    if (c >= 0x0660 && c <= 0x0669)
        return c - 0x0660;
    return -1;
}

QString AsciiDigits::convert(QStringView text) {
    // All digits are BMP code points, so code units can be mapped one by one and
    // surrogate pairs pass through untouched.
    QString out(text.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Both non-ASCII ranges start at U+0660 or later, so lower units skip the lookup and are
        // copied, ASCII digits included.
        const int v = (c >= 0x0660) ? digitValue(c) : -1;
        dst[i] = v >= 0 ? QChar(char16_t(u'0' + v)) : QChar(c);
    }
    return out;
}

QString AsciiDigits::digitsOnly(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const int v = digitValue(ch.unicode());
        if (v >= 0)
            out.append(QChar(char16_t(u'0' + v)));
    }
    return out;
}

std::optional<qint64> AsciiDigits::parseInt(QStringView text) {
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    bool any = false;
    quint64 value = 0;
    for (const QChar ch : text) {
        const int v = digitValue(ch.unicode());
        // Signs and separators are passed over, so "-1,250" reads as 1250.
        if (v < 0)
            continue;
        any = true;
        // Tested before multiplying, so the value never exceeds the limit. After
        // 922337203685477580 a 7 still fits, while an 8 gives nothing.
        if (value > (limit - quint64(v)) / 10)
            return std::nullopt;
        value = value * 10 + quint64(v);
    }
    if (!any)
        return std::nullopt;
    return qint64(value);
}

DigitFieldEdit AsciiDigitFormatter::filter(QStringView newText) {
    DigitFieldEdit edit;
    edit.text = AsciiDigits::digitsOnly(newText);
    edit.cursorPosition = int(edit.text.size());
    return edit;
}

} // namespace lms
