#pragma once

#include "api/http_headers.h"

#include <QByteArray>
#include <QString>
#include <QUrlQuery>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <variant>
#include <vector>

namespace lms {

struct MultipartFile {
    QString field;
    QString fileName;
    QByteArray contentType = "application/octet-stream";
    QByteArray data;
};

// A multipart form: plain text fields and files, sent in this order.
struct MultipartForm {
    std::vector<std::pair<QString, QString>> fields;
    std::vector<MultipartFile> files;
};

// No body, a JSON body (serialised compactly once; the same bytes are hashed
// and sent), or a multipart form.
using ApiBody = std::variant<std::monostate, nlohmann::ordered_json, MultipartForm>;

struct ApiRequest {
    QByteArray method = "GET";
    // Relative to the base URL ("/api/..." or "api/..."), or an absolute URL.
    QString path;
    QUrlQuery query;
    ApiBody body;
    // Values that travel with the request (e.g. "retry_attempt"); never sent.
    QVariantMap extra;
    // The caller's own headers; the signing step adds its own over them.
    HttpHeaders headers;
    // Give the answer's raw bytes instead of decoding it as JSON.
    bool wantBytes = false;
    // With wantBytes: the bytes are JSON that the caller decodes itself, held
    // to the same limits as a document.
    bool bytesAreJson = false;
    // Sent by a timer, not by the student: it is not activity, and it never
    // restores secrets the idle lock dropped (it fails instead).
    bool background = false;

    ApiRequest&& inBackground() && {
        background = true;
        return std::move(*this);
    }

    static ApiRequest get(const QString& path, const QUrlQuery& query = {});
    static ApiRequest post(const QString& path, nlohmann::ordered_json json = nullptr);
    static ApiRequest postForm(const QString& path, MultipartForm form);
    static ApiRequest put(const QString& path, nlohmann::ordered_json json = nullptr);
    static ApiRequest del(const QString& path);

    bool hasJsonBody() const { return std::holds_alternative<nlohmann::ordered_json>(body); }
    bool hasFormBody() const { return std::holds_alternative<MultipartForm>(body); }
    // The exact bytes sent for a JSON body (compact, members in insertion order).
    QByteArray jsonBytes() const;
};

struct ApiResponse {
    int status = 0;
    // Decoded JSON answer (null when empty; a string when the body is not JSON).
    nlohmann::ordered_json json;
    // Raw answer bytes (always filled).
    QByteArray bytes;
    HttpHeaders headers;
};

} // namespace lms
