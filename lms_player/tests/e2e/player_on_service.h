#pragma once

// The player's controller on a private local course service, its libmpv
// engine drawing into an offscreen window (silent: no sound device needed).
#include <QQuickWindow>

#include <memory>

#include "../service/signed_in_repository.h"
#include "mpv_engine.h"
#include "mpv_video_item.h"
#include "playback_controller.h"
#include "service_playback_api.h"

namespace lms::test {

struct PlayerOnService {
    SignedInRepository signedIn;
    std::unique_ptr<ServicePlaybackApi> api;
    QQuickWindow window;
    MpvEngine engine{{{QStringLiteral("ao"), QStringLiteral("null")}}};
    std::unique_ptr<PlaybackController> controller;

    // Signs in and makes the controller for the lesson; start() is the caller's.
    bool prepare(const PlayerLesson& lesson, const PlaybackTimings& timings) {
        if (!signedIn.start())
            return false;
        api = std::make_unique<ServicePlaybackApi>(signedIn.repository.get(), signedIn.options);
        window.resize(480, 270);
        auto* view = new MpvVideoItem(window.contentItem());
        view->setSize(QSizeF(480, 270));
        view->setEngine(&engine);
        window.show();
        controller = std::make_unique<PlaybackController>(api.get(), &engine);
        controller->setTimings(timings);
        controller->setFirstLesson(lesson);
        return true;
    }
};

} // namespace lms::test
