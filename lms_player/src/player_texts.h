#pragma once

#include <QString>

// Texts of the player shown to the student (ZWNJ where the written form needs it).

namespace lms::PlayerText {

inline constexpr const char* kStreamLengthInvalid = "طول جریان ویدیو معتبر نیست.";
inline constexpr const char* kStreamEmpty = "جریان ویدیو خالی است.";
inline constexpr const char* kStreamNotMpegTs = "جریان MPEG-TS معتبر نیست.";
inline constexpr const char* kResumeBodyTemplate = "قبلاً تا <clock> این درس را دیده‌اید. از همان‌جا "
                                                   "ادامه می‌دهید یا از ابتدا پخش "
                                                   "شود؟";
inline constexpr const char* kPlaybackDesktopOnly =
    "پخش فقط روی ویندوز و مک پشتیبانی می‌شود.";
inline constexpr const char* kResumeTitle = "ادامه پخش؟";
inline constexpr const char* kResumeFromStart = "از ابتدا";
inline constexpr const char* kResumeContinue = "ادامه تماشا";
inline constexpr const char* kLockedNotice = "قفل";
inline constexpr const char* kPlaybackErrorPrefix = "خطا در پخش ویدیو: ";
// The prefix and the engine's English text, the text isolated left to right
// so that a right-to-left line keeps its order (a URL's "?t=…" stays at its end).
inline QString playbackError(const QString& message) {
    return QString::fromUtf8(kPlaybackErrorPrefix) + QChar(0x2066) + message + QChar(0x2069);
}
// After the prefix above: the stream stopped twice and a re-open did not help.
inline constexpr const char* kStreamStalled = "the stream stopped sending video.";
inline constexpr const char* kNoPicture = "ویدیو باز شد ولی تصویر نیامد. اتصال یا فایل جلسه را بررسی کنید.";

} // namespace lms::PlayerText
