#pragma once

#include <QByteArray>

#include <optional>

namespace lms::aes_gcm {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

QByteArray randomBytes(int count);
// Ciphertext followed by the 16-byte tag.
QByteArray seal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext);
// Nothing when the tag does not match or the input is malformed.
std::optional<QByteArray> open(const QByteArray& key, const QByteArray& nonce, const QByteArray& box);

} // namespace lms::aes_gcm
