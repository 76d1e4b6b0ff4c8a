// libFuzzer target: the multipart form builder. Fields and files drawn from
// the input are built into a body that is then read back independently: one
// part per field and file in their order, headers that no name or file name
// can break out of (only the escapes of quote, CR and LF differ), and every
// value and file's bytes exactly as given.
#include "api/multipart_body.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Aborting makes libFuzzer report the input as a crash, and unlike assert it still works when
// NDEBUG is defined.
void check(bool ok) {
    if (!ok)
        std::abort();
}

// Invalid UTF-8 is replaced while decoding, so later checks compare with the QString's own
// toUtf8() and not with the raw input.
QString text(FuzzedDataProvider& in) {
    const std::string raw = in.ConsumeRandomLengthString(64);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

// Applied to both sides of a comparison: a name that already holds the text %22 cannot be told
// from an escaped quote, so both are reduced to the same form.
QByteArray unescaped(QByteArray quoted) {
    return quoted.replace("%22", "\"").replace("%0D", "\r").replace("%0A", "\n");
}

// The quoted parameter `key="…"` of a header line, or nothing.
std::optional<QByteArray> parameter(const QByteArray& line, const QByteArray& key) {
    // The leading "; " keeps a search for name from matching inside filename="…".
    const QByteArray open = "; " + key + "=\"";
    const qsizetype start = line.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + open.size();
    const qsizetype end = line.indexOf('"', from);
    if (end < 0)
        return std::nullopt;
    return line.mid(from, end - from);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    lms::MultipartForm form;
    const int fieldCount = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < fieldCount; ++i) {
        // Drawn in its own statement because the evaluation order of function arguments is
        // unspecified; two draws in one call could read the same input differently between
        // compilers.
        QString name = text(in);
        form.fields.emplace_back(std::move(name), text(in));
    }
    const int fileCount = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < fileCount; ++i) {
        lms::MultipartFile file;
        file.field = text(in);
        file.fileName = text(in);
        // A MIME type's name (the program's own, or the MIME database's): a token.
        for (const char c : in.ConsumeRandomLengthString(24))
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '+' || c == '.' || c == '-')
                file.contentType += c;
        const std::string bytes = in.ConsumeRandomLengthString(256);
        file.data = QByteArray(bytes.data(), qsizetype(bytes.size()));
        form.files.push_back(std::move(file));
    }

    const auto [contentType, body] = lms::multipartBody(form);
    const QByteArray prefix = "multipart/form-data; boundary=";
    check(contentType.startsWith(prefix));
    const QByteArray boundary = contentType.mid(prefix.size());
    check(!boundary.isEmpty() && boundary.size() <= 70);
    for (const char c : boundary)
        check(std::isalnum(static_cast<unsigned char>(c)) || c == '-');

    const QByteArray delimiter = "--" + boundary;
    // With no parts the body is the closing delimiter alone, so no CRLF comes before it.
    check(body.endsWith("\r\n" + delimiter + "--\r\n") || (body == delimiter + "--\r\n"));
    std::vector<QByteArray> parts;
    qsizetype at = 0;
    // The closing delimiter is followed by "--" instead of CRLF, which ends the loop.
    while (body.mid(at).startsWith(delimiter + "\r\n")) {
        const qsizetype start = at + delimiter.size() + 2;
        // The first delimiter after a CRLF ends the part, so content that contained one would be
        // cut short and fail the checks below. With boundary "b", the first part starts at 0 + 3 +
        // 2 = 5.
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        check(next >= 0);
        parts.push_back(body.mid(start, next - start));
        // Skips only the CRLF, leaving the position on the next delimiter.
        at = next + 2;
    }
    check(body.mid(at) == delimiter + "--\r\n");
    // Must hold before the loop below, which uses the part's index to pick from fields and then
    // files.
    check(parts.size() == form.fields.size() + form.files.size());

    for (size_t i = 0; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        // The first blank line ends the headers; later ones belong to the content.
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        check(headEnd >= 0);
        const QList<QByteArray> lines = part.left(headEnd).split('\n');
        const QByteArray content = part.mid(headEnd + 4);
        // Splitting at LF leaves a CR on each line but the last, so it is removed only when
        // another header follows.
        const QByteArray disposition = lines[0].chopped(lines.size() > 1 ? 1 : 0);
        check(disposition.startsWith("Content-Disposition: form-data; name=\""));
        check(!disposition.contains('\r'));
        const std::optional<QByteArray> name = parameter(disposition, "name");
        check(name.has_value());
        if (i < form.fields.size()) {
            const auto& [fieldName, value] = form.fields[i];
            check(lines.size() == 1);
            // Rebuilding the whole line from the parsed name also rejects anything after the
            // closing quote.
            check(disposition == "Content-Disposition: form-data; name=\"" + *name + '"');
            check(unescaped(*name) == unescaped(fieldName.toUtf8()));
            check(content == value.toUtf8());
        } else {
            const lms::MultipartFile& file = form.files[i - form.fields.size()];
            const std::optional<QByteArray> fileName = parameter(disposition, "filename");
            check(lines.size() == 2 && fileName.has_value());
            check(disposition ==
                  "Content-Disposition: form-data; name=\"" + *name + "\"; filename=\"" + *fileName + '"');
            check(unescaped(*name) == unescaped(file.field.toUtf8()));
            check(unescaped(*fileName) == unescaped(file.fileName.toUtf8()));
            check(lines[1] == "Content-Type: " + file.contentType);
            check(content == file.data);
        }
    }
    return 0;
}
