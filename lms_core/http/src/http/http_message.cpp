/*
 * Reads and writes HTTP/1.x messages without touching a socket: callers push bytes in as they
 * arrive, in pieces of any size. HeadParser collects a head up to its blank line and parses it at
 * once, and BodyDecoder then undoes the framing that the head's fields call for. ResponseReader
 * and RequestReader chain the two, and differ in how they choose the framing and in where the body
 * goes. Each feed returns the number of bytes it took, so what follows a finished message stays
 * with the caller. The first error sticks and stops further reading; finish() tells a reader that
 * the connection has closed.
 */
#include "http/http_message.h"

#include <algorithm>

namespace lms::http {

namespace {

// Plain ranges rather than isalnum, so the locale has no say and bytes from 0x80 up are refused.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// A line break inside a value would end the field early and turn the rest into fields of its own,
// so writeFields leaves such a field out.
bool isSafeValue(const QByteArray& value) {
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

// Gives -1 for anything that isn't a hex digit, which the chunk parser uses to spot the end of the
// size: 'b' gives 11, ';' gives -1.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strips only spaces and tabs. QByteArray::trimmed() would also take a stray CR, which the head
// parser has to see in order to refuse it.
QByteArray trimmedOws(const QByteArray& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.mid(begin, end - begin);
}

// "HTTP/1.0" or "HTTP/1.1"; anything else is not a version we speak.
bool parseVersion(const QByteArray& text, int* minor) {
    // The exact length rules out trailing text such as "HTTP/1.10". The output is written only on
    // success.
    if (text.size() != 8 || !text.startsWith("HTTP/1.") || (text[7] != '0' && text[7] != '1'))
        return false;
    *minor = text[7] - '0';
    return true;
}

// The lines of a head without their line ends (a CR before LF is dropped).
QList<QByteArray> headLines(const QByteArray& head) {
    // "GET / HTTP/1.1\r\nA: b\r\n\r\n" splits into four pieces, the last two being empty once the
    // CR is gone; dropping them leaves the start line and one field. Just one CR is cut from each
    // line, so a second one stays visible to the checks in _parse.
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

constexpr qsizetype kMaxChunkLine = 4096;
constexpr int kMaxChunkDigits = 15; // below 2^60: no overflow, far above any limit

} // namespace

// --- Fields -------------------------------------------------------------------------------------

void Fields::set(const QByteArray& name, const QByteArray& value) {
    // Removes every field of that name, whatever its case, so one remains afterwards. It goes to
    // the end of the list and does not keep the old position.
    remove(name);
    add(name, value);
}

void Fields::remove(const QByteArray& name) {
    _list.removeIf([&](const auto& pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Returns the first match when a name occurs more than once; combined() is the one to use for list
// fields. nullopt means the field is missing, which differs from present but empty.
std::optional<QByteArray> Fields::value(const QByteArray& name) const {
    for (const auto& [key, value] : _list)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// Repeated fields are joined in their order: "a" and "b" give "a, b", which HTTP treats as the
// same list.
std::optional<QByteArray> Fields::combined(const QByteArray& name) const {
    std::optional<QByteArray> out;
    for (const auto& [key, value] : _list) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (out)
            *out += ", " + value;
        else
            out = value;
    }
    return out;
}

// Compares whole list items, not substrings: "Keep-Alive, Close" holds "close", but "closed" does
// not.
bool Fields::hasToken(const QByteArray& name, const QByteArray& token) const {
    const std::optional<QByteArray> list = combined(name);
    if (!list)
        return false;
    for (const QByteArray& item : list->split(','))
        if (trimmedOws(item).compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Cuts at the first '?', as rawQuery does: "/a?b?c" gives "/a" here and "b?c" there.
// Percent-encoding is left as it is.
QByteArray RequestHead::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray RequestHead::rawQuery() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

bool RequestHead::keepAlive() const {
    if (fields.hasToken("connection", "close"))
        return false;
    return minorVersion >= 1 || fields.hasToken("connection", "keep-alive");
}

const char* errorText(Error error) {
    // There is no default, so compilers can warn when a new Error value has no text; the line
    // after the switch catches values outside the enum.
    switch (error) {
    case Error::None:
        return "no error";
    case Error::HeadTooLarge:
        return "message head too large";
    case Error::BadStartLine:
        return "malformed start line";
    case Error::BadField:
        return "malformed header field";
    case Error::TooManyFields:
        return "too many header fields";
    case Error::BadContentLength:
        return "invalid Content-Length";
    case Error::BadChunk:
        return "malformed chunked body";
    case Error::BodyTooLarge:
        return "body too large";
    case Error::Truncated:
        return "connection closed inside the message";
    case Error::Unsupported:
        return "body length cannot be determined";
    case Error::SinkRefused:
        return "the body could not be stored";
    }
    return "unknown";
}

// --- HeadParser ---------------------------------------------------------------------------------

void HeadParser::reset() {
    // Kind and limits stay, so the parser is ready for another head of the same sort.
    _head.clear();
    _newlines = 0;
    _done = false;
    _error = Error::None;
    _request = {};
    _response = {};
}

// Stops right behind the blank line: the bytes after it belong to the body and are left to the
// caller. After an error or a finished head it takes nothing until reset().
qsizetype HeadParser::feed(const char* data, qsizetype size) {
    if (_done || _error != Error::None)
        return 0;
    qsizetype taken = 0;
    while (taken < size) {
        const char c = data[taken++];
        // Empty lines before a request line are tolerated (RFC 9112 2.2).
        if (_head.isEmpty() && _kind == Kind::Request && (c == '\r' || c == '\n'))
            continue;
        // CR neither counts nor resets the count, so "\r\n\r\n" and "\n\n" both end the head. Any
        // other byte sets it back to zero.
        if (c == '\n')
            ++_newlines;
        else if (c != '\r')
            _newlines = 0;
        _head.append(c);
        // The limit counts the whole head, its final line end included.
        if (_head.size() > _limits.maxHead) {
            _error = Error::HeadTooLarge;
            return taken;
        }
        if (_newlines == 2) {
            // Set before parsing, so a malformed head ends up both done and in error. Callers have
            // to look at error() before they trust done().
            _done = true;
            _parse();
            return taken;
        }
    }
    return taken;
}

void HeadParser::_parse() {
    const QList<QByteArray> lines = headLines(_head);
    // Reached by a response that begins with two line ends; for a request, feed() has already
    // skipped those.
    if (lines.isEmpty()) {
        _error = Error::BadStartLine;
        return;
    }
    const QByteArray& start = lines.first();
    if (_kind == Kind::Request) {
        // Splitting at every space makes the grammar strict: two spaces in a row produce an empty
        // fourth part, and the line is refused.
        const QList<QByteArray> parts = start.split(' ');
        if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() ||
            !parseVersion(parts[2], &_request.minorVersion)) {
            _error = Error::BadStartLine;
            return;
        }
        // The cast matters where char is signed: without it, bytes from 0x80 up would be negative
        // and be refused as control bytes.
        for (char c : parts[1])
            if (uchar(c) <= 0x20 || c == 0x7f) {
                _error = Error::BadStartLine;
                return;
            }
        _request.method = parts[0];
        _request.target = parts[1];
    } else {
        // HTTP/1.1 SP 3DIGIT SP reason (the reason may be empty or missing)
        if (start.size() < 12 || start[8] != ' ' || !parseVersion(start.left(8), &_response.minorVersion) ||
            (start.size() > 12 && start[12] != ' ')) {
            _error = Error::BadStartLine;
            return;
        }
        // The digits sit at fixed places: in "HTTP/1.1 404 Not Found" they are at 9 to 11, the
        // space is at 12 and the reason starts at 13.
        int status = 0;
        for (int i = 9; i < 12; ++i) {
            if (start[i] < '0' || start[i] > '9') {
                _error = Error::BadStartLine;
                return;
            }
            status = status * 10 + (start[i] - '0');
        }
        if (status < 100 || status > 599) {
            _error = Error::BadStartLine;
            return;
        }
        _response.status = status;
        // For a line of only 12 bytes mid(13) lies past the end and gives an empty reason.
        _response.reason = start.mid(13);
    }
    Fields& fields = _kind == Kind::Request ? _request.fields : _response.fields;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // No folded lines, no space before the colon, no control bytes in values.
        if (colon <= 0 || !isToken(line.left(colon))) {
            _error = Error::BadField;
            return;
        }
        const QByteArray value = trimmedOws(line.mid(colon + 1));
        // LF can't occur, since the head was split at it, but a CR can, because headLines drops
        // only one per line.
        if (value.contains('\0') || value.contains('\r')) {
            _error = Error::BadField;
            return;
        }
        // Tested before adding, so exactly maxFields fields are accepted and the next one fails.
        if (fields.list().size() >= _limits.maxFields) {
            _error = Error::TooManyFields;
            return;
        }
        fields.add(line.left(colon), value);
    }
}

// --- BodyDecoder --------------------------------------------------------------------------------

BodyDecoder::BodyDecoder(Framing framing, qint64 length, const Limits& limits)
    : _framing(framing), _limits(limits), _remaining(length) {
    // Bodies known to be empty are done from the start, without a feed. For chunked framing the
    // length must be 0, because _remaining is where the chunk size is built up.
    _done = framing == Framing::None || (framing == Framing::Length && length == 0);
    // A declared length over the limit fails before a single body byte is read.
    if (framing == Framing::Length && length > limits.maxBody) {
        _done = false;
        _fail(Error::BodyTooLarge);
    }
}

// Every decoded byte passes through here. The limit is tested before the sink is called, so the
// sink never receives more than maxBody bytes in total, nor an empty piece. Without a sink the
// bytes are counted and dropped.
bool BodyDecoder::_emit(const char* data, qsizetype size, const BodySink& sink) {
    if (size == 0)
        return true;
    if (_decoded + size > _limits.maxBody) {
        _fail(Error::BodyTooLarge);
        return false;
    }
    _decoded += size;
    if (sink && !sink(data, size)) {
        _fail(Error::SinkRefused);
        return false;
    }
    return true;
}

qsizetype BodyDecoder::feed(const char* data, qsizetype size, const BodySink& sink) {
    if (_done || _error != Error::None)
        return 0;
    switch (_framing) {
    case Framing::None:
        return 0;
    case Framing::UntilClose:
        // Takes all the input, even when _emit fails; the error carries the news. This framing
        // becomes done only through finish().
        _emit(data, size, sink);
        return size;
    case Framing::Length: {
        // With 10 bytes remaining and 25 given, 10 are taken and the other 15 are left for the
        // next message.
        const qsizetype n = qsizetype(std::min<qint64>(_remaining, size));
        if (!_emit(data, n, sink))
            return n;
        _remaining -= n;
        _done = _remaining == 0;
        return n;
    }
    case Framing::Chunked:
        break;
    }

    qsizetype pos = 0;
    while (pos < size && !_done && _error == Error::None) {
        // The byte is only looked at here; a branch that uses it advances pos. A branch that
        // doesn't must change the state or fail, or the loop would spin on the same byte.
        const char c = data[pos];
        switch (_chunk) {
        case Chunk::Size: {
            const int digit = hexValue(c);
            if (digit >= 0) {
                // Leading zeros count as digits as well, so a size padded beyond 15 digits is
                // refused whatever its value.
                if (++_sizeDigits > kMaxChunkDigits) {
                    _fail(Error::BadChunk);
                    break;
                }
                // "1a" goes from 1 to 1 * 16 + 10 = 26. The start at 0 comes from the constructor
                // for the first chunk, and from the data having been counted down for later ones.
                _remaining = _remaining * 16 + digit;
                ++pos;
            } else if (_sizeDigits == 0) {
                _fail(Error::BadChunk);
            } else if (c == ';' || c == ' ' || c == '\t') {
                _chunk = Chunk::Extension;
                _lineBytes = 0;
                ++pos;
            } else if (c == '\r') {
                _chunk = Chunk::SizeLf;
                ++pos;
            } else if (c == '\n') {
                // The LF is not consumed, so SizeLf sees it and a bare LF works like CR LF. The
                // data and trailer line ends use the same step.
                _chunk = Chunk::SizeLf;
            } else {
                _fail(Error::BadChunk);
            }
            // Runs once the size is complete and before its data arrives. With maxBody 100 and 90
            // bytes decoded, a chunk of "b" (11) fails here instead of handing over part of its
            // data.
            if (_error == Error::None && _chunk != Chunk::Size && _decoded + _remaining > _limits.maxBody)
                _fail(Error::BodyTooLarge);
            break;
        }
        case Chunk::Extension:
            // Extensions are skipped, within a bounded line.
            if (c == '\r' || c == '\n') {
                _chunk = Chunk::SizeLf;
                if (c == '\r')
                    ++pos;
            } else if (++_lineBytes > kMaxChunkLine || c == '\0') {
                _fail(Error::BadChunk);
            } else {
                ++pos;
            }
            // The same early limit test, for size lines that carried an extension or trailing
            // blanks.
            if (_chunk == Chunk::SizeLf && _decoded + _remaining > _limits.maxBody)
                _fail(Error::BodyTooLarge);
            break;
        case Chunk::SizeLf:
            if (c != '\n') {
                _fail(Error::BadChunk);
                break;
            }
            ++pos;
            _sizeDigits = 0;
            // A chunk of size 0 ends the data; what follows is the trailer, not another line end
            // after data.
            if (_remaining == 0) {
                _chunk = Chunk::Trailer;
                _lineBytes = 0;
            } else {
                _chunk = Chunk::Data;
            }
            break;
        case Chunk::Data: {
            // A chunk may span several feeds, so this takes what is there and keeps the state.
            // Both counts are above zero here, so every pass makes progress.
            const qsizetype n = qsizetype(std::min<qint64>(_remaining, size - pos));
            if (!_emit(data + pos, n, sink))
                return pos + n;
            pos += n;
            _remaining -= n;
            if (_remaining == 0)
                _chunk = Chunk::DataCr;
            break;
        }
        // Anything but a line end here means that the size and the data don't agree, so the
        // decoder stops instead of guessing where the next chunk starts.
        case Chunk::DataCr:
            if (c == '\r') {
                _chunk = Chunk::DataLf;
                ++pos;
            } else if (c == '\n') {
                _chunk = Chunk::DataLf;
            } else {
                _fail(Error::BadChunk);
            }
            break;
        case Chunk::DataLf:
            if (c != '\n') {
                _fail(Error::BadChunk);
                break;
            }
            ++pos;
            _chunk = Chunk::Size;
            break;
        case Chunk::Trailer:
            // Start of a trailer line, or the empty line that ends the body.
            if (c == '\r') {
                _chunk = Chunk::TrailerLf;
                ++pos;
            } else if (c == '\n') {
                _chunk = Chunk::TrailerLf;
            } else {
                // The byte isn't consumed, so TrailerLine counts it towards the limit as well.
                _chunk = Chunk::TrailerLine;
            }
            break;
        case Chunk::TrailerLf:
            if (c != '\n') {
                _fail(Error::BadChunk);
                break;
            }
            ++pos;
            // Leaving the loop here keeps bytes of a following message out of this body.
            _done = true;
            break;
        case Chunk::TrailerLine:
            // Trailer fields are read past and dropped, within the head limit.
            if (++_trailerBytes > _limits.maxHead) {
                _fail(Error::HeadTooLarge);
                break;
            }
            ++pos;
            if (c == '\n')
                _chunk = Chunk::Trailer;
            break;
        }
    }
    return pos;
}

// Only a body that runs to the close may end this way. With a length or chunks the end is known in
// advance, so stopping short of it is an error, not a shorter body.
void BodyDecoder::finish() {
    if (_done || _error != Error::None)
        return;
    if (_framing == Framing::UntilClose)
        _done = true;
    else
        _fail(Error::Truncated);
}

// Separates three outcomes: no field gives nullopt with present false, a bad one gives nullopt
// with present true, and a good one gives the number. Repeats are accepted if they agree: "5, 5"
// gives 5, "5, 6" is bad.
std::optional<qint64> parseContentLength(const Fields& fields, bool* present) {
    std::optional<qint64> length;
    *present = false;
    for (const auto& [name, value] : fields.list()) {
        if (name.compare("content-length", Qt::CaseInsensitive) != 0)
            continue;
        *present = true;
        for (const QByteArray& item : value.split(',')) {
            const QByteArray digits = trimmedOws(item);
            // Eighteen digits stay below 10^18 and so fit into qint64 without overflow. Signs are
            // refused by the digit test below.
            if (digits.isEmpty() || digits.size() > 18)
                return std::nullopt;
            qint64 n = 0;
            for (char c : digits) {
                if (c < '0' || c > '9')
                    return std::nullopt;
                n = n * 10 + (c - '0');
            }
            if (length && *length != n)
                return std::nullopt;
            length = n;
        }
    }
    return length;
}

namespace {

bool endsWithChunked(const Fields& fields) {
    const std::optional<QByteArray> codings = fields.combined("transfer-encoding");
    if (!codings)
        return false;
    // Only the last coding decides how the body ends: "gzip, chunked" passes, "chunked, gzip" does
    // not. split() gives at least one item, so last() has something to return.
    const QList<QByteArray> list = codings->split(',');
    return trimmedOws(list.last()).compare("chunked", Qt::CaseInsensitive) == 0;
}

} // namespace

// --- ResponseReader -----------------------------------------------------------------------------

ResponseReader::ResponseReader(QByteArray requestMethod, const Limits& limits, BodySink sink)
    : _method(std::move(requestMethod)), _limits(limits), _sink(std::move(sink)),
      _parser(HeadParser::Kind::Response, limits) {}

// Chooses how the body ends, in order of precedence. An answer to HEAD, and a 204 or 304, has no
// body even if its fields give a length, so waiting for one would hang.
void ResponseReader::_startBody() {
    const ResponseHead& head = _parser.response();
    const bool noBody = _method.compare("HEAD", Qt::CaseInsensitive) == 0 || head.status == 204 ||
                        head.status == 304;
    if (noBody) {
        _body = BodyDecoder(BodyDecoder::Framing::None, 0, _limits);
    } else if (head.fields.has("transfer-encoding")) {
        // Transfer-Encoding wins over Content-Length; a coding we cannot undo runs to the close.
        _body = endsWithChunked(head.fields) ? BodyDecoder(BodyDecoder::Framing::Chunked, 0, _limits)
                                             : BodyDecoder(BodyDecoder::Framing::UntilClose, 0, _limits);
    } else {
        bool present = false;
        const std::optional<qint64> length = parseContentLength(head.fields, &present);
        if (present && !length) {
            _error = Error::BadContentLength;
            return;
        }
        _body = present ? BodyDecoder(BodyDecoder::Framing::Length, *length, _limits)
                        : BodyDecoder(BodyDecoder::Framing::UntilClose, 0, _limits);
    }
    // Takes over the decoder's state at once: an empty body is done and an oversized one has
    // failed before feed() gets any body bytes.
    _error = _body.error();
    _done = _body.done();
}

// One call may pass through interim heads, the final head and the body, if they arrive together.
// It returns early when the message is done, leaving the rest to the caller.
qsizetype ResponseReader::feed(const char* data, qsizetype size) {
    qsizetype pos = 0;
    while (pos < size && !_done && _error == Error::None) {
        if (!_headDone) {
            pos += _parser.feed(data + pos, size - pos);
            if (_parser.error() != Error::None) {
                _error = _parser.error();
                break;
            }
            if (!_parser.done())
                break;
            const int status = _parser.response().status;
            // 101 is left out because no further HTTP answer follows a protocol switch; it counts
            // as the final head.
            if (status >= 100 && status < 200 && status != 101) {
                _parser.reset(); // an interim answer; the real one follows
                continue;
            }
            _headDone = true;
            _startBody();
            continue;
        }
        pos += _body.feed(data + pos, size - pos, _sink);
        _error = _body.error();
        _done = _body.done();
    }
    return pos;
}

// Without a complete head this is an error even if nothing arrived, because a request was sent and
// an answer is due. RequestReader differs in this.
void ResponseReader::finish() {
    if (_done || _error != Error::None)
        return;
    if (!_headDone) {
        _error = Error::Truncated;
        return;
    }
    _body.finish();
    _error = _body.error();
    _done = _body.done();
}

// --- RequestReader ------------------------------------------------------------------------------

RequestReader::RequestReader(const Limits& limits) : _limits(limits), _parser(HeadParser::Kind::Request, limits) {}

// Needed between requests on one connection: a finished reader takes no bytes until it is reset.
// This also drops the collected body, so it has to be used or copied before.
void RequestReader::reset() {
    _parser.reset();
    _body = {};
    _bodyBytes.clear();
    _headDone = false;
    _done = false;
    _error = Error::None;
}

// Gathers the body in memory, bounded by maxBody. It stops after one request; bytes of a following
// one must be fed again after reset().
qsizetype RequestReader::feed(const char* data, qsizetype size) {
    qsizetype pos = 0;
    const BodySink sink = [this](const char* bytes, qsizetype n) {
        _bodyBytes.append(bytes, n);
        return true;
    };
    while (pos < size && !_done && _error == Error::None) {
        if (!_headDone) {
            pos += _parser.feed(data + pos, size - pos);
            if (_parser.error() != Error::None) {
                _error = _parser.error();
                break;
            }
            if (!_parser.done())
                break;
            _headDone = true;
            const Fields& fields = _parser.request().fields;
            bool present = false;
            const std::optional<qint64> length = parseContentLength(fields, &present);
            if (fields.has("transfer-encoding")) {
                // Both framings at once is how requests are smuggled: refuse.
                if (present || !endsWithChunked(fields)) {
                    // present is also true for a malformed Content-Length, so that case lands here
                    // too. statusForError maps the first error to 400 and the second to 411.
                    _error = present ? Error::BadContentLength : Error::Unsupported;
                    break;
                }
                _body = BodyDecoder(BodyDecoder::Framing::Chunked, 0, _limits);
            } else if (present && !length) {
                _error = Error::BadContentLength;
                break;
            } else {
                // Unlike a response, a request without either field has no body: length 0 is done
                // at once, with no waiting for the connection to close.
                _body = BodyDecoder(BodyDecoder::Framing::Length, length.value_or(0), _limits);
            }
            _error = _body.error();
            _done = _body.done();
            continue;
        }
        pos += _body.feed(data + pos, size - pos, sink);
        _error = _body.error();
        _done = _body.done();
    }
    return pos;
}

void RequestReader::finish() {
    if (_done || _error != Error::None)
        return;
    // A connection closed between requests is no error.
    if (!_headDone && !_parser.started())
        return;
    // Covers a head cut short as well as a body cut short.
    _error = Error::Truncated;
}

// --- Writing ------------------------------------------------------------------------------------

bool isToken(const QByteArray& text) {
    // The empty text is refused explicitly, since all_of is true for no characters. Parsing and
    // writing share this test for methods and field names.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Error::None also falls to 400, so this is meant to be asked only after an error.
int statusForError(Error error) {
    switch (error) {
    case Error::HeadTooLarge:
    case Error::TooManyFields:
        return 431;
    case Error::BodyTooLarge:
        return 413;
    case Error::Unsupported:
        return 411;
    default:
        return 400;
    }
}

// An unlisted status still gets a word, which keeps the status line complete.
const char* reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

namespace {

// Fields that would break the head are left out without notice. The blank line is always written,
// so the body can be appended directly to the result.
void writeFields(QByteArray& out, const Fields& fields) {
    for (const auto& [name, value] : fields.list()) {
        if (!isToken(name) || !isSafeValue(value))
            continue;
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "\r\n";
}

} // namespace

QByteArray writeRequestHead(const QByteArray& method, const QByteArray& target, const Fields& fields) {
    // Spaces and control bytes would end the request line early: percent-encode them.
    QByteArray safeTarget;
    safeTarget.reserve(target.size());
    for (const char c : target) {
        // "/a b" becomes "/a%20b", and a line feed becomes "%0A": the padding supplies the zero
        // that number() leaves out. '%' is kept, so text that is already encoded isn't encoded
        // twice.
        if (uchar(c) <= 0x20 || c == 0x7f)
            safeTarget += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        else
            safeTarget += c;
    }
    // A method that isn't a token is replaced by GET, so the line keeps its three parts.
    QByteArray out = (isToken(method) ? method : QByteArray("GET")) + ' ' + safeTarget + " HTTP/1.1\r\n";
    writeFields(out, fields);
    return out;
}

// Adds no fields of its own: the caller has to supply the ones that tell the receiver where the
// body ends.
QByteArray writeResponseHead(int status, const Fields& fields) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    writeFields(out, fields);
    return out;
}

} // namespace lms::http
