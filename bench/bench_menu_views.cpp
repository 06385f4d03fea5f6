// The menu side of the main screen over a 5,000-product menu: the first fill of the table
// and the tiles, and each keystroke of a search (the search, the view's new products, the
// rows made and laid out, one frame painted), next to the bare search of the menu model.
// Targets: a keystroke at most 16 ms, the first fill at most 100 ms.

#include "tests/support/big_menu.h"
#include "tests/support/test_theme.h"
#include "till/models/menu.h"
#include "till/models/menu_search.h"
#include "till/ui/order_entry/menu_views.h"
#include "ui_kit/theme/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace tolvu;

namespace {

const Menu &menu() {
    static const Menu m = Menu::fromJson(test::bigMenuJson());
    return m;
}

const QStringList kTyped{"п", "пл", "пло", "плов", "плов ", "плов п", "плов по"};

MenuActions noActions() { return {.add = [](MenuVariantRef) {}, .open = [](MenuVariantRef) {}, .hold = {}}; }

// A themed window holding one view, shown offscreen at the till's size.
template <typename View>
struct Screen {
    Screen() {
        tolvu::test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(view);
        window.resize(1280, 720);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QCoreApplication::processEvents();
    }
    void show(const MenuView &shown) {
        if constexpr (std::is_same_v<View, MenuTiles>)
            view->setProducts(shown.products(), {}, noActions());
        else
            view->setProducts(shown.products(), noActions());
        window.repaint();
    }
    QWidget window;
    View *view = new View;
};

template <typename View>
void BM_FirstFill(benchmark::State &state) {
    const MenuView view(menu(), {}, QStringLiteral("c-0"), {}, false);
    for (auto _ : state) {
        Screen<View> screen;
        screen.show(view);
        benchmark::DoNotOptimize(screen.view);
    }
}

template <typename View>
void BM_Keystroke(benchmark::State &state) {
    Screen<View> screen;
    qint64 worst = 0;
    for (auto _ : state) {
        for (const QString &text : kTyped) {
            QElapsedTimer clock;
            clock.start();
            screen.show(MenuView(menu(), {}, std::nullopt, text, false));
            worst = std::max(worst, clock.nsecsElapsed());
        }
    }
    state.counters["keys"] = double(kTyped.size());
    state.counters["worst_ms"] = double(worst) / 1e6;
}

void BM_BareSearch(benchmark::State &state) {
    for (auto _ : state)
        for (const QString &text : kTyped) benchmark::DoNotOptimize(searchMenu(menu(), text).size());
}

}  // namespace

BENCHMARK_TEMPLATE(BM_FirstFill, MenuList)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FirstFill, MenuTiles)->Unit(benchmark::kMillisecond);
// Each iteration types the seven characters of kTyped: divide by seven for one keystroke.
BENCHMARK_TEMPLATE(BM_Keystroke, MenuList)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Keystroke, MenuTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSearch)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kaldro::loadKaldroFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratio of a keystroke on screen to the bare search, measured once more side by side.
    const auto perKey = [](auto &&fn) {
        QElapsedTimer clock;
        clock.start();
        constexpr int kRounds = 20;
        for (int r = 0; r < kRounds; ++r)
            for (const QString &text : kTyped) fn(text);
        return double(clock.nsecsElapsed()) / 1e6 / (kRounds * kTyped.size());
    };
    Screen<MenuTiles> tiles;
    const double screen = perKey([&](const QString &text) { tiles.show(MenuView(menu(), {}, std::nullopt, text, false)); });
    const double bare = perKey([](const QString &text) { benchmark::DoNotOptimize(searchMenu(menu(), text).size()); });
    std::printf("keystroke on the tiles: %.2f ms; bare search: %.2f ms; ratio %.1f\n", screen, bare, screen / bare);
    benchmark::Shutdown();
    return 0;
}
