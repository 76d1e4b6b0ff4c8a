// libFuzzer target: the HTTP/1.1 readers on any bytes in any split. They never
// take more than given, never decode past the cap, and a split never changes
// what a whole feed reads.
#include "http/http_message.h"

#include <cstdint>
#include <cstdlib>

using namespace lms::http;

namespace {

// What one run over the wire produced, in a form that can be compared between a whole feed and a
// split feed.
struct Read {
    QList<QByteArray> messages; // per finished message: method/status, target, body
    Error error = Error::None;
    bool done = false;
    qsizetype consumed = 0;
};

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Piece lengths from a small generator seeded by the input.
struct Splitter {
    uint32_t state;
    // Steps run from 1 to 23 and are then cut to what is left, so with left above zero the caller
    // always moves on. From state 0 the state becomes 12345, whose upper half is 0, giving a piece
    // of 1 byte; the next piece is 3.
    qsizetype next(qsizetype left) {
        state = state * 1103515245u + 12345u;
        const qsizetype step = qsizetype((state >> 16) % 23) + 1;
        return std::min(step, left);
    }
};

// A null split offers all remaining bytes in one feed. Body bytes arrive through the callback, so
// the cap is checked on what was really handed over.
Read readResponse(const QByteArray& method, const QByteArray& wire, const Limits& limits, Splitter* split) {
    Read out;
    QByteArray body;
    ResponseReader reader(method, limits, [&body](const char* data, qsizetype size) {
        body.append(data, size);
        return true;
    });
    qsizetype pos = 0;
    while (pos < wire.size()) {
        const qsizetype given = split ? split->next(wire.size() - pos) : wire.size() - pos;
        const qsizetype taken = reader.feed(wire.constData() + pos, given);
        check(taken >= 0 && taken <= given);
        check(body.size() <= limits.maxBody);
        pos += taken;
        // A short take ends the reading: pos would not move if the reader kept taking nothing, and
        // the loop would never finish.
        if (taken < given)
            break;
    }
    reader.finish();
    check(body.size() <= limits.maxBody);
    out.done = reader.done();
    out.error = reader.error();
    out.consumed = pos;
    check(!(out.done && out.error != Error::None));
    // A partial body is left out of messages, so an unfinished response is compared by done and
    // error alone.
    if (out.done)
        out.messages.append(QByteArray::number(reader.head().status) + ' ' + body);
    return out;
}

// The way a server reads a connection: one request after another.
Read readRequests(const QByteArray& wire, const Limits& limits, Splitter* split) {
    Read out;
    RequestReader reader(limits);
    QByteArray buffer;
    qsizetype pos = 0;
    while (pos < wire.size() && reader.error() == Error::None) {
        const qsizetype given = split ? split->next(wire.size() - pos) : wire.size() - pos;
        buffer.append(wire.constData() + pos, given);
        pos += given;
        // One piece may hold the end of one request and several more, so the rest is fed again
        // after each finished request.
        while (!buffer.isEmpty()) {
            const qsizetype taken = reader.feed(buffer);
            check(taken >= 0 && taken <= buffer.size());
            check(reader.body().size() <= limits.maxBody);
            buffer.remove(0, taken);
            // Counts bytes taken rather than pos, which also covers bytes still waiting in buffer.
            out.consumed += taken;
            // Untaken bytes stay in buffer and are joined by the next piece.
            if (!reader.done())
                break;
            out.messages.append(reader.head().method + ' ' + reader.head().target + ' ' + reader.body());
            // Comes after the copy into messages, since the reader is reused for the next request.
            reader.reset();
        }
    }
    reader.finish();
    out.error = reader.error();
    return out;
}

} // namespace

// Byte 0 picks requests (odd) or a response (even), byte 1 the method, byte 2 the split seed; the
// rest is the wire. Each input is read twice, whole and in pieces, and the results must agree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    Limits limits;
    limits.maxHead = 512;
    limits.maxFields = 12;
    limits.maxBody = 1024;
    static const char* const methods[] = {"GET", "HEAD", "POST"};
    const QByteArray method = methods[data[1] % 3];
    Splitter split{uint32_t(data[2]) * 2654435761u};
    const QByteArray wire(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    if (data[0] & 1) {
        const Read whole = readRequests(wire, limits, nullptr);
        const Read pieces = readRequests(wire, limits, &split);
        check(whole.messages == pieces.messages);
        check(whole.error == pieces.error);
        check(whole.consumed == pieces.consumed);
    } else {
        const Read whole = readResponse(method, wire, limits, nullptr);
        const Read pieces = readResponse(method, wire, limits, &split);
        check(whole.done == pieces.done);
        check(whole.error == pieces.error);
        check(whole.messages == pieces.messages);
        // The byte count has to match only for a finished response; otherwise where reading
        // stopped may depend on the split.
        if (whole.done)
            check(whole.consumed == pieces.consumed);
    }
    return 0;
}
