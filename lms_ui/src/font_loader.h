#pragma once

namespace lms {

// Registers the embedded Vazirmatn faces and makes the family the application
// default. Returns the number of faces that loaded.
int installAppFonts();

} // namespace lms
