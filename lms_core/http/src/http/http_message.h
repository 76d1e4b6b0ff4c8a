#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <functional>
#include <optional>

// HTTP/1.1 messages for every peer we speak to or pretend to be: the client
// exchange, the loopback stream server, the local course service and the test
// servers. Readers are incremental: bytes arrive in any split, each byte is
// examined a bounded number of times, and every size has a limit.
namespace lms::http {

struct Limits {
    qsizetype maxHead = 64 * 1024;
    int maxFields = 128;
    qint64 maxBody = 64LL * 1024 * 1024;
};

// Header fields in the order received; names compare without case.
class Fields {
public:
    using List = QList<QPair<QByteArray, QByteArray>>;

    void add(const QByteArray& name, const QByteArray& value) { _list.emplaceBack(name, value); }
    // Replaces every field of this name with one.
    void set(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);
    std::optional<QByteArray> value(const QByteArray& name) const;
    // All values of a name joined with ", " (a list-valued field written over several lines).
    std::optional<QByteArray> combined(const QByteArray& name) const;
    bool has(const QByteArray& name) const { return value(name).has_value(); }
    // The comma-separated list contains this token (no case), e.g. Connection: close.
    bool hasToken(const QByteArray& name, const QByteArray& token) const;
    const List& list() const { return _list; }
    bool isEmpty() const { return _list.isEmpty(); }

private:
    List _list;
};

struct RequestHead {
    QByteArray method; // as sent (methods are case-sensitive)
    QByteArray target;
    int minorVersion = 1;
    Fields fields;

    QByteArray path() const;     // target up to '?', still percent-encoded
    QByteArray rawQuery() const; // after '?', or empty
    // HTTP/1.1 keeps the connection unless asked not to; 1.0 only when asked.
    bool keepAlive() const;
};

struct ResponseHead {
    int status = 0;
    QByteArray reason;
    int minorVersion = 1;
    Fields fields;
};

enum class Error {
    None,
    HeadTooLarge,
    BadStartLine,
    BadField,
    TooManyFields,
    BadContentLength,
    BadChunk,
    BodyTooLarge,
    Truncated,    // the connection ended inside the message
    Unsupported,  // a request body of unknown length
    SinkRefused,  // the destination would not take the bytes
};
const char* errorText(Error error);

// Finds the end of a message head and parses it.
class HeadParser {
public:
    enum class Kind { Request, Response };
    HeadParser(Kind kind, const Limits& limits) : _kind(kind), _limits(limits) {}

    // Takes bytes up to the end of the head; returns how many it took.
    qsizetype feed(const char* data, qsizetype size);
    bool done() const { return _done; }
    bool started() const { return !_head.isEmpty(); }
    Error error() const { return _error; }
    const RequestHead& request() const { return _request; }
    const ResponseHead& response() const { return _response; }
    void reset();

private:
    void _parse();

    Kind _kind;
    Limits _limits;
    QByteArray _head;
    int _newlines = 0; // consecutive line ends seen (a CR in between does not count)
    bool _done = false;
    Error _error = Error::None;
    RequestHead _request;
    ResponseHead _response;
};

// Where decoded body bytes go. Returning false stops the message (SinkRefused).
using BodySink = std::function<bool(const char* data, qsizetype size)>;

// Decodes a body framed by length, chunks or the end of the connection.
class BodyDecoder {
public:
    enum class Framing { None, Length, Chunked, UntilClose };

    BodyDecoder() = default;
    BodyDecoder(Framing framing, qint64 length, const Limits& limits);

    // Takes body bytes, hands decoded ones to the sink; returns how many it took
    // (less than size once the body is complete: the rest belongs to the next message).
    qsizetype feed(const char* data, qsizetype size, const BodySink& sink);
    // The connection ended: complete for UntilClose, Truncated otherwise.
    void finish();
    bool done() const { return _done; }
    Error error() const { return _error; }
    qint64 decodedBytes() const { return _decoded; }
    Framing framing() const { return _framing; }

private:
    enum class Chunk { Size, Extension, SizeLf, Data, DataCr, DataLf, Trailer, TrailerLf, TrailerLine };
    bool _emit(const char* data, qsizetype size, const BodySink& sink);
    void _fail(Error error) { _error = error; }

    Framing _framing = Framing::None;
    Limits _limits;
    qint64 _remaining = 0;
    qint64 _decoded = 0;
    bool _done = true;
    Error _error = Error::None;
    Chunk _chunk = Chunk::Size;
    int _sizeDigits = 0;
    qsizetype _lineBytes = 0;
    qsizetype _trailerBytes = 0;
};

// Parses Content-Length: digits only; a repeated field must repeat the same number.
std::optional<qint64> parseContentLength(const Fields& fields, bool* present);

// A whole response: skips interim (1xx) answers, picks the framing from the
// request method and status, and decodes the body into a sink.
class ResponseReader {
public:
    ResponseReader(QByteArray requestMethod, const Limits& limits, BodySink sink);

    qsizetype feed(const char* data, qsizetype size);
    qsizetype feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }
    // The peer closed the connection.
    void finish();
    bool headDone() const { return _headDone; }
    bool done() const { return _done; }
    Error error() const { return _error; }
    const ResponseHead& head() const { return _parser.response(); }
    BodyDecoder::Framing framing() const { return _body.framing(); }

private:
    void _startBody();

    QByteArray _method;
    Limits _limits;
    BodySink _sink;
    HeadParser _parser;
    BodyDecoder _body;
    bool _headDone = false;
    bool _done = false;
    Error _error = Error::None;
};

// Requests on a server connection, one after another (pipelined bytes wait in the caller's buffer).
class RequestReader {
public:
    explicit RequestReader(const Limits& limits);

    qsizetype feed(const char* data, qsizetype size);
    qsizetype feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }
    void finish();
    bool headDone() const { return _headDone; }
    bool done() const { return _done; }
    Error error() const { return _error; }
    const RequestHead& head() const { return _parser.request(); }
    const QByteArray& body() const { return _bodyBytes; }
    // Ready for the next request on the same connection.
    void reset();

private:
    Limits _limits;
    HeadParser _parser;
    BodyDecoder _body;
    QByteArray _bodyBytes;
    bool _headDone = false;
    bool _done = false;
    Error _error = Error::None;
};

// The status a server answers with when a request cannot be read.
int statusForError(Error error);
const char* reasonPhrase(int status);

// Heads as written on the wire. Names that are not tokens and values holding
// CR, LF or NUL are dropped, so outside text cannot add fields or messages.
QByteArray writeRequestHead(const QByteArray& method, const QByteArray& target, const Fields& fields);
QByteArray writeResponseHead(int status, const Fields& fields);
bool isToken(const QByteArray& text);

} // namespace lms::http
