#pragma once

#include <QString>

#include <exception>
#include <qcoro/qcorotask.h>

#include "models/course.h"
#include "models/playback_session.h"
#include "stream_auth.h"

namespace lms {

// A lesson as the player needs it.
struct PlayerLesson {
    qint64 id = 0;
    QString title;
    bool hasVideo = true;
    bool isUnlocked = true;
    int resumeSeconds = 0;

    static PlayerLesson fromLesson(const Lesson& lesson) {
        return PlayerLesson{lesson.id, lesson.title, lesson.hasVideo, lesson.isUnlocked,
                            static_cast<int>(lesson.resumeSeconds())};
    }
};

// The service operations and process-wide hooks the player uses. Failures
// are thrown; messageFor turns one into the sentence shown to the student.
class PlaybackApi {
public:
    virtual ~PlaybackApi() = default;

    virtual QCoro::Task<PlaybackSession> startPlayback(qint64 lessonId, bool prefetch) = 0;
    virtual QCoro::Task<void> heartbeat(const QString& sessionToken, int positionSeconds, int playedSeconds,
                                        bool isPlaying) = 0;
    // Never fails: failures are swallowed inside.
    virtual QCoro::Task<void> endPlayback(const QString& sessionToken) = 0;
    virtual QCoro::Task<void> completeLesson(qint64 lessonId) = 0;

    // The service client's operations for the stream proxy.
    virtual StreamAuth streamAuth() = 0;
    // The sentence for a failure: the service's message for a service error,
    // otherwise the failure's own text.
    virtual QString messageFor(std::exception_ptr error) const;

    // The activity clock's playback counter.
    virtual void beginPlaybackActivity() {}
    virtual void endPlaybackActivity() {}
    // Whether this desktop may play lessons.
    virtual bool playbackAllowed() const { return true; }
};

} // namespace lms
