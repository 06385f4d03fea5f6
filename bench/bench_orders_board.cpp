// The orders board over a shift of 500 orders, driven offscreen as a cashier would: a tab
// switch, a source filter and each keystroke of a phone search, each measured from the press to
// the painted frame. Target: each at most 16 ms; the rows made stay those in view.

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

QJsonObject row(int i) {
    const QDateTime created = test::PosTill::startTime().addSecs(-60 * (kOrders - i) / 2);
    QJsonObject o{{"id", QStringLiteral("o-%1").arg(i)},
                  {"number", i + 1},
                  {"status", kStatuses[i % 6]},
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
    Board() {
        QJsonArray items;
        for (int i = 0; i < kOrders; ++i) items.append(row(i));
        till.signedIn();
        till.core.on("GET", test::at("/orders"), test::FakeResponse::json(QJsonObject{{"items", items}}));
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
    void frame() {
        QCoreApplication::processEvents();
        window.repaint();
    }
    void press(const char *key) { QTest::mouseClick(kaldro::findByKey(&window, QLatin1StringView(key)), Qt::LeftButton); }
    int made() const {
        auto *rows = board->findChild<kaldro::KaldroLazyList *>(QStringLiteral("ordersRows"));
        return rows ? rows->madeCount() : 0;
    }
    test::PosTill till;
    QWidget window;
    OrdersScreen *board;
};

[[maybe_unused]] constexpr double kFrameMs = 16;
bool overBudget = false;

// Each step's median and worst time, printed; in an optimised build a median over one frame
// fails the run (a debug build is only shown).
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
    std::printf("%s: median %.2f ms (the change %.2f ms), worst %.2f ms over %zu steps, %d rows made\n", name,
                median, changes[changes.size() / 2], worst, times.size(), made);
#ifdef NDEBUG
    if (median > kFrameMs) {
        overBudget = true;
        state.SkipWithError("over one frame (16 ms)");
    }
#endif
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

}  // namespace

BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kaldro::loadKaldroFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return overBudget ? 1 : 0;
}
