/*
 * Ties a segmented control to a theme choice both ways: a picked segment is passed to the choice,
 * and the choice's change signal sets the selection.
 */
#include "ui_kit/widgets/kaldro_theme_switch.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/theme_choice.h"
#include "ui_kit/widgets/themed.h"

namespace kaldro {

KaldroThemeSwitch::KaldroThemeSwitch(KaldroThemeChoice *choice, QWidget *parent)
    : KaldroSegmented({}, {}, {}, parent), choice_(choice) {
    setObjectName(QStringLiteral("themeSwitch"));
    setExpand(true);
    setOnChanged([this](const QVariant &value) {
        // The switch does not wait: the choice tells everyone once it has changed.
        if (choice_) choice_->choose(static_cast<KaldroThemeMode>(value.toInt()));
    });
    // The mode is held as int here and in the segments, so the values compare as one type.
    if (choice) connect(choice, &KaldroThemeChoice::changed, this, [this] { setSelected(int(choice_->mode())); });
    // Without a choice, system is selected and picking a segment changes no theme.
    setSelected(int(choice ? choice->mode() : KaldroThemeMode::system));
    followTexts(this, [this] { retext(); });
}

// Labels are part of the segments, so new texts mean a new list; values and keys stay the same.
void KaldroThemeSwitch::retext() {
    const KaldroStrings &t = KaldroStrings::of();
    setSegments({{int(KaldroThemeMode::light), t.themeLight(), QStringLiteral("theme.light")},
                 {int(KaldroThemeMode::dark), t.themeDark(), QStringLiteral("theme.dark")},
                 {int(KaldroThemeMode::system), t.themeSystem(), QStringLiteral("theme.system")}});
    setAccessibleName(t.theme());
}

}  // namespace kaldro
