#include "tests/fuzz/fuzz_report.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

// Present when a sanitizer runtime is linked in: called before it ends the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace tolvu::fuzz {

namespace {

// never destroyed: the watching thread may still look at them while the process ends
std::mutex &guard = *new std::mutex;
QByteArray &report = *new QByteArray;  // the current input's line, ready to be written
std::uint64_t generation = 0;
std::atomic<bool> reported{false};

void writeReport() {
    if (reported.exchange(true)) return;
    // no lock: the main thread may be the one that stopped inside it
    const QByteArray &line = report;
    if (line.isEmpty()) return;
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.constData(), std::size_t(line.size()));
}

void onSignal(int signal) {
    writeReport();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

QByteArray describeInput(const char *reader, std::uint64_t seed, const QByteArray &input) {
    return QByteArray("\nfuzzed reader ") + reader + " input seed 0x" + QByteArray::number(qulonglong(seed), 16) +
           " (" + QByteArray::number(input.size()) + " bytes)\n  replay: TOLVU_FUZZ_READER=" + reader +
           " TOLVU_FUZZ_INPUT=" + input.toBase64() + "\n";
}

void setCurrentInput(const char *reader, std::uint64_t seed, const QByteArray &input) {
    const std::lock_guard lock(guard);
    report = describeInput(reader, seed, input);
    ++generation;
}

void clearCurrentInput() {
    const std::lock_guard lock(guard);
    report.clear();
    ++generation;
}

void watchInputs(int stallSeconds) {
    static std::once_flag once;
    std::call_once(once, [stallSeconds] {
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, onSignal);
        if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(writeReport);
        // a hang is ctest's to end; this only says which input it was
        std::thread([stallSeconds] {
            std::uint64_t seen = ~0ull;
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(stallSeconds));
                const std::lock_guard lock(guard);
                if (generation == seen && !report.isEmpty()) {
                    std::fprintf(stderr, "\nan input has been read for %d s:%s", stallSeconds, report.constData());
                    std::fflush(stderr);
                }
                seen = generation;
            }
        }).detach();
    });
}

}  // namespace tolvu::fuzz
