#pragma once

// Names under which the platform keeps the application's per-user folders.
namespace lms::app {
inline constexpr const char* kOrganization = "Varnel";
inline constexpr const char* kApplication = "Varnel LMS";
} // namespace lms::app
