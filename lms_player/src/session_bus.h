#pragma once

namespace lms {

// Whether the session has a bus to talk to (Linux desktops). Only a bus the
// session already has counts: asking for one without it would start a bus
// daemon of our own.
bool sessionBusAvailable();

} // namespace lms
