#pragma once

#include "models/json_readers.h"

#include <string>
#include <string_view>
#include <vector>

namespace lms {

// A cursor over JSON text for decoders that read records straight from an
// answer's bytes. It accepts exactly what the library's parser accepts (a
// leading byte-order mark, no comments, strict UTF-8 in strings, no number
// that overflows a double) and throws SyntaxError anywhere else.
class JsonScanner {
public:
    struct SyntaxError {};

    JsonScanner(const char* begin, const char* end);

    bool atEnd() const { return _p == _end; }
    // The next byte, or 0 at the end (a 0 byte is never valid JSON either).
    char peek() const { return _p == _end ? '\0' : *_p; }
    const char* position() const { return _p; }

    void skipSpace() {
        while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
    }
    void expect(char c) {
        if (!take(c))
            fail();
    }
    bool take(char c) {
        if (_p == _end || *_p != c)
            return false;
        ++_p;
        return true;
    }
    // After the top-level value: nothing but white space up to the end, or up to a
    // NUL byte, where the library stops reading.
    void expectEnd() {
        skipSpace();
        if (peek() != '\0')
            fail();
    }
    // After an element of an object or array: true at a comma (consumed, with
    // the space after it), false at `close` (consumed).
    bool nextMember(char close);

    // The string at the cursor: a view of the bytes, or of `buffer` when it has escapes.
    std::string_view string(std::string& buffer);
    // The value at the cursor (any kind), checked and passed over.
    void skipValue();
    // The value at the cursor as the library would hold it.
    Json value();

    [[noreturn]] static void fail() { throw SyntaxError{}; }

private:
    void skipString();
    void skipLiteral();
    Json literal();
    // Passes over a number and gives its text.
    std::string_view numberText();
    Json number();
    // One UTF-8 sequence (the lead byte is not ASCII); the cursor moves past it.
    void utf8Sequence();
    // The escape after a backslash, appended to `out` in UTF-8.
    void escape(std::string& out);
    unsigned hex4();

    const char* _p;
    const char* _end;
    std::vector<char> _open; // closing brackets of the containers skipValue is inside
    std::string _scratch;    // escaped strings that are passed over
};

} // namespace lms
