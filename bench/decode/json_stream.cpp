/*
 * Turns JSON bytes into values through parser events, and writes values to a device through a
 * buffer. One builder assembles documents for both ways of reading: parseBytes keeps the whole
 * document, while forEachArrayElement builds one list element at a time and hands it to the
 * visitor before the next begins. Malformed input leaves both as a DecodeError. On the writing
 * side text gathers until the buffer reaches its limit, and flush() sends out the rest and reports
 * whether every write so far succeeded.
 */
#include "json_stream.h"

#include <memory>

namespace lms::json {

namespace {

// Builds one element's document. Unlike the library's own builder it reserves room in
// every object up front: growing a vector of pairs with const keys copies every key.
class DomBuilder {
public:
    // Room for 16 open containers; deeper nesting only makes the stack grow.
    explicit DomBuilder(Json& root) : _root(root) { _stack.reserve(16); }

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
    // The parser hands strings over by mutable reference, so the text can be moved out instead of
    // copied.
    bool string(std::string& v) { return put(std::move(v)); }
    bool binary(Json::binary_t& v) { return put(std::move(v)); }

    bool start_object(std::size_t) {
        Json* object = slot(Json::object());
        object->get_ref<Json::object_t&>().reserve(reservedMembers);
        _stack.push_back(object);
        return true;
    }
    bool key(std::string& k) {
        // The object is viewed as its underlying vector, so a member can be appended directly
        // after the one search below.
        auto& members = static_cast<Json::object_t::Container&>(_stack.back()->get_ref<Json::object_t&>());
        for (auto& member : members) {
            if (member.first == k) { // a repeated key keeps its place and takes the last value
                _pending = &member.second;
                return true;
            }
        }
        // The null is a placeholder; the value event that follows overwrites it through _pending.
        members.emplace_back(std::move(k), nullptr);
        _pending = &members.back().second;
        return true;
    }
    bool end_object() {
        _stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        _stack.push_back(slot(Json::array()));
        return true;
    }
    bool end_array() {
        _stack.pop_back();
        return true;
    }

private:
    // Larger objects still work, but growing past this copies their keys.
    static constexpr std::size_t reservedMembers = 20;

    template <typename V> bool put(V&& v) {
        slot(std::forward<V>(v));
        return true;
    }
    // Puts a value where the parse currently stands and returns its address: the root when nothing
    // is open, the end of an open array, or the member named by the last key. In {"a":[1]} the
    // object becomes the root, the array lands in member a, and 1 is appended to that array.
    template <typename V> Json* slot(V&& v) {
        if (_stack.empty()) {
            _root = Json(std::forward<V>(v));
            return &_root;
        }
        Json& parent = *_stack.back();
        if (parent.is_array()) {
            auto& elements = parent.get_ref<Json::array_t&>();
            elements.emplace_back(std::forward<V>(v));
            return &elements.back();
        }
        *_pending = Json(std::forward<V>(v));
        return _pending;
    }

    Json& _root;
    // The open containers, innermost last. The pointers stay valid because only the innermost
    // container grows; a parent gets no new element until its child is closed and popped.
    std::vector<Json*> _stack;
    Json* _pending = nullptr;
};

// Top-level array: depth 1 is between the elements; deeper events build the current element.
class ElementSax {
public:
    explicit ElementSax(const std::function<void(Json&&)>& visit) : _visit(visit) {}

    bool null() { return _depth > 1 ? _dom->null() : scalar(nullptr); }
    bool boolean(bool v) { return _depth > 1 ? _dom->boolean(v) : scalar(v); }
    bool number_integer(Json::number_integer_t v) { return _depth > 1 ? _dom->number_integer(v) : scalar(v); }
    bool number_unsigned(Json::number_unsigned_t v) {
        return _depth > 1 ? _dom->number_unsigned(v) : scalar(v);
    }
    bool number_float(Json::number_float_t v, const std::string& s) {
        return _depth > 1 ? _dom->number_float(v, s) : scalar(v);
    }
    bool string(std::string& v) { return _depth > 1 ? _dom->string(v) : scalar(std::move(v)); }
    bool binary(Json::binary_t& v) { return _depth > 1 ? _dom->binary(v) : scalar(std::move(v)); }
    // Keys occur only inside an object, where the depth is at least 2 and a builder exists.
    bool key(std::string& k) { return _dom->key(k); }

    // The depth counts open containers, the list included. For [{"a":[1]},5] it goes 1, 2, 3, 2,
    // 1, where the object is visited; then 5 is visited as a scalar and the last bracket returns
    // it to 0.
    bool start_object(std::size_t n) {
        if (_depth == 0)
            throw DecodeError("expected a list");
        beginElementIfNeeded();
        ++_depth;
        return _dom->start_object(n);
    }
    bool end_object() {
        _dom->end_object();
        return endContainer();
    }
    bool start_array(std::size_t n) {
        if (_depth == 0) {
            // The outer list is only counted, never built, so an empty list ends without a visit.
            _depth = 1;
            return true;
        }
        beginElementIfNeeded();
        ++_depth;
        return _dom->start_array(n);
    }
    bool end_array() {
        if (_depth == 1) {
            _depth = 0;
            return true;
        }
        _dom->end_array();
        return endContainer();
    }
    // Elements completed before the bad spot have already been visited; the exception does not
    // take them back.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        throw DecodeError(std::string("malformed JSON: ") + e.what());
    }

private:
    // A whole element at depth 1, or a top level that is not a list.
    template <typename V> bool scalar(V&& v) {
        if (_depth == 0)
            throw DecodeError("expected a list");
        _visit(Json(std::forward<V>(v)));
        return true;
    }
    void beginElementIfNeeded() {
        if (_depth == 1) {
            _element = Json();
            // The builder keeps a reference to _element, so the element is emptied in place and
            // not replaced while the builder lives.
            _dom = std::make_unique<DomBuilder>(_element);
        }
    }
    bool endContainer() {
        --_depth;
        if (_depth == 1) {
            // Back at depth 1 the element is complete. Its builder goes first, since it still
            // points into the element that is moved away next.
            _dom.reset();
            _visit(std::move(_element));
            _element = Json();
        }
        return true;
    }

    // Held by reference, so the caller's function must outlive the parse.
    const std::function<void(Json&&)>& _visit;
    int _depth = 0;
    Json _element;
    std::unique_ptr<DomBuilder> _dom;
};

class DocumentSax : public DomBuilder {
public:
    using DomBuilder::DomBuilder;
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        throw DecodeError(std::string("malformed JSON: ") + e.what());
    }
};

} // namespace

// Accepts any top-level value, not just a list. The parser's result needs no check because a parse
// error throws; empty input counts as one.
Json parseBytes(QByteArrayView bytes) {
    Json root;
    DocumentSax sax(root);
    const char* begin = bytes.data();
    Json::sax_parse(begin, begin + bytes.size(), &sax);
    return root;
}

void forEachArrayElement(QByteArrayView bytes, const std::function<void(Json&&)>& visit) {
    ElementSax sax(visit);
    const char* begin = bytes.data();
    Json::sax_parse(begin, begin + bytes.size(), &sax);
}

// The limit is checked after the whole value is appended, so the buffer can exceed bufferSize by
// up to one value.
void CompactWriter::write(const Json& value) {
    appendCompact(value, _buffer);
    flushIfFull();
}

void CompactWriter::writeRaw(char c) {
    _buffer.push_back(c);
    flushIfFull();
}

void CompactWriter::flushIfFull() {
    if (_buffer.size() >= bufferSize)
        flush();
}

// A short write counts as a failure, and the failure sticks: later text is dropped without
// touching the device. The buffer is cleared either way, so it does not pile up after an error.
// With nothing buffered the call just reports the state.
bool CompactWriter::flush() {
    if (!_buffer.empty()) {
        if (_ok && _device.write(_buffer.data(), qint64(_buffer.size())) != qint64(_buffer.size()))
            _ok = false;
        _buffer.clear();
    }
    return _ok;
}

} // namespace lms::json
