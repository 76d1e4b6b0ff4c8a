/*
 * Makes the player's C++ types known to QML under one module name and version. Types that QML may
 * create are registered plainly, those built in C++ carry the message shown when QML tries to
 * create them, and the layout rules are a singleton.
 */
#include "player_qml.h"

#include <QtQml/qqml.h>

#include "mpv_engine.h"
#include "mpv_video_item.h"
#include "playback_controller.h"
#include "player_layout.h"
#include "secure_seek_bar_model.h"
#include "watermark_model.h"

namespace lms {

void registerPlayerQmlTypes() {
    static bool registered = false;
    if (registered)
        return;
    // Later calls return at once.
    registered = true;
    const char* uri = "Lms.Player";
    qmlRegisterType<MpvVideoItem>(uri, 1, 0, "MpvVideoItem");
    qmlRegisterType<SecureSeekBarModel>(uri, 1, 0, "SecureSeekBarModel");
    qmlRegisterUncreatableType<PlaybackController>(uri, 1, 0, "PlaybackController",
                                                   QStringLiteral("created by the player page"));
    qmlRegisterUncreatableType<MpvEngine>(uri, 1, 0, "MpvEngine", QStringLiteral("created in C++"));
    qmlRegisterUncreatableType<WatermarkModel>(uri, 1, 0, "WatermarkModel",
                                               QStringLiteral("created by the player page"));
    // The QML engine takes ownership of the object returned here.
    qmlRegisterSingletonType<PlayerLayout>(
        uri, 1, 0, "PlayerLayout", [](QQmlEngine*, QJSEngine*) -> QObject* { return new PlayerLayout(); });
}

} // namespace lms
