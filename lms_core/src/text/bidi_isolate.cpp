/*
 * Puts invisible isolate marks around a left-to-right run, and strips direction controls from a
 * text by testing it unit by unit.
 */
#include "text/bidi_isolate.h"

namespace lms {

QString ltrIsolate(QStringView run) {
    if (run.isEmpty())
        return QString();
    QString out;
    // Room for both marks: a run of 5 units gives 7.
    out.reserve(run.size() + 2);
    out.append(QChar(0x2066));
    out.append(run);
    out.append(QChar(0x2069));
    return out;
}

bool isBidiControl(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString withoutBidiControls(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!isBidiControl(c))
            out.append(c);
    return out;
}

} // namespace lms
