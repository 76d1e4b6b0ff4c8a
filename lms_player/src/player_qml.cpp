#include "player_qml.h"

#include <QtQml/qqml.h>

#include "mpv_engine.h"
#include "mpv_video_item.h"
#include "playback_controller.h"

namespace lms {

void registerPlayerQmlTypes() {
    qmlRegisterType<MpvVideoItem>("Lms.Player", 1, 0, "MpvVideoItem");
    qmlRegisterUncreatableType<PlaybackController>("Lms.Player", 1, 0, "PlaybackController",
                                                   QStringLiteral("created by the player page"));
    qmlRegisterUncreatableType<MpvEngine>("Lms.Player", 1, 0, "MpvEngine", QStringLiteral("created in C++"));
}

} // namespace lms
