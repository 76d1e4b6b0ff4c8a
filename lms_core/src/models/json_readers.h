#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "api/failure.h"

namespace lms {

using Json = nlohmann::ordered_json;

// A service answer or cache file that does not have the shape its record needs.
class DecodeError : public Failure {
public:
    explicit DecodeError(const std::string& text) : Failure(QString::fromStdString(text)) {}
};

// Lenient readers for numbers and flags (the service is loose about their types).
// A null pointer stands for an absent key.
qint64 jsonInt(const Json* value, qint64 defaultValue = 0);
qint64 jsonInt(const Json& value, qint64 defaultValue = 0);
bool jsonBool(const Json* value, bool defaultValue = false);
bool jsonBool(const Json& value, bool defaultValue = false);
// The same readers for a JSON string's content.
qint64 jsonIntOfText(std::string_view text, qint64 defaultValue = 0);
bool jsonBoolOfText(std::string_view text, bool defaultValue = false);

namespace json {

// The member of a service answer that an operation decodes; a value that is not an
// object, or an absent or null member, throws DecodeError.
const Json& answerMember(const Json& answer, const char* key);

// The member of an object, or null when the key is absent (or the value is not an object).
const Json* member(const Json& object, std::string_view key);
// Absent and JSON null both count as "no value".
inline bool isNone(const Json* value) {
    return value == nullptr || value->is_null();
}

// The document in [begin, end), or nothing when it is not JSON. The same value
// as Json::parse (a repeated key keeps its first place and takes the last value),
// built with less copying: objects start with room for as many members as the
// previous object at their depth had (up to 64), so lists of like records never regrow.
std::optional<Json> parse(const char* begin, const char* end);

QString toQString(const Json& stringValue);
// A string as it is; any other value as its JSON text.
QString textForm(const Json& value);

// Strict readers: a value of the wrong JSON type throws DecodeError naming the key.
QString text(const Json& object, std::string_view key, const QString& defaultValue = {});
std::optional<QString> optionalText(const Json& object, std::string_view key);
QString requiredText(const Json& object, std::string_view key);
qint64 requiredInt(const Json& object, std::string_view key);
// Lenient integer when present and not null; otherwise nothing.
std::optional<qint64> optionalInt(const Json& object, std::string_view key);
// A boolean or nothing; any other type throws.
void checkBool(const Json& object, std::string_view key);
// The object itself; throws unless it is a JSON object.
const Json& requireObject(const Json& value, std::string_view what);
// An array or nothing (absent/null); any other type throws.
const Json* optionalArray(const Json& object, std::string_view key);
// An object or nothing (absent/null); any other type throws.
const Json* optionalObject(const Json& object, std::string_view key);

// Decimal integer of a value's text (optional sign, ASCII digits only); integers as they are,
// other numbers truncated. No digit normalisation, unlike jsonInt.
std::optional<qint64> plainInt(const Json* value);

Json optionalToJson(const std::optional<QString>& value);
Json optionalToJson(const std::optional<qint64>& value);
inline std::string toStd(const QString& s) {
    return s.toStdString();
}

[[noreturn]] void fail(std::string_view key, std::string_view expected);

} // namespace json

// Runs a throwing decoder; gives nothing and the reason on failure.
template <typename F> auto decodeOrNothing(F&& decode, QString* error) -> std::optional<decltype(decode())> {
    try {
        return decode();
    } catch (const DecodeError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    } catch (const nlohmann::json::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

// A JSON array of records; any element that fails to decode fails the whole list.
template <typename T> QList<T> decodeArray(const Json& array) {
    if (!array.is_array())
        throw DecodeError("expected a list");
    QList<T> out;
    out.reserve(qsizetype(array.size()));
    for (const Json& element : array)
        out.append(T::decode(element));
    return out;
}

template <typename T> std::optional<QList<T>> listFromJson(const Json& array, QString* error = nullptr) {
    return decodeOrNothing([&] { return decodeArray<T>(array); }, error);
}

} // namespace lms
