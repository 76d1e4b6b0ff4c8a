/*
 * Checks fixed Persian interface texts character for character, so that a lost or misplaced U+200C
 * is caught. One slot builds a table that pairs the text the application yields with the spelling
 * wanted, and the other compares a single pair on each run. The application's side comes partly
 * from static functions that choose a text by filter, search or status, and partly from plain
 * UTF-8 and UTF-16 constants. Both sides are turned into QString before they are compared, so the
 * encoding of the source constant does not matter.
 */
#include <QTest>

#include "api/error_texts.h"
#include "bookmarks/bookmarks_page_model.h"
#include "meetings/meetings_page_model.h"
#include "notes/notes_page_model.h"
#include "stats/stats_page_model.h"
#include "catalog/course_browse.h"
#include "device/host_platform.h"
#include "models/support_ticket.h"
#include "player_texts.h"
#include "pdfs/pdf_texts.h"

using namespace lms;

// Fixed Persian texts written with the zero-width non-joiner (U+200C) where
// the written form needs it: plural suffixes, the verbal prefix می, the
// endings after a final ه and compounds written apart. Without the joiner a
// reader sees a misspelt word ("دورهها" instead of "دوره‌ها").
class TestPersianTexts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before texts() because of the _data suffix, then runs texts() once for
    // each row. The column names must match the QFETCH names there, and each row must fill both
    // columns in this order.
    void texts_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const auto utf8 = [](const char* text) { return QString::fromUtf8(text); };

        // clang-format off
        QTest::newRow("filter purchased") << CourseBrowse::chipLabel(CourseBrowseFilter::purchased)
                                          << utf8("خریده‌ام");
        QTest::newRow("filter not purchased") << CourseBrowse::chipLabel(CourseBrowseFilter::notPurchased)
                                              << utf8("نخریده‌ام");
        QTest::newRow("filter completed") << CourseBrowse::chipLabel(CourseBrowseFilter::completed)
                                          << utf8("تکمیل‌شده");
        QTest::newRow("empty catalog") << CourseBrowse::emptyText(CourseBrowseFilter::all, QString())
                                       << utf8("هنوز دوره‌ای وجود ندارد.");
        // Same filter as the row above; only the search text differs. A non-empty search turns the
        // message from "no courses yet" into "nothing found for this search".
        QTest::newRow("no search result") << CourseBrowse::emptyText(CourseBrowseFilter::all, utf8("x"))
                                          << utf8("نتیجه‌ای برای این جستجو پیدا نشد.");
        QTest::newRow("text too short") << utf8(error_texts::kTextTooShort)
                                        << utf8("متن وارد‌شده کوتاه است. حداقل ۳ کاراکتر بنویسید.");
        QTest::newRow("text too long") << utf8(error_texts::kTextTooLong)
                                       << utf8("متن وارد‌شده بیش از حد طولانی است.");
        QTest::newRow("invalid input") << utf8(error_texts::kInvalidInput)
                                       << utf8("اطلاعات وارد‌شده معتبر نیست. دوباره بررسی کنید.");
        QTest::newRow("unsupported desktop") << utf8(SupportedDesktop::kUnsupportedText)
                                             << utf8("این برنامه فقط روی ویندوز و مک (ARM64 و x64) پشتیبانی می‌شود.");
        QTest::newRow("playback desktop only") << utf8(PlayerText::kPlaybackDesktopOnly)
                                               << utf8("پخش فقط روی ویندوز و مک پشتیبانی می‌شود.");
        // The template is compared with its <clock> placeholder still in place, so this row fixes
        // the wording and the placeholder's spelling, not a filled-in time.
        QTest::newRow("resume question") << utf8(PlayerText::kResumeBodyTemplate)
                                         << utf8("قبلاً تا <clock> این درس را دیده‌اید. از همان‌جا ادامه می‌دهید یا از ابتدا پخش شود؟");
        QTest::newRow("pdf heading") << utf8(PdfText::kSectionHeading) << utf8("فایل‌های PDF دوره");
        QTest::newRow("pdf zoom out") << utf8(PdfText::kZoomOutTip) << utf8("کوچک‌نمایی (−)");
        QTest::newRow("pdf zoom in") << utf8(PdfText::kZoomInTip) << utf8("بزرگ‌نمایی (+)");
        QTest::newRow("pdf no folder") << utf8(PdfText::kNoFolder) << utf8("پوشه‌ای برای ذخیره فایل پیدا نشد.");
        // These constants are char16_t arrays and need their own conversion. No length is passed,
        // so each must end in a null character.
        const auto utf16 = [](const char16_t* text) { return QString::fromUtf16(text); };
        QTest::newRow("no bookmarks") << utf16(bookmark_texts::kEmpty) << utf8("هنوز نشانی ذخیره نکرده‌اید.");
        QTest::newRow("no notes") << utf16(note_texts::kEmpty) << utf8("هنوز یادداشتی ننوشته‌اید.");
        QTest::newRow("note options") << utf16(note_texts::kOptions) << utf8("گزینه‌ها");
        QTest::newRow("stats completions") << utf16(stats_texts::kCompletions) << utf8("جلسات تمام‌شده");
        QTest::newRow("stats courses") << utf16(stats_texts::kCourses) << utf8("دوره‌های فعال");
        QTest::newRow("stats no courses") << utf16(stats_texts::kNoCourses) << utf8("هنوز جلسه‌ای پخش نکرده‌اید.");
        QTest::newRow("no meetings") << utf16(meeting_texts::kEmpty) << utf8("جلسه‌ای برای شما زمان‌بندی نشده است.");
        QTest::newRow("ticket answered") << SupportTicket::statusLabelOf(QStringLiteral("answered"))
                                         << utf8("پاسخ‌داده‌شده");
        QTest::newRow("ticket closed") << SupportTicket::statusLabelOf(QStringLiteral("closed"))
                                       << utf8("بسته‌شده");
        // clang-format on
    }

    void texts() {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

// Only strings are compared, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestPersianTexts)
#include "tst_persian_texts.moc"
