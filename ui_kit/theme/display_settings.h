#pragma once
// What the platform says about the display that Qt 6.4 does not tell: the user's text
// scale, whether to reduce motion and the system's colour scheme. The theme service
// reads them through this interface, so tests hand in values of their own.

#include "ui_kit/core/brightness.h"

#include <functional>
#include <memory>

namespace kaldro {

struct DisplayFacts {
    double textScale = 1.0;
    bool reducedMotion = false;
    Brightness systemBrightness = Brightness::light;
    bool operator==(const DisplayFacts &) const = default;
};

class DisplaySettings {
public:
    virtual ~DisplaySettings() = default;
    virtual DisplayFacts read() const = 0;
    // Calls back (on the UI thread) whenever the platform may have changed one of the
    // facts; the facts are read again then. Nothing by default.
    virtual void watch(std::function<void()> changed) { (void)changed; }
};

// Windows: the accessibility text scale ("TextScaleFactor"), the client-area animation
// setting and "AppsUseLightTheme", followed while the program runs. Elsewhere the
// nearest honest answer: scale 1, full motion, light.
std::unique_ptr<DisplaySettings> platformDisplaySettings();

// Fixed facts, for tests and for anything that decides them itself.
class FixedDisplaySettings : public DisplaySettings {
public:
    explicit FixedDisplaySettings(DisplayFacts facts = {}) : facts(facts) {}
    DisplayFacts read() const override { return facts; }
    DisplayFacts facts;
};

}  // namespace kaldro
