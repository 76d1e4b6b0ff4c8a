/*
 * Drives the response and request readers with literal wire bytes and checks what they report,
 * then feeds the head writers' output back into those readers. The table-driven cases hand one
 * byte stream over whole and again cut into pieces, so a result that depends on where a socket
 * splits the data shows up as a failure. Response cases pass through readResponse, which gathers
 * the reader's final state and sunk bytes into an Outcome; request cases hold a RequestReader
 * directly, because it keeps its own body. Both rely on feedPieces to stop where the reader stops,
 * and the offset it returns shows where one message ends and the next begins. A reader is built
 * afresh for each split, and only the pipelining test reuses one, through reset().
 */
#include "http/http_message.h"

#include <QtTest>

using namespace lms::http;

// Lets QTest keep an Error in a table column and QFETCH read it back. The macro has to stand at
// global scope, before the first addColumn<Error>.
Q_DECLARE_METATYPE(lms::http::Error)

namespace lms::http {
// Failure messages name the error.
char* toString(Error error) {
    // QCOMPARE finds this overload by argument-dependent lookup, so it must live in the namespace
    // of Error. QTest releases the returned text with delete[], which is why it is a qstrdup copy
    // and not the pointer from errorText.
    return qstrdup(errorText(error));
}
} // namespace lms::http

namespace {

// What a reader made of a byte stream.
struct Outcome {
    bool done = false;
    Error error = Error::None;
    // Stays 0 when the reader never completed a final head.
    int status = 0;
    QByteArray body;
    // Offset in the wire of the first byte the reader left alone.
    qsizetype consumed = 0;
};

// Feeds `wire` in pieces ending at the given offsets (and the rest), the way
// a socket hands them over; stops once the reader takes less than it is given.
template <typename Reader>
qsizetype feedPieces(Reader& reader, const QByteArray& wire, const QList<qsizetype>& cuts) {
    // The cuts must ascend. With cuts {3, 8} on 20 bytes the reader is fed 0-3, 3-8 and 8-20;
    // appending the full size is what delivers the last piece.
    qsizetype pos = 0;
    QList<qsizetype> ends = cuts;
    ends.append(wire.size());
    for (const qsizetype end : ends) {
        // Skips cuts that would make an empty piece, such as 0, a repeated offset or the end of an
        // empty wire.
        if (end <= pos)
            continue;
        const qsizetype taken = reader.feed(wire.constData() + pos, end - pos);
        // A count outside the piece would put the next pointer outside the wire, so the run ends
        // here. QVERIFY is no use in this place: it returns without a value, and this function has
        // to return one.
        if (taken < 0 || taken > end - pos)
            qFatal("reader took more than it was given");
        pos += taken;
        if (pos < end) // finished or failed: the rest is not its own
            break;
    }
    return pos;
}

Outcome readResponse(const QByteArray& method, const QByteArray& wire, const QList<qsizetype>& cuts,
                     bool closed, const Limits& limits = {}) {
    Outcome out;
    // The sink writes into out by reference, so out is declared before the reader. It accepts
    // everything, so no outcome from this helper is a SinkRefused.
    ResponseReader reader(method, limits, [&out](const char* data, qsizetype size) {
        out.body.append(data, size);
        return true;
    });
    out.consumed = feedPieces(reader, wire, cuts);
    // finish() is called even if the reader has already failed. The row "until close over the cap"
    // depends on this: its BodyTooLarge must not turn into Truncated or into success.
    if (closed)
        reader.finish();
    out.done = reader.done();
    out.error = reader.error();
    out.status = reader.headDone() ? reader.head().status : 0;
    return out;
}

// For size 4 this gives {1, 2, 3}, and feedPieces adds the 4. Sizes 0 and 1 give no cuts, which is
// the same as feeding the wire whole.
QList<qsizetype> everyByte(qsizetype size) {
    QList<qsizetype> cuts;
    for (qsizetype i = 1; i < size; ++i)
        cuts.append(i);
    return cuts;
}

// Each line takes 8 bytes plus the digits of its number, so callers can choose which limit they
// hit: 129 fields are only 1309 bytes but one over maxFields, while 7000 fields come to 82890
// bytes, beyond the 64 KiB of maxHead.
QByteArray manyFields(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "X-F" + QByteArray::number(i) + ": v\r\n";
    return out;
}

} // namespace

// QTest runs each private slot as a test and calls the slot of the same name ending in _data first
// to fill its table. The class has no members, so no state passes from one test to another.
class TestHttpMessage : public QObject {
    Q_OBJECT
private slots:
    // Every well-formed answer reads the same whatever the split, and the
    // reader stops at the end of the message (the trailing bytes are not its own).
    void responseAtEveryBoundary_data() {
        // Values in a row must follow the column order and match the column types exactly. A bare
        // string literal would be stored as a QString, hence the explicit QByteArray around each
        // one.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("closed"); // the peer closes right after the message
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("content-length") << QByteArray("GET")
                                        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                                        << false << 200 << QByteArray("hello");
        // Three mentions of the length, over two fields and one list, in different letter case.
        // They all say 3, so they count as one length.
        QTest::newRow("repeated equal content-length")
            << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length: 3, 3\r\n\r\nabc")
            << false << 200 << QByteArray("abc");
        // The sizes 5, 1 and 6 add up to the 12 bytes of "hello world!"; the middle chunk is a
        // single space, which must not be trimmed as if it were line padding.
        QTest::newRow("chunked") << QByteArray("GET")
                                 << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "5\r\nhello\r\n1\r\n \r\n6\r\nworld!\r\n0\r\n\r\n")
                                 << false << 200 << QByteArray("hello world!");
        // Sizes are hex in either case: A is 10 and b is 11, giving 21 body bytes. Extensions, the
        // space before the semicolon and the trailers are consumed but do not reach the body. The
        // last coding, chunked, sets the framing; gzip is not undone, so the expected body is the
        // chunk data as sent.
        QTest::newRow("chunked, extensions and trailers")
            << QByteArray("GET")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                          "A;name=value;other\r\n0123456789\r\n"
                          "b ; q=\"x\"\r\nabcdefghijk\r\n"
                          "0;last\r\nExpires: never\r\nX-Sum: 1\r\n\r\n")
            << false << 200 << QByteArray("0123456789abcdefghijk");
        // A lone LF ends a line here, after a size, after chunk data and at the end. A lone CR
        // does not: see "chunk size line without LF" among the failures.
        QTest::newRow("chunked, bare line ends") << QByteArray("GET")
                                                 << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                               "3\nabc\n0\n\n")
                                                 << false << 200 << QByteArray("abc");
        // Taking the length of 100 would leave the reader waiting for bytes that belong to later
        // messages. The same pair of fields in a request is an error, as requestFailures shows.
        QTest::newRow("transfer-encoding beats content-length")
            << QByteArray("GET")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n")
            << false << 200 << QByteArray("ok");
        // Neither a length nor chunks mark the end, so only finish() can complete this body. That
        // is why closed is true and no following message is appended.
        QTest::newRow("read until close") << QByteArray("GET")
                                          << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it")
                                          << true << 200 << QByteArray("all of it");
        QTest::newRow("http/1.0 until close") << QByteArray("GET") << QByteArray("HTTP/1.0 200 OK\r\n\r\nold")
                                              << true << 200 << QByteArray("old");
        // Two interim heads come before the real answer. The reported status must be 201, yet the
        // consumed count covers all three heads.
        QTest::newRow("100 continue, then 200")
            << QByteArray("POST")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                          "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}")
            << false << 201 << QByteArray("{}");
        // The length of 10 describes nothing that follows. If the reader believed it, it would
        // swallow the start of the next response as a body. The 304 and HEAD rows test the same
        // rule with other causes.
        QTest::newRow("204 has no body") << QByteArray("DELETE")
                                         << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n")
                                         << false << 204 << QByteArray();
        QTest::newRow("304 has no body")
            << QByteArray("GET") << QByteArray("HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n")
            << false << 304 << QByteArray();
        QTest::newRow("HEAD has no body") << QByteArray("HEAD")
                                          << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n")
                                          << false << 200 << QByteArray();
        // The status line may end right after the code, without even the space that comes before a
        // reason.
        QTest::newRow("empty reason, zero length") << QByteArray("GET")
                                                   << QByteArray("HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n")
                                                   << false << 404 << QByteArray();
    }
    void responseAtEveryBoundary() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, message);
        QFETCH(bool, closed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        // Bytes after a framed message belong to the next one.
        const QByteArray wire = closed ? message : message + "HTTP/1.1 500 Next\r\n\r\n";
        // Starts with the wire in one piece and then one byte at a time; the loops below add every
        // single cut and a sample of double cuts.
        QList<QList<qsizetype>> splits{{}, everyByte(wire.size())};
        for (qsizetype i = 1; i < wire.size(); ++i)
            splits.append(QList<qsizetype>{i});
        // Double cuts put a 3-byte piece between two longer ones, so a reader has to resume twice.
        // A wire of 20 bytes gets {1, 4} and {8, 11}. The step of 7 keeps the number of runs down.
        for (qsizetype i = 1; i + 7 < wire.size(); i += 7)
            splits.append(QList<qsizetype>{i, i + 3});
        for (const QList<qsizetype>& cuts : std::as_const(splits)) {
            const Outcome out = readResponse(method, wire, cuts, closed);
            // Reads as first cut and number of cuts: "cuts 0 of 0" is the unsplit wire, because
            // value(0) of an empty list is 0, and "cuts 5 of 1" is a single cut at 5.
            const QByteArray where = "cuts " + QByteArray::number(cuts.value(0)) + " of " +
                                     QByteArray::number(cuts.size());
            QVERIFY2(out.error == Error::None, where + ": " + errorText(out.error));
            QVERIFY2(out.done, where);
            QCOMPARE(out.status, status);
            QCOMPARE(out.body, body);
            // Compared with the message and not the wire: taking even one byte of the appended 500
            // response fails here.
            QCOMPARE(out.consumed, message.size());
        }
    }

    // Broken framing is a failure, never a short body reported as complete.
    void responseFailures_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closed");
        // Most rows pass the default cap; the rows about body size lower it to 10 so that an
        // 11-byte "hello world" is one byte too many.
        QTest::addColumn<qint64>("maxBody");
        QTest::addColumn<Error>("error");

        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Has no blank line yet, so rows can append their own fields, whereas the chunked prefix
        // above already ends its head.
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const qint64 big = Limits().maxBody;
        QTest::newRow("chunk size not hex") << QByteArray("GET") << chunked + "5\r\nhello\r\nzz\r\nxx\r\n0\r\n\r\n"
                                            << false << big << Error::BadChunk;
        QTest::newRow("chunk size empty") << QByteArray("GET") << chunked + "\r\nhello\r\n0\r\n\r\n" << false
                                          << big << Error::BadChunk;
        QTest::newRow("chunk size negative") << QByteArray("GET") << chunked + "-5\r\nhello\r\n0\r\n\r\n" << false
                                             << big << Error::BadChunk;
        // Seventeen hex digits stand for 2^64, which no 64-bit integer holds. The expected error
        // is BadChunk and not BodyTooLarge, since there is no usable size to compare with the cap.
        QTest::newRow("chunk size too many digits")
            << QByteArray("GET") << chunked + "10000000000000000\r\nx\r\n" << false << big << Error::BadChunk;
        QTest::newRow("chunk size line without LF")
            << QByteArray("GET") << chunked + "5\rhello\r\n0\r\n\r\n" << false << big << Error::BadChunk;
        // The X sits where the CR belongs. Skipping it would hide that the declared size and the
        // data disagree.
        QTest::newRow("no CRLF after chunk data")
            << QByteArray("GET") << chunked + "5\r\nhelloX\r\n0\r\n\r\n" << false << big << Error::BadChunk;
        QTest::newRow("CR without LF after chunk data")
            << QByteArray("GET") << chunked + "5\r\nhello\rX0\r\n\r\n" << false << big << Error::BadChunk;
        // About 5000 bytes is far below the 64 KiB head limit, so a size line is held to a tighter
        // bound of its own and reports BadChunk, not HeadTooLarge.
        QTest::newRow("chunk extension line too long")
            << QByteArray("GET") << chunked + "5;" + QByteArray(5000, 'e') + "\r\nhello\r\n0\r\n\r\n" << false
            << big << Error::BadChunk;
        QTest::newRow("closed inside a chunk") << QByteArray("GET") << chunked + "a\r\nhello" << true << big
                                               << Error::Truncated;
        // All the data has arrived, but without the zero-size chunk nobody can tell whether more
        // was meant to come. The same goes for the next row, where the blank line after the
        // trailers is absent.
        QTest::newRow("closed before the last chunk")
            << QByteArray("GET") << chunked + "5\r\nhello\r\n" << true << big << Error::Truncated;
        QTest::newRow("closed inside the trailers")
            << QByteArray("GET") << chunked + "0\r\nX-T: 1\r\n" << true << big << Error::Truncated;
        QTest::newRow("content-length short") << QByteArray("GET") << ok + "Content-Length: 10\r\n\r\nhello"
                                              << true << big << Error::Truncated;
        QTest::newRow("content-length not a number")
            << QByteArray("GET") << ok + "Content-Length: ten\r\n\r\nhello" << false << big
            << Error::BadContentLength;
        QTest::newRow("content-length negative") << QByteArray("GET") << ok + "Content-Length: -5\r\n\r\nhello"
                                                 << false << big << Error::BadContentLength;
        QTest::newRow("content-length signed") << QByteArray("GET") << ok + "Content-Length: +5\r\n\r\nhello"
                                               << false << big << Error::BadContentLength;
        QTest::newRow("content-length empty") << QByteArray("GET") << ok + "Content-Length:\r\n\r\nhello"
                                              << false << big << Error::BadContentLength;
        // The number has more digits than the largest qint64, so it must be refused and not
        // wrapped into some smaller length.
        QTest::newRow("content-length overflowing")
            << QByteArray("GET") << ok + "Content-Length: 99999999999999999999999\r\n\r\nx" << false << big
            << Error::BadContentLength;
        QTest::newRow("content-length conflicting fields")
            << QByteArray("GET") << ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!" << false << big
            << Error::BadContentLength;
        QTest::newRow("content-length conflicting list")
            << QByteArray("GET") << ok + "Content-Length: 5, 6\r\n\r\nhello!" << false << big
            << Error::BadContentLength;
        QTest::newRow("closed before the head ends")
            << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << true << big << Error::Truncated;
        // An interim answer is not the response, so a close after it leaves the exchange
        // incomplete even though the reader has seen a whole head.
        QTest::newRow("closed after 100 continue")
            << QByteArray("GET") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << true << big << Error::Truncated;
        QTest::newRow("status two digits") << QByteArray("GET") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << false
                                           << big << Error::BadStartLine;
        QTest::newRow("status out of range") << QByteArray("GET") << QByteArray("HTTP/1.1 999 Odd\r\n\r\n")
                                             << false << big << Error::BadStartLine;
        QTest::newRow("status glued to reason") << QByteArray("GET") << QByteArray("HTTP/1.1 200OK\r\n\r\n")
                                                << false << big << Error::BadStartLine;
        QTest::newRow("other protocol") << QByteArray("GET") << QByteArray("HTTP/2 200 OK\r\n\r\n") << false
                                        << big << Error::BadStartLine;
        QTest::newRow("not http at all") << QByteArray("GET") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false
                                         << big << Error::BadStartLine;
        QTest::newRow("folded field") << QByteArray("GET") << ok + "X-A: 1\r\n  more\r\n\r\n" << false << big
                                      << Error::BadField;
        // Dropping the space and reading this as Content-Length would be risky: another HTTP peer
        // on the path may treat the field differently and disagree about where the body ends.
        QTest::newRow("space before colon") << QByteArray("GET") << ok + "Content-Length : 5\r\n\r\nhello"
                                            << false << big << Error::BadField;
        QTest::newRow("head over 64 KiB")
            << QByteArray("GET") << ok + "X-Big: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n" << false << big
            << Error::HeadTooLarge;
        // There is no line end after the status line, so the limit has to act on the bytes
        // collected so far and not wait for a complete head.
        QTest::newRow("head never ends") << QByteArray("GET") << ok + QByteArray(70 * 1024, 'a') << false << big
                                         << Error::HeadTooLarge;
        QTest::newRow("too many fields") << QByteArray("GET") << ok + manyFields(129) + "\r\n" << false << big
                                         << Error::TooManyFields;
        // The declared length alone exceeds the cap, so the failure does not depend on how much
        // body arrives.
        QTest::newRow("content-length over the cap")
            << QByteArray("GET") << ok + "Content-Length: 11\r\n\r\nhello world" << false << qint64(10)
            << Error::BodyTooLarge;
        QTest::newRow("one chunk over the cap") << QByteArray("GET") << chunked + "b\r\nhello world\r\n0\r\n\r\n"
                                                << false << qint64(10) << Error::BodyTooLarge;
        // Chunks of 6 and 5 each fit under the cap of 10; only their running total of 11 breaks
        // it.
        QTest::newRow("chunks adding up over the cap")
            << QByteArray("GET") << chunked + "6\r\nhello \r\n5\r\nworld\r\n0\r\n\r\n" << false << qint64(10)
            << Error::BodyTooLarge;
        QTest::newRow("until close over the cap") << QByteArray("GET") << ok + "\r\nhello world" << true
                                                  << qint64(10) << Error::BodyTooLarge;
        // The 82890 bytes of trailers are counted against the head limit. Without a bound here a
        // peer could send fields forever after a finished body.
        QTest::newRow("trailers over the head limit")
            << QByteArray("GET") << chunked + "0\r\n" + manyFields(7000) + "\r\n" << false << big
            << Error::HeadTooLarge;
    }
    void responseFailures() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, wire);
        QFETCH(bool, closed);
        QFETCH(qint64, maxBody);
        QFETCH(Error, error);

        Limits limits;
        limits.maxBody = maxBody;
        const QList<QList<qsizetype>> splits{{}, everyByte(wire.size())};
        for (const QList<qsizetype>& cuts : splits) {
            const Outcome out = readResponse(method, wire, cuts, closed, limits);
            QCOMPARE(out.error, error);
            // An error and done exclude each other, so a caller may test done() alone before using
            // a body.
            QVERIFY(!out.done);
            // The cap also holds for what reached the sink before the failure, not only for the
            // final verdict.
            QVERIFY(out.body.size() <= maxBody);
        }
    }

    // A head of exactly the limit is read; one byte more is refused.
    void headLimitIsExact() {
        Limits limits;
        limits.maxHead = 200;
        const QByteArray start = "HTTP/1.1 200 OK\r\nX-Pad: ";
        const QByteArray end = "\r\nContent-Length: 0\r\n\r\n";
        // The fixed parts take 24 and 23 bytes, leaving 153 bytes of padding for a 200-byte head.
        // The blank line that closes the head counts towards the limit. Content-Length: 0 lets the
        // reader finish with the head itself.
        const QByteArray fits = start + QByteArray(200 - start.size() - end.size(), 'p') + end;
        QCOMPARE(fits.size(), 200);
        QCOMPARE(readResponse("GET", fits, {}, false, limits).error, Error::None);
        QVERIFY(readResponse("GET", fits, {}, false, limits).done);
        const QByteArray over = start + QByteArray(201 - start.size() - end.size(), 'p') + end;
        QCOMPARE(readResponse("GET", over, {}, false, limits).error, Error::HeadTooLarge);
    }

    // The body goes to the sink as it arrives; a sink that refuses stops the read.
    void sinkRefusalStops() {
        int calls = 0;
        // Accepts the first call and refuses the second. Head and body halves are fed separately
        // below so that each half reaches the sink as one call.
        ResponseReader reader("GET", {}, [&calls](const char*, qsizetype) { return ++calls < 2; });
        const QByteArray wire = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n";
        reader.feed(wire);
        reader.feed("abc");
        QCOMPARE(reader.error(), Error::None);
        reader.feed("def");
        QCOMPARE(reader.error(), Error::SinkRefused);
        // The refused bytes would have completed the declared 6, but a message whose data was not
        // taken does not count as read.
        QVERIFY(!reader.done());
        QCOMPARE(calls, 2);
    }

    void requestAtEveryBoundary_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepAlive");

        QTest::newRow("get") << QByteArray("GET /api/courses?page=2 HTTP/1.1\r\nHost: 127.0.0.1:8443\r\n\r\n")
                             << QByteArray("GET") << QByteArray("/api/courses?page=2") << QByteArray() << true;
        // Empty lines before the request line are skipped, and they are part of the consumed count
        // because message includes them.
        QTest::newRow("leading empty lines") << QByteArray("\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n")
                                             << QByteArray("GET") << QByteArray("/") << QByteArray() << true;
        // The 13 bytes are 11 of JSON plus its own CRLF. That last CRLF is body data and must come
        // through unchanged.
        QTest::newRow("post with length")
            << QByteArray("POST /api/login HTTP/1.1\r\nContent-Length: 13\r\nConnection: close\r\n\r\n{\"a\":\"b c\"}\r\n")
            << QByteArray("POST") << QByteArray("/api/login") << QByteArray("{\"a\":\"b c\"}\r\n") << false;
        QTest::newRow("post chunked with trailer")
            << QByteArray("POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "4;n=1\r\nabcd\r\n2\r\nef\r\n0\r\nX-Check: 1\r\n\r\n")
            << QByteArray("POST") << QByteArray("/up") << QByteArray("abcdef") << true;
        // Version 1.0 without a Connection field means the connection closes. The row after it
        // asks for keep-alive in mixed case and gets it.
        QTest::newRow("http/1.0") << QByteArray("HEAD /media.ts HTTP/1.0\r\n\r\n") << QByteArray("HEAD")
                                  << QByteArray("/media.ts") << QByteArray() << false;
        QTest::newRow("http/1.0 keep-alive")
            << QByteArray("GET /x HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n") << QByteArray("GET")
            << QByteArray("/x") << QByteArray() << true;
    }
    void requestAtEveryBoundary() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepAlive);

        // A second request pipelined behind the first is left for later.
        const QByteArray wire = message + "GET /next HTTP/1.1\r\n\r\n";
        QList<QList<qsizetype>> splits{{}, everyByte(wire.size())};
        for (qsizetype i = 1; i < wire.size(); ++i)
            splits.append(QList<qsizetype>{i});
        for (const QList<qsizetype>& cuts : std::as_const(splits)) {
            RequestReader reader({});
            // A request without length or chunks ends with its head. Unlike a response it cannot
            // run until close, so the pipelined GET must stay unread.
            QCOMPARE(feedPieces(reader, wire, cuts), message.size());
            QCOMPARE(reader.error(), Error::None);
            QVERIFY(reader.done());
            QCOMPARE(reader.head().method, method);
            QCOMPARE(reader.head().target, target);
            QCOMPARE(reader.body(), body);
            QCOMPARE(reader.head().keepAlive(), keepAlive);
        }
    }

    // A server's loop: read, answer, drop what was read, go on with the rest.
    void pipelinedRequestsInAnySplit() {
        const QByteArray wire = "GET /a?x=1 HTTP/1.1\r\n\r\n"
                                "POST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz"
                                "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nq\r\n0\r\n\r\n"
                                "GET /d HTTP/1.1\r\n\r\n";
        // Method, target and body joined by spaces; the GET entries end in a space because their
        // body is empty.
        const QStringList expected{"GET /a?x=1 ", "POST /b xyz", "POST /c q", "GET /d "};
        // Step 1 feeds single bytes, and the largest step hands over all four requests at once, so
        // one buffer may hold anything from a fragment to several messages.
        for (qsizetype step = 1; step <= wire.size(); ++step) {
            RequestReader reader({});
            QByteArray buffer;
            QStringList seen;
            for (qsizetype pos = 0; pos < wire.size(); pos += step) {
                buffer += wire.mid(pos, step);
                while (!buffer.isEmpty()) {
                    const qsizetype taken = reader.feed(buffer);
                    // Taken bytes go at once, even if the request is unfinished, because the
                    // reader keeps its own partial state. Feeding them again would duplicate them.
                    buffer.remove(0, taken);
                    QCOMPARE(reader.error(), Error::None);
                    // The request needs more bytes than the buffer had, so control goes back to
                    // the outer loop to fetch the next piece.
                    if (!reader.done())
                        break;
                    // head() and body() return references into the reader, so the text is copied
                    // out before reset() prepares it for the next request.
                    seen << QString::fromLatin1(reader.head().method + ' ' + reader.head().target + ' ' +
                                                reader.body());
                    reader.reset();
                }
            }
            QCOMPARE(seen, expected);
            reader.finish(); // closed between requests: no error
            QCOMPARE(reader.error(), Error::None);
        }
    }

    void requestFailures_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<Error>("error");
        QTest::addColumn<int>("status");

        // The chunked body would be readable by itself. The request is still refused, since two
        // peers that prefer different fields would disagree on where it ends. The next row swaps
        // the fields to show that their order makes no difference.
        QTest::newRow("both transfer-encoding and content-length")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
            << false << Error::BadContentLength << 400;
        QTest::newRow("content-length and transfer-encoding, reversed")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello")
            << false << Error::BadContentLength << 400;
        // Chunked has to be the last coding for the body to have a visible end. Here it is absent,
        // and in the next row it is not last, so the length is unknown and the answer is 411.
        QTest::newRow("unknown transfer coding")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nxxxx") << false << Error::Unsupported
            << 411;
        QTest::newRow("chunked not last") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n")
                                          << false << Error::Unsupported << 411;
        QTest::newRow("conflicting content-length")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << false
            << Error::BadContentLength << 400;
        QTest::newRow("bad chunk") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n")
                                   << false << Error::BadChunk << 400;
        QTest::newRow("two spaces") << QByteArray("GET  / HTTP/1.1\r\n\r\n") << false << Error::BadStartLine << 400;
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << false << Error::BadStartLine << 400;
        QTest::newRow("control byte in target") << QByteArray("GET /a\x01 HTTP/1.1\r\n\r\n") << false
                                                << Error::BadStartLine << 400;
        QTest::newRow("field without colon") << QByteArray("GET / HTTP/1.1\r\nHost\r\n\r\n") << false
                                             << Error::BadField << 400;
        // The NUL is added as a separate char because a QByteArray built from a plain literal
        // stops at the first NUL.
        QTest::newRow("NUL in a value") << QByteArray("GET / HTTP/1.1\r\nX-A: a") + '\0' + "b\r\n\r\n" << false
                                        << Error::BadField << 400;
        QTest::newRow("head over 64 KiB")
            << "GET /" + QByteArray(64 * 1024, 'a') + " HTTP/1.1\r\n\r\n" << false << Error::HeadTooLarge << 431;
        QTest::newRow("too many fields") << "GET / HTTP/1.1\r\n" + manyFields(200) + "\r\n" << false
                                         << Error::TooManyFields << 431;
        // No body byte is sent: 2000 exceeds the cap of 1000 set in requestFailures, and the head
        // alone is enough to refuse it.
        QTest::newRow("body over the cap") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2000\r\n\r\n") << false
                                           << Error::BodyTooLarge << 413;
        QTest::newRow("closed inside the body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc")
                                                << true << Error::Truncated << 400;
        QTest::newRow("closed inside the head") << QByteArray("GET / HTTP/1.1\r\nHo") << true << Error::Truncated
                                                << 400;
    }
    void requestFailures() {
        QFETCH(QByteArray, wire);
        QFETCH(bool, closed);
        QFETCH(Error, error);
        QFETCH(int, status);

        Limits limits;
        limits.maxBody = 1000;
        for (const QList<qsizetype>& cuts : {QList<qsizetype>{}, everyByte(wire.size())}) {
            RequestReader reader(limits);
            feedPieces(reader, wire, cuts);
            if (closed)
                reader.finish();
            QCOMPARE(reader.error(), error);
            QVERIFY(!reader.done());
            QVERIFY(reader.body().size() <= limits.maxBody);
        }
        // The status depends only on the error, so one check after both splits is enough.
        QCOMPARE(statusForError(error), status);
    }

    // Outside text in a field or target cannot start a new field or message.
    void writersDropInjectedLines_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("kept");

        QTest::newRow("plain") << QByteArray("X-Name") << QByteArray("ok value") << true;
        QTest::newRow("CRLF in value") << QByteArray("X-Name") << QByteArray("a\r\nSet-Cookie: s=1") << false;
        QTest::newRow("LF in value") << QByteArray("X-Name") << QByteArray("a\nX-Evil: 1") << false;
        QTest::newRow("CR in value") << QByteArray("X-Name") << QByteArray("a\rX-Evil: 1") << false;
        // The explicit length of 3 keeps the NUL and the b in the value.
        QTest::newRow("NUL in value") << QByteArray("X-Name") << QByteArray("a\0b", 3) << false;
        QTest::newRow("CRLF in name") << QByteArray("X-Evil: 1\r\nX-Name") << QByteArray("v") << false;
        QTest::newRow("colon in name") << QByteArray("X-Name:") << QByteArray("v") << false;
        QTest::newRow("empty name") << QByteArray() << QByteArray("v") << false;
    }
    void writersDropInjectedLines() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(bool, kept);

        // The tested field stands between two harmless ones. Content-Length: 0 lets both readers
        // finish without a body, and X-After shows that dropping a field leaves the one behind it
        // intact.
        Fields fields;
        fields.add("Content-Length", "0");
        fields.add(name, value);
        fields.add("X-After", "1");
        const int expectedCount = kept ? 3 : 2;

        // With a length of 0 there are no body bytes to deliver, so an empty sink is enough.
        ResponseReader response("GET", {}, {});
        const QByteArray responseHead = writeResponseHead(421, fields);
        QVERIFY(responseHead.startsWith("HTTP/1.1 421 Misdirected Request\r\n"));
        // Taking every byte and being done means the output is exactly one message, with nothing
        // left over that could pass for a second one.
        QCOMPARE(response.feed(responseHead), responseHead.size());
        QVERIFY(response.done());
        QCOMPARE(response.head().fields.list().size(), expectedCount);
        QCOMPARE(response.head().fields.value("x-after"), QByteArray("1"));
        QVERIFY(!response.head().fields.has("x-evil") && !response.head().fields.has("set-cookie"));

        // The target carries its own early version and line end, so even the "plain" row tries to
        // add an X-Evil field by way of the request line.
        const QByteArray target = "/p?q=" + value + " HTTP/1.1\r\nX-Evil: 2\r\n";
        const QByteArray requestHead = writeRequestHead("GET", target, fields);
        RequestReader request({});
        QCOMPARE(request.feed(requestHead), requestHead.size());
        QVERIFY(request.done());
        QCOMPARE(request.head().fields.list().size(), expectedCount);
        QVERIFY(!request.head().fields.has("x-evil") && !request.head().fields.has("set-cookie"));
        // Only the start of the target is fixed here. The checks above establish that the rest did
        // not become fields.
        QVERIFY(request.head().target.startsWith("/p?q="));
    }
};

// Supplies main() with a QCoreApplication and no GUI. The .moc file has to be included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHttpMessage)
#include "tst_http_message.moc"
