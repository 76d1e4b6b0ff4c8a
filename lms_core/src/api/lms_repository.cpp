/*
 * Turns the app's operations into requests on ApiClient and decodes the JSON answers into typed
 * values. Most methods are coroutines of one shape: build a body or query, co_await send(), then
 * decode with the helper that fits the place where the service puts the result. Failures of
 * sending or decoding reach the caller as exceptions, while endPlayback() swallows them. Course
 * lists and course details go through cached_reads and the JSON cache, and a bookmark change is
 * announced by signal once the service has accepted it.
 */
#include "api/lms_repository.h"

#include "api/api_client.h"
#include "api/failure.h"
#include "core_log.h"
#include "media/image_upload_optimizer.h"
#include "storage/json_cache_store.h"
#include "storage/media_cache_store.h"
#include "text/ascii_digits.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace lms {

namespace {

// Persian for "The code was sent."; sendOtp() returns it when the answer has no text of its own.
const QString kCodeSentText = QStringLiteral("کد ارسال شد.");

// toStdString() gives UTF-8, the encoding nlohmann expects, so Persian text passes unchanged.
std::string str(const QString& text) {
    return text.toStdString();
}

// For answers that wrap one object, as in {"data": {...}}.
template <typename T> T dataOf(const ApiResponse& response) {
    return T::decode(json::answerMember(response.json, "data"));
}

// For answers whose "data" member is an array, decoded element by element into T.
template <typename T> QList<T> dataListOf(const ApiResponse& response) {
    return decodeArray<T>(json::answerMember(response.json, "data"));
}

// For answers that keep their fields at the top level, without "data" around them. Each endpoint
// has its fixed form, so the helper must match the endpoint.
template <typename T> T wholeOf(const ApiResponse& response) {
    return T::decode(response.json);
}

// The account endpoints wrap their result in "user" instead of "data".
UserAccount userOf(const ApiResponse& response) {
    return UserAccount::decode(json::answerMember(response.json, "user"));
}

// A plan outside the range moves to the nearest allowed value and is not refused: 0 becomes 1, 12
// becomes 4.
int clampPlan(int planMonths) {
    return std::clamp(planMonths, 1, 4);
}

// Service-issued texts in a path stay one segment.
QString segment(const QString& text) {
    // The encoding also covers "/", "?" and "#", so "a/b" becomes "a%2Fb". Its result is pure
    // ASCII, and fromLatin1() loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Common to startPayment() and reserveShebaPayment(), so both describe a purchase alike. A coupon
// of blanks is left out and not sent as an empty code.
Json purchaseBody(qint64 courseId, const QString& couponCode, int planMonths) {
    Json body = Json::object();
    body["course_id"] = courseId;
    body["plan_months"] = clampPlan(planMonths);
    if (const QString code = couponCode.trimmed(); !code.isEmpty())
        body["coupon_code"] = str(code);
    return body;
}

// The key is sent even when the trimmed text is empty, unlike the coupon in purchaseBody().
Json paymentInfoBody(const QString& info) {
    Json body = Json::object();
    body["payment_info"] = str(info.trimmed());
    return body;
}

// Names a bookmark by its kind and the ids that are given. saveBookmark() and removeBookmark()
// both use it, so a bookmark is removed by the same description it was saved under. Absent ids are
// left out, not sent as null.
Json bookmarkTarget(const QString& kind, std::optional<qint64> faslId, std::optional<qint64> lessonId) {
    Json body = Json::object();
    body["kind"] = str(kind);
    if (lessonId)
        body["lesson_id"] = *lessonId;
    if (faslId)
        body["fasl_id"] = *faslId;
    return body;
}

} // namespace

// Uses the stores shared by the whole process; the constructor below takes them from outside.
LmsRepository::LmsRepository(ApiClient* client, QObject* parent)
    : LmsRepository(client, &JsonCacheStore::instance(), &MediaCacheStore::instance(), parent) {}

// The client and both stores are used through plain pointers and are not deleted here, so they
// must outlive the repository.
LmsRepository::LmsRepository(ApiClient* client, JsonCacheStore* cache, MediaCacheStore* media,
                             QObject* parent)
    : QObject(parent), _client(client), _cache(cache), _media(media) {}

// The way to the client for the methods below, apart from downloadAuthBytes(). A suspended
// coroutine keeps its by-value parameters in its own frame but reaches the repository through
// this, so the repository must outlive its running calls.
QCoro::Task<ApiResponse> LmsRepository::send(ApiRequest request) {
    co_return co_await _client->send(std::move(request));
}

// --- Sign-in and profile ---

QCoro::Task<OtpSendResult> LmsRepository::sendOtp(QString phone) {
    Json body = Json::object();
    // verifyOtp() converts the phone in the same way, so both steps of the sign-in name it in the
    // same form.
    body["phone"] = str(AsciiDigits::convert(phone));
    body["client"] = "user";
    const ApiResponse response = co_await send(ApiRequest::post(QStringLiteral("/api/auth/otp/send"), body));
    OtpSendResult result;
    result.message = kCodeSentText;
    // Both members are optional. A missing or non-text message leaves the default sentence, and
    // needs_name counts as true for a JSON true alone: 1 or "true" gives false. A body that is no
    // object, such as plain text, is passed over.
    if (response.json.is_object()) {
        if (const auto it = response.json.find("message"); it != response.json.end() && it->is_string())
            result.message = json::toQString(*it);
        if (const auto it = response.json.find("needs_name"); it != response.json.end())
            result.needsName = it->is_boolean() && it->get<bool>();
    }
    co_return result;
}

QCoro::Task<LoginResult> LmsRepository::verifyOtp(QString code, QString phone, std::optional<QString> name,
                                                  std::optional<QString> nationalId) {
    Json body = Json::object();
    body["phone"] = str(AsciiDigits::convert(phone));
    body["code"] = str(AsciiDigits::convert(code));
    body["client"] = "user";
    // Name and national id are sent when they are given at all; an empty name is a given one and
    // is sent as "".
    if (name)
        body["name"] = str(*name);
    if (nationalId)
        body["national_id"] = str(AsciiDigits::convert(*nationalId));
    const ApiResponse response =
        co_await send(ApiRequest::post(QStringLiteral("/api/auth/otp/verify"), body));
    co_return wholeOf<LoginResult>(response);
}

QCoro::Task<UserAccount> LmsRepository::me() {
    const ApiResponse response = co_await send(ApiRequest::get(QStringLiteral("/api/auth/me")));
    co_return userOf(response);
}

// Tells the service and ignores the body of its answer; this method itself clears nothing on the
// device.
QCoro::Task<> LmsRepository::logout() {
    co_await send(ApiRequest::post(QStringLiteral("/api/auth/logout")));
}

QCoro::Task<UserAccount> LmsRepository::updateProfile(QString name) {
    Json body = Json::object();
    body["name"] = str(name);
    const ApiResponse response = co_await send(ApiRequest::put(QStringLiteral("/api/auth/profile"), body));
    co_return userOf(response);
}

QCoro::Task<UserAccount> LmsRepository::uploadAvatarBytes(QByteArray imageBytes) {
    // Bytes that are no picture go as they are; the service decides.
    QByteArray optimized = ImageUploadOptimizer::optimizeRawBytes(imageBytes).bytes;
    MultipartForm form;
    form.files.push_back(MultipartFile{QStringLiteral("avatar"), QStringLiteral("avatar.jpg"), "image/jpeg",
                                       std::move(optimized)});
    const ApiResponse response =
        co_await send(ApiRequest::postForm(QStringLiteral("/api/auth/avatar"), form));
    // Decoded before the media cache is touched, so a failed upload or an unreadable answer leaves
    // the cached picture in place.
    const UserAccount user = userOf(response);
    // The service may keep the address; the old picture must not be shown again.
    if (user.avatarUrl && !user.avatarUrl->isEmpty())
        _media->invalidate(*user.avatarUrl);
    co_return user;
}

// --- Courses ---

QCoro::Task<CachedListResult> LmsRepository::catalogCached() {
    // The functions and the key are locals of this coroutine, so they stay alive while
    // networkFirstList() is suspended, even where it takes them by reference.
    const std::function<QCoro::Task<QList<Course>>()> fetch = [this] {
        return fetchCourseList(QStringLiteral("/api/catalog"));
    };
    const std::function<std::optional<CachedListResult>()> fallback = [this] {
        // Reads the entry under the same key that is passed on below; with a different key the
        // fallback would show another list.
        return cached_reads::peekList(*_cache, cached_reads::kCatalogKey);
    };
    const QString key = cached_reads::kCatalogKey;
    CachedListResult result = co_await cached_reads::networkFirstList(*_cache, key, fetch, fallback);
    co_return result;
}

QCoro::Task<CachedListResult> LmsRepository::myCoursesCached() {
    // The same course as in catalogCached(), with its own path and cache key, so the two lists do
    // not overwrite each other.
    const std::function<QCoro::Task<QList<Course>>()> fetch = [this] {
        return fetchCourseList(QStringLiteral("/api/my-courses"));
    };
    const std::function<std::optional<CachedListResult>()> fallback = [this] { return peekMyCoursesCache(); };
    const QString key = cached_reads::kMyCoursesKey;
    CachedListResult result = co_await cached_reads::networkFirstList(*_cache, key, fetch, fallback);
    co_return result;
}

// No coroutine and no request: it answers at once from the JSON cache, and is empty where
// peekList() has nothing to give. myCoursesCached() uses it as its fallback.
std::optional<CachedListResult> LmsRepository::peekMyCoursesCache() const {
    return cached_reads::peekList(*_cache, cached_reads::kMyCoursesKey);
}

QCoro::Task<CachedItemResult> LmsRepository::courseDetailCached(qint64 courseId) {
    // The lambda is no coroutine itself; it hands back the task of fetchCourse(), which holds its
    // own copy of the id and does not depend on the lambda's lifetime.
    const std::function<QCoro::Task<Course>()> fetch = [this, courseId] { return fetchCourse(courseId); };
    // Each course has its own entry. Unlike the lists, no fallback function is passed along.
    const QString key = cached_reads::courseKey(courseId);
    CachedItemResult result = co_await cached_reads::networkFirstCourse(*_cache, key, fetch);
    co_return result;
}

QCoro::Task<QList<Course>> LmsRepository::fetchCourseList(QString path) {
    // A large list is decoded straight from the body, without building its document.
    ApiRequest request = ApiRequest::get(path);
    // The two flags belong together. With wantBytes, HttpExchange leaves a good answer undecoded;
    // bytesAreJson keeps JsonShapeGuard watching those bytes, which it would otherwise skip as a
    // plain download.
    request.wantBytes = true;
    request.bytesAreJson = true;
    const ApiResponse response = co_await send(std::move(request));
    // The decoder reads directly from response.bytes, so response has to stay alive until the list
    // is built.
    co_return Course::listFromAnswer(response.bytes.constBegin(), response.bytes.constEnd());
}

// The network half of courseDetailCached(): it neither reads nor writes the cache here.
QCoro::Task<Course> LmsRepository::fetchCourse(qint64 courseId) {
    const ApiResponse response =
        co_await send(ApiRequest::get(QStringLiteral("/api/catalog/%1").arg(courseId)));
    co_return dataOf<Course>(response);
}

// --- Course material ---

QCoro::Task<QList<CoursePdfDoc>> LmsRepository::coursePdfs(qint64 courseId) {
    const ApiResponse response =
        co_await send(ApiRequest::get(QStringLiteral("/api/courses/%1/pdfs").arg(courseId)));
    co_return dataListOf<CoursePdfDoc>(response);
}

QCoro::Task<PdfDownloadLink> LmsRepository::issuePdfDownload(qint64 courseId, qint64 pdfId) {
    // Sends {} as its body, unlike logout(), which passes no body at all. The link is asked for
    // anew on each call and not kept here.
    const ApiResponse response = co_await send(ApiRequest::post(
        QStringLiteral("/api/courses/%1/pdfs/%2/download-token").arg(courseId).arg(pdfId), Json::object()));
    co_return dataOf<PdfDownloadLink>(response);
}

QCoro::Task<CallSlotsPayload> LmsRepository::courseCallSlots(qint64 courseId) {
    const ApiResponse response =
        co_await send(ApiRequest::get(QStringLiteral("/api/courses/%1/call-slots").arg(courseId)));
    co_return dataOf<CallSlotsPayload>(response);
}

QCoro::Task<QList<CallBooking>> LmsRepository::myCourseCallBookings(qint64 courseId) {
    const ApiResponse response =
        co_await send(ApiRequest::get(QStringLiteral("/api/courses/%1/call-bookings").arg(courseId)));
    co_return dataListOf<CallBooking>(response);
}

// startsAt goes out as given, without parsing or a change of time zone, so it must already have
// the form the service expects.
QCoro::Task<CallBooking> LmsRepository::bookCourseCall(qint64 courseId, QString startsAt) {
    Json body = Json::object();
    body["starts_at"] = str(startsAt);
    const ApiResponse response =
        co_await send(ApiRequest::post(QStringLiteral("/api/courses/%1/call-bookings").arg(courseId), body));
    co_return dataOf<CallBooking>(response);
}

// Builds the path and sends nothing. arg() fills the lowest marker first, so course 7 and PDF 12
// give "/api/courses/7/pdfs/12/stream".
QString LmsRepository::coursePdfStreamPath(qint64 courseId, qint64 pdfId) {
    return QStringLiteral("/api/courses/%1/pdfs/%2/stream").arg(courseId).arg(pdfId);
}

// Goes to the client directly and not through send(), as the result is the raw bytes and not an
// answer to decode.
QCoro::Task<QByteArray> LmsRepository::downloadAuthBytes(QString pathOrUrl) {
    co_return co_await _client->downloadAuthBytes(std::move(pathOrUrl));
}

// --- Purchase and payments ---

QCoro::Task<PublicPaymentMethods> LmsRepository::paymentMethods() {
    const ApiResponse response = co_await send(ApiRequest::get(QStringLiteral("/api/payment-methods")));
    co_return dataOf<PublicPaymentMethods>(response);
}

// Gives a quote and keeps nothing of it, so the coupon code has to be passed again when the
// purchase starts.
QCoro::Task<CouponQuote> LmsRepository::previewCoupon(qint64 courseId, QString code) {
    Json body = Json::object();
    body["course_id"] = courseId;
    body["code"] = str(code);
    const ApiResponse response =
        co_await send(ApiRequest::post(QStringLiteral("/api/coupons/preview"), body));
    co_return wholeOf<CouponQuote>(response);
}

// purchaseBody() limits the plan, so a planMonths of 6 is sent as 4 without an error.
QCoro::Task<PurchaseStart> LmsRepository::startPayment(qint64 courseId, QString couponCode, int planMonths) {
    const Json body = purchaseBody(courseId, couponCode, planMonths);
    const ApiResponse response = co_await send(ApiRequest::post(QStringLiteral("/api/payments/start"), body));
    co_return wholeOf<PurchaseStart>(response);
}

QCoro::Task<ShebaReserveResult> LmsRepository::reserveShebaPayment(qint64 courseId, QString couponCode,
                                                                   QString paymentInfo, int planMonths) {
    Json body = purchaseBody(courseId, couponCode, planMonths);
    // Optional at this point and left out when blank; submitShebaPaymentInfo() can send it later
    // for the payment.
    if (const QString info = paymentInfo.trimmed(); !info.isEmpty())
        body["payment_info"] = str(info);
    const ApiResponse response =
        co_await send(ApiRequest::post(QStringLiteral("/api/payments/reserve-sheba"), body));
    co_return wholeOf<ShebaReserveResult>(response);
}

// The answer's body is ignored. A normal return is the sign of success, and a failure shows as an
// exception from send().
QCoro::Task<> LmsRepository::submitShebaPaymentInfo(qint64 paymentId, QString info) {
    const Json body = paymentInfoBody(info);
    co_await send(ApiRequest::post(QStringLiteral("/api/payments/%1/sheba-info").arg(paymentId), body));
}

QCoro::Task<QString> LmsRepository::paymentStatus(qint64 paymentId) {
    const ApiResponse response =
        co_await send(ApiRequest::get(QStringLiteral("/api/payments/%1").arg(paymentId)));
    // The reference may point into response.json, so response must stay in scope until the text is
    // copied out.
    const Json& status = json::answerMember(response.json, "status");
    // Throws instead of returning an empty string, which a caller could take for a real state of
    // the payment.
    if (!status.is_string())
        throw DecodeError("\"status\" is not a text");
    co_return json::toQString(status);
}

QCoro::Task<QList<PurchaseRecord>> LmsRepository::myPurchases() {
    const ApiResponse response = co_await send(ApiRequest::get(QStringLiteral("/api/payments")));
    co_return dataListOf<PurchaseRecord>(response);
}

// The id in the path is all the service gets. The result has the same type as that of
// startPayment(), so a caller can go on in the same way for both.
QCoro::Task<PurchaseStart> LmsRepository::payInstallment(qint64 installmentId) {
    const ApiResponse response = co_await send(
        ApiRequest::post(QStringLiteral("/api/payments/installments/%1/pay").arg(installmentId)));
    co_return wholeOf<PurchaseStart>(response);
}

// The changed installment comes back inside "data", while payInstallment() reads its result from
// the top level.
QCoro::Task<PurchaseInstallment> LmsRepository::extendInstallment(qint64 installmentId) {
    const ApiResponse response = co_await send(
        ApiRequest::post(QStringLiteral("/api/payments/installments/%1/extend").arg(installmentId)));
    co_return dataOf<PurchaseInstallment>(response);
}

// Same body as submitShebaPaymentInfo(), but the id is that of an installment. Both are plain
// qint64, so the compiler does not notice a payment id passed here.
QCoro::Task<> LmsRepository::submitShebaInstallmentInfo(qint64 installmentId, QString info) {
    const Json body = paymentInfoBody(info);
    co_await send(ApiRequest::post(
        QStringLiteral("/api/payments/installments/%1/sheba-info").arg(installmentId), body));
}

// --- Playback, notes and bookmarks ---

QCoro::Task<PlaybackSession> LmsRepository::startPlayback(qint64 lessonId, bool prefetch) {
    Json body = Json::object();
    // Sent only when true; an ordinary start has the body {}.
    if (prefetch)
        body["prefetch"] = true;
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/lessons/%1/playback").arg(lessonId), body);
    // The next lesson's session is fetched by a timer, not by the student.
    request.background = prefetch;
    const ApiResponse response = co_await send(std::move(request));
    co_return wholeOf<PlaybackSession>(response);
}

QCoro::Task<> LmsRepository::heartbeat(QString sessionId, qint64 positionSeconds, qint64 playedSeconds,
                                       bool playing) {
    Json body = Json::object();
    body["position_seconds"] = positionSeconds;
    body["played_seconds"] = playedSeconds;
    body["is_playing"] = playing;
    // Session ids are text and need segment() to stay within one part of the path; the numeric ids
    // elsewhere do not. A failure reaches the caller here, unlike in endPlayback().
    co_await send(
        ApiRequest::post(QStringLiteral("/api/playback/%1/heartbeat").arg(segment(sessionId)), body)
            .inBackground());
}

// A best effort: no failure of the request gets out, so a caller can await it while closing but
// cannot learn from it whether the session has ended.
QCoro::Task<> LmsRepository::endPlayback(QString sessionId) {
    try {
        co_await send(ApiRequest::post(QStringLiteral("/api/playback/%1/end").arg(segment(sessionId))));
    } catch (...) {
        // The service ends forgotten sessions by itself; the token stays out of the line.
        qCWarning(lcApi) << "ending a playback session failed";
    }
}

// Sends {} and ignores the answer's body, so the caller has to fetch the course again to see new
// progress from the service.
QCoro::Task<> LmsRepository::completeLesson(qint64 lessonId) {
    co_await send(ApiRequest::post(QStringLiteral("/api/lessons/%1/complete").arg(lessonId), Json::object()));
}

QCoro::Task<QList<LessonNote>> LmsRepository::lessonNotes(std::optional<qint64> lessonId) {
    // Lesson 5 asks for "/api/notes?lesson_id=5". Without an id the query stays empty and no
    // lesson filter is sent.
    QUrlQuery query;
    if (lessonId)
        query.addQueryItem(QStringLiteral("lesson_id"), QString::number(*lessonId));
    const ApiResponse response = co_await send(ApiRequest::get(QStringLiteral("/api/notes"), query));
    co_return dataListOf<LessonNote>(response);
}

QCoro::Task<LessonNote> LmsRepository::createLessonNote(qint64 lessonId, QString body,
                                                        qint64 positionSeconds) {
    // The request document is named json here because body is already the text of the note.
    Json json = Json::object();
    json["lesson_id"] = lessonId;
    json["body"] = str(body);
    json["position_seconds"] = positionSeconds;
    const ApiResponse response = co_await send(ApiRequest::post(QStringLiteral("/api/notes"), json));
    co_return dataOf<LessonNote>(response);
}

// Sends the text alone, so this call cannot move a note to another lesson or position.
QCoro::Task<LessonNote> LmsRepository::updateLessonNote(qint64 noteId, QString body) {
    Json json = Json::object();
    json["body"] = str(body);
    const ApiResponse response =
        co_await send(ApiRequest::post(QStringLiteral("/api/notes/%1/update").arg(noteId), json));
    co_return dataOf<LessonNote>(response);
}

QCoro::Task<> LmsRepository::deleteLessonNote(qint64 noteId) {
    co_await send(ApiRequest::del(QStringLiteral("/api/notes/%1").arg(noteId)));
}

QCoro::Task<QList<BookmarkItem>> LmsRepository::bookmarks() {
    const ApiResponse response = co_await send(ApiRequest::get(QStringLiteral("/api/bookmarks")));
    co_return dataListOf<BookmarkItem>(response);
}

QCoro::Task<BookmarkItem> LmsRepository::saveBookmark(QString kind, std::optional<qint64> faslId,
                                                      std::optional<qint64> lessonId,
                                                      qint64 positionSeconds) {
    // The position is added here and not in bookmarkTarget(), as removal does not need it.
    Json body = bookmarkTarget(kind, faslId, lessonId);
    body["position_seconds"] = positionSeconds;
    const ApiResponse response = co_await send(ApiRequest::post(QStringLiteral("/api/bookmarks"), body));
    BookmarkItem saved = dataOf<BookmarkItem>(response);
    // Emitted after the answer has been decoded, so a listener that reloads the list asks a
    // service that already has the bookmark. A failed call or an unreadable answer emits nothing.
    emit bookmarksChanged();
    co_return saved;
}

QCoro::Task<> LmsRepository::removeBookmark(QString kind, std::optional<qint64> faslId,
                                            std::optional<qint64> lessonId) {
    const Json body = bookmarkTarget(kind, faslId, lessonId);
    // The target is a kind with optional ids and not one bookmark id, so it travels in a POST body
    // instead of a DELETE path.
    co_await send(ApiRequest::post(QStringLiteral("/api/bookmarks/remove"), body));
    // Not reached when send() throws, so listeners do not reload for a removal that failed.
    emit bookmarksChanged();
}

// --- Support ---

QCoro::Task<QList<SupportTicket>> LmsRepository::studentTickets(std::optional<QString> status) {
    QUrlQuery query;
    // An empty status means no filter, just like an absent one.
    if (status && !status->isEmpty())
        query.addQueryItem(QStringLiteral("status"), *status);
    const ApiResponse response = co_await send(ApiRequest::get(QStringLiteral("/api/tickets"), query));
    co_return dataListOf<SupportTicket>(response);
}

QCoro::Task<SupportTicket> LmsRepository::studentTicket(qint64 ticketId) {
    const ApiResponse response =
        co_await send(ApiRequest::get(QStringLiteral("/api/tickets/%1").arg(ticketId)));
    co_return dataOf<SupportTicket>(response);
}

QCoro::Task<SupportTicket> LmsRepository::createTicket(QString subject, QString body,
                                                       std::optional<qint64> courseId) {
    Json json = Json::object();
    json["subject"] = str(subject);
    json["body"] = str(body);
    // A ticket without a course leaves the member out and does not send null or 0.
    if (courseId)
        json["course_id"] = *courseId;
    const ApiResponse response = co_await send(ApiRequest::post(QStringLiteral("/api/tickets"), json));
    co_return dataOf<SupportTicket>(response);
}

QCoro::Task<SupportTicket> LmsRepository::replyTicket(qint64 ticketId, QString body) {
    Json json = Json::object();
    json["body"] = str(body);
    // The answer is decoded as a whole ticket and not as the new message alone, so the caller can
    // replace the ticket it holds.
    const ApiResponse response =
        co_await send(ApiRequest::post(QStringLiteral("/api/tickets/%1/messages").arg(ticketId), json));
    co_return dataOf<SupportTicket>(response);
}

// The status is passed on as given; this method knows no list of allowed values.
QCoro::Task<SupportTicket> LmsRepository::studentUpdateTicketStatus(qint64 ticketId, QString status) {
    Json json = Json::object();
    json["status"] = str(status);
    const ApiResponse response =
        co_await send(ApiRequest::post(QStringLiteral("/api/tickets/%1/status").arg(ticketId), json));
    co_return dataOf<SupportTicket>(response);
}

// Builds the path and sends nothing, like coursePdfStreamPath(): ticket 3 and message 9 give
// "/api/tickets/3/messages/9/voice".
QString LmsRepository::ticketVoiceStreamPath(qint64 ticketId, qint64 messageId) {
    return QStringLiteral("/api/tickets/%1/messages/%2/voice").arg(ticketId).arg(messageId);
}

QCoro::Task<> LmsRepository::replyTicketVoice(qint64 ticketId, QString audioFilePath, qint64 durationMs,
                                              QString body) {
    QFile file(audioFilePath);
    // Checked before anything is sent. An unreadable recording is a local problem, so it is thrown
    // as Failure and not as ApiError.
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("cannot read the voice recording"));
    MultipartForm form;
    // Form fields are text, so the number is written out. The written part is added only when it
    // is not blank, as a voice message can stand alone.
    form.fields.emplace_back(QStringLiteral("duration_ms"), QString::number(durationMs));
    if (const QString text = body.trimmed(); !text.isEmpty())
        form.fields.emplace_back(QStringLiteral("body"), text);
    // The whole recording is read into memory for the form. Qt derives the type from the file's
    // name and content, and just the bare file name is sent, without its local folder.
    form.files.push_back(MultipartFile{QStringLiteral("voice"), QFileInfo(audioFilePath).fileName(),
                                       QMimeDatabase().mimeTypeForFile(audioFilePath).name().toLatin1(),
                                       file.readAll()});
    // The answer is not decoded, unlike in replyTicket(), so the caller has to load the ticket
    // again to see the new message.
    co_await send(ApiRequest::postForm(QStringLiteral("/api/tickets/%1/messages/voice").arg(ticketId),
                                       std::move(form)));
}

QCoro::Task<qint64> LmsRepository::studentUnreadTicketCount() {
    // Only the shell's poll reads it.
    const ApiResponse response =
        co_await send(ApiRequest::get(QStringLiteral("/api/tickets/unread-count")).inBackground());
    // The count is read from the whole answer by a helper of its own, not through dataOf().
    co_return unreadTicketCount(response.json);
}

QCoro::Task<QList<MeetingEvent>> LmsRepository::studentMeetings() {
    const ApiResponse response = co_await send(ApiRequest::get(QStringLiteral("/api/meetings")));
    co_return dataListOf<MeetingEvent>(response);
}

QCoro::Task<StudentStats> LmsRepository::studentStats() {
    const ApiResponse response = co_await send(ApiRequest::get(QStringLiteral("/api/stats")));
    // The figures lie at the top level of this answer, whereas publicContact() finds its result
    // under "data".
    co_return wholeOf<StudentStats>(response);
}

QCoro::Task<ContactInfo> LmsRepository::publicContact() {
    const ApiResponse response = co_await send(ApiRequest::get(QStringLiteral("/api/public/contact")));
    co_return dataOf<ContactInfo>(response);
}

} // namespace lms
