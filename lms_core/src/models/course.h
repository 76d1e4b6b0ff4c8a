#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

#include "models/json_readers.h"

namespace lms {

class JsonText;

// One lesson of a chapter.
struct Lesson {
    // A gadget has properties but no signals or object identity, so the struct stays copyable and
    // comparable, but nothing is notified when a field changes. MEMBER properties can also be
    // written through the meta-object; the READ ones cannot.
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QVariant faslId READ faslIdValue)
    Q_PROPERTY(qint64 sortOrder MEMBER sortOrder)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(qint64 durationSeconds MEMBER durationSeconds)
    Q_PROPERTY(bool hasVideo MEMBER hasVideo)
    Q_PROPERTY(bool isCompleted MEMBER isCompleted)
    Q_PROPERTY(bool isUnlocked MEMBER isUnlocked)
    Q_PROPERTY(bool isFree MEMBER isFree)
    Q_PROPERTY(QString lockReason READ lockReasonText)
    Q_PROPERTY(qint64 chunkCount MEMBER chunkCount)
    Q_PROPERTY(QString coverUrl READ coverUrlText)
    Q_PROPERTY(qint64 positionSeconds MEMBER positionSeconds)
    Q_PROPERTY(qint64 progressPercent MEMBER progressPercent)
    Q_PROPERTY(bool playable READ isPlayable)
    Q_PROPERTY(qint64 resumeSeconds READ resumeSeconds)
    Q_PROPERTY(bool canResume READ canResume)

public:
    qint64 id = 0;
    // No value is kept apart from 0: unset reads as an invalid QVariant through the property,
    // while 0 reads as a valid number.
    std::optional<qint64> faslId;
    qint64 sortOrder = 0;
    QString title;
    QString description;
    qint64 durationSeconds = 0;
    bool hasVideo = false;
    bool isCompleted = false;
    bool isUnlocked = false;
    bool isFree = false;
    // The text getter gives an empty string both for no value and for an empty text, so code that
    // must tell them apart reads this field. isPlayable() does not look at it.
    std::optional<QString> lockReason;
    qint64 chunkCount = 0;
    std::optional<QString> coverUrl;
    qint64 positionSeconds = 0;
    qint64 progressPercent = 0;

    // Has a video the student may open.
    bool isPlayable() const { return hasVideo && isUnlocked; }
    qint64 resumeSeconds() const;
    bool canResume() const;

    QVariant faslIdValue() const { return faslId ? QVariant(*faslId) : QVariant(); }
    QString lockReasonText() const { return lockReason.value_or(QString()); }
    QString coverUrlText() const { return coverUrl.value_or(QString()); }

    static std::optional<Lesson> fromJson(const Json& json, QString* error = nullptr);
    // decodeArray<T> finds this function by its name, T::decode, so a list reader for the type
    // depends on the name and the signature.
    static Lesson decode(const Json& json); // throws DecodeError
    Json toJson() const;

    // Member by member, so a field added to the struct joins the comparison without further work,
    // and every field type needs its own operator==.
    friend bool operator==(const Lesson&, const Lesson&) = default;
};

// A chapter ("fasl") of a course.
struct Fasl {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QVariant courseId READ courseIdValue)
    Q_PROPERTY(qint64 sortOrder MEMBER sortOrder)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString coverUrl READ coverUrlText)
    Q_PROPERTY(QList<Lesson> lessons MEMBER lessons)

public:
    qint64 id = 0;
    std::optional<qint64> courseId;
    qint64 sortOrder = 0;
    QString title;
    QString description;
    std::optional<QString> coverUrl;
    // Held by value, which is why Lesson has to be defined above. Changing a lesson in a copy of
    // the chapter leaves the original chapter as it was.
    QList<Lesson> lessons;

    QVariant courseIdValue() const { return courseId ? QVariant(*courseId) : QVariant(); }
    QString coverUrlText() const { return coverUrl.value_or(QString()); }

    static std::optional<Fasl> fromJson(const Json& json, QString* error = nullptr);
    static Fasl decode(const Json& json); // throws DecodeError
    Json toJson() const;

    friend bool operator==(const Fasl&, const Fasl&) = default;
};

// A course with its chapters and lessons, as the catalog and course answers (and the cache) hold it.
struct Course {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(qint64 priceToman MEMBER priceToman)
    Q_PROPERTY(bool hasPurchase MEMBER hasPurchase)
    Q_PROPERTY(bool isPublished MEMBER isPublished)
    Q_PROPERTY(bool allowFourInstallments MEMBER allowFourInstallments)
    Q_PROPERTY(QString coverUrl READ coverUrlText)
    Q_PROPERTY(qint64 faslCount MEMBER faslCount)
    Q_PROPERTY(qint64 lessonCount MEMBER lessonCount)
    Q_PROPERTY(qint64 durationSeconds MEMBER durationSeconds)
    Q_PROPERTY(QList<qint64> bookmarkedLessonIds MEMBER bookmarkedLessonIds)
    Q_PROPERTY(QList<qint64> bookmarkedFaslIds MEMBER bookmarkedFaslIds)
    Q_PROPERTY(QList<Fasl> fasls MEMBER fasls)
    Q_PROPERTY(qint64 completedLessonCount MEMBER completedLessonCount)
    Q_PROPERTY(qint64 progressPercent MEMBER progressPercent)
    Q_PROPERTY(QVariant continueLessonId READ continueLessonIdValue)
    Q_PROPERTY(QString continueLessonTitle READ continueLessonTitleText)
    Q_PROPERTY(qint64 continuePositionSeconds MEMBER continuePositionSeconds)
    Q_PROPERTY(QString searchIndex MEMBER searchIndex)

public:
    qint64 id = 0;
    QString title;
    QString description;
    qint64 priceToman = 0;
    bool hasPurchase = false;
    bool isPublished = false;
    bool allowFourInstallments = false;
    std::optional<QString> coverUrl;
    // The counts and the total duration are stored values, not computed from fasls; editing the
    // chapter list does not update them.
    qint64 faslCount = 0;
    qint64 lessonCount = 0;
    qint64 durationSeconds = 0;
    // Bookmarks live here as ids and not as a flag on Lesson or Fasl. Order counts in operator==,
    // so the lists 3, 5 and 5, 3 make two courses unequal.
    QList<qint64> bookmarkedLessonIds;
    QList<qint64> bookmarkedFaslIds;
    QList<Fasl> fasls;
    qint64 completedLessonCount = 0;
    qint64 progressPercent = 0;
    // Names a lesson by id only, so the id alone does not prove that the lesson is present in
    // fasls.
    std::optional<qint64> continueLessonId;
    std::optional<QString> continueLessonTitle;
    qint64 continuePositionSeconds = 0;
    // An ordinary stored field: assigning a new title leaves it unchanged, and two courses that
    // differ only here are not equal.
    QString searchIndex;

    // Every lesson of every chapter, chapters and lessons in the service's order.
    QList<Lesson> flatLessons() const;
    // The result is a copy, so changing it does not change the course.
    std::optional<Lesson> lessonById(qint64 lessonId) const;
    std::optional<Lesson> continueLesson() const;
    // The lesson the course's main button opens.
    std::optional<Lesson> primaryActionLesson() const;
    // The lesson to play after the given one; earlier lessons are never chosen.
    std::optional<Lesson> nextLessonAfter(const Lesson& current) const;
    // The course percentage when the service sends none.
    qint64 fallbackProgressPercent() const;

    QString coverUrlText() const { return coverUrl.value_or(QString()); }
    // An invalid QVariant stands for no lesson, which keeps it distinct from a lesson with id 0.
    QVariant continueLessonIdValue() const {
        return continueLessonId ? QVariant(*continueLessonId) : QVariant();
    }
    QString continueLessonTitleText() const { return continueLessonTitle.value_or(QString()); }

    static std::optional<Course> fromJson(const Json& json, QString* error = nullptr);
    static Course decode(const Json& json); // throws DecodeError
    // Field order of the service's answer, "fasls" last; reads back identical.
    Json toJson() const;
    // The text of toJson().dump(), written without the document.
    void appendJson(JsonText& out) const;
    // The courses of a list answer's "data", read straight from the answer's bytes
    // (no document is built): the same list, or the same failure, as
    // decodeArray<Course> of the parsed answer's json::answerMember "data".
    static QList<Course> listFromAnswer(const char* begin, const char* end);

    friend bool operator==(const Course&, const Course&) = default;
};

} // namespace lms
