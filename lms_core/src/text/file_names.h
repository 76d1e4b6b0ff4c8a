#pragma once

#include <QString>

namespace lms {

// The longest file name written, in UTF-8 bytes: under the 255 of common file
// systems, with room for the suffix of the temporary file a save goes through.
inline constexpr int kMostFileNameBytes = 240;

// `name` shortened, when it is longer than `maxBytes` in UTF-8, by dropping
// whole characters (never half a surrogate pair) from the end of its stem,
// so its extension (from the last ".") stays. A name whose extension alone
// is too long is cut from the end.
QString fitFileName(const QString& name, int maxBytes = kMostFileNameBytes);

} // namespace lms
