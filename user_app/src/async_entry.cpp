/*
 * Runs the life of one loaded value: when a load starts, which answer counts and what the page
 * sees of it. Each start takes a new generation number and hands it to run(), which reports back
 * through finishValue or finishFailure; a report with an older number is ignored. reset and
 * _dispose also raise the number, which is how they abandon a running load.
 */
#include "async_entry.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/error_texts.h"
#include "api/failure.h"
#include "models/json_readers.h"

namespace lms {

// The exception pointer must not be null: rethrowing a null one is undefined.
QString failureDescription(const std::exception_ptr& failure) {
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
    } catch (const DecodeError&) {
        return QString::fromUtf8(error_texts::kMalformedAnswer);
    } catch (const nlohmann::json::exception&) {
        return QString::fromUtf8(error_texts::kMalformedAnswer);
    } catch (const Failure& e) {
        return e.text();
    } catch (...) {
    }
    // Anything else is in English, for the log; the student gets a sentence.
    return QString::fromUtf8(error_texts::kUnexpected);
}

void AsyncEntryBase::watch() {
    ++_watchers;
    // A page opened over a failed load tries again: otherwise a start without
    // network would leave the page unreachable until something invalidates it.
    if ((_stale || _state == State::Error) && !_computing)
        _start();
}

void AsyncEntryBase::unwatch() {
    if (_watchers == 0)
        return;
    if (--_watchers == 0 && _lifetime == Lifetime::AutoDispose)
        _dispose();
}

void AsyncEntryBase::invalidate() {
    _stale = true;
    // A load already running is overtaken rather than waited for, since it may have read the data
    // before it changed.
    if (_watchers > 0)
        _start();
}

// Unlike _start, this drops the value first and shows no early one, so the page goes back to
// loading.
QCoro::Task<> AsyncEntryBase::reload() {
    _stale = false;
    const quint64 generation = ++_generation;
    dropValue();
    _setError({}, {});
    _setState(State::Loading);
    return run(generation);
}

QCoro::Task<> AsyncEntryBase::refresh() {
    return _start();
}

void AsyncEntryBase::preload() {
    // _start clears _stale, so a watch during this load starts no second one.
    if (_stale && !_computing)
        _start();
}

void AsyncEntryBase::reset() {
    ++_generation;
    // The abandoned run returns without reporting, so the flag is cleared here.
    _setComputing(false);
    dropValue();
    _setError({}, {});
    _setState(State::Loading);
    _stale = true;
    if (_watchers > 0)
        _start();
}

QCoro::Task<> AsyncEntryBase::_start() {
    _stale = false;
    const quint64 generation = ++_generation;
    // Only an error is cleared; a value on screen keeps its Data state while the load runs behind
    // it.
    if (_state == State::Error) {
        _setError({}, {});
        _setState(State::Loading);
    }
    showEarlyValue();
    return run(generation);
}

void AsyncEntryBase::_dispose() {
    ++_generation;
    _stale = true;
    _setComputing(false);
    dropValue();
    _setError({}, {});
    _setState(State::Loading);
}

void AsyncEntryBase::finishValue(quint64 generation) {
    if (!current(generation))
        return;
    _lastFailed = false;
    _setComputing(false);
    _setError({}, {});
    _setState(State::Data);
}

void AsyncEntryBase::finishFailure(quint64 generation, const std::exception_ptr& failure) {
    if (!current(generation))
        return;
    // Recorded before the silent return below, so lastLoadFailed() also tells of a failure the
    // page does not show.
    _lastFailed = true;
    _setComputing(false);
    // A failed load behind a value on screen stays silent.
    if (hasValue())
        return;
    // The text is set before the state, so it is ready when stateChanged announces the error.
    _setError(failureMessage(failure), failureDescription(failure));
    _setState(State::Error);
}

void AsyncEntryBase::valueShown() {
    _setError({}, {});
    _setState(State::Data);
}

void AsyncEntryBase::_setState(State state) {
    if (_state == state)
        return;
    _state = state;
    emit stateChanged();
}

void AsyncEntryBase::_setError(const QString& message, const QString& description) {
    if (_errorMessage == message && _errorDescription == description)
        return;
    _errorMessage = message;
    _errorDescription = description;
    emit errorChanged();
}

void AsyncEntryBase::_setComputing(bool computing) {
    if (_computing == computing)
        return;
    _computing = computing;
    emit computingChanged();
}

} // namespace lms
