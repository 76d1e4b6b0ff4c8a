/*
 * Turns a range header into a span of bytes by taking the start, computing the furthest end
 * allowed from there, and then cutting the requested end to fit. It keeps no state between calls.
 */
#include "range_request.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace lms {

std::optional<ByteSpan> parseRangeRequest(QByteArrayView header, qint64 length, qint64 maxRange) {
    if (length < 1 || maxRange < 1)
        return std::nullopt;
    static const QRegularExpression rangePattern(QStringLiteral("bytes=(\\d+)-(\\d*)"));
    const auto match = rangePattern.match(QString::fromLatin1(header));
    bool firstOk = true;
    const qint64 first = match.hasMatch() ? match.captured(1).toLongLong(&firstOk) : 0;
    if (!firstOk || first < 0 || first >= length)
        return std::nullopt;
    // Written so that a start near the largest length cannot overflow.
    const qint64 cap = length - 1 - first < maxRange - 1 ? length - 1 : first + (maxRange - 1);
    // With length 1000 and maxRange 100, "bytes=950-" gives 950–999, "bytes=0-499" is cut to 0–99,
    // and "bytes=5-2" gives nothing.
    qint64 last = cap;
    if (match.hasMatch() && !match.captured(2).isEmpty()) {
        bool lastOk = true;
        last = match.captured(2).toLongLong(&lastOk);
        if (!lastOk) // more digits than fit: beyond any stream
            last = length - 1;
    }
    last = std::min(last, length - 1);
    if (last >= first && last - first >= maxRange)
        last = cap;
    if (last < first)
        return std::nullopt;
    return ByteSpan{first, last};
}

} // namespace lms
