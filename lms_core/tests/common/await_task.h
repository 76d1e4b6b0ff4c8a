/*
 * Lets a plain test function get a coroutine's value or exception as if from an ordinary call.
 * awaitTask keeps the state on its own stack and passes drive a pointer to it. drive awaits the
 * task, stores the outcome and stops the nested loop.
 */
#pragma once

// Runs a coroutine to its end in a nested event loop, rethrowing its failure.
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

namespace lms::test {

namespace detail {

template <typename T> struct AwaitState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, AwaitState<T>* state) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

} // namespace detail

template <typename T> auto awaitTask(QCoro::Task<T> task, int timeoutMs = 60000) {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    detail::AwaitState<Stored> state;
    if constexpr (std::is_void_v<T>) {
        // std::optional cannot hold void, so a void task is wrapped into one that yields true.
        auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        };
        detail::drive<bool>(wrap(std::move(task)), &state);
    } else {
        detail::drive<T>(std::move(task), &state);
    }
    // QCoro tasks start at once, so this one may already be finished. The quit() in drive then
    // came before exec() and had no effect, and entering the loop would sit out the whole timeout.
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
