// Playback sessions, heartbeats, completion and the ranged media stream.
#include "service.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace lms::dev {

namespace {

// Playback starts over for a completed lesson, in the first 5 seconds and in the last 8. With a
// duration of 600, position 4 gives 0, 5 gives 5, 591 gives 591 and 592 gives 0. A duration of 0
// means it is unknown, and the end test is skipped.
qint64 effectiveResume(qint64 duration, bool completed, qint64 position) {
    if (completed || position < 5 || (duration > 0 && position >= duration - 8))
        return 0;
    return position;
}

// What a Range header asks of `length` bytes: all of them (200), a part (206) or nothing (416).
struct ByteRange {
    // Both ends are inclusive, so the size is last - first + 1 and a last of -1 with first 0 means
    // no bytes.
    int status = 200;
    qint64 first = 0;
    qint64 last = -1;
};

// For 1000 bytes, bytes=0-99 gives 0 to 99, bytes=900- and bytes=-100 both give 900 to 999, and
// bytes=1000- gives 416.
ByteRange byteRange(const HttpRequest& request, qint64 length) {
    const QByteArray range = request.header("range").trimmed();
    static const QRegularExpression re(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto m = re.match(QString::fromLatin1(range));
    // A missing or malformed header, or one naming several ranges, is ignored and the whole
    // content is sent with 200.
    if (range.isEmpty() || !m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return {200, 0, length - 1};
    qint64 first, last;
    if (m.captured(1).isEmpty()) { // suffix: the last n bytes
        const qint64 n = m.captured(2).toLongLong();
        // A suffix longer than the content starts at 0 and so covers all of it.
        first = std::max<qint64>(0, length - n);
        // A suffix of zero bytes asks for nothing; -1 puts last below first and leads to 416.
        last = n == 0 ? -1 : length - 1;
    } else {
        first = m.captured(1).toLongLong();
        // An end beyond the content is cut to the last byte: bytes=900-5000 of 1000 gives 900 to
        // 999.
        last = m.captured(2).isEmpty() ? length - 1 : std::min(m.captured(2).toLongLong(), length - 1);
    }
    // Content of length 0 also ends here for a well-formed range, since no first byte can lie
    // inside it.
    if (first >= length || last < first)
        return {416, 0, -1};
    return {206, first, last};
}

// The answer for `range` of `length` bytes; `part` holds exactly the bytes it names.
HttpResponse rangeAnswer(const ByteRange& range, qint64 length, QByteArray part, const QByteArray& contentType) {
    HttpResponse r;
    r.status = range.status;
    r.setHeader("Content-Type", contentType);
    r.setHeader("Accept-Ranges", "bytes");
    r.setHeader("Cache-Control", "no-store");
    if (range.status == 416) {
        r.setHeader("Content-Range", "bytes */" + QByteArray::number(length));
        return r;
    }
    if (range.status == 206)
        r.setHeader("Content-Range", "bytes " + QByteArray::number(range.first) + '-' +
                                         QByteArray::number(range.last) + '/' + QByteArray::number(length));
    r.body = std::move(part);
    return r;
}

} // namespace

// The path is opened as given, so the callers choose the folder. A missing file, a folder or a
// file that cannot be opened gives 404.
HttpResponse Service::serveFile(const HttpRequest& request, const QString& path,
                                const QByteArray& contentType) {
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return error(404, QStringLiteral("فایل پیدا نشد."));
    // Only the asked part is read: media files are large and read a range at a time.
    const qint64 length = file.size();
    const ByteRange range = byteRange(request, length);
    QByteArray part;
    // An empty file asked for without a range has last at -1, so nothing is read and the body
    // stays empty.
    if (range.status != 416 && range.last >= range.first && file.seek(range.first))
        part = file.read(range.last - range.first + 1);
    return rangeAnswer(range, length, std::move(part), contentType);
}

HttpResponse Service::serveBytes(const HttpRequest& request, const QByteArray& bytes,
                                 const QByteArray& contentType) {
    const ByteRange range = byteRange(request, bytes.size());
    const QByteArray part = range.status == 416 ? QByteArray() : bytes.mid(range.first, range.last - range.first + 1);
    return rangeAnswer(range, bytes.size(), part, contentType);
}

// The pointer leads into _playbacks and must not be kept across an append, which may move the
// sessions. The owner is not checked here; each handler compares userId itself.
Service::PlaybackSession* Service::playback(const QByteArray& token) {
    for (PlaybackSession& s : _playbacks)
        if (s.token == token)
            return &s;
    return nullptr;
}

// Keeps one entry per user, course and day and adds the seconds to it: heartbeats of 20 and 30
// seconds leave one entry with 50. It does not save; the heartbeat handler does that afterwards.
void Service::recordWatch(qint64 userId, qint64 courseId, qint64 seconds) {
    if (seconds <= 0)
        return;
    // The local date in ISO form, the same form under which the statistics look up their days.
    const std::string day = QDate::currentDate().toString(Qt::ISODate).toStdString();
    Json& log = _store.data()["watch_log"];
    // Reading a missing key through data() creates a null value, which becomes an empty array here
    // before it is searched.
    if (!log.is_array())
        log = Json::array();
    for (Json& e : log)
        if (e.value("user_id", qint64(0)) == userId && e.value("course_id", qint64(0)) == courseId &&
            e.value("day", std::string()).substr(0, 10) == day) {
            e["seconds"] = e.value("seconds", qint64(0)) + seconds;
            return;
        }
    log.push_back(Json{{"user_id", userId}, {"course_id", courseId}, {"day", day}, {"seconds", seconds}});
}

void Service::registerPlayback() {
    // Opens a session whose token the other playback routes look up. The checks run before the
    // session is created, so a refused request leaves none behind.
    route("POST", "/api/lessons/{id}/playback", Access::Session, [this](Call& c) {
        const Store::LessonRef ref = _store.lesson(c.argId(0));
        if (!ref.lesson)
            return error(404, QStringLiteral("جلسه پیدا نشد."));
        const QString video = QString::fromStdString(ref.lesson->value("video", std::string()));
        if (video.isEmpty())
            return error(422, QStringLiteral("این جلسه ویدیو ندارد."));
        QString reason;
        // A locked lesson gives 402 when the user does not own the course, and 403 with the reason
        // when the course is owned but the lesson is still closed.
        if (!lessonUnlocked(c.userId, *ref.course, *ref.lesson, &reason)) {
            if (!ownsCourse(c.userId, ref.course->value("id", qint64(0))))
                return error(402, QStringLiteral("برای دیدن این درس باید دوره را بخرید."));
            return error(403, reason);
        }
        const QFileInfo media(mediaPath(video));
        if (!media.isFile())
            return error(500, QStringLiteral("Server Error"));
        PlaybackSession s;
        s.token = "ps_" + randomHex(16);
        s.userId = c.userId;
        s.lessonId = c.argId(0);
        s.file = video;
        s.expires = nowSeconds() + _config.playbackTtl;
        s.prefetch = c.body.value("prefetch", false) == true;
        s.startedAt = isoNow();
        _playbacks.append(s);
        // Looks at existing progress without asking for a record to write, as opening a lesson is
        // not yet progress.
        const Json* p = _store.progressIfAny(c.userId, s.lessonId);
        const qint64 duration = ref.lesson->value("duration_seconds", qint64(0));
        Json j;
        j["session_token"] = s.token.toStdString();
        j["plaintext_length"] = media.size();
        j["watermark_extra"] = 0;
        j["media_url"] = url(QStringLiteral("/api/media/") + QString::fromLatin1(s.token)).toStdString();
        j["expires_at"] = isoFromNow(_config.playbackTtl).toStdString();
        j["is_mpeg_ts"] = video.endsWith(QLatin1String(".ts"));
        j["resume_seconds"] = p ? effectiveResume(duration, p->value("completed", false),
                                                  p->value("position_seconds", qint64(0)))
                                : 0;
        j["lesson_id"] = s.lessonId;
        j["duration_seconds"] = duration;
        j["prefetch"] = s.prefetch;
        return ok(j);
    });

    route("POST", "/api/playback/{token}/heartbeat", Access::Session, [this](Call& c) {
        PlaybackSession* s = playback(c.args.value(0).toLatin1());
        // A session of another user is answered like an unknown token, so the reply does not show
        // that it exists.
        if (!s || s->userId != c.userId)
            return error(404, QStringLiteral("نشست پخش پیدا نشد."));
        // Tested before the expiry is extended below, so a late heartbeat cannot revive an expired
        // session.
        if (s->ended || s->expires < nowSeconds())
            return error(410, QStringLiteral("نشست پخش به پایان رسیده است."));
        const qint64 position = std::max<qint64>(0, integer(c.body, "position_seconds").value_or(0));
        // One heartbeat adds between 0 and 60 seconds to the watch log: 90 counts as 60 and -3 as
        // 0.
        const qint64 played = std::clamp<qint64>(integer(c.body, "played_seconds").value_or(0), 0, 60);
        const bool playing = c.body.value("is_playing", false) == true;
        // Each accepted heartbeat restarts the full lifetime, so a session stays open while they
        // keep coming.
        s->expires = nowSeconds() + _config.playbackTtl;
        ++s->heartbeats;
        // A paused heartbeat at zero (a prefetched session) says nothing about progress.
        if (playing || position > 0) {
            Json& p = _store.progress(c.userId, s->lessonId);
            // The completed flag is not touched, so watching a finished lesson again does not undo
            // its completion.
            p["position_seconds"] = position;
            p["updated_at"] = isoNow().toStdString();
            s->lastPosition = position;
        }
        const Store::LessonRef ref = _store.lesson(s->lessonId);
        // Played seconds count even when the heartbeat reports a pause, since they may have been
        // watched just before it.
        if (ref.course)
            recordWatch(c.userId, ref.course->value("id", qint64(0)), played);
        // One save covers both the progress and the watch log.
        _store.save();
        _heartbeats.push_back(Json{{"session_token", s->token.toStdString()},
                                   {"lesson_id", s->lessonId},
                                   {"position_seconds", position},
                                   {"played_seconds", played},
                                   {"is_playing", playing},
                                   {"at", isoNow().toStdString()}});
        // Keeps the latest 2000 heartbeats by dropping the oldest one.
        if (_heartbeats.size() > 2000)
            _heartbeats.erase(_heartbeats.begin());
        return ok(Json{{"ok", true}, {"expires_at", isoFromNow(_config.playbackTtl).toStdString()}});
    });

    route("POST", "/api/playback/{token}/end", Access::Session, [this](Call& c) {
        PlaybackSession* s = playback(c.args.value(0).toLatin1());
        if (!s || s->userId != c.userId)
            return error(404, QStringLiteral("نشست پخش پیدا نشد."));
        // Ending twice also answers with success, but the session is recorded just once.
        if (!s->ended) {
            s->ended = true;
            _endedSessions.push_back(Json{{"session_token", s->token.toStdString()},
                                          {"lesson_id", s->lessonId},
                                          {"user_id", s->userId},
                                          {"prefetch", s->prefetch},
                                          {"ended_at", isoNow().toStdString()}});
        }
        return ok(Json{{"ok", true}});
    });

    route("POST", "/api/lessons/{id}/complete", Access::Session, [this](Call& c) {
        const Store::LessonRef ref = _store.lesson(c.argId(0));
        if (!ref.lesson)
            return error(404, QStringLiteral("جلسه پیدا نشد."));
        QString reason;
        if (!lessonUnlocked(c.userId, *ref.course, *ref.lesson, &reason))
            return error(403, reason);
        Json& p = _store.progress(c.userId, c.argId(0));
        // The stored position stays as it is; effectiveResume() returns 0 for a completed lesson,
        // so the next playback starts at the beginning.
        p["completed"] = true;
        p["completed_at"] = isoNow().toStdString();
        p["updated_at"] = isoNow().toStdString();
        _store.save();
        // Repeated calls add a record each time, while the progress keeps a single flag and the
        // latest time.
        _completions.push_back(
            Json{{"lesson_id", c.argId(0)}, {"user_id", c.userId}, {"at", isoNow().toStdString()}});
        return ok(Json{{"message", "جلسه تکمیل شد."},
                       {"data", Json{{"lesson_id", c.argId(0)}, {"is_completed", true}}}});
    });

    // The protected stream: bearer token, signature and a live playback session.
    route("GET", "/api/media/{token}", Access::Session, [this](Call& c) {
        PlaybackSession* s = playback(c.args.value(0).toLatin1());
        if (!s || s->userId != c.userId)
            return error(404, QStringLiteral("نشست پخش پیدا نشد."));
        // Reading media does not extend the session; without heartbeats the stream stops being
        // served once the lifetime has passed.
        if (s->ended || s->expires < nowSeconds())
            return error(410, QStringLiteral("نشست پخش به پایان رسیده است."));
        return serveFile(c.request, mediaPath(s->file),
                         s->file.endsWith(QLatin1String(".ts")) ? "video/mp2t" : "video/mp4");
    });

    // Bench and manual checks only: the same media without signing, loopback peers only.
    route("GET", "/__dev/media/{file}", Access::Control, [this](Call& c) {
        const QString file = c.args.value(0);
        // No playback session is looked up, so expiry and ending do not apply here; ranges and the
        // 404 for a missing file come from serveFile() as for the protected stream.
        return serveFile(c.request, mediaPath(QStringLiteral("videos/") + file),
                         file.endsWith(QLatin1String(".ts")) ? "video/mp2t" : "video/mp4");
    });
}

} // namespace lms::dev
