#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace lms {

// Inclusive byte positions of one answer.
struct ByteSpan {
    qint64 first = 0;
    qint64 last = 0;
    friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

// The span the engine's "range" header asks for, in a stream of `length`
// bytes, at most `maxRange` bytes long: the first "bytes=<first>-<last>" in
// the header (no header or no match: from 0), an open or too distant end cut
// at the stream's end or at `maxRange`. Nothing when it cannot be served
// (416): a start at or past the end, an end before the start, a start of more
// digits than fit. Always 0 <= first <= last < length and
// last - first + 1 <= maxRange when given.
std::optional<ByteSpan> parseRangeRequest(QByteArrayView header, qint64 length, qint64 maxRange);

} // namespace lms
