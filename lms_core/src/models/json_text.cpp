/*
 * Writes JSON text through a raw pointer into a byte array kept larger than its content. The
 * longer writers ask room() for the most they could need, write without further checks and then
 * move _at to where they stopped. Nothing checks that the calls add up to valid JSON, so closing
 * braces and the order of names and values are up to the caller. take() trims the array, hands it
 * over and leaves the writer empty.
 */
#include "models/json_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace lms {

namespace {

bool plainAscii(char16_t c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The library's escape for a quote, a backslash or a control character.
char* escapeAscii(char* o, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    *o++ = '\\';
    switch (c) {
    case '"':
        *o++ = '"';
        break;
    case '\\':
        *o++ = '\\';
        break;
    case '\b':
        *o++ = 'b';
        break;
    case '\t':
        *o++ = 't';
        break;
    case '\n':
        *o++ = 'n';
        break;
    case '\f':
        *o++ = 'f';
        break;
    case '\r':
        *o++ = 'r';
        break;
    default:
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = hex[c >> 4];
        *o++ = hex[c & 0xF];
        break;
    }
    return o;
}

} // namespace

void JsonText::grow(qsizetype n) {
    // Doubling keeps the total copying in proportion to the text. With 8192 bytes of room, 5000
    // used and 4000 more wanted, the new size is 16384.
    reserve(std::max({size() + n, 2 * qsizetype(_text.size()), qsizetype(4096)}));
}

void JsonText::reserve(qsizetype n) {
    if (n <= _text.size())
        return;
    // Taken before the resize, which may move the bytes and leave _at pointing into the old block.
    const qsizetype used = size();
    _text.resize(n); // the new bytes are left as they are: only [0, used) counts
    _at = _text.data() + used;
    _end = _text.data() + _text.size();
}

QByteArray JsonText::take() {
    _text.resize(size());
    // With both pointers null, size() is 0 and the next write finds no room and allocates afresh.
    _at = _end = nullptr;
    return std::exchange(_text, QByteArray());
}

void JsonText::raw(std::string_view text) {
    char* o = room(qsizetype(text.size()));
    std::memcpy(o, text.data(), text.size());
    _at = o + text.size();
}

void JsonText::string(QStringView text) {
    const qsizetype n = text.size();
    // At most six bytes for one UTF-16 unit (\u00xx); a pair takes four for two.
    char* o = room(2 + 6 * n);
    *o++ = '"';
    const char16_t* u = text.utf16();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = u[i++];
        if (plainAscii(c)) {
            *o++ = char(c);
        } else if (c < 0x80) {
            o = escapeAscii(o, static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i < n && u[i] >= 0xDC00 && u[i] <= 0xDFFF) {
            // Takes the low half as well: D834 DD1E gives 0x10000 + 0xD000 + 0x11E = 0x1D11E.
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(u[i++]) - 0xDC00);
            *o++ = char(0xF0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3F));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            *o++ = '?'; // what QString::toUtf8 writes for a lone surrogate
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    *o++ = '"';
    _at = o;
}

namespace {

char* quotedUtf8(char* o, std::string_view text) {
    *o++ = '"';
    for (const char ch : text) {
        // As a signed char, a byte from 0x80 up would be negative and be taken for a control
        // character.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == '"' || c == '\\')
            o = escapeAscii(o, c);
        else
            *o++ = ch;
    }
    *o++ = '"';
    return o;
}

} // namespace

void JsonText::utf8String(std::string_view text) {
    _at = quotedUtf8(room(2 + 6 * qsizetype(text.size())), text);
}

void JsonText::memberName(std::string_view name, bool first) {
    // The four extra bytes are the brace or comma, two quotes and the colon. An object without
    // members gets no "{" from here, so its caller must write both braces.
    char* o = room(4 + 6 * qsizetype(name.size()));
    *o++ = first ? '{' : ',';
    o = quotedUtf8(o, name);
    *o++ = ':';
    _at = o;
}

void JsonText::integer(qint64 n) {
    // The longest value, -9223372036854775808, takes exactly 20 characters, so to_chars cannot run
    // out of room.
    char* o = room(20);
    _at = std::to_chars(o, o + 20, n).ptr;
}

} // namespace lms
