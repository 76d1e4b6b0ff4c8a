#pragma once

#include <QString>

#include <stdexcept>

namespace lms {

// A program-internal failure with a short English text (a missing secret, a
// malformed answer, a local file that cannot be written). Service failures are
// ApiError instead.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& text) : std::runtime_error(text.toStdString()), _text(text) {}
    QString text() const { return _text; }

private:
    QString _text;
};

} // namespace lms
