// Time-stamped lesson notes and bookmarks of lessons and chapters.
#include "service.h"

namespace lms::dev {

// The helper lambdas come first and the routes copy them with [=, this], because the handlers run
// after this method has returned and references to its locals would dangle.
void Service::registerNotes() {
    // Ids and titles of the course and chapter are looked up from the lesson for each answer, not
    // stored in the note. If the lesson is no longer found, the ids become 0 and the titles are
    // left out.
    auto noteJson = [this](const Json& n) {
        const Store::LessonRef ref = _store.lesson(n.value("lesson_id", qint64(0)));
        Json j;
        j["id"] = n.value("id", qint64(0));
        j["course_id"] = ref.course ? ref.course->value("id", qint64(0)) : 0;
        j["fasl_id"] = ref.fasl ? ref.fasl->value("id", qint64(0)) : 0;
        j["lesson_id"] = n.value("lesson_id", qint64(0));
        j["position_seconds"] = n.value("position_seconds", qint64(0));
        j["body"] = n.value("body", std::string());
        if (ref.course)
            j["course_title"] = ref.course->value("title", std::string());
        if (ref.fasl)
            j["fasl_title"] = ref.fasl->value("title", std::string());
        if (ref.lesson)
            j["lesson_title"] = ref.lesson->value("title", std::string());
        j["created_at"] = n.value("created_at", std::string());
        j["updated_at"] = n.value("updated_at", std::string());
        return j;
    };
    // A note of another user gives null just like a missing one, so the callers answer 404 in both
    // cases. The pointer leads into the store, so changes made through it change the stored note.
    auto ownNote = [this](qint64 userId, qint64 id) -> Json* {
        Json* n = _store.findById("notes", id);
        return n && n->value("user_id", qint64(0)) == userId ? n : nullptr;
    };
    // Returns nothing when the text is acceptable. The length counts UTF-16 units: 5000 pass, 5001
    // do not.
    auto checkBody = [](const QString& body) -> std::optional<HttpResponse> {
        if (body.isEmpty())
            return validation("body", "validation.required");
        if (body.size() > 5000)
            return validation("body", "validation.max.string");
        return std::nullopt;
    };

    route("GET", "/api/notes", Access::Session, [=, this](Call& c) {
        const QString lessonText = c.request.queryValue(QStringLiteral("lesson_id"));
        // Text that is not a number becomes 0 and so filters by lesson 0; it does not fall back to
        // listing every note.
        const qint64 lessonId = lessonText.toLongLong();
        // The pointers lead into the stored notes, so the store must not change until the list has
        // been built.
        std::vector<const Json*> picked;
        for (const Json& n : _store.data()["notes"])
            if (n.value("user_id", qint64(0)) == c.userId &&
                (lessonText.isEmpty() || n.value("lesson_id", qint64(0)) == lessonId))
                picked.push_back(&n);
        // One lesson: in playing order; all notes: the newest first.
        std::stable_sort(picked.begin(), picked.end(), [&](const Json* a, const Json* b) {
            // The sort is stable, so notes at the same position keep their stored order.
            if (!lessonText.isEmpty())
                return a->value("position_seconds", qint64(0)) < b->value("position_seconds", qint64(0));
            // Times are compared as text, which follows time order as long as they are written in
            // the same format.
            return a->value("updated_at", std::string()) > b->value("updated_at", std::string());
        });
        Json list = Json::array();
        for (const Json* n : picked)
            list.push_back(noteJson(*n));
        return data(list);
    });

    route("POST", "/api/notes", Access::Session, [=, this](Call& c) {
        // The lesson and the text are checked before an id is taken, so a rejected request leaves
        // the store unchanged.
        const auto lessonId = integer(c.body, "lesson_id");
        if (!lessonId)
            return validation("lesson_id", "validation.required");
        const Store::LessonRef ref = _store.lesson(*lessonId);
        if (!ref.lesson)
            return validation("lesson_id", "validation.exists");
        const QString body = text(c.body, "body");
        if (auto bad = checkBody(body))
            return *bad;
        Json n;
        n["id"] = _store.nextId("note");
        n["user_id"] = c.userId;
        n["lesson_id"] = *lessonId;
        // A missing or negative position is stored as 0.
        n["position_seconds"] = std::max<qint64>(0, integer(c.body, "position_seconds").value_or(0));
        n["body"] = body.toStdString();
        n["created_at"] = isoNow().toStdString();
        n["updated_at"] = isoNow().toStdString();
        // The store receives a copy, so n can still be used for the answer.
        _store.data()["notes"].push_back(n);
        _store.save();
        return data(noteJson(n));
    });

    route("POST", "/api/notes/{id}/update", Access::Session, [=, this](Call& c) {
        Json* n = ownNote(c.userId, c.argId(0));
        if (!n)
            return error(404, QStringLiteral("یادداشت پیدا نشد."));
        // The text is checked before the note is touched, so a rejected update keeps the old one.
        // An update changes the text and updated_at; the position and lesson stay.
        const QString body = text(c.body, "body");
        if (auto bad = checkBody(body))
            return *bad;
        (*n)["body"] = body.toStdString();
        (*n)["updated_at"] = isoNow().toStdString();
        _store.save();
        return data(noteJson(*n));
    });

    route("DELETE", "/api/notes/{id}", Access::Session, [=, this](Call& c) {
        // Ownership is settled here, so the loop below can look for the id alone.
        if (!ownNote(c.userId, c.argId(0)))
            return error(404, QStringLiteral("یادداشت پیدا نشد."));
        Json& notes = _store.data()["notes"];
        for (auto it = notes.begin(); it != notes.end(); ++it)
            if (it->value("id", qint64(0)) == c.argId(0)) {
                // Erasing invalidates the iterator, so the loop must end right after it.
                notes.erase(it);
                break;
            }
        _store.save();
        return ok(Json{{"message", "یادداشت حذف شد."}});
    });

    // Unlike a note, a bookmark stores its own course and chapter ids, so these survive when the
    // lesson is no longer found. Just the titles are looked up now, and a title whose target is
    // missing is left out.
    auto bookmarkJson = [this](const Json& b) {
        Json j;
        j["id"] = b.value("id", qint64(0));
        // A record without a kind counts as a lesson bookmark, the same default that matches()
        // uses; the two must agree.
        j["kind"] = b.value("kind", std::string("lesson"));
        j["course_id"] = b.value("course_id", qint64(0));
        if (b.contains("fasl_id"))
            j["fasl_id"] = b["fasl_id"];
        if (b.contains("lesson_id"))
            j["lesson_id"] = b["lesson_id"];
        j["position_seconds"] = b.value("position_seconds", qint64(0));
        if (const Json* course = _store.course(b.value("course_id", qint64(0))))
            j["course_title"] = course->value("title", std::string());
        if (b.contains("fasl_id"))
            if (const Json* f = _store.fasl(b["fasl_id"].get<qint64>()))
                j["fasl_title"] = f->value("title", std::string());
        if (b.contains("lesson_id"))
            if (const Json* l = _store.lesson(b["lesson_id"].get<qint64>()).lesson)
                j["lesson_title"] = l->value("title", std::string());
        j["created_at"] = b.value("created_at", std::string());
        return j;
    };
    // The target of a bookmark request: a lesson (with its chapter) or a chapter.
    struct Target {
        // Holds lesson or fasl, which decides whether lessonId or faslId identifies the target.
        std::string kind;
        qint64 courseId = 0, faslId = 0, lessonId = 0;
    };
    // Fills the target and returns nothing, or returns the validation error for the caller to
    // send. Adding and removing both go through it, so they accept the same requests.
    auto target = [this](const Json& body, Target* t) -> std::optional<HttpResponse> {
        const QString kind = text(body, "kind");
        if (kind.isEmpty())
            return validation("kind", "validation.required");
        // Any non-empty kind other than lesson is handled as a chapter and then needs a fasl_id.
        t->kind = kind == QLatin1String("lesson") ? "lesson" : "fasl";
        if (t->kind == "lesson") {
            const auto id = integer(body, "lesson_id");
            if (!id)
                return validation("lesson_id", "validation.required");
            const Store::LessonRef ref = _store.lesson(*id);
            if (!ref.lesson)
                return validation("lesson_id", "validation.exists");
            t->lessonId = *id;
            // The chapter and course come from the found lesson and not from the request, so the
            // three ids fit together.
            t->faslId = ref.fasl->value("id", qint64(0));
            t->courseId = ref.course->value("id", qint64(0));
        } else {
            const auto id = integer(body, "fasl_id");
            if (!id)
                return validation("fasl_id", "validation.required");
            // Receives the course that holds the chapter.
            Json* course = nullptr;
            if (!_store.fasl(*id, &course))
                return validation("fasl_id", "validation.exists");
            t->faslId = *id;
            t->courseId = course->value("id", qint64(0));
        }
        return std::nullopt;
    };
    // User, kind and target id together identify a bookmark; the position is not part of it. A
    // lesson and a chapter with the same number therefore stay separate.
    auto matches = [](const Json& b, qint64 userId, const Target& t) {
        if (b.value("user_id", qint64(0)) != userId || b.value("kind", std::string("lesson")) != t.kind)
            return false;
        return t.kind == "lesson" ? b.value("lesson_id", qint64(0)) == t.lessonId
                                  : b.value("fasl_id", qint64(0)) == t.faslId;
    };

    route("GET", "/api/bookmarks", Access::Session, [=, this](Call& c) {
        Json list = Json::array();
        const Json& all = _store.data()["bookmarks"];
        // New bookmarks are appended, so walking backwards lists the latest first.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->value("user_id", qint64(0)) == c.userId)
                list.push_back(bookmarkJson(*it));
        return data(list);
    });

    route("POST", "/api/bookmarks", Access::Session, [=, this](Call& c) {
        Target t;
        if (auto bad = target(c.body, &t))
            return *bad;
        const qint64 position = std::max<qint64>(0, integer(c.body, "position_seconds").value_or(0));
        // Marking the same target again moves the existing bookmark instead of adding one: 30 and
        // then 95 seconds leave one bookmark at 95, with its id, created_at and place in the list
        // unchanged.
        for (Json& b : _store.data()["bookmarks"])
            if (matches(b, c.userId, t)) {
                b["position_seconds"] = position;
                _store.save();
                return data(bookmarkJson(b));
            }
        Json b;
        b["id"] = _store.nextId("bookmark");
        b["user_id"] = c.userId;
        b["kind"] = t.kind;
        b["course_id"] = t.courseId;
        b["fasl_id"] = t.faslId;
        // A chapter bookmark gets no lesson_id at all, since bookmarkJson() tests for the key and
        // not for a zero.
        if (t.kind == "lesson")
            b["lesson_id"] = t.lessonId;
        b["position_seconds"] = position;
        b["created_at"] = isoNow().toStdString();
        _store.data()["bookmarks"].push_back(b);
        _store.save();
        return data(bookmarkJson(b));
    });

    route("POST", "/api/bookmarks/remove", Access::Session, [=, this](Call& c) {
        Target t;
        if (auto bad = target(c.body, &t))
            return *bad;
        Json& all = _store.data()["bookmarks"];
        // erase() returns the element after the removed one, so the iterator advances in just one
        // of the two branches. The loop goes on after a match and also clears duplicates; when
        // nothing matches, the answer is still a success.
        for (auto it = all.begin(); it != all.end();)
            it = matches(*it, c.userId, t) ? all.erase(it) : std::next(it);
        _store.save();
        return ok(Json{{"message", "نشان حذف شد."}});
    });
}

} // namespace lms::dev
