// libFuzzer target: the vault reader, on any file. Every input decodes without
// a crash; a sealed one opens under the key or not at all. What it reads as
// (a migrated plain object, or a vault that opens), with entries drawn from the
// input added (key NUL value, one pair a line), is written again and reads
// back the same. The same bytes are also tried as a key file.
#include "storage/app_secrets_format.h"

#include <cstdint>
#include <cstdlib>

using namespace lms::vault_format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QByteArray key(32, '\x5a');
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const Content content = decode(bytes);
    Entries entries;
    if (content.kind == Content::Kind::Sealed) {
        if (content.nonce.size() != 12)
            std::abort();
        entries = open(content, key).value_or(Entries{});
    } else if (content.kind == Content::Kind::Plain) {
        entries = content.entries;
    }
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype at = line.indexOf('\0');
        if (at >= 0)
            entries.insert(QString::fromUtf8(line.left(at)), QString::fromUtf8(line.mid(at + 1)));
    }

    const Content written = decode(encode(entries, key));
    if (written.kind != Content::Kind::Sealed)
        std::abort();
    const std::optional<Entries> reread = open(written, key);
    if (!reread || *reread != entries)
        std::abort();

    const std::optional<QByteArray> fileKey = decodeKey(bytes);
    if (fileKey && (fileKey->size() != 32 || decodeKey(fileKey->toHex()) != fileKey))
        std::abort();
    return 0;
}
