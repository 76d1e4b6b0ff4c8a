/*
 * Signs API requests, sends them over a pinned transport and renews the session when its secrets
 * are missing or the service answers 401. A request passes from send() through sendThroughChain
 * and sendWithRetries to signAndTransmit, which signs in requestStep and then transmits. Two
 * queues order the work: signing steps take turns in one, 401 handling in the other, while
 * transmissions may overlap. A replay takes a signing turn while holding its error turn, and
 * signing never asks for an error turn, so the two cannot wait on each other.
 */
#include "api/api_client.h"

#include "api/api_transport.h"
#include "api/app_gate.h"
#include "api/failure.h"
#include "config/build_settings.h"
#include "core_log.h"
#include "models/user_account.h"
#include "session/session_activity.h"
#include "storage/serial_queue.h"
#include "storage/token_store.h"

#include <QCoroTimer>
#include <QSslConfiguration>

namespace lms {

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Key in request.extra for the number of retries already made; an absent entry reads as 0.
constexpr const char* kRetryAttempt = "retry_attempt";
// How many refreshes had succeeded when the request was signed.
constexpr const char* kSignedAfterRefresh = "signed_after_refresh";
constexpr const char* kSessionExpired = "Session expired. Sign in again.";

bool nonEmpty(const std::optional<QString>& s) {
    return s && !s->isEmpty();
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto port = [](const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           port(a) == port(b);
}

// Gives nullopt for a non-object, a missing key or a value that is not a string. An empty string
// is still returned, so callers that cannot use one test with nonEmpty.
std::optional<QString> jsonText(const Json& obj, const char* key) {
    if (!obj.is_object())
        return std::nullopt;
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Signing failures (missing secrets) reach callers as ApiErrors with the
// program's own state error as the cause.
ApiError stateError(const ApiRequest& request, const QString& text, ApiErrorKind kind = ApiErrorKind::Other,
                    const QString& message = {}) {
    // An empty message makes the state text serve as both message and cause. The State cause type
    // is one that isRetryable does not retry.
    return ApiError(kind, request, message.isEmpty() ? text : message, {ApiErrorCause::Type::State, text});
}

// Clears the client's refreshing flag however the refresh ends.
struct RefreshingFlag {
    // A reference to the client's own flag, so the client must outlive this object. It sits in the
    // refresh coroutine's frame, which keeps the flag set across each suspension and clears it on
    // a thrown error too.
    bool& flag;
    explicit RefreshingFlag(bool& f) : flag(f) { flag = true; }
    ~RefreshingFlag() { flag = false; }
};

} // namespace

ApiClientOptions ApiClientOptions::fromBuildSettings() {
    ApiClientOptions o;
    o.baseUrl = BuildSettings::baseUrl();
    o.installSecret = BuildSettings::clientSecret();
    o.pins = BuildSettings::certPins();
    return o;
}

// The options parameter is moved into _options, so the later initialisers read the member. The
// pins are tied to the host of the base URL given here.
ApiClient::ApiClient(TokenStore* tokenStore, ApiClientOptions options, QObject* parent)
    : QObject(parent), _tokenStore(tokenStore), _options(std::move(options)), _baseUrl(_options.baseUrl),
      _transport(std::make_unique<ApiTransport>(ApiPins(QUrl(_options.baseUrl).host(), _options.pins),
                                                _options.extraCaCertificates, _options.route)),
      _requestSteps(std::make_unique<SerialQueue>()), _errorSteps(std::make_unique<SerialQueue>()) {}

ApiClient::~ApiClient() {
    shutdown();
}

void ApiClient::shutdown() {
    _transport->shutdown();
}

void ApiClient::applyBaseUrl() {
    _baseUrl = _options.baseUrl;
}

// Chain: connection retries around the queued signing step; a 401 then gets
// one refresh and one replay (the replay itself is not refreshed again).
QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request) {
    co_return co_await sendThroughChain(std::move(request), false);
}

QCoro::Task<ApiResponse> ApiClient::sendThroughChain(ApiRequest request, bool isReplay) {
    std::optional<ApiError> unauthorized;
    try {
        co_return co_await sendWithRetries(request);
    } catch (const ApiError& error) {
        // The path is that of the caller's request. A replay's 401 is rethrown here: handling it
        // would ask for the error turn that the waiting refreshAndReplay still holds.
        if (isReplay || !mayRefreshAfter(error, AppGate::requestPath(_baseUrl, request)))
            throw;
        // C++ does not allow co_await inside a catch handler, so the error is copied out and
        // handled below.
        unauthorized = error;
    }
    co_return co_await refreshAndReplay(std::move(request), std::move(*unauthorized));
}

// A 401 from these endpoints is no sign of an expired access token, so a refresh would not help.
// The fragments match anywhere in the path, which lets a base URL carry its own path prefix.
bool ApiClient::mayRefreshAfter(const ApiError& error, const QString& path) {
    if (error.status() != 401)
        return false;
    for (const char* fragment : {"/auth/login", "/auth/register", "/auth/refresh", "/auth/password/set"})
        if (path.contains(QLatin1String(fragment)))
            return false;
    return true;
}

QCoro::Task<ApiResponse> ApiClient::refreshAndReplay(ApiRequest request, ApiError failure) {
    // The turn is held through the refresh and the replay, so requests that failed together come
    // through one at a time and the later ones see the new _refreshCount.
    const SerialQueue::Turn turn = co_await _errorSteps->enter();
    // Another refresh, such as one started by a signing step, is still running; the request fails
    // with its 401 instead of starting a second one.
    if (_refreshing)
        throw failure;
    // Requests that failed together with an expired token share the first
    // one's refresh: a request signed before a refresh that has since succeeded is replayed as is.
    const QVariant signedAfter = failure.request.extra.value(QLatin1String(kSignedAfterRefresh));
    // Signed at count 4 with the count now 5: the session was renewed in between, so only a replay
    // is needed. Signed at 5 with the count still 5: the current token was refused and must be
    // refreshed. Without a recorded count it refreshes as well.
    const bool refreshedMeanwhile = signedAfter.isValid() && signedAfter.toLongLong() != _refreshCount;
    bool refreshed = refreshedMeanwhile;
    if (!refreshedMeanwhile) {
        try {
            refreshed = co_await refreshAccessToken();
        } catch (const std::exception&) {
            refreshed = false;
        }
    }
    if (!refreshed) {
        qCWarning(lcApi) << "access token refresh failed; the request fails with its 401";
        throw failure;
    }
    try {
        // The request still lacks the first attempt's signature and retry count, because the lower
        // steps worked on copies. The replay is therefore signed with the new secrets and has its
        // own two retries. If it fails with an ApiError, the caller gets the original 401.
        co_return co_await sendThroughChain(std::move(request), true);
    } catch (const ApiError&) {
        throw failure;
    }
}

// Decides from the failure alone; the attempt limit is kept by sendWithRetries. An error that
// carries a response is final here, since the service did answer.
bool ApiClient::isRetryable(const ApiError& error) {
    if (error.response || error.kind == ApiErrorKind::CertificateRejected ||
        error.kind == ApiErrorKind::Cancelled)
        return false;
    // A POST that may have reached the service is not sent twice (a second
    // reply, note or payment); the student sends it again knowingly.
    const QByteArray method = error.request.method.toUpper();
    if (error.requestSent && (method == "POST" || method == "PATCH"))
        return false;
    switch (error.kind) {
    case ApiErrorKind::ConnectionFailure:
    case ApiErrorKind::ConnectTimeout:
    case ApiErrorKind::SendTimeout:
    case ApiErrorKind::ReceiveTimeout:
        return true;
    default:
        break;
    }
    // Kinds outside the switch are judged by their cause: a socket error is retried, a protocol
    // error only when its text tells of a lost connection. Lowercasing lets "Connection reset by
    // peer" match.
    const QString cause = error.cause.text.toLower();
    if (error.cause.type == ApiErrorCause::Type::HttpProtocol)
        return cause.contains(QLatin1String("connection closed")) ||
               cause.contains(QLatin1String("connection reset")) ||
               cause.contains(QLatin1String("broken pipe"));
    return error.cause.type == ApiErrorCause::Type::Socket;
}

QCoro::Task<ApiResponse> ApiClient::sendWithRetries(ApiRequest request) {
    for (;;) {
        try {
            co_return co_await signAndTransmit(request);
        } catch (const ApiError& error) {
            const int attempt = request.extra.value(QLatin1String(kRetryAttempt), 0).toInt();
            // Attempts 0 and 1 may be followed by another, attempt 2 may not: three transmissions
            // at most, with pauses of 220 ms and 440 ms between them.
            if (!isRetryable(error) || attempt >= 2)
                throw;
        }
        const int attempt = request.extra.value(QLatin1String(kRetryAttempt), 0).toInt();
        // Waits outside the catch handler, where co_await is allowed. The loop keeps the unsigned
        // request, so each attempt goes through requestStep and is signed afresh.
        co_await QCoro::sleepFor(220ms * (attempt + 1));
        request.extra.insert(QLatin1String(kRetryAttempt), attempt + 1);
    }
}

QCoro::Task<ApiResponse> ApiClient::signAndTransmit(ApiRequest request) {
    // Must be worked out before the next line moves the request away. The signing turn ends when
    // requestStep returns, so a slow transfer does not hold up the signing of others.
    const QUrl url = AppGate::requestUrl(_baseUrl, request);
    ApiRequest signedRequest = co_await requestStep(std::move(request));
    ApiTransport::Timeouts timeouts{_options.connectTimeout, _options.sendTimeout, _options.receiveTimeout,
                                    _options.idleTimeout};
    co_return co_await _transport->transmit(std::move(signedRequest), url, timeouts);
}

// Runs one request at a time, so a cold session is refreshed once for all
// the requests waiting behind it.
QCoro::Task<ApiRequest> ApiClient::requestStep(ApiRequest request) {
    const SerialQueue::Turn turn = co_await _requestSteps->enter();
    // Remembered before the signature headers are merged in and put back afterwards, so the
    // caller's choice of accept wins.
    const std::optional<QByteArray> callerAccept = request.headers.value("accept");
    const QByteArray body = AppGate::bodyForSign(request);
    const QString path = AppGate::requestPath(_baseUrl, request);

    std::optional<QString> secret;
    if (!AppGate::usesInstallSecret(path)) {
        if (!request.background)
            SessionActivity::ping();
        // Not a conditional expression: GCC miscompiles co_await inside one.
        bool hot = false;
        // A background request neither counts as user activity nor triggers a refresh; it goes out
        // only if the session is already hot.
        if (request.background)
            hot = co_await hasHotSession();
        else
            hot = co_await ensureHotSession();
        // Cancelled stops sendWithRetries from trying again. The caller's message says the session
        // expired, while the cause keeps the missing gate secret.
        if (!hot)
            throw stateError(request, QString::fromLatin1(AppGate::kMissingGateSecret),
                             ApiErrorKind::Cancelled, QString::fromLatin1(kSessionExpired));
        secret = co_await _tokenStore->readGateSecret();
    }
    HttpHeaders signature;
    try {
        signature = AppGate::signedHeaders(body, QString::fromLatin1(request.method), path, secret,
                                           _options.installSecret);
    } catch (const Failure& failure) {
        throw stateError(request, failure.text());
    }
    request.headers.merge(signature);
    request.headers.set(QByteArray("connection"), QByteArray("close"));
    // Recorded after ensureHotSession, so a refresh made during this very step is already counted
    // and a later 401 is not taken for one from before it.
    request.extra.insert(QLatin1String(kSignedAfterRefresh), _refreshCount);
    if (callerAccept)
        request.headers.set(QByteArray("accept"), *callerAccept);
    // The bearer token goes only to the service's own origin, never to another
    // host named by an absolute link.
    const std::optional<QString> token = co_await _tokenStore->readToken();
    if (nonEmpty(token) && sameOrigin(AppGate::requestUrl(_baseUrl, request), QUrl(_baseUrl)))
        request.headers.set(QByteArray("Authorization"), "Bearer " + token->toUtf8());
    co_return request;
}

// Both values are needed: session requests are signed with the gate secret and carry the bearer
// token.
QCoro::Task<bool> ApiClient::hasHotSession() {
    const std::optional<QString> token = co_await _tokenStore->readToken();
    const std::optional<QString> gate = co_await _tokenStore->readGateSecret();
    co_return nonEmpty(token) && nonEmpty(gate);
}

// Returns false without any network traffic when the store cannot unlock silently. An error thrown
// by the refresh passes on to the caller.
QCoro::Task<bool> ApiClient::ensureHotSession() {
    const bool hot = co_await hasHotSession();
    if (hot)
        co_return true;
    const bool canUnlock = co_await _tokenStore->canSilentUnlock();
    if (!canUnlock)
        co_return false;
    const bool refreshed = co_await refreshAccessToken();
    co_return refreshed;
}

// Returns false when there is no refresh token or the answer is incomplete; transport errors are
// thrown.
QCoro::Task<bool> ApiClient::refreshAccessToken() {
    const std::optional<QString> refresh = co_await _tokenStore->readRefreshToken();
    if (!nonEmpty(refresh))
        co_return false;
    RefreshingFlag flag(_refreshing);
    const ApiResponse response = co_await postRefresh(*refresh);
    const auto token = jsonText(response.json, "token");
    const auto newRefresh = jsonText(response.json, "refresh_token");
    const auto gate = jsonText(response.json, "gate_secret");
    // Checked before the first save, so an answer lacking one of the three leaves the stored
    // secrets as they were.
    if (!token || !newRefresh || !nonEmpty(gate))
        co_return false;
    co_await _tokenStore->saveToken(*token);
    co_await _tokenStore->saveRefreshToken(*newRefresh);
    co_await _tokenStore->saveGateSecret(*gate);
    // Raised only after all three saves, since refreshAndReplay takes a changed count as proof
    // that new secrets are in place.
    ++_refreshCount;
    co_return true;
}

// The one-off refresh client: install-secret signature, no token, no retry,
// no 401 handling, no send or receive time-out; same pinned transport.
QCoro::Task<ApiResponse> ApiClient::postRefresh(QString refreshToken) {
    // Goes straight to the transport instead of through requestStep, because the caller may hold
    // the signing turn while it waits for this answer.
    Json body = Json::object();
    body["refresh_token"] = refreshToken.toStdString();
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/auth/refresh"), std::move(body));
    const QString path = AppGate::requestPath(_baseUrl, request);
    try {
        request.headers = AppGate::signedHeaders(AppGate::bodyForSign(request), QStringLiteral("POST"), path,
                                                 std::nullopt, _options.installSecret);
    } catch (const Failure& failure) {
        throw stateError(request, failure.text());
    }
    request.headers.set(QByteArray("connection"), QByteArray("close"));
    const QUrl url = AppGate::requestUrl(_baseUrl, request);
    co_return co_await _transport->transmit(std::move(request), url, {_options.connectTimeout, 0ms, 0ms, _options.idleTimeout});
}

// For requests that are sent by other means. The signature is made from this method, path and
// body, so they must be sent unchanged. The bearer token is not included, and a missing session
// throws Failure rather than ApiError.
QCoro::Task<HttpHeaders> ApiClient::signedRequestHeaders(QString method, QString path, QByteArray body) {
    std::optional<QString> secret;
    if (!AppGate::usesInstallSecret(path)) {
        SessionActivity::ping();
        if (!co_await ensureHotSession())
            throw Failure(QString::fromLatin1(AppGate::kMissingGateSecret));
        secret = co_await _tokenStore->readGateSecret();
    }
    co_return AppGate::signedHeaders(body, method, path, secret, _options.installSecret);
}

QCoro::Task<std::optional<QString>> ApiClient::readAccessToken() {
    return _tokenStore->readToken();
}

QCoro::Task<> ApiClient::lockHotSession() {
    return _tokenStore->lockHotSecrets();
}

QCoro::Task<QByteArray> ApiClient::downloadAuthBytes(QString pathOrUrl) {
    // A bare "voice/1" becomes "/voice/1"; absolute links and rooted paths stay as given.
    if (!pathOrUrl.startsWith(QLatin1String("http")) && !pathOrUrl.startsWith(u'/'))
        pathOrUrl.prepend(u'/');
    ApiRequest request = ApiRequest::get(pathOrUrl);
    request.headers.set(QByteArray("accept"), QByteArray("*/*"));
    request.wantBytes = true;
    const ApiResponse response = co_await send(std::move(request));
    const QByteArray& bytes = response.bytes;
    if (bytes.isEmpty())
        throw Failure(QStringLiteral("empty voice payload"));
    // Bodies under 15 bytes are returned without the check below.
    if (bytes.size() < 15)
        co_return bytes;
    // Looks for a web page or JSON object delivered in place of audio; "<!DOCTYPE html>" is
    // exactly 15 characters. Latin-1 maps each byte to one character, so binary data keeps its
    // positions. Leading spaces are skipped only for the brace test: two spaces and then "{" give
    // i = 2 and a Failure.
    const QString head = QString::fromLatin1(bytes.left(15));
    qsizetype i = 0;
    while (i < head.size() && head.at(i).isSpace())
        ++i;
    if (head.contains(QLatin1String("<!DOCTYPE")) || head.contains(QLatin1String("<html")) ||
        head.mid(i).startsWith(u'{'))
        throw Failure(QStringLiteral("voice endpoint returned non-audio body"));
    co_return bytes;
}

} // namespace lms
