#pragma once

#include "api/api_request.h"
#include "models/bookmark_item.h"
#include "models/call_booking.h"
#include "models/commerce.h"
#include "models/contact_info.h"
#include "models/course.h"
#include "models/course_pdf.h"
#include "models/lesson_note.h"
#include "models/meeting_event.h"
#include "models/playback_session.h"
#include "models/student_stats.h"
#include "models/support_ticket.h"
#include "models/user_account.h"
#include "storage/cached_reads.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace lms {

class ApiClient;
class JsonCacheStore;
class MediaCacheStore;

// The answer of the code request.
struct OtpSendResult {
    QString message;
    bool needsName = false;
};

// The one place where the course service's operations are spelled out: each
// builds its path, query and body, sends it through the client and decodes the
// answer. Service failures arrive as lms::ApiError, answers of the wrong shape
// as lms::DecodeError, local failures (an unreadable recording) as lms::Failure.
// Holds no state of its own; operations may run concurrently.
class LmsRepository : public QObject {
    Q_OBJECT
public:
    explicit LmsRepository(ApiClient* client, QObject* parent = nullptr);
    // Explicit stores (tests); the default uses the process-wide ones.
    LmsRepository(ApiClient* client, JsonCacheStore* cache, MediaCacheStore* media,
                  QObject* parent = nullptr);

    ApiClient* client() const { return _client; }
    JsonCacheStore* cache() const { return _cache; }

    // Sign-in and profile.
    QCoro::Task<OtpSendResult> sendOtp(QString phone);
    QCoro::Task<LoginResult> verifyOtp(QString code, QString phone,
                                       std::optional<QString> name = std::nullopt,
                                       std::optional<QString> nationalId = std::nullopt);
    QCoro::Task<UserAccount> me();
    QCoro::Task<> logout();
    QCoro::Task<UserAccount> updateProfile(QString name);
    // Drops the returned avatar address from the picture cache.
    QCoro::Task<UserAccount> uploadAvatarBytes(QByteArray imageBytes);

    // Courses: network first, disk cache when the service cannot answer.
    QCoro::Task<CachedListResult> catalogCached();
    QCoro::Task<CachedItemResult> courseDetailCached(qint64 courseId);
    QCoro::Task<CachedListResult> myCoursesCached();
    // The cached list alone (no request), or nothing when none is cached.
    std::optional<CachedListResult> peekMyCoursesCache() const;

    // Course material.
    QCoro::Task<QList<CoursePdfDoc>> coursePdfs(qint64 courseId);
    QCoro::Task<PdfDownloadLink> issuePdfDownload(qint64 courseId, qint64 pdfId);
    static QString coursePdfStreamPath(qint64 courseId, qint64 pdfId);
    QCoro::Task<QByteArray> downloadAuthBytes(QString pathOrUrl);
    QCoro::Task<CallSlotsPayload> courseCallSlots(qint64 courseId);
    QCoro::Task<QList<CallBooking>> myCourseCallBookings(qint64 courseId);
    // `startsAt` exactly as the service sent the slot.
    QCoro::Task<CallBooking> bookCourseCall(qint64 courseId, QString startsAt);

    // Purchase and payments.
    QCoro::Task<PublicPaymentMethods> paymentMethods();
    QCoro::Task<CouponQuote> previewCoupon(qint64 courseId, QString code);
    QCoro::Task<PurchaseStart> startPayment(qint64 courseId, QString couponCode, int planMonths);
    QCoro::Task<ShebaReserveResult> reserveShebaPayment(qint64 courseId, QString couponCode,
                                                        QString paymentInfo, int planMonths);
    QCoro::Task<> submitShebaPaymentInfo(qint64 paymentId, QString info);
    QCoro::Task<QString> paymentStatus(qint64 paymentId);
    QCoro::Task<QList<PurchaseRecord>> myPurchases();
    QCoro::Task<PurchaseStart> payInstallment(qint64 installmentId);
    QCoro::Task<PurchaseInstallment> extendInstallment(qint64 installmentId);
    QCoro::Task<> submitShebaInstallmentInfo(qint64 installmentId, QString info);

    // Playback, notes and bookmarks.
    QCoro::Task<PlaybackSession> startPlayback(qint64 lessonId, bool prefetch = false);
    QCoro::Task<> heartbeat(QString sessionId, qint64 positionSeconds, qint64 playedSeconds, bool playing);
    // Never fails.
    QCoro::Task<> endPlayback(QString sessionId);
    QCoro::Task<> completeLesson(qint64 lessonId);
    QCoro::Task<QList<LessonNote>> lessonNotes(std::optional<qint64> lessonId = std::nullopt);
    QCoro::Task<LessonNote> createLessonNote(qint64 lessonId, QString body, qint64 positionSeconds);
    QCoro::Task<LessonNote> updateLessonNote(qint64 noteId, QString body);
    QCoro::Task<> deleteLessonNote(qint64 noteId);
    QCoro::Task<QList<BookmarkItem>> bookmarks();
    QCoro::Task<BookmarkItem> saveBookmark(QString kind, std::optional<qint64> faslId,
                                           std::optional<qint64> lessonId, qint64 positionSeconds = 0);
    QCoro::Task<> removeBookmark(QString kind, std::optional<qint64> faslId, std::optional<qint64> lessonId);

    // Support, meetings, statistics, contact.
    QCoro::Task<QList<SupportTicket>> studentTickets(std::optional<QString> status = std::nullopt);
    QCoro::Task<SupportTicket> studentTicket(qint64 ticketId);
    QCoro::Task<SupportTicket> createTicket(QString subject, QString body,
                                            std::optional<qint64> courseId = std::nullopt);
    QCoro::Task<SupportTicket> replyTicket(qint64 ticketId, QString body);
    QCoro::Task<SupportTicket> studentUpdateTicketStatus(qint64 ticketId, QString status);
    static QString ticketVoiceStreamPath(qint64 ticketId, qint64 messageId);
    // The voice file travels as "voice" under its own file name.
    QCoro::Task<> replyTicketVoice(qint64 ticketId, QString audioFilePath, qint64 durationMs, QString body);
    QCoro::Task<qint64> studentUnreadTicketCount();
    QCoro::Task<QList<MeetingEvent>> studentMeetings();
    QCoro::Task<StudentStats> studentStats();
    QCoro::Task<ContactInfo> publicContact();

signals:
    // A bookmark was saved or removed (the student's list changed).
    void bookmarksChanged();

private:
    QCoro::Task<ApiResponse> send(ApiRequest request);
    QCoro::Task<QList<Course>> fetchCourseList(QString path);
    QCoro::Task<Course> fetchCourse(qint64 courseId);

    ApiClient* _client;
    JsonCacheStore* _cache;
    MediaCacheStore* _media;
};

} // namespace lms
