#pragma once
// The one control that changes the UI language: Russian and Kazakh, each named in itself,
// the current language selected whatever changed it. Key "languageSwitch".

#include "ui_kit/widgets/kaldro_segmented.h"

#include <QPointer>

namespace kaldro {

class KaldroLanguage;

class KaldroLanguageSwitch : public KaldroSegmented {
    Q_OBJECT
public:
    static constexpr double kLargeHeight = 44;
    static constexpr double kSmallHeight = 32;

    // large: the main screen's menu (full width, bigger text); small: the entry screens' corner.
    KaldroLanguageSwitch(KaldroLanguage *language, bool large = false, QWidget *parent = nullptr);

private:
    QPointer<KaldroLanguage> language_;
};

}  // namespace kaldro
