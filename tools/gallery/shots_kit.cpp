// Pictures of the shared controls that stand on their own.

#include "tools/gallery/gallery.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/themed.h"

#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

// Stacks one button of each of four kinds, labelled through pointers to the string methods, and
// gives a press handler to all but the danger button, so the picture shows buttons with and
// without one.
GALLERY_SHOT({.name = "kit/buttons",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      auto *column = new QVBoxLayout(window);
                      column->setContentsMargins(40, 40, 40, 40);
                      column->setSpacing(16);
                      // a screen's buttons, labelled again when the language changes
                      using Label = QString (kaldro::KaldroStrings::*)() const;
                      const std::pair<Label, kaldro::KaldroButtonKind> buttons[] = {
                          {&kaldro::KaldroStrings::done, kaldro::KaldroButtonKind::main},
                          {&kaldro::KaldroStrings::back, kaldro::KaldroButtonKind::secondary},
                          {&kaldro::KaldroStrings::close, kaldro::KaldroButtonKind::danger},
                          {&kaldro::KaldroStrings::more, kaldro::KaldroButtonKind::row}};
                      for (const auto &[label, kind] : buttons) {
                          // Starts with an empty label, because followTexts() below supplies the
                          // text.
                          auto *button = new kaldro::KaldroButton(QString(), kind);
                          // The method is called on the current strings when the function runs, so
                          // a language change gives a new text; a string stored in the table would
                          // stay in the old language. Both captures are copies, since the loop
                          // variables are gone by then.
                          kaldro::followTexts(button, [button, label] { button->setLabel((kaldro::KaldroStrings::of().*label)()); });
                          column->addWidget(button);
                      }
                      // The buttons can be found under the window because adding them to its
                      // layout made them its children.
                      for (auto *button : window->findChildren<kaldro::KaldroButton *>())
                          if (button->kind() != kaldro::KaldroButtonKind::danger) button->setOnPressed([] {});
                      column->addStretch();
                  },
              .widthMatters = false});

}  // namespace
}  // namespace tolvu::gallery
