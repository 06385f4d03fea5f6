// The print queue with 200 jobs (the most the till asks for), the server on a thread of its own:
// the page opened to its first frame with tiles, and its reload (as the 10 s timer runs it) to
// the frame with the new states; each beside the same page with 10 jobs, measured in turn.
// Budget: the first frame within 50 ms and no UI-thread stall over 16 ms, at the worst.

#include "bench/first_frame.h"
#include "tests/support/branch_till.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/printing/print_jobs.h"
#include "till/ui/printing/print_queue_screen.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace tolvu;

namespace {

constexpr int kJobs = 200;
constexpr int kBaseline = 10;
constexpr double kFirstFrameMs = 50;
constexpr double kStallMs = 16;

// The order counts: a round moves each job one place along, and shows() needs places 0 and 1 to
// differ.
const char *const kStatuses[] = {"PENDING", "CLAIMED", "SUCCEEDED", "FAILED", "CANCELLED"};

// Job i takes status (i + round) % 5, so the two rounds differ in every tile: j0 is PENDING in
// round 0 and CLAIMED in round 1. The times run a minute apart: i = 199 gives hour 3 and minute
// 19, so T03:19, and the % 10 keeps the hour to the one digit there is room for.
QByteArray jobsAnswer(int count, int round) {
    QJsonArray jobs;
    for (int i = 0; i < count; ++i)
        jobs.append(QJsonObject{{"id", QStringLiteral("j%1").arg(i)},
                                {"printerId", "p1"},
                                {"printerName", i % 2 ? "Кухня" : "Касса"},
                                {"document", i % 3 ? "KITCHEN" : "RECEIPT"},
                                {"status", kStatuses[(i + round) % 5]},
                                {"attempts", i % 4},
                                {"maxAttempts", 5},
                                {"source", "AUTO"},
                                {"reprintNo", 0},
                                {"orderNumber", 100 + i},
                                {"lastError", i % 5 == 3 ? "PAPER_OUT" : ""},
                                {"createdAt", QStringLiteral("2026-12-21T0%1:%2:00Z").arg(i / 60 % 10).arg(i % 60, 2, 10, QLatin1Char('0'))}});
    return QJsonDocument(QJsonObject{{"items", jobs}}).toJson(QJsonDocument::Compact);
}

// One signed-in till, its server and a shown window for the pages a benchmark opens. The UI thread
// chooses the answer through count and round, and the server's thread reads them when a request
// comes, so both are set before a page asks.
struct Queue {
    Queue() {
        till.signIn();
        till.core.onHandler("GET", test::BranchTill::at("/print-jobs"), [this](const test::RecordedRequest &) {
            return test::FakeResponse::json(200, answers[count.load()][round.load() % 2]);
        });
        // All four answers are made before the server's thread starts: building them stays out of
        // the times, and the handler's lookup finds its key instead of adding to the map from
        // another thread. A new count must be added here too.
        for (int n : {kJobs, kBaseline})
            for (int r : {0, 1}) answers[n][r] = jobsAnswer(n, r);
        test::testTheme(&window);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(1280, 800);
        window.show();
        served = till.core.serveOnOwnThread();
    }
    // The handler reads this object's members, so serving ends before they are destroyed.
    ~Queue() { served.reset(); }
    JobList *list() const { return screen ? screen->findChild<JobList *>(QStringLiteral("printJobs")) : nullptr; }
    // j0 is in both sizes, so it alone tells the rounds apart: PENDING in even ones, CLAIMED in
    // odd ones. The size check turns away a list of 10 when 200 are asked for. With no page, list
    // or tile yet the answer is false, so it can be polled from the start.
    bool shows(int round) const {
        JobList *l = list();
        JobTile *tile = l ? l->tile(QStringLiteral("j0")) : nullptr;
        return tile && tile->isVisible() && screen->jobs() && screen->jobs()->size() == count.load() &&
               tile->job().status == QLatin1StringView(kStatuses[round % 2 ? 1 : 0]);
    }

    test::BranchTill till{1};
    std::map<int, QByteArray[2]> answers;
    std::atomic<int> count{kJobs};
    std::atomic<int> round{0};
    // Declared after till, so a page left in it is destroyed while the controller it was given
    // still lives.
    bench::FrameWindow window;
    PrintQueueScreen *screen = nullptr;
    std::unique_ptr<test::FakeCore::OwnThread> served;
};

// Opening: from the page made to its first frame with tiles, the 200 and the 10 in turn.
void BM_QueueOpened(benchmark::State &state) {
    Queue q;
    std::vector<double> first[2], stalls[2];
    int made = 0;
    for (auto _ : state) {
        // Taking turns within an iteration lets a slow spell of the machine fall on both sizes
        // alike. Index 0 is the 200 jobs and 1 the 10, the order reportFrames gets them in.
        for (int which : {0, 1}) {
            q.count = which ? kBaseline : kJobs;
            q.round = 0;
            const bench::Frames f = bench::timeFrames(
                q.window,
                [&] {
                    q.screen = new PrintQueueScreen(q.till.controller->print(), *q.till.controller);
                    q.window.layout()->addWidget(q.screen);
                },
                [&] { return q.shows(0); }, [&] { return q.shows(0); });
            if (!f.ok()) state.SkipWithError("the queue was not shown");
            first[which].push_back(f.firstMs);
            stalls[which].push_back(f.stallMs);
            if (!which) made = q.list()->madeCount();
            // Deleting the page takes it out of the layout, and the events left over run here,
            // outside the next measurement.
            delete q.screen;
            q.screen = nullptr;
            QCoreApplication::processEvents();
        }
    }
    state.counters["tiles_made"] = made;
    bench::reportFrames(state, "print queue opened", kJobs, kBaseline, first, stalls, kFirstFrameMs, kStallMs);
}

// Reloading: from the load asked to the frame with the jobs' new states.
void BM_QueueReloaded(benchmark::State &state) {
    Queue q;
    std::vector<double> first[2], stalls[2];
    PrintQueueScreen *screens[2] = {nullptr, nullptr};
    for (auto _ : state) {
        for (int which : {0, 1}) {
            q.count = which ? kBaseline : kJobs;
            if (!screens[which]) {
                q.round = 0;
                screens[which] = new PrintQueueScreen(q.till.controller->print(), *q.till.controller);
                q.window.layout()->addWidget(screens[which]);
            }
            q.screen = screens[which];
            q.screen->show();
            if (screens[1 - which]) screens[1 - which]->hide();
            // Untimed: the page must show the current round before a change from it can be
            // measured. The round is shared, so a kept page may be behind: once the 200 jobs go
            // from round 1 to 2, the page of 10 may still show round 1's CLAIMED.
            if (!QTest::qWaitFor([&] { return q.shows(q.round); }, 20000)) state.SkipWithError("the queue was not shown");
            // The round moves before the load is asked, so the reply carries the new states and
            // j0's flip marks the frame waited for.
            const int next = q.round + 1;
            q.round = next;
            const bench::Frames f = bench::timeFrames(
                q.window, [&] { fireAndForget(q.screen->load()); }, [&] { return q.shows(next); },
                [&] { return q.shows(next); });
            if (!f.ok()) state.SkipWithError("the reload was not shown");
            first[which].push_back(f.firstMs);
            stalls[which].push_back(f.stallMs);
        }
    }
    for (PrintQueueScreen *s : screens) delete s;
    bench::reportFrames(state, "print queue reloaded", kJobs, kBaseline, first, stalls, kFirstFrameMs, kStallMs);
}

}  // namespace

BENCHMARK(BM_QueueOpened)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QueueReloaded)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv) { return tolvu::bench::runScreenBenchmarks(argc, argv); }
