/*
 * Moves one cursor over JSON bytes and throws SyntaxError at the first place where they stop being
 * valid. Token readers expect the cursor on the first byte of their token, so white space has to
 * be skipped before they are called. Short integers are worked out here, while other numbers, and
 * the containers that value() returns, go to Json::parse once their extent is known. skipValue()
 * ties the readers together: it checks a value of any depth without recursion, holding the
 * brackets still to be closed in _open.
 */
#include "models/json_scanner.h"

#include <cstdint>
#include <cstring>

namespace lms {

namespace {

// Multiplying this by a byte value repeats that value in all eight bytes, so one 64-bit operation
// tests eight characters.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// Whether any of eight bytes ends a plain run of a string: a quote, a
// backslash, a control character or a byte of a multi-byte sequence.
bool endsPlainRun(std::uint64_t w) {
    const auto zeroIn = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    // The subtraction sets the top bit of a byte under 0x20, and ~w drops bytes that had it set
    // before. A borrow can wrongly mark a higher byte, but only when a lower byte really matched,
    // so comparing the whole with zero stays exact.
    const std::uint64_t below20 = (w - kOnes * 0x20) & ~w & kHigh;
    // XOR with a repeated character turns each equal byte into zero, which zeroIn then finds.
    return ((w & kHigh) | below20 | zeroIn(w ^ (kOnes * '"')) | zeroIn(w ^ (kOnes * '\\'))) != 0;
}

// Expects a code point that is no surrogate and at most 0x10FFFF; escape() sees to both. For
// example 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool isNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

} // namespace

JsonScanner::JsonScanner(const char* begin, const char* end) : _p(begin), _end(end) {
    if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        _p += 3;
}

// A comma before the closing bracket is not noticed here: for "[1,]" this returns true, and the
// caller then fails because no value starts at "]".
bool JsonScanner::nextMember(char close) {
    skipSpace();
    if (_p != _end && *_p == ',') {
        ++_p;
        skipSpace();
        return true;
    }
    expect(close);
    return false;
}

void JsonScanner::utf8Sequence() {
    const auto* p = reinterpret_cast<const unsigned char*>(_p);
    const std::ptrdiff_t left = _end - _p;
    // The length is tested before the byte is read, so a sequence cut off by the end of the input
    // fails without reading past it.
    const auto in = [&](std::ptrdiff_t i, unsigned char low, unsigned char high) {
        if (i >= left || p[i] < low || p[i] > high)
            fail();
    };
    const unsigned char c = p[0];
    std::ptrdiff_t n = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        in(1, 0x80, 0xBF);
        n = 2;
    } else if (c == 0xE0) {
        // The lower bound shuts out overlong forms: E0 80 80 would spell a code point that fits in
        // one byte. The 0x90 after F0 does the same for four bytes.
        in(1, 0xA0, 0xBF);
        n = 3;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        in(1, 0x80, 0xBF);
        n = 3;
    } else if (c == 0xED) {
        in(1, 0x80, 0x9F); // no surrogates
        n = 3;
    } else if (c == 0xF0) {
        in(1, 0x90, 0xBF);
        n = 4;
    } else if (c >= 0xF1 && c <= 0xF3) {
        in(1, 0x80, 0xBF);
        n = 4;
    } else if (c == 0xF4) {
        in(1, 0x80, 0x8F); // at most U+10FFFF
        n = 4;
    } else {
        fail();
    }
    // The second byte was checked in its branch, as its range depends on the lead byte; later ones
    // share one range.
    for (std::ptrdiff_t i = 2; i < n; ++i)
        in(i, 0x80, 0xBF);
    _p += n;
}

unsigned JsonScanner::hex4() {
    // Checked once for all four digits, so the loop can read without looking for the end.
    if (_end - _p < 4)
        fail();
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *_p++;
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            fail();
        value = value * 16 + digit;
    }
    return value;
}

void JsonScanner::escape(std::string& out) {
    if (_p == _end)
        fail();
    switch (*_p++) {
    case '"':
        out += '"';
        return;
    case '\\':
        out += '\\';
        return;
    case '/':
        out += '/';
        return;
    case 'b':
        out += '\b';
        return;
    case 'f':
        out += '\f';
        return;
    case 'n':
        out += '\n';
        return;
    case 'r':
        out += '\r';
        return;
    case 't':
        out += '\t';
        return;
    case 'u': {
        unsigned cp = hex4();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
                fail();
            _p += 2;
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                fail();
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fail();
        }
        appendUtf8(out, cp);
        return;
    }
    default:
        fail();
    }
}

// The returned view is good only while the input, or the buffer if there were escapes, stays
// unchanged; reusing the buffer can overwrite an earlier result.
std::string_view JsonScanner::string(std::string& buffer) {
    expect('"');
    const char* start = _p;
    for (;;) {
        // Skips eight plain bytes at a time. A block with anything special is left to the byte
        // checks below, after which the outer loop tries whole blocks again.
        while (_end - _p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, _p, 8);
            if (endsPlainRun(w))
                break;
            _p += 8;
        }
        if (_p == _end)
            fail();
        const auto c = static_cast<unsigned char>(*_p);
        if (c == '"') {
            const std::string_view text(start, std::size_t(_p - start));
            ++_p;
            return text;
        }
        // Leaves the cursor on the backslash, so the copy below ends just before it and the second
        // loop reads the escape.
        if (c == '\\')
            break;
        if (c < 0x20)
            fail();
        if (c < 0x80)
            ++_p;
        else
            utf8Sequence();
    }
    // Escapes: the text is rebuilt in the buffer.
    buffer.assign(start, _p);
    for (;;) {
        if (_p == _end)
            fail();
        const auto c = static_cast<unsigned char>(*_p);
        if (c == '"') {
            ++_p;
            return buffer;
        }
        if (c == '\\') {
            ++_p;
            escape(buffer);
            continue;
        }
        if (c < 0x20)
            fail();
        const char* from = _p;
        if (c < 0x80)
            ++_p;
        else
            utf8Sequence();
        buffer.append(from, _p);
    }
}

void JsonScanner::skipString() {
    (void)string(_scratch);
}

std::string_view JsonScanner::numberText() {
    const char* start = _p;
    // Every byte that could continue a number: a run the library would not read
    // as one number is not JSON there either (no value may follow a number directly).
    while (_p != _end && isNumberByte(*_p))
        ++_p;
    return {start, std::size_t(_p - start)};
}

Json JsonScanner::number() {
    const std::string_view text = numberText();
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    // Eighteen digits always fit a signed 64-bit integer, so neither n nor its negation can
    // overflow. "0" is plain, but "01" goes to the library, which rejects it.
    bool plain = !digits.empty() && digits.size() <= 18 && (digits[0] != '0' || digits.size() == 1);
    std::uint64_t n = 0;
    for (const char c : digits) {
        plain = plain && c >= '0' && c <= '9';
        // For a non-digit or a long text this may wrap around, which does no harm: plain is false
        // by then and n is not used.
        n = n * 10 + std::uint64_t(c - '0');
    }
    if (plain)
        return negative ? Json(-std::int64_t(n)) : Json(n);
    // Fractions, exponents and long integers: the library's own reading of the text.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_number())
        fail();
    return value;
}

// Does not look at what follows the word: in "[nullx]" the null is accepted and nextMember() fails
// at the x.
Json JsonScanner::literal() {
    const std::ptrdiff_t left = _end - _p;
    if (left >= 4 && std::memcmp(_p, "true", 4) == 0) {
        _p += 4;
        return true;
    }
    if (left >= 5 && std::memcmp(_p, "false", 5) == 0) {
        _p += 5;
        return false;
    }
    if (left >= 4 && std::memcmp(_p, "null", 4) == 0) {
        _p += 4;
        return nullptr;
    }
    fail();
}

void JsonScanner::skipLiteral() {
    (void)literal();
}

Json JsonScanner::value() {
    switch (peek()) {
    case '"': {
        std::string buffer;
        const std::string_view text = string(buffer);
        // Copied because the view may point into the local buffer.
        return std::string(text);
    }
    case '{':
    case '[': {
        const char* start = _p;
        // Finds where the container ends; the library then parses exactly those bytes.
        skipValue();
        Json value = Json::parse(start, _p, nullptr, false);
        if (value.is_discarded())
            fail();
        return value;
    }
    case 't':
    case 'f':
    case 'n':
        return literal();
    // Also takes bytes that start no value, and the end of input: numberText() is then empty and
    // number() fails.
    default:
        return number();
    }
}

void JsonScanner::skipValue() {
    // Only brackets above this depth belong to this call. In [1,{"a":2}] the "]" and then the "}"
    // are pushed; after the 2 both are popped in turn, the depth is back at its start and the call
    // returns.
    const std::size_t outer = _open.size();
    const auto memberName = [this] {
        if (peek() != '"')
            fail();
        skipString();
        skipSpace();
        expect(':');
        skipSpace();
    };
    for (;;) {
        // A value starts here.
        switch (peek()) {
        case '{':
            ++_p;
            skipSpace();
            if (peek() == '}') {
                ++_p;
                // An empty container is already a finished value, so nothing is pushed and control
                // goes on to the closing loop.
                break;
            }
            _open.push_back('}');
            memberName();
            continue;
        case '[':
            ++_p;
            skipSpace();
            if (peek() == ']') {
                ++_p;
                break;
            }
            _open.push_back(']');
            continue;
        case '"':
            skipString();
            break;
        case 't':
        case 'f':
        case 'n':
            skipLiteral();
            break;
        default:
            (void)number();
            break;
        }
        // The value ended: close what ends here, or go on to the next element.
        for (;;) {
            // Returns before any white space is skipped, so the cursor stands right behind the
            // value, where value() ends the text it parses.
            if (_open.size() == outer)
                return;
            const char close = _open.back();
            if (nextMember(close)) {
                // After a comma an object needs a name and colon before its next value; an array
                // goes straight on.
                if (close == '}')
                    memberName();
                break;
            }
            _open.pop_back();
        }
    }
}

} // namespace lms
