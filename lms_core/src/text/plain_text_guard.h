#pragma once

#include <QString>
#include <QStringView>

namespace lms {

// Cleans free text typed for support tickets: no markup, links or code-like tokens.
class PlainTextGuard {
public:
    PlainTextGuard() = delete;

    static constexpr int defaultMaxLength = 5000;

    // Lengths are UTF-16 code units, as text fields count them.
    static QString sanitize(QStringView text, int maxLength = defaultMaxLength);
};

} // namespace lms
