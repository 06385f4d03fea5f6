#pragma once
// The longest the UI thread goes without a 1 ms timer tick between start() and stop(): how long
// the cashier would see the till stand still.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class UiGapWatch {
public:
    UiGapWatch() {
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        longest_ = 0;
        since_.start();
        ticker_.start();
    }
    // The longest gap, counting the one up to now.
    double stop() {
        tick();
        ticker_.stop();
        return longest_;
    }

private:
    void tick() {
        longest_ = std::max(longest_, double(since_.nsecsElapsed()) / 1e6);
        since_.restart();
    }
    QTimer ticker_;
    QElapsedTimer since_;
    double longest_ = 0;
};
