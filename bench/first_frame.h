#pragma once
// What a person sees of a screen opening or reloading: the time from the start to the first
// frame painted with its content, and the longest the UI thread stood still until the frame that
// shows everything it was waiting for. Frames are the window's own paints (the update request a
// window system would answer), so the figure counts layout and painting, not only the build.
// No sleeps: the wait is the event loop itself.

#include "bench/ui_gap.h"
#include "ui_kit/theme/fonts.h"

#include <QApplication>

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tolvu::bench {

// A top-level window that reports each frame it has painted.
class FrameWindow : public QWidget {
public:
    std::function<void()> painted;

protected:
    bool event(QEvent *event) override {
        const bool frame = event->type() == QEvent::UpdateRequest;
        const bool handled = QWidget::event(event);
        if (frame && painted) painted();
        return handled;
    }
};

struct Frames {
    double firstMs = -1;   // to the first frame with content
    double doneMs = -1;    // to the frame with everything
    double stallMs = 0;    // the longest the UI thread went without a 1 ms tick until then
    bool ok() const { return firstMs >= 0 && doneMs >= 0; }
};

// Runs start(), then the event loop until a frame painted while done() holds (at most 20 s);
// content() marks the first frame.
inline Frames timeFrames(FrameWindow &window, const std::function<void()> &start, const std::function<bool()> &content,
                         const std::function<bool()> &done) {
    Frames frames;
    UiGapMeter gap;
    QElapsedTimer clock;
    QEventLoop loop;
    window.painted = [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (frames.firstMs < 0 && content()) frames.firstMs = now;
        if (frames.firstMs >= 0 && done()) {
            frames.doneMs = now;
            loop.quit();
        }
    };
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    gap.start();
    clock.start();
    start();
    // start() may have run the event loop itself, up to the very frame
    if (frames.doneMs < 0) loop.exec();
    frames.stallMs = gap.stop();
    window.painted = {};
    return frames;
}

// Runs the event loop until ready() holds (checked every millisecond, at most 20 s), for what a
// measurement waits on outside its timing.
inline bool runUntil(const std::function<bool()> &ready) {
    if (ready()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (ready()) loop.quit();
    });
    check.start(1);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return ready();
}

// The median and worst of a series of figures.
struct Spread {
    double median = 0;
    double worst = 0;
};
inline Spread spread(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// One line per figure: the list of `count` beside the baseline's (the same screen with a short
// list, measured in turn with it), and the budget.
inline void printPair(const char *what, int count, int baseCount, const std::vector<double> &big,
                      const std::vector<double> &base, double budget) {
    const Spread b = spread(big), s = spread(base);
    std::printf("%s: %d items median %.1f ms, worst %.1f ms; baseline %d items median %.1f ms, worst %.1f ms; "
                "budget %.0f ms at the worst\n",
                what, count, b.median, b.worst, baseCount, s.median, s.worst, budget);
}

inline bool &overBudget() {
    static bool over = false;
    return over;
}

// An optimised run over budget at its worst fails; a debug build is only shown.
inline void judgeFrames(benchmark::State &state, const std::vector<double> &first, const std::vector<double> &stalls,
                        double firstBudget, double stallBudget) {
#ifdef NDEBUG
    if (spread(first).worst > firstBudget || spread(stalls).worst > stallBudget) {
        overBudget() = true;
        state.SkipWithError("over budget");
    }
#else
    (void)state, (void)first, (void)stalls, (void)firstBudget, (void)stallBudget;
#endif
}

// A screen's figures, the long list's and the baseline's ([0] and [1]): its counters, its two
// lines, and the judgement.
inline void reportFrames(benchmark::State &state, const char *what, int count, int baseCount,
                         const std::vector<double> (&first)[2], const std::vector<double> (&stalls)[2],
                         double firstBudget, double stallBudget) {
    state.counters["first_frame_ms"] = spread(first[0]).median;
    state.counters["worst_stall_ms"] = spread(stalls[0]).worst;
    const std::string frame = std::string(what) + ", to the first frame";
    const std::string stall = std::string(what) + ", longest UI stall";
    printPair(frame.c_str(), count, baseCount, first[0], first[1], firstBudget);
    printPair(stall.c_str(), count, baseCount, stalls[0], stalls[1], stallBudget);
    judgeFrames(state, first[0], stalls[0], firstBudget, stallBudget);
}

// The benchmarks of a screen offscreen, with the kit's fonts; fails when one was over budget.
inline int runScreenBenchmarks(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Almaty");
    QApplication app(argc, argv);
    kaldro::loadKaldroFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return overBudget() ? 1 : 0;
}

}  // namespace tolvu::bench
