/*
 * Runs LmsRepository through a real ApiClient against a local FakeService, checking what goes out
 * on the wire and what comes back to the caller. Each test, and each data row, gets a new service,
 * token store, client and pair of caches from init, so nothing carries over between them. Calls
 * that need only a name are kept in a table of operations, which the data-driven tests look up by
 * string, while answerFor supplies a decodable reply for each path. A test that needs another
 * reply calls serve before it runs the repository. Destroying the service in mid-test stands for
 * being offline, and the cached reads are then expected to answer from disk or memory.
 */
#include "../common/await_task.h"
#include "../common/fake_service.h"

#include "api/api_client.h"
#include "api/failure.h"
#include "api/lms_repository.h"
#include "storage/app_secrets.h"
#include "storage/json_cache_store.h"
#include "storage/media_cache_store.h"
#include "storage/token_store.h"

#include <QtTest>

#include <functional>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

namespace {

// Two characters repeated 32 times, so the install secret is 64 characters long.
const QString kInstall = QString(QStringLiteral("ab")).repeated(32);

// One course with one chapter ("fasl") and one lesson. The catalog and my-courses answers wrap it
// in a list and the detail answer wraps it directly. Its id 12 and title "C" are checked again in
// cachedReadsFallBackWhenOffline, so change them together.
const QByteArray kCourse =
    R"({"id":12,"title":"C","fasls":[{"id":1,"title":"F","lessons":[{"id":5,"title":"L"}]}]})";
const QByteArray kNote = R"({"id":2,"lesson_id":5,"body":"hi","position_seconds":30})";
const QByteArray kUser = R"({"id":7,"name":"Sara","phone":"09120000000","role":"student"})";
const QByteArray kPlayback =
    R"({"session_token":"tok","media_url":"https://m.example/x","expires_at":"2030-01-01T00:00:00Z"})";

// Answers that decode for every operation, by path.
FakeReply answerFor(const RecordedRequest& r) {
    // Matching is on the path without the query string. "/api/notes?lesson_id=5" therefore still
    // gets the notes list. The query is checked separately, through r.target in requestShapes.
    const QByteArray path = r.path();
    auto ok = [](const QByteArray& body) { return FakeReply{200, body}; };
    if (path == "/api/auth/otp/send")
        return ok(R"({"message":"sent"})");
    if (path == "/api/auth/otp/verify")
        return ok(R"({"token":"t","refresh_token":"r","gate_secret":"g","user":)" + kUser + "}");
    // Must stay below the two OTP branches, whose paths share this prefix; above them it would
    // answer both with a bare user. It serves me, logout, updateProfile and any other account
    // call.
    if (path.startsWith("/api/auth/"))
        return ok(R"({"user":)" + kUser + "}");
    if (path == "/api/catalog" || path == "/api/my-courses")
        return ok(R"({"data":[)" + kCourse + "]}");
    if (path.startsWith("/api/catalog/"))
        return ok(R"({"data":)" + kCourse + "}");
    if (path == "/api/payment-methods")
        return ok(R"({"data":{"zarinpal_enabled":true}})");
    // The method matters as well as the path here: GET lists purchases, while the POST calls below
    // /api/payments fall through to later branches.
    if (path == "/api/payments" && r.method == "GET")
        return ok(R"({"data":[]})");
    if (path.endsWith("/extend"))
        return ok(R"({"data":{"id":4,"sequence":2,"amount_toman":100,"status":"pending"}})");
    // Only a GET reads a payment's status. POSTs such as /api/payments/start or
    // /api/payments/9/sheba-info skip this branch and end at the generic answer on the last line.
    if (path.startsWith("/api/payments/") && r.method == "GET")
        return ok(R"({"status":"paid"})");
    if (path.startsWith("/api/lessons/") && path.endsWith("/playback"))
        return ok(kPlayback);
    if (path == "/api/notes" && r.method == "GET")
        return ok("{\"data\":[" + kNote + "]}");
    // The prefix test covers both creating a note (/api/notes) and updating one
    // (/api/notes/2/update), since each returns a single note. DELETE matches neither notes branch
    // and gets the generic answer.
    if (path.startsWith("/api/notes") && r.method == "POST")
        return ok("{\"data\":" + kNote + "}");
    if (path == "/api/tickets/unread-count")
        return ok(R"({"count":2})");
    // These paths return a list on GET, but some also accept a POST. Booking a call, for example,
    // posts to the same /call-bookings path and must get an object, hence the method test that
    // follows.
    const bool list = path == "/api/bookmarks" || path == "/api/tickets" || path == "/api/meetings" ||
                      path.endsWith("/call-bookings") || path.endsWith("/pdfs");
    if (list && r.method == "GET")
        return ok(R"({"data":[]})");
    // An empty object is enough for all remaining operations, so their decoders must accept
    // missing fields. An operation that starts to require a field needs a branch of its own above,
    // or its requestShapes row will throw while decoding.
    return ok(R"({"data":{}})");
}

struct Expected {
    QByteArray method;
    QByteArray target;
    QByteArray body; // exact JSON text; "" = no body
};

using Operation = std::function<QCoro::Task<>(LmsRepository&)>;

// Awaits the call and drops its result, so that operations with different return types fit the one
// Operation type. The coroutine reads f through its closure, so the Operation object must live
// until the task has finished. The tests ensure this by calling and awaiting it in a single full
// expression, where even a temporary copy survives to the end.
template <typename F> Operation op(F f) {
    return [f](LmsRepository& repo) -> QCoro::Task<> { co_await f(repo); };
}

// Operation name -> what it runs; the table of the data function refers to these names.
const QHash<QString, Operation>& operations() {
    // Built once, on the first call, and then shared by reference. Each key must equal the text
    // used in the data functions, letter for letter, as it is the only link between a row and its
    // call.
    static const QHash<QString, Operation> ops = {
        {"sendOtp", op([](LmsRepository& r) { return r.sendOtp(QStringLiteral("۰۹۱۲۰۰۰۰۰۰۰")); })},
        {"verifyOtp full", op([](LmsRepository& r) {
             // The code uses Persian digits and the national id Arabic-Indic ones, which are
             // separate Unicode ranges. Both must reach the service as ASCII, "12345" and
             // "0012345678". The id keeps its leading zeros because it is sent as text, not as a
             // number.
             return r.verifyOtp(QStringLiteral("۱۲۳۴۵"), QStringLiteral("09120000000"),
                                QStringLiteral("Sara"), QStringLiteral("٠٠١٢٣٤٥٦٧٨"));
         })},
        {"verifyOtp short", op([](LmsRepository& r) {
             return r.verifyOtp(QStringLiteral("12345"), QStringLiteral("09120000000"));
         })},
        {"me", op([](LmsRepository& r) { return r.me(); })},
        {"logout", op([](LmsRepository& r) { return r.logout(); })},
        {"updateProfile", op([](LmsRepository& r) { return r.updateProfile(QStringLiteral("Sara K")); })},
        {"catalogCached", op([](LmsRepository& r) { return r.catalogCached(); })},
        {"myCoursesCached", op([](LmsRepository& r) { return r.myCoursesCached(); })},
        {"courseDetailCached", op([](LmsRepository& r) { return r.courseDetailCached(12); })},
        {"paymentMethods", op([](LmsRepository& r) { return r.paymentMethods(); })},
        {"previewCoupon", op([](LmsRepository& r) { return r.previewCoupon(3, QStringLiteral("OFF")); })},
        {"startPayment trims",
         op([](LmsRepository& r) { return r.startPayment(3, QStringLiteral("  OFF10 "), 2); })},
        {"startPayment 0 months, blank coupon",
         op([](LmsRepository& r) { return r.startPayment(3, QStringLiteral("   "), 0); })},
        {"startPayment 6 months", op([](LmsRepository& r) { return r.startPayment(3, QString(), 6); })},
        {"reserveSheba", op([](LmsRepository& r) {
             // Coupon and payment info both carry outer spaces, to show that each one is trimmed:
             // " C " becomes "C" and "  IR12 " becomes "IR12".
             return r.reserveShebaPayment(3, QStringLiteral(" C "), QStringLiteral("  IR12 "), 3);
         })},
        {"reserveSheba blank",
         op([](LmsRepository& r) { return r.reserveShebaPayment(3, QString(), QStringLiteral(" \t"), -2); })},
        {"submitShebaPaymentInfo",
         op([](LmsRepository& r) { return r.submitShebaPaymentInfo(9, QStringLiteral(" ref ")); })},
        {"paymentStatus", op([](LmsRepository& r) { return r.paymentStatus(9); })},
        {"myPurchases", op([](LmsRepository& r) { return r.myPurchases(); })},
        {"payInstallment", op([](LmsRepository& r) { return r.payInstallment(4); })},
        {"extendInstallment", op([](LmsRepository& r) { return r.extendInstallment(4); })},
        {"submitShebaInstallmentInfo",
         op([](LmsRepository& r) { return r.submitShebaInstallmentInfo(4, QStringLiteral("x ")); })},
        {"startPlayback", op([](LmsRepository& r) { return r.startPlayback(5); })},
        {"startPlayback prefetch", op([](LmsRepository& r) { return r.startPlayback(5, true); })},
        {"heartbeat", op([](LmsRepository& r) { return r.heartbeat(QStringLiteral("tok"), 10, 8, true); })},
        {"endPlayback", op([](LmsRepository& r) { return r.endPlayback(QStringLiteral("tok")); })},
        {"completeLesson", op([](LmsRepository& r) { return r.completeLesson(5); })},
        {"lessonNotes all", op([](LmsRepository& r) { return r.lessonNotes(); })},
        {"lessonNotes one", op([](LmsRepository& r) { return r.lessonNotes(5); })},
        {"createLessonNote",
         op([](LmsRepository& r) { return r.createLessonNote(5, QStringLiteral("hi"), 30); })},
        {"updateLessonNote", op([](LmsRepository& r) { return r.updateLessonNote(2, QStringLiteral("x")); })},
        {"deleteLessonNote", op([](LmsRepository& r) { return r.deleteLessonNote(2); })},
        {"removeBookmark chapter",
         op([](LmsRepository& r) { return r.removeBookmark(QStringLiteral("fasl"), 7, std::nullopt); })},
        {"removeBookmark lesson",
         op([](LmsRepository& r) { return r.removeBookmark(QStringLiteral("lesson"), 7, 11); })},
        {"studentUnreadTicketCount", op([](LmsRepository& r) { return r.studentUnreadTicketCount(); })},
        {"coursePdfs", op([](LmsRepository& r) { return r.coursePdfs(3); })},
        {"issuePdfDownload", op([](LmsRepository& r) { return r.issuePdfDownload(3, 9); })},
        {"courseCallSlots", op([](LmsRepository& r) { return r.courseCallSlots(3); })},
        {"myCourseCallBookings", op([](LmsRepository& r) { return r.myCourseCallBookings(3); })},
        {"bookCourseCall", op([](LmsRepository& r) {
             return r.bookCourseCall(3, QStringLiteral("2030-01-01T10:00:00+03:30"));
         })},
        {"bookmarks", op([](LmsRepository& r) { return r.bookmarks(); })},
        {"saveBookmark chapter",
         op([](LmsRepository& r) { return r.saveBookmark(QStringLiteral("fasl"), 7, std::nullopt); })},
        {"saveBookmark lesson",
         op([](LmsRepository& r) { return r.saveBookmark(QStringLiteral("lesson"), 7, 11, 95); })},
        {"studentTickets all", op([](LmsRepository& r) { return r.studentTickets(); })},
        {"studentTickets empty status", op([](LmsRepository& r) { return r.studentTickets(QString()); })},
        {"studentTickets open",
         op([](LmsRepository& r) { return r.studentTickets(QStringLiteral("open")); })},
        {"studentTicket", op([](LmsRepository& r) { return r.studentTicket(4); })},
        {"createTicket",
         op([](LmsRepository& r) { return r.createTicket(QStringLiteral("S"), QStringLiteral("B")); })},
        {"createTicket for course",
         op([](LmsRepository& r) { return r.createTicket(QStringLiteral("S"), QStringLiteral("B"), 3); })},
        {"replyTicket", op([](LmsRepository& r) { return r.replyTicket(4, QStringLiteral("hi")); })},
        {"studentUpdateTicketStatus",
         op([](LmsRepository& r) { return r.studentUpdateTicketStatus(4, QStringLiteral("closed")); })},
        {"studentMeetings", op([](LmsRepository& r) { return r.studentMeetings(); })},
        {"studentStats", op([](LmsRepository& r) { return r.studentStats(); })},
        {"publicContact", op([](LmsRepository& r) { return r.publicContact(); })},
    };
    return ops;
}

} // namespace

// Members are declared in order of dependency: the token store takes a raw pointer to the vault,
// the client one to the token store, and the repository one to the client and to both caches. An
// object must therefore outlive those declared after it that point to it.
class TestLmsRepository : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> _dir;
    // May be null in the middle of a test, because the offline tests reset it to stop the
    // listening.
    std::unique_ptr<FakeService> _service;
    std::unique_ptr<AppSecrets> _vault;
    std::unique_ptr<TokenStore> _tokens;
    std::unique_ptr<ApiClient> _client;
    std::unique_ptr<JsonCacheStore> _cache;
    std::unique_ptr<MediaCacheStore> _media;
    std::unique_ptr<LmsRepository> _repo;

    // Replaces answerFor for all later requests of the current test, whatever their path. The
    // reply is captured by value, so the caller may pass a temporary.
    void serve(FakeReply reply) {
        _service->handler = [reply](const RecordedRequest&) { return reply; };
    }

    // Returns the first recorded request and logs a warning when the count is not one. QVERIFY
    // cannot be used here, since it returns without a value. With no request at all, value(0)
    // gives a default-constructed one, so the comparisons in the calling test fail instead of
    // reading past the end.
    RecordedRequest onlyRequest() {
        if (_service->requests.size() != 1)
            qWarning() << "requests:" << _service->requests.size();
        return _service->requests.value(0);
    }

private slots:
    // Runs once, before the first test. Test mode sends QStandardPaths to separate test locations,
    // so code that asks for a standard folder does not touch the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test calls this before each test function and again for each data row. If the QVERIFY on
    // the service fails, that test is not run.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        _service = std::make_unique<FakeService>();
        QVERIFY(_service->start());
        _service->handler = answerFor;
        _vault = std::make_unique<AppSecrets>(
            QStringLiteral("user"),
            AppSecrets::Environment{_dir->path(), _dir->path(), std::make_shared<InMemoryCredentialStore>()});
        _tokens = std::make_unique<TokenStore>(_vault.get());
        // The three secrets are stored before the client exists, so they are already in place when
        // the first request is made.
        awaitTask(_tokens->saveToken(QStringLiteral("access")));
        awaitTask(_tokens->saveRefreshToken(QStringLiteral("refresh")));
        awaitTask(_tokens->saveGateSecret(QStringLiteral("gate")));
        ApiClientOptions o;
        o.baseUrl = _service->baseUrl();
        o.installSecret = kInstall;
        // The pin and the extra CA certificate both come from FakeService, so the client is set up
        // to talk to this local service rather than a real one.
        o.pins = {FakeService::devPin()};
        o.extraCaCertificates = {FakeService::devCa()};
        _client = std::make_unique<ApiClient>(_tokens.get(), o);
        // The caches get separate subfolders of the temporary directory, so they start empty in
        // each test. The tests that expect an error from a cached read depend on this: with an
        // older copy present the read could succeed.
        _cache = std::make_unique<JsonCacheStore>(_dir->filePath("cache"));
        _media = std::make_unique<MediaCacheStore>(_dir->filePath("support"));
        _repo = std::make_unique<LmsRepository>(_client.get(), _cache.get(), _media.get());
    }

    // Tears down users before what they use: the repository holds a pointer to the client, and the
    // client talks to the service. Resetting an empty unique_ptr does nothing, so tests that have
    // already dropped the service need no special care.
    void cleanup() {
        _repo.reset();
        _client.reset();
        _service.reset();
    }

    void requestShapes_data();
    void requestShapes();
    void otpAnswers_data();
    void otpAnswers();
    void unreadCount_data();
    void unreadCount();
    void wrongShapeIsADecodeError_data();
    void wrongShapeIsADecodeError();
    void serviceFailuresPassUnchanged();
    void listFailureKeepsItsBody();
    void endPlaybackNeverFails();
    void avatarUploadIsAFormAndDropsTheCachedPicture();
    void voiceReplyForm();
    void voiceReplyWithoutTextOrFile();
    void cachedReadsFallBackWhenOffline();
    void pathHelpers();
};

void TestLmsRepository::requestShapes_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    // Uses the name twice, as the row's tag in the test output and as the key into operations(). A
    // new row therefore needs an entry of the same name there.
    auto row = [](const char* name, const char* method, const char* target, const char* body) {
        QTest::newRow(name) << QString::fromUtf8(name) << QByteArray(method) << QByteArray(target)
                            << QByteArray(body);
    };
    // Bodies are compared as exact text, so the order of keys and the absence of spaces are part
    // of the expectation. The Persian digits passed by this operation must arrive as ASCII.
    row("sendOtp", "POST", "/api/auth/otp/send", R"({"phone":"09120000000","client":"user"})");
    row("verifyOtp full", "POST", "/api/auth/otp/verify",
        R"({"phone":"09120000000","code":"12345","client":"user","name":"Sara","national_id":"0012345678"})");
    row("verifyOtp short", "POST", "/api/auth/otp/verify",
        R"({"phone":"09120000000","code":"12345","client":"user"})");
    row("me", "GET", "/api/auth/me", "");
    row("logout", "POST", "/api/auth/logout", "");
    row("updateProfile", "PUT", "/api/auth/profile", R"({"name":"Sara K"})");
    row("catalogCached", "GET", "/api/catalog", "");
    row("myCoursesCached", "GET", "/api/my-courses", "");
    row("courseDetailCached", "GET", "/api/catalog/12", "");
    row("paymentMethods", "GET", "/api/payment-methods", "");
    row("previewCoupon", "POST", "/api/coupons/preview", R"({"course_id":3,"code":"OFF"})");
    // The coupon "  OFF10 " is sent as "OFF10", and a plan of 2 months passes unchanged.
    row("startPayment trims", "POST", "/api/payments/start",
        R"({"course_id":3,"plan_months":2,"coupon_code":"OFF10"})");
    // A coupon of only spaces leaves the key out instead of sending an empty string. The months
    // are raised from 0 to 1.
    row("startPayment 0 months, blank coupon", "POST", "/api/payments/start",
        R"({"course_id":3,"plan_months":1})");
    // Together with the other rows this fixes plan_months to the range 1 to 4: 0 and -2 give 1, 2
    // and 3 stay as they are, and 6 gives 4.
    row("startPayment 6 months", "POST", "/api/payments/start", R"({"course_id":3,"plan_months":4})");
    row("reserveSheba", "POST", "/api/payments/reserve-sheba",
        R"({"course_id":3,"plan_months":3,"coupon_code":"C","payment_info":"IR12"})");
    // A null coupon and a payment info of a space and a tab count as blank alike, so both keys are
    // missing.
    row("reserveSheba blank", "POST", "/api/payments/reserve-sheba", R"({"course_id":3,"plan_months":1})");
    row("submitShebaPaymentInfo", "POST", "/api/payments/9/sheba-info", R"({"payment_info":"ref"})");
    row("paymentStatus", "GET", "/api/payments/9", "");
    row("myPurchases", "GET", "/api/payments", "");
    row("payInstallment", "POST", "/api/payments/installments/4/pay", "");
    row("extendInstallment", "POST", "/api/payments/installments/4/extend", "");
    row("submitShebaInstallmentInfo", "POST", "/api/payments/installments/4/sheba-info",
        R"({"payment_info":"x"})");
    // An empty body and "{}" are different expectations. This call, completeLesson and
    // issuePdfDownload send an empty JSON object, while logout, payInstallment and endPlayback
    // send no body at all.
    row("startPlayback", "POST", "/api/lessons/5/playback", "{}");
    row("startPlayback prefetch", "POST", "/api/lessons/5/playback", R"({"prefetch":true})");
    row("heartbeat", "POST", "/api/playback/tok/heartbeat",
        R"({"position_seconds":10,"played_seconds":8,"is_playing":true})");
    row("endPlayback", "POST", "/api/playback/tok/end", "");
    row("completeLesson", "POST", "/api/lessons/5/complete", "{}");
    row("lessonNotes all", "GET", "/api/notes", "");
    row("lessonNotes one", "GET", "/api/notes?lesson_id=5", "");
    row("createLessonNote", "POST", "/api/notes", R"({"lesson_id":5,"body":"hi","position_seconds":30})");
    row("updateLessonNote", "POST", "/api/notes/2/update", R"({"body":"x"})");
    row("deleteLessonNote", "DELETE", "/api/notes/2", "");
    row("removeBookmark chapter", "POST", "/api/bookmarks/remove", R"({"kind":"fasl","fasl_id":7})");
    // A lesson bookmark names both the lesson and its chapter, with lesson_id first. In the
    // chapter row the id is std::nullopt and the key is left out, not sent as null.
    row("removeBookmark lesson", "POST", "/api/bookmarks/remove",
        R"({"kind":"lesson","lesson_id":11,"fasl_id":7})");
    row("studentUnreadTicketCount", "GET", "/api/tickets/unread-count", "");
    row("coursePdfs", "GET", "/api/courses/3/pdfs", "");
    row("issuePdfDownload", "POST", "/api/courses/3/pdfs/9/download-token", "{}");
    row("courseCallSlots", "GET", "/api/courses/3/call-slots", "");
    row("myCourseCallBookings", "GET", "/api/courses/3/call-bookings", "");
    row("bookCourseCall", "POST", "/api/courses/3/call-bookings",
        R"({"starts_at":"2030-01-01T10:00:00+03:30"})");
    row("bookmarks", "GET", "/api/bookmarks", "");
    // The operation passes no position, yet the key is still sent, with 0. Removing a bookmark
    // sends no position.
    row("saveBookmark chapter", "POST", "/api/bookmarks",
        R"({"kind":"fasl","fasl_id":7,"position_seconds":0})");
    row("saveBookmark lesson", "POST", "/api/bookmarks",
        R"({"kind":"lesson","lesson_id":11,"fasl_id":7,"position_seconds":95})");
    row("studentTickets all", "GET", "/api/tickets", "");
    // A null status must give the same target as no argument, without a trailing "?status=".
    row("studentTickets empty status", "GET", "/api/tickets", "");
    row("studentTickets open", "GET", "/api/tickets?status=open", "");
    row("studentTicket", "GET", "/api/tickets/4", "");
    row("createTicket", "POST", "/api/tickets", R"({"subject":"S","body":"B"})");
    row("createTicket for course", "POST", "/api/tickets", R"({"subject":"S","body":"B","course_id":3})");
    row("replyTicket", "POST", "/api/tickets/4/messages", R"({"body":"hi"})");
    row("studentUpdateTicketStatus", "POST", "/api/tickets/4/status", R"({"status":"closed"})");
    row("studentMeetings", "GET", "/api/meetings", "");
    row("studentStats", "GET", "/api/stats", "");
    row("publicContact", "GET", "/api/public/contact", "");
}

// Runs one operation against the default answers and compares the single request it caused. The
// answer must decode, because an exception from awaitTask would end the test before any
// comparison.
void TestLmsRepository::requestShapes() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QVERIFY2(operations().contains(operation), qPrintable(operation));
    // value() returns a copy of the Operation, which lives until the end of this statement, and so
    // until awaitTask is done with the coroutine.
    awaitTask(operations().value(operation)(*_repo));
    const RecordedRequest r = onlyRequest();
    QCOMPARE(r.method, method);
    QCOMPARE(r.target, target);
    QCOMPARE(r.body, body);
    // A prefix test, so parameters after the media type, such as a charset, are allowed. Requests
    // without a body are not checked for this header.
    if (!body.isEmpty())
        QVERIFY(r.header("content-type").startsWith("application/json"));
}

void TestLmsRepository::otpAnswers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("needsName");
    // With no message in the answer, the repository supplies this Persian default text itself.
    QTest::newRow("empty answer") << QByteArray("{}") << QStringLiteral("کد ارسال شد.") << false;
    QTest::newRow("message and flag") << QByteArray(R"({"message":"ok","needs_name":true})") << "ok" << true;
    // Only a JSON boolean sets the flag. The text "true", and the number 1 in the next row, both
    // count as false rather than raising an error.
    QTest::newRow("flag as text") << QByteArray(R"({"needs_name":"true"})") << QStringLiteral("کد ارسال شد.")
                                  << false;
    // A message of the wrong type is treated like a missing one: 5 is not turned into "5" but
    // gives way to the default text.
    QTest::newRow("flag as number") << QByteArray(R"({"needs_name":1,"message":5})")
                                    << QStringLiteral("کد ارسال شد.") << false;
}

void TestLmsRepository::otpAnswers() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    QFETCH(bool, needsName);
    serve({200, answer});
    const OtpSendResult result = awaitTask(_repo->sendOtp(QStringLiteral("09120000000")));
    QCOMPARE(result.message, message);
    QCOMPARE(result.needsName, needsName);
}

void TestLmsRepository::unreadCount_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("count");
    QTest::newRow("integer") << QByteArray(R"({"count":3})") << qint64(3);
    QTest::newRow("fraction") << QByteArray(R"({"count":3.0})") << qint64(3);
    // The fraction is cut off, not rounded, so 4.9 counts as 4.
    QTest::newRow("fraction truncated") << QByteArray(R"({"count":4.9})") << qint64(4);
    QTest::newRow("absent") << QByteArray("{}") << qint64(0);
    QTest::newRow("null") << QByteArray(R"({"count":null})") << qint64(0);
    QTest::newRow("text") << QByteArray(R"({"count":"5"})") << qint64(0);
    // Too large for qint64. In C++ the conversion of such a double to an integer is undefined, so
    // the range has to be checked before the cast; the result is then 0.
    QTest::newRow("fraction beyond 64 bits") << QByteArray(R"({"count":1e300})") << qint64(0);
    // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. Simply
    // reinterpreting it as qint64 would give -1, whereas 0 is expected.
    QTest::newRow("integer beyond 64 bits") << QByteArray(R"({"count":18446744073709551615})") << qint64(0);
    // The unread count is lenient even about the outermost shape. Compare extendInstallment in
    // wrongShapeIsADecodeError_data, where an array in place of an object is an error.
    QTest::newRow("not an object") << QByteArray("[3]") << qint64(0);
}

void TestLmsRepository::unreadCount() {
    QFETCH(QByteArray, answer);
    QFETCH(qint64, count);
    serve({200, answer});
    QCOMPARE(awaitTask(_repo->studentUnreadTicketCount()), count);
}

void TestLmsRepository::wrongShapeIsADecodeError_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("answer");
    // Each answer here is sent with status 200, so the failure can come only from decoding the
    // body and not from the status code.
    QTest::newRow("me without user") << "me" << QByteArray(R"({"data":{}})");
    QTest::newRow("notes without data") << "lessonNotes all" << QByteArray("{}");
    QTest::newRow("notes data not a list") << "lessonNotes all" << QByteArray(R"({"data":{"id":1}})");
    QTest::newRow("status not a text") << "paymentStatus" << QByteArray(R"({"status":3})");
    QTest::newRow("playback without token") << "startPlayback" << QByteArray(R"({"media_url":"x"})");
    QTest::newRow("answer not an object") << "extendInstallment" << QByteArray("[1]");
    QTest::newRow("tickets data null") << "studentTickets all" << QByteArray(R"({"data":null})");
    QTest::newRow("stats not an object") << "studentStats" << QByteArray(R"("busy")");
    // The course lists are read from the body's bytes; the same faults fail them.
    QTest::newRow("catalog not JSON") << "catalogCached" << QByteArray("<html>busy</html>");
    QTest::newRow("my courses data not a list") << "myCoursesCached" << QByteArray(R"({"data":{"id":1}})");
    // The outer shape is right and the lesson two levels further down is an empty object. The
    // whole read must fail; a shorter list is not accepted as a result.
    QTest::newRow("catalog lesson without title")
        << "catalogCached" << QByteArray(R"({"data":[{"fasls":[{"title":"F","lessons":[{}]}]}]})");
}

void TestLmsRepository::wrongShapeIsADecodeError() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, answer);
    serve({200, answer});
    // The exception must be a DecodeError; any other type fails the row. An operation name missing
    // from the table would give an empty std::function, whose call throws std::bad_function_call,
    // so that too shows up as a failure.
    QVERIFY_THROWS_EXCEPTION(DecodeError, awaitTask(operations().value(operation)(*_repo)));
}

void TestLmsRepository::serviceFailuresPassUnchanged() {
    // The one-character code is still sent, and the refusal comes from the service: the error must
    // carry its status and its decoded body to the caller as they are.
    serve({422, R"({"message":"invalid","errors":{"code":["bad"]}})"});
    try {
        awaitTask(_repo->verifyOtp(QStringLiteral("1"), QStringLiteral("09120000000")));
        // QFAIL records the failure and returns, so a call that wrongly succeeds cannot pass. An
        // exception other than ApiError is not caught here and fails the test as well.
        QFAIL("expected a failure");
    } catch (const ApiError& e) {
        QCOMPARE(e.kind, ApiErrorKind::BadStatus);
        QCOMPARE(e.status(), 422);
        QCOMPARE(e.response->json["message"], "invalid");
    }
}

// A list read asks for the raw body; a failing answer's body is still decoded for its message.
void TestLmsRepository::listFailureKeepsItsBody() {
    // The failure reaches the caller only because the cache is still empty. After an earlier
    // successful read the same 503 is answered from the cache, as cachedReadsFallBackWhenOffline
    // shows.
    serve({503, R"({"message":"سرویس در دسترس نیست"})"});
    try {
        awaitTask(_repo->catalogCached());
        QFAIL("expected a failure");
    } catch (const ApiError& e) {
        QCOMPARE(e.status(), 503);
        QCOMPARE(e.response->json["message"], "سرویس در دسترس نیست");
        QCOMPARE(ApiClient::messageFrom(e), QStringLiteral("سرویس در دسترس نیست"));
    }
}

void TestLmsRepository::endPlaybackNeverFails() {
    // Two kinds of failure are tried, first an error status and then a refused connection. There
    // is nothing to compare: an exception leaving awaitTask would fail the test.
    serve({500, "{}"});
    awaitTask(_repo->endPlayback(QStringLiteral("tok")));
    _service.reset(); // nobody listening any more
    awaitTask(_repo->endPlayback(QStringLiteral("tok")));
}

void TestLmsRepository::avatarUploadIsAFormAndDropsTheCachedPicture() {
    // The service keeps the address (only its signature changes): the old bytes must go.
    const QString before = QStringLiteral("https://cdn.example/avatars/7.jpg?token=old");
    const QString other = QStringLiteral("https://cdn.example/avatars/8.jpg");
    awaitTask(_media->write(before, "old picture"));
    // A second picture serves as a control, to show that the upload drops one entry and does not
    // empty the whole store.
    awaitTask(_media->write(other, "someone else"));
    serve({200, R"({"user":{"id":7,"name":"Sara","phone":"0912","role":"student",)"
                R"("avatar_url":"https://cdn.example/avatars/7.jpg?token=new"}})"});
    // The hex escape \xd8 ends at "j" because that is not a hex digit. A letter from a to f in
    // that place would become part of the escape and change the bytes.
    const UserAccount user = awaitTask(_repo->uploadAvatarBytes(QByteArray("\xff\xd8jpegbytes")));
    QCOMPARE(user.avatarUrl.value_or(QString()),
             QStringLiteral("https://cdn.example/avatars/7.jpg?token=new"));
    const RecordedRequest r = onlyRequest();
    QCOMPARE(r.target, QByteArray("/api/auth/avatar"));
    QVERIFY(r.header("content-type").startsWith("multipart/form-data"));
    QVERIFY(r.body.contains(R"(name="avatar"; filename="avatar.jpg")"));
    QVERIFY(r.body.contains("\xff\xd8jpegbytes"));
    // The entry was written under "token=old" while the answer names "token=new", so the two must
    // be matched without the query. Both the memory copy and the result of a full read have to be
    // gone.
    QVERIFY(!_media->inMemory(before));
    QVERIFY(!awaitTask(_media->read(before)).has_value());
    QVERIFY(_media->inMemory(other));
}

void TestLmsRepository::voiceReplyForm() {
    QTemporaryDir dir;
    const QString path = dir.filePath("reply-1.m4a");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'v'));
    // Closing flushes the buffered bytes to disk, so the repository sees the complete file when it
    // opens it by path.
    f.close();
    awaitTask(_repo->replyTicketVoice(8, path, 4200, QStringLiteral("  thanks \n")));
    const RecordedRequest r = onlyRequest();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.target, QByteArray("/api/tickets/8/messages/voice"));
    // The blank line divides a part's headers from its value, so this also checks that no further
    // header follows the name. The duration is sent as decimal text.
    QVERIFY(r.body.contains("name=\"duration_ms\"\r\n\r\n4200\r\n"));
    // Spaces and the newline around the text are trimmed, so "  thanks \n" arrives as "thanks".
    QVERIFY(r.body.contains("name=\"body\"\r\n\r\nthanks\r\n"));
    // The file name sent is only the last component of the path; the local folder is not part of
    // it.
    QVERIFY(r.body.contains(R"(name="voice"; filename="reply-1.m4a")"));
    QVERIFY(r.body.contains(QByteArray(1000, 'v')));
}

void TestLmsRepository::voiceReplyWithoutTextOrFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.wav");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF....");
    f.close();
    // Text that is blank after trimming leaves out the whole "body" part instead of sending an
    // empty one.
    awaitTask(_repo->replyTicketVoice(8, path, 10, QStringLiteral("   ")));
    QVERIFY(!onlyRequest().body.contains("name=\"body\""));

    // Forgets the first upload, so that the final check concerns only the call with the missing
    // file. That call must fail before anything is sent.
    _service->requests.clear();
    QVERIFY_THROWS_EXCEPTION(Failure,
                             awaitTask(_repo->replyTicketVoice(8, dir.filePath("gone.wav"), 10, {})));
    QVERIFY(_service->requests.isEmpty());
}

void TestLmsRepository::cachedReadsFallBackWhenOffline() {
    // The successful reads in this first part are what fill the cache. Each of the three kinds,
    // catalog, my courses and course detail, has to be read once online before its fallback can
    // work.
    const CachedListResult fresh = awaitTask(_repo->catalogCached());
    QVERIFY(!fresh.fromCache);
    QCOMPARE(fresh.data.size(), 1);
    awaitTask(_repo->myCoursesCached());
    awaitTask(_repo->courseDetailCached(12));
    // Fixes the cache key for a course detail: "course_" followed by the id. Changing the key
    // would leave copies that are already stored unreachable.
    QVERIFY(_cache->readMap("course_12").has_value());
    // The peek returns its value directly, without a task to await. It is dereferenced at once, so
    // it relies on the myCoursesCached read above.
    QCOMPARE(_repo->peekMyCoursesCache()->data.value(0).id, 12);

    // The service answers with a failure: the cache serves.
    serve({503, R"({"message":"down"})"});
    CachedListResult cached = awaitTask(_repo->catalogCached());
    QVERIFY(cached.fromCache);
    // The cached copy must equal the fresh one in full, so storing and reading back may not lose
    // anything the comparison covers.
    QCOMPARE(cached.data, fresh.data);

    // Nobody listening: the same, for every cached read.
    _service.reset();
    cached = awaitTask(_repo->myCoursesCached());
    QVERIFY(cached.fromCache);
    QCOMPARE(cached.data.value(0).title, QStringLiteral("C"));
    QCOMPARE(awaitTask(_repo->courseDetailCached(12)).data.id, 12);
    try {
        // Course 13 was not read before, so there is nothing to fall back on and the original
        // connection error must come through. Having course 12 in the cache does not help.
        awaitTask(_repo->courseDetailCached(13));
        QFAIL("nothing cached for 13");
    } catch (const ApiError& e) {
        // A service that is gone may show up as a refused connection or as a timeout while
        // connecting, so both kinds are accepted.
        QVERIFY(e.kind == ApiErrorKind::ConnectionFailure || e.kind == ApiErrorKind::ConnectTimeout);
    }
}

void TestLmsRepository::pathHelpers() {
    // These static helpers need no repository object and send no request. They return only the
    // path, without the service's base address, and the order of the ids matters: course then PDF
    // here, ticket then message below.
    QCOMPARE(LmsRepository::coursePdfStreamPath(3, 9), QStringLiteral("/api/courses/3/pdfs/9/stream"));
    QCOMPARE(LmsRepository::ticketVoiceStreamPath(4, 11), QStringLiteral("/api/tickets/4/messages/11/voice"));
}

// Creates a QCoreApplication without any GUI, which gives the network code and the awaited tasks
// an event loop. The .moc file has to be included after the class because a Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLmsRepository)
#include "tst_lms_repository.moc"
