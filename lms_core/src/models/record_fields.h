#pragma once

// One description per record of its JSON members, and everything built on it:
// the decoder from a parsed document, the decoder straight from an answer's
// bytes, toJson, and the compact text of toJson. A record type T describes
// itself by specialising Fields<T>:
//
//     template <> struct Fields<Lesson> {
//         static constexpr const char* name = "lesson"; // in "lesson must be an object"
//         template <typename R, typename V> static void visit(R& r, V& v) {
//             v.integer("id", r.id);
//             v.requiredText("title", r.title);
//             ...
//         }
//     };
//
// `visit` names the members in the order they are read (which decides which
// fault a record with several reports); toJson writes them in the same order
// with the nested record lists last. The kinds of member: integer, optionalInt
// and flag (the lenient readers of json_readers.h), text, optionalText and
// requiredText (strict), ids (lenient integers of an array), records (an array
// of nested records) and percent (lenient, or the record's own figure when
// absent or null).

#include "models/json_readers.h"
#include "models/json_scanner.h"
#include "models/json_text.h"
#include "text/bidi_isolate.h"

#include <any>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lms::fields {

template <typename T> struct Fields;

// One member as a reader sees it: absent (no JSON and no text), a text, or another JSON value.
struct Value {
    const Json* json = nullptr;
    std::string_view text;
    bool isText = false;

    static Value of(const Json* value) {
        if (value != nullptr && value->is_string())
            return {value, value->get_ref<const std::string&>(), true};
        return {value, {}, false};
    }
    static Value ofText(std::string_view text) { return {nullptr, text, true}; }
    bool isNone() const { return !isText && json::isNone(json); }
};

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline qint64 integer(Value v) {
    return v.isText ? jsonIntOfText(v.text) : jsonInt(v.json);
}

inline bool flag(Value v) {
    return v.isText ? jsonBoolOfText(v.text) : jsonBool(v.json);
}

// Lenient integer when present and not null.
inline std::optional<qint64> optionalInt(Value v) {
    if (v.isNone())
        return std::nullopt;
    return integer(v);
}

// A text, or "" when absent or null; any other type fails.
inline QString text(Value v, std::string_view key) {
    if (v.isText)
        return toQString(v.text);
    if (!v.isNone())
        json::fail(key, "a text");
    return {};
}

inline std::optional<QString> optionalText(Value v, std::string_view key) {
    if (v.isText)
        return toQString(v.text);
    if (!v.isNone())
        json::fail(key, "a text");
    return std::nullopt;
}

inline QString requiredText(Value v, std::string_view key) {
    if (!v.isText)
        json::fail(key, "a text");
    return toQString(v.text);
}

// Each element of an array by the lenient integer reader; anything else gives an empty list.
inline QList<qint64> ids(Value v) {
    QList<qint64> out;
    if (v.json == nullptr || !v.json->is_array())
        return out;
    out.reserve(qsizetype(v.json->size()));
    for (const Json& element : *v.json)
        out.append(jsonInt(element));
    return out;
}

// --- Decoding a parsed document ---

template <typename T> T decode(const Json& object);

// An array of objects in order; absent or null gives an empty list, another type fails.
template <typename T> QList<T> records(const Json* array, std::string_view key) {
    QList<T> out;
    if (json::isNone(array))
        return out;
    if (!array->is_array())
        json::fail(key, "a list");
    out.reserve(qsizetype(array->size()));
    for (const Json& element : *array)
        out.append(decode<T>(element));
    return out;
}

// Fills a record from a source of member values, asked for in the description's order.
template <typename Source> class Reader {
public:
    explicit Reader(Source& source) : _source(source) {}

    void integer(std::string_view key, qint64& out) { out = fields::integer(_source.value(key)); }
    void optionalInt(std::string_view key, std::optional<qint64>& out) {
        out = fields::optionalInt(_source.value(key));
    }
    void flag(std::string_view key, bool& out) { out = fields::flag(_source.value(key)); }
    void text(std::string_view key, QString& out) { out = fields::text(_source.value(key), key); }
    void optionalText(std::string_view key, std::optional<QString>& out) {
        out = fields::optionalText(_source.value(key), key);
    }
    void requiredText(std::string_view key, QString& out) {
        out = fields::requiredText(_source.value(key), key);
    }
    // A title the student sees: direction controls from the service could
    // reorder what surrounds it, so none are kept.
    void shownText(std::string_view key, QString& out) { out = withoutBidiControls(fields::text(_source.value(key), key)); }
    void requiredShownText(std::string_view key, QString& out) {
        out = withoutBidiControls(fields::requiredText(_source.value(key), key));
    }
    void ids(std::string_view key, QList<qint64>& out) { out = fields::ids(_source.value(key)); }
    template <typename T> void records(std::string_view key, QList<T>& out) {
        out = _source.template records<T>(key);
    }
    // The service's value when present and not null, otherwise the record's own.
    template <typename F> void percent(std::string_view key, qint64& out, F&& fallback) {
        const Value v = _source.value(key);
        out = v.isNone() ? fallback() : fields::integer(v);
    }

private:
    Source& _source;
};

class DocumentSource {
public:
    explicit DocumentSource(const Json& object) : _object(object) {}
    Value value(std::string_view key) const { return Value::of(json::member(_object, key)); }
    template <typename T> QList<T> records(std::string_view key) const {
        return fields::records<T>(json::member(_object, key), key);
    }

private:
    const Json& _object;
};

template <typename T> T decode(const Json& object) {
    json::requireObject(object, Fields<T>::name);
    T record;
    DocumentSource source(object);
    Reader<DocumentSource> reader(source);
    Fields<T>::visit(record, reader);
    return record;
}

// --- Writing ---

// Members first, then the nested record lists.
enum class Pass { Members, Records };

class JsonWriter {
public:
    JsonWriter(Json& object, Pass pass) : _object(object), _pass(pass) {}

    void integer(const char* key, qint64 v) { member(key, v); }
    void optionalInt(const char* key, const std::optional<qint64>& v) {
        member(key, json::optionalToJson(v));
    }
    void flag(const char* key, bool v) { member(key, v); }
    void text(const char* key, const QString& v) { member(key, json::toStd(v)); }
    void optionalText(const char* key, const std::optional<QString>& v) {
        member(key, json::optionalToJson(v));
    }
    void requiredText(const char* key, const QString& v) { text(key, v); }
    void shownText(const char* key, const QString& v) { text(key, v); }
    void requiredShownText(const char* key, const QString& v) { text(key, v); }
    void ids(const char* key, const QList<qint64>& v) {
        Json array = Json::array();
        for (const qint64 id : v)
            array.push_back(id);
        member(key, std::move(array));
    }
    template <typename T> void records(const char* key, const QList<T>& list);
    template <typename F> void percent(const char* key, qint64 v, F&&) { integer(key, v); }

private:
    template <typename V> void member(const char* key, V&& value) {
        if (_pass == Pass::Members)
            _object.emplace(key, Json(std::forward<V>(value)));
    }

    Json& _object;
    Pass _pass;
};

template <typename T> Json toJson(const T& record) {
    Json object = Json::object();
    JsonWriter members(object, Pass::Members);
    Fields<T>::visit(record, members);
    JsonWriter lists(object, Pass::Records);
    Fields<T>::visit(record, lists);
    return object;
}

template <typename T> void JsonWriter::records(const char* key, const QList<T>& list) {
    if (_pass != Pass::Records)
        return;
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(std::size_t(list.size()));
    for (const T& element : list)
        array.push_back(toJson(element));
    _object.emplace(key, std::move(array));
}

// The text of toJson(record).dump(), written without the document.
class TextWriter {
public:
    TextWriter(JsonText& out, Pass pass, bool& first) : _out(out), _pass(pass), _first(first) {}

    void integer(const char* key, qint64 v) {
        if (name(key, Pass::Members))
            _out.integer(v);
    }
    void optionalInt(const char* key, const std::optional<qint64>& v) {
        if (name(key, Pass::Members))
            v ? _out.integer(*v) : _out.null();
    }
    void flag(const char* key, bool v) {
        if (name(key, Pass::Members))
            _out.boolean(v);
    }
    void text(const char* key, const QString& v) {
        if (name(key, Pass::Members))
            _out.string(v);
    }
    void optionalText(const char* key, const std::optional<QString>& v) {
        if (name(key, Pass::Members))
            v ? _out.string(*v) : _out.null();
    }
    void requiredText(const char* key, const QString& v) { text(key, v); }
    void shownText(const char* key, const QString& v) { text(key, v); }
    void requiredShownText(const char* key, const QString& v) { text(key, v); }
    void ids(const char* key, const QList<qint64>& v) {
        if (name(key, Pass::Members))
            _out.array(v.size(), [&](qsizetype i) { _out.integer(v[i]); });
    }
    template <typename T> void records(const char* key, const QList<T>& list);
    template <typename F> void percent(const char* key, qint64 v, F&&) { integer(key, v); }

private:
    // Writes the member's name when it belongs to this pass.
    bool name(const char* key, Pass pass) {
        if (_pass != pass)
            return false;
        _out.memberName(key, _first);
        _first = false;
        return true;
    }

    JsonText& _out;
    Pass _pass;
    bool& _first;
};

template <typename T> void writeText(JsonText& out, const T& record) {
    bool first = true;
    TextWriter members(out, Pass::Members, first);
    Fields<T>::visit(record, members);
    TextWriter lists(out, Pass::Records, first);
    Fields<T>::visit(record, lists);
    out.raw(first ? "{}" : "}");
}

template <typename T> void TextWriter::records(const char* key, const QList<T>& list) {
    if (name(key, Pass::Records))
        _out.array(list.size(), [&](qsizetype i) { writeText(_out, list[i]); });
}

// --- Decoding straight from the bytes ---
//
// Each member is kept as it comes (the last of a repeated key wins, unknown keys
// are passed over), and the record is filled by the same Reader once its object
// has ended, so the same faults are found in the same order. The record lists
// are decoded as they stream; a value of any other shape is handed to the
// document decoder, and nothing is reported before the text has proved to be
// JSON to its end.

// What was read for one member of the object being decoded.
struct Slot {
    enum class State : unsigned char { Absent, Text, Value, Records };
    State state = State::Absent;
    std::string_view text; // into the bytes, or into `buffer` when the text had escapes
    std::string buffer;
    Json value;
    std::any records; // RecordsRead<T>
};

template <typename T> struct RecordsRead {
    QList<T> list;
    std::exception_ptr error; // the first element that did not decode
};

struct StreamField {
    std::string_view key;
    void (*readRecords)(JsonScanner&, Slot&) = nullptr; // for a list of records
};

template <typename T> void readRecords(JsonScanner& in, Slot& slot);

// The members of a description, in its order.
class KeyCollector {
public:
    template <typename V> void integer(const char* key, V&) { _fields.push_back({key}); }
    template <typename V> void optionalInt(const char* key, V&) { _fields.push_back({key}); }
    template <typename V> void flag(const char* key, V&) { _fields.push_back({key}); }
    template <typename V> void text(const char* key, V&) { _fields.push_back({key}); }
    template <typename V> void optionalText(const char* key, V&) { _fields.push_back({key}); }
    template <typename V> void requiredText(const char* key, V&) { _fields.push_back({key}); }
    template <typename V> void shownText(const char* key, V&) { _fields.push_back({key}); }
    template <typename V> void requiredShownText(const char* key, V&) { _fields.push_back({key}); }
    template <typename V> void ids(const char* key, V&) { _fields.push_back({key}); }
    template <typename T> void records(const char* key, QList<T>&) {
        _fields.push_back({key, &readRecords<T>});
    }
    template <typename V, typename F> void percent(const char* key, V&, F&&) { _fields.push_back({key}); }

    std::vector<StreamField> take() { return std::move(_fields); }

private:
    std::vector<StreamField> _fields;
};

template <typename T> const std::vector<StreamField>& streamFields() {
    static const std::vector<StreamField> table = [] {
        KeyCollector collector;
        T record;
        Fields<T>::visit(record, collector);
        return collector.take();
    }();
    return table;
}

// The slots of one record, handed to the Reader in the description's order.
class SlotSource {
public:
    explicit SlotSource(std::vector<Slot>& kept) : _slots(kept) {}

    Value value(std::string_view) {
        const Slot& slot = _slots[_next++];
        switch (slot.state) {
        case Slot::State::Text:
            return Value::ofText(slot.text);
        case Slot::State::Value:
            return Value::of(&slot.value);
        default:
            return {};
        }
    }
    template <typename T> QList<T> records(std::string_view key) {
        Slot& slot = _slots[_next++];
        switch (slot.state) {
        case Slot::State::Records: {
            auto& read = std::any_cast<RecordsRead<T>&>(slot.records);
            if (read.error)
                std::rethrow_exception(read.error);
            return std::move(read.list);
        }
        case Slot::State::Text: {
            const Json text = std::string(slot.text);
            return fields::records<T>(&text, key);
        }
        case Slot::State::Value:
            return fields::records<T>(&slot.value, key);
        default:
            return fields::records<T>(nullptr, key);
        }
    }

private:
    std::vector<Slot>& _slots;
    std::size_t _next = 0;
};

// Decodes objects of one record type, one after another, reusing its slots.
template <typename T> class RecordStream {
public:
    RecordStream() : _fields(streamFields<T>()), _slots(_fields.size()) {}

    // The object at the cursor, kept member by member.
    void read(JsonScanner& in) {
        for (Slot& slot : _slots)
            slot.state = Slot::State::Absent;
        in.expect('{');
        in.skipSpace();
        if (in.take('}'))
            return;
        do {
            const std::string_view key = in.string(_key);
            in.skipSpace();
            in.expect(':');
            in.skipSpace();
            const std::size_t i = find(key);
            if (i == _fields.size())
                in.skipValue();
            else
                readMember(in, i);
        } while (in.nextMember('}'));
    }

    // The record of the object last read; throws what the document decoder would.
    T finish() {
        T record;
        SlotSource source(_slots);
        Reader<SlotSource> reader(source);
        Fields<T>::visit(record, reader);
        return record;
    }

private:
    std::size_t find(std::string_view key) {
        // Records of a list usually repeat their members' order.
        const std::size_t n = _fields.size();
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (_guess + k) % n;
            if (_fields[i].key == key) {
                _guess = i + 1;
                return i;
            }
        }
        return n;
    }

    void readMember(JsonScanner& in, std::size_t i) {
        Slot& slot = _slots[i];
        const char c = in.peek();
        if (c == '"') {
            slot.text = in.string(slot.buffer);
            slot.state = Slot::State::Text;
        } else if (c == '[' && _fields[i].readRecords != nullptr) {
            _fields[i].readRecords(in, slot);
            slot.state = Slot::State::Records;
        } else {
            slot.value = in.value();
            slot.state = Slot::State::Value;
        }
    }

    const std::vector<StreamField>& _fields;
    std::vector<Slot> _slots;
    std::string _key;
    std::size_t _guess = 0;
};

// The array at the cursor, each element decoded in turn; after the first that
// fails the rest are only checked.
template <typename T> void readRecords(JsonScanner& in, Slot& slot) {
    RecordsRead<T> read;
    in.expect('[');
    in.skipSpace();
    if (!in.take(']')) {
        RecordStream<T> stream;
        do {
            if (read.error) {
                in.skipValue();
            } else if (in.peek() == '{') {
                stream.read(in);
                try {
                    read.list.append(stream.finish());
                } catch (...) {
                    read.error = std::current_exception();
                }
            } else {
                const Json other = in.value();
                try {
                    read.list.append(decode<T>(other));
                } catch (...) {
                    read.error = std::current_exception();
                }
            }
        } while (in.nextMember(']'));
    }
    if (read.error)
        read.list = {};
    slot.records = std::move(read);
}

// The records of a list answer's "key" member, read from the answer's bytes:
// the same list, or the same failure, as decodeArray of answerMember(key) of
// the parsed answer.
template <typename T> QList<T> listAnswer(const char* begin, const char* end, std::string_view key) {
    // What is not a streamed list goes through the document rules, from a stand-in
    // answer: null for text that is not a JSON object.
    Json standIn;
    Slot list;
    try {
        JsonScanner in(begin, end);
        in.skipSpace();
        if (in.peek() != '{')
            JsonScanner::fail();
        in.expect('{');
        in.skipSpace();
        std::string name;
        if (!in.take('}')) {
            do {
                const bool wanted = in.string(name) == key;
                in.skipSpace();
                in.expect(':');
                in.skipSpace();
                if (!wanted) {
                    in.skipValue();
                } else if (in.peek() == '[') {
                    readRecords<T>(in, list);
                    list.state = Slot::State::Records;
                } else {
                    list.value = in.value();
                    list.state = Slot::State::Value;
                }
            } while (in.nextMember('}'));
        }
        in.expectEnd();
        standIn = Json::object();
    } catch (const JsonScanner::SyntaxError&) {
        standIn = nullptr;
    }
    if (list.state == Slot::State::Records && standIn.is_object()) {
        auto& read = std::any_cast<RecordsRead<T>&>(list.records);
        if (read.error)
            std::rethrow_exception(read.error);
        return std::move(read.list);
    }
    const std::string member(key);
    if (list.state == Slot::State::Value && standIn.is_object())
        standIn[member] = std::move(list.value);
    return decodeArray<T>(json::answerMember(standIn, member.c_str()));
}

} // namespace lms::fields
