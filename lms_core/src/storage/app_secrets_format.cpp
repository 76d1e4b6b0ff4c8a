/*
 * Turns the bytes of vault and key files into values and back, touching no files itself. decode
 * sorts a vault by what shows without the key; a Sealed result then goes to open together with the
 * key, and encode is the reverse, writing format 3 only. The outer document and the decrypted text
 * both pass through parseObject and textMap, so one depth limit and one text conversion hold for
 * both.
 */
#include "storage/app_secrets_format.h"

#include "storage/aes_gcm.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace lms::vault_format {

namespace {

using Json = nlohmann::ordered_json;

// Needed before QByteArray::fromHex, which skips characters that are not hex digits instead of
// failing. Empty text passes, so a caller that needs a length tests it itself.
bool isHexText(const std::string& text) {
    return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

// The object the bytes hold, or nothing: not JSON, not an object, or nested
// deeper than kMaxDepth (nothing below that depth is built).
std::optional<Json> parseObject(QByteArrayView bytes) {
    bool tooDeep = false;
    const auto depthCheck = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // The outermost container opens at depth 0, so 64 nested levels pass and the 65th sets the
        // flag.
        if (opens && depth >= kMaxDepth)
            tooDeep = true;
        return !tooDeep;
    };
    Json doc = Json::parse(bytes.begin(), bytes.end(), depthCheck, false);
    // The flag is tested too because a refused inner value is merely dropped, leaving an object
    // that looks whole. Bad JSON arrives as a discarded value, which is no object.
    if (tooDeep || !doc.is_object())
        return std::nullopt;
    return doc;
}

// Texts of a JSON object's members (non-texts in their JSON form).
Entries textMap(const Json& obj) {
    Entries map;
    for (const auto& [key, value] : obj.items())
        map.insert(QString::fromStdString(key),
                   QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()));
    return map;
}

} // namespace

bool isKeyText(const QString& text) {
    return text.size() == 2 * aes_gcm::kKeySize && isHexText(text.toStdString());
}

Content decode(QByteArrayView bytes) {
    const std::optional<Json> doc = parseObject(bytes);
    if (!doc)
        return {};
    const auto v = doc->find("v");
    const auto n = doc->find("n");
    const auto c = doc->find("c");
    // An object lacking one of the three members falls through to Plain.
    const bool sealed =
        v != doc->end() && n != doc->end() && c != doc->end() && n->is_string() && c->is_string();
    // Format 2 was sealed under a machine-bound key this build does not
    // derive; such a vault reads as empty and is replaced on the next write.
    if (sealed && *v == 2)
        return {Content::Kind::OlderFormat};
    if (sealed && *v == 3) {
        const auto& nonce = n->get_ref<const std::string&>();
        const auto& box = c->get_ref<const std::string&>();
        if (nonce.size() != 2 * aes_gcm::kNonceSize || !isHexText(nonce) || !isHexText(box))
            return {};
        return {Content::Kind::Sealed, QByteArray::fromHex(QByteArray::fromStdString(nonce)),
                QByteArray::fromHex(QByteArray::fromStdString(box))};
    }
    return {Content::Kind::Plain, {}, {}, textMap(*doc)};
}

std::optional<Entries> open(const Content& sealed, const QByteArray& key) {
    if (sealed.box.size() <= aes_gcm::kTagSize)
        return Entries{};
    const std::optional<QByteArray> plain = aes_gcm::open(key, sealed.nonce, sealed.box);
    if (!plain)
        return std::nullopt;
    const std::optional<Json> content = parseObject(*plain);
    return content ? textMap(*content) : Entries{};
}

QByteArray encode(const Entries& entries, const QByteArray& key) {
    Json plain = Json::object();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        plain[it.key().toStdString()] = it.value().toStdString();
    // GCM must not see a nonce twice under one key, and the same key serves many writes.
    const QByteArray nonce = aes_gcm::randomBytes(aes_gcm::kNonceSize);
    // An empty map still seals the two bytes {}, so its box has 18 bytes and passes the length
    // test in open.
    const QByteArray box = aes_gcm::seal(key, nonce, QByteArray::fromStdString(plain.dump()));
    Json doc = Json::object();
    doc["v"] = 3;
    doc["n"] = nonce.toHex().toStdString();
    doc["c"] = box.toHex().toStdString();
    return QByteArray::fromStdString(doc.dump());
}

std::optional<QByteArray> decodeKey(QByteArrayView bytes) {
    // Trimming lets a key file end in a newline; the 64 digits left give 32 bytes.
    const QString text = QString::fromUtf8(bytes).trimmed();
    if (!isKeyText(text))
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace lms::vault_format
