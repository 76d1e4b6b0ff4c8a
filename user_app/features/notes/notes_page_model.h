#pragma once

#include "entry_page_model.h"
#include "providers.h"
#include "models/lesson_note.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lms {

class AppRouter;
class LmsRepository;

namespace note_texts {
inline constexpr char16_t kEmpty[] = u"هنوز یادداشتی ننوشته‌اید.";
inline constexpr char16_t kOptions[] = u"گزینه‌ها";
inline constexpr char16_t kCourse[] = u"دوره";
inline constexpr char16_t kLesson[] = u"جلسه";
} // namespace note_texts

using NoteListEntry = AsyncEntry<QList<LessonNote>>;

// The notes of one course as the page lists them.
struct NoteGroup {
    qint64 courseId = 0;
    // The first note's course title, or the generic word when it has none.
    QString title;
    QList<LessonNote> notes;
};

// Groups by course; in a group by lesson id, then position; groups by the
// course title of their first note (code units, a missing title counting as "").
QList<NoteGroup> groupNotes(const QList<LessonNote>& notes);
// The course page's deep link that opens the player on the note's lesson at its second.
QString noteVideoLocation(const LessonNote& note);

// The notes page: every note of the student grouped by course. Its entry is
// the page's own and loads anew on each visit. A note opens its lesson in the
// player at its second; it can be edited (the text as typed, trimmed) or
// deleted without asking; the list loads again after either.
class NotesPageModel : public EntryPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList groups READ groups NOTIFY groupsChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY groupsChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString optionsText READ optionsText CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    explicit NotesPageModel(QObject* parent = nullptr);
    explicit NotesPageModel(Providers& providers, QObject* parent = nullptr);
    const NoteListEntry& entry() const { return _entry; }
    QVariantList groups() const;
    bool empty() const { return _entry.hasValue() && _entry.value().isEmpty(); }
    QString emptyText() const { return QString::fromUtf16(note_texts::kEmpty); }
    QString optionsText() const { return QString::fromUtf16(note_texts::kOptions); }
    bool refreshing() const { return _refreshing; }
    bool saving() const { return _saving; }
    QString notice() const { return _notice; }

    Q_INVOKABLE void openVideo(qint64 noteId);
    // Pull-to-refresh: loads behind the list and ends when the new one is there.
    Q_INVOKABLE void refresh();

    // Saves an edit; answers through editFinished. A text that is empty once
    // trimmed changes nothing (and closes the dialog).
    Q_INVOKABLE void saveEdit(qint64 noteId, const QString& text);
    // The error sentence, or an empty text when saved (or nothing to save).
    QCoro::Task<QString> saveEditTask(qint64 noteId, QString text);
    Q_INVOKABLE void remove(qint64 noteId);
    QCoro::Task<bool> removeTask(qint64 noteId);

signals:
    void groupsChanged();
    void refreshingChanged();
    void savingChanged();
    void noticeChanged();
    // ok false: the dialog stays open with the text and shows `message`.
    void editFinished(qint64 noteId, bool ok, const QString& message);

protected:
    AsyncEntryBase* entryFor(Providers& providers) override;

private:
    const LessonNote* _note(qint64 noteId) const;
    void _setNotice(const QString& text);

    NoteListEntry _entry;
    QPointer<LmsRepository> _repository;
    QPointer<AppRouter> _router;
    QSet<qint64> _deleting;
    bool _refreshing = false;
    bool _saving = false;
    QString _notice;
};

} // namespace lms
