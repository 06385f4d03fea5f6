// The shift road's long form: N orders through the root view against the stand-in with its
// faults on (TOLVU_ROAD_ORDERS, default 1000; TOLVU_ROAD_SEED). The soak is scripts/soak's, on the
// real till process.

#include "tests/support/shift_road.h"
#include "tools/standin/standin_server.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

using namespace tolvu;

namespace {

// Unset, unreadable, zero and negative values all give the fallback, so a seed of 0 cannot be
// asked for.
int envOr(const char *name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// True only when the road ran to its end and no differences were found. The figures are handed
// over after a stopped road as well, but stay untouched if the server does not start. The server
// is declared before the road that refers to it, so it outlives it.
bool roadOnce(int orders, quint32 seed, test::RoadFigures *figures) {
    standin::StandinServer server;
    if (!server.start()) return false;
    test::RoadPlan plan;
    plan.orders = orders;
    plan.seed = seed;
    plan.progressEvery = 50;
    test::ShiftRoad road(server, plan);
    const bool done = road.run();
    std::printf("%s\n%s\n", qPrintable(road.summary()), qPrintable(road.saleSummary()));
    if (!done) std::printf("stopped at:\n%s\n", qPrintable(road.figures().steps.join(u'\n')));
    if (figures) *figures = road.figures();
    return done && road.figures().differences.isEmpty();
}

void BM_ShiftRoad(benchmark::State &state) {
    const int orders = envOr("TOLVU_ROAD_ORDERS", 1000);
    const auto seed = quint32(envOr("TOLVU_ROAD_SEED", 20261227));
    for (auto _ : state) {
        test::RoadFigures figures;
        if (!roadOnce(orders, seed, &figures)) state.SkipWithError("the ledger and the till differ, or a step stalled");
        state.counters["orders"] = figures.ordersPaid;
        state.counters["left"] = figures.ordersLeft;
        state.counters["restarts"] = figures.restarts;
        int dealt = 0;
        // Faults are counted separately in the figures; the report gets their sum.
        for (const int n : figures.faults) dealt += n;
        state.counters["faults"] = dealt;
        state.counters["differences"] = double(figures.differences.size());
    }
}

}  // namespace

// One iteration is a whole road; another would repeat the same plan with the same seed.
BENCHMARK(BM_ShiftRoad)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
    // Set before QApplication is made, since that is when Qt picks its platform. A platform named
    // by the caller is kept, and an empty one counts as unset.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
