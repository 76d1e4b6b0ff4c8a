#pragma once

// The Persian sentences shown for failed service calls.
namespace lms::error_texts {

inline constexpr const char* kServerErrorSaid = "خطای سرور رخ داد. لطفاً دوباره تلاش کنید.";
inline constexpr const char* kConfigIncomplete = "پیکربندی اپ ناقص است (LMS_CLIENT_SECRET).";
inline constexpr const char* kSessionExpired = "نشست منقضی شده. دوباره وارد شوید.";
inline constexpr const char* kCertificateRejected = "گواهی امنیتی سرور پذیرفته نشد.";
// An answer that breaks the protocol (bad framing, sizes beyond the limits).
inline constexpr const char* kMalformedAnswer = "پاسخ سرور قابل خواندن نبود. لطفاً دوباره تلاش کنید.";
inline constexpr const char* kNetwork = "خطای شبکه. اتصال به سرور را بررسی کنید.";
// The client's own sentences for failures the service did not explain.
inline constexpr const char* kTimeout = "سرور به‌موقع پاسخ نداد. لطفاً دوباره تلاش کنید.";
inline constexpr const char* kTooManyRequests = "درخواست‌ها بیش از حد شده است. کمی بعد دوباره تلاش کنید.";
inline constexpr const char* kUnavailable = "سرور در دسترس نیست. کمی بعد دوباره تلاش کنید.";
inline constexpr const char* kRequestFailed = "درخواست انجام نشد. لطفاً دوباره تلاش کنید.";
// A failure inside the program (not the service's), e.g. a file that cannot be written.
inline constexpr const char* kUnexpected = "خطای غیرمنتظره‌ای رخ داد. لطفاً دوباره تلاش کنید.";
inline constexpr const char* kStatus402 = "برای دیدن این درس باید دوره را بخرید.";
inline constexpr const char* kStatus403 = "اجازه این عملیات وجود ندارد.";
inline constexpr const char* kStatus404 = "مورد درخواستی یافت نشد یا دیگر در دسترس نیست.";
inline constexpr const char* kStatus500 = "خطای سرور. لطفاً دوباره تلاش کنید.";
inline constexpr const char* kTextTooShort = "متن وارد‌شده کوتاه است. حداقل ۳ کاراکتر بنویسید.";
inline constexpr const char* kFieldRequired = "این فیلد الزامی است.";
inline constexpr const char* kTextTooLong = "متن وارد‌شده بیش از حد طولانی است.";
inline constexpr const char* kInvalidInput = "اطلاعات وارد‌شده معتبر نیست. دوباره بررسی کنید.";
// The log's text for a request ended because the client is closing (never shown).
inline constexpr const char* kClientClosing = "Request cancelled: the client is closing";
// Second sentence of the configuration message: rebuild with the setting supplied.
inline constexpr const char* kConfigRebuild = "لطفاً برنامه را با مقدار این تنظیم دوباره بسازید.";

} // namespace lms::error_texts
