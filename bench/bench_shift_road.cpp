// The shift road's long form: N orders through the root view against the stand-in with its
// faults on (TOLVU_ROAD_ORDERS, default 1000; TOLVU_ROAD_SEED). With TOLVU_SOAK_SECONDS it runs
// short roads in a loop for that long instead, printing the resident size, open handles and
// live timers once a minute, and fails when they grow past a fixed bound after the first minute.

#include "tests/support/shift_road.h"
#include "tools/standin/standin_server.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

using namespace tolvu;

namespace {

int envOr(const char *name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int openHandles() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

int liveTimers() {
    int count = int(qApp->findChildren<QTimer *>().size());
    for (QWidget *top : QApplication::topLevelWidgets()) count += int(top->findChildren<QTimer *>().size());
    return count;
}

bool roadOnce(int orders, quint32 seed, test::RoadFigures *figures) {
    standin::StandinServer server;
    if (!server.start()) return false;
    test::RoadPlan plan;
    plan.orders = orders;
    plan.seed = seed;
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
        state.counters["restarts"] = figures.restarts;
        int dealt = 0;
        for (const int n : figures.faults) dealt += n;
        state.counters["faults"] = dealt;
        state.counters["differences"] = double(figures.differences.size());
    }
}

// Memory and handles may grow in the first minute (caches, fonts); after it, only this much.
constexpr qint64 kGrowthKb = 48 * 1024;
constexpr int kHandleGrowth = 8;
constexpr int kTimerGrowth = 8;

int soak(int seconds) {
    QElapsedTimer clock;
    clock.start();
    qint64 baseKb = -1;
    int baseHandles = 0, baseTimers = 0, minute = 0, rounds = 0, failures = 0;
    bool grew = false;
    std::printf("minute  rss_kb  handles  timers  rounds\n");
    while (clock.elapsed() < qint64(seconds) * 1000) {
        if (!roadOnce(5, quint32(20261227 + rounds), nullptr)) ++failures;
        ++rounds;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        while (clock.elapsed() >= qint64(minute + 1) * 60000) {
            ++minute;
            const qint64 kb = residentKb();
            const int handles = openHandles(), timers = liveTimers();
            std::printf("%6d  %6lld  %7d  %6d  %6d\n", minute, static_cast<long long>(kb), handles, timers, rounds);
            std::fflush(stdout);
            if (minute == 1) {
                baseKb = kb;
                baseHandles = handles;
                baseTimers = timers;
            } else if (kb - baseKb > kGrowthKb || handles - baseHandles > kHandleGrowth ||
                       timers - baseTimers > kTimerGrowth) {
                grew = true;
            }
        }
    }
    std::printf("soak: %d rounds in %lld s, %d failed, %s\n", rounds, static_cast<long long>(clock.elapsed() / 1000),
                failures, grew ? "GREW past its bound" : "flat after the first minute");
    return grew || failures > 0 ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_ShiftRoad)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (const int seconds = envOr("TOLVU_SOAK_SECONDS", 0)) return soak(seconds);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
