#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <optional>

// The bytes of the vault's files: what AppSecrets reads and writes, without
// any file or key handling, so that every input can be tried on it alone.
namespace lms::vault_format {

using Entries = QMap<QString, QString>;

// A vault holds a handful of short texts; a larger file (vault or key) is
// set aside unread.
inline constexpr qint64 kMaxFileSize = 1024 * 1024;
// Deeper JSON is set aside: writing a member's JSON form back recurses once a level.
inline constexpr int kMaxDepth = 64;

// What a vault file holds, as far as can be told without the key.
struct Content {
    enum class Kind {
        Damaged,     // no vault at all: to be set aside
        Sealed,      // format 3: opened with the vault key
        OlderFormat, // format 2: reads as empty and is replaced by the next write
        Plain,       // an object of keys and values, to be rewritten as format 3
    };
    Kind kind = Kind::Damaged;
    QByteArray nonce; // Sealed
    QByteArray box;   // Sealed: ciphertext followed by the tag
    Entries entries;  // Plain
};

Content decode(QByteArrayView bytes);
// A sealed vault's entries (none when the box holds no more than the tag);
// nothing when the key does not open it.
std::optional<Entries> open(const Content& sealed, const QByteArray& key);
// A format-3 file under key, with a fresh nonce.
QByteArray encode(const Entries& entries, const QByteArray& key);
// The key a key file holds; nothing when its text, trimmed, is not one.
std::optional<QByteArray> decodeKey(QByteArrayView bytes);
// A key's text: 64 hexadecimal characters.
bool isKeyText(const QString& text);

} // namespace lms::vault_format
