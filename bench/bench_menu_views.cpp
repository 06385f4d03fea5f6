// The menu side of the main screen over a 5,000-product menu: the first fill of the table and
// the tiles, each view's own share of a search keystroke, next to the bare search of the menu
// model, and the longest the UI thread stalls while a signed-in till with its main screen shown
// refreshes the menu from a server. At the end, what a person sees: a search typed key by key
// into the main screen's field, each key timed from its event to the frame painted by the event
// loop (the whole screen's update: both views, chips, category column, cart, bars and layout),
// in the computer and the tablet arrangement, beside a bare line edit's.
// Targets: a keystroke's frame median at most 4 ms and worst at most 12 ms, the first fill at
// most 100 ms, the refresh's longest stall at most 16 ms at the worst of 20 refreshes.

#include "bench/main_screen.h"
#include "bench/ui_gap.h"
#include "tests/support/await.h"
#include "tests/support/big_menu.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/models/menu.h"
#include "till/models/menu_search.h"
#include "till/ui/order_entry/menu_views.h"
#include "till/ui/order_entry/pos_screen.h"
#include "till/ui/order_entry/search_field.h"
#include "till/state/screen_mode.h"
#include "ui_kit/theme/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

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
    // settled: the whole window is painted as the event loop would, with every event the
    // keystroke posted (layout requests, the update request) handed out and what it let go
    // deleted, so nothing piles up for the next keystroke; otherwise the window is repainted at
    // once and the posted events are left, as the first measures did.
    void show(const MenuView &shown, bool settled = true) {
        if constexpr (std::is_same_v<View, MenuTiles>)
            view->setProducts(shown.products(), {}, noActions());
        else
            view->setProducts(shown.products(), noActions());
        if (!settled) {
            window.repaint();
            return;
        }
        window.update();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

// The longest the UI thread goes without a 1 ms timer tick while a signed-in till, its main
// screen shown with the menu's first category, refreshes the big menu from a server on loopback
// (asked, received, read, swapped in, announced, the screen synced and painted). The server
// answers from a thread of its own, so that its share of the work is not counted as the till's.
void BM_MenuRefreshOnScreen(benchmark::State &state) {
    // the till's own periods: sped up as in the tests, the screen's counters would be read and
    // the screen synced every few milliseconds, inside the refresh measured
    test::PosTill till(1);
    till.signedIn(test::bigMenuJson());
    QWidget window;
    auto *screen = bench::holdMainScreen(window, *till.controller);
    window.resize(1280, 800);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QCoreApplication::processEvents();
    const QByteArray text = QJsonDocument(test::bigMenuJson()).toJson(QJsonDocument::Compact);
    const auto serving = till.core.serveOnOwnThread();
    double worst = 0;
    std::vector<double> gaps;
    bench::UiGapMeter meter;
    int round = 0;
    for (auto _ : state) {
        // a changed text every round, or the till would skip reading it
        const QByteArray changed =
            text.left(text.size() - 1) + QByteArray(",\"r\":") + QByteArray::number(++round) + '}';
        till.core.on("GET", test::at("/menu"), test::FakeResponse::json(200, changed));
        meter.start();
        test::await(till.controller->catalogue().refreshMenu());
        QCoreApplication::processEvents();  // the frame the swap asked for
        const double longest = meter.stop();
        if (!till.controller->catalogue().menu() || till.controller->catalogue().menu()->categories().size() != test::kBigMenuCategories)
            state.SkipWithError("the menu was not taken");
        state.SetIterationTime(longest / 1e3);
        worst = std::max(worst, longest);
        gaps.push_back(longest);
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["median_gap_ms"] = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    state.counters["worst_gap_ms"] = worst;
    std::printf("menu refresh on the main screen: longest stall median %.2f ms, worst of %d %.2f ms (budget: worst <= 16 ms)\n",
                gaps.empty() ? 0 : gaps[gaps.size() / 2], int(gaps.size()), worst);
    delete screen;  // before the controller it listens to
}

// ---- a keystroke as a person sees it ----

// A top-level window that counts its frames: the repaint an update request runs.
class FrameWindow : public QWidget {
public:
    int frames = 0;

protected:
    bool event(QEvent *e) override {
        const bool done = QWidget::event(e);
        if (e->type() == QEvent::UpdateRequest) ++frames;
        return done;
    }
};

struct KeyFrames {
    double median = 0;
    double worst = 0;
    int keys = 0;
};

// One key pressed and released through the window system into the focused widget, then the
// event loop run until the window's frame is painted: the time between.
double keyToFrame(FrameWindow &window, Qt::Key key, const QString &text) {
    QElapsedTimer clock;
    clock.start();
    const int before = window.frames;
    QTest::sendKeyEvent(QTest::Press, window.windowHandle(), key, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, window.windowHandle(), key, text, Qt::NoModifier);
    for (int round = 0; window.frames == before && round < 1000; ++round) QCoreApplication::processEvents();
    const double spent = double(clock.nsecsElapsed()) / 1e6;
    // what the key let go, before the next key (as the loop does on its return)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return spent;
}

// kTyped's longest text typed character by character and taken back with Backspace, a number
// of times over: every key timed.
KeyFrames typeInto(FrameWindow &window) {
    const QString typed = kTyped.last();
    std::vector<double> times;
    constexpr int kRounds = 12;
    for (int r = 0; r < kRounds; ++r) {
        for (const QChar c : typed) times.push_back(keyToFrame(window, c == u' ' ? Qt::Key_Space : Qt::Key_unknown, QString(c)));
        for (qsizetype i = 0; i < typed.size(); ++i) times.push_back(keyToFrame(window, Qt::Key_Backspace, {}));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), int(times.size())};
}

void showActive(FrameWindow &window, QSize size) {
    window.resize(size);
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "the window was not exposed\n");
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

KeyFrames bareLineEdit() {
    FrameWindow window;
    tolvu::test::testTheme(&window);
    auto *column = new QVBoxLayout(&window);
    auto *edit = new QLineEdit;
    column->addWidget(edit);
    column->addStretch();
    showActive(window, {1280, 800});
    edit->setFocus();
    return typeInto(window);
}

KeyFrames mainScreen(PosScreenMode mode) {
    test::PosTill till(1);
    till.signedIn(test::bigMenuJson());
    test::await(till.controller->screenMode().choose(mode));
    FrameWindow window;
    auto *screen = bench::holdMainScreen(window, *till.controller);
    showActive(window, {1280, 800});
    screen->searchField()->edit()->setFocus();
    const KeyFrames out = typeInto(window);
    if (!screen->searchField()->edit()->text().isEmpty()) std::fprintf(stderr, "the keys did not reach the search field\n");
    delete screen;  // before the controller it listens to
    return out;
}

double bareSearchMedian() {
    std::vector<double> times;
    for (int r = 0; r < 20; ++r)
        for (const QString &text : kTyped) {
            QElapsedTimer clock;
            clock.start();
            benchmark::DoNotOptimize(searchMenu(menu(), text).size());
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

BENCHMARK_TEMPLATE(BM_FirstFill, MenuList)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FirstFill, MenuTiles)->Unit(benchmark::kMillisecond);
// Each iteration types the seven characters of kTyped: divide by seven for one keystroke.
BENCHMARK_TEMPLATE(BM_Keystroke, MenuList)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Keystroke, MenuTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuRefreshOnScreen)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kaldro::loadKaldroFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // A search typed into the main screen's field over the 5,000-product menu, key by key as the
    // keyboard delivers them, each timed to its frame painted; beside a bare line edit's.
    std::printf("bare search of the menu (no screen): median %.2f ms\n", bareSearchMedian());
    const KeyFrames bareEdit = bareLineEdit();
    for (const PosScreenMode mode : {PosScreenMode::computer, PosScreenMode::tablet}) {
        const KeyFrames onScreen = mainScreen(mode);
        std::printf("search keystroke -> frame on the main screen (%s): median %.2f ms, worst %.2f ms of %d keys "
                    "(budget: median <= 4, worst <= 12); bare line edit: median %.2f ms, worst %.2f ms; ratio %.1f\n",
                    mode == PosScreenMode::computer ? "computer arrangement, the table" : "tablet arrangement, the tiles",
                    onScreen.median, onScreen.worst, onScreen.keys, bareEdit.median, bareEdit.worst,
                    onScreen.median / bareEdit.median);
    }
    benchmark::Shutdown();
    return 0;
}
