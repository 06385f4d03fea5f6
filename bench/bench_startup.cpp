// Cold start of tolvu_pos to its first painted frame: with an empty application that closes
// the window as soon as it has been painted, and with the till itself to the first paint of the
// PIN screen of a bound till (its device token in the keyring, its server not answering), next
// to a bare Qt window's start to its first paint. The budget: the PIN screen within twice the
// bare window. The benchmark runs itself inside a keyring session of its own. Beside the PIN
// screen's total: when the keyring's answer came, and the till's own share after it.

#include "runner/plugins/keychain_storage.h"
#include "tests/support/host_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr auto kInKeyring = "TOLVU_BENCH_IN_KEYRING";

// Each benchmark's start times, for the ratio printed at the end.
std::map<std::string, std::vector<double>> &startTimes() {
    static std::map<std::string, std::vector<double>> times;
    return times;
}

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QProcessEnvironment probed(const QString &key) {
    auto env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TOLVU_PROBE_PATH));
    env.insert(QStringLiteral("TOLVU_PROBE_KEY"), key);
    return env;
}

// Runs the program once per iteration; the probe ends it after the first frame it waits for.
template <typename Run>
void timeStarts(benchmark::State &state, const char *name, Run run) {
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!run()) {
            state.SkipWithError("the program did not reach its first frame and end cleanly");
            return;
        }
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        startTimes()[name].push_back(seconds * 1e3);
    }
}

void BM_ColdStartToFirstFrame(benchmark::State &state) {
    tolvu::test::HostInstall install(QStringLiteral(TOLVU_POS_PATH), QStringLiteral(TOLVU_TEST_HOST_APP));
    if (!install.isValid()) {
        state.SkipWithError("cannot lay out the program");
        return;
    }
    auto env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVU_TEST_REPORT"), QDir(install.dir()).filePath(QStringLiteral("report.txt")));
    timeStarts(state, "host", [&] {
        const auto outcome = install.run({}, env);
        return outcome.finished && outcome.exitCode == 0;
    });
}

void BM_BareWindowToFirstPaint(benchmark::State &state) {
    const auto env = probed(QStringLiteral("bareWindow"));
    timeStarts(state, "bare", [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TOLVU_BARE_WINDOW_PATH), {});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    });
}

// A bound till as it starts in the morning: the device token kept, nobody signed in.
void BM_ColdStartToPinScreen(benchmark::State &state) {
    tolvu::test::HostInstall install(QStringLiteral(TOLVU_POS_PATH), QStringLiteral(TOLVU_APP_PATH));
    QTemporaryDir config;
    if (!install.isValid() || !config.isValid()) {
        state.SkipWithError("cannot lay out the program");
        return;
    }
    bool kept = false, answered = false;
    {
        QEventLoop loop;
        tolvu::host::KeychainStorage keychain;
        keychain.write(QStringLiteral("tillDeviceToken"), QStringLiteral("bench-device-token"),
                       [&](tolvu::host::SecureStoragePlugin::Result result) {
                           kept = result.status == tolvu::host::SecureStoragePlugin::Status::Ok;
                           answered = true;
                           loop.quit();
                       });
        if (!answered) loop.exec();
    }
    if (!kept) {
        state.SkipWithError("no keyring to keep the device token in");
        return;
    }
    auto env = probed(QStringLiteral("pinScreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("LOCALAPPDATA"), config.path());
    env.insert(QStringLiteral("TOLVU_CORE_URL"), QStringLiteral("http://127.0.0.1:9/api/v1"));  // nobody answers
    env.insert(QStringLiteral("TOLVU_UPDATE_MANIFEST"), QStringLiteral("off"));
    const QString marks = config.filePath(QStringLiteral("marks.txt"));
    env.insert(QStringLiteral("TOLVU_PROBE_MARKS"), marks);
    timeStarts(state, "pin", [&] {
        QFile::remove(marks);
        const long long started = monotonicNs();
        const auto outcome = install.run({}, env, 10000);
        if (!outcome.finished || outcome.exitCode != 0) return false;
        // the keyring's answer and the frame, on the same clock as the start
        QFile file(marks);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> at = file.readAll().trimmed().split(' ');
            const long long answered = at.value(0).toLongLong(), painted = at.value(1).toLongLong();
            if (answered > started && painted >= answered) {
                startTimes()["keyring"].push_back(double(answered - started) / 1e6);
                startTimes()["own"].push_back(double(painted - answered) / 1e6);
            }
        }
        return true;
    });
}

}  // namespace

// Each repetition is one cold start; the medians are what the targets are set on.
BENCHMARK(BM_ColdStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareWindowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_ColdStartToPinScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet(kInKeyring)) {
        // again, inside a D-Bus session with an unlocked keyring of its own
        qputenv(kInKeyring, "1");
        QCoreApplication app(argc, argv);
        QStringList args{QStringLiteral(TOLVU_WITH_KEYRING), QCoreApplication::applicationFilePath()};
        for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
        return QProcess::execute(QStringLiteral("sh"), args);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto &bares = startTimes()["bare"], &pins = startTimes()["pin"];
    const double bare = median(bares), pin = median(pins);
    if (bare > 0 && pin > 0)
        std::printf("start to the PIN screen's first paint: median %.1f ms (worst %.1f); bare Qt window: median "
                    "%.1f ms (worst %.1f); ratio %.2f (budget: 2.0)\n",
                    pin, *std::max_element(pins.begin(), pins.end()), bare,
                    *std::max_element(bares.begin(), bares.end()), pin / bare);
    const auto &keyring = startTimes()["keyring"], &own = startTimes()["own"];
    if (!own.empty())
        std::printf("of which the keyring's answer came at: median %.1f ms; the till's own share after it, to the PIN "
                    "screen's first paint: median %.1f ms (worst %.1f) of the total %.1f ms (budget: own share <= 10 ms)\n",
                    median(keyring), median(own), *std::max_element(own.begin(), own.end()), pin);
    else if (pin > 0)
        std::printf("the keyring's answer was not seen: the till's own share after it is not known\n");
    benchmark::Shutdown();
    return 0;
}
