// Money::parse + format over a million amounts, and reading 10,000 order-sized JSON objects with
// the reading helpers against a hand-written QJsonObject read of the same fields and checks.

#include "till/core/exceptions.h"
#include "till/core/instant.h"
#include "till/core/json_read.h"
#include "till/core/money.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace tolvu;

namespace {
constexpr int kAmounts = 1'000'000;
constexpr int kOrders = 10'000;

// Made once, on the first call, and then shared. The fixed seed gives the same amounts on every
// run, so figures from different runs can be compared.
const QStringList &amountTexts() {
    static const QStringList texts = [] {
        QRandomGenerator rng(7);
        QStringList out;
        out.reserve(kAmounts);
        for (int i = 0; i < kAmounts; ++i) {
            // The draw is 0 to 1,999,999,999, so the amounts run from -200,000,000 to
            // 1,799,999,999 tiyn and about a tenth of them are negative.
            const qint64 tiyn = qint64(rng.bounded(2'000'000'000)) - 200'000'000;
            // Every third amount loses its last two digits, so 12345 becomes 12300 and -12345
            // becomes -12300 (division rounds toward zero). Texts ending in .00 are thus well
            // represented beside the others.
            out.append(Money(i % 3 == 0 ? tiyn / 100 * 100 : tiyn).toApi());
        }
        return out;
    }();
    return texts;
}

void BM_MoneyParseAndFormat(benchmark::State &state) {
    // Fetched before the loop, so that making the million texts stays out of the timing.
    const QStringList &texts = amountTexts();
    for (auto _ : state) {
        qsizetype length = 0;
        // The lengths are added up and handed to DoNotOptimize, so the compiler can't drop the
        // parse and format as unused work.
        for (const QString &t : texts) length += Money::parse(t).format().size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
    // A rate inverted is time per item, held in seconds: a million amounts in 0.2 s give 2e-7,
    // that is 200 ns each.
    state.counters["ns_per_amount"] = benchmark::Counter(double(state.iterations() * texts.size()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// An order as the server sends it, cut to the kinds a reader meets.
QJsonObject orderJson(int i) {
    // Quantities 1, 2 and 3 at 1850.00 give line totals of 1850.00, 3700.00 and 5550.00. They add
    // up to the 11100.00 written below as subtotal, total and due, so a change here needs those
    // texts changed too.
    QJsonArray items;
    for (int k = 0; k < 3; ++k) {
        items.append(
            QJsonObject{{"id", QStringLiteral("line-%1-%2").arg(i).arg(k)},
                        {"productVariantId", QStringLiteral("pv-%1").arg(k)},
                        {"name", QStringLiteral("Лагман %1").arg(k)},
                        {"quantity", k + 1},
                        {"unitPrice", "1850.00"},
                        {"lineTotal", Money(185000 * (k + 1)).toApi()},
                        {"productionStatus", "QUEUED"},
                        {"modifiers", QJsonArray{QJsonObject{{"id", "m1"}, {"name", "Острый"}, {"price", "0.00"}}}}});
    }
    // paymentTiming and dueAt are null on purpose of coverage: the hand-written reader then takes
    // its ON_RECEIPT fallback and leaves dueAt empty, while timing is present and is read as it
    // stands.
    return QJsonObject{
        {"id", QStringLiteral("order-%1").arg(i)},
        {"number", i},
        {"status", "IN_PROGRESS"},
        {"orderType", "DINE_IN"},
        {"source", "POS"},
        {"timing", "ASAP"},
        {"paymentTiming", QJsonValue::Null},
        {"version", 3},
        {"createdAt", "2025-03-07T09:15:30.123Z"},
        {"dueAt", QJsonValue::Null},
        {"training", false},
        {"subtotal", "11100.00"},
        {"discountTotal", "0.00"},
        {"deliveryFee", "0.00"},
        {"total", "11100.00"},
        {"payment",
         QJsonObject{
             {"status", "UNPAID"}, {"paid", "0.00"}, {"pending", "0.00"}, {"due", "11100.00"}, {"refundDue", "0.00"}}},
        {"items", items},
        {"promotionNames", QJsonArray{"Счастливый час"}}};
}

// The orders as a reply's text; each reader gets it parsed its own way once, outside the timing.
const QByteArray &ordersText() {
    // Both readers parse these same bytes, so they differ in the reading and not in the input.
    static const QByteArray text = [] {
        QJsonArray out;
        for (int i = 0; i < kOrders; ++i) out.append(orderJson(i));
        return QJsonDocument(out).toJson(QJsonDocument::Compact);
    }();
    return text;
}

// Filled by position from braces in both readers. id and name have the same type, so swapping them
// here would still compile and silently mix the values.
struct Modifier {
    QString id, name;
    Money price;
};
// itemWithHelpers fills this by position, so the order of the members is part of its contract.
// quantity has no default and is indeterminate until a reader sets it.
struct Item {
    QString id, productVariantId, name, productionStatus;
    qint64 quantity;
    Money unitPrice, lineTotal;
    QList<Modifier> modifiers;
};
// The member order must match the list in orderWithHelpers, where seven texts and eight amounts
// stand in a row and a swap would go unnoticed by the compiler. orderByHand assigns by name
// instead, and must set number, version and training itself, since they have no defaults.
struct Order {
    QString id, status, orderType, source, timing, paymentTiming, paymentStatus;
    qint64 number, version;
    QDateTime createdAt;
    std::optional<QDateTime> dueAt;
    bool training;
    Money subtotal, discountTotal, deliveryFee, total, paid, pending, due, refundDue;
    QList<Item> items;
    QStringList promotionNames;
};

// Passed to json::list as the reader of one element, as itemWithHelpers is one level up.
Modifier modifierWithHelpers(const json::Object &o) {
    return {json::text(o, "id"), json::text(o, "name"), json::amount(o, "price")};
}
Item itemWithHelpers(const json::Object &o) {
    return {json::text(o, "id"),          json::text(o, "productVariantId"),
            json::text(o, "name"),        json::text(o, "productionStatus"),
            json::integer(o, "quantity"), json::amount(o, "unitPrice"),
            json::amount(o, "lineTotal"), json::list(o, "modifiers", modifierWithHelpers)};
}
Order orderWithHelpers(const json::Object &o) {
    // Taken out once, as five members of the flat Order come from this nested object.
    const json::Object payment = json::object(o, "payment");
    // Values in braces are evaluated from left to right, so the fields are read in the order
    // written.
    return {json::text(o, "id"),
            json::text(o, "status"),
            json::text(o, "orderType"),
            json::text(o, "source"),
            json::optText(o, "timing").value_or(QStringLiteral("ASAP")),
            json::optText(o, "paymentTiming").value_or(QStringLiteral("ON_RECEIPT")),
            json::text(payment, "status"),
            json::integer(o, "number"),
            json::integer(o, "version"),
            json::instant(o, "createdAt"),
            json::optInstant(o, "dueAt"),
            json::flag(o, "training"),
            json::amount(o, "subtotal"),
            json::amount(o, "discountTotal"),
            json::amount(o, "deliveryFee"),
            json::amount(o, "total"),
            json::amount(payment, "paid"),
            json::amount(payment, "pending"),
            json::amount(payment, "due"),
            json::amount(payment, "refundDue"),
            json::list(o, "items", itemWithHelpers),
            json::texts(o, "promotionNames")};
}

// The same reading written out by hand on QJsonObject, with the same checks.
[[noreturn]] void bad(const char *key) {
    // Throws the same exception type for each failed check, naming the key. Being noreturn, it
    // lets the callers go on without an else branch.
    throw JsonReadError(QString::fromLatin1(key), QStringLiteral("bad"));
}
QString handText(const QJsonObject &o, QLatin1StringView key) {
    const QJsonValue v = o.value(key);
    // The key's data() serves as a C string here because each view passed in is made from a
    // literal, which ends in a zero byte. A view cut from a longer text would name the wrong key.
    if (!v.isString()) bad(key.data());
    return v.toString();
}
qint64 handInteger(const QJsonObject &o, QLatin1StringView key) {
    const QJsonValue v = o.value(key);
    // toInteger returns its argument when the number is not a whole one, so two different defaults
    // expose it: 2.5 gives 0 and 1 and is refused, 3 gives 3 and 3 and passes. One default alone
    // could not be told from a real value.
    if (!v.isDouble() || v.toInteger(0) != v.toInteger(1)) bad(key.data());
    return v.toInteger();
}
Money handAmount(const QJsonObject &o, QLatin1StringView key) {
    const QJsonValue v = o.value(key);
    // Amounts travel as texts such as "1850.00"; a JSON number is refused before Money::parse sees
    // it.
    if (!v.isString()) bad(key.data());
    return Money::parse(v.toString());
}
// Checks each required field as it goes and throws at the first bad one, so a caller gets a
// complete order or none.
Order orderByHand(const QJsonObject &o) {
    Order r;
    r.id = handText(o, QLatin1StringView("id"));
    r.status = handText(o, QLatin1StringView("status"));
    r.orderType = handText(o, QLatin1StringView("orderType"));
    r.source = handText(o, QLatin1StringView("source"));
    const QJsonValue timing = o.value(QLatin1StringView("timing"));
    // A missing key, a null or another type takes the default here, and likewise for paymentTiming
    // below; neither is an error.
    r.timing = timing.isString() ? timing.toString() : QStringLiteral("ASAP");
    const QJsonValue paymentTiming = o.value(QLatin1StringView("paymentTiming"));
    r.paymentTiming = paymentTiming.isString() ? paymentTiming.toString() : QStringLiteral("ON_RECEIPT");
    r.number = handInteger(o, QLatin1StringView("number"));
    r.version = handInteger(o, QLatin1StringView("version"));
    const auto created = parseInstant(handText(o, QLatin1StringView("createdAt")));
    // createdAt is required, so a text that is no instant is an error even though it passed the
    // text check.
    if (!created) bad("createdAt");
    r.createdAt = *created;
    const QJsonValue due = o.value(QLatin1StringView("dueAt"));
    if (due.isString()) r.dueAt = parseInstant(due.toString());
    r.training = o.value(QLatin1StringView("training")) == QJsonValue(true);
    r.subtotal = handAmount(o, QLatin1StringView("subtotal"));
    r.discountTotal = handAmount(o, QLatin1StringView("discountTotal"));
    r.deliveryFee = handAmount(o, QLatin1StringView("deliveryFee"));
    r.total = handAmount(o, QLatin1StringView("total"));
    const QJsonValue paymentValue = o.value(QLatin1StringView("payment"));
    // Checked before the conversion, because toObject turns a non-object into an empty object and
    // the error would then name a field inside payment.
    if (!paymentValue.isObject()) bad("payment");
    const QJsonObject payment = paymentValue.toObject();
    r.paymentStatus = handText(payment, QLatin1StringView("status"));
    r.paid = handAmount(payment, QLatin1StringView("paid"));
    r.pending = handAmount(payment, QLatin1StringView("pending"));
    r.due = handAmount(payment, QLatin1StringView("due"));
    r.refundDue = handAmount(payment, QLatin1StringView("refundDue"));
    const QJsonArray items = o.value(QLatin1StringView("items")).toArray();
    r.items.reserve(items.size());
    for (const QJsonValue &iv : items) {
        // The same holds for each element: without this check a stray number would be reported as
        // a missing id.
        if (!iv.isObject()) bad("items");
        const QJsonObject io = iv.toObject();
        Item item;
        item.id = handText(io, QLatin1StringView("id"));
        item.productVariantId = handText(io, QLatin1StringView("productVariantId"));
        item.name = handText(io, QLatin1StringView("name"));
        item.productionStatus = handText(io, QLatin1StringView("productionStatus"));
        item.quantity = handInteger(io, QLatin1StringView("quantity"));
        item.unitPrice = handAmount(io, QLatin1StringView("unitPrice"));
        item.lineTotal = handAmount(io, QLatin1StringView("lineTotal"));
        const QJsonArray mods = io.value(QLatin1StringView("modifiers")).toArray();
        item.modifiers.reserve(mods.size());
        for (const QJsonValue &mv : mods) {
            if (!mv.isObject()) bad("modifiers");
            const QJsonObject mo = mv.toObject();
            // The braces build a Modifier by position: id, name, price.
            item.modifiers.append({handText(mo, QLatin1StringView("id")), handText(mo, QLatin1StringView("name")),
                                   handAmount(mo, QLatin1StringView("price"))});
        }
        // Moved, since item is made anew on each turn and its texts and modifier list would
        // otherwise be shared or copied for nothing.
        r.items.append(std::move(item));
    }
    for (const QJsonValue &p : o.value(QLatin1StringView("promotionNames")).toArray()) {
        if (!p.isString()) bad("promotionNames");
        r.promotionNames.append(p.toString());
    }
    return r;
}

// Reading alone: the text is parsed before the timing, each value handed to the reader as its
// own document type has it.
template <typename Values, typename Read>
void readOrders(benchmark::State &state, const Values &values, Read read) {
    // Set back to zero on each pass, so after the loop it holds the orders of one pass, 10,000,
    // and is multiplied by the iterations below.
    qsizetype count = 0;
    for (auto _ : state) {
        qint64 sum = 0;
        count = 0;
        for (const auto &v : values) {
            // The order is a temporary, so the timing takes in its freeing as well as its reading.
            // Using the total keeps the work alive; 10,000 orders of 1,110,000 tiyn make
            // 11,100,000,000, which needs 64 bits.
            sum += read(v.toObject()).total.tiyn();
            ++count;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_order"] = benchmark::Counter(double(state.iterations() * count),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadOrdersWithHelpers(benchmark::State &state) {
    // Parsed into the helpers' own array type, so that no conversion from Qt's JSON types weighs
    // on the timing.
    const json::Array values = json::parse(ordersText(), QStringLiteral("orders")).toArray();
    readOrders(state, values, orderWithHelpers);
}
void BM_ReadOrdersByHand(benchmark::State &state) {
    const QJsonArray values = QJsonDocument::fromJson(ordersText()).array();
    readOrders(state, values, orderByHand);
}
}  // namespace

BENCHMARK(BM_MoneyParseAndFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOrdersWithHelpers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOrdersByHand)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Takes the benchmark flags it knows out of argv before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
