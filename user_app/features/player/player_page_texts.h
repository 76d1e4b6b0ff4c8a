#pragma once

// Texts of the player page that its view model builds.

namespace lms::PlayerPageText {

inline constexpr const char* kNoteDialogTitlePrefix = "یادداشت · ";
inline constexpr const char* kEditDialogTitlePrefix = "ویرایش یادداشت · ";

} // namespace lms::PlayerPageText
