#pragma once

// Texts of the player page shown to the student.

namespace lms::PlayerPageText {

inline constexpr const char* kNote = "یادداشت";
inline constexpr const char* kBookmarkLesson = "نشان‌گذاری این جلسه";
inline constexpr const char* kSheetCaption = "جلسات و یادداشت‌ها";
inline constexpr const char* kLessonsTab = "جلسات";
inline constexpr const char* kNotesTab = "یادداشت‌های این جلسه";
inline constexpr const char* kCompleted = "تکمیل‌شده";
inline constexpr const char* kNextLessonPrefix = "جلسه بعد: ";
inline constexpr const char* kPlayNextLesson = "پخش جلسه بعد";
inline constexpr const char* kFree = "رایگان";
inline constexpr const char* kNoNotes = "هنوز یادداشتی برای این جلسه ندارید.";
inline constexpr const char* kEditNote = "ویرایش یادداشت";
inline constexpr const char* kDelete = "حذف";
inline constexpr const char* kNoteDialogTitlePrefix = "یادداشت · ";
inline constexpr const char* kEditDialogTitlePrefix = "ویرایش یادداشت · ";
inline constexpr const char* kNoteHint = "یادداشت خود را بنویسید…";
inline constexpr const char* kCancel = "انصراف";
inline constexpr const char* kSaveNote = "ذخیره یادداشت";

} // namespace lms::PlayerPageText
