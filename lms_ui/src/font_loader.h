#pragma once

class QQmlApplicationEngine;

namespace lms {

// Registers the embedded Vazirmatn faces and makes the family the application
// default. The weights no page uses at start wait: with `firstWindowFrom`, for
// the first frame of the first window that engine makes (each registration
// resets the font caches, which the window's compile and the start's requests
// must not pay for); without, for the first frame of a window already shown,
// or the next turn of the event loop. Returns the number of faces registered
// or scheduled.
int installAppFonts(QQmlApplicationEngine* firstWindowFrom = nullptr);

} // namespace lms
