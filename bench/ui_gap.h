#pragma once
// The longest the UI thread goes without a 1 ms timer tick between start() and stop(): how long
// the cashier would see the till stand still.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tolvu::bench {

class UiGapMeter {
public:
    UiGapMeter() {
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        longest_ = 0;
        sinceTick_.start();
        ticker_.start();
    }
    // The longest gap since start(), counting the one up to now, in milliseconds.
    double stop() {
        tick();
        ticker_.stop();
        return longest_;
    }

private:
    void tick() {
        longest_ = std::max(longest_, double(sinceTick_.nsecsElapsed()) / 1e6);
        sinceTick_.restart();
    }
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    double longest_ = 0;
};

}  // namespace tolvu::bench
