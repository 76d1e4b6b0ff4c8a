/*
 * Turns a stored exception into text by rethrowing it; a null pointer or a non-standard exception
 * gives "unknown error".
 */
#include "playback_api.h"

#include <stdexcept>

namespace lms {

QString PlaybackApi::messageFor(std::exception_ptr error) const {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace lms
