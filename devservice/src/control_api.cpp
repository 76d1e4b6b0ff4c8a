// Development control endpoints: fault switch, recorded requests, OTP codes, settings, state.
// They are unsigned and answer only loopback peers.
#include "service.h"

#include <QBuffer>
#include <QImage>

namespace lms::dev {

namespace {

// Bodies for the fault switch, with their content type: "zeros" (size bytes),
// "json_objects" (an answer of size bytes that is nothing but empty objects),
// "png" (a small file of size × size pixels).
std::optional<std::pair<QByteArray, QByteArray>> generatedBody(const QString& kind, qint64 size) {
    // Each kind reads `size` in its own way: bytes here, a target length for the JSON, pixels per
    // side for the PNG.
    if (kind == QLatin1String("zeros"))
        return std::pair{QByteArray(size, '\0'), QByteArray("application/octet-stream")};
    if (kind == QLatin1String("json_objects")) {
        QByteArray body;
        body.reserve(size + 16);
        body += "{\"data\":[{}";
        // The 5 is the next ",{}" plus the closing "]}". For size 20 the body grows from 11 to 14
        // to 17 and closes at 19, so the result is at most 2 bytes short of the target. A size
        // under 13 still gives the 13 bytes of the smallest valid answer.
        while (body.size() + 5 <= size)
            body += ",{}";
        body += "]}";
        return std::pair{body, QByteArray("application/json")};
    }
    if (kind == QLatin1String("png")) {
        // The cap bounds the memory: at one bit per pixel, 30000 × 30000 takes about 113 MB here.
        const int side = static_cast<int>(std::min<qint64>(size, 30000));
        QImage image(side, side, QImage::Format_Mono);
        // Every pixel gets the same colour index, which is why the PNG packs so small while its
        // decoded image is large.
        image.fill(1);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return std::nullopt;
        return std::pair{png, QByteArray("image/png")};
    }
    // An unknown kind ends up here and, like a failed PNG encoding, becomes a validation error in
    // the faults route.
    return std::nullopt;
}

} // namespace

// Each handler captures `this` and works directly on the service's members, so the service must
// outlive its routes and a change made here is seen by the next call that reads the same member.
void Service::registerControl() {
    // Builds the whole fault first and queues it last, so a request that fails validation leaves
    // the queue as it was.
    route("POST", "/__dev/faults", Access::Control, [this](Call& c) {
        Fault f;
        f.path = text(c.body, "path").toUtf8();
        if (f.path.isEmpty())
            return validation("path", "validation.required");
        // Prefix matching is the default: only the word "exact" turns it off, and a misspelt value
        // is taken as prefix without an error.
        f.prefix = text(c.body, "match") != QLatin1String("exact");
        f.method = text(c.body, "method").toUpper().toUtf8();
        f.count = static_cast<int>(integer(c.body, "count").value_or(1));
        f.action = text(c.body, "action");
        if (f.action.isEmpty())
            f.action = QStringLiteral("status");
        static const QStringList actions{QStringLiteral("status"), QStringLiteral("reset"),
                                         QStringLiteral("delay"), QStringLiteral("expire_token"),
                                         QStringLiteral("truncate"), QStringLiteral("reset_after")};
        // Checked after the default is filled in, so leaving the action out is valid while an
        // unknown one is refused.
        if (!actions.contains(f.action))
            return validation("action", "validation.in");
        f.status = static_cast<int>(integer(c.body, "status").value_or(500));
        f.delayMs = static_cast<int>(integer(c.body, "delay_ms").value_or(0));
        if (c.body.contains("body"))
            f.body = c.body["body"];
        // Tests for null, not for empty: a non-null empty string still sets the raw body and its
        // content type.
        if (const QString raw = text(c.body, "raw_body"); !raw.isNull()) {
            f.rawBody = raw.toUtf8();
            const QString type = text(c.body, "content_type");
            f.contentType = type.isEmpty() ? QByteArray("text/html; charset=utf-8") : type.toUtf8();
        }
        f.bytes = integer(c.body, "bytes").value_or(0);
        // A large or hostile body made here, answered with `status` (200 too).
        if (const QString kind = text(c.body, "generated_body"); !kind.isNull()) {
            // Keeps the size between 1 byte and 2 GiB, so 0 or a negative number becomes 1;
            // without a size the body is made for 1024.
            const qint64 size = std::clamp<qint64>(integer(c.body, "size").value_or(1024), 1, qint64(1) << 31);
            std::optional<std::pair<QByteArray, QByteArray>> made = generatedBody(kind, size);
            if (!made)
                return validation("generated_body", "validation.in");
            // Runs after raw_body, so when a request gives both, the generated body and its
            // content type win.
            f.rawBody = std::move(made->first);
            f.contentType = made->second;
        }
        // A count of zero or less queues nothing but still gets the ok answer, with the number of
        // faults already waiting.
        if (f.count > 0)
            _faults.append(f);
        return ok(Json{{"ok", true}, {"pending", _faults.size()}});
    });
    route("DELETE", "/__dev/faults", Access::Control, [this](Call&) {
        _faults.clear();
        return ok(Json{{"ok", true}});
    });
    // Lists the faults in queue order. The bodies, their content type and the byte count are left
    // out, so a huge generated body is not sent back.
    route("GET", "/__dev/faults", Access::Control, [this](Call&) {
        Json list = Json::array();
        for (const Fault& f : _faults)
            list.push_back(Json{{"path", f.path.toStdString()},
                                {"match", f.prefix ? "prefix" : "exact"},
                                {"method", f.method.toStdString()},
                                {"count", f.count},
                                {"action", f.action.toStdString()},
                                {"status", f.status},
                                {"delay_ms", f.delayMs}});
        return ok(list);
    });

    route("GET", "/__dev/requests", Access::Control, [this](Call& c) {
        const std::string prefix = c.request.queryValue(QStringLiteral("prefix")).toStdString();
        Json list = Json::array();
        // rfind with position 0 can match only at the start, so this is a starts-with test.
        // Without a prefix every record is returned; a record that has no path counts as an empty
        // one and fails any other prefix.
        for (const Json& r : _requests)
            if (prefix.empty() || r.value("path", std::string()).rfind(prefix, 0) == 0)
                list.push_back(r);
        return ok(list);
    });
    route("DELETE", "/__dev/requests", Access::Control, [this](Call&) {
        // Replaced by an empty array rather than a null value, so the list stays an array for
        // whatever reads or extends it next.
        _requests = Json::array();
        return ok(Json{{"ok", true}});
    });

    // Looking a code up does not use it up: the same phone can be asked for again and gets the
    // code stored at that time.
    route("GET", "/__dev/otp", Access::Control, [this](Call& c) {
        const QString phone = c.request.queryValue(QStringLiteral("phone"));
        const QString code = _otpCodes.value(phone);
        if (code.isEmpty())
            return error(404, QStringLiteral("No code was sent to this number."));
        return ok(Json{{"phone", phone.toStdString()}, {"code", code.toStdString()}});
    });

    // Changes only the settings that are present and raises values that are too low: an access_ttl
    // of 0 becomes 1, a negative reply delay becomes 0. The answer holds the values now in force,
    // so a request with none of the three simply reads them.
    route("POST", "/__dev/config", Access::Control, [this](Call& c) {
        if (auto ttl = integer(c.body, "access_ttl"))
            _config.accessTtl = std::max<qint64>(1, *ttl);
        if (auto ttl = integer(c.body, "playback_ttl"))
            _config.playbackTtl = std::max<qint64>(1, *ttl);
        if (auto ms = integer(c.body, "ticket_auto_reply_ms"))
            _config.ticketAutoReplyMs = std::max<qint64>(0, *ms);
        return ok(Json{{"access_ttl", _config.accessTtl},
                       {"playback_ttl", _config.playbackTtl},
                       {"ticket_auto_reply_ms", _config.ticketAutoReplyMs}});
    });

    // Gathers a snapshot from two places: the playback sessions and counters come from the
    // service's members, the rest from the store.
    route("GET", "/__dev/state", Access::Control, [this](Call&) {
        Json sessions = Json::array();
        for (const PlaybackSession& s : _playbacks)
            sessions.push_back(Json{{"session_token", s.token.toStdString()},
                                    {"user_id", s.userId},
                                    {"lesson_id", s.lessonId},
                                    {"file", s.file.toStdString()},
                                    {"prefetch", s.prefetch},
                                    {"ended", s.ended},
                                    {"heartbeats", s.heartbeats},
                                    {"last_position", s.lastPosition},
                                    {"started_at", s.startedAt.toStdString()}});
        // A reference, so the store is not copied as a whole; the assignments below copy just the
        // named sections into the answer.
        Json& d = _store.data();
        Json j;
        j["sessions"] = sessions;
        j["ended_sessions"] = _endedSessions;
        j["completions"] = _completions;
        j["heartbeats"] = _heartbeats;
        j["progress"] = d["progress"];
        j["notes"] = d["notes"];
        j["bookmarks"] = d["bookmarks"];
        j["purchases"] = d["purchases"];
        j["tickets"] = d["tickets"];
        j["call_bookings"] = d["call_bookings"];
        j["users"] = d["users"];
        // Only the number of sessions is given, not their contents.
        j["auth_sessions"] = static_cast<qint64>(_sessions.size());
        return ok(j);
    });
}

} // namespace lms::dev
