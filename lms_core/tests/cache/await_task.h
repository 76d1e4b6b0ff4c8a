/*
 * Bridges coroutines into synchronous tests: a wrapper coroutine stores the task's value or
 * exception in a local state and quits a nested loop, after which the caller returns or rethrows
 * what was stored.
 */
#pragma once

// Runs a coroutine to its end in a nested event loop and rethrows its failure
// (QCoro::waitFor would hang on a throwing task).
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace lms::test {

template <typename T> auto awaitTask(QCoro::Task<T> task, int timeoutMs = 60000) {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
        QEventLoop loop;
    } state;
    // The state is a parameter, not a capture: parameters live in the coroutine frame, while the
    // lambda object is gone after this statement.
    [](QCoro::Task<T> t, State* s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                s->value.emplace(true);
            } else {
                s->value.emplace(co_await std::move(t));
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        s->loop.quit();
    }(std::move(task), &state);
    // QCoro tasks start eagerly, so the work may already be over; a quit() before exec() has no
    // effect, and the loop would then run until the timeout.
    if (!state.done) {
        QTimer::singleShot(timeoutMs, &state.loop, &QEventLoop::quit);
        state.loop.exec();
    }
    if (!state.done)
        throw std::runtime_error("coroutine did not finish in time");
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.value);
}

} // namespace lms::test
