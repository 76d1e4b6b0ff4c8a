/*
 * Turns a Json value into compact text by walking it recursively and appending to one string owned
 * by the caller. appendCompact branches on the stored type: strings and object keys go through
 * appendString, integers through appendNumber, and what is left to the library's dump(). The
 * output string is never cleared, so text already in it stays in front. Malformed UTF-8 ends the
 * walk with an exception, leaving the part written so far.
 */
#include "json_writer.h"

#include <charconv>

namespace lms::json {

namespace {

// Length of the valid UTF-8 sequence at s[i] (lead byte >= 0x80), or 0 when malformed.
std::size_t utf8SequenceLength(const std::string& s, std::size_t i) {
    const auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    const std::size_t left = s.size() - i;
    // Reads without a bounds check, so every caller tests left first and relies on && or || to
    // stop early.
    const auto cont = [&](std::size_t k) { return (byte(i + k) & 0xC0) == 0x80; };
    // Starts at 0xC2 because 0xC0 and 0xC1 could only encode ASCII in two bytes, which UTF-8
    // forbids.
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && cont(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2))
            return 0;
        const unsigned char second = byte(i + 1);
        // After 0xE0 a second byte below 0xA0 is an overlong form; after 0xED one above 0x9F is a
        // surrogate. ED A0 80 would be U+D800, so it gives 0.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3))
            return 0;
        const unsigned char second = byte(i + 1);
        // The same for four bytes: below 0x90 is overlong, above 0x8F lies past U+10FFFF.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

// Copies unescaped stretches in one append instead of byte by byte. For a"b, the quote at index 1
// flushes a, writes \" and sets runStart to 2; the final flush adds b.
void appendString(const std::string& s, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t runStart = 0;
    std::size_t i = 0;
    const auto flush = [&](std::size_t end) { out.append(s, runStart, end - runStart); };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8SequenceLength(s, i);
            // With its default strict handler dump() throws here, so the loop doesn't continue
            // past a bad byte.
            if (n == 0)
                (void)Json(s).dump(); // reports the malformed text exactly as dump() would
            i += n == 0 ? 1 : n;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        flush(i);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
        ++i;
        runStart = i;
    }
    flush(s.size());
    out.push_back('"');
}

template <typename N> void appendNumber(N n, std::string& out) {
    // The longest 64-bit integer takes 20 characters, so to_chars can't run out of room. It writes
    // no terminator, hence the append up to result.ptr.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr);
}

} // namespace

void appendCompact(const Json& value, std::string& out) {
    switch (value.type()) {
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        appendNumber(value.get<std::int64_t>(), out);
        return;
    case Json::value_t::number_unsigned:
        appendNumber(value.get<std::uint64_t>(), out);
        return;
    case Json::value_t::string:
        appendString(value.get_ref<const std::string&>(), out);
        return;
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const Json& element : value) {
            if (!first)
                out.push_back(',');
            first = false;
            appendCompact(element, out);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendString(key, out);
            out.push_back(':');
            appendCompact(member, out);
        }
        out.push_back('}');
        return;
    }
    default:
        // Floating-point numbers, binary and discarded values: the library's own formatting.
        out += value.dump();
        return;
    }
}

std::string dumpCompact(const Json& value) {
    std::string out;
    appendCompact(value, out);
    return out;
}

QByteArray toBytes(const Json& value) {
    const std::string text = dumpCompact(value);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace lms::json
