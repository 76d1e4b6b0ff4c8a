#pragma once

#include <QByteArray>
#include <string>
#include <utility>

#include "models/json_readers.h"

namespace lms::json {

// Compact JSON text, byte for byte what Json::dump() gives, several times faster
// on large documents (the catalog cache holds tens of megabytes).
void appendCompact(const Json& value, std::string& out);
std::string dumpCompact(const Json& value);
QByteArray toBytes(const Json& value);

// Builds an object whose keys are known to be distinct, skipping the ordered map's
// duplicate search on every insertion.
class ObjectBuilder {
public:
    explicit ObjectBuilder(std::size_t memberCount) : _object(Json::object()) {
        members().reserve(memberCount);
    }

    template <typename V> ObjectBuilder& add(const char* key, V&& value) {
        members().emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                               std::forward_as_tuple(std::forward<V>(value)));
        return *this;
    }
    ObjectBuilder& add(const char* key, const QString& value) { return add(key, value.toStdString()); }
    ObjectBuilder& add(const char* key, const std::optional<QString>& value) {
        return add(key, optionalToJson(value));
    }
    ObjectBuilder& add(const char* key, const std::optional<qint64>& value) {
        return add(key, optionalToJson(value));
    }

    Json take() { return std::move(_object); }

private:
    Json::object_t::Container& members() {
        return static_cast<Json::object_t::Container&>(_object.get_ref<Json::object_t&>());
    }
    Json _object;
};

} // namespace lms::json
