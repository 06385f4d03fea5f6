// Pictures of the shared controls that stand on their own.

#include "tools/gallery/gallery.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"

#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

GALLERY_SHOT({.name = "kit/buttons",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      auto *column = new QVBoxLayout(window);
                      column->setContentsMargins(40, 40, 40, 40);
                      column->setSpacing(16);
                      const auto &t = kaldro::KaldroStrings::of();
                      column->addWidget(new kaldro::KaldroButton(t.done(), kaldro::KaldroButtonKind::main));
                      column->addWidget(new kaldro::KaldroButton(t.back(), kaldro::KaldroButtonKind::secondary));
                      column->addWidget(new kaldro::KaldroButton(t.close(), kaldro::KaldroButtonKind::danger));
                      column->addWidget(new kaldro::KaldroButton(t.more(), kaldro::KaldroButtonKind::row));
                      for (auto *button : window->findChildren<kaldro::KaldroButton *>())
                          if (button->kind() != kaldro::KaldroButtonKind::danger) button->setOnPressed([] {});
                      column->addStretch();
                  },
              .widthMatters = false});

}  // namespace
}  // namespace tolvu::gallery
