// A generated menu of 5,000 products (3 variants and 2 modifier groups of 3 modifiers each, so
// 90,000 modifiers): reading it, and searching it for a 1-, 3- and 8-character text, as the
// cashier types.

#include "tests/support/big_menu.h"
#include "till/models/menu.h"
#include "till/models/menu_search.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

using namespace tolvu;

namespace {
constexpr int kProducts = test::kBigMenuProducts;

const QJsonObject &reply() {
    static const QJsonObject json = test::bigMenuJson();
    return json;
}

const Menu &menu() {
    static const Menu m = Menu::fromJson(reply());
    return m;
}

void BM_MenuFromJson(benchmark::State &state) {
    const QJsonObject &json = reply();
    for (auto _ : state) {
        Menu m = Menu::fromJson(json);
        benchmark::DoNotOptimize(m.categories().size());
    }
    state.counters["products"] = kProducts;
}

// What QJsonObject alone costs: looking up and copying out the modifiers' five texts, nothing
// checked or kept. Most of BM_MenuFromJson is this.
void BM_MenuModifierTextsOnly(benchmark::State &state) {
    const QJsonObject &json = reply();
    const QLatin1StringView keys[] = {QLatin1StringView("id"), QLatin1StringView("groupId"), QLatin1StringView("name"),
                                      QLatin1StringView("kind"), QLatin1StringView("priceDelta")};
    for (auto _ : state) {
        qsizetype length = 0;
        for (const QJsonValue &c : json.value(QLatin1StringView("categories")).toArray()) {
            for (const QJsonValue &p : c.toObject().value(QLatin1StringView("products")).toArray()) {
                for (const QJsonValue &v : p.toObject().value(QLatin1StringView("variants")).toArray()) {
                    for (const QJsonValue &m : v.toObject().value(QLatin1StringView("modifiers")).toArray()) {
                        const QJsonObject o = m.toObject();
                        for (QLatin1StringView key : keys) length += o.value(key).toString().size();
                    }
                }
            }
        }
        benchmark::DoNotOptimize(length);
    }
}

void BM_SearchMenu(benchmark::State &state) {
    static const QString texts[] = {"с", "гри", "по-узбек"};
    const QString &text = texts[state.range(0)];
    const Menu &m = menu();
    qsizetype found = 0;
    for (auto _ : state) {
        found = searchMenu(m, text).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(QStringLiteral("\"%1\": %2 found").arg(text).arg(found).toStdString());
}

}  // namespace

BENCHMARK(BM_MenuFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuModifierTextsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMenu)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
