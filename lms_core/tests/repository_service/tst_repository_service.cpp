// Every repository operation once against the local course service: what the
// service received (method, path, query, body bytes in member order) and that
// the real answer decodes.
#include "../common/await_task.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/lms_repository.h"
#include "storage/app_secrets.h"
#include "storage/credential_store.h"
#include "storage/json_cache_store.h"
#include "storage/media_cache_store.h"
#include "storage/token_store.h"
#include "test_env.h"
#include "test_service.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;

namespace {

using Operation = std::function<QCoro::Task<>(LmsRepository&)>;

// Adapts a callable returning a task of whatever result type to the single Operation signature.
// The inner co_await waits for the typed result and drops it, so an exception raised while the
// request runs or its answer is decoded still reaches whoever awaits the operation. The coroutine
// reads f through the closure, so the Operation object must outlive the task it returned.
template <typename F> Operation op(F f) {
    return [f](LmsRepository& repo) -> QCoro::Task<> { co_await f(repo); };
}

// Encodes a tiny solid-colour image in memory, so the avatar upload has real PNG bytes without
// needing a fixture on disk. The QBuffer writes straight into bytes.
QByteArray smallPng() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Demo ids: course 1 is owned (chapter 11: lessons 111-113), course 4 is not;
// installment 22 is pending; notes 1-3 and tickets 1-3 belong to the demo student.
const QHash<QString, Operation>& operations(const QString& voiceFile) {
    // Filled by the first call and shared by the later ones. The voice path is captured by value
    // at that moment, so a different voiceFile passed later has no effect, and initTestCase must
    // have set the path before the first row runs.
    static QHash<QString, Operation> ops;
    if (!ops.isEmpty())
        return ops;
    // The keys must equal the row names in eachOperation_data, including variants such as
    // "lessonNotes all" and "lessonNotes one", which call the same method with different
    // arguments. A new operation needs an entry in both places.
    ops = {
        {"me", op([](LmsRepository& r) { return r.me(); })},
        {"updateProfile", op([](LmsRepository& r) { return r.updateProfile(QStringLiteral("سارا محمدی")); })},
        {"uploadAvatarBytes", op([](LmsRepository& r) { return r.uploadAvatarBytes(smallPng()); })},
        {"catalogCached", op([](LmsRepository& r) { return r.catalogCached(); })},
        {"courseDetailCached", op([](LmsRepository& r) { return r.courseDetailCached(1); })},
        {"myCoursesCached", op([](LmsRepository& r) { return r.myCoursesCached(); })},
        {"coursePdfs", op([](LmsRepository& r) { return r.coursePdfs(1); })},
        {"issuePdfDownload", op([](LmsRepository& r) { return r.issuePdfDownload(1, 11); })},
        {"courseCallSlots", op([](LmsRepository& r) { return r.courseCallSlots(1); })},
        {"myCourseCallBookings", op([](LmsRepository& r) { return r.myCourseCallBookings(1); })},
        {"paymentMethods", op([](LmsRepository& r) { return r.paymentMethods(); })},
        {"previewCoupon",
         op([](LmsRepository& r) { return r.previewCoupon(4, QStringLiteral("VARNEL20")); })},
        {"startPayment",
         op([](LmsRepository& r) { return r.startPayment(4, QStringLiteral("VARNEL20"), 9); })},
        {"reserveShebaPayment", op([](LmsRepository& r) {
             // The spaces around ref-1 are deliberate: the matching row expects the reference
             // without them. The null coupon is expected to leave no coupon_code member at all.
             return r.reserveShebaPayment(9, QString(), QStringLiteral(" ref-1 "), 1);
         })},
        {"myPurchases", op([](LmsRepository& r) { return r.myPurchases(); })},
        {"paymentStatus", op([](LmsRepository& r) { return r.paymentStatus(1); })},
        {"extendInstallment", op([](LmsRepository& r) { return r.extendInstallment(22); })},
        {"submitShebaInstallmentInfo",
         op([](LmsRepository& r) { return r.submitShebaInstallmentInfo(23, QStringLiteral("ref-2")); })},
        {"payInstallment", op([](LmsRepository& r) { return r.payInstallment(22); })},
        {"startPlayback", op([](LmsRepository& r) { return r.startPlayback(111); })},
        {"startPlayback prefetch", op([](LmsRepository& r) { return r.startPlayback(112, true); })},
        {"completeLesson", op([](LmsRepository& r) { return r.completeLesson(113); })},
        {"lessonNotes all", op([](LmsRepository& r) { return r.lessonNotes(); })},
        {"lessonNotes one", op([](LmsRepository& r) { return r.lessonNotes(111); })},
        {"createLessonNote",
         op([](LmsRepository& r) { return r.createLessonNote(112, QStringLiteral("یادداشت"), 65); })},
        {"updateLessonNote",
         op([](LmsRepository& r) { return r.updateLessonNote(1, QStringLiteral("تازه")); })},
        {"deleteLessonNote", op([](LmsRepository& r) { return r.deleteLessonNote(2); })},
        {"bookmarks", op([](LmsRepository& r) { return r.bookmarks(); })},
        {"saveBookmark lesson",
         op([](LmsRepository& r) { return r.saveBookmark(QStringLiteral("lesson"), 11, 113, 40); })},
        {"saveBookmark chapter",
         op([](LmsRepository& r) { return r.saveBookmark(QStringLiteral("fasl"), 13, std::nullopt); })},
        {"removeBookmark",
         op([](LmsRepository& r) { return r.removeBookmark(QStringLiteral("fasl"), 12, std::nullopt); })},
        {"studentTickets", op([](LmsRepository& r) { return r.studentTickets(QStringLiteral("open")); })},
        {"studentTicket", op([](LmsRepository& r) { return r.studentTicket(1); })},
        {"createTicket", op([](LmsRepository& r) {
             return r.createTicket(QStringLiteral("موضوع"), QStringLiteral("متن"), 1);
         })},
        {"replyTicket", op([](LmsRepository& r) { return r.replyTicket(2, QStringLiteral("پاسخ")); })},
        {"replyTicketVoice",
         op([voiceFile](LmsRepository& r) { return r.replyTicketVoice(2, voiceFile, 1500, QString()); })},
        {"studentUpdateTicketStatus",
         op([](LmsRepository& r) { return r.studentUpdateTicketStatus(2, QStringLiteral("closed")); })},
        {"studentUnreadTicketCount", op([](LmsRepository& r) { return r.studentUnreadTicketCount(); })},
        {"studentMeetings", op([](LmsRepository& r) { return r.studentMeetings(); })},
        {"studentStats", op([](LmsRepository& r) { return r.studentStats(); })},
        {"publicContact", op([](LmsRepository& r) { return r.publicContact(); })},
    };
    return ops;
}

} // namespace

// Qt Test runs the private slots in declaration order, and they share one service, one login and
// one repository. Changes made by earlier rows therefore persist on the service, and the slots
// after eachOperation build on them. Moving a slot or a row can change what a later one finds.
class TestRepositoryService : public QObject {
    Q_OBJECT

    TestService _service;
    QTemporaryDir _dir;
    // From here down each object receives raw pointers to ones declared above it: the token store
    // to the vault, the client to the token store, the repository to the client and both caches.
    // Members are destroyed in reverse order, so keep a dependency above its user; the temporary
    // directory outlives the stores placed in it.
    std::unique_ptr<AppSecrets> _vault;
    std::unique_ptr<TokenStore> _tokens;
    std::unique_ptr<ApiClient> _client;
    std::unique_ptr<JsonCacheStore> _cache;
    std::unique_ptr<MediaCacheStore> _media;
    std::unique_ptr<LmsRepository> _repo;
    QString _voiceFile;

    // The last request the service saw for method and path (refreshes aside).
    Json lastRequest(const QByteArray& method, const QString& path) {
        const Json all = _service.requests(path);
        // Scans from the back so that the most recent match wins. The method has to be compared as
        // well because several paths serve both GET and POST, for example /api/notes and
        // /api/bookmarks.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if ((*it)["method"] == method.toStdString() && (*it)["path"] == path.toStdString())
                return *it;
        }
        // Becomes a JSON null, meaning no such request arrived. Test for it before reading
        // members, as eachOperation does.
        return nullptr;
    }

private slots:
    // Builds the whole client stack against the started service and signs in once for all later
    // slots. If a check here fails, Qt Test runs none of the test functions.
    void initTestCase() {
        // Redirects the standard locations to test directories, so it has to come before any store
        // is created.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(_service.start());
        // Checked up front so that a missing recording stops the run here instead of surfacing
        // later as a failed voice upload.
        _voiceFile = devDir() + QStringLiteral("/media/voice/voice-1.m4a");
        QVERIFY(QFile::exists(_voiceFile));
        // Both environment paths point into the temporary directory and credentials go to an
        // in-memory store, which keeps the run apart from the user's own secrets.
        _vault = std::make_unique<AppSecrets>(
            QStringLiteral("user"),
            AppSecrets::Environment{_dir.path(), _dir.path(), std::make_shared<InMemoryCredentialStore>()});
        _tokens = std::make_unique<TokenStore>(_vault.get());
        // The address, install secret, pin and CA certificate are all taken from the service, so
        // this has to follow its successful start.
        ApiClientOptions o;
        o.baseUrl = _service.baseUrl();
        o.installSecret = _service.clientSecret();
        o.pins = {_service.pin()};
        o.extraCaCertificates = QSslCertificate::fromData(_service.caPem(), QSsl::Pem);
        _client = std::make_unique<ApiClient>(_tokens.get(), o);
        // The cache directory is new for each run, so the rows for the cached reads start with
        // nothing stored and can expect a request to reach the service.
        _cache = std::make_unique<JsonCacheStore>(_dir.filePath(QStringLiteral("cache")));
        _media = std::make_unique<MediaCacheStore>(_dir.filePath(QStringLiteral("support")));
        _repo = std::make_unique<LmsRepository>(_client.get(), _cache.get(), _media.get());

        // Sign in through the repository itself.
        awaitTask(_repo->sendOtp(QStringLiteral("۰۹۱۲۰۰۰۰۰۰۰")));
        // The code comes from the service's own record for this phone number, so sendOtp must have
        // completed first. verifyOtp takes the code before the phone.
        const LoginResult login = awaitTask(
            _repo->verifyOtp(_service.lastOtp(QStringLiteral("09120000000")), QStringLiteral("09120000000")));
        QVERIFY(login.user.has_value());
        // The client was built on this same token store, so the login's values are saved here
        // before an operation needs the session. A missing refresh token or gate secret is stored
        // as an empty string.
        awaitTask(_tokens->saveToken(login.token));
        awaitTask(_tokens->saveRefreshToken(login.refreshToken.value_or(QString())));
        awaitTask(_tokens->saveGateSecret(login.gateSecret.value_or(QString())));
        // sendOtp was given the number in Persian digits, while the expected body has ASCII
        // digits: this checks the conversion on the way out as well as the member order.
        const Json send = lastRequest("POST", QStringLiteral("/api/auth/otp/send"));
        QCOMPARE(QString::fromStdString(send["body"].get<std::string>()),
                 QStringLiteral(R"({"phone":"09120000000","client":"user"})"));
    }

    // Each row names an entry of operations() and describes the one request it must cause. Rows
    // run in this order against the same service data, so an id deleted or closed by one row is no
    // longer in its initial state for the next.
    void eachOperation_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("body"); // exact bytes; "*form*" = multipart
        // The name serves twice, as the row's label in the output and as the lookup key. Text goes
        // through fromUtf8 because the Persian literals are UTF-8 bytes.
        auto row = [](const char* name, const char* method, const char* path, const char* query,
                      const char* body) {
            QTest::newRow(name) << QString::fromUtf8(name) << QByteArray(method) << QString::fromUtf8(path)
                                << QString::fromUtf8(query) << QString::fromUtf8(body);
        };
        row("me", "GET", "/api/auth/me", "", "");
        row("updateProfile", "PUT", "/api/auth/profile", "", R"({"name":"سارا محمدی"})");
        row("uploadAvatarBytes", "POST", "/api/auth/avatar", "", "*form*");
        row("catalogCached", "GET", "/api/catalog", "", "");
        row("courseDetailCached", "GET", "/api/catalog/1", "", "");
        row("myCoursesCached", "GET", "/api/my-courses", "", "");
        row("coursePdfs", "GET", "/api/courses/1/pdfs", "", "");
        // An empty JSON object and an empty body are different expectations. This row must send
        // the two bytes {}, whereas extendInstallment and payInstallment must send nothing.
        row("issuePdfDownload", "POST", "/api/courses/1/pdfs/11/download-token", "", "{}");
        row("courseCallSlots", "GET", "/api/courses/1/call-slots", "", "");
        row("myCourseCallBookings", "GET", "/api/courses/1/call-bookings", "", "");
        row("paymentMethods", "GET", "/api/payment-methods", "", "");
        row("previewCoupon", "POST", "/api/coupons/preview", "", R"({"course_id":4,"code":"VARNEL20"})");
        // The operation asks for 9 months, yet the request must carry 4, so the plan length is
        // limited before it is sent.
        row("startPayment", "POST", "/api/payments/start", "",
            R"({"course_id":4,"plan_months":4,"coupon_code":"VARNEL20"})");
        // Called with course 9, a null coupon, " ref-1 " and 1 month: the coupon member is left
        // out, the reference is trimmed, and plan_months comes before payment_info although it is
        // the last argument.
        row("reserveShebaPayment", "POST", "/api/payments/reserve-sheba", "",
            R"({"course_id":9,"plan_months":1,"payment_info":"ref-1"})");
        row("myPurchases", "GET", "/api/payments", "", "");
        row("paymentStatus", "GET", "/api/payments/1", "", "");
        row("extendInstallment", "POST", "/api/payments/installments/22/extend", "", "");
        row("submitShebaInstallmentInfo", "POST", "/api/payments/installments/23/sheba-info", "",
            R"({"payment_info":"ref-2"})");
        row("payInstallment", "POST", "/api/payments/installments/22/pay", "", "");
        row("startPlayback", "POST", "/api/lessons/111/playback", "", "{}");
        // The prefetch member appears only when the flag is set; the plain startPlayback row
        // expects {} with no false value.
        row("startPlayback prefetch", "POST", "/api/lessons/112/playback", "", R"({"prefetch":true})");
        row("completeLesson", "POST", "/api/lessons/113/complete", "", "{}");
        row("lessonNotes all", "GET", "/api/notes", "", "");
        row("lessonNotes one", "GET", "/api/notes", "lesson_id=111", "");
        row("createLessonNote", "POST", "/api/notes", "",
            R"({"lesson_id":112,"body":"یادداشت","position_seconds":65})");
        row("updateLessonNote", "POST", "/api/notes/1/update", "", R"({"body":"تازه"})");
        row("deleteLessonNote", "DELETE", "/api/notes/2", "", "");
        row("bookmarks", "GET", "/api/bookmarks", "", "");
        // The call passes chapter 11 before lesson 113, but the body has lesson_id first. Swapping
        // the two ids would show up here, since they differ.
        row("saveBookmark lesson", "POST", "/api/bookmarks", "",
            R"({"kind":"lesson","lesson_id":113,"fasl_id":11,"position_seconds":40})");
        // With no lesson the lesson_id member is omitted rather than sent as null, while the
        // position not given in the call is still sent as 0.
        row("saveBookmark chapter", "POST", "/api/bookmarks", "",
            R"({"kind":"fasl","fasl_id":13,"position_seconds":0})");
        row("removeBookmark", "POST", "/api/bookmarks/remove", "", R"({"kind":"fasl","fasl_id":12})");
        row("studentTickets", "GET", "/api/tickets", "status=open", "");
        row("studentTicket", "GET", "/api/tickets/1", "", "");
        row("createTicket", "POST", "/api/tickets", "", R"({"subject":"موضوع","body":"متن","course_id":1})");
        row("replyTicket", "POST", "/api/tickets/2/messages", "", R"({"body":"پاسخ"})");
        row("replyTicketVoice", "POST", "/api/tickets/2/messages/voice", "", "*form*");
        row("studentUpdateTicketStatus", "POST", "/api/tickets/2/status", "", R"({"status":"closed"})");
        row("studentUnreadTicketCount", "GET", "/api/tickets/unread-count", "", "");
        row("studentMeetings", "GET", "/api/meetings", "", "");
        row("studentStats", "GET", "/api/stats", "", "");
        row("publicContact", "GET", "/api/public/contact", "", "");
    }

    // Runs one operation and compares the request recorded by the service with the row. The
    // expected values are literal strings, so changed spacing, member order or an extra member
    // fails the test even if the JSON means the same.
    void eachOperation() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, body);
        const auto& ops = operations(_voiceFile);
        // value() would return an empty function for an unknown key, and calling that throws; this
        // reports the misspelled name instead.
        QVERIFY2(ops.contains(operation), qPrintable(operation));
        // Without this, a request left by an earlier row could satisfy the check. Both lessonNotes
        // rows use GET /api/notes, for instance.
        _service.clearRequests();
        // The function copy returned by value() lives until the end of this full expression, so
        // the closure is still there while awaitTask runs its coroutine. Splitting the call and
        // the wait into separate statements would break that. An answer that fails to decode
        // throws from here.
        awaitTask(ops.value(operation)(*_repo));

        const Json seen = lastRequest(method, path);
        // On a miss the full request log becomes the failure message, showing which method or path
        // was used instead.
        QVERIFY2(!seen.is_null(), qPrintable(QString::fromStdString(_service.requests().dump())));
        QCOMPARE(QString::fromStdString(seen.value("query", std::string())), query);
        // Integer division accepts the whole success range: 200 and 201 both give 2, while 404
        // gives 4.
        QCOMPARE(seen["status"].get<int>() / 100, 2);
        const QString sent = QString::fromStdString(seen.value("body", std::string()));
        const QString type = QString::fromStdString(seen["headers"].value("content-type", std::string()));
        // A multipart boundary is not a fixed value, so uploads are checked by content type alone
        // and their bytes are not compared.
        if (body == QStringLiteral("*form*")) {
            QVERIFY2(type.startsWith(QStringLiteral("multipart/form-data; boundary=")), qPrintable(type));
        } else {
            // For GET rows the expected body is empty, so this also proves that nothing was sent.
            // The JSON content type is required only when there are bytes to describe.
            QCOMPARE(sent, body);
            if (!body.isEmpty())
                QVERIFY(type.startsWith(QStringLiteral("application/json")));
        }
    }

    // Depends on the rows above: they saved lesson 113 and chapter 13 and removed chapter 12. The
    // course was already fetched by an earlier row, and a copy from before those changes would not
    // reflect them.
    void bookmarkShowsInTheCourseAnswer() {
        const Course before = awaitTask(_repo->courseDetailCached(1)).data;
        QVERIFY(before.bookmarkedLessonIds.contains(113));
        QVERIFY(before.bookmarkedFaslIds.contains(13));
        QVERIFY(!before.bookmarkedFaslIds.contains(12));
    }

    // Last: the session ends on the service, so the next call is refused.
    void logoutEndsTheSession() {
        awaitTask(_repo->logout());
        QCOMPARE(lastRequest("POST", QStringLiteral("/api/auth/logout"))["status"].get<int>(), 200);
        // The same call succeeded in the "me" row, so the ApiError comes from the ended session.
        // If a refresh could still revive it, me() would succeed and this would fail.
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(_repo->me()));
    }

    void cleanupTestCase() {
        // The repository goes first because it holds a raw pointer to the client, and the client
        // goes before the service it talks to is stopped.
        _repo.reset();
        _client.reset();
        _service.stop();
    }
};

// A core application is enough: the network tasks need an event loop but no window system, and
// QImage can encode the PNG without one.
QTEST_GUILESS_MAIN(TestRepositoryService)
#include "tst_repository_service.moc"
