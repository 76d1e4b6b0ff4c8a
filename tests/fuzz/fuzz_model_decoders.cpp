// libFuzzer target: every decoder of a service answer, on any JSON, and the app's
// JSON parser against the library's. The first byte picks the decoder, the rest is the answer. A decoder may fail only with
// the errors its callers catch; the course record also reads back its own
// cache form unchanged, and its cache text is the text of its document. Every
// input is also read as a course list answer straight from its bytes, which
// must give the document decoder's courses or its failure.
#include "models/bookmark_item.h"
#include "models/call_booking.h"
#include "models/commerce.h"
#include "models/contact_info.h"
#include "models/course.h"
#include "models/course_pdf.h"
#include "models/json_text.h"
#include "models/lesson_note.h"
#include "models/meeting_event.h"
#include "models/playback_session.h"
#include "models/student_stats.h"
#include "models/support_ticket.h"
#include "models/user_account.h"

#include <cstdint>
#include <cstdlib>

using lms::Json;

namespace {

void useCourse(const lms::Course& course) {
    for (const lms::Lesson& lesson : course.flatLessons()) {
        (void)lesson.resumeSeconds();
        (void)lesson.canResume();
        (void)course.nextLessonAfter(lesson);
    }
    (void)course.primaryActionLesson();
    (void)course.continueLesson();
    (void)course.fallbackProgressPercent();
    // The cache keeps toJson and reads it back with decode.
    if (!(lms::Course::decode(course.toJson()) == course))
        std::abort();
    // Its text is written without the document.
    lms::JsonText text;
    course.appendJson(text);
    const std::string dumped = course.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.take().toStdString() != dumped)
        std::abort();
}

struct ListOutcome {
    QList<lms::Course> courses;
    std::string error;
    bool operator==(const ListOutcome&) const = default;
};

template <typename F> ListOutcome listOutcome(F&& decode) {
    try {
        return {decode(), {}};
    } catch (const lms::DecodeError& e) {
        return {{}, std::string("decode: ") + e.what()};
    } catch (const nlohmann::json::exception& e) {
        return {{}, std::string("json: ") + e.what()};
    }
}

// The list read straight from the bytes against the parsed answer (a body that is
// not JSON is a text, which is no object either).
void compareListReads(const char* text, size_t size, const Json& answer) {
    const ListOutcome document = listOutcome([&] {
        const Json parsed = answer.is_discarded() ? Json(std::string(text, size)) : answer;
        return lms::decodeArray<lms::Course>(lms::json::answerMember(parsed, "data"));
    });
    const ListOutcome stream = listOutcome([&] { return lms::Course::listFromAnswer(text, text + size); });
    if (!(stream == document))
        std::abort();
}

// For types where decoding the array is the whole test; no getter is called on the elements.
template <typename T> void list(const Json& answer) {
    (void)lms::decodeArray<T>(answer);
}

// Getter results are thrown away: the calls are there to run the code on whatever values decode
// let through. The modulo must equal the number of cases, or some would never be reached or some
// selectors would do nothing. Changing it also remaps saved inputs: selector 30 gives case 2 with
// 28, but case 1 with 29.
void decodeWith(uint8_t selector, const Json& answer) {
    switch (selector % 28) {
    case 0: useCourse(lms::Course::decode(answer)); break;
    case 1:
        // Each element goes through useCourse, so the round trip is checked for courses from a
        // list as well.
        for (const lms::Course& course : lms::decodeArray<lms::Course>(answer))
            useCourse(course);
        break;
    // toJson is only run here; unlike for a course, its result is not decoded again or compared.
    case 2: (void)lms::Fasl::decode(answer).toJson(); break;
    case 3: {
        const lms::Lesson lesson = lms::Lesson::decode(answer);
        (void)lesson.resumeSeconds();
        (void)lesson.canResume();
        (void)lesson.toJson();
        break;
    }
    case 4: (void)lms::UserAccount::decode(answer).toVariantMap(); break;
    case 5: (void)lms::LoginResult::decode(answer); break;
    case 6: (void)lms::PlaybackSession::decode(answer).streamLength(); break;
    case 7: list<lms::LessonNote>(answer); break;
    case 8: (void)lms::LessonNote::decode(answer); break;
    case 9: {
        const lms::BookmarkItem item = lms::BookmarkItem::decode(answer);
        (void)item.displayTitle();
        (void)item.subtitle();
        break;
    }
    case 10: list<lms::BookmarkItem>(answer); break;
    case 11: {
        const lms::SupportTicket ticket = lms::SupportTicket::decode(answer);
        (void)ticket.cardSubtitle();
        (void)ticket.canReply();
        // Reaches messages nested in a ticket; case 13 decodes a single message straight from the
        // answer.
        for (const lms::SupportMessage& message : ticket.messages)
            (void)message.voiceFallbackText();
        break;
    }
    case 12: list<lms::SupportTicket>(answer); break;
    case 13: (void)lms::SupportMessage::decode(answer).voiceFallbackText(); break;
    // Takes the raw answer itself, with no decoded type in between.
    case 14: (void)lms::unreadTicketCount(answer); break;
    case 15: {
        for (const lms::MeetingEvent& meeting : lms::decodeArray<lms::MeetingEvent>(answer))
            (void)meeting.startText();
        break;
    }
    case 16: {
        const lms::StudentStats stats = lms::StudentStats::decode(answer);
        // The rows exist only if the whole stats object decoded, so detailLine runs on rows from a
        // complete answer.
        for (const lms::AnalyticsCourseRow& row : stats.courseRows)
            (void)row.detailLine();
        break;
    }
    case 17: {
        const lms::ContactInfo c = lms::ContactInfo::decode(answer);
        (void)c.telegramLabel();
        (void)c.whatsappLabel();
        (void)c.phoneLabel();
        (void)c.telegramAddress();
        (void)c.whatsappAddress();
        (void)c.phoneAddress();
        break;
    }
    case 18:
        for (const lms::CoursePdfDoc& doc : lms::decodeArray<lms::CoursePdfDoc>(answer))
            (void)doc.downloadFileName();
        break;
    case 19: (void)lms::PdfDownloadLink::decode(answer); break;
    case 20: (void)lms::CallSlotsPayload::decode(answer).groupedByDay(); break;
    case 21: list<lms::CallBooking>(answer); break;
    case 22: (void)lms::PublicPaymentMethods::decode(answer); break;
    case 23: (void)lms::CouponQuote::decode(answer); break;
    case 24: (void)lms::PurchaseStart::decode(answer); break;
    case 25: (void)lms::ShebaReserveResult::decode(answer); break;
    case 26: (void)lms::PurchaseInstallment::decode(answer); break;
    case 27: {
        // If decodeArray throws, no record is looked at; the exception goes up to the entry point.
        for (const lms::PurchaseRecord& record : lms::decodeArray<lms::PurchaseRecord>(answer)) {
            (void)record.isShebaReserve();
            (void)record.isInstallmentPlan();
            (void)record.planLabel();
            (void)record.statusLabel();
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const Json answer = Json::parse(data + 1, data + size, nullptr, /*allow_exceptions=*/false);
    // The app's own parser (every answer body and cache file) gives the library's value or nothing.
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::optional<Json> ours = lms::json::parse(text, text + (size - 1));
    if (ours.has_value() == answer.is_discarded() || (ours && *ours != answer))
        std::abort();
    compareListReads(text, size - 1, answer);
    if (answer.is_discarded())
        return 0;
    try {
        decodeWith(data[0], answer);
    } catch (const lms::Failure&) {
        // DecodeError and the program's own failures: the page shows its sentence.
    } catch (const nlohmann::json::exception&) {
        // Caught by the same handlers (std::exception).
    }
    return 0;
}
