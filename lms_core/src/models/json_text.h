#pragma once

#include <QByteArray>
#include <QStringView>

#include <string_view>

namespace lms {

// Builds compact JSON text exactly as the library's dump() writes it (UTF-8
// kept as it is; quote, backslash and control characters escaped, the latter
// as \u00xx unless they have a short form), for text built without a document.
class JsonText {
public:
    void raw(char c) {
        if (_at == _end)
            grow(1);
        *_at++ = c;
    }
    void raw(std::string_view text);
    // A Qt string in the UTF-8 of QString::toUtf8 (a lone surrogate becomes "?").
    void string(QStringView text);
    // Text that is already valid UTF-8.
    void utf8String(std::string_view text);
    // `"name":`, after a comma unless it is the object's first member (then after "{").
    void memberName(std::string_view name, bool first);
    void integer(qint64 n);
    void boolean(bool b) { raw(b ? std::string_view("true") : std::string_view("false")); }
    void null() { raw(std::string_view("null")); }
    // [e(0),e(1),...,e(count - 1)], where e(i) writes element i.
    template <typename F> void array(qsizetype count, F&& element) {
        raw('[');
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0)
                raw(',');
            element(i);
        }
        raw(']');
    }

    qsizetype size() const { return _at == nullptr ? 0 : _at - _text.constData(); }
    // Room for `n` bytes in all, so that the text is not moved while it grows to that.
    void reserve(qsizetype n);
    // The text written; the writer starts again empty.
    QByteArray take();

private:
    // Where `n` more bytes may be written; the writer then moves `_at` past what it wrote.
    char* room(qsizetype n) {
        if (_end - _at < n)
            grow(n);
        return _at;
    }
    void grow(qsizetype n);

    QByteArray _text; // sized to its room; [data, _at) is written
    char* _at = nullptr;
    char* _end = nullptr;
};

} // namespace lms
