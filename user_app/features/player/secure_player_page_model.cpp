/*
 * Drives the player page: it connects the playback controller and its engine with the watermark,
 * the display wake lock, the desktop media controls, the lesson notes and the bookmark.
 * classBegin() or the constructor with services builds the controller, configure() hands it the
 * page's inputs once, and open() loads the notes and starts playback. leave() asks the controller
 * to stop, and the controller's closeRequested() ends the page. The note and bookmark tasks are
 * coroutines that can outlive the page, so they check a QPointer to it after waiting.
 */
#include "player/secure_player_page_model.h"

#include <QPointer>

#include <algorithm>

#include <qcoro/qcorosignal.h>

#include "api/lms_repository.h"
#include "async_entry.h"
#include "display_wake_lock.h"
#if defined(Q_OS_LINUX)
#include "mpris_player.h"
#endif
#include "playback_controller.h"
#include "player/player_page_texts.h"
#include "providers.h"
#include "service_playback_api.h"
#include "session_notifier.h"
#include "text/progress_format.h"
#include "watermark_model.h"

namespace lms {

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

// The playback API and the engine are left unset, which makes _init() create its own.
SecurePlayerPageModel::Services SecurePlayerPageModel::servicesFrom(Providers& providers) {
    Services services;
    services.repository = providers.repositoryProvider();
    services.user = providers.sessionProvider()->state().user;
    services.client = providers.config().client;
    return services;
}

SecurePlayerPageModel::SecurePlayerPageModel(QObject* parent) : QObject(parent) {}

SecurePlayerPageModel::SecurePlayerPageModel(Services services, QObject* parent) : QObject(parent) {
    _init(std::move(services));
}

// QML calls this before it assigns the inputs, so the controller exists by the time bindings run.
// A model built with services already has one and keeps it.
void SecurePlayerPageModel::classBegin() {
    if (_controller)
        return;
    Providers* providers = Providers::of(this);
    _init(providers ? servicesFrom(*providers) : Services{});
}

void SecurePlayerPageModel::_init(Services services) {
    _repository = services.repository;
    _user = services.user.value_or(UserAccount{});

    _api = services.playbackApi;
    // A playback API passed in stays the caller's; otherwise the page owns one, which has to
    // outlive the controller using it.
    if (!_api) {
        _ownedApi = std::make_unique<ServicePlaybackApi>(services.repository, services.client);
        _api = _ownedApi.get();
    }
    _controller = services.engine ? new PlaybackController(_api, services.engine, this)
                                  : PlaybackController::createWithEngine(_api, this);
    _engine = _controller->engine();
    _watermark = new WatermarkModel(this);
    _wakeLock = std::make_unique<DisplayWakeLock>();

    connect(_controller, &PlaybackController::activeLessonChanged, this,
            &SecurePlayerPageModel::_onActiveLessonChanged);
    connect(_controller, &PlaybackController::lessonStarted, _watermark, &WatermarkModel::startLesson);
    connect(_controller, &PlaybackController::lessonStopped, _watermark, &WatermarkModel::stop);
    connect(_controller, &PlaybackController::lessonCompleted, this, &SecurePlayerPageModel::lessonCompleted);
    // Also reached when the controller closes without leave() having been called, so both leaving
    // flags are set here. The state is updated before closeRequested() goes out, so its listeners
    // see a page that has already left.
    connect(_controller, &PlaybackController::closeRequested, this, [this] {
        _shown = false;
        _watermark->setShown(false);
        _watermark->stop();
        _wakeLock->release();
        _leaving = true;
        _left = true;
        emit leaveStateChanged();
        emit closeRequested();
    });
    if (_engine)
        connect(_engine, &MediaEngine::stateChanged, this, &SecurePlayerPageModel::_onEngineState);
#if defined(Q_OS_LINUX)
    MprisPlayer::Controls controls;
    controls.play = [this] { play(); };
    controls.pause = [this] { pause(); };
    controls.togglePlay = [this] { togglePlay(); };
    controls.seekTo = [this](qint64 ms) {
        if (_engineControllable())
            _controller->seekTo(ms);
    };
    // Unlike seeking, this is allowed while an error is shown, so a lesson that failed can be
    // skipped.
    controls.next = [this] {
        if (_engineUsable())
            _controller->playNextLesson();
    };
    _mediaControls = std::make_unique<MprisPlayer>(
        [this] {
            MprisPlayer::State st;
            const MediaState engine = _engineUsable() ? _engine->state() : MediaState{};
            // A lesson that is loading or has failed is reported as stopped, whatever the engine
            // says.
            st.stopped = !_engineUsable() || _controller->loading() || !_controller->errorText().isEmpty();
            st.playing = engine.playing;
            st.positionMs = engine.positionMs;
            st.durationMs = engine.durationMs;
            st.rate = _controller->rate();
            st.lessonId = _controller->activeLessonId();
            st.lessonTitle = _controller->activeLessonTitle();
            st.courseTitle = _course.title;
            st.hasNext = !_controller->nextLessonTitle().isEmpty();
            return st;
        },
        controls);
    // These are changes the controller reports itself; those of the engine arrive through
    // _onEngineState().
    for (auto signal : {&PlaybackController::activeLessonChanged, &PlaybackController::errorTextChanged,
                        &PlaybackController::loadingChanged, &PlaybackController::rateChanged})
        connect(_controller, signal, this, &SecurePlayerPageModel::_updateMediaControls);
    connect(_controller, &PlaybackController::closeRequested, this, [this] { _mediaControls.reset(); });
#endif
}

#if defined(Q_OS_LINUX)
void SecurePlayerPageModel::_updateMediaControls() {
    if (_mediaControls)
        _mediaControls->update();
}
#endif

// _shown is cleared before the open dialog is cancelled, so a note task woken by that answer does
// not start the engine again. The signals are cut next, so that nothing the controller emits while
// it is being deleted reaches this half-destroyed page.
SecurePlayerPageModel::~SecurePlayerPageModel() {
    _shown = false;
    if (_noteDialog)
        answerNoteDialog(false, QString());
    // The controller's disposal still talks to the api this page owns.
    if (_engine)
        disconnect(_engine, nullptr, this, nullptr);
    if (_controller)
        disconnect(_controller, nullptr, this, nullptr);
#if defined(Q_OS_LINUX)
    _mediaControls.reset(); // it reads the controller
#endif
    // Left to the QObject parent, the controller would be deleted after this class's members,
    // _ownedApi among them. The pointer is nulled first, so _engineUsable() answers false during
    // the deletion.
    delete std::exchange(_controller, nullptr);
}

// ---- inputs -----------------------------------------------------------------

void SecurePlayerPageModel::setCourseId(qint64 id) {
    _courseId = id;
    emit inputsChanged();
}

void SecurePlayerPageModel::setLessonId(qint64 id) {
    _lessonId = id;
    emit inputsChanged();
}

void SecurePlayerPageModel::setFaslId(qint64 id) {
    _faslId = id;
    emit inputsChanged();
}

void SecurePlayerPageModel::setNextLessonId(qint64 id) {
    _nextLessonId = id;
    emit inputsChanged();
}

void SecurePlayerPageModel::setSeekSeconds(int seconds) {
    _seekSeconds = seconds;
    emit inputsChanged();
}

// A value that is not convertible to a Course is ignored and the previous course stays.
void SecurePlayerPageModel::setCourseValue(const QVariant& course) {
    if (course.canConvert<Course>())
        setCourse(course.value<Course>());
}

void SecurePlayerPageModel::setCourse(const Course& course) {
    _course = course;
    emit inputsChanged();
    emit lessonSectionsChanged();
}

void SecurePlayerPageModel::setHasNextLessonHandler(bool has) {
    _hasNextLessonHandler = has;
    emit inputsChanged();
}

QObject* SecurePlayerPageModel::controllerObject() const {
    return _controller;
}

QObject* SecurePlayerPageModel::engineObject() const {
    return _engine;
}

QObject* SecurePlayerPageModel::watermarkObject() const {
    return _watermark;
}

std::optional<Lesson> SecurePlayerPageModel::_courseLesson(qint64 id) const {
    return _course.lessonById(id);
}

// Runs once, so a lesson, next lesson or start position set afterwards no longer reaches the
// controller. Call it after the inputs are assigned.
void SecurePlayerPageModel::configure() {
    if (_configured)
        return;
    _configured = true;
    QList<PlayerLesson> order;
    for (const Lesson& lesson : _course.flatLessons())
        order << PlayerLesson::fromLesson(lesson);
    _controller->setLessons(order);

    const std::optional<Lesson> first = _courseLesson(_lessonId);
    // A lesson that is not in the course can still be played: it gets an entry made from its id
    // alone.
    _controller->setFirstLesson(first ? PlayerLesson::fromLesson(*first)
                                      : PlayerLesson{_lessonId, {}, true, true, 0});
    std::optional<PlayerLesson> next;
    // Zero or a negative id means that no next lesson was given.
    if (_nextLessonId > 0) {
        const std::optional<Lesson> lesson = _courseLesson(_nextLessonId);
        next = lesson ? PlayerLesson::fromLesson(*lesson) : PlayerLesson{_nextLessonId, {}, true, true, 0};
    }
    _controller->setNextLesson(next, _hasNextLessonHandler);
    if (!_course.fasls.isEmpty()) {
        // The rule keeps its own copy of the course, so it does not depend on this page or on a
        // later setCourse(). It gives no lesson when the id is unknown to the course or nothing
        // follows it.
        const Course course = _course;
        _controller->setNextLessonRule([course](qint64 id) -> std::optional<PlayerLesson> {
            const std::optional<Lesson> current = course.lessonById(id);
            const std::optional<Lesson> after = current ? course.nextLessonAfter(*current) : std::nullopt;
            return after ? std::optional(PlayerLesson::fromLesson(*after)) : std::nullopt;
        });
    }
    // A negative value means no requested start position, while 0 is passed on as a request for
    // the beginning.
    _controller->setSeekSeconds(_seekSeconds >= 0 ? std::optional<int>(_seekSeconds) : std::nullopt);
    _watermark->setUser(_user.id, _user.phone, _user.name);
    _watermark->begin();
}

void SecurePlayerPageModel::open() {
    if (_opened)
        return;
    configure();
    _opened = true;
    // Loading first records the lesson in _notesFor, so a change signal for the same lesson during
    // start() does not load its notes again.
    loadLessonNotes();
    _controller->start();
}

// ---- lessons sheet ----------------------------------------------------------

QVariantList SecurePlayerPageModel::lessonSections() const {
    // The active mark is fixed when the list is built, which is why a change of the active lesson
    // has to announce the sections again.
    const qint64 active = _controller->activeLessonId();
    auto tile = [active](const Lesson& lesson) {
        return QVariantMap{{QStringLiteral("id"), lesson.id},
                           {QStringLiteral("title"), lesson.title},
                           {QStringLiteral("isFree"), lesson.isFree},
                           {QStringLiteral("enabled"), lesson.isPlayable()},
                           {QStringLiteral("active"), lesson.id == active}};
    };
    QVariantList sections;
    for (const Fasl& fasl : _course.fasls) {
        QVariantList lessons;
        for (const Lesson& lesson : fasl.lessons)
            lessons << tile(lesson);
        sections << QVariantMap{{QStringLiteral("title"), fasl.title}, {QStringLiteral("lessons"), lessons}};
    }
    if (sections.isEmpty()) {
        // Opened without its course: the active lesson alone.
        Lesson lesson;
        lesson.id = active;
        lesson.title = _controller->activeLessonTitle();
        lesson.hasVideo = lesson.isUnlocked = true;
        sections << QVariantMap{{QStringLiteral("title"), QString()},
                                {QStringLiteral("lessons"), QVariantList{tile(lesson)}}};
    }
    return sections;
}

void SecurePlayerPageModel::switchLesson(qint64 lessonId) {
    if (_leaving)
        return;
    _controller->switchLesson(lessonId);
}

void SecurePlayerPageModel::_onActiveLessonChanged() {
    // Sent even when the notes below are already right, because the active mark may have moved.
    emit lessonSectionsChanged();
    const qint64 active = _controller->activeLessonId();
    if (!_opened || active == _notesFor)
        return;
    // A new lesson: its own notes.
    _setNotes({});
    loadLessonNotes();
}

// ---- notes ------------------------------------------------------------------

QVariantList SecurePlayerPageModel::noteList() const {
    QVariantList out;
    for (const LessonNote& note : _notes)
        out << QVariantMap{{QStringLiteral("id"), note.id},
                           {QStringLiteral("positionSeconds"), note.positionSeconds},
                           {QStringLiteral("clock"), ProgressFormat::clock(note.positionSeconds)},
                           {QStringLiteral("body"), note.body}};
    return out;
}

void SecurePlayerPageModel::_setNotes(QList<LessonNote> notes) {
    _notes = std::move(notes);
    emit notesChanged();
}

void SecurePlayerPageModel::_setNotesLoading(bool loading) {
    if (_notesLoading != loading) {
        _notesLoading = loading;
        emit notesLoadingChanged();
    }
}

// Loads the notes of the lesson active now; a failure is swallowed. If lesson 5 is still loading
// when the user switches to 7, _notesFor becomes 7: the late answer for 5 then neither fills the
// list nor ends the loading state, which is left to the load for 7.
QCoro::Task<void> SecurePlayerPageModel::loadLessonNotes() {
    QPointer<SecurePlayerPageModel> self(this);
    // Held in the coroutine itself, because the page may be gone when the request returns.
    QPointer<LmsRepository> repository = _repository;
    const qint64 lessonId = _controller->activeLessonId();
    _notesFor = lessonId;
    _setNotesLoading(true);
    try {
        if (repository) {
            QList<LessonNote> notes = co_await repository->lessonNotes(lessonId);
            if (self && _controller->activeLessonId() == lessonId)
                _setNotes(std::move(notes));
        }
    } catch (...) {
        // The list stays as it was.
    }
    if (self && _notesFor == lessonId)
        _setNotesLoading(false);
}

// Shows the dialog once and waits for its answer. Gives the text when the user saves, and nothing
// when the dialog is cancelled or the page is gone.
QCoro::Task<std::optional<QString>> SecurePlayerPageModel::_askNote(QString title, QString text, QString error) {
    QPointer<SecurePlayerPageModel> self(this);
    _noteDialog = text;
    emit noteDialogOpenChanged();
    // The wait is set up before the request is emitted, so the answer already has a listener when
    // the page reacts.
    auto answered = qCoro(this, &SecurePlayerPageModel::noteDialogAnswered);
    emit noteDialogRequested(title, text, error);
    const auto [save, answer] = co_await std::move(answered);
    if (!self || !save)
        co_return std::nullopt;
    co_return std::optional<QString>(answer);
}

void SecurePlayerPageModel::answerNoteDialog(bool save, const QString& text) {
    if (!_noteDialog)
        return;
    // Cleared before the answer is emitted: a second answer then does nothing, and a task that
    // asks again finds its new dialog state intact.
    _noteDialog.reset();
    emit noteDialogOpenChanged();
    emit noteDialogAnswered(save, text);
}

// The engine can be missing, disposed, or given up by the controller, and the controller itself is
// null during destruction. Check this before touching the engine, also after a wait.
bool SecurePlayerPageModel::_engineUsable() const {
    return _engine && _controller && !_engine->isDisposed() && !_controller->playerReleased();
}

// An error replaced the video: the engine stays paused until the lesson changes.
bool SecurePlayerPageModel::_engineControllable() const {
    return _engineUsable() && _controller->errorText().isEmpty();
}

void SecurePlayerPageModel::composeNote() {
    composeNoteTask();
}

// Pauses the video while a note is written and resumes it only if it was playing before and the
// page can still play. One dialog is open at a time, so a second request is dropped.
QCoro::Task<void> SecurePlayerPageModel::composeNoteTask() {
    if (_noteDialog || _leaving)
        co_return;
    QPointer<SecurePlayerPageModel> self(this);
    const MediaState st = _engineUsable() ? _engine->state() : MediaState{};
    // Notes are placed on whole seconds, rounded down: 83900 ms becomes second 83.
    const qint64 position = std::max<qint64>(0, st.positionMs / 1000);
    const bool wasPlaying = st.playing;
    if (wasPlaying)
        _engine->pause();
    const qint64 lessonId = _controller->activeLessonId();
    const QString title = text(PlayerPageText::kNoteDialogTitlePrefix) + ProgressFormat::clock(position);
    std::function<QCoro::Task<>(QString)> save = [this, self, lessonId, position](QString body) -> QCoro::Task<> {
        // _askNoteUntilSaved() has checked _repository just before calling this. An exception from
        // here goes back to it and reopens the dialog.
        const LessonNote note = co_await _repository->createLessonNote(lessonId, body, position);
        // The note is stored by now; it just does not belong in the list of another lesson.
        if (!self || !_shown || _controller->activeLessonId() != lessonId)
            co_return;
        QList<LessonNote> notes = _notes;
        notes << note;
        // The new note was appended last and the sort is stable, so it comes after older notes of
        // the same second.
        std::stable_sort(notes.begin(), notes.end(), [](const LessonNote& a, const LessonNote& b) {
            return a.positionSeconds < b.positionSeconds;
        });
        _setNotes(std::move(notes));
    };
    co_await _askNoteUntilSaved(title, QString(), std::move(save));
    if (self && wasPlaying && _shown && !_leaving && _engineControllable())
        _engine->play();
}

void SecurePlayerPageModel::editNote(qint64 noteId) {
    editNoteTask(noteId);
}

QCoro::Task<void> SecurePlayerPageModel::editNoteTask(qint64 noteId) {
    if (_noteDialog || _leaving)
        co_return;
    const auto it =
        std::find_if(_notes.cbegin(), _notes.cend(), [&](const LessonNote& n) { return n.id == noteId; });
    if (it == _notes.cend())
        co_return;
    QPointer<SecurePlayerPageModel> self(this);
    // A copy, because the list can be replaced while the dialog is open and the iterator would
    // then dangle.
    const LessonNote original = *it;
    const QString title =
        text(PlayerPageText::kEditDialogTitlePrefix) + ProgressFormat::clock(original.positionSeconds);
    std::function<QCoro::Task<>(QString)> save = [this, self, noteId](QString body) -> QCoro::Task<> {
        const LessonNote updated = co_await _repository->updateLessonNote(noteId, body);
        if (!self)
            co_return;
        // Works on the list as it is after the wait. If it now holds another lesson's notes, no id
        // matches and nothing changes.
        QList<LessonNote> notes = _notes;
        for (LessonNote& note : notes)
            if (note.id == noteId)
                note = updated;
        _setNotes(std::move(notes));
    };
    co_await _askNoteUntilSaved(title, original.body, std::move(save));
}

// A failed save asks again with the text as typed and the reason, until it is saved or cancelled.
QCoro::Task<void> SecurePlayerPageModel::_askNoteUntilSaved(QString title, QString typed,
                                                           std::function<QCoro::Task<>(QString)> save) {
    QPointer<SecurePlayerPageModel> self(this);
    QString error;
    for (;;) {
        const std::optional<QString> answer = co_await _askNote(title, typed, error);
        if (!self)
            co_return;
        // Cancelling and saving nothing but spaces end the same way, without a request.
        const QString body = answer ? answer->trimmed() : QString();
        if (body.isEmpty() || !_repository)
            co_return;
        // The untrimmed text is kept for a retry, although the trimmed one is what gets saved.
        typed = *answer;
        std::exception_ptr failure;
        try {
            co_await save(body);
        } catch (...) {
            // Carried out of the handler because co_await is not allowed inside a catch block, and
            // the next round has to wait for the dialog again.
            failure = std::current_exception();
        }
        // Ends after a success, and also after a failure when the page is gone or leaving and
        // there is nobody to ask.
        if (!self || !failure || !_shown || _leaving)
            co_return;
        error = failureMessage(failure);
    }
}

void SecurePlayerPageModel::deleteNote(qint64 noteId) {
    deleteNoteTask(noteId);
}

QCoro::Task<void> SecurePlayerPageModel::deleteNoteTask(qint64 noteId) {
    QPointer<SecurePlayerPageModel> self(this);
    QPointer<LmsRepository> repository = _repository;
    if (!repository)
        co_return;
    // The note leaves the list only after the service has confirmed; on a failure the list stays
    // as it was.
    try {
        co_await repository->deleteLessonNote(noteId);
        if (!self)
            co_return;
        QList<LessonNote> notes = _notes;
        notes.removeIf([noteId](const LessonNote& n) { return n.id == noteId; });
        _setNotes(std::move(notes));
    } catch (...) {
    }
}

void SecurePlayerPageModel::seekToNote(int seconds) {
    _controller->dismissCompletedBanner();
    // Negative seconds become 0, and the multiplication is done in 64 bits, since an int would
    // overflow above 2147483 seconds.
    _controller->seekAbsolute(std::max(0, seconds) * 1000LL, true);
}

// ---- bookmark ---------------------------------------------------------------

void SecurePlayerPageModel::toggleLessonBookmark() {
    toggleLessonBookmarkTask();
}

// Saves a bookmark at the current position on every call. The flag turns on after the first
// successful save, and a failed save leaves it as it was.
QCoro::Task<void> SecurePlayerPageModel::toggleLessonBookmarkTask() {
    QPointer<SecurePlayerPageModel> self(this);
    QPointer<LmsRepository> repository = _repository;
    if (!repository)
        co_return;
    const qint64 lessonId = _controller->activeLessonId();
    const std::optional<Lesson> lesson = _courseLesson(lessonId);
    std::optional<qint64> faslId = lesson ? lesson->faslId : std::nullopt;
    // The page's own _faslId describes the lesson it was opened with, so it is not used after a
    // switch to another one.
    if (!faslId && lessonId == _lessonId && _faslId > 0)
        faslId = _faslId;
    const qint64 position = _engineUsable() ? std::max<qint64>(0, _engine->state().positionMs / 1000) : 0;
    try {
        co_await repository->saveBookmark(QStringLiteral("lesson"), faslId, lessonId, position);
        if (self && !_bookmarked) {
            _bookmarked = true;
            emit bookmarkedChanged();
        }
    } catch (...) {
    }
}

// ---- tabs, volume, keys -----------------------------------------------------

void SecurePlayerPageModel::setSelectedTab(int tab) {
    // There are two tabs, so 5 selects tab 1 and -1 selects tab 0.
    tab = std::clamp(tab, 0, 1);
    if (_selectedTab != tab) {
        _selectedTab = tab;
        emit selectedTabChanged();
    }
}

void SecurePlayerPageModel::setVolume(int volume) {
    volume = std::clamp(volume, 0, 100);
    if (_volume == volume)
        return;
    // Remembered even when there is no usable engine to apply it to.
    _volume = volume;
    if (_engineUsable())
        _engine->setOption(QStringLiteral("volume"), QString::number(volume));
    emit volumeChanged();
}

void SecurePlayerPageModel::setMuted(bool muted) {
    if (_muted == muted)
        return;
    _muted = muted;
    // Muting is an option separate from the volume, so _volume keeps its value and applies again
    // after unmuting.
    if (_engineUsable())
        _engine->setOption(QStringLiteral("mute"), muted ? QStringLiteral("yes") : QStringLiteral("no"));
    emit volumeChanged();
}

// Raising the volume also unmutes, while lowering it leaves the sound muted. The sum is clamped by
// setVolume(), so 95 plus 10 gives 100.
void SecurePlayerPageModel::changeVolume(int delta) {
    if (delta > 0 && _muted)
        setMuted(false);
    setVolume(_volume + delta);
}

void SecurePlayerPageModel::togglePlay() {
    if (!_engineControllable())
        return;
    if (_engine->state().playing)
        _engine->pause();
    else
        _engine->play();
}

void SecurePlayerPageModel::play() {
    if (_engineControllable())
        _engine->play();
}

void SecurePlayerPageModel::pause() {
    // Allowed even while an error is shown, unlike play(), because pausing cannot start a failed
    // lesson.
    if (_engineUsable())
        _engine->pause();
}

void SecurePlayerPageModel::keySeekBy(int seconds) {
    if (!_engineControllable())
        return;
    // Going back 5 seconds from 3000 ms would give -2000, so the target is held at 0.
    const qint64 target = std::max<qint64>(0, _engine->state().positionMs + seconds * 1000LL);
    _engine->seek(target, std::chrono::milliseconds(5000));
}

void SecurePlayerPageModel::applicationBackgrounded() {
    // Nothing here resumes playback afterwards; that is left to the user.
    if (_engineUsable() && _engine->state().playing)
        _engine->pause();
}

void SecurePlayerPageModel::_onEngineState() {
    _state = _engineUsable() ? _engine->state() : MediaState{};
    emit engineStateChanged();
#if defined(Q_OS_LINUX)
    _updateMediaControls();
#endif
    // The display is kept awake only while a shown page is playing. This runs on every engine
    // state change, so acquire() and release() are called repeatedly, not just when playing starts
    // or stops.
    if (_engineUsable() && _engine->state().playing && _shown)
        _wakeLock->acquire();
    else
        _wakeLock->release();
}

// ---- leaving ----------------------------------------------------------------

void SecurePlayerPageModel::leave() {
    if (_leaving)
        return;
    // Set before the dialog is cancelled, so that the note task woken by the answer does not
    // resume the video. A second call returns early, and the page itself closes when the
    // controller emits closeRequested().
    _leaving = true;
    emit leaveStateChanged();
    if (_noteDialog)
        answerNoteDialog(false, QString());
    _controller->leavePlayer();
}

} // namespace lms
