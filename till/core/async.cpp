#include "till/core/async.h"

#include "till/core/exceptions.h"

#include <atomic>

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

namespace tolvu {

SerialQueue::Turn &SerialQueue::Turn::operator=(Turn &&other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

void SerialQueue::Turn::release() {
    if (!state_) return;
    const auto state = std::move(state_);
    state_.reset();
    if (state->closed) return;
    if (state->waiting.empty()) {
        state->busy = false;
        return;
    }
    // The queue stays busy: the turn passes straight to the next in line. It resumes from the
    // event loop, not from here, since a turn often ends while an exception unwinds.
    const auto next = state->waiting.front();
    state->waiting.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

void SerialQueue::close() {
    if (state_->closed) return;
    state_->closed = true;
    // each waiter fails in its own pass of the event loop, never inside the owner's destructor
    const auto waiting = std::move(state_->waiting);
    state_->waiting.clear();
    for (const auto waiter : waiting) QTimer::singleShot(0, [waiter] { waiter.resume(); });
}

bool SerialQueue::Awaiter::await_ready() const noexcept {
    if (state->closed) return true;
    if (state->busy) return false;
    state->busy = true;
    return true;
}

void SerialQueue::Awaiter::await_suspend(std::coroutine_handle<> waiter) {
    state->waiting.push_back(waiter);
}

void SerialQueue::Awaiter::await_resume() const {
    // also a turn handed on just before the queue closed
    if (state->closed) throw StateError(QStringLiteral("the queue was closed"));
}

void NextTurn::await_suspend(std::coroutine_handle<> waiter) const {
    QTimer::singleShot(0, context, [waiter] { waiter.resume(); });
}

QCoro::Task<SerialQueue::Turn> SerialQueue::acquireOn(std::shared_ptr<State> state) {
    co_await Awaiter{state.get()};
    co_return Turn(state);
}

namespace detail {

namespace {
std::atomic<int> away{0};
}  // namespace

void startOnWorker(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }
void workerLeft() { ++away; }
void workerBack() { --away; }

void backOnUiThread(std::function<void()> then) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(then), Qt::QueuedConnection);
}

}  // namespace detail

int workersAway() { return detail::away.load(); }

}  // namespace tolvu
