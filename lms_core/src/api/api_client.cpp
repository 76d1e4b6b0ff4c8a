#include "api/api_client.h"

#include "api/failure.h"
#include "config/build_settings.h"
#include "models/user_account.h"
#include "storage/serial_queue.h"
#include "storage/token_store.h"

namespace lms {

struct ApiClient::Transport {};

ApiClientOptions ApiClientOptions::fromBuildSettings() {
    ApiClientOptions o;
    o.baseUrl = BuildSettings::baseUrl();
    o.installSecret = BuildSettings::clientSecret();
    o.pins = BuildSettings::certPins();
    return o;
}

ApiClient::ApiClient(TokenStore* tokenStore, ApiClientOptions options, QObject* parent)
    : QObject(parent), _tokenStore(tokenStore), _options(std::move(options)), _baseUrl(_options.baseUrl),
      _transport(std::make_unique<Transport>()), _requestSteps(std::make_unique<SerialQueue>()),
      _errorSteps(std::make_unique<SerialQueue>()) {}

ApiClient::~ApiClient() = default;

void ApiClient::applyBaseUrl() {
    _baseUrl = _options.baseUrl;
}

QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request) {
    throw ApiError(ApiErrorKind::Other, std::move(request), QStringLiteral("not ready"));
    co_return {};
}

QCoro::Task<bool> ApiClient::ensureHotSession() {
    co_return false;
}
QCoro::Task<bool> ApiClient::refreshAccessToken() {
    co_return false;
}
QCoro::Task<HttpHeaders> ApiClient::signedRequestHeaders(QString, QString, QByteArray) {
    co_return {};
}
QCoro::Task<std::optional<QString>> ApiClient::readAccessToken() {
    return _tokenStore->readToken();
}
QCoro::Task<> ApiClient::lockHotSession() {
    return _tokenStore->lockHotSecrets();
}
QCoro::Task<QByteArray> ApiClient::downloadAuthBytes(QString) {
    co_return {};
}
QString ApiClient::messageFrom(const ApiError& error) {
    return error.message;
}
std::optional<QString> ApiClient::humanizeValidationKey(const QString&) {
    return std::nullopt;
}
QCoro::Task<UserAccount> ApiClient::fetchSignedInUser() {
    co_return UserAccount{};
}
QCoro::Task<> ApiClient::endServerSession() {
    co_return;
}
void ApiClient::installTrustAnchor(const QByteArray&) {}

} // namespace lms
