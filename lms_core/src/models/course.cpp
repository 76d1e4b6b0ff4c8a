/*
 * Converts the course tree, courses holding chapters holding lessons, from and to JSON, and picks
 * the lesson to open. Decoding runs top down through recordList, and an error in a nested record
 * ends the decoding of the whole course. Progress percentages that are missing get computed during
 * decoding, after the fields they depend on, and toJson writes them out like sent ones. The lesson
 * searches follow list order, chapter by chapter, without consulting sortOrder, and hand out
 * copies.
 */
#include "models/course.h"

#include "text/progress_format.h"

namespace lms {

namespace {

QList<qint64> idList(const Json& object, std::string_view key) {
    QList<qint64> ids;
    const Json* v = json::member(object, key);
    // A missing key and a value that is not an array both mean no ids; neither is an error here.
    if (v == nullptr || !v->is_array())
        return ids;
    ids.reserve(qsizetype(v->size()));
    for (const Json& element : *v)
        ids.append(jsonInt(element));
    return ids;
}

template <typename T> QList<T> recordList(const Json& object, std::string_view key) {
    QList<T> out;
    if (const Json* array = json::optionalArray(object, key)) {
        out.reserve(qsizetype(array->size()));
        // T::decode throws on a bad element, and nothing is caught here, so a list is returned
        // complete or not at all.
        for (const Json& element : *array)
            out.append(T::decode(element));
    }
    return out;
}

// An object written member by member in a fixed order, through the
// library's public interface.
class JsonObject {
public:
    // Takes values that Json can be built from directly. The overloads below convert their
    // argument and then end up here. They win only for const arguments: toJson is const, so its
    // members qualify, while a non-const QString would match this template better.
    template <typename V> JsonObject& add(const char* key, V&& value) {
        // emplace keeps an existing entry, so adding the same key twice leaves the first value.
        _object.emplace(key, Json(std::forward<V>(value)));
        return *this;
    }
    JsonObject& add(const char* key, const QString& value) { return add(key, json::toStd(value)); }
    JsonObject& add(const char* key, const std::optional<QString>& value) {
        return add(key, json::optionalToJson(value));
    }
    JsonObject& add(const char* key, const std::optional<qint64>& value) {
        return add(key, json::optionalToJson(value));
    }
    // Moves the object out, which leaves the builder spent; call it last.
    Json take() { return std::move(_object); }

private:
    Json _object = Json::object();
};

Json idsToJson(const QList<qint64>& ids) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    Json array = Json::array();
    for (const qint64 id : ids)
        array.push_back(id);
    return array;
}

// The pointer leads into the given list and is valid only while that list lives unchanged. Callers
// copy the lesson before returning it.
template <typename Pred> const Lesson* firstLesson(const QList<Fasl>& fasls, Pred pred) {
    for (const Fasl& fasl : fasls) {
        for (const Lesson& lesson : fasl.lessons) {
            if (pred(lesson))
                return &lesson;
        }
    }
    return nullptr;
}

// Turns the borrowed pointer into an independent copy; null becomes an empty optional.
std::optional<Lesson> valueOf(const Lesson* lesson) {
    return lesson ? std::optional<Lesson>(*lesson) : std::nullopt;
}

} // namespace

// --- Lesson ---

qint64 Lesson::resumeSeconds() const {
    // Uses the same three inputs as canResume, so the offer to resume and the position to resume
    // at come from the same data.
    return ProgressFormat::effectiveResumeSeconds(durationSeconds, isCompleted, positionSeconds);
}

bool Lesson::canResume() const {
    return ProgressFormat::canResume(durationSeconds, isCompleted, positionSeconds);
}

Lesson Lesson::decode(const Json& j) {
    json::requireObject(j, "lesson");
    Lesson l;
    l.id = jsonInt(json::member(j, "id"));
    l.faslId = json::optionalInt(j, "fasl_id");
    l.sortOrder = jsonInt(json::member(j, "sort_order"));
    // A lesson or chapter has to have a title, whereas Course::decode reads its own with the
    // lenient text reader.
    l.title = json::requiredText(j, "title");
    l.description = json::text(j, "description");
    l.durationSeconds = jsonInt(json::member(j, "duration_seconds"));
    l.hasVideo = jsonBool(json::member(j, "has_video"));
    l.isCompleted = jsonBool(json::member(j, "is_completed"));
    l.isUnlocked = jsonBool(json::member(j, "is_unlocked"));
    l.isFree = jsonBool(json::member(j, "is_free"));
    l.lockReason = json::optionalText(j, "lock_reason");
    l.chunkCount = jsonInt(json::member(j, "chunk_count"));
    l.coverUrl = json::optionalText(j, "cover_url");
    l.positionSeconds = jsonInt(json::member(j, "position_seconds"));
    // A percentage sent by the service wins. The fallback needs duration, completion and position,
    // so those have to be read above this point.
    const Json* percent = json::member(j, "progress_percent");
    l.progressPercent =
        json::isNone(percent)
            ? ProgressFormat::lessonPercent(l.durationSeconds, l.isCompleted, l.positionSeconds)
            : jsonInt(percent);
    return l;
}

std::optional<Lesson> Lesson::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

Json Lesson::toJson() const {
    return JsonObject()
        .add("id", id)
        .add("fasl_id", faslId)
        .add("sort_order", sortOrder)
        .add("title", title)
        .add("description", description)
        .add("duration_seconds", durationSeconds)
        .add("has_video", hasVideo)
        .add("is_completed", isCompleted)
        .add("is_unlocked", isUnlocked)
        .add("is_free", isFree)
        .add("lock_reason", lockReason)
        .add("chunk_count", chunkCount)
        .add("cover_url", coverUrl)
        .add("position_seconds", positionSeconds)
        .add("progress_percent", progressPercent)
        .take();
}

// --- Fasl ---

Fasl Fasl::decode(const Json& j) {
    json::requireObject(j, "chapter");
    Fasl f;
    f.id = jsonInt(json::member(j, "id"));
    f.courseId = json::optionalInt(j, "course_id");
    f.sortOrder = jsonInt(json::member(j, "sort_order"));
    f.title = json::requiredText(j, "title");
    f.description = json::text(j, "description");
    f.coverUrl = json::optionalText(j, "cover_url");
    f.lessons = recordList<Lesson>(j, "lessons");
    return f;
}

std::optional<Fasl> Fasl::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

Json Fasl::toJson() const {
    Json lessonArray = Json::array();
    // Reaches the underlying array to reserve space, so that adding the lessons doesn't reallocate
    // it.
    lessonArray.get_ref<Json::array_t&>().reserve(std::size_t(lessons.size()));
    for (const Lesson& lesson : lessons)
        lessonArray.push_back(lesson.toJson());
    // The lesson array is moved in, which avoids copying the whole subtree.
    return JsonObject()
        .add("id", id)
        .add("course_id", courseId)
        .add("sort_order", sortOrder)
        .add("title", title)
        .add("description", description)
        .add("cover_url", coverUrl)
        .add("lessons", std::move(lessonArray))
        .take();
}

// --- Course ---

Course Course::decode(const Json& j) {
    json::requireObject(j, "course");
    Course c;
    c.id = jsonInt(json::member(j, "id"));
    c.title = json::text(j, "title");
    c.description = json::text(j, "description");
    c.priceToman = jsonInt(json::member(j, "price_toman"));
    c.hasPurchase = jsonBool(json::member(j, "has_purchase"));
    c.isPublished = jsonBool(json::member(j, "is_published"));
    c.allowFourInstallments = jsonBool(json::member(j, "allow_four_installments"));
    c.coverUrl = json::optionalText(j, "cover_url");
    c.faslCount = jsonInt(json::member(j, "fasl_count"));
    c.lessonCount = jsonInt(json::member(j, "lesson_count"));
    c.durationSeconds = jsonInt(json::member(j, "duration_seconds"));
    c.bookmarkedLessonIds = idList(j, "bookmarked_lesson_ids");
    c.bookmarkedFaslIds = idList(j, "bookmarked_fasl_ids");
    c.fasls = recordList<Fasl>(j, "fasls");
    c.completedLessonCount = jsonInt(json::member(j, "completed_lesson_count"));
    // Must stay below the chapters and both lesson counts: fallbackProgressPercent reads them from
    // c, and if called earlier it would see only defaults.
    const Json* percent = json::member(j, "progress_percent");
    c.progressPercent = json::isNone(percent) ? c.fallbackProgressPercent() : jsonInt(percent);
    c.continueLessonId = json::optionalInt(j, "continue_lesson_id");
    c.continueLessonTitle = json::optionalText(j, "continue_lesson_title");
    c.continuePositionSeconds = jsonInt(json::member(j, "continue_position_seconds"));
    c.searchIndex = json::text(j, "search_index");
    return c;
}

std::optional<Course> Course::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

Json Course::toJson() const {
    Json faslArray = Json::array();
    faslArray.get_ref<Json::array_t&>().reserve(std::size_t(fasls.size()));
    for (const Fasl& fasl : fasls)
        faslArray.push_back(fasl.toJson());
    // Chapters are written from the decoded tree, while fasl_count and lesson_count are the stored
    // numbers and are not recounted from it.
    return JsonObject()
        .add("id", id)
        .add("title", title)
        .add("description", description)
        .add("price_toman", priceToman)
        .add("has_purchase", hasPurchase)
        .add("is_published", isPublished)
        .add("allow_four_installments", allowFourInstallments)
        .add("cover_url", coverUrl)
        .add("fasl_count", faslCount)
        .add("lesson_count", lessonCount)
        .add("duration_seconds", durationSeconds)
        .add("bookmarked_lesson_ids", idsToJson(bookmarkedLessonIds))
        .add("bookmarked_fasl_ids", idsToJson(bookmarkedFaslIds))
        .add("completed_lesson_count", completedLessonCount)
        .add("progress_percent", progressPercent)
        .add("continue_lesson_id", continueLessonId)
        .add("continue_lesson_title", continueLessonTitle)
        .add("continue_position_seconds", continuePositionSeconds)
        .add("search_index", searchIndex)
        .add("fasls", std::move(faslArray))
        .take();
}

qint64 Course::fallbackProgressPercent() const {
    // Without chapters only the counts are known, so each lesson weighs the same.
    if (fasls.isEmpty())
        return lessonCount > 0 ? ProgressFormat::coursePercent(lessonCount, completedLessonCount) : 0;
    qint64 total = 0;
    qint64 watched = 0;
    for (const Fasl& fasl : fasls) {
        for (const Lesson& lesson : fasl.lessons) {
            // Lessons weigh by duration, and one of unknown length still weighs 1 so that it isn't
            // ignored. A finished 600 s lesson, a 300 s lesson stopped at 150 and an untouched one
            // of length 0 give 750 watched of 901.
            const qint64 weight = std::max<qint64>(lesson.durationSeconds, 1);
            total += weight;
            // A completed lesson counts in full wherever its position is. Otherwise the position
            // is clamped, so 400 in a 300 s lesson adds 300 and a negative one adds nothing.
            watched += lesson.isCompleted ? weight : std::clamp<qint64>(lesson.positionSeconds, 0, weight);
        }
    }
    return ProgressFormat::coursePercent(total, watched);
}

QList<Lesson> Course::flatLessons() const {
    QList<Lesson> out;
    // The first pass only counts, so that the list is allocated once.
    qsizetype n = 0;
    for (const Fasl& fasl : fasls)
        n += fasl.lessons.size();
    out.reserve(n);
    for (const Fasl& fasl : fasls)
        out.append(fasl.lessons);
    return out;
}

std::optional<Lesson> Course::lessonById(qint64 lessonId) const {
    // If an id occurs twice, the first lesson in list order is returned.
    return valueOf(firstLesson(fasls, [lessonId](const Lesson& l) { return l.id == lessonId; }));
}

std::optional<Lesson> Course::continueLesson() const {
    if (!continueLessonId)
        return std::nullopt;
    // Also empty when the id names a lesson that is not in the decoded chapters, for example when
    // the course came without them.
    return lessonById(*continueLessonId);
}

std::optional<Lesson> Course::primaryActionLesson() const {
    // The service's suggestion comes first, even if that lesson is completed, but only when it can
    // be played. After it come the first playable unfinished lesson and then the first playable
    // one, so a finished course still offers something.
    if (const std::optional<Lesson> resume = continueLesson(); resume && resume->isPlayable())
        return resume;
    if (const Lesson* l =
            firstLesson(fasls, [](const Lesson& l) { return l.isPlayable() && !l.isCompleted; }))
        return *l;
    return valueOf(firstLesson(fasls, [](const Lesson& l) { return l.isPlayable(); }));
}

std::optional<Lesson> Course::nextLessonAfter(const Lesson& current) const {
    const QList<Lesson> all = flatLessons();
    qsizetype at = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Only the id is compared, so current may be an older copy with different progress.
        if (all[i].id == current.id) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return std::nullopt;
    // Two passes are needed because an unfinished lesson is preferred over a nearer finished one.
    // If the current lesson is followed by a locked one, a finished one and an unfinished playable
    // one, the last is chosen; without it, the finished one is.
    for (qsizetype i = at + 1; i < all.size(); ++i) {
        if (all[i].isPlayable() && !all[i].isCompleted)
            return all[i];
    }
    for (qsizetype i = at + 1; i < all.size(); ++i) {
        if (all[i].isPlayable())
            return all[i];
    }
    // The search doesn't wrap around, so unfinished lessons before the current one are not
    // offered.
    return std::nullopt;
}

} // namespace lms
