// Pictures of the menu search field: the plain form, and the computer form narrow, with its
// key hints and with the longer hint.

#include "tools/gallery/gallery.h"

#include "till/ui/order_entry/search_field.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

GALLERY_SHOT({.name = "search/forms",
              .build =
                  [](QWidget *w, const ShotForm &) {
                      auto *column = new QVBoxLayout(w);
                      column->setContentsMargins(24, 24, 24, 24);
                      column->setSpacing(16);
                      const struct {
                          bool computer;
                          int width;
                          const char *text;
                      } forms[] = {{false, 420, ""}, {true, 480, ""}, {true, 600, ""}, {true, 900, ""},
                                   {true, 900, "Латте"}};
                      for (const auto &f : forms) {
                          auto *field = new SearchField({});
                          field->setComputer(f.computer);
                          field->setFixedWidth(f.width);
                          field->edit()->setText(QString::fromUtf8(f.text));
                          column->addWidget(field);
                      }
                      column->addStretch(1);
                  },
              .widthMatters = false});

}  // namespace
}  // namespace tolvu::gallery
