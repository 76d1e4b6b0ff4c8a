/*
 * Case-insensitive lookup, replacement and merging over a flat entry list; set() is the one place
 * that inserts, so a name never has two entries and value() can stop at the first match.
 */
#include "api/http_headers.h"

namespace lms {

namespace {
bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

void HttpHeaders::set(const QByteArray& name, const QByteArray& value) {
    for (Entry& e : _entries) {
        if (sameName(e.first, name)) {
            e = {name, value};
            return;
        }
    }
    _entries.append({name, value});
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const {
    for (const Entry& e : _entries)
        if (sameName(e.first, name))
            return e.second;
    return std::nullopt;
}

void HttpHeaders::remove(const QByteArray& name) {
    _entries.removeIf([&](const Entry& e) { return sameName(e.first, name); });
}

void HttpHeaders::merge(const HttpHeaders& other) {
    // Going through set() lets the other list win on a shared name.
    for (const Entry& e : other._entries)
        set(e.first, e.second);
}

} // namespace lms
