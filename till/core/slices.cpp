#include "till/core/slices.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tolvu {

namespace {
thread_local bool inSlice = false;

int processors() {
    static const int count = std::max(1, QThread::idealThreadCount());
    return count;
}

// One runPieces call: its workers take the pieces one after another, each piece once, the caller
// among them. Taking a worker's first piece and counting the worker as running are one step, so
// that the caller, once every piece is taken, waits for exactly the workers still at theirs.
struct Call {
    const std::function<void(int, int)> *piece = nullptr;
    int pieces = 0;
    std::mutex lock;
    std::condition_variable done;
    int next = 0;
    int running = 0;  // helpers that took a piece and have not finished

    // The worker's share: pieces until none is left.
    void work(int worker, bool helper) {
        {
            const std::lock_guard hold(lock);
            if (next == pieces) return;  // nothing left: `piece` may be gone already
            if (helper) ++running;
        }
        for (;;) {
            int p;
            {
                const std::lock_guard hold(lock);
                if (next == pieces) break;
                p = next++;
            }
            (*piece)(p, worker);
        }
        if (helper) {
            const std::lock_guard hold(lock);
            if (--running == 0) done.notify_all();
        }
    }
};

// Threads kept for slices: a new thread for every slice costs its start, a cold cache and an
// empty allocator cache each time, and a read is cut into slices at every refresh. Never
// destroyed: a helper may still be waiting while the process ends. A helper never waits for
// other work (inside a slice nothing is cut again), and the caller takes whatever pieces no
// helper took, so a busy pool only makes a call slower, never stuck.
class Helpers {
public:
    static Helpers &get() {
        static auto *helpers = new Helpers;
        return *helpers;
    }

    // Offers a worker's share of `call` to the helpers; false when no helper thread can be had.
    bool offer(const std::shared_ptr<Call> &call, int worker) {
        {
            const std::lock_guard hold(lock_);
            if (!startOne()) return false;
            work_.push_back({call, worker});
            queued_.store(work_.size(), std::memory_order_relaxed);
            // a helper still looking for work takes it without being woken
            if (work_.size() <= looking_) return true;
        }
        ready_.notify_one();
        return true;
    }

private:
    struct Job {
        std::shared_ptr<Call> call;
        int worker;
    };

    // A helper for each job waiting, up to the processor's threads (the lock is held).
    bool startOne() {
        const auto wanted = std::size_t(std::max(1, processors() - 1));
        if (idle_ > work_.size() || started_ >= wanted) return started_ > 0;
        try {
            std::thread([this] { serve(); }).detach();
            ++started_;
        } catch (const std::system_error &) {
            // the helpers there are will do
        }
        return started_ > 0;
    }

    void serve() {
        inSlice = true;
        std::unique_lock hold(lock_);
        bool worked = false;
        for (;;) {
            ++idle_;
            if (worked && work_.empty()) lookAWhile(hold);
            ready_.wait(hold, [this] { return !work_.empty(); });
            --idle_;
            Job job = std::move(work_.front());
            work_.pop_front();
            queued_.store(work_.size(), std::memory_order_relaxed);
            worked = true;
            hold.unlock();
            job.call->work(job.worker, true);
            job = {};
            hold.lock();
        }
    }

    // A read comes as a few calls one after the other (a big text's parse, then its reading): a
    // helper just done looks for the next share a little while before it sleeps, as waking a
    // sleeping thread costs the caller more than that (and far more on a busy machine). The lock
    // is held on entry and on return; a share offered meanwhile is then still there to take.
    void lookAWhile(std::unique_lock<std::mutex> &hold) {
        constexpr auto kLookFor = std::chrono::microseconds(250);
        ++looking_;
        hold.unlock();
        const auto until = std::chrono::steady_clock::now() + kLookFor;
        while (queued_.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::this_thread::yield();
#endif
        }
        hold.lock();
        --looking_;
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Job> work_;
    std::atomic<std::size_t> queued_{0};  // work_.size(), for the helpers looking without the lock
    std::size_t looking_ = 0;
    std::size_t started_ = 0;
    std::size_t idle_ = 0;
};
// The thread of runLater and what waits for it. Never destroyed: it may be at its work while the
// process ends (an exit handler waits for that work first).
class Later {
public:
    static Later &get() {
        static auto *later = new Later;
        return *later;
    }

    bool hand(std::function<void()> &work) {
        {
            const std::lock_guard hold(lock_);
            if (!start() || waiting_.size() >= kWaitingMax) return false;
            waiting_.push_back(std::move(work));
            ++pending_;
        }
        ready_.notify_one();
        return true;
    }

    void wait() {
        std::unique_lock hold(lock_);
        done_.wait(hold, [this] { return pending_ == 0; });
    }

private:
    static constexpr std::size_t kWaitingMax = 2;

    bool start() {
        if (started_) return true;
        try {
            std::thread([this] { serve(); }).detach();
        } catch (const std::system_error &) {
            return false;
        }
        started_ = true;
        std::atexit([] { Later::get().wait(); });
        return true;
    }

    void serve() {
        inSlice = true;
        std::unique_lock hold(lock_);
        for (;;) {
            ready_.wait(hold, [this] { return !waiting_.empty(); });
            std::function<void()> work = std::move(waiting_.front());
            waiting_.pop_front();
            hold.unlock();
            work();
            work = nullptr;  // what it held goes here too
            hold.lock();
            if (--pending_ == 0) done_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_, done_;
    std::deque<std::function<void()>> waiting_;
    std::size_t pending_ = 0;  // waiting or at work
    bool started_ = false;
};
}  // namespace

void runLater(std::function<void()> work) {
    if (!Later::get().hand(work)) work();
}

void waitForLater() { Later::get().wait(); }

int sliceCount(std::size_t bytes, qsizetype items) {
    if (inSlice) return 1;
    constexpr std::size_t kBytesPerSlice = std::size_t(256) << 10;
    constexpr std::size_t kSlicesMax = 4;
    const auto bySize = qsizetype(std::min(bytes / kBytesPerSlice, kSlicesMax));
    return int(std::max<qsizetype>(1, std::min({bySize, items, qsizetype(processors())})));
}

void runPieces(int pieces, int workers, const std::function<void(int, int)> &piece) {
    if (inSlice || workers <= 1 || pieces <= 1) {
        for (int p = 0; p < pieces; ++p) piece(p, 0);
        return;
    }
    auto call = std::make_shared<Call>();
    call->piece = &piece;
    call->pieces = pieces;
    for (int w = 1; w < std::min(workers, pieces); ++w) {
        if (!Helpers::get().offer(call, w)) break;  // no thread to be had: the rest run here
    }
    inSlice = true;
    call->work(0, false);
    inSlice = false;
    // a job still queued finds nothing left and never calls `piece`
    std::unique_lock hold(call->lock);
    call->done.wait(hold, [&] { return call->running == 0; });
}

void runSlices(int slices, const std::function<void(int)> &slice) {
    runPieces(slices, slices, [&slice](int s, int) { slice(s); });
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
