// libFuzzer target: the certificate DER reader must fail cleanly on any input.
#include "api/api_pins.h"
#include "api/failure.h"

#include <cstdint>
#include <cstdlib>

// Hands the same bytes to the certificate key extractor, to a plain walk over DER nodes and to a
// pin check. An lms::Failure is an accepted result of the first two; a broken expectation aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray spki = lms::CertSpki::extract(bytes);
        // The key element lies inside the certificate.
        if (spki.isEmpty() || spki.size() > bytes.size() || !QByteArrayView(bytes).contains(spki))
            std::abort();
    } catch (const lms::Failure&) {
    }
    lms::DerReader reader(bytes);
    try {
        // Starting at -1 lets the first node pass; after that the position must grow with every
        // node, so the walk ends.
        qsizetype last = -1;
        while (reader.position() < bytes.size()) {
            const lms::DerNode node = reader.readNode();
            if (reader.position() <= last || node.element.size() < 2 ||
                node.content.size() > node.element.size())
                std::abort();
            last = reader.position();
        }
    } catch (const lms::Failure&) {
    }
    // Static, so the pins are built once per process.
    static const lms::ApiPins pins(QStringLiteral("api.example.com"), {QString(64, u'0')});
    if (pins.allowsCertificate(bytes))
        std::abort();
    return 0;
}
