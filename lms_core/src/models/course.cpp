/*
 * Lists the members of a lesson, a chapter and a course once each, as visit() templates that the
 * fields helpers use both to decode a record and to write it back. The order inside a visit()
 * matters, because the percentage fallbacks work from members listed earlier. The rest answers
 * questions about a decoded course: its weighted progress, and which lesson to resume, open first
 * or play next. These searches follow the stored order of chapters and lessons, never sortOrder,
 * and hand out copies.
 */
#include "models/course.h"

#include "models/record_fields.h"
#include "text/progress_format.h"

namespace lms {

// The members of each record, in the order they are read.
template <> struct fields::Fields<Lesson> {
    static constexpr const char* name = "lesson";
    // R is deduced, so the same listing accepts a record being filled and the const one that
    // toJson() passes; a member added here has to suit both directions.
    template <typename R, typename V> static void visit(R& r, V& v) {
        v.integer("id", r.id);
        v.optionalInt("fasl_id", r.faslId);
        v.integer("sort_order", r.sortOrder);
        v.requiredShownText("title", r.title);
        v.text("description", r.description);
        v.integer("duration_seconds", r.durationSeconds);
        v.flag("has_video", r.hasVideo);
        v.flag("is_completed", r.isCompleted);
        v.flag("is_unlocked", r.isUnlocked);
        v.flag("is_free", r.isFree);
        v.optionalText("lock_reason", r.lockReason);
        v.integer("chunk_count", r.chunkCount);
        v.optionalText("cover_url", r.coverUrl);
        v.integer("position_seconds", r.positionSeconds);
        // The fallback computes from the duration, completion and position held in the record, so
        // this entry stays below those three. Read earlier, it could see their defaults of 0 and
        // false.
        v.percent("progress_percent", r.progressPercent, [&r] {
            return ProgressFormat::lessonPercent(r.durationSeconds, r.isCompleted, r.positionSeconds);
        });
    }
};

template <> struct fields::Fields<Fasl> {
    static constexpr const char* name = "chapter";
    template <typename R, typename V> static void visit(R& r, V& v) {
        v.integer("id", r.id);
        v.optionalInt("course_id", r.courseId);
        v.integer("sort_order", r.sortOrder);
        v.requiredShownText("title", r.title);
        v.text("description", r.description);
        v.optionalText("cover_url", r.coverUrl);
        v.records("lessons", r.lessons);
    }
};

template <> struct fields::Fields<Course> {
    static constexpr const char* name = "course";
    template <typename R, typename V> static void visit(R& r, V& v) {
        v.integer("id", r.id);
        v.shownText("title", r.title);
        v.text("description", r.description);
        v.integer("price_toman", r.priceToman);
        v.flag("has_purchase", r.hasPurchase);
        v.flag("is_published", r.isPublished);
        v.flag("allow_four_installments", r.allowFourInstallments);
        v.optionalText("cover_url", r.coverUrl);
        v.integer("fasl_count", r.faslCount);
        v.integer("lesson_count", r.lessonCount);
        v.integer("duration_seconds", r.durationSeconds);
        v.ids("bookmarked_lesson_ids", r.bookmarkedLessonIds);
        v.ids("bookmarked_fasl_ids", r.bookmarkedFaslIds);
        v.records("fasls", r.fasls);
        v.integer("completed_lesson_count", r.completedLessonCount);
        // The fallback reads the chapters and both lesson counts from the record, so this entry
        // has to follow all of them.
        v.percent("progress_percent", r.progressPercent, [&r] { return r.fallbackProgressPercent(); });
        v.optionalInt("continue_lesson_id", r.continueLessonId);
        v.optionalText("continue_lesson_title", r.continueLessonTitle);
        v.integer("continue_position_seconds", r.continuePositionSeconds);
        v.text("search_index", r.searchIndex);
    }
};

namespace {

// The result points into the caller's list and holds only while that list is unchanged, which is
// why the public methods copy the lesson before returning it.
template <typename Pred> const Lesson* firstLesson(const QList<Fasl>& fasls, Pred pred) {
    for (const Fasl& fasl : fasls) {
        for (const Lesson& lesson : fasl.lessons) {
            if (pred(lesson))
                return &lesson;
        }
    }
    return nullptr;
}

std::optional<Lesson> valueOf(const Lesson* lesson) {
    return lesson ? std::optional<Lesson>(*lesson) : std::nullopt;
}

} // namespace

// --- Lesson ---

qint64 Lesson::resumeSeconds() const {
    return ProgressFormat::effectiveResumeSeconds(durationSeconds, isCompleted, positionSeconds);
}

bool Lesson::canResume() const {
    return ProgressFormat::canResume(durationSeconds, isCompleted, positionSeconds);
}

Lesson Lesson::decode(const Json& j) {
    return fields::decode<Lesson>(j);
}

std::optional<Lesson> Lesson::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

Json Lesson::toJson() const {
    return fields::toJson(*this);
}

// --- Fasl ---

Fasl Fasl::decode(const Json& j) {
    return fields::decode<Fasl>(j);
}

std::optional<Fasl> Fasl::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

Json Fasl::toJson() const {
    return fields::toJson(*this);
}

// --- Course ---

Course Course::decode(const Json& j) {
    return fields::decode<Course>(j);
}

std::optional<Course> Course::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

Json Course::toJson() const {
    return fields::toJson(*this);
}

void Course::appendJson(JsonText& out) const {
    fields::writeText(out, *this);
}

QList<Course> Course::listFromAnswer(const char* begin, const char* end) {
    return fields::listAnswer<Course>(begin, end, "data");
}

// Weighs each lesson by its length. A finished lesson of 600 s and one of 300 s stopped at 150 s
// give a total of 900 and 750 watched.
qint64 Course::fallbackProgressPercent() const {
    // Without chapters there are no lengths to weigh, so the lesson counts stand in; a course with
    // no lessons is 0.
    if (fasls.isEmpty())
        return lessonCount > 0 ? ProgressFormat::coursePercent(lessonCount, completedLessonCount) : 0;
    qint64 total = 0;
    qint64 watched = 0;
    for (const Fasl& fasl : fasls) {
        for (const Lesson& lesson : fasl.lessons) {
            // At least 1, so a lesson of unknown length still counts a little, and the clamp below
            // never gets an upper bound under its lower one.
            const qint64 weight = std::max<qint64>(lesson.durationSeconds, 1);
            total += weight;
            // A position past the end counts as the whole lesson and a negative one as nothing, so
            // watched can't exceed total.
            watched += lesson.isCompleted ? weight : std::clamp<qint64>(lesson.positionSeconds, 0, weight);
        }
    }
    return ProgressFormat::coursePercent(total, watched);
}

QList<Lesson> Course::flatLessons() const {
    QList<Lesson> out;
    qsizetype n = 0;
    for (const Fasl& fasl : fasls)
        n += fasl.lessons.size();
    out.reserve(n);
    for (const Fasl& fasl : fasls)
        out.append(fasl.lessons);
    return out;
}

// With duplicate ids the first lesson in stored order wins.
std::optional<Lesson> Course::lessonById(qint64 lessonId) const {
    return valueOf(firstLesson(fasls, [lessonId](const Lesson& l) { return l.id == lessonId; }));
}

// Empty as well when the id names a lesson that is not among the loaded chapters.
std::optional<Lesson> Course::continueLesson() const {
    if (!continueLessonId)
        return std::nullopt;
    return lessonById(*continueLessonId);
}

// Tries three choices in turn: the lesson to continue, even if completed, then the first playable
// unfinished one, then the first playable one. Empty when nothing can be played.
std::optional<Lesson> Course::primaryActionLesson() const {
    if (const std::optional<Lesson> resume = continueLesson(); resume && resume->isPlayable())
        return resume;
    if (const Lesson* l =
            firstLesson(fasls, [](const Lesson& l) { return l.isPlayable() && !l.isCompleted; }))
        return *l;
    return valueOf(firstLesson(fasls, [](const Lesson& l) { return l.isPlayable(); }));
}

// Flattening the chapters lets the search run on from the last lesson of one into the next. For
// lessons 1 to 4, all playable, with 2 as current and 3 completed, it gives 4; if 4 is completed
// too, it gives 3.
std::optional<Lesson> Course::nextLessonAfter(const Lesson& current) const {
    const QList<Lesson> all = flatLessons();
    qsizetype at = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].id == current.id) {
            at = i;
            break;
        }
    }
    // Without a known place there is no "after", so a lesson from another course gives nothing.
    if (at < 0)
        return std::nullopt;
    for (qsizetype i = at + 1; i < all.size(); ++i) {
        if (all[i].isPlayable() && !all[i].isCompleted)
            return all[i];
    }
    // Second pass, reached only when no playable lesson further on is unfinished: a completed one
    // will do.
    for (qsizetype i = at + 1; i < all.size(); ++i) {
        if (all[i].isPlayable())
            return all[i];
    }
    return std::nullopt;
}

} // namespace lms
