/*
 * Opens libmpv at run time and fills a table of function pointers from it. The table is built by
 * the first get() and shared from then on. Callers receive a complete table or null, so one check
 * covers every entry point.
 */
#include "mpv_library.h"

#include <QElapsedTimer>
#include <QLibrary>
#include <QThreadPool>

#include <optional>

#include "player_log.h"

namespace lms {

namespace {

// F is deduced from the target field, whose type comes from libmpv's own header, so the cast
// restores the right signature.
template <typename F> bool resolve(QLibrary& library, const char* name, F& target) {
    target = reinterpret_cast<F>(library.resolve(name));
    return target != nullptr;
}

std::optional<MpvLibrary> openLibrary() {
    QElapsedTimer clock;
    clock.start();
    // A local object is enough: destroying a QLibrary does not unload the library, so the resolved
    // pointers stay valid.
    QLibrary library(QStringLiteral("mpv"), 2);
    // Loaded as if it had been linked: every symbol bound now and visible to
    // the decoders and drivers it loads in turn.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::ExportExternalSymbolsHint);
    // libmpv.so.2 / libmpv.2.dylib, then the Windows build's name, then any version.
    bool loaded = library.load();
    // Tried in order until one loads; skipped when the first attempt succeeded.
    for (const char* name : {"libmpv-2", "mpv"}) {
        if (loaded)
            break;
        library.setFileNameAndVersion(QString::fromLatin1(name), QString());
        loaded = library.load();
    }
    if (!loaded) {
        playerWarning(QStringLiteral("engine library missing"));
        return std::nullopt;
    }
    MpvLibrary api;
    // The chain stops at the first missing symbol, and the whole table is then rejected rather
    // than handed out with null entries.
    const bool complete =
        resolve(library, "mpv_create", api.create) && resolve(library, "mpv_initialize", api.initialize) &&
        resolve(library, "mpv_terminate_destroy", api.terminateDestroy) &&
        resolve(library, "mpv_set_option_string", api.setOptionString) &&
        resolve(library, "mpv_set_property_string", api.setPropertyString) &&
        resolve(library, "mpv_command_async", api.commandAsync) &&
        resolve(library, "mpv_set_property_async", api.setPropertyAsync) &&
        resolve(library, "mpv_observe_property", api.observeProperty) &&
        resolve(library, "mpv_get_property_async", api.getPropertyAsync) &&
        resolve(library, "mpv_request_log_messages", api.requestLogMessages) &&
        resolve(library, "mpv_wait_event", api.waitEvent) &&
        resolve(library, "mpv_error_string", api.errorString) &&
        resolve(library, "mpv_set_wakeup_callback", api.setWakeupCallback) &&
        resolve(library, "mpv_render_context_create", api.renderContextCreate) &&
        resolve(library, "mpv_render_context_set_update_callback", api.renderContextSetUpdateCallback) &&
        resolve(library, "mpv_render_context_update", api.renderContextUpdate) &&
        resolve(library, "mpv_render_context_render", api.renderContextRender) &&
        resolve(library, "mpv_render_context_free", api.renderContextFree);
    if (!complete) {
        playerWarning(QStringLiteral("engine library incomplete"));
        return std::nullopt;
    }
    playerInfo(QStringLiteral("engine library ready ms=%1").arg(clock.elapsed()));
    // Never unloaded: the engine's threads live as long as the process.
    return api;
}

} // namespace

const MpvLibrary* MpvLibrary::get() {
    // The language runs this initialisation once and makes other threads wait for it. A failure is
    // kept too: later calls return null without trying again.
    static const std::optional<MpvLibrary> library = openLibrary();
    return library ? &*library : nullptr;
}

void MpvLibrary::preload() {
    // The result is dropped; what counts is that the static in get() is filled.
    QThreadPool::globalInstance()->start([] { MpvLibrary::get(); });
}

} // namespace lms
