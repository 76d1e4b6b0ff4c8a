#pragma once

#include <QLoggingCategory>

// Diagnostic categories of the service-access and session code. Failures that
// are swallowed (background work, fallbacks) are logged at warning level;
// lines never carry tokens, secrets or signed headers.
Q_DECLARE_LOGGING_CATEGORY(lcApi)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcSession)
