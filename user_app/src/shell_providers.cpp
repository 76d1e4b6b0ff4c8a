/*
 * Holds the state that shell pages share and drives the unread-ticket poll. Each state setter
 * stores the new value before it signals, and stays silent when nothing changed. The poll is a
 * loop around an async entry: a read runs, _settled arms a one-shot timer, and the timeout
 * invalidates the entry to start the next read. Pausing, or losing the last watcher, breaks the
 * loop by stopping the timer.
 */
#include "shell_providers.h"

#include "providers.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <exception>
#include <stdexcept>

namespace lms {


void ShellProviders::setQuery(const QString& text) {
    if (_query == text)
        return;
    _query = text;
    emit queryChanged();
}

void ShellProviders::setCatalogFilter(int filter) {
    if (_catalogFilter == filter)
        return;
    _catalogFilter = filter;
    emit catalogFilterChanged();
}

void ShellProviders::setLibraryFilter(int filter) {
    if (_libraryFilter == filter)
        return;
    _libraryFilter = filter;
    emit libraryFilterChanged();
}

void ShellProviders::setCourseCrumbTitle(const QString& title) {
    if (_courseCrumbTitle == title)
        return;
    _courseCrumbTitle = title;
    emit courseCrumbTitleChanged();
}

// The owner is recorded even when the title is unchanged, so the latest caller holds the crumb: if
// page A sets it and then page B does, A's later release changes nothing.
void ShellProviders::setCourseCrumb(const QObject* owner, const QString& title) {
    _crumbOwner = owner;
    setCourseCrumbTitle(title);
}

void ShellProviders::releaseCourseCrumb(const QObject* owner) {
    // The owner is compared by address and never dereferenced. A null owner is refused because it
    // would match the unowned state and clear a title set without an owner.
    if (!owner || _crumbOwner != owner)
        return;
    _crumbOwner = nullptr;
    setCourseCrumbTitle(QString());
}

ShellProviders* ShellProviders::create(QQmlEngine*, QJSEngine* engine) {
    return exposeToQml(Providers::require(engine).shellStateProvider());
}

UnreadTicketsPoller::UnreadTicketsPoller(Reader reader, QObject* parent)
    : QObject(parent), _reader(std::move(reader)), _entry([this] { return _read(); }) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, &_entry, &AsyncEntryBase::invalidate);
    connect(&_entry, &AsyncEntryBase::computingChanged, this, &UnreadTicketsPoller::_settled);
    connect(&_entry, &AsyncEntryBase::valueChanged, this, [this] {
        // An empty optional differs from 0, so a first result of 0 is still announced, as hasValue
        // needs, while a repeated count is not.
        const std::optional<int> now = _entry.optionalValue();
        if (now == _shown)
            return;
        _shown = now;
        emit countChanged();
    });
}

void UnreadTicketsPoller::watch() {
    _entry.watch();
    if (_entry.watchers() == 1)
        emit runningChanged();
}

void UnreadTicketsPoller::unwatch() {
    if (_entry.watchers() == 0)
        return;
    // The last watcher gone: the timer stops, a running read is dropped, the value is gone.
    _entry.unwatch();
    if (_entry.watchers() == 0) {
        _timer.stop();
        emit runningChanged();
    }
}

void UnreadTicketsPoller::invalidate() {
    if (_entry.watchers() == 0)
        return;
    _timer.stop();
    _entry.invalidate();
}

void UnreadTicketsPoller::setPaused(bool paused) {
    if (_paused == paused)
        return;
    _paused = paused;
    // Stopped in both directions: a pause must not leave a read due, and a resume reads at once
    // instead of waiting out the interval.
    _timer.stop();
    if (!_paused && _entry.watchers() > 0)
        _entry.invalidate();
}

QCoro::Task<int> UnreadTicketsPoller::_read() {
    // Paused: the shown count stays as it is.
    if (_paused)
        throw std::runtime_error("Unread count paused while the session is locked");
    ++_readsStarted;
    int value = 0;
    try {
        if (_reader)
            value = co_await _reader();
    } catch (...) {
        // The pause may have begun during the read, and a 0 here would then replace the kept
        // count.
        if (_paused)
            throw;
        // A failed read counts 0.
        value = 0;
    }
    co_return std::max(0, value);
}

// Reads never overlap: the next one is due a full interval after this one ended.
void UnreadTicketsPoller::_settled() {
    if (!_entry.computing() && !_paused && _entry.watchers() > 0)
        _timer.start(_interval);
}

UnreadTicketsPoller* UnreadTicketsPoller::create(QQmlEngine*, QJSEngine* engine) {
    return exposeToQml(Providers::require(engine).studentUnreadTicketsProvider());
}

} // namespace lms
