#pragma once
// The outline icons of the main till screen's bars, banners and chips.

#include "ui_kit/widgets/kaldro_icon.h"

namespace tolvu::icons {

kaldro::KaldroIcon school();
kaldro::KaldroIcon kitchen();
kaldro::KaldroIcon payments();
kaldro::KaldroIcon alarm();
kaldro::KaldroIcon warning();
kaldro::KaldroIcon language();
kaldro::KaldroIcon print();
kaldro::KaldroIcon lock();
kaldro::KaldroIcon moreVertical();
kaldro::KaldroIcon receipt();
kaldro::KaldroIcon menuBook();
kaldro::KaldroIcon basket();
kaldro::KaldroIcon back();

}  // namespace tolvu::icons
