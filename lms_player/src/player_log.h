#pragma once

#include <QLoggingCategory>

// The player's diagnostic lines: "lms_player " on the debug console and the
// "lms_player" category for filtering.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)
