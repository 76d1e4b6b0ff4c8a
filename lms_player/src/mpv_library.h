#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

namespace lms {

// The player library's entry points. The library is opened on first use, not
// at process start: its dependency tree (codecs, renderers, shader compilers)
// is most of the application's load time, and most sessions never play.
struct MpvLibrary {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_set_property_string) setPropertyString = nullptr;
    decltype(&::mpv_command_async) commandAsync = nullptr;
    decltype(&::mpv_set_property_async) setPropertyAsync = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_get_property_async) getPropertyAsync = nullptr;
    decltype(&::mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_render_context_create) renderContextCreate = nullptr;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;
    decltype(&::mpv_render_context_update) renderContextUpdate = nullptr;
    decltype(&::mpv_render_context_render) renderContextRender = nullptr;
    decltype(&::mpv_render_context_free) renderContextFree = nullptr;

    // Null when the library or one of its entry points is missing. Opened once;
    // safe from any thread, but the first call belongs on the GUI thread (the
    // engine makes it before any render context exists).
    static const MpvLibrary* get();

    // Opens the library on Qt's thread pool, so the first player does not
    // stall the window while some two hundred libraries are mapped. get()
    // waits for a load already under way.
    static void preload();
};

} // namespace lms
