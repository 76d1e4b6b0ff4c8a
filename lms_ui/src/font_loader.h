#pragma once

namespace lms {

// Registers the embedded Vazirmatn faces and makes the family the application
// default; the weights no page uses at start wait for the event loop. Returns
// the number of faces registered or scheduled.
int installAppFonts();

} // namespace lms
