/*
 * Finds a session bus by a non-empty address variable, or else by a "bus" entry in the runtime
 * directory.
 */
#include "session_bus.h"

#include <QFileInfo>
#include <QString>

namespace lms {

bool sessionBusAvailable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace lms
