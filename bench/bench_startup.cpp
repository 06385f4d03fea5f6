// Cold start of tolvu_pos to its first painted frame, with an empty application that
// closes the window as soon as it has been painted.

#include "tests/support/host_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

static void BM_ColdStartToFirstFrame(benchmark::State &state) {
    tolvu::test::HostInstall install(QStringLiteral(TOLVU_POS_PATH), QStringLiteral(TOLVU_TEST_HOST_APP));
    if (!install.isValid()) {
        state.SkipWithError("cannot lay out the program");
        return;
    }
    auto env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVU_TEST_REPORT"), QDir(install.dir()).filePath(QStringLiteral("report.txt")));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const auto outcome = install.run({}, env);
        if (!outcome.finished || outcome.exitCode != 0) {
            state.SkipWithError("the program did not start and close cleanly");
            return;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
// Each repetition is one cold start; the median is what the target is set on (<= 300 ms).
BENCHMARK(BM_ColdStartToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
