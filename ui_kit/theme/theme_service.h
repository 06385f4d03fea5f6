#pragma once
// The one theme service of a root view: the brand palette, the light or dark form and
// the platform's display facts (text scale, reduced motion, system colour scheme).
// It builds the theme data, puts the stock palette and body font on its root, and says
// changed() after every change. Widgets find it through their parents; a widget outside
// every themed tree gets the service alive last (there is one per program), or the
// defaults when there is none.

#include "ui_kit/brand/brand_palette.h"
#include "ui_kit/core/brightness.h"
#include "ui_kit/theme/display_settings.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace kaldro {

class ThemeService : public QObject {
    Q_OBJECT
public:
    // The service belongs to root (may be null: then it only serves as the current one).
    explicit ThemeService(QWidget *root, std::unique_ptr<DisplaySettings> display = platformDisplaySettings());
    ~ThemeService() override;

    static ThemeService *of(const QWidget *widget);
    static ThemeService *current();

    QWidget *root() const { return root_; }

    const BrandPalette &palette() const { return palette_; }
    void setPalette(const BrandPalette &palette);

    // The form in force: the one chosen, or the system's when none is.
    Brightness brightness() const { return chosen_.value_or(facts_.systemBrightness); }
    std::optional<Brightness> chosenBrightness() const { return chosen_; }
    void setBrightness(std::optional<Brightness> brightness);

    double textScale() const { return facts_.textScale; }
    bool reducedMotion() const { return facts_.reducedMotion; }
    Brightness systemBrightness() const { return facts_.systemBrightness; }
    // Reads the display facts again (the platform's watch does this by itself).
    void reloadDisplaySettings();

    const KaldroTheme &theme() const { return data_->kaldro; }
    std::shared_ptr<const ThemeData> data() const { return data_; }

Q_SIGNALS:
    // Just before the colours change (palette or form), while the widgets still show the old ones.
    void aboutToRecolour();
    void changed();

private:
    void rebuild(bool remeasure);

    QPointer<QWidget> root_;
    std::unique_ptr<DisplaySettings> display_;
    DisplayFacts facts_;
    BrandPalette palette_ = BrandPalette::kaldro();
    std::optional<Brightness> chosen_;
    std::shared_ptr<const ThemeData> data_;
};

// The user's text scale for the widget: every font size and breakpoint is multiplied by it.
double uiScale(const QWidget *widget = nullptr);

}  // namespace kaldro
