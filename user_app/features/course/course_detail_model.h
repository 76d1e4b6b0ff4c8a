#pragma once

#include "async_entry.h"
#include "course/course_checkout.h"
#include "course/outline_list_model.h"
#include "models/commerce.h"
#include "models/course.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QPointer>

#include <optional>

namespace lms {

class LmsRepository;
class Providers;
class ShellProviders;

// The course page: loads one course (the cached copy first, then the service's),
// keeps the page error, toggles chapter and lesson bookmarks, and asks for the
// player (playerRequested) for a playable lesson, also once for a deep-linked
// lesson. While it lives it owns the shell's course title.
class CourseDetailModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(qint64 courseId READ courseId WRITE setCourseId NOTIFY paramsChanged)
    Q_PROPERTY(QVariant lessonId READ lessonId WRITE setLessonId NOTIFY paramsChanged)
    Q_PROPERTY(QVariant startSeconds READ startSeconds WRITE setStartSeconds NOTIFY paramsChanged)

    Q_PROPERTY(bool hasCourse READ hasCourse NOTIFY courseChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString pageError READ pageError NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY courseChanged)
    Q_PROPERTY(QString description READ description NOTIFY courseChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY courseChanged)
    Q_PROPERTY(QString heroMeta READ heroMeta NOTIFY courseChanged)
    Q_PROPERTY(QString priceLabel READ priceLabel NOTIFY courseChanged)
    Q_PROPERTY(bool purchased READ purchased NOTIFY courseChanged)
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY courseChanged)
    Q_PROPERTY(QVariantList outline READ outline NOTIFY courseChanged)
    Q_PROPERTY(lms::OutlineListModel* chapters READ chapters CONSTANT)
    // The purchase steps' status line; empty until a purchase runs. Its tone
    // says how it is shown, so the page never compares the text itself.
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY stateChanged)
    Q_PROPERTY(StatusTone statusTone READ statusTone NOTIFY stateChanged)
    Q_PROPERTY(bool bookmarkBusy READ bookmarkBusy NOTIFY stateChanged)
    Q_PROPERTY(lms::CourseCheckout* checkout READ checkout CONSTANT)

public:
    enum StatusTone { StatusPending, StatusPaid, StatusFailed };
    Q_ENUM(StatusTone)

    // Created from QML: the services come from the engine's container.
    explicit CourseDetailModel(QObject* parent = nullptr);
    explicit CourseDetailModel(Providers& providers, QObject* parent = nullptr);
    ~CourseDetailModel() override;

    qint64 courseId() const { return _courseId; }
    void setCourseId(qint64 id);
    QVariant lessonId() const { return _lessonId ? QVariant(*_lessonId) : QVariant(); }
    void setLessonId(const QVariant& id);
    QVariant startSeconds() const { return _start ? QVariant(*_start) : QVariant(); }
    void setStartSeconds(const QVariant& seconds);

    bool hasCourse() const { return _course.has_value(); }
    const std::optional<Course>& course() const { return _course; }
    bool loading() const { return !_course && _pageError.isEmpty(); }
    QString pageError() const { return _pageError; }
    QString title() const;
    QString description() const;
    QString coverUrl() const;
    QString heroMeta() const;
    QString priceLabel() const;
    bool purchased() const { return _course && _course->hasPurchase; }
    QVariantMap summary() const;
    QVariantList outline() const { return _outline; }
    OutlineListModel* chapters() { return &_chapters; }
    QString statusMessage() const { return _statusMessage; }
    StatusTone statusTone() const { return _statusTone; }
    bool bookmarkBusy() const { return _bookmarkBusy; }
    CourseCheckout* checkout() { return &_checkout; }
    void setStatus(const QString& text, StatusTone tone);
    void setPageError(const QString& text) { _setPageError(text); }
    // Kept for the purchase steps; nothing until the service answered.
    const std::optional<PublicPaymentMethods>& paymentMethods() const { return _paymentMethods; }

    // Starts the page: the first load. QML starts it once its properties are set.
    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    QCoro::Task<> reloadTask();

    Q_INVOKABLE void toggleFaslBookmark(qint64 faslId);
    Q_INVOKABLE void toggleLessonBookmark(qint64 lessonId);
    QCoro::Task<> toggleBookmarkTask(bool lesson, qint64 id);

    // Asks for the player over the page; false when nothing happens (no
    // course, not signed in, no such lesson). seekSeconds < 0: no start position.
    Q_INVOKABLE bool openPlayer(qint64 lessonId, qint64 seekSeconds = -1);
    // The progress card's button.
    Q_INVOKABLE void openPrimaryLesson();
    Q_INVOKABLE void openPayments();
    // The player page went away.
    Q_INVOKABLE void playerClosed() { reload(); }

    // The application went to or came back from the background.
    void applicationStateChanged(Qt::ApplicationState state);
    // Back in the foreground: a pending payment is checked, then the page reloads.
    QCoro::Task<> foregroundTask();

    void classBegin() override;
    void componentComplete() override { start(); }

signals:
    void paramsChanged();
    void courseChanged();
    void stateChanged();
    // Everything the player page is given but the page's own callbacks.
    void playerRequested(const QVariantMap& args, bool hasNext);

private:
    void _bind(Providers* providers);
    void _show(const Course& course);
    void _setPageError(const QString& text);
    void _checkDeepLink();
    void _publishCrumb();

    Providers* _providers = nullptr;
    LmsRepository* _repository = nullptr;
    QPointer<ShellProviders> _shell;
    // The course: the disk copy first, then the service's.
    AsyncEntry<Course> _entry;
    qint64 _courseId = 0;
    std::optional<qint64> _lessonId;
    std::optional<qint64> _start;
    bool _started = false;
    std::optional<Course> _course;
    QVariantList _outline;
    OutlineListModel _chapters;
    QString _pageError;
    QString _statusMessage;
    StatusTone _statusTone = StatusPending;
    bool _bookmarkBusy = false;
    std::optional<PublicPaymentMethods> _paymentMethods;
    CourseCheckout _checkout{*this, this};
    quint64 _reloadGeneration = 0;
    // Deep link: the (course, lesson, t) last checked, and whether it opened.
    QString _deepLinkChecked;
    bool _deepLinkOpened = false;
    Qt::ApplicationState _appState = Qt::ApplicationActive;
};

} // namespace lms
