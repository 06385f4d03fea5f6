#pragma once
// Makes timers and waits, injectable so that tests run long periods fast. The till uses the
// same factory (tolvu::TimerFactory).

#include <QCoro/QCoroTask>

#include <chrono>

class QObject;
class QTimer;

namespace kaldro {

// A factory may run time faster than the wall clock.
class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    // How long `interval` really lasts under this factory.
    virtual std::chrono::milliseconds real(std::chrono::milliseconds interval) const { return interval; }

    // A timer with the (real) interval set, not started, owned by `parent`.
    QTimer *timer(std::chrono::milliseconds interval, QObject *parent, bool singleShot = false) const;
    // Completes once `interval` has passed.
    QCoro::Task<void> sleep(std::chrono::milliseconds interval) const;

    static const TimerFactory &system();
};

// Every interval divided by `divisor`: with 1000, the 15 s tick lasts 15 ms.
class ScaledTimerFactory : public TimerFactory {
public:
    explicit ScaledTimerFactory(int divisor) : divisor_(divisor > 0 ? divisor : 1) {}
    // Periods asked for from now on are divided by `divisor`.
    void setDivisor(int divisor) { divisor_ = divisor > 0 ? divisor : 1; }
    std::chrono::milliseconds real(std::chrono::milliseconds interval) const override { return interval / divisor_; }

private:
    int divisor_;
};

}  // namespace kaldro
