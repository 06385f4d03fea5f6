// The REST client under load: 500 money operations against a server that fails at random (each
// must be recorded exactly once), and the client's cost over a bare QNetworkAccessManager for
// 2,000 GETs of a 2 KB JSON answer from the fake server on loopback, on a thread of its own.

#include "tests/support/await.h"
#include "tests/support/chaos_core.h"
#include "tests/support/fake_core.h"
#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/core/settings_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tolvu;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;

namespace {
constexpr int kOperations = 500;
constexpr int kGets = 2000;

void BM_MoneyOperationsUnderFailures(benchmark::State &state) {
    for (auto _ : state) {
        // Everything is made anew in each iteration, so no key or record from an earlier run can
        // count in this one.
        FakeCore core;
        core.listen();
        const ScaledTimerFactory fast(300);  // the 15 s bounds last 50 ms
        // Declared after the server and the timer factory, so it is destroyed before both.
        CoreApi api(core.url(QStringLiteral("/api/v1")).toString(), std::nullopt, fast);
        api.setOperationKeys(std::make_shared<OperationKeys>(std::make_shared<MemoryStore>()));
        // The ledger watches the full path, while the operations below name /payments relative to
        // the client's base /api/v1; the two must come to the same address path or nothing would
        // be recorded.
        test::ChaosLedger ledger(core, "/api/v1/payments", 7, 200);

        // The last argument bounds the whole wait at 600,000 ms, ten minutes, so that a hang ends.
        const test::MoneyRun run =
            await(test::runMoneyOperations(&api, QStringLiteral("/payments"), kOperations, 50), 600000);
        int twice = 0;
        // Counts operations, not surplus records: one recorded three times adds 1.
        for (const int times : ledger.recorded()) twice += times > 1 ? 1 : 0;
        state.counters["attempts"] = run.attempts;
        state.counters["reported_recorded"] = run.reportedRecorded;
        state.counters["requests_seen"] = ledger.answered();
        // Three separate failures: an operation the run did not finish, one recorded more than
        // once, and one missing from the ledger, where 499 entries would show a loss that the
        // caller was not told of.
        if (run.unfinished || twice || ledger.recorded().size() != kOperations) {
            state.SkipWithError("an operation was lost or recorded twice");
        }
    }
}

// The size is tested before each append, so the text stops just past the limit: 36 items make
// 1,945 bytes, and the 37th brings it to 1,999. The cap of 1,000 items only bounds the loop.
QByteArray answerOf2Kb() {
    QJsonArray items;
    for (int i = 0; items.size() < 1000 &&
                    QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact).size() < 1950;
         ++i)
        items.append(QJsonObject{
            {"id", QStringLiteral("p-%1").arg(i)}, {"name", QStringLiteral("Лагман")}, {"price", "1850.00"}});
    return QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
}

// The bare client doing what a caller needs: the same request and headers, the body read as JSON.
QCoro::Task<qsizetype> bareGets(QNetworkAccessManager *nam, QUrl url, int count, bool decode) {
    // One request at a time, each reply awaited before the next is sent, as in clientGets. The url
    // is taken by value because the coroutine needs its own copy across the waits.
    qsizetype total = 0;
    for (int i = 0; i < count; ++i) {
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Accept-Language", "ru");
        request.setRawHeader("X-Client", "kaldro-pos/0.1.0");
        QNetworkReply *reply = nam->get(request);
        co_await reply;
        const QByteArray body = reply->readAll();
        // With decode the sum grows by the number of top-level keys, 1 per answer; without it, by
        // the body's length. The sums are not comparable, they just keep the results in use.
        total += decode ? QJsonDocument::fromJson(body).object().size() : body.size();
        // The caller owns the reply. It is freed later from the event loop, since the coroutine
        // may be resumed from within the reply's own signal.
        reply->deleteLater();
    }
    co_return total;
}

QCoro::Task<qsizetype> clientGets(CoreApi *api, int count) {
    qsizetype total = 0;
    for (int i = 0; i < count; ++i) {
        // Relative to the client's base /api/v1, so it reaches the same address as the bare
        // client's full url.
        const QJsonValue v = co_await api->get(QStringLiteral("/menu"));
        total += v.toObject().size();
    }
    co_return total;
}

// Takes a copy, as sorting reorders it. The list must not be empty; for an even count it gives the
// upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_CoreApiOverBareClient(benchmark::State &state) {
    FakeCore core;
    core.listen();
    core.on("GET", "/api/v1/menu", FakeResponse::json(200, answerOf2Kb()));
    const QUrl url = core.url(QStringLiteral("/api/v1/menu"));
    CoreApi api(core.url(QStringLiteral("/api/v1")).toString());
    QNetworkAccessManager nam;
    // the server answers from a thread of its own: the UI thread's time is the client's alone
    const std::unique_ptr<FakeCore::OwnThread> served = core.serveOnOwnThread();
    await(bareGets(&nam, url, 50, true));  // connections open, caches warm
    await(clientGets(&api, 50));

    // The three take turns in blocks, so that a change of load on the machine falls on all alike.
    constexpr int kBlock = 100;
    std::vector<double> bare, raw, client;
    for (auto _ : state) {
        double bareNs = 0, clientNs = 0, rawNs = 0;
        // 2,000 GETs in blocks of 100 make 20 turns for each of the three.
        for (int done = 0; done < kGets; done += kBlock) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(await(bareGets(&nam, url, kBlock, true), 600000));
            bareNs += double(t.nsecsElapsed());
            t.restart();
            benchmark::DoNotOptimize(await(clientGets(&api, kBlock), 600000));
            clientNs += double(t.nsecsElapsed());
            t.restart();
            benchmark::DoNotOptimize(await(bareGets(&nam, url, kBlock, false), 600000));
            rawNs += double(t.nsecsElapsed());
        }
        // Each iteration adds one sum over its 2,000 GETs, so the five iterations leave five
        // samples per list and a single slow pass does not move the median.
        bare.push_back(bareNs);
        client.push_back(clientNs);
        raw.push_back(rawNs);
    }
    // Set against the bare client that also decodes, so the ratio shows the client's own overhead
    // and not the cost of reading JSON.
    const double ratio = median(client) / median(bare);
    // Nanoseconds for 2,000 GETs to microseconds for one: 400,000,000 / 2,000 / 1,000 = 200.
    state.counters["bare_us_per_get"] = median(bare) / kGets / 1000;
    state.counters["client_us_per_get"] = median(client) / kGets / 1000;
    state.counters["ratio"] = ratio;
    state.counters["ratio_to_unparsed"] = median(client) / median(raw);
    std::printf(
        "CoreApi / bare QNetworkAccessManager (both decoding the JSON), %d GETs of %lld bytes: %.3f "
        "(%.1f us vs %.1f us per GET; %.3f against a bare client that leaves the body unparsed)\n",
        kGets, qlonglong(answerOf2Kb().size()), ratio, median(client) / kGets / 1000, median(bare) / kGets / 1000,
        median(client) / median(raw));
    // Comes after the counters and the printed line, so the figures are seen even when the run is
    // marked as failed: 230 us against 200 us is 1.15 and fails.
    if (ratio > 1.10) state.SkipWithError("the client costs more than 10 % over a bare QNetworkAccessManager");
}
}  // namespace

// One iteration is already a full run of 500 operations, and the counters hold the values of the
// last one.
BENCHMARK(BM_MoneyOperationsUnderFailures)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreApiOverBareClient)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Must exist before the benchmarks run: the network classes and the awaited tasks depend on
    // its event dispatching.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
