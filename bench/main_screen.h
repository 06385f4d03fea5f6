#pragma once
// The main screen of a signed-in till for the benchmarks: in a themed window of its own, which it
// fills; the window is the caller's to size and show.

#include "tests/support/test_theme.h"
#include "till/ui/order_entry/pos_screen.h"

#include <QVBoxLayout>
#include <QWidget>

namespace tolvu::bench {

inline PosScreen *holdMainScreen(QWidget &window, PosController &controller) {
    tolvu::test::testTheme(&window);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *screen = new PosScreen(controller);
    column->addWidget(screen);
    return screen;
}

}  // namespace tolvu::bench
