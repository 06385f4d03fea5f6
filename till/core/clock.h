#pragma once
// Time as the till sees it, injectable so that tests set "now" and run long timers fast.

#include "ui_kit/core/timer_factory.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>

#include <chrono>

namespace tolvu {

// Now and today (local time), for countdowns, due times and "today".
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const;
    QDate today() const { return now().date(); }

    static const Clock &system();
};

// The till's timers and waits come from the shared factory.
using kaldro::ScaledTimerFactory;
using kaldro::TimerFactory;

}  // namespace tolvu
