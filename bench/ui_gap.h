#pragma once
// The longest the UI thread goes without a 1 ms timer tick while something runs on it.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tolvu::bench {

class UiGapMeter {
public:
    UiGapMeter() {
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, double(sinceTick_.nsecsElapsed()) / 1e6);
            sinceTick_.restart();
        });
    }
    void start() {
        longest_ = 0;
        sinceTick_.start();
        ticker_.start();
    }
    // The longest gap since start(), in milliseconds.
    double stop() {
        ticker_.stop();
        return longest_;
    }

private:
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    double longest_ = 0;
};

}  // namespace tolvu::bench
