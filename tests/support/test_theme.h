#pragma once
// The theme for a test's widgets: display facts of the test's choosing, with motion off
// as every test runs unless it is about motion.

#include "ui_kit/theme/display_settings.h"
#include "ui_kit/theme/theme_service.h"

#include <memory>

namespace tolvu::test {

inline std::unique_ptr<kaldro::FixedDisplaySettings> testDisplay(
    double textScale = 1.0, bool reducedMotion = true, kaldro::Brightness system = kaldro::Brightness::light) {
    return std::make_unique<kaldro::FixedDisplaySettings>(kaldro::DisplayFacts{textScale, reducedMotion, system});
}

// A theme service for root, owned by root.
inline kaldro::ThemeService *testTheme(QWidget *root, double textScale = 1.0) {
    return new kaldro::ThemeService(root, testDisplay(textScale));
}

}  // namespace tolvu::test
