/*
 * Holds the Persian texts for listing, downloading and viewing PDFs as UTF-8 constants, which have
 * to go through QString::fromUtf8 because a Latin-1 conversion would garble them.
 */
#pragma once

// Fixed texts of the course PDF section and viewer (UTF-8).
namespace lms::PdfText {

inline constexpr const char* kSectionHeading = "فایل‌های PDF دوره";
inline constexpr const char* kViewOnlySubtitle = "فقط مشاهده در اپ · بدون دانلود";
inline constexpr const char* kDownloadableSubtitle = "قابل مشاهده و دانلود امن";
inline constexpr const char* kViewTip = "مشاهده PDF";
inline constexpr const char* kDownloadTip = "دانلود PDF";
// The trailing space belongs to the text, since something is meant to follow it directly.
inline constexpr const char* kDownloadedPrefix = "دانلود شد: ";
inline constexpr const char* kNoFolder = "پوشه‌ای برای ذخیره فایل پیدا نشد.";
inline constexpr const char* kBadLink = "لینک دانلود معتبر نیست.";
inline constexpr const char* kCannotSave = "ذخیره فایل ممکن نشد.";
inline constexpr const char* kEmptyFile = "فایل دریافتی خالی بود.";
inline constexpr const char* kUnreadable = "فایل PDF قابل نمایش نیست.";

inline constexpr const char* kZoomOutTip = "کوچک‌نمایی (−)";
inline constexpr const char* kZoomInTip = "بزرگ‌نمایی (+)";
// The arrows follow right-to-left reading: right goes back a page and left goes forward. The tips
// must change together with the key handling.
inline constexpr const char* kPreviousTip = "صفحه قبل (↑ / →)";
inline constexpr const char* kNextTip = "صفحه بعد (↓ / ← / Space)";
inline constexpr const char* kJumpTip = "رفتن به صفحه (⌘G / Ctrl+G)";
inline constexpr const char* kBackTip = "بازگشت";
inline constexpr const char* kJumpTitle = "رفتن به صفحه";
inline constexpr const char* kJumpLabel = "شماره صفحه";
// A template for QString::arg; a rewording has to keep the %1 placeholder.
inline constexpr const char* kJumpLabelWithCount = "شماره صفحه (۱ تا %1)";
inline constexpr const char* kCancel = "انصراف";
inline constexpr const char* kGo = "برو";

} // namespace lms::PdfText
