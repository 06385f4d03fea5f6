// A generated menu of 5,000 products (3 variants and 2 modifier groups of 3 modifiers each, so
// 90,000 modifiers): reading it from its text (in slices on several threads, as the till does,
// and on one), against Qt's parse and walk of the same text; making its search index; how long
// the UI thread stalls while the till refreshes it from a server; and searching it for a 1-, 3-
// and 8-character text, as the cashier types.

#include "bench/versus_qt.h"
#include "tests/support/await.h"
#include "tests/support/big_menu.h"
#include "tests/support/pos_till.h"
#include "till/core/json_read.h"
#include "till/core/slices.h"
#include "till/models/menu.h"
#include "till/models/menu_search.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <optional>

using namespace tolvu;

namespace {
constexpr int kProducts = test::kBigMenuProducts;
constexpr int kRefreshBoundMs = 10 * 60 * 1000;

QByteArray menuText() { return QJsonDocument(test::bigMenuJson()).toJson(QJsonDocument::Compact); }

// The reply's text, as it arrives.
const QByteArray &replyText() {
    static const QByteArray text = menuText();
    return text;
}

const QJsonObject &reply() {
    static const QJsonObject json = QJsonDocument::fromJson(replyText()).object();
    return json;
}

Menu readMenu(const QByteArray &text) { return Menu::fromJson(json::answerObject(json::parse(text, "menu"), "menu")); }

// The menu with its search index made, as the till hands it to the screens.
const Menu &menu() {
    static const Menu m = [] {
        Menu read = readMenu(replyText());
        read.searchIndex();
        return read;
    }();
    return m;
}

// Our read of the text into the till menu, interleaved with Qt's read of the same text, so that a
// loaded machine slows both alike.
void BM_MenuFromText(benchmark::State &state) {
    test::versusQt(state, replyText(), [](const QByteArray &text) {
        return Menu::fromJson(json::answerObject(json::parse(text, "menu"), "menu")).categories().size();
    });
}

// Our read alone, without Qt's beside it: what a profiler looks at.
void BM_MenuFromTextAlone(benchmark::State &state) {
    const QByteArray &text = replyText();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Menu::fromJson(json::answerObject(json::parse(text, "menu"), "menu")).categories().size());
}

// The same read on one thread: what it costs the processor.
void BM_MenuFromTextOnOneThread(benchmark::State &state) {
    const QByteArray &text = replyText();
    for (auto _ : state) {
        runUnsliced([&] {
            benchmark::DoNotOptimize(
                Menu::fromJson(json::answerObject(json::parse(text, "menu"), "menu")).categories().size());
        });
    }
}

// The parse alone, the floor under every read of the text.
void BM_MenuParseOnly(benchmark::State &state) {
    const QByteArray &text = replyText();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text, "menu").isObject());
}

// Freeing a menu just read (its document freed already), to the end of the free on the thread it
// is left to; the reads above leave it there.
void BM_MenuFree(benchmark::State &state) {
    std::optional<Menu> read;
    for (auto _ : state) {
        state.PauseTiming();
        read = readMenu(replyText());
        waitForLater();
        state.ResumeTiming();
        read.reset();
        waitForLater();
    }
}

// Making the search index of a menu just read, as the till does next on its reading worker
// (the read itself leaves it to whoever searches first).
void BM_MenuSearchIndex(benchmark::State &state) {
    std::optional<Menu> read;
    for (auto _ : state) {
        state.PauseTiming();
        read.reset();
        read = readMenu(replyText());
        state.ResumeTiming();
        benchmark::DoNotOptimize(read->searchIndex().productCount());
    }
}

// The same menu read from its parsed document: the reading alone (the parse stays outside).
void BM_MenuFromJson(benchmark::State &state) {
    const json::Object json = reply();
    for (auto _ : state) {
        Menu m = Menu::fromJson(json);
        benchmark::DoNotOptimize(m.categories().size());
    }
    state.counters["products"] = kProducts;
}

// The longest the UI thread goes without a 1 ms timer tick while a signed-in till refreshes the
// big menu from a server on loopback (asked, received, read, swapped in and announced).
void BM_MenuRefreshUiGap(benchmark::State &state) {
    test::PosTill till;
    till.signedIn();
    const QByteArray &text = replyText();
    double longest = 0, worst = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    int round = 0, announced = 0;
    QObject::connect(till.controller.get(), &PosController::changed, [&] { ++announced; });
    for (auto _ : state) {
        // a changed text every round, or the till would skip reading it
        const QByteArray changed =
            text.left(text.size() - 1) + QByteArray(",\"r\":") + QByteArray::number(++round) + '}';
        till.core.on("GET", test::at("/menu"), test::FakeResponse::json(200, changed));
        longest = 0;
        announced = 0;
        sinceTick.start();
        ticker.start();
        // a loaded machine may take long over 14 MB on loopback: the bound is there to end a hang,
        // and the gap, not the time to finish, is what counts
        try {
            test::await(till.controller->catalogue().refreshMenu(), kRefreshBoundMs);
        } catch (const test::TaskTimedOut &) {
            ticker.stop();
            state.SkipWithError("the refresh did not finish");
            break;
        }
        ticker.stop();
        if (announced == 0 || !till.controller->catalogue().menu() ||
            till.controller->catalogue().menu()->categories().size() != test::kBigMenuCategories)
            state.SkipWithError("the menu was not taken");
        state.SetIterationTime(longest / 1e3);
        worst = std::max(worst, longest);
    }
    state.counters["worst_gap_ms"] = worst;  // the time column is the mean of each round's longest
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

BENCHMARK(BM_MenuFromText)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuFromTextAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuFromTextOnOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuFree)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuSearchIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuRefreshUiGap)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuModifierTextsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMenu)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
