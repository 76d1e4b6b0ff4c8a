/*
 * Turns one loaded course into what its QML page shows, and turns the page's actions into service
 * calls and signals. Loads run through _entry: its value signal leads to _show, which stores the
 * course, rebuilds the outline rows and then notifies the bindings, while its error signal fills
 * the page error. _bind has to run before start, since a reload without a repository ends in an
 * error. The coroutines hold a QPointer to the model and test it after waiting, because the page
 * can close meanwhile. Bookmark changes and a return to the foreground end in the same reload, so
 * the screen follows the service's answer.
 */
#include "course/course_detail_model.h"

#include "api/lms_repository.h"
#include "app_router.h"
#include "course/course_outline.h"
#include "library/progress_views.h"
#include "providers.h"
#include "session_notifier.h"
#include "shell_providers.h"
#include "storage/cached_reads.h"
#include "storage/json_cache_store.h"

#include <QPointer>
#include <QTimer>

namespace lms {

// The current state is read before connecting, so the first change is compared with the real state
// and not with the default Active. Under a plain QCoreApplication the cast gives null and no
// foreground reload is wired up.
CourseDetailModel::CourseDetailModel(QObject* parent) : QObject(parent), _entry(nullptr) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        _appState = app->applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &CourseDetailModel::applicationStateChanged);
    }
    // A change that leaves the entry without a value, as a reset may, is ignored here; setCourseId
    // clears the page itself.
    connect(&_entry, &AsyncEntryBase::valueChanged, this, [this] {
        if (_entry.hasValue())
            _show(_entry.value());
    });
    connect(&_entry, &AsyncEntryBase::errorChanged, this, [this] { _setPageError(_entry.errorMessage()); });
    // The price, the plan amounts and the methods follow the course.
    connect(this, &CourseDetailModel::courseChanged, &_checkout, &CourseCheckout::changed);
}

CourseDetailModel::CourseDetailModel(Providers& providers, QObject* parent) : CourseDetailModel(parent) {
    _bind(&providers);
}

// QML calls this before it assigns the properties, so the services are bound by the time
// componentComplete starts the first load.
void CourseDetailModel::classBegin() {
    _bind(Providers::of(this));
}

// The first non-null container wins and later calls do nothing, so a model built with explicit
// providers keeps them. The service pointers are borrowed; nothing here deletes them.
void CourseDetailModel::_bind(Providers* providers) {
    if (!providers || _providers)
        return;
    _providers = providers;
    _repository = providers->repositoryProvider();
    _checkout.bind(providers);
    _shell = providers->shellStateProvider();
    LmsRepository* repository = _repository;
    // The id is read when the loader runs, not when it is installed, so one binding serves a
    // course id set or changed later.
    _entry.setLoader([this, repository]() -> QCoro::Task<Course> {
        co_return (co_await repository->courseDetailCached(_courseId)).data;
    });
    _entry.setPeek([this, repository]() -> std::optional<Course> {
        if (!repository->cache())
            return std::nullopt;
        return cached_reads::peekCourse(*repository->cache(), cached_reads::courseKey(_courseId));
    });
}

CourseDetailModel::~CourseDetailModel() {
    // The outline's views let go while every member still stands: their
    // bindings read this model as they are taken down.
    _chapters.setChapters({});
    // _shell is a QPointer, so it reads as null here if the shell was destroyed before the page.
    if (_shell)
        _shell->releaseCourseCrumb(this);
}

// Before start this just records the id, because the first load waits for the remaining
// properties. Afterwards the old course is dropped and both signals go out before the reload, so
// the page shows its loading state and not the previous course under the new id.
void CourseDetailModel::setCourseId(qint64 id) {
    if (id == _courseId)
        return;
    _courseId = id;
    emit paramsChanged();
    if (_shell)
        _shell->releaseCourseCrumb(this);
    if (_started) {
        _entry.reset();
        _course.reset();
        _outline.clear();
        _chapters.setChapters({});
        _pageError.clear();
        emit courseChanged();
        emit stateChanged();
        reload();
    }
}

// An undefined, null or non-numeric value means no lesson: "42" gives 42, "abc" gives nothing. The
// link is checked again at once, since the course may already be on screen.
void CourseDetailModel::setLessonId(const QVariant& id) {
    bool ok = false;
    const qint64 v = id.toLongLong(&ok);
    const std::optional<qint64> next = id.isValid() && !id.isNull() && ok ? std::optional(v) : std::nullopt;
    if (next == _lessonId)
        return;
    _lessonId = next;
    emit paramsChanged();
    _checkDeepLink();
}

void CourseDetailModel::setStartSeconds(const QVariant& seconds) {
    bool ok = false;
    const qint64 v = seconds.toLongLong(&ok);
    const std::optional<qint64> next =
        seconds.isValid() && !seconds.isNull() && ok ? std::optional(v) : std::nullopt;
    if (next == _start)
        return;
    _start = next;
    emit paramsChanged();
    _checkDeepLink();
}

QString CourseDetailModel::title() const {
    return _course ? _course->title : QString();
}

QString CourseDetailModel::description() const {
    return _course ? _course->description : QString();
}

QString CourseDetailModel::coverUrl() const {
    return _course ? _course->coverUrlText().trimmed() : QString();
}

QString CourseDetailModel::heroMeta() const {
    return _course ? courseHeroMetaLine(*_course) : QString();
}

// The checkout computes this text. It depends on the course too, which is why the constructor
// forwards courseChanged to the checkout.
QString CourseDetailModel::priceLabel() const {
    return _checkout.payableLabel();
}

void CourseDetailModel::setStatus(const QString& text, StatusTone tone) {
    if (text == _statusMessage && tone == _statusTone)
        return;
    _statusMessage = text;
    _statusTone = tone;
    emit stateChanged();
}

// Without a course this is the map of a default summary, not an empty map.
QVariantMap CourseDetailModel::summary() const {
    return _course ? courseProgressSummary(*_course).toMap() : CourseProgressSummaryView().toMap();
}

void CourseDetailModel::start() {
    if (_started)
        return;
    _started = true;
    reload();
}

void CourseDetailModel::reload() {
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    reloadTask();
}

// Refreshes the course, then the payment methods, then marks the course lists as outdated.
// Overlapping calls are told apart by a counter: if reload 4 is still waiting when reload 5
// starts, 4 finds the counter at 5 and stops after its refresh.
QCoro::Task<> CourseDetailModel::reloadTask() {
    QPointer<CourseDetailModel> self(this);
    const quint64 generation = ++_reloadGeneration;
    const qint64 id = _courseId;
    LmsRepository* repository = _repository;
    if (!repository) {
        _setPageError(QStringLiteral("No provider container"));
        co_return;
    }
    // With a course on screen a failed load stays silent.
    co_await _entry.refresh();
    // self has to be tested first, as the other conditions read through it. A failed load stops
    // here too, leaving the payment methods and the lists as they were.
    if (!self || self->_courseId != id || generation != self->_reloadGeneration || self->_entry.lastLoadFailed())
        co_return;
    try {
        const PublicPaymentMethods methods = co_await repository->paymentMethods();
        if (self && self->_paymentMethods != methods) {
            self->_paymentMethods = methods;
            emit self->_checkout.changed();
        }
    } catch (...) {
        // The purchase steps assume the defaults.
    }
    if (!self)
        co_return;
    // Reached even when the payment methods failed, since the course itself did load.
    self->_providers->myCoursesProvider()->invalidate();
    self->_providers->catalogProvider()->invalidate();
}

// Receives the cached copy and later the service's; if the two are equal, the second changes
// nothing and emits nothing. The title is compared before _course is overwritten, and the outline
// is rebuilt before courseChanged so that bindings read rows of the same course.
void CourseDetailModel::_show(const Course& course) {
    const bool titleChanged = !_course || _course->title != course.title || _course->id != course.id;
    if (_course && *_course == course)
        return;
    _course = course;
    _outline = courseOutline(course);
    _chapters.setChapters(_outline);
    emit courseChanged();
    emit stateChanged();
    if (titleChanged)
        _publishCrumb();
    _checkDeepLink();
}

// loading() is true while there is neither a course nor an error, so a first error also ends the
// loading state through this signal.
void CourseDetailModel::_setPageError(const QString& text) {
    if (text == _pageError)
        return;
    _pageError = text;
    emit stateChanged();
}

void CourseDetailModel::_publishCrumb() {
    const QString title = _course ? _course->title.trimmed() : QString();
    // Set in a later turn of the event loop, and only while the page lives.
    QTimer::singleShot(0, this, [this, title] {
        if (_shell)
            _shell->setCourseCrumb(this, title);
    });
}

// Runs after a new course and after a parameter change. Course 7, lesson 42 and second 90 give the
// key "7/42/90", and no start gives "7/42/". A key already checked is skipped, so a plain reload
// does not look at the same link again.
void CourseDetailModel::_checkDeepLink() {
    if (!_course)
        return;
    const QString key = QStringLiteral("%1/%2/%3")
                            .arg(_course->id)
                            .arg(_lessonId ? QString::number(*_lessonId) : QString())
                            .arg(_start ? QString::number(*_start) : QString());
    if (key == _deepLinkChecked)
        return;
    _deepLinkChecked = key;
    if (!_lessonId || _deepLinkOpened)
        return;
    const std::optional<Lesson> lesson = _course->lessonById(*_lessonId);
    if (!lesson || !lesson->isPlayable())
        return;
    // Set before the timer fires, so another check in the same turn cannot queue a second player.
    _deepLinkOpened = true;
    const qint64 lessonId = lesson->id;
    const qint64 seek = _start.value_or(-1);
    // After the page has drawn the course.
    QTimer::singleShot(0, this, [this, lessonId, seek] { openPlayer(lessonId, seek); });
}

// Whether the lesson is playable is left to the caller; _checkDeepLink, for one, tests it first.
// The header's false cases return before the signal is emitted.
bool CourseDetailModel::openPlayer(qint64 lessonId, qint64 seekSeconds) {
    if (!_course)
        return false;
    if (!_providers || !_providers->sessionProvider()->signedIn())
        return false;
    const std::optional<Lesson> lesson = _course->lessonById(lessonId);
    if (!lesson)
        return false;
    const std::optional<Lesson> next = _course->nextLessonAfter(*lesson);
    // Absent values become numbers for QML: 0 for no chapter or no next lesson, -1 for no start
    // position. A seek of 90 stays 90, and -5 becomes -1. The course travels along as a copy.
    QVariantMap args{
        {QStringLiteral("courseId"), _course->id},
        {QStringLiteral("lessonId"), lesson->id},
        {QStringLiteral("faslId"), lesson->faslId.value_or(0)},
        {QStringLiteral("nextLessonId"), next ? next->id : 0},
        {QStringLiteral("seekSeconds"), seekSeconds >= 0 ? seekSeconds : -1},
        {QStringLiteral("course"), QVariant::fromValue(*_course)},
    };
    emit playerRequested(args, next.has_value());
    return true;
}

void CourseDetailModel::openPrimaryLesson() {
    if (!_course)
        return;
    if (const std::optional<Lesson> lesson = _course->primaryActionLesson())
        openPlayer(lesson->id);
}

void CourseDetailModel::openPayments() {
    if (_providers)
        _providers->userRouterProvider()->go(QStringLiteral("/payments"));
}

void CourseDetailModel::toggleFaslBookmark(qint64 faslId) {
    toggleBookmarkTask(false, faslId);
}

void CourseDetailModel::toggleLessonBookmark(qint64 lessonId) {
    toggleBookmarkTask(true, lessonId);
}

// The loaded course decides between saving and removing. The mark is not flipped locally; it
// changes when the reload brings the new lists. A second toggle during the call returns at once,
// whichever item it is for.
QCoro::Task<> CourseDetailModel::toggleBookmarkTask(bool lesson, qint64 id) {
    if (!_course || !_repository || _bookmarkBusy)
        co_return;
    QPointer<CourseDetailModel> self(this);
    LmsRepository* repository = _repository;
    const QString kind = lesson ? QStringLiteral("lesson") : QStringLiteral("fasl");
    const bool marked =
        lesson ? _course->bookmarkedLessonIds.contains(id) : _course->bookmarkedFaslIds.contains(id);
    // Saving lesson 42 of chapter 3 sends both ids, while removing it sends just 42. For a chapter
    // its own id is used both ways.
    std::optional<qint64> faslId;
    if (!lesson)
        faslId = id;
    else if (const std::optional<Lesson> l = _course->lessonById(id))
        faslId = l->faslId;
    _bookmarkBusy = true;
    emit stateChanged();
    std::exception_ptr failure;
    try {
        if (marked)
            co_await repository->removeBookmark(kind, lesson ? std::nullopt : faslId,
                                                lesson ? std::optional(id) : std::nullopt);
        else
            co_await repository->saveBookmark(kind, faslId, lesson ? std::optional(id) : std::nullopt, 0);
    } catch (...) {
        // Kept for later, so that success and failure share the self test and the release of the
        // busy flag below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared on either outcome; otherwise one failed call would block bookmarks for as long as
    // the page lives.
    self->_bookmarkBusy = false;
    emit self->stateChanged();
    if (failure) {
        self->_setPageError(failureMessage(failure));
        co_return;
    }
    co_await self->reloadTask();
}

// Only a change into Active counts: Inactive to Active triggers the check, Active to Active does
// not. Before start there is nothing to renew.
void CourseDetailModel::applicationStateChanged(Qt::ApplicationState state) {
    const Qt::ApplicationState before = _appState;
    _appState = state;
    // Back in the foreground: whatever happened meanwhile (a payment in the
    // browser, another device) shows.
    if (_started && state == Qt::ApplicationActive && before != Qt::ApplicationActive)
        foregroundTask();
}

// When the checkout's check returns true, no reload is made from here.
QCoro::Task<> CourseDetailModel::foregroundTask() {
    QPointer<CourseDetailModel> self(this);
    const bool settled = co_await _checkout.foregroundCheckTask();
    if (self && !settled)
        co_await self->reloadTask();
}

} // namespace lms
