#pragma once

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace lms {

// The process-wide slot in which the open player registers what must run
// before the window goes away (end the sessions, stop the proxy, release the
// engine).
class PlaybackShutdown {
public:
    using Hook = std::shared_ptr<std::function<QCoro::Task<void>()>>;

    // Replaces any earlier hook.
    static void setActive(Hook hook);
    // Clears the slot only if it still holds this hook.
    static void clearIfActive(const Hook& hook);
    static Hook active();
    // Runs the registered hook to its end (failures swallowed); at once when
    // none is registered. The slot is not cleared.
    static QCoro::Task<void> runActive();
};

} // namespace lms
