#pragma once
// Light, dark or as in the system: the one control that changes the theme choice, the
// current choice selected whatever changed it. Key "themeSwitch".

#include "ui_kit/widgets/kaldro_segmented.h"

#include <QPointer>

namespace kaldro {

class KaldroThemeChoice;

class KaldroThemeSwitch : public KaldroSegmented {
    Q_OBJECT
public:
    explicit KaldroThemeSwitch(KaldroThemeChoice *choice, QWidget *parent = nullptr);

private:
    void retext();

    QPointer<KaldroThemeChoice> choice_;
};

}  // namespace kaldro
