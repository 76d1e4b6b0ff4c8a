#include "player_log.h"

Q_LOGGING_CATEGORY(lcPlayer, "lms_player")
