// A day of 2,000 till operations, the server on a thread of its own: the till tab from its
// making to the first frame with today's cash movements and to the frame with every column
// loaded, and the drill-down from the tap to the frame with its list (its closing is not timed);
// each beside the same screens over a day of 20, measured in turn. Both read their lists off the
// UI thread and make rows only for what is in view. Budget: the first frame within 50 ms and no
// UI-thread stall over 16 ms, at the worst.

#include "bench/first_frame.h"
#include "tests/support/test_theme.h"
#include "tests/support/till_tab_day.h"
#include "till/state/pos_controller.h"
#include "till/ui/till_desk/till_operations.h"
#include "till/ui/till_desk/till_screen.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace tolvu;

namespace {

constexpr int kOperations = 2000;
constexpr int kBaseline = 20;
constexpr double kFirstFrameMs = 50;
constexpr double kStallMs = 16;

// Owned by each benchmark, so that it goes before the application does.
struct Day {
    explicit Day(int operations) : count(operations) {
        test::TillTabDay day;
        day.operations = operations;
        day.serve(till);
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, {QStringLiteral("order.create"), QStringLiteral("cash.operation")});
        test::testTheme(&window);
        new QVBoxLayout(&window);
        window.resize(1440, 900);
        window.show();
        served = till.core.serveOnOwnThread();
    }
    ~Day() {
        kaldro::RouteStack::of(&window)->closeAll();
        delete screen;
        QCoreApplication::processEvents();
        served.reset();
    }
    void open() {
        screen = new TillScreen(*till.controller);
        window.layout()->addWidget(screen);
    }
    bool movementsShown() const {
        const std::optional<QList<CashOperation>> &ops = screen->state().cashOperations;
        QWidget *row = screen->cashList()->rowAt(2);
        return ops && ops->size() == count && row && row->isVisible();
    }
    bool allShown() const {
        const TillTabState &s = screen->state();
        return movementsShown() && s.dayReport && s.accounts && s.session && s.myCash;
    }
    TillOperationsDialog *drillDown() const { return window.findChild<TillOperationsDialog *>(); }

    test::PosTill till{1};
    bench::FrameWindow window;
    TillScreen *screen = nullptr;
    int count;
    std::unique_ptr<test::FakeCore::OwnThread> served;
};

void BM_TabOpened(benchmark::State &state) {
    const std::unique_ptr<Day> days[2] = {std::make_unique<Day>(kOperations), std::make_unique<Day>(kBaseline)};
    std::vector<double> first[2], stalls[2], done[2];
    int made = 0;
    for (auto _ : state) {
        for (int which : {0, 1}) {
            Day &d = *days[which];
            const bench::Frames f = bench::timeFrames(
                d.window, [&] { d.open(); }, [&] { return d.movementsShown(); }, [&] { return d.allShown(); });
            if (!f.ok()) state.SkipWithError("the tab was not shown");
            first[which].push_back(f.firstMs);
            stalls[which].push_back(f.stallMs);
            done[which].push_back(f.doneMs);
            if (!which) made = d.screen->cashList()->madeCount();
            delete d.screen;
            d.screen = nullptr;
            QCoreApplication::processEvents();
        }
    }
    state.counters["rows_made"] = made;
    bench::printPair("till tab opened, to the frame with every column", kOperations, kBaseline, done[0], done[1],
                     kFirstFrameMs);
    bench::reportFrames(state, "till tab opened", kOperations, kBaseline, first, stalls, kFirstFrameMs, kStallMs);
}

void BM_DrillDownOpened(benchmark::State &state) {
    const std::unique_ptr<Day> days[2] = {std::make_unique<Day>(kOperations), std::make_unique<Day>(kBaseline)};
    std::vector<double> first[2], stalls[2];
    int made = 0;
    for (auto _ : state) {
        for (int which : {0, 1}) {
            Day &d = *days[which];
            if (!d.screen) d.open();
            // the tab as it was first read; only the drill-down's list follows the day
            QWidget *row = nullptr;
            bench::runUntil([&] {
                row = kaldro::findByKey(&d.window, QStringLiteral("sessionTotal-Наличные"));
                return row && d.screen->state().session;
            });
            if (!row) {
                state.SkipWithError("no row to tap");
                return;
            }
            const auto listed = [&] {
                TillOperationsDialog *dialog = d.drillDown();
                return dialog && dialog->operations() && dialog->operations()->size() == d.count &&
                       dialog->list()->madeCount() > 0 && dialog->list()->isVisible();
            };
            const bench::Frames f = bench::timeFrames(
                d.window, [&] { QTest::mouseClick(row, Qt::LeftButton); }, listed, listed);
            if (!f.ok()) state.SkipWithError("the drill-down was not shown");
            first[which].push_back(f.firstMs);
            stalls[which].push_back(f.stallMs);
            if (!which) made = d.drillDown()->list()->madeCount();
            // the closing, outside the timing
            kaldro::RouteStack::of(&d.window)->closeAll();
            bench::runUntil([&] { return !d.drillDown(); });
        }
    }
    state.counters["rows_made"] = made;
    bench::reportFrames(state, "drill-down opened", kOperations, kBaseline, first, stalls, kFirstFrameMs, kStallMs);
}

}  // namespace

BENCHMARK(BM_TabOpened)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_DrillDownOpened)->Unit(benchmark::kMillisecond)->Iterations(8);

int main(int argc, char **argv) { return tolvu::bench::runScreenBenchmarks(argc, argv); }
