#pragma once

#include <QString>
#include <QStringView>

namespace lms {

// The Iranian national code (ten digits with a mod-11 check digit).
class NationalIdInput {
public:
    NationalIdInput() = delete;

    // Digits made ASCII and outer white space trimmed; inner characters are kept.
    static QString digitsOnly(QStringView text);
    static bool isValid(QStringView text);
};

} // namespace lms
