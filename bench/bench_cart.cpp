// A cart tap on a 30-line draft: the time until addLine returns to the screen with the local cart
// changed and the listeners told, before any request completes. Target: at most 1 ms.

#include "tests/support/await.h"
#include "tests/support/pos_till.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <optional>

using namespace tolvu;
using tolvu::test::at;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {

// Echoes the request's lines back as a saved order. The ids are positional: size() is read before
// the append, so the lines get i-0, i-1 and so on. The totals are fixed texts, not sums of the
// lines.
QJsonObject draftAnswer(const QJsonArray &lines, int version) {
    QJsonArray items;
    for (const QJsonValue &value : lines) {
        const QJsonObject line = value.toObject();
        items.append(QJsonObject{{"id", QStringLiteral("i-%1").arg(items.size())},
                                 {"productVariantId", line.value("productVariantId")},
                                 {"name", "Лагман"},
                                 {"quantity", line.value("quantity")},
                                 {"unitPrice", "1500.00"},
                                 {"lineTotal", "1500.00"}});
    }
    return QJsonObject{
        {"id", "o-1"},
        {"number", 7},
        {"status", "DRAFT"},
        {"orderType", "PICKUP"},
        {"source", "POS"},
        {"version", version},
        {"items", items},
        {"subtotal", "0.00"},
        {"discountTotal", "0.00"},
        {"deliveryFee", "0.00"},
        {"total", "0.00"},
        {"createdAt", "2026-12-21T10:00:00Z"},
        {"payment",
         QJsonObject{
             {"status", "UNPAID"}, {"paid", "0.00"}, {"pending", "0.00"}, {"due", "0.00"}, {"refundDue", "0.00"}}}};
}

CartLine line(int i) {
    CartLine out;
    out.productVariantId = QStringLiteral("v-%1").arg(i);
    out.modifierIds = {QStringLiteral("m-1"), QStringLiteral("m-2")};
    out.comment = QStringLiteral("без лука");
    return out;
}

void BM_CartTap(benchmark::State &state) {
    test::PosTill till;
    // Raised before each answer is built, so the first reply carries version 2 and no two replies
    // share a version.
    int version = 1;
    const auto answer = [&](const RecordedRequest &request) {
        return FakeResponse::json(draftAnswer(request.json().value("items").toArray(), ++version));
    };
    till.core.onHandler("POST", at("/orders"), answer);
    till.core.onHandler("PUT", at("/orders/o-1/items"), answer);
    till.core.on("GET", at("/orders/o-1/ert"), FakeResponse::json(QJsonObject{{"ertAt", "2026-12-21T10:25:00Z"}}));
    till.signedIn();
    PosController &pos = *till.controller;
    // Each add is awaited, so the timed loop starts from a settled cart of 30 lines, v-0 to v-29.
    for (int i = 0; i < 30; ++i) test::await(pos.order().addLine(line(i)));

    int told = 0;
    QObject::connect(&pos, &PosController::changed, [&] { ++told; });
    double worstMs = 0;
    for (auto _ : state) {
        const int before = told;
        const auto start = std::chrono::steady_clock::now();
        // A QCoro task starts running when called and comes back at its first suspension, so the
        // clock covers just the part done before any wait. The task is kept to be finished below.
        QCoro::Task<void> tap = pos.order().addLine(line(99));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
        state.PauseTiming();
        // 30 lines plus the tap make 31, and at least one changed signal must have come during the
        // call itself, before the event loop runs again.
        if (pos.order().cart().size() != 31 || told == before) state.SkipWithError("the tap was not shown at once");
        test::await(std::move(tap));
        // Index 30 is the line just added. Taking it out brings the cart back to 30, so each tap
        // meets the same size.
        test::await(pos.order().removeLine(30));
        state.ResumeTiming();
    }
    // The time column is a mean over the 300 taps; this counter keeps the slowest one, which a
    // mean would hide.
    state.counters["worst_ms"] = worstMs;
    state.counters["target_ms"] = 1.0;
}

}  // namespace

BENCHMARK(BM_CartTap)->Unit(benchmark::kMicrosecond)->Iterations(300);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
