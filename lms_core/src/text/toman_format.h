#pragma once

#include <QString>

namespace lms {

class TomanFormat {
public:
    TomanFormat() = delete;

    // ASCII digits with "," between groups of three; a negative amount keeps "-" in front.
    static QString grouped(qint64 amount);
    // grouped() in a left-to-right isolate, followed by " تومان".
    static QString labeled(qint64 amount);
};

} // namespace lms
