/*
 * Defines the three logging categories that the header declares.
 */
#include "core_log.h"

Q_LOGGING_CATEGORY(lcApi, "lms.api")
Q_LOGGING_CATEGORY(lcStorage, "lms.storage")
Q_LOGGING_CATEGORY(lcSession, "lms.session")
