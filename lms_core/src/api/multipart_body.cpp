/*
 * Encodes a form in memory, fields before files, under one random boundary that the part
 * separators and the returned content type share.
 */
#include "api/multipart_body.h"

#include <QRandomGenerator>

namespace lms {

namespace {

QByteArray quoted(const QString& s) {
    QByteArray q = s.toUtf8();
    // A raw quote or line break would end the header value early, so a"b is sent as a%22b.
    q.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return q;
}

} // namespace

std::pair<QByteArray, QByteArray> multipartBody(const MultipartForm& form) {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    // Sixteen random bytes become 32 hex digits, which makes a clash with the form's own data
    // practically impossible.
    const QByteArray boundary =
        "----VarnelForm" + QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    QByteArray body;
    for (const auto& [name, value] : form.fields) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted(name) + "\"\r\n\r\n";
        body += value.toUtf8() + "\r\n";
    }
    for (const MultipartFile& file : form.files) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted(file.field) +
                "\"; filename=\"" + quoted(file.fileName) + "\"\r\nContent-Type: " + file.contentType +
                "\r\n\r\n";
        body += file.data + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return {"multipart/form-data; boundary=" + boundary, body};
}

} // namespace lms
