#include "text/toman_format.h"

#include "text/bidi_isolate.h"

namespace lms {

QString TomanFormat::grouped(qint64 amount) {
    // Work on the magnitude as unsigned so the most negative value does not overflow.
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (amount < 0)
        out.append(u'-');
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(u',');
        out.append(digits.at(i));
    }
    return out;
}

QString TomanFormat::labeled(qint64 amount) {
    return ltrIsolate(grouped(amount)) + QStringLiteral(" تومان");
}

} // namespace lms
