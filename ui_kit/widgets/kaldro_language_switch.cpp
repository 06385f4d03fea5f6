/*
 * Offers two languages as segments and keeps the choice in step with the language object. A tap
 * only hands the segment's code to choose(); the object's changed signal then sets the selected
 * segment, so a change made elsewhere takes the same path.
 */
#include "ui_kit/widgets/kaldro_language_switch.h"

#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/widgets/themed.h"

namespace kaldro {

// The language may be null: the control is still built, but taps do nothing and no signal is
// followed.
KaldroLanguageSwitch::KaldroLanguageSwitch(KaldroLanguage *language, bool large, QWidget *parent)
    : KaldroSegmented({{QStringLiteral("ru"), KaldroStrings::of().languageRussian(), QStringLiteral("language.ru")},
                       {QStringLiteral("kk"), KaldroStrings::of().languageKazakh(), QStringLiteral("language.kk")}},
                      language ? language->value() : QString(), {}, parent),
      language_(language) {
    setObjectName(QStringLiteral("languageSwitch"));
    setHeight(KaldroSizes::touchTarget(this, large ? kLargeHeight : kSmallHeight));
    setCompact(!large);
    setExpand(large);
    setOnChanged([this](const QVariant &value) {
        // The switch does not wait: the language tells everyone once it has changed.
        if (language_) language_->choose(value.toString());
    });
    // The slot runs only on a signal from the language itself, so language_ needs no null test
    // there.
    if (language) connect(language, &KaldroLanguage::changed, this, [this] { setSelected(language_->value()); });
    followTexts(this, [this] { setAccessibleName(KaldroStrings::of().language()); });
}

}  // namespace kaldro
