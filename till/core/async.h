#pragma once
// Async building blocks on QCoro tasks (all on the UI event loop):
// - Completion<T>: one outcome (value or exception) that many coroutines await;
// - SerialQueue: runs operations one after another, in the order they were asked for;
// - fireAndForget: starts a task nobody awaits and drops whatever it throws;
// - onWorker: runs a dear computation (reading a big reply) on a pool thread and goes on, with its
//   result, back on the UI event loop.
//
// GCC 12 destroys twice a temporary lambda, braced aggregate or ?: result made inside a co_await
// expression (ASan does not see it; valgrind does). Name such values before the co_await.

#include <QCoro/QCoroTask>
#include <QObject>

#include <coroutine>
#include <deque>
#include <functional>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace tolvu {

// A shared outcome: complete it once, await it from anywhere, before or after it completes.
// Copies share one state. Awaiters resume in the order they started waiting, each with its own
// copy of the value (or the same exception). The first outcome wins; later ones are ignored.
template <typename T = void>
class Completion {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done() const { return value.has_value() || error; }
        void resumeWaiters() {
            const auto waiting = std::move(waiters);
            waiters.clear();
            for (const auto handle : waiting) handle.resume();
        }
    };

    // Awaiters hold plain pointers (the awaiting frame owns the state), so that the double
    // destruction of the awaiter temporary (see above) is harmless.
    struct Awaiter {
        State *state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

public:
    Completion() : state_(std::make_shared<State>()) {}

    // A completion that takes the outcome of `task` when it ends.
    static Completion run(QCoro::Task<T> task) {
        Completion completion;
        settle(std::move(task), completion);
        return completion;
    }

    // Takes the outcome of `task` when it ends: for a completion that must be in place before
    // its task starts (the task may end before it first waits).
    void follow(QCoro::Task<T> task) const { settle(std::move(task), *this); }

    bool isDone() const { return state_->done(); }

    void complete(Stored value) requires(!std::is_void_v<T>) {
        if (state_->done()) return;
        state_->value.emplace(std::move(value));
        state_->resumeWaiters();
    }
    void complete() requires std::is_void_v<T> {
        if (state_->done()) return;
        state_->value.emplace();
        state_->resumeWaiters();
    }
    void fail(std::exception_ptr error) {
        if (state_->done() || !error) return;
        state_->error = std::move(error);
        state_->resumeWaiters();
    }

    // Gives the value (a copy) or rethrows the exception, once there is an outcome.
    QCoro::Task<T> wait() const { return waitOn(state_); }

private:
    static QCoro::Task<T> waitOn(std::shared_ptr<State> state) {
        co_await Awaiter{state.get()};
        if (state->error) std::rethrow_exception(state->error);
        // a fresh copy for each awaiter (QCoro would move out of an lvalue handed to co_return)
        if constexpr (!std::is_void_v<T>) co_return Stored(*state->value);
    }

    static QCoro::Task<void> settle(QCoro::Task<T> task, Completion completion) {
        std::optional<Stored> value;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value.emplace();
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            completion.fail(error);
        } else if constexpr (std::is_void_v<T>) {
            completion.complete();
        } else {
            completion.complete(std::move(*value));
        }
    }

    std::shared_ptr<State> state_;
};

// Operations that must not overlap take turns: each starts once every earlier one has ended,
// in the order they asked. A failed operation ends its turn like any other. A closed queue (its
// owner is going away) starts nothing more: whoever waits fails with a StateError from the event
// loop, whoever asks later at once, instead of running on an owner that is gone.
class SerialQueue {
    struct State {
        bool busy = false;
        bool closed = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

public:
    // Holding a Turn means it is your go; the next in line starts (from the event loop) once it
    // is destroyed or released.
    class Turn {
    public:
        Turn(Turn &&other) noexcept : state_(std::move(other.state_)) {}
        Turn &operator=(Turn &&other) noexcept;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn() { release(); }
        void release();

    private:
        friend class SerialQueue;
        explicit Turn(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    SerialQueue() : state_(std::make_shared<State>()) {}
    // Turns still held or waiting share the state: the queue closes so none of them goes on.
    ~SerialQueue() { close(); }
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    // Waits for this caller's turn.
    QCoro::Task<Turn> acquire() { return acquireOn(state_); }

    // Runs make() (which gives a QCoro::Task) in its turn. The closure is kept until the task
    // ends: capture by value.
    template <typename Make>
    auto run(Make make) -> decltype(make()) {
        return runOn(state_, std::move(make));
    }

    bool isBusy() const { return state_->busy; }
    bool isClosed() const { return state_->closed; }
    void close();

private:
    struct Awaiter {
        State *state;  // plain, as in Completion
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const;
    };

    static QCoro::Task<Turn> acquireOn(std::shared_ptr<State> state);

    template <typename Make>
    static auto runOn(std::shared_ptr<State> state, Make make) -> decltype(make()) {
        Turn turn = co_await acquireOn(state);
        if constexpr (std::is_void_v<typename decltype(make())::value_type>) {
            co_await make();
        } else {
            co_return co_await make();
        }
    }

    std::shared_ptr<State> state_;
};

// Resumes the awaiting coroutine from the event loop, after what is already queued there (a
// repaint, other taps). `context` going away first cancels the resumption.
struct NextTurn {
    QObject *context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const;
    void await_resume() const noexcept {}
};

namespace detail {
template <typename T>
QCoro::Task<void> dropOutcome(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        // started and not awaited: nobody is left to tell
    }
}
}  // namespace detail

namespace detail {
void startOnWorker(std::function<void()> work);
void workerLeft();
void workerBack();
void backOnUiThread(std::function<void()> then);
}  // namespace detail

// Runs work() on a pool thread; the awaiting coroutine resumes from the UI event loop with its
// result, or with what it threw. work must own what it reads (capture by value) and share
// nothing the UI thread changes meanwhile; its result crosses over by move.
template <typename Work>
auto onWorker(Work work) -> QCoro::Task<std::invoke_result_t<Work &>> {
    using R = std::invoke_result_t<Work &>;
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    struct Outcome {
        std::optional<Stored> value;
        std::exception_ptr error;
    };
    Completion<R> done;
    detail::workerLeft();
    detail::startOnWorker([work = std::move(work), done]() mutable {
        auto outcome = std::make_shared<Outcome>();
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                outcome->value.emplace();
            } else {
                outcome->value.emplace(work());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // the completion is touched on the UI thread only
        detail::backOnUiThread([done = std::move(done), outcome]() mutable {
            if (outcome->error) {
                done.fail(outcome->error);
            } else if constexpr (std::is_void_v<R>) {
                done.complete();
            } else {
                done.complete(std::move(*outcome->value));
            }
            detail::workerBack();
        });
    });
    co_return co_await done.wait();
}

// Computations sent to a pool thread whose awaiting coroutine has not gone on yet (tests let
// them all come back before they tear a till down).
int workersAway();

// Lets a started task run on without anyone awaiting it; whatever it throws is dropped.
template <typename T>
void fireAndForget(QCoro::Task<T> task) {
    detail::dropOutcome(std::move(task));
}

}  // namespace tolvu
