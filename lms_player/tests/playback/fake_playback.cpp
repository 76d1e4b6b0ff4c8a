/*
 * Holds the fakes' coroutines that wait, fail or build a session, steered by the public fields a
 * test sets beforehand.
 */
#include "fake_playback.h"

#include <qcoro/qcorotimer.h>

QCoro::Task<bool> FakeEngine::seek(qint64 positionMs, std::chrono::milliseconds) {
    calls << QStringLiteral("seek %1").arg(positionMs);
    // The engine may be deleted during the sleep; the guarded pointer then turns null and no
    // member is touched.
    QPointer<FakeEngine> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(seekDelayMs));
    if (!self)
        co_return false;
    st.positionMs = positionMs + landingOffsetMs;
    co_return true;
}

QCoro::Task<lms::PlaybackSession> FakeApi::startPlayback(qint64 lessonId, bool prefetch) {
    starts.append({lessonId, prefetch});
    // The attempt is already recorded. With startFailures at 2, two calls throw and the third
    // succeeds.
    if (startFailures > 0) {
        --startFailures;
        throw std::runtime_error("service unavailable");
    }
    lms::PlaybackSession s;
    // The counter makes each token differ, even for the same lesson: "sess-112-1", then
    // "sess-112-2".
    s.sessionToken = QStringLiteral("sess-%1-%2").arg(lessonId).arg(++sessionCounter);
    s.mediaUrl = upstream->mediaUrl();
    s.plaintextLength = 400000;
    s.watermarkExtra = 0;
    s.isMpegTs = isMpegTs;
    s.resumeSeconds = serviceResume;
    // With expirePrefetched set, a prefetched session is already ten seconds past its end when
    // handed out.
    s.expiresAt = QDateTime::currentDateTimeUtc().addSecs(prefetch && expirePrefetched ? -10 : 600);
    co_return s;
}

lms::StreamAuth FakeApi::streamAuth() {
    lms::StreamAuth auth;
    auth.readAccessToken = []() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(QStringLiteral("tok"));
    };
    auth.refreshAccessToken = []() -> QCoro::Task<bool> { co_return false; };
    auth.signedRequestHeaders = [](const QString&, const QString&,
                                   const QByteArray&) -> QCoro::Task<QMap<QString, QString>> {
        co_return QMap<QString, QString>();
    };
    return auth;
}
