// Pictures of the root view's own pages; the screens it chooses have pictures of their own.

#include "tools/gallery/gallery.h"

#include "till/app/pos_app.h"

#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

void page(QWidget *window, RootScreen row) {
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rootPage(row));
}

GALLERY_SHOT({.name = "root/loading-branch",
              .build = [](QWidget *window, const ShotForm &) { page(window, RootScreen::loading); }});
GALLERY_SHOT({.name = "root/before-restore",
              .build = [](QWidget *window, const ShotForm &) { page(window, RootScreen::empty); },
              .widthMatters = false});

}  // namespace
}  // namespace tolvu::gallery
