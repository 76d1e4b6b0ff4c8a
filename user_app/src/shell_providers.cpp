#include "shell_providers.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <exception>

namespace lms {

namespace {
ShellProviders* g_shell = nullptr;
UnreadTicketsPoller* g_unread = nullptr;

template <typename T> T* exposeToQml(T* object, const char* what) {
    Q_ASSERT_X(object, what, "created by the app frame before QML loads");
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}
} // namespace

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

ShellProviders* ShellProviders::instance() {
    return g_shell;
}
void ShellProviders::setInstance(ShellProviders* providers) {
    g_shell = providers;
}
ShellProviders* ShellProviders::create(QQmlEngine*, QJSEngine*) {
    return exposeToQml(g_shell, "ShellState");
}

UnreadTicketsPoller::UnreadTicketsPoller(Reader reader, QObject* parent)
    : QObject(parent), _reader(std::move(reader)) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &UnreadTicketsPoller::_read);
}

void UnreadTicketsPoller::watch() {
    if (++_watchers == 1) {
        emit runningChanged();
        _read();
    }
}

void UnreadTicketsPoller::unwatch() {
    if (_watchers == 0)
        return;
    if (--_watchers > 0)
        return;
    // Disposed: the timer stops, a running read is dropped, the value is gone.
    ++_generation;
    _timer.stop();
    const bool had = _count.has_value();
    _count.reset();
    emit runningChanged();
    if (had)
        emit countChanged();
}

void UnreadTicketsPoller::invalidate() {
    if (_watchers == 0)
        return;
    ++_generation;
    _timer.stop();
    _read();
}

void UnreadTicketsPoller::_read() {
    _readOnce(_generation);
}

QCoro::Task<> UnreadTicketsPoller::_readOnce(quint64 generation) {
    ++_readsStarted;
    QPointer<UnreadTicketsPoller> self(this);
    int value = 0;
    try {
        value = _reader ? co_await _reader() : 0;
    } catch (const std::exception&) {
        value = 0;
    } catch (...) {
        value = 0;
    }
    if (!self || self->_generation != generation)
        co_return;
    value = std::max(0, value);
    const bool changed = !self->_count || *self->_count != value;
    self->_count = value;
    if (changed)
        emit self->countChanged();
    self->_timer.start(self->_interval);
}

UnreadTicketsPoller* UnreadTicketsPoller::instance() {
    return g_unread;
}
void UnreadTicketsPoller::setInstance(UnreadTicketsPoller* poller) {
    g_unread = poller;
}
UnreadTicketsPoller* UnreadTicketsPoller::create(QQmlEngine*, QJSEngine*) {
    return exposeToQml(g_unread, "UnreadTickets");
}

} // namespace lms
