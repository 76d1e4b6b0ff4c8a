/*
 * Builds requests per HTTP method and turns a JSON body into bytes; put() goes through post(), so
 * both treat a null body alike.
 */
#include "api/api_request.h"

namespace lms {

ApiRequest ApiRequest::get(const QString& path, const QUrlQuery& query) {
    ApiRequest r;
    r.method = "GET";
    r.path = path;
    r.query = query;
    return r;
}

ApiRequest ApiRequest::post(const QString& path, nlohmann::ordered_json json) {
    ApiRequest r;
    r.method = "POST";
    r.path = path;
    // Null leaves the body unset, so hasJsonBody() is false; an empty object still counts as a
    // body.
    if (!json.is_null())
        r.body = std::move(json);
    return r;
}

ApiRequest ApiRequest::postForm(const QString& path, MultipartForm form) {
    ApiRequest r;
    r.method = "POST";
    r.path = path;
    r.body = std::move(form);
    return r;
}

ApiRequest ApiRequest::put(const QString& path, nlohmann::ordered_json json) {
    ApiRequest r = post(path, std::move(json));
    r.method = "PUT";
    return r;
}

ApiRequest ApiRequest::del(const QString& path) {
    ApiRequest r;
    r.method = "DELETE";
    r.path = path;
    return r;
}

QByteArray ApiRequest::jsonBytes() const {
    const auto* json = std::get_if<nlohmann::ordered_json>(&body);
    if (!json)
        return {};
    // Invalid UTF-8 becomes replacement characters here; the default handler would throw.
    return QByteArray::fromStdString(
        json->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace lms
