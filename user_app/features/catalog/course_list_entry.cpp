/*
 * Holds a course list that is read asynchronously and tells listeners through changed. watch,
 * invalidate and reset decide when a read is due and go through _start, which hands build a new
 * generation number. CatalogProvider's build picks the loader and passes it to runLoad, which
 * stores the outcome. Each start raises the number, so a result that comes back under an old one
 * is dropped.
 */
#include "catalog/course_list_entry.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/failure.h"
#include "api/lms_repository.h"
#include "providers.h"

#include <QCoreApplication>
#include <QPointer>

namespace lms {

QString failureDescription(const std::exception_ptr& failure) {
    // Rethrowing is how the type behind an exception_ptr is found; the pointer must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown failure");
}

QString failureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        return ApiClient::messageFrom(e);
    } catch (...) {
    }
    return failureDescription(failure);
}

void CourseListEntry::watch() {
    // A page opened over a failed read tries again: otherwise a start without
    // network would leave the list unreachable until something invalidates it.
    if ((_stale || _state == State::Error) && !_computing)
        _start();
}

void CourseListEntry::invalidate() {
    _stale = true;
    // Anyone showing the list sees the new one as soon as it arrives; otherwise
    // the next page that watches recomputes it.
    if (receivers(SIGNAL(changed())) > 0)
        _start();
}

void CourseListEntry::reset() {
    ++_generation;
    _value.reset();
    _errorMessage.clear();
    _errorDescription.clear();
    // The overtaken read leaves runLoad without clearing this flag, and a flag left on would keep
    // watch from starting.
    _computing = false;
    _state = State::Loading;
    _stale = true;
    emit changed();
    if (receivers(SIGNAL(changed())) > 0)
        _start();
}

void CourseListEntry::_start() {
    // Cleared before the load, so an invalidate that comes during it is not lost.
    _stale = false;
    // A retry shows loading in place of the error, while a list on screen stays during the load.
    if (_state == State::Error)
        setLoading();
    build(startGeneration());
}

void CourseListEntry::setData(CachedListResult value) {
    _value = std::move(value);
    _state = State::Data;
    _errorMessage.clear();
    _errorDescription.clear();
    emit changed();
}

void CourseListEntry::setFailure(const std::exception_ptr& failure) {
    _value.reset();
    _state = State::Error;
    _errorMessage = failureMessage(failure);
    _errorDescription = failureDescription(failure);
    emit changed();
}

void CourseListEntry::setLoading() {
    _value.reset();
    _state = State::Loading;
    emit changed();
}

void CourseListEntry::setComputing(bool computing) {
    if (_computing == computing)
        return;
    _computing = computing;
    emit changed();
}

QCoro::Task<> CourseListEntry::runLoad(quint64 generation, Loader load) {
    // The entry can be destroyed while load is awaited; after that, members are reached through
    // self.
    QPointer<CourseListEntry> self(this);
    setComputing(true);
    std::exception_ptr failure;
    std::optional<CachedListResult> result;
    try {
        result = co_await load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->current(generation))
        co_return;
    self->setComputing(false);
    // Without a result load has thrown, so failure holds an exception in the else branch.
    if (result)
        self->setData(std::move(*result));
    else if (!self->hasValue())
        self->setFailure(failure);
}

namespace {
CatalogProvider* g_catalog = nullptr;
}

CatalogProvider::CatalogProvider(Loader loader, QObject* parent)
    : CourseListEntry(parent), _loader(std::move(loader)) {}

CatalogProvider* CatalogProvider::instance() {
    if (!g_catalog)
        g_catalog = new CatalogProvider(nullptr, QCoreApplication::instance());
    return g_catalog;
}

void CatalogProvider::setInstance(CatalogProvider* provider) {
    // After null, the next instance call makes a new, empty entry.
    g_catalog = provider;
}

QCoro::Task<> CatalogProvider::build(quint64 generation) {
    return runLoad(generation, [this]() -> QCoro::Task<CachedListResult> {
        if (_loader)
            return _loader();
        // Looked up at each load, not at construction. The throw below happens inside load, so
        // runLoad turns it into an ordinary failure.
        Providers* providers = Providers::current();
        if (!providers)
            throw Failure(QStringLiteral("No provider container"));
        return providers->repositoryProvider()->catalogCached();
    });
}

} // namespace lms
