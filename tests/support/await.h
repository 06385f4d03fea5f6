#pragma once
// Runs a QCoro task to completion in a test: spins a local event loop until the task
// ends or the time bound passes, then gives its result or rethrows its exception.
// (QCoro::waitFor in 0.8 hangs when the task throws.)

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tolvu::test {

struct TaskTimedOut : std::runtime_error {
    TaskTimedOut() : std::runtime_error("task did not finish in time") {}
};

namespace detail {
template <typename T>
struct AwaitState {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) state->loop->quit();
}
}  // namespace detail

template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto state = std::make_shared<detail::AwaitState<T>>();
    auto runner = detail::capture<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
        state->loop = &loop;
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done) throw TaskTimedOut();
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// The failure of type E that the task ends with; nothing when it succeeds. Other failures pass.
template <typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace tolvu::test
