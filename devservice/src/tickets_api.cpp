// Support tickets with text and voice messages. A student's message gets a short
// automatic staff answer after a while, so the unread flow can be seen in demos.
#include "service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace lms::dev {

namespace {

// Relative to the data directory: the upload route uses it both for the file on disk and for the
// "upload" text kept in the message, so stored messages don't depend on where that directory lies.
const QString kVoiceUploads = QStringLiteral("uploads/voice/");

// A ticket without a status counts as open here. Both student message routes ask this before they
// change anything, so a closed or archived ticket has to go through the status route first.
bool isClosed(const Json& ticket) {
    const std::string status = ticket.value("status", std::string());
    return status == "closed" || status == "archived";
}

// Chooses by the lower-cased suffix alone and doesn't look at the content. Anything unlisted,
// "m4a" included, falls through to audio/mp4, which matches the suffix the upload route falls back
// to.
QByteArray audioType(const QString& file) {
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("wav"))
        return "audio/wav";
    if (ext == QLatin1String("mp3"))
        return "audio/mpeg";
    if (ext == QLatin1String("ogg") || ext == QLatin1String("oga"))
        return "audio/ogg";
    if (ext == QLatin1String("webm"))
        return "audio/webm";
    return "audio/mp4";
}

} // namespace

// Builds a few shared lambdas first and then the routes on top of them. The routes take the
// lambdas by value, because the handlers run long after this function has returned and a reference
// to a local would dangle. Student routes reach a ticket through ownTicket, and new student
// messages go through addStudentMessage, which also saves.
void Service::registerTickets() {
    // Copies chosen keys instead of the stored object, so the storage keys "upload" and "voice",
    // which hold file paths, stay out of the answers. Missing keys get defaults; a staff message,
    // stored without a user_id, is sent with 0.
    auto messageJson = [](const Json& m) {
        Json j;
        j["id"] = m.value("id", qint64(0));
        j["body"] = m.value("body", std::string());
        // Any kind other than "voice" is reported as text, so clients see just two kinds.
        const bool voice = m.value("kind", std::string("text")) == "voice";
        j["kind"] = voice ? "voice" : "text";
        j["has_voice"] = voice;
        if (voice) {
            j["voice_duration_ms"] = m.value("voice_duration_ms", qint64(0));
            j["voice_bytes"] = m.value("voice_bytes", qint64(0));
        }
        j["is_staff"] = m.value("is_staff", false);
        j["user_id"] = m.value("user_id", qint64(0));
        j["user_name"] = m.value("user_name", std::string());
        j["created_at"] = m.value("created_at", std::string());
        return j;
    };
    // The list route passes false and gets the preview without the messages; routes that answer
    // with a single ticket pass true.
    auto ticketJson = [=, this](const Json& t, bool withMessages) {
        const Json* user = _store.user(t.value("user_id", qint64(0)));
        const qint64 courseId = t.value("course_id", qint64(0));
        // Course id 0 stands for "no course": it is sent as null, and the lookup is skipped. The
        // course may also be gone from the store, hence the separate pointer tests below.
        const Json* course = courseId ? _store.course(courseId) : nullptr;
        Json j;
        j["id"] = t.value("id", qint64(0));
        j["subject"] = t.value("subject", std::string());
        j["status"] = t.value("status", std::string("open"));
        j["course_id"] = courseId ? Json(courseId) : Json(nullptr);
        if (course)
            j["course_title"] = course->value("title", std::string());
        // Ownership is that of the ticket's user, and is asked only when the course was found.
        j["has_purchase"] = course && ownsCourse(t.value("user_id", qint64(0)), courseId);
        j["user_id"] = t.value("user_id", qint64(0));
        j["user_name"] = user ? user->value("name", std::string()) : std::string();
        j["user_phone"] = user ? user->value("phone", std::string()) : std::string();
        // value() returns a copy, which this reference keeps alive to the end of the lambda.
        // Changes to the stored ticket made later would not show in it.
        const Json& messages = t.value("messages", Json::array());
        if (!messages.empty()) {
            const Json& last = messages.back();
            const std::string body = last.value("body", std::string());
            // A voice message with a caption previews the caption; the fixed label appears only
            // when the body is empty.
            j["preview"] = last.value("kind", std::string()) == "voice" && body.empty() ? "🎤 پیام صوتی"
                                                                                        : body.substr(0, 300);
        }
        j["is_unread"] = t.value("is_unread", false);
        j["created_at"] = t.value("created_at", std::string());
        j["updated_at"] = t.value("updated_at", std::string());
        if (withMessages) {
            Json list = Json::array();
            for (const Json& m : messages)
                list.push_back(messageJson(m));
            j["messages"] = list;
        }
        return j;
    };
    // Gives nullptr both for an unknown id and for another user's ticket, so callers answer 404 in
    // either case and don't reveal that the ticket exists. The pointer leads into the stored
    // document, so writing through it changes the store.
    auto ownTicket = [this](qint64 userId, qint64 id) -> Json* {
        Json* t = _store.findById("tickets", id);
        return t && t->value("user_id", qint64(0)) == userId ? t : nullptr;
    };
    // Returns the error answer, or nullopt when the text passes. The order matters: an empty value
    // reports "required" rather than "min". With max 180, sizes 3 to 180 pass, counted in UTF-16
    // units as QString does.
    auto checkText = [](const char* field, const QString& value, int max) -> std::optional<HttpResponse> {
        if (value.isEmpty())
            return validation(field, "validation.required");
        if (value.size() < 3)
            return validation(field, "validation.min.string");
        if (value.size() > max)
            return validation(field, "validation.max.string");
        return std::nullopt;
    };
    // A student message: the ticket opens again and staff answer after a while.
    auto addStudentMessage = [this](Json& ticket, Json message) {
        // The caller supplies only the content (body, kind, voice details). Id, author and time
        // are set here and would overwrite such keys in the message, so input can't pose as a
        // staff answer.
        const Json* user = _store.user(ticket.value("user_id", qint64(0)));
        message["id"] = _store.nextId("ticket_message");
        message["is_staff"] = false;
        message["user_id"] = ticket.value("user_id", qint64(0));
        message["user_name"] = user ? user->value("name", std::string()) : std::string();
        message["created_at"] = isoNow().toStdString();
        // The message, the status and the time are changed together before the one save, so the
        // file doesn't hold a new message on a ticket still marked answered.
        ticket["messages"].push_back(message);
        ticket["status"] = "open";
        ticket["updated_at"] = isoNow().toStdString();
        _store.save();
        // A delay of zero or less turns the automatic answer off; the message is already saved by
        // then.
        if (_config.ticketAutoReplyMs <= 0)
            return;
        // The timer keeps the id, not the reference: the tickets sit in an array that may move its
        // elements when another ticket is added before the timer fires.
        const qint64 ticketId = ticket.value("id", qint64(0));
        // Every student message starts its own timer, and the "open" test keeps the answers from
        // piling up. With a delay of 5000 ms and messages at 0 and 2000, the timer at 5000 answers
        // and sets "answered", so the one at 7000 does nothing. A ticket closed in the meantime
        // gets no answer. Passing this as context drops the timer if the service is destroyed.
        QTimer::singleShot(_config.ticketAutoReplyMs, this, [this, ticketId] {
            Json* t = _store.findById("tickets", ticketId);
            if (!t || t->value("status", std::string()) != "open")
                return;
            (*t)["messages"].push_back(Json{
                {"id", _store.nextId("ticket_message")},
                {"body", "پیام شما دریافت شد؛ همکاران ما به‌زودی پاسخ "
                         "می‌دهند."},
                {"kind", "text"},
                {"is_staff", true},
                {"user_name", "پشتیبانی ورنل"},
                {"created_at", isoNow().toStdString()}});
            (*t)["status"] = "answered";
            (*t)["is_unread"] = true;
            (*t)["updated_at"] = isoNow().toStdString();
            // This runs outside any request, so nothing else would write the answer to disk.
            _store.save();
        });
    };

    route("GET", "/api/tickets", Access::Session, [=, this](Call& c) {
        const std::string filter = c.request.queryValue(QStringLiteral("status")).toStdString();
        Json list = Json::array();
        const Json& all = _store.data()["tickets"];
        // Pointers into the stored array, which avoids copying whole tickets for sorting. They
        // hold only while no ticket is added, which is the case within this handler.
        std::vector<const Json*> picked;
        for (const Json& t : all) {
            if (t.value("user_id", qint64(0)) != c.userId)
                continue;
            const std::string status = t.value("status", std::string("open"));
            // An empty filter or "all" keeps everything, and "active" covers both open and
            // answered. Other texts are compared with the status as they are, so an unknown one
            // gives an empty list, not an error.
            const bool keep =
                filter.empty() || filter == "all" ||
                (filter == "active" ? status == "open" || status == "answered" : status == filter);
            if (keep)
                picked.push_back(&t);
        }
        // Newest first. The times are compared as text, which gives time order only while they
        // share one ISO format and zone. Tickets with equal times keep their stored order.
        std::stable_sort(picked.begin(), picked.end(), [](const Json* a, const Json* b) {
            return a->value("updated_at", std::string()) > b->value("updated_at", std::string());
        });
        for (const Json* t : picked)
            list.push_back(ticketJson(*t, false));
        return data(list);
    });

    // Counts tickets, not messages: three staff answers in one ticket still add one.
    route("GET", "/api/tickets/unread-count", Access::Session, [this](Call& c) {
        qint64 count = 0;
        for (const Json& t : _store.data()["tickets"])
            if (t.value("user_id", qint64(0)) == c.userId && t.value("is_unread", false))
                ++count;
        return ok(Json{{"count", count}});
    });

    route("GET", "/api/tickets/{id}", Access::Session, [=, this](Call& c) {
        Json* t = ownTicket(c.userId, c.argId(0));
        if (!t)
            return error(404, QStringLiteral("تیکت پیدا نشد."));
        // Opening a ticket marks it read, so this GET can write to disk, but only when the flag
        // was set. The flag is cleared before the answer is built, which therefore already shows
        // the ticket as read.
        if (t->value("is_unread", false)) {
            (*t)["is_unread"] = false;
            _store.save();
        }
        return data(ticketJson(*t, true));
    });

    route("POST", "/api/tickets", Access::Session, [=, this](Call& c) {
        const QString subject = text(c.body, "subject");
        const QString body = text(c.body, "body");
        if (auto bad = checkText("subject", subject, 180))
            return *bad;
        if (auto bad = checkText("body", body, 5000))
            return *bad;
        // The course is optional, but one that is given must exist. All checks come before nextId
        // and push_back, so a refused request leaves no ticket behind.
        const auto courseId = integer(c.body, "course_id");
        if (courseId && !_store.course(*courseId))
            return validation("course_id", "validation.exists");
        Json t;
        t["id"] = _store.nextId("ticket");
        t["user_id"] = c.userId;
        if (courseId)
            t["course_id"] = *courseId;
        t["subject"] = subject.toStdString();
        t["status"] = "open";
        t["is_unread"] = false;
        t["created_at"] = isoNow().toStdString();
        t["updated_at"] = isoNow().toStdString();
        t["messages"] = Json::array();
        _store.data()["tickets"].push_back(t);
        // push_back stored a copy of t, so the first message must be added to the stored element;
        // adding it to t would lose it. The save for the new ticket happens inside
        // addStudentMessage.
        Json& stored = _store.data()["tickets"].back();
        addStudentMessage(stored, Json{{"body", body.toStdString()}, {"kind", "text"}});
        return data(ticketJson(stored, true));
    });

    route("POST", "/api/tickets/{id}/messages", Access::Session, [=, this](Call& c) {
        Json* t = ownTicket(c.userId, c.argId(0));
        if (!t)
            return error(404, QStringLiteral("تیکت پیدا نشد."));
        if (isClosed(*t))
            return error(422, QStringLiteral("این تیکت بسته است؛ ابتدا آن را دوباره باز کنید."));
        const QString body = text(c.body, "body");
        if (auto bad = checkText("body", body, 5000))
            return *bad;
        addStudentMessage(*t, Json{{"body", body.toStdString()}, {"kind", "text"}});
        return data(ticketJson(*t, true));
    });

    route("POST", "/api/tickets/{id}/messages/voice", Access::Session, [=, this](Call& c) {
        Json* t = ownTicket(c.userId, c.argId(0));
        if (!t)
            return error(404, QStringLiteral("تیکت پیدا نشد."));
        if (isClosed(*t))
            return error(422, QStringLiteral("این تیکت بسته است؛ ابتدا آن را دوباره باز کنید."));
        const FormPart* voice = c.form.part(QStringLiteral("voice"));
        // A plain form field named "voice" is refused like a missing one: it must be a file part
        // with content.
        if (!voice || !voice->isFile() || voice->data.isEmpty())
            return validation("voice", "validation.required");
        // 20 * 1024 * 1024 is 20971520 bytes; a recording of exactly that size still passes.
        if (voice->data.size() > 20 * 1024 * 1024)
            return validation("voice", "validation.max.file");
        // The suffix comes from the client's file name and later decides the served type through
        // audioType. "Note.WEBM" gives "webm", while a name without a suffix, or with one longer
        // than five characters, gives "m4a".
        QString ext = QFileInfo(voice->fileName).suffix().toLower();
        if (ext.isEmpty() || ext.size() > 5 || !ext.at(0).isLetterOrNumber())
            ext = QStringLiteral("m4a");
        // The counter keeps names apart when one ticket gets several recordings: ticket 7 with
        // voice id 12 gives "t7-12.webm".
        const QString name = QStringLiteral("t%1-%2.%3").arg(c.argId(0)).arg(_store.nextId("voice")).arg(ext);
        const QString path = QDir(_config.dataDir).filePath(kVoiceUploads + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        // A short write counts as a failure too. The message is added only after this point, so a
        // failed upload leaves no message pointing to a missing recording.
        if (!out.open(QIODevice::WriteOnly) || out.write(voice->data) != voice->data.size())
            return error(500, QStringLiteral("Server Error"));
        Json m;
        m["body"] = c.form.field(QStringLiteral("body")).trimmed().toStdString();
        m["kind"] = "voice";
        m["upload"] = (kVoiceUploads + name).toStdString();
        // Text that isn't a number turns into 0, and negative values are raised to 0. The duration
        // is the client's claim, whereas the byte count below is measured.
        m["voice_duration_ms"] =
            std::max<qint64>(0, c.form.field(QStringLiteral("duration_ms")).toLongLong());
        m["voice_bytes"] = voice->data.size();
        addStudentMessage(*t, m);
        return ok(Json{{"message", "پیام صوتی ارسال شد."}, {"data", ticketJson(*t, true)}});
    });

    route("POST", "/api/tickets/{id}/status", Access::Session, [=, this](Call& c) {
        Json* t = ownTicket(c.userId, c.argId(0));
        if (!t)
            return error(404, QStringLiteral("تیکت پیدا نشد."));
        // "answered" is not accepted here, since it is the mark that staff answers leave. Setting
        // "open" is how a closed ticket takes messages again, and an automatic answer still
        // waiting on its timer will then be given.
        const QString status = text(c.body, "status");
        if (status.isEmpty())
            return validation("status", "validation.required");
        if (status != QLatin1String("open") && status != QLatin1String("closed") &&
            status != QLatin1String("archived"))
            return validation("status", "validation.in");
        (*t)["status"] = status.toStdString();
        (*t)["updated_at"] = isoNow().toStdString();
        _store.save();
        return data(ticketJson(*t, true));
    });

    // A staff answer for demos and tests: {"body": "...", "voice": true} (the voice is the demo
    // recording). The ticket becomes answered and unread, as a real answer makes it.
    route("POST", "/__dev/tickets/{id}/answer", Access::Control, [this](Call& c) {
        // Looks the ticket up by id alone, without an owner test, and doesn't ask isClosed: an
        // answer turns a closed ticket into an answered one.
        Json* t = _store.findById("tickets", c.argId(0));
        if (!t)
            return error(404, QStringLiteral("Unknown ticket."));
        // The is_object test must come first, because value() throws on JSON that isn't an object.
        const bool voice = c.body.is_object() && c.body.value("voice", false) == true;
        const QString body = text(c.body, "body");
        if (!voice && body.trimmed().isEmpty())
            return validation("body", "validation.required");
        Json m{{"id", _store.nextId("ticket_message")},
               {"body", body.trimmed().toStdString()},
               {"kind", voice ? "voice" : "text"},
               {"is_staff", true},
               {"user_name", "پشتیبانی ورنل"},
               {"created_at", isoNow().toStdString()}};
        if (voice) {
            const QString file = mediaPath(QStringLiteral("voice/voice-1.m4a"));
            m["voice"] = "voice/voice-1.m4a";
            m["voice_duration_ms"] = 3000;
            // Taken from the real file, so it follows the demo recording if that is replaced; a
            // missing file gives 0. The duration above is fixed and has to be changed by hand.
            m["voice_bytes"] = QFileInfo(file).size();
        }
        (*t)["messages"].push_back(m);
        (*t)["status"] = "answered";
        (*t)["is_unread"] = true;
        (*t)["updated_at"] = isoNow().toStdString();
        _store.save();
        return ok(Json{{"ok", true}, {"message_id", m["id"]}});
    });

    route("GET", "/api/tickets/{id}/messages/{id}/voice", Access::Session, [=, this](Call& c) {
        const Json* t = ownTicket(c.userId, c.argId(0));
        if (!t)
            return error(404, QStringLiteral("تیکت پیدا نشد."));
        for (const Json& m : t->value("messages", Json::array())) {
            // The message must be in this ticket and be a voice message; the id of a text message
            // ends in the 404 below.
            if (m.value("id", qint64(0)) != c.argId(1) || m.value("kind", std::string()) != "voice")
                continue;
            // Student recordings carry "upload", relative to the data directory, and staff demo
            // answers carry "voice", relative to the media files. An empty "upload" therefore
            // selects the media path.
            const QString upload = QString::fromStdString(m.value("upload", std::string()));
            const QString path = upload.isEmpty()
                                     ? mediaPath(QString::fromStdString(m.value("voice", std::string())))
                                     : QDir(_config.dataDir).filePath(upload);
            return serveFile(c.request, path, audioType(path));
        }
        return error(404, QStringLiteral("پیام صوتی پیدا نشد."));
    });
}

} // namespace lms::dev
