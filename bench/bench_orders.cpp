// A shift of 200 full orders (10 lines each, with payments, refunds and discounts) read from the
// reply text as the till reads a list (in slices on several threads) and on one thread, against
// Qt's parse and walk of the same text; and one order object of up to 100,000 members. At the
// end the read's ratio to the parse alone, its floor (budget: at most 2).

#include "bench/versus_qt.h"
#include "till/core/json_read.h"
#include "till/core/slices.h"
#include "till/models/order.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace tolvu;

namespace {
constexpr int kOrders = 200;
constexpr int kLines = 10;

QJsonObject lineJson(int order, int k) {
    return QJsonObject{
        {"id", QStringLiteral("line-%1-%2").arg(order).arg(k)},
        {"productVariantId", QStringLiteral("pv-%1").arg(k)},
        {"name", QStringLiteral("Лагман по-домашнему %1").arg(k)},
        {"sizeLabel", "0,5 кг"},
        {"quantity", k % 3 + 1},
        {"unitPrice", "1850.00"},
        {"lineTotal", Money(185000 * (k % 3 + 1)).toApi()},
        {"modifiers", QJsonArray{QJsonObject{{"name", "Без лука"}, {"kind", "EXCLUDE"}, {"modifierId", "m1"}},
                                 QJsonObject{{"name", "Острый"}, {"kind", "ADD"}, {"modifierId", "m2"}}}},
        {"components", k % 4 == 0
                           ? QJsonArray{QJsonObject{{"name", "Кола"}, {"slotId", "s1"}, {"productVariantId", "pv9"}}}
                           : QJsonArray()},
        {"comment", k % 5 == 0 ? QJsonValue("Погорячее") : QJsonValue::Null},
        {"kitchen", true},
        {"productionStatus", "COOKING"},
        {"paidTotal", "1000.00"},
        {"refunded", "0.00"},
        {"refundable", "1000.00"},
    };
}

QJsonObject orderJson(int i) {
    QJsonArray items;
    for (int k = 0; k < kLines; ++k) items.append(lineJson(i, k));
    QJsonArray payments;
    for (int k = 0; k < 3; ++k) {
        payments.append(QJsonObject{{"id", QStringLiteral("pay-%1-%2").arg(i).arg(k)},
                                    {"method", k == 0 ? "CASH" : "KASPI"},
                                    {"paymentTypeName", "Kaspi QR"},
                                    {"kind", "CARD"},
                                    {"status", "SUCCEEDED"},
                                    {"amount", "5000.00"},
                                    {"change", "0.00"},
                                    {"externalRef", "T-778812"},
                                    {"refunded", k == 0 ? "500.00" : "0.00"}});
    }
    const QJsonArray refunds{QJsonObject{{"id", "r1"},
                                         {"paymentId", "pay-1"},
                                         {"orderItemId", "line-1"},
                                         {"amount", "300.00"},
                                         {"reason", "Остыло"},
                                         {"status", "SUCCEEDED"},
                                         {"channel", "SAME_METHOD"},
                                         {"createdAt", "2025-03-07T10:15:30.123Z"}},
                             QJsonObject{{"id", "r2"},
                                         {"paymentId", "pay-1"},
                                         {"amount", "200.00"},
                                         {"reason", "Не то блюдо"},
                                         {"channel", "KASPI_TRANSFER"},
                                         {"createdAt", "2025-03-07T10:17:00Z"}}};
    const QJsonArray discounts{
        QJsonObject{{"id", "d1"},
                    {"kind", "MANUAL"},
                    {"percent", "10"},
                    {"amount", "1110.00"},
                    {"reason", "Постоянный гость"},
                    {"approvedByName", "Айгуль"}},
        QJsonObject{{"id", "d2"}, {"kind", "PROMOTION"}, {"amount", "500.00"}, {"reason", "Счастливый час"}}};
    QJsonArray history;
    for (const char *to : {"NEW", "ACCEPTED", "SENT_TO_PRODUCTION", "COOKING"})
        history.append(QJsonObject{{"from", "DRAFT"}, {"to", to}, {"at", "2025-03-07T09:16:00.000Z"}});
    return QJsonObject{
        {"id", QStringLiteral("order-%1").arg(i)},
        {"number", i + 1},
        {"status", "COOKING"},
        {"orderType", "DELIVERY"},
        {"source", "WEB"},
        {"awaitingAcceptSince", QJsonValue::Null},
        {"kitchenStartAt", "2025-03-07T09:20:00Z"},
        {"dueAt", "2025-03-07T10:00:00Z"},
        {"timing", "ASAP"},
        {"paymentTiming", "PREPAID"},
        {"version", 12},
        {"items", items},
        {"subtotal", "11100.00"},
        {"discountTotal", "1610.00"},
        {"deliveryFee", "500.00"},
        {"deliveryCourier", "OWN"},
        {"total", "9990.00"},
        {"payment", QJsonObject{{"status", "PARTIALLY_REFUNDED"},
                                {"paid", "15000.00"},
                                {"pending", "0.00"},
                                {"due", "0.00"},
                                {"refundDue", "0.00"}}},
        {"payments", payments},
        {"refunds", refunds},
        {"cancel", QJsonObject{{"allowed", false}, {"reason", "Уже готовится"}}},
        {"discounts", discounts},
        {"deliveryZone", QJsonObject{{"id", "z1"},
                                     {"code", "A"},
                                     {"name", "Центр"},
                                     {"color", "#ff8800"},
                                     {"fee", "500.00"},
                                     {"match", "TOLERANCE"},
                                     {"toleranceM", 80}}},
        {"history", history},
        {"customer", QJsonObject{{"id", "c1"}, {"phone", "+77010000000"}, {"name", "Айдар"}}},
        {"deliveryAddress", QJsonObject{{"text", "Абая 150, кв. 12"}, {"intercomStatus", "WORKS"}}},
        {"comment", "Позвонить за 10 минут"},
        {"intendedPaymentMethod", "CASH"},
        {"cashChangeFrom", "20000"},
        {"promotionHeld", QJsonObject{{"reason", "MANUAL_DISCOUNT_UNCONFIRMED"}, {"names", QJsonArray{"Обед"}}}},
        {"ert", QJsonObject{{"ertAt", "2025-03-07T09:50:00Z"},
                            {"targetReadyAt", "2025-03-07T09:55:00Z"},
                            {"releaseAt", "2025-03-07T09:20:00Z"},
                            {"releasedAt", "2025-03-07T09:21:00Z"},
                            {"deliveryEtaAt", "2025-03-07T10:20:00Z"},
                            {"late", false},
                            {"lateMinutes", 0}}},
        {"createdAt", "2025-03-07T09:15:30.123Z"},
        {"stage", "IN_KITCHEN"},
        {"training", false},
        {"stations", QJsonArray{QJsonObject{{"name", "Горячий"}, {"ready", 3}, {"total", 6}},
                                QJsonObject{{"name", "Холодный"}, {"ready", 4}, {"total", 4}}}},
    };
}

// The orders list reply as it arrives.
const QByteArray &shiftText() {
    static const QByteArray text = [] {
        QJsonArray orders;
        for (int i = 0; i < kOrders; ++i) orders.append(orderJson(i));
        return QJsonDocument(QJsonObject{{"items", orders}}).toJson(QJsonDocument::Compact);
    }();
    return text;
}

// Qt's parse of the text alone (no value visited): most of the baseline's time goes here.
void BM_QtParseOnly(benchmark::State &state) {
    const QByteArray &text = shiftText();
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(doc.object().value(QLatin1StringView("items")).toArray().size());
    }
    state.counters["kB"] = double(text.size()) / 1024;
}

// Our parse of the text alone: the floor under our read.
void BM_OrdersParseOnly(benchmark::State &state) {
    const QByteArray &text = shiftText();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text, "orders").isObject());
}

// The list as the till reads a reply's "items" (in slices on several threads).
qsizetype readShift(const QByteArray &text) {
    return json::listInSlices(json::answerObject(json::parse(text, "orders"), "orders"), "items", Order::fromJson)
        .size();
}

// Freeing a list just read (its document freed already), which the reads here include.
void BM_OrdersFree(benchmark::State &state) {
    const QByteArray &text = shiftText();
    std::optional<QList<Order>> read;
    for (auto _ : state) {
        state.PauseTiming();
        read = json::listInSlices(json::answerObject(json::parse(text, "orders"), "orders"), "items", Order::fromJson);
        state.ResumeTiming();
        read.reset();
    }
}

// The list read from its text as the till reads it, against Qt's read of the same text.
void BM_ParseAndReadOrders(benchmark::State &state) {
    test::versusQt(state, shiftText(), readShift);
    state.counters["orders"] = kOrders;
}

// Our read alone, without Qt's beside it: what a profiler looks at.
void BM_OrdersFromTextAlone(benchmark::State &state) {
    const QByteArray &text = shiftText();
    for (auto _ : state) benchmark::DoNotOptimize(readShift(text));
}

// The same read on one thread: what it costs the processor.
void BM_OrdersFromTextOnOneThread(benchmark::State &state) {
    const QByteArray &text = shiftText();
    for (auto _ : state) {
        runUnsliced([&] { benchmark::DoNotOptimize(readShift(text)); });
    }
}

// The reading alone, from objects already parsed (the document parsed once, outside the loop).
void BM_ReadOrdersOnly(benchmark::State &state) {
    const json::Object reply = json::answerObject(json::parse(shiftText(), "orders"), "orders");
    const QList<json::Object> items = json::objects(reply, "items");
    for (auto _ : state) {
        QList<Order> orders;
        orders.reserve(items.size());
        for (const json::Object &o : items) orders.append(Order::fromJson(o));
        benchmark::DoNotOptimize(orders.size());
    }
}

// An order whose object carries up to 100,000 members the reader does not know, names alike in
// their first bytes and length as a generated reply has them: the member table keeps each lookup
// short however many names there are, so the time grows with the object, no faster.
QByteArray wideOrder(int extra) {
    QByteArray text = "{";
    for (int i = 0; i < extra; ++i)
        text += "\"attribute-" + QByteArray::number(i).rightJustified(6, '0') + "\":" + QByteArray::number(i) + ',';
    text += R"("id":"o1","number":7,"status":"DRAFT","orderType":"DINE_IN","source":"POS","version":1,)"
            R"("subtotal":"0.00","discountTotal":"0.00","deliveryFee":"0.00","total":"1850.00",)"
            R"("payment":{"status":"UNPAID","paid":"0.00","pending":"0.00","due":"1850.00","refundDue":"0.00"},)"
            R"("createdAt":"2025-03-01T04:00:00Z"})";
    return text;
}

void BM_ReadWideOrder(benchmark::State &state) {
    const auto extra = int(state.range(0));
    const json::Object object =
        json::answerObject(json::parse(wideOrder(extra), QStringLiteral("order")), QStringLiteral("order"));
    for (auto _ : state) {
        const Order order = Order::fromJson(object);
        benchmark::DoNotOptimize(order.total.tiyn() + object.size());
    }
    state.SetComplexityN(extra);
    state.counters["ns_per_member"] = benchmark::Counter(double(state.iterations()) * extra,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ReadWideOrder)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_QtParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdersParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdersFree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndReadOrders)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdersFromTextAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdersFromTextOnOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOrdersOnly)->Unit(benchmark::kMillisecond);

namespace {
// The read against its floor, the parse alone, timed in turn so that a loaded machine slows
// both alike: the medians and their ratio. The read is timed to the list in hand; freeing it is
// left out, as a list read is freed when a newer one replaces it (the menu's is freed on a thread
// of its own), and is timed by BM_OrdersFree.
void printRatioToFloor() {
    const QByteArray &text = shiftText();
    std::vector<double> parse, read;
    for (int round = 0; round < 60; ++round) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(json::parse(text, "orders").isObject());
        parse.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        QList<Order> orders =
            json::listInSlices(json::answerObject(json::parse(text, "orders"), "orders"), "items", Order::fromJson);
        read.push_back(double(clock.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(orders.size());
    }
    std::sort(parse.begin(), parse.end());
    std::sort(read.begin(), read.end());
    const double p = parse[parse.size() / 2], r = read[read.size() / 2];
    std::printf("%d orders read from their text: median %.2f ms; the parse alone (the floor): median %.2f ms; "
                "ratio %.2f (budget: <= 2)\n",
                kOrders, r, p, r / p);
}
}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printRatioToFloor();
    benchmark::Shutdown();
    return 0;
}
