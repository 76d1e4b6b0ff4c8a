/*
 * Wraps a non-empty run in two invisible characters, making it two UTF-16 units longer.
 */
#include "text/bidi_isolate.h"

namespace lms {

QString ltrIsolate(QStringView run) {
    if (run.isEmpty())
        return QString();
    QString out;
    out.reserve(run.size() + 2);
    out.append(QChar(0x2066));
    out.append(run);
    out.append(QChar(0x2069));
    return out;
}

} // namespace lms
