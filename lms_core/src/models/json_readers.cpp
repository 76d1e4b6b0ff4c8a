/*
 * Reads values out of parsed JSON under two policies and builds the document itself. jsonInt and
 * jsonBool are lenient: what they can't read becomes the caller's default. Most readers in the
 * json namespace are strict: a member of the wrong kind ends in fail(), which throws DecodeError,
 * while an absent optional one gives a default, nullopt or null pointer. parse() feeds the
 * parser's events to a builder that fills the document in place.
 */
#include "models/json_readers.h"

#include "text/ascii_digits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace lms {

namespace {

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. The range is tested first because
// converting a double that doesn't fit is undefined. -2^63 itself fits, hence the strict
// comparison on the lower side only.
std::optional<qint64> truncatedDouble(double d) {
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return std::nullopt;
    return qint64(t);
}

// Expects a number; callers test for that first.
std::optional<qint64> numberValue(const Json& v) {
    // Has to come before the integer test, which is also true for unsigned numbers; otherwise 2^63
    // would wrap to a negative value instead of being refused.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    return truncatedDouble(v.get<double>());
}

} // namespace

qint64 jsonInt(const Json* value, qint64 defaultValue) {
    if (json::isNone(value))
        return defaultValue;
    if (value->is_number()) {
        const std::optional<qint64> n = numberValue(*value);
        return n ? *n : defaultValue;
    }
    if (value->is_string())
        return jsonIntOfText(value->get_ref<const std::string&>(), defaultValue);
    // Booleans, lists and objects are tried through their JSON text.
    const std::optional<qint64> parsed = AsciiDigits::parseInt(QString::fromStdString(value->dump()));
    return parsed ? *parsed : defaultValue;
}

qint64 jsonIntOfText(std::string_view s, qint64 defaultValue) {
    // Plain ASCII digits, the usual case, need no conversion to UTF-16.
    bool ascii = !s.empty() && s.size() < 19;
    // A single other character, such as a sign or a space, sends the whole text to the slower
    // parser below, as do an empty text and one of 19 or more characters.
    for (const char c : s)
        ascii = ascii && c >= '0' && c <= '9';
    if (ascii) {
        qint64 n = 0;
        // At most 18 digits get here, and 999999999999999999 is below 2^63 - 1, so this can't
        // overflow and the returned status needs no test.
        std::from_chars(s.data(), s.data() + s.size(), n);
        return n;
    }
    const std::optional<qint64> parsed =
        AsciiDigits::parseInt(QString::fromUtf8(s.data(), qsizetype(s.size())));
    return parsed ? *parsed : defaultValue;
}

qint64 jsonInt(const Json& value, qint64 defaultValue) {
    return jsonInt(&value, defaultValue);
}

bool jsonBool(const Json* value, bool defaultValue) {
    if (json::isNone(value))
        return defaultValue;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number()) {
        // Compared as a double, so 1 and 1.0 are both true. Other numbers are not truthy: 2 gives
        // the default.
        const double d = value->get<double>();
        if (d == 1)
            return true;
        if (d == 0)
            return false;
        return defaultValue;
    }
    if (value->is_string())
        return jsonBoolOfText(value->get_ref<const std::string&>(), defaultValue);
    return defaultValue;
}

// Exact match only: "True" or " 1" gives the default.
bool jsonBoolOfText(std::string_view s, bool defaultValue) {
    if (s == "1" || s == "true")
        return true;
    if (s == "0" || s == "false")
        return false;
    return defaultValue;
}

bool jsonBool(const Json& value, bool defaultValue) {
    return jsonBool(&value, defaultValue);
}

namespace json {

// A value that is no object simply has no members, so callers needn't test it first. The pointer
// leads into `object` and lasts only as long as that stays unchanged.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A null member counts as missing. The reference points into `answer`, which must outlive it.
const Json& answerMember(const Json& answer, const char* key) {
    if (!answer.is_object())
        throw DecodeError("the answer is not an object");
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null())
        throw DecodeError(std::string("the answer has no \"") + key + "\"");
    return *it;
}

// Never returns, so callers use the value right after their check without an else. For "title" and
// "a text" the message reads: "title" must be a text.
void fail(std::string_view key, std::string_view expected) {
    std::string message = "\"";
    message += key;
    message += "\" must be ";
    message += expected;
    throw DecodeError(message);
}

namespace {

// Builds the document from the parser's events.
class DomBuilder {
public:
    explicit DomBuilder(Json& root) : _root(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
    bool string(std::string& v) { return put(std::move(v)); }
    bool binary(Json::binary_t& v) { return put(std::move(v)); }

    // Puts an empty object in place, then fills it through the pointer on the stack. JSON text
    // doesn't announce member counts, so the room reserved is the size of the last object closed
    // at this depth: after a list item with 20 members the next one reserves 20, after one with
    // 500 only 64.
    bool start_object(std::size_t) {
        Json* object = slot(Json::object());
        const std::size_t depth = _stack.size();
        if (depth < _lastSize.size())
            object->get_ref<Json::object_t&>().reserve(std::min(_lastSize[depth], kMostReserved));
        _stack.push_back(object);
        return true;
    }
    // A repeated key reuses the existing member, so the last value wins at the first position:
    // {"a":1,"b":2,"a":3} gives a=3, b=2. The scan is needed because emplace_back doesn't look for
    // duplicates.
    bool key(std::string& k) {
        Json::object_t& members = _stack.back()->get_ref<Json::object_t&>();
        for (auto& member : members) {
            if (member.first == k) {
                _pending = &member.second;
                return true;
            }
        }
        members.emplace_back(std::move(k), nullptr);
        _pending = &members.back().second;
        return true;
    }
    bool end_object() {
        // The object is still on the stack here, so minus one gives the same depth that
        // start_object saw before pushing it.
        const std::size_t depth = _stack.size() - 1;
        if (_lastSize.size() <= depth)
            _lastSize.resize(depth + 1, 0);
        _lastSize[depth] = _stack.back()->get_ref<Json::object_t&>().size();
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
    // Returning false makes sax_parse report failure instead of throwing, which parse() turns into
    // nullopt.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    template <typename V> bool put(V&& v) {
        slot(std::forward<V>(v));
        return true;
    }
    // Stores a value where the parser now stands: as the root, at the end of the open list, or in
    // the member key() chose. The returned pointer is what start_object and start_array push.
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

    // One wide object must not make every later sibling take its room.
    static constexpr std::size_t kMostReserved = 64;

    Json& _root;
    // Open containers, outermost first. Only the innermost one grows, and its earlier elements are
    // already closed, so a reallocation there moves nothing this stack points to.
    std::vector<Json*> _stack;
    std::vector<std::size_t> _lastSize; // members of the latest object closed at each depth
    // Set by key() just before the member's value arrives, and used only while the innermost
    // container is an object.
    Json* _pending = nullptr;
};

} // namespace

// A half-built document is dropped on failure. Text left over after the value is a failure too.
std::optional<Json> parse(const char* begin, const char* end) {
    Json root;
    DomBuilder builder(root);
    if (!Json::sax_parse(begin, end, &builder))
        return std::nullopt;
    return root;
}

QString toQString(const Json& stringValue) {
    const std::string& s = stringValue.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A string comes without quotes, anything else as its JSON text, so "12" and 12 both give 12.
QString textForm(const Json& value) {
    return value.is_string() ? toQString(value) : QString::fromStdString(value.dump());
}

QString text(const Json& object, std::string_view key, const QString& defaultValue) {
    const Json* v = member(object, key);
    if (isNone(v))
        return defaultValue;
    if (!v->is_string())
        fail(key, "a text");
    return toQString(*v);
}

std::optional<QString> optionalText(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (isNone(v))
        return std::nullopt;
    if (!v->is_string())
        fail(key, "a text");
    return toQString(*v);
}

// A null member fails here like a missing one, but an empty text passes.
QString requiredText(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (v == nullptr || !v->is_string())
        fail(key, "a text");
    return toQString(*v);
}

// Takes no conversions: 5 passes, while 5.0 and "5" fail. An integer above 2^63 - 1 gets the
// second message.
qint64 requiredInt(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (v == nullptr || !(v->is_number_integer() || v->is_number_unsigned()))
        fail(key, "an integer");
    const std::optional<qint64> n = numberValue(*v);
    if (!n)
        fail(key, "a 64-bit integer");
    return *n;
}

// Only absence gives nullopt; a present value that can't be read gives jsonInt's default instead
// of an error.
std::optional<qint64> optionalInt(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (isNone(v))
        return std::nullopt;
    return jsonInt(v);
}

// Only validates: an absent member passes, and 1 or "true" is refused although jsonBool would
// accept it.
void checkBool(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (!isNone(v) && !v->is_boolean())
        fail(key, "a boolean");
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        std::string message(what);
        message += " must be an object";
        throw DecodeError(message);
    }
    return value;
}

// A null pointer means the list is absent; an empty list still gives a pointer.
const Json* optionalArray(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (isNone(v))
        return nullptr;
    if (!v->is_array())
        fail(key, "a list");
    return v;
}

const Json* optionalObject(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (isNone(v))
        return nullptr;
    if (!v->is_object())
        fail(key, "an object");
    return v;
}

// Tells "unreadable" apart from a number by giving nullopt instead of a default. A fraction is
// still cut, so 3.7 gives 3.
std::optional<qint64> plainInt(const Json* value) {
    if (value == nullptr)
        return std::nullopt;
    if (value->is_number())
        return numberValue(*value);
    const QString text = textForm(*value).trimmed();
    bool ok = false;
    // Decimal only: an optional sign and ASCII digits.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A sign counts only in front and with something after it: "-12" passes, "-" and "1-2"
        // don't.
        const bool sign = i == 0 && (c == u'+' || c == u'-') && text.size() > 1;
        if (!sign && (c < u'0' || c > u'9'))
            return std::nullopt;
    }
    // An empty text gets through the loop and is refused here, as are digits too large for 64
    // bits.
    const qint64 n = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

// An empty optional becomes an explicit null.
Json optionalToJson(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json optionalToJson(const std::optional<qint64>& value) {
    return value ? Json(*value) : Json(nullptr);
}

} // namespace json

} // namespace lms
