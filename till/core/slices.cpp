#include "till/core/slices.h"

#include <QThread>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvu {

namespace {
thread_local bool inSlice = false;
}  // namespace

int sliceCount(std::size_t bytes, qsizetype items) {
    if (inSlice) return 1;
    constexpr std::size_t kBytesPerSlice = std::size_t(256) << 10;
    constexpr std::size_t kSlicesMax = 4;
    static const int processors = std::max(1, QThread::idealThreadCount());
    const auto bySize = qsizetype(std::min(bytes / kBytesPerSlice, kSlicesMax));
    return int(std::max<qsizetype>(1, std::min({bySize, items, qsizetype(processors)})));
}

void runSlices(int slices, const std::function<void(int)> &slice) {
    if (inSlice || slices <= 1) {
        for (int s = 0; s < slices; ++s) slice(s);
        return;
    }
    std::vector<std::thread> threads;
    std::vector<int> here{0};  // the slices this thread runs: the first, and any no thread took
    threads.reserve(std::size_t(slices - 1));
    for (int s = 1; s < slices; ++s) {
        try {
            threads.emplace_back([&slice, s] {
                inSlice = true;
                slice(s);
            });
        } catch (const std::system_error &) {
            here.push_back(s);  // no thread to be had
        }
    }
    inSlice = true;
    for (const int s : here) slice(s);
    inSlice = false;
    for (std::thread &thread : threads) thread.join();
}

void runUnsliced(const std::function<void()> &work) {
    struct Restore {
        bool was = inSlice;
        ~Restore() { inSlice = was; }
    } restore;
    inSlice = true;
    work();
}

}  // namespace tolvu
