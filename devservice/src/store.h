#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace lms::dev {

using Json = nlohmann::ordered_json;

// The service's whole state as one JSON document in DIR/state.json. Every change is
// written back at once through a temporary file and a rename, so a crash never leaves
// a half-written file behind.
class Store {
public:
    // Loads DIR/state.json, or seeds it from the fixture when it does not exist yet.
    bool open(const QString& dataDir, const QString& fixturePath, QString* error);
    void save();

    Json& data() { return _data; }
    const Json& data() const { return _data; }
    qint64 nextId(const char* kind);

    // Helpers over the arrays of the document.
    Json* findById(const char* collection, qint64 id);
    Json* user(qint64 id) { return findById("users", id); }
    Json* userByPhone(const QString& phone);
    Json* course(qint64 id) { return findById("courses", id); }
    // Lesson, with its chapter and course, looked up across all courses.
    struct LessonRef {
        Json* course = nullptr;
        Json* fasl = nullptr;
        Json* lesson = nullptr;
    };
    LessonRef lesson(qint64 lessonId);
    Json* fasl(qint64 faslId, Json** courseOut = nullptr);

    // Per-user progress record of a lesson (created on demand).
    Json& progress(qint64 userId, qint64 lessonId);
    const Json* progressIfAny(qint64 userId, qint64 lessonId) const;

private:
    QString _path;
    Json _data;
};

// Replaces "@+3d", "@-2h", "@-30m", "@now" texts with ISO times relative to now.
void resolveRelativeTimes(Json& value);
QString isoNow();
QString isoFromNow(qint64 seconds);
qint64 nowSeconds();

} // namespace lms::dev
