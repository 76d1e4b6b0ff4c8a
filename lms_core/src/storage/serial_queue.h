#pragma once

#include <QCoroTask>

#include <coroutine>
#include <deque>

namespace lms {

// Runs asynchronous steps strictly one after another, in arrival order:
//   auto turn = co_await queue.enter();   // released when `turn` goes away
// Single-threaded (the event loop); no locks.
class SerialQueue {
public:
    class Turn {
    public:
        Turn() = default;
        explicit Turn(SerialQueue* queue) : _queue(queue) {}
        Turn(Turn&& other) noexcept : _queue(other._queue) { other._queue = nullptr; }
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { release(); }
        void release();

    private:
        SerialQueue* _queue = nullptr;
    };

    SerialQueue() = default;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QCoro::Task<Turn> enter();
    bool busy() const { return _busy; }

private:
    struct Awaiter;
    void releaseTurn();

    bool _busy = false;
    std::deque<std::coroutine_handle<>> _waiting;
};

} // namespace lms
