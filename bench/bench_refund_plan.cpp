// The refund planner over an order of 50 lines paid in 5 payments: every line marked (the
// heaviest plan), everything, and a typed amount. The refund dialog plans on every keystroke.

#include "till/i18n/strings.h"
#include "till/models/order.h"
#include "till/models/refund_plan.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

using namespace tolvu;

namespace {

// Built on the first call and kept, so the benchmark's three runs plan over the same order and
// reading the JSON is never timed.
const Order &order() {
    static const Order o = [] {
        QJsonArray items;
        for (int i = 0; i < 50; ++i) {
            // Lines run from 1000.00 to 1490.00, on average 1245, and 50 of them make the 62250.00
            // given below as subtotal and total. Change the count or the step and those must
            // follow. With a quantity of 1, the unit price, the line total and the refundable sum
            // are one figure.
            const QString amount = QStringLiteral("%1.00").arg(1000 + 10 * i);
            items.append(QJsonObject{{"id", QStringLiteral("line-%1").arg(i)},
                                     {"productVariantId", "v"},
                                     {"name", QStringLiteral("Лагман %1").arg(i)},
                                     {"sizeLabel", "большой"},
                                     {"quantity", 1},
                                     {"unitPrice", amount},
                                     {"lineTotal", amount},
                                     {"refundable", amount}});
        }
        // 62 250 ₸ of lines; 5 payments of 13 000 ₸, one of them partly refunded already
        QJsonArray payments;
        // pay-1 and pay-3 are the card payments, the rest cash. With 500 already returned from
        // pay-2, 64 500 of the 65 000 is left, still more than the lines come to.
        for (int p = 0; p < 5; ++p) {
            payments.append(QJsonObject{{"id", QStringLiteral("pay-%1").arg(p)},
                                        {"method", p % 2 ? "CARD" : "CASH"},
                                        {"status", "SUCCEEDED"},
                                        {"amount", "13000.00"},
                                        {"refunded", p == 2 ? "500.00" : "0"}});
        }
        return Order::fromJson(QJsonObject{
            {"id", "o1"},
            {"number", 7},
            {"status", "COMPLETED"},
            {"orderType", "DINE_IN"},
            {"source", "POS"},
            {"version", 3},
            {"subtotal", "62250.00"},
            {"discountTotal", "0"},
            {"deliveryFee", "0"},
            {"total", "62250.00"},
            {"payment",
             QJsonObject{{"status", "PAID"}, {"paid", "65000.00"}, {"pending", "0"}, {"due", "0"}, {"refundDue", "0"}}},
            {"createdAt", "2025-03-07T09:00:00Z"},
            {"payments", payments},
            {"items", items}});
    }();
    return o;
}

// Each scope gets the same arguments, with all 50 lines marked, an amount and a preferred payment,
// so the runs differ by scope alone. The order, the texts and the marks are made before the loop
// and stay out of the time.
void BM_PlanRefund(benchmark::State &state) {
    const auto scope = RefundScope(state.range(0));
    const Order &o = order();
    const Strings &texts = stringsFor(u"ru");
    QSet<QString> marked;
    for (const OrderItem &line : o.items) marked.insert(line.id);
    const std::optional<Money> amount = Money(500000);
    const std::optional<QString> preferred = QStringLiteral("pay-3");
    qsizetype parts = 0;
    for (auto _ : state) {
        parts = planRefund(o, texts, amount, marked, preferred, scope).size();
        // Without this the compiler could drop a plan whose size is not used until the label.
        benchmark::DoNotOptimize(parts);
    }
    state.SetLabel(QStringLiteral("%1: %2 parts").arg(toString(scope)).arg(parts).toStdString());
}

}  // namespace

// One run per scope; range(0) is cast straight back to RefundScope, so an argument must be one of
// its values.
BENCHMARK(BM_PlanRefund)
    ->Arg(int(RefundScope::items))
    ->Arg(int(RefundScope::whole))
    ->Arg(int(RefundScope::part))
    ->Unit(benchmark::kMicrosecond);

// The stock main makes no QApplication, so nothing measured here may need widgets or an event
// loop.
BENCHMARK_MAIN();
