/*
 * Shows the student's notes grouped by course and lets one be opened in the player, edited or
 * deleted. The page's entry holds the flat list; groups() sorts and maps it anew on each read and
 * marks notes whose deletion is running. Edits and deletions go to the repository first and then
 * reload the entry, whose valueChanged clears those marks and redraws the groups. Since the page
 * can close during a request, the coroutines hold a QPointer to it and test it before touching
 * members again.
 */
#include "notes/notes_page_model.h"

#include "api/lms_repository.h"
#include "app_router.h"
#include "text/progress_format.h"

#include <QLoggingCategory>
#include <QVariantMap>

#include <algorithm>

namespace lms {

namespace {
Q_LOGGING_CATEGORY(lcLibrary, "lms.library")

QString present(const std::optional<QString>& text, const char16_t* fallback) {
    // Missing and empty count the same, so neither leaves a blank title.
    return text && !text->isEmpty() ? *text : QString::fromUtf16(fallback);
}
} // namespace

QList<NoteGroup> groupNotes(const QList<LessonNote>& notes) {
    QList<NoteGroup> groups;
    for (const LessonNote& note : notes) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const NoteGroup& g) { return g.courseId == note.courseId; });
        if (it == groups.end()) {
            groups.append({note.courseId, {}, {}});
            // The append may move the storage, so the iterator is taken again.
            it = groups.end() - 1;
        }
        it->notes.append(note);
    }
    for (NoteGroup& g : groups) {
        // Notes at (lesson 7, 30 s), (3, 50 s), (3, 10 s) come out as (3, 10 s), (3, 50 s), (7, 30
        // s); full ties keep their incoming order.
        std::stable_sort(g.notes.begin(), g.notes.end(), [](const LessonNote& a, const LessonNote& b) {
            if (a.lessonId != b.lessonId)
                return a.lessonId < b.lessonId;
            return a.positionSeconds < b.positionSeconds;
        });
        // Needs the sorted order: the title is that of the lowest lesson's earliest note. A group
        // is created only to receive a note, so first() has one.
        g.title = present(g.notes.first().courseTitle, note_texts::kCourse);
    }
    // Compared as code units: QString's operator< does exactly that.
    std::stable_sort(groups.begin(), groups.end(), [](const NoteGroup& a, const NoteGroup& b) {
        // Sorts on the raw title, not on g.title, so untitled courses come first instead of under
        // the generic word.
        return a.notes.first().courseTitle.value_or(QString()) < b.notes.first().courseTitle.value_or(QString());
    });
    return groups;
}

QString noteVideoLocation(const LessonNote& note) {
    QString location = QStringLiteral("/courses/%1?lesson=%2").arg(note.courseId).arg(note.lessonId);
    // Course 12, lesson 34 at second 90 gives /courses/12?lesson=34&t=90; at second 0 the t part
    // is left out.
    if (note.positionSeconds > 0)
        location += QStringLiteral("&t=%1").arg(note.positionSeconds);
    return location;
}

NotesPageModel::NotesPageModel(QObject* parent)
    : EntryPageModel(parent), _entry(nullptr, NoteListEntry::Lifetime::AutoDispose) {
    connect(&_entry, &AsyncEntryBase::valueChanged, this, [this] {
        // Cleared before the signal, because groups() reads the marks when QML asks again.
        _deleting.clear();
        emit groupsChanged();
    });
}

NotesPageModel::NotesPageModel(Providers& providers, QObject* parent) : NotesPageModel(parent) {
    bind(providers);
}

AsyncEntryBase* NotesPageModel::entryFor(Providers& providers) {
    _repository = providers.repositoryProvider();
    _router = providers.userRouterProvider();
    LmsRepository* repository = providers.repositoryProvider();
    _entry.setLoader([repository] { return repository->lessonNotes(); });
    return &_entry;
}

QVariantList NotesPageModel::groups() const {
    QVariantList out;
    if (!_entry.hasValue())
        return out;
    for (const NoteGroup& group : groupNotes(_entry.value())) {
        QVariantList notes;
        for (const LessonNote& note : group.notes) {
            notes.append(QVariantMap{{QStringLiteral("id"), note.id},
                                     {QStringLiteral("title"), present(note.lessonTitle, note_texts::kLesson)},
                                     {QStringLiteral("clock"), ProgressFormat::clock(note.positionSeconds)},
                                     {QStringLiteral("body"), note.body},
                                     {QStringLiteral("busy"), _deleting.contains(note.id)}});
        }
        out.append(QVariantMap{{QStringLiteral("courseId"), group.courseId},
                               {QStringLiteral("title"), group.title},
                               {QStringLiteral("notes"), notes}});
    }
    return out;
}

// The result points into the entry's list and goes stale when that changes, so use it at once and
// not across a co_await.
const LessonNote* NotesPageModel::_note(qint64 noteId) const {
    if (!_entry.hasValue())
        return nullptr;
    for (const LessonNote& note : _entry.value())
        if (note.id == noteId)
            return &note;
    return nullptr;
}

void NotesPageModel::openVideo(qint64 noteId) {
    const LessonNote* note = _note(noteId);
    if (note && _router)
        _router->go(noteVideoLocation(*note));
}

void NotesPageModel::refresh() {
    if (_refreshing)
        return;
    _refreshing = true;
    emit refreshingChanged();
    // Nothing is captured: the closure is gone after the first suspension, while parameters stay
    // in the coroutine frame.
    [](QPointer<NotesPageModel> self) -> QCoro::Task<> {
        co_await self->_entry.refresh();
        if (self) {
            self->_refreshing = false;
            emit self->refreshingChanged();
        }
    }(this);
}

void NotesPageModel::saveEdit(qint64 noteId, const QString& text) {
    [](QPointer<NotesPageModel> self, qint64 noteId, QString text) -> QCoro::Task<> {
        const QString error = co_await self->saveEditTask(noteId, text);
        if (self)
            emit self->editFinished(noteId, error.isEmpty(), error);
    }(this, noteId, text);
}

QCoro::Task<QString> NotesPageModel::saveEditTask(qint64 noteId, QString text) {
    const QString body = text.trimmed();
    // Only white space: the old text stays.
    if (body.isEmpty() || _saving || !_repository)
        co_return QString();
    QPointer<NotesPageModel> self(this);
    QPointer<LmsRepository> repository = _repository;
    // Blocks a second save until this one has its answer; it is lowered before the reload, which
    // saving does not cover.
    _saving = true;
    emit savingChanged();
    std::exception_ptr failure;
    try {
        co_await repository->updateLessonNote(noteId, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return QString();
    self->_saving = false;
    emit self->savingChanged();
    if (failure) {
        qCWarning(lcLibrary) << "note edit failed:" << failureDescription(failure);
        co_return failureMessage(failure);
    }
    co_await self->_entry.refresh();
    co_return QString();
}

void NotesPageModel::remove(qint64 noteId) {
    removeTask(noteId);
}

QCoro::Task<bool> NotesPageModel::removeTask(qint64 noteId) {
    // The id must be in the list and not already on its way out, so a double tap sends one
    // request.
    if (!_note(noteId) || _deleting.contains(noteId) || !_repository)
        co_return false;
    QPointer<NotesPageModel> self(this);
    QPointer<LmsRepository> repository = _repository;
    _deleting.insert(noteId);
    _setNotice({});
    emit groupsChanged();
    std::exception_ptr failure;
    try {
        co_await repository->deleteLessonNote(noteId);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page is gone, but the caller still learns whether the service deleted the note.
    if (!self)
        co_return !failure;
    if (failure) {
        qCWarning(lcLibrary) << "note deletion failed:" << failureDescription(failure);
        // Only failure takes the mark off here; after success the row reads busy until the new
        // list arrives.
        self->_deleting.remove(noteId);
        self->_setNotice(failureMessage(failure));
        emit self->groupsChanged();
        co_return false;
    }
    co_await self->_entry.refresh();
    co_return true;
}

void NotesPageModel::_setNotice(const QString& text) {
    if (_notice == text)
        return;
    _notice = text;
    emit noticeChanged();
}

} // namespace lms
