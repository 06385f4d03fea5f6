// The orders board over a shift of 500 orders, driven offscreen as a cashier would: a tab
// switch, a source filter and each keystroke of a phone search, each measured from the press to
// the painted frame (the posted layouts and the repaint of what changed, as a window system asks
// for it). Target: at most 16 ms each, at the median and at the worst; the rows made stay those
// in view. Then the 200-order list loaded again with some orders moved on: the longest the UI
// thread goes without a 1 ms tick, at most 16 ms at the worst of 20 refreshes.

#include "bench/ui_gap.h"
#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/state/pos_controller.h"
#include "till/ui/orders/orders_screen.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tolvu;

namespace {

constexpr int kOrders = 500;
const char *const kStatuses[] = {"ACCEPTED", "COOKING", "READY_FOR_PICKUP", "COMPLETED", "CANCELLED", "SENT_TO_PRODUCTION"};
const char *const kSources[] = {"POS", "WEB", "APP", "AGGREGATOR"};
const char *const kTypes[] = {"PICKUP", "DELIVERY", "DINE_IN"};

constexpr int kRefreshed = 200;

QJsonObject row(int i, int round = 0) {
    const QDateTime created = test::PosTill::startTime().addSecs(-60 * (kOrders - i) / 2);
    QJsonObject o{{"id", QStringLiteral("o-%1").arg(i)},
                  {"number", i + 1},
                  {"status", kStatuses[(i + round) % 6]},
                  {"orderType", kTypes[i % 3]},
                  {"source", kSources[i % 4]},
                  {"total", "4200.00"},
                  {"paymentStatus", i % 2 ? "PAID" : "UNPAID"},
                  {"itemCount", 3},
                  {"createdAt", created.toUTC().toString(Qt::ISODate)},
                  {"customerPhone", QStringLiteral("+7701%1").arg(1000000 + i * 37)}};
    if (i % 5 == 0) o.insert("dueAt", created.addSecs(40 * 60).toUTC().toString(Qt::ISODate));
    return o;
}

// A till over FakeCore with the board in a shown window at the till's size, its list loaded.
struct Board {
    explicit Board(int orders = kOrders) {
        till.signedIn();
        answer(orders, 0);
        // the card beside the list reads the order shown; one record serves every id
        till.core.onPrefix("GET", test::at("/orders/"),
                           test::FakeResponse::json(test::orderJson("o-0", 1, "ACCEPTED")));
        test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        board = new OrdersScreen(*till.controller, true);
        column->addWidget(board);
        window.resize(1280, 800);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        if (!QTest::qWaitFor([this] { return board->orders().has_value(); }, 20000)) qFatal("the board did not load");
        frame();
    }
    // The list the server gives: every seventh order a status further on each round.
    void answer(int orders, int round) {
        QJsonArray items;
        for (int i = 0; i < orders; ++i) items.append(row(i, i % 7 == 0 ? round : 0));
        till.core.on("GET", test::at("/orders"), test::FakeResponse::json(QJsonObject{{"items", items}}));
    }
    void frame() { QCoreApplication::processEvents(); }
    void press(const char *key) { QTest::mouseClick(kaldro::findByKey(&window, QLatin1StringView(key)), Qt::LeftButton); }
    int made() const {
        auto *rows = board->findChild<kaldro::KaldroLazyList *>(QStringLiteral("ordersRows"));
        return rows ? rows->madeCount() : 0;
    }
    test::PosTill till;
    QWidget window;
    OrdersScreen *board;
};

constexpr double kFrameMs = 16;
bool overBudget = false;

// Over budget fails an optimised run; a debug build is only shown.
void judge(benchmark::State &state, double figure) {
#ifdef NDEBUG
    if (figure > kFrameMs) {
        overBudget = true;
        state.SkipWithError("over one frame (16 ms)");
    }
#else
    Q_UNUSED(state);
    Q_UNUSED(figure);
#endif
}

// Each step's median and worst time, printed beside the budget; both are judged, the worst
// being the frame a cashier waits longest for.
template <typename Step>
void measure(benchmark::State &state, const char *name, Board &b, Step step) {
    std::vector<double> times, changes;
    int made = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        step(b);
        changes.push_back(double(clock.nsecsElapsed()) / 1e6);
        b.frame();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        made = std::max(made, b.made());
    }
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    std::sort(changes.begin(), changes.end());
    const double median = times[times.size() / 2];
    const double worst = times.back();
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = worst;
    state.counters["rows_made"] = made;
    // the change alone, before its frame is laid out and painted
    std::printf("%s: median %.2f ms (the change %.2f ms), worst %.2f ms over %zu steps, %d rows made; budget %.0f ms\n",
                name, median, changes[changes.size() / 2], worst, times.size(), made, kFrameMs);
    judge(state, std::max(median, worst));
}

void BM_TabSwitch(benchmark::State &state) {
    Board b;
    bool active = false;
    measure(state, "tab switch", b, [&active](Board &board) {
        board.press((active = !active) ? "filter-active" : "filter-all");
    });
}

void BM_FilterChange(benchmark::State &state) {
    Board b;
    measure(state, "filter change", b, [](Board &board) { board.press("source-WEB"); });
}

void BM_Keystroke(benchmark::State &state) {
    Board b;
    const QString typed = QStringLiteral("7011");
    auto *search = qobject_cast<QLineEdit *>(kaldro::findByKey(&b.window, QStringLiteral("ordersSearch")));
    int at = 0;
    measure(state, "keystroke", b, [&](Board &) {
        at = at % (typed.size() + 1);
        search->setText(typed.left(at++));
    });
}

// The board with 200 orders loaded again, as its timer does: the longest the UI thread goes
// without a 1 ms tick from the press of refresh to the painted rows.
void BM_RefreshUiGap(benchmark::State &state) {
    Board b(kRefreshed);
    tolvu::bench::UiGapMeter watch;
    std::vector<double> gaps;
    int round = 0, made = 0;
    for (auto _ : state) {
        b.answer(kRefreshed, ++round);
        watch.start();
        test::await(b.board->load());
        b.frame();
        const double longest = watch.stop();
        if (!b.board->orders() || b.board->orders()->size() != kRefreshed) state.SkipWithError("the list was not taken");
        gaps.push_back(longest);
        made = std::max(made, b.made());
    }
    if (gaps.empty()) return;
    std::sort(gaps.begin(), gaps.end());
    state.counters["median_gap_ms"] = gaps[gaps.size() / 2];
    state.counters["worst_gap_ms"] = gaps.back();
    std::printf("200-row refresh UI gap: median %.2f ms, worst %.2f ms over %zu refreshes, %d rows made; budget %.0f ms at the worst\n",
                gaps[gaps.size() / 2], gaps.back(), gaps.size(), made, kFrameMs);
    judge(state, gaps.back());
}

}  // namespace

BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RefreshUiGap)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kaldro::loadKaldroFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return overBudget ? 1 : 0;
}
