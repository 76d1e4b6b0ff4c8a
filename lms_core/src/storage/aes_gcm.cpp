/*
 * Wraps OpenSSL's AES-256-GCM for short in-memory buffers. The seal function returns ciphertext
 * and tag as one array, and open splits that array, verifies it and gives back the plaintext.
 * Wrong sizes or library errors throw from seal, while open reports any failure as an empty
 * optional. The nonce is not stored in the box, so the caller keeps it, and must not use it twice
 * with one key.
 */
#include "storage/aes_gcm.h"

#include "api/failure.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace lms::aes_gcm {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newContext() {
    return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

} // namespace

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    // The buffer starts uninitialised, so any result other than 1 must not be handed out.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw Failure(QStringLiteral("Secure random source failed"));
    return out;
}

QByteArray seal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext) {
    if (key.size() != kKeySize || nonce.size() != kNonceSize)
        throw Failure(QStringLiteral("Bad vault key or nonce size"));
    CipherCtx ctx = newContext();
    // GCM adds no padding: 5 bytes of plaintext give 5 + 16 = 21 bytes.
    QByteArray out(plaintext.size() + kTagSize, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    int total = 0;
    // The order matters: choose the cipher, set the nonce length, then give key and nonce. The &&
    // chain stops at the first failure, a null context included.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
              EVP_EncryptUpdate(ctx.get(), dst, &len, bytes(plaintext), int(plaintext.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), dst + total, &len) == 1;
    total += len;
    // The tag exists only after the final step, and goes right behind the ciphertext.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, dst + total) == 1;
    if (!ok)
        throw Failure(QStringLiteral("Vault encryption failed"));
    out.resize(total + kTagSize);
    return out;
}

std::optional<QByteArray> open(const QByteArray& key, const QByteArray& nonce, const QByteArray& box) {
    // A box of exactly 16 bytes is valid here and means an empty plaintext.
    if (key.size() != kKeySize || nonce.size() != kNonceSize || box.size() < kTagSize)
        return std::nullopt;
    const qsizetype cipherLen = box.size() - kTagSize;
    // A separate copy, because the control call takes a non-const pointer.
    QByteArray tag = box.right(kTagSize);
    CipherCtx ctx = newContext();
    // The spare byte keeps the buffer non-empty for an empty plaintext; the resize below removes
    // it.
    QByteArray out(cipherLen + 1, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    int total = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
              EVP_DecryptUpdate(ctx.get(), dst, &len, bytes(box), int(cipherLen)) == 1;
    total = len;
    // The tag must be set before the final step, which compares it. Until that succeeds the
    // decrypted bytes are unverified, so a failure discards them.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), dst + total, &len) == 1;
    if (!ok)
        return std::nullopt;
    total += len;
    out.resize(total);
    return out;
}

} // namespace lms::aes_gcm
