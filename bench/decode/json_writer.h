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

} // namespace lms::json
