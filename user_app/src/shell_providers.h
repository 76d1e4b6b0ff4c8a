#pragma once

#include "async_entry.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace lms {

// The small state the shell and its pages share, kept for the life of the app:
// the top bar's search text (shellQueryProvider), the catalog's and the
// library's browse filters (catalogFilterProvider, libraryFilterProvider; a
// CourseBrowseFilter value, 0 = all) and the title of the open course
// (courseCrumbTitleProvider; empty = none).
class ShellProviders : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShellState)
    QML_SINGLETON
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int catalogFilter READ catalogFilter WRITE setCatalogFilter NOTIFY catalogFilterChanged)
    Q_PROPERTY(int libraryFilter READ libraryFilter WRITE setLibraryFilter NOTIFY libraryFilterChanged)
    Q_PROPERTY(QString courseCrumbTitle READ courseCrumbTitle WRITE setCourseCrumbTitle NOTIFY
                   courseCrumbTitleChanged)

public:
    static constexpr int kFilterAll = 0;

    using QObject::QObject;

    QString query() const { return _query; }
    void setQuery(const QString& text);
    int catalogFilter() const { return _catalogFilter; }
    void setCatalogFilter(int filter);
    int libraryFilter() const { return _libraryFilter; }
    void setLibraryFilter(int filter);
    // The course page sets the loaded course's title and clears it on close.
    QString courseCrumbTitle() const { return _courseCrumbTitle; }
    void setCourseCrumbTitle(const QString& title);
    Q_INVOKABLE void clearCourseCrumbTitle() { setCourseCrumbTitle(QString()); }
    // The title as set by one page; a page leaving clears it only while it is
    // still the one that set it.
    void setCourseCrumb(const QObject* owner, const QString& title);
    void releaseCourseCrumb(const QObject* owner);

    static ShellProviders* create(QQmlEngine*, QJSEngine* engine);

signals:
    void queryChanged();
    void catalogFilterChanged();
    void libraryFilterChanged();
    void courseCrumbTitleChanged();

private:
    QString _query;
    int _catalogFilter = kFilterAll;
    int _libraryFilter = kFilterAll;
    QString _courseCrumbTitle;
    const QObject* _crumbOwner = nullptr;
};

// studentUnreadTicketsProvider: the unread-ticket count, read at once when the
// first watcher comes, then 12 s after each read has finished (reads never
// overlap). A failed read counts 0. The poll stops when the last watcher goes,
// and invalidate() restarts it from an immediate read (an older read still
// running is dropped). The reads are background requests: while the idle lock
// holds the poll is paused (no request, the count kept) and it reads at once
// when the lock is lifted.
class UnreadTicketsPoller : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UnreadTickets)
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY countChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    // Reads the count; may throw, which counts as 0.
    using Reader = std::function<QCoro::Task<int>()>;

    explicit UnreadTicketsPoller(Reader reader, QObject* parent = nullptr);

    int count() const { return _entry.hasValue() ? _entry.value() : 0; }
    bool hasValue() const { return _entry.hasValue(); }
    bool running() const { return _entry.watchers() > 0; }
    int readsStarted() const { return _readsStarted; }

    void setInterval(std::chrono::milliseconds interval) { _interval = interval; }
    bool paused() const { return _paused; }
    void setPaused(bool paused);

    Q_INVOKABLE void watch();
    Q_INVOKABLE void unwatch();
    Q_INVOKABLE void invalidate();

    static UnreadTicketsPoller* create(QQmlEngine*, QJSEngine* engine);

signals:
    void countChanged();
    void runningChanged();

private:
    QCoro::Task<int> _read();
    void _settled();

    Reader _reader;
    AsyncEntry<int> _entry;
    std::optional<int> _shown;
    bool _paused = false;
    int _readsStarted = 0;
    std::chrono::milliseconds _interval{12000};
    QTimer _timer;
};

} // namespace lms
