#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace lms {

// Persian (U+06F0..U+06F9) and Arabic-Indic (U+0660..U+0669) digits to ASCII.
class AsciiDigits {
public:
    AsciiDigits() = delete;

    // Replaces each Persian or Arabic-Indic digit by the ASCII digit of the same value.
    static QString convert(QStringView text);
    // convert(), then drops everything that is not an ASCII digit.
    static QString digitsOnly(QStringView text);
    // digitsOnly() read as a decimal number; nothing for an empty run or one too large for 64 bits.
    static std::optional<qint64> parseInt(QStringView text);

    // Value 0..9 of an ASCII, Persian or Arabic-Indic digit; -1 otherwise.
    static int digitValue(char16_t c);
};

// What a digits-only text field holds after an edit: the whole text filtered, caret at the end.
struct DigitFieldEdit {
    QString text;
    int cursorPosition = 0;
};

class AsciiDigitFormatter {
public:
    AsciiDigitFormatter() = delete;

    // The previous value is deliberately not consulted: a paste is filtered as a whole.
    static DigitFieldEdit filter(QStringView newText);
};

} // namespace lms
