#pragma once
// The attempt id of one money operation of a dialog. While the server may have done the last
// send (no answer, a time-out, a 5xx, 408, 429) the id stays, so the repeat is the same
// operation under the same key; a refusal, a recorded operation or a success ends it, and so
// does a change of what the operation carries: the next send is then a new operation.

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tolvu {

// Whether the server may have done an operation whose send ended with this failure.
bool outcomeUnknown(const std::exception_ptr &failure);
// The server's words when it refused for want of a reason: "VALIDATION_FAILED" naming the
// field "reason"; nothing for any other failure.
std::optional<QString> reasonAsked(const std::exception_ptr &failure);

class MoneyAttempt {
public:
    MoneyAttempt();

    // The id to send under, for what this send carries (any stable text of the body).
    QString idFor(const QString &body);
    // The send ended: with nothing (done) or its failure.
    void ended(const std::exception_ptr &failure);
    // The id the next send of the same body would use.
    QString current() const { return id_; }

    // Runs a send and tells the attempt how it ended; the result or the failure passes through.
    template <typename T>
    static QCoro::Task<T> track(std::shared_ptr<MoneyAttempt> attempt, QCoro::Task<T> send);

private:
    void renew();
    QString id_;
    std::optional<QString> sent_;  // what went under id_, while its outcome is unknown
};

template <typename T>
QCoro::Task<T> MoneyAttempt::track(std::shared_ptr<MoneyAttempt> attempt, QCoro::Task<T> send) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(send);
        } catch (...) {
            failure = std::current_exception();
        }
        attempt->ended(failure);
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await std::move(send));
        } catch (...) {
            failure = std::current_exception();
        }
        attempt->ended(failure);
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

}  // namespace tolvu
