#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/api_client.h"
#include "api/lms_repository.h"
#include "media_engine.h"
#include "models/course.h"
#include "models/lesson_note.h"
#include "models/user_account.h"

namespace lms {
class MprisPlayer;

class DisplayWakeLock;
class PlaybackApi;
class PlaybackController;
class Providers;
class WatermarkModel;

// The player page's state and actions beyond playback itself: the lessons
// sheet, the notes of the active lesson, bookmarking, the watermark, volume
// and keyboard control, and the leave sequence the page waits for before it
// may be popped. The page sets the inputs, then calls open().
class SecurePlayerPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(qint64 courseId READ courseId WRITE setCourseId NOTIFY inputsChanged)
    Q_PROPERTY(qint64 lessonId READ lessonId WRITE setLessonId NOTIFY inputsChanged)
    Q_PROPERTY(qint64 faslId READ faslId WRITE setFaslId NOTIFY inputsChanged)
    Q_PROPERTY(qint64 nextLessonId READ nextLessonId WRITE setNextLessonId NOTIFY inputsChanged)
    Q_PROPERTY(int seekSeconds READ seekSeconds WRITE setSeekSeconds NOTIFY inputsChanged)
    Q_PROPERTY(QVariant course READ courseValue WRITE setCourseValue NOTIFY inputsChanged)
    Q_PROPERTY(bool hasNextLessonHandler READ hasNextLessonHandler WRITE setHasNextLessonHandler NOTIFY
                   inputsChanged)

    Q_PROPERTY(QObject* controller READ controllerObject CONSTANT)
    Q_PROPERTY(QObject* engine READ engineObject CONSTANT)
    Q_PROPERTY(QObject* watermark READ watermarkObject CONSTANT)
    Q_PROPERTY(QVariantList lessonSections READ lessonSections NOTIFY lessonSectionsChanged)
    Q_PROPERTY(QVariantList notes READ noteList NOTIFY notesChanged)
    Q_PROPERTY(bool notesLoading READ notesLoading NOTIFY notesLoadingChanged)
    Q_PROPERTY(bool bookmarked READ bookmarked NOTIFY bookmarkedChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY volumeChanged)
    Q_PROPERTY(bool noteDialogOpen READ noteDialogOpen NOTIFY noteDialogOpenChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY engineStateChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY engineStateChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY engineStateChanged)
    Q_PROPERTY(int videoWidth READ videoWidth NOTIFY engineStateChanged)
    Q_PROPERTY(int videoHeight READ videoHeight NOTIFY engineStateChanged)
    Q_PROPERTY(double engineRate READ engineRate NOTIFY engineStateChanged)
    Q_PROPERTY(bool leaving READ leaving NOTIFY leaveStateChanged)
    Q_PROPERTY(bool left READ left NOTIFY leaveStateChanged)

public:
    // The page's services: the container's, and a libmpv engine of the page's own.
    struct Services {
        LmsRepository* repository = nullptr;
        PlaybackApi* playbackApi = nullptr; // null: the service's, over the repository
        MediaEngine* engine = nullptr;      // null: a libmpv engine owned by the page
        std::optional<UserAccount> user;
        // How the proxy trusts the service (as the client does).
        ApiClientOptions client = ApiClientOptions::fromBuildSettings();
    };
    static Services servicesFrom(Providers& providers);

    // Created from QML: the services come from the engine's container.
    explicit SecurePlayerPageModel(QObject* parent = nullptr);
    explicit SecurePlayerPageModel(Services services, QObject* parent = nullptr);
    ~SecurePlayerPageModel() override;

    void classBegin() override;
    void componentComplete() override {}

    qint64 courseId() const { return _courseId; }
    void setCourseId(qint64 id);
    qint64 lessonId() const { return _lessonId; }
    void setLessonId(qint64 id);
    qint64 faslId() const { return _faslId; }
    void setFaslId(qint64 id);
    qint64 nextLessonId() const { return _nextLessonId; }
    void setNextLessonId(qint64 id);
    int seekSeconds() const { return _seekSeconds; }
    void setSeekSeconds(int seconds);
    QVariant courseValue() const { return QVariant::fromValue(_course); }
    void setCourseValue(const QVariant& course);
    void setCourse(const Course& course);
    bool hasNextLessonHandler() const { return _hasNextLessonHandler; }
    void setHasNextLessonHandler(bool has);

    PlaybackController* controller() const { return _controller; }
    QObject* controllerObject() const;
    MediaEngine* engine() const { return _engine; }
    QObject* engineObject() const;
    WatermarkModel* watermark() const { return _watermark; }
    QObject* watermarkObject() const;

    QVariantList lessonSections() const;
    QList<LessonNote> notes() const { return _notes; }
    QVariantList noteList() const;
    bool notesLoading() const { return _notesLoading; }
    bool bookmarked() const { return _bookmarked; }
    int selectedTab() const { return _selectedTab; }
    void setSelectedTab(int tab);
    int volume() const { return _volume; }
    void setVolume(int volume);
    bool muted() const { return _muted; }
    void setMuted(bool muted);
    bool noteDialogOpen() const { return _noteDialog.has_value(); }
    // The engine's state for the control overlay (zero once it is released).
    bool playing() const { return _state.playing; }
    qint64 positionMs() const { return _state.positionMs; }
    qint64 durationMs() const { return _state.durationMs; }
    int videoWidth() const { return _state.width; }
    int videoHeight() const { return _state.height; }
    double engineRate() const { return _state.rate; }
    bool leaving() const { return _leaving; }
    bool left() const { return _left; }

    // The inputs take effect: first lesson, lessons, next lesson, user; no service call.
    void configure();
    // configure(), then the notes load and the opening sequence runs.
    Q_INVOKABLE void open();

    // Notes and bookmarks.
    QCoro::Task<void> loadLessonNotes();
    Q_INVOKABLE void composeNote();
    QCoro::Task<void> composeNoteTask();
    Q_INVOKABLE void editNote(qint64 noteId);
    QCoro::Task<void> editNoteTask(qint64 noteId);
    // The open note dialog's answer: saved (with its text) or cancelled.
    Q_INVOKABLE void answerNoteDialog(bool save, const QString& text);
    Q_INVOKABLE void deleteNote(qint64 noteId);
    QCoro::Task<void> deleteNoteTask(qint64 noteId);
    Q_INVOKABLE void seekToNote(int seconds);
    Q_INVOKABLE void toggleLessonBookmark();
    QCoro::Task<void> toggleLessonBookmarkTask();

    // Lessons sheet.
    Q_INVOKABLE void switchLesson(qint64 lessonId);

    // The control overlay and the keyboard (keyboard seeks go to the engine directly).
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void keySeekBy(int seconds);
    Q_INVOKABLE void changeVolume(int delta);
    // The application went to the background: pause; nothing resumes by itself.
    Q_INVOKABLE void applicationBackgrounded();

    // The leave sequence, at most once; `left` turns true when it finished.
    Q_INVOKABLE void leave();

signals:
    void inputsChanged();
    void lessonSectionsChanged();
    void notesChanged();
    void notesLoadingChanged();
    void bookmarkedChanged();
    void selectedTabChanged();
    void volumeChanged();
    void noteDialogOpenChanged();
    void leaveStateChanged();
    void engineStateChanged();
    // Show the note dialog with this title, text and (after a failed save) reason; answer with answerNoteDialog.
    void noteDialogRequested(const QString& title, const QString& text, const QString& error);
    // The service accepted the completion of the lesson (the caller's onCompleted).
    void lessonCompleted(qint64 lessonId);
    // The leave sequence finished: the page may go now.
    void closeRequested();
    void noteDialogAnswered(bool save, const QString& text);

private:
    void _init(Services services);
    QCoro::Task<std::optional<QString>> _askNote(QString title, QString text, QString error = {});
    QCoro::Task<void> _askNoteUntilSaved(QString title, QString typed, std::function<QCoro::Task<>(QString)> save);
    std::optional<Lesson> _courseLesson(qint64 id) const;
    void _setNotes(QList<LessonNote> notes);
    void _setNotesLoading(bool loading);
    void _onActiveLessonChanged();
    void _onEngineState();
    bool _engineUsable() const;
    bool _engineControllable() const;

    qint64 _courseId = 0;
    qint64 _lessonId = 0;
    qint64 _faslId = 0;
    qint64 _nextLessonId = 0;
    int _seekSeconds = -1;
    Course _course;
    bool _hasNextLessonHandler = false;

    QPointer<LmsRepository> _repository;
    std::unique_ptr<PlaybackApi> _ownedApi;
    PlaybackApi* _api = nullptr;
    QPointer<MediaEngine> _engine;
    PlaybackController* _controller = nullptr;
    WatermarkModel* _watermark = nullptr;
    std::unique_ptr<DisplayWakeLock> _wakeLock;
#if defined(Q_OS_LINUX)
    // The desktop's media controls, while the page is open.
    std::unique_ptr<MprisPlayer> _mediaControls;
    void _updateMediaControls();
#endif
    UserAccount _user;
    MediaState _state;

    bool _configured = false;
    bool _opened = false;
    bool _shown = true;
    qint64 _notesFor = 0;
    QList<LessonNote> _notes;
    bool _notesLoading = false;
    bool _bookmarked = false;
    int _selectedTab = 0;
    int _volume = 100;
    bool _muted = false;
    std::optional<QString> _noteDialog;
    bool _leaving = false;
    bool _left = false;
};

} // namespace lms
