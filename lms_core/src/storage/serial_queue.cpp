/*
 * Hands out one turn at a time: enter() suspends while the queue is taken, and releasing or
 * destroying the Turn wakes the longest waiting coroutine. Turns and waiters hold a plain pointer
 * to the queue, so it must outlive them.
 */
#include "storage/serial_queue.h"

#include <QCoreApplication>
#include <QTimer>

namespace lms {

SerialQueue::Turn& SerialQueue::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        release();
        _queue = other._queue;
        other._queue = nullptr;
    }
    return *this;
}

void SerialQueue::Turn::release() {
    // The pointer is cleared before the call, so a second release, or the destructor after an
    // explicit one, does nothing.
    if (_queue) {
        SerialQueue* q = _queue;
        _queue = nullptr;
        q->releaseTurn();
    }
}

struct SerialQueue::Awaiter {
    SerialQueue* queue;
    bool await_ready() const noexcept { return !queue->_busy && queue->_waiting.empty(); }
    void await_suspend(std::coroutine_handle<> h) { queue->_waiting.push_back(h); }
    void await_resume() noexcept { queue->_busy = true; }
};

QCoro::Task<SerialQueue::Turn> SerialQueue::enter() {
    co_await Awaiter{this};
    co_return Turn(this);
}

void SerialQueue::releaseTurn() {
    _busy = false;
    if (_waiting.empty())
        return;
    // The next step starts from the event loop, not inside the one ending.
    const std::coroutine_handle<> next = _waiting.front();
    _waiting.pop_front();
    // Set again before the waiter runs, so a newcomer arriving before the timer fires has to line
    // up behind it.
    _busy = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [next] { next.resume(); });
}

} // namespace lms
