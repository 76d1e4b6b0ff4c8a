#pragma once

// Names under which the platform keeps the application's per-user folders.
namespace lms::app {
inline constexpr const char* kOrganization = "Varnel";
inline constexpr const char* kApplication = "Varnel LMS";
// The desktop entry's name (ir.varnel.lms.desktop) and the instance socket's.
inline constexpr const char* kDesktopId = "ir.varnel.lms";
} // namespace lms::app
