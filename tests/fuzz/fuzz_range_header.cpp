// libFuzzer target: the stream proxy's range header. Input: the stream length
// (8 bytes), the largest answer (8 bytes), then the header. A span given back
// must lie inside the stream and fit the largest answer.
#include "range_request.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16)
        return 0;
    qint64 length = 0;
    qint64 maxRange = 0;
    std::memcpy(&length, data, 8);
    std::memcpy(&maxRange, data + 8, 8);
    const QByteArrayView header(reinterpret_cast<const char*>(data + 16), qsizetype(size - 16));
    const std::optional<lms::ByteSpan> span = lms::parseRangeRequest(header, length, maxRange);
    if (!span)
        return 0;
    if (!(0 <= span->first && span->first <= span->last && span->last < length))
        std::abort();
    if (span->last - span->first >= maxRange) // last - first + 1 > maxRange, without overflow
        std::abort();
    return 0;
}
