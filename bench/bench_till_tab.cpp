// A day of 2,000 till operations: the till tab from opening to every column shown (2,000 cash
// movements in today's list), and the drill-down from the tap to its list shown (2,000
// operations). Both read their lists off the UI thread and make rows only for what is in view,
// so neither grows with the day.

#include "tests/support/till_tab_day.h"
#include "till/ui/till_desk/till_operations.h"
#include "till/ui/till_desk/till_screen.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace tolvu;

namespace {

constexpr int kOperations = 2000;

struct Day {
    Day() {
        test::TillTabDay day;
        day.operations = kOperations;
        day.serve(till);
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, {QStringLiteral("order.create"), QStringLiteral("cash.operation")});
        window.resize(1440, 900);
        new QVBoxLayout(&window);
        window.show();
    }
    test::PosTill till{1};
    QWidget window;
};

Day &day() {
    static Day d;
    return d;
}

void BM_TabShown(benchmark::State &state) {
    Day &d = day();
    int made = 0;
    for (auto _ : state) {
        auto *screen = new TillScreen(*d.till.controller);
        d.window.layout()->addWidget(screen);
        screen->show();
        (void)QTest::qWaitFor([screen] {
            const TillTabState &s = screen->state();
            return s.dayReport && s.accounts && s.cashOperations && s.session && s.cashOperations->size() == kOperations;
        }, 20000);
        QApplication::processEvents();
        made = screen->cashList()->madeCount();
        delete screen;
    }
    state.counters["rowsMade"] = made;
}

void BM_DrillDownShown(benchmark::State &state) {
    Day &d = day();
    auto *screen = new TillScreen(*d.till.controller);
    d.window.layout()->addWidget(screen);
    (void)QTest::qWaitFor([screen] { return screen->state().session.has_value(); }, 20000);
    int made = 0;
    for (auto _ : state) {
        if (QWidget *row = kaldro::findByKey(&d.window, QStringLiteral("sessionTotal-Наличные")))
            QTest::mouseClick(row, Qt::LeftButton);
        TillOperationsDialog *dialog = nullptr;
        (void)QTest::qWaitFor([&] {
            dialog = d.window.findChild<TillOperationsDialog *>();
            return dialog && dialog->operations() && dialog->list()->madeCount() > 0;
        }, 20000);
        if (dialog) made = dialog->list()->madeCount();
        kaldro::RouteStack::of(&d.window)->closeAll();
        (void)QTest::qWaitFor([&] { return !d.window.findChild<TillOperationsDialog *>(); }, 20000);
    }
    state.counters["rowsMade"] = made;
    delete screen;
}

}  // namespace

BENCHMARK(BM_TabShown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DrillDownShown)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kaldro::loadKaldroFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
