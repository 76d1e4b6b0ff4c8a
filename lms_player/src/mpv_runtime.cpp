// libmpv is loaded when the first player opens, not at process start: its
// dependency tree (codecs, renderers, shader compilers) is most of the
// application's load time and most sessions never play a lesson. These are the
// entry points the player uses, each resolved from the library on first call.
#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

namespace {

void* mpvLibrary() {
    static void* const handle = [] {
        void* h = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
        return h ? h : dlopen("libmpv.so", RTLD_NOW | RTLD_LOCAL);
    }();
    return handle;
}

template <typename F> F resolve(const char* name) {
    void* library = mpvLibrary();
    return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

} // namespace

#define LMS_MPV_ENTRY(name) static const auto real = resolve<decltype(&::name)>(#name)

extern "C" {

// Without the library there is no player: mpv_create gives null, which the
// engine reports; the other calls only follow a successful create.
mpv_handle* mpv_create(void) {
    LMS_MPV_ENTRY(mpv_create);
    return real ? real() : nullptr;
}

int mpv_initialize(mpv_handle* ctx) {
    LMS_MPV_ENTRY(mpv_initialize);
    return real ? real(ctx) : MPV_ERROR_UNINITIALIZED;
}

void mpv_terminate_destroy(mpv_handle* ctx) {
    LMS_MPV_ENTRY(mpv_terminate_destroy);
    if (real)
        real(ctx);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
    LMS_MPV_ENTRY(mpv_set_option_string);
    return real ? real(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command(mpv_handle* ctx, const char** args) {
    LMS_MPV_ENTRY(mpv_command);
    return real ? real(ctx, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
    LMS_MPV_ENTRY(mpv_set_property_string);
    return real ? real(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name, mpv_format format) {
    LMS_MPV_ENTRY(mpv_observe_property);
    return real ? real(mpv, reply_userdata, name, format) : MPV_ERROR_UNINITIALIZED;
}

int mpv_request_log_messages(mpv_handle* ctx, const char* min_level) {
    LMS_MPV_ENTRY(mpv_request_log_messages);
    return real ? real(ctx, min_level) : MPV_ERROR_UNINITIALIZED;
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
    LMS_MPV_ENTRY(mpv_wait_event);
    static mpv_event none{};
    return real ? real(ctx, timeout) : &none;
}

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
    LMS_MPV_ENTRY(mpv_set_wakeup_callback);
    if (real)
        real(ctx, cb, d);
}

int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
    LMS_MPV_ENTRY(mpv_render_context_create);
    return real ? real(res, mpv, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx) {
    LMS_MPV_ENTRY(mpv_render_context_set_update_callback);
    if (real)
        real(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context* ctx) {
    LMS_MPV_ENTRY(mpv_render_context_update);
    return real ? real(ctx) : 0;
}

int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
    LMS_MPV_ENTRY(mpv_render_context_render);
    return real ? real(ctx, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_free(mpv_render_context* ctx) {
    LMS_MPV_ENTRY(mpv_render_context_free);
    if (real)
        real(ctx);
}

} // extern "C"
