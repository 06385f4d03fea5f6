// Pictures of the menu side of the main screen: the product table with its section chips,
// and the tiles with the section column, over the demo café menu.

#include "tools/gallery/gallery.h"

#include "tests/support/cafe_menu.h"
#include "till/models/menu.h"
#include "till/core/async.h"
#include "till/ui/order_entry/dish_panel.h"
#include "till/ui/order_entry/modifier_stops_dialog.h"
#include "tests/support/pos_till.h"
#include "till/ui/order_entry/menu_views.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

// Most shots here parse the demo café menu, narrow it with a MenuView and pass the resulting
// products to a table or to tiles, with callbacks that do nothing. The dish shots instead take one
// variant from the menu, wrap it in a DishChoice and show it as a panel or a sheet; they keep the
// menu in a static so that it outlives the build function. The stop-list shot needs a signed-in
// till, which it creates once and shares between its forms until the gallery ends.
Menu cafeMenu() { return Menu::fromJson(test::cafeMenuJson()); }

// Sets the three callbacks to functions that do nothing instead of leaving them unset, so a widget
// can call them without effect.
MenuActions noActions() {
    return {.add = [](MenuVariantRef) {}, .open = [](MenuVariantRef) {}, .hold = [](MenuVariantRef) {}};
}

GALLERY_SHOT({.name = "menu/table",
              .build = [](QWidget *window, const ShotForm &) {
                  // Chips and table are fed from this one view, so the section shown as chosen and
                  // the products listed agree.
                  const MenuView view(cafeMenu(), {}, QStringLiteral("coffee"), {}, false);
                  auto *column = new QVBoxLayout(window);
                  column->setContentsMargins(16, 16, 16, 16);
                  column->setSpacing(12);
                  auto *chips = new CategoryChips(window);
                  chips->setView(view, [](QString) {});
                  column->addWidget(chips);
                  auto *table = new MenuList(window);
                  column->addWidget(table, 1);
                  table->setProducts(view.products(), noActions());
                  // The products go in first, since there is no row to select until the table has
                  // some.
                  table->setSelectedRow(1);
              }});

GALLERY_SHOT({.name = "menu/table-mixed",
              .build = [](QWidget *window, const ShotForm &) {
                  const MenuView view(cafeMenu(), {}, QStringLiteral("food"), {}, false);
                  auto *column = new QVBoxLayout(window);
                  column->setContentsMargins(16, 16, 16, 16);
                  auto *table = new MenuList(window);
                  column->addWidget(table, 1);
                  table->setProducts(view.products(), noActions());
              }});

GALLERY_SHOT({.name = "menu/tiles",
              .build = [](QWidget *window, const ShotForm &) {
                  // No section is chosen here. The view gets four product ids instead, where the
                  // other shots pass an empty list and a section.
                  const MenuView view(cafeMenu(), {QStringLiteral("latte"), QStringLiteral("syrniki"),
                                                   QStringLiteral("cocoa"), QStringLiteral("lagman")},
                                      std::nullopt, {}, false);
                  auto *row = new QHBoxLayout(window);
                  row->setContentsMargins(0, 0, 0, 0);
                  auto *sections = new CategoryColumn(window);
                  // The column keeps 140 pixels and the tiles take the rest through their stretch
                  // factor: in a window 1280 wide that is 1140, less the gap between the two.
                  sections->setFixedWidth(140);
                  sections->setView(view, [](QString) {});
                  row->addWidget(sections);
                  auto *tiles = new MenuTiles(window);
                  row->addWidget(tiles, 1);
                  // Pairs a product id with a number. The latte is among the ids given to the
                  // view, so the pair has a product to belong to.
                  tiles->setProducts(view.products(), {{QStringLiteral("latte"), 2}}, noActions());
              }});

GALLERY_SHOT({.name = "menu/tiles-sizes",
              .build = [](QWidget *window, const ShotForm &) {
                  const MenuView view(cafeMenu(), {}, QStringLiteral("coffee"), {}, false);
                  auto *row = new QHBoxLayout(window);
                  // There is no bottom margin, so the tiles run down to the window's edge.
                  row->setContentsMargins(12, 12, 12, 0);
                  auto *tiles = new MenuTiles(window);
                  row->addWidget(tiles, 1);
                  tiles->setProducts(view.products(), {{QStringLiteral("cappuccino"), 1}}, noActions());
              }});

}  // namespace
}  // namespace tolvu::gallery

namespace tolvu::gallery {
namespace {

// Picks by position: the first product of the first category, and its second variant. The demo
// menu must keep a product with at least two variants in that place, or the lookups go out of
// range. The menu is passed by reference, and the callers keep it alive after this returns.
std::shared_ptr<DishChoice> latteChoice(const Menu &menu) {
    const MenuProduct &latte = *menu.categories().at(0).products.at(0);
    auto choice = std::make_shared<DishChoice>(latte.variants.at(1), menu.modifierGroups());
    return choice;
}

GALLERY_SHOT({.name = "dish/panel",
              .build = [](QWidget *window, const ShotForm &) {
                  // The panel stays on screen after this function returns, so a local menu would
                  // be gone while the choice may still refer to it. Each run assigns a fresh menu
                  // to the same object.
                  static Menu menu;
                  menu = cafeMenu();
                  auto choice = latteChoice(menu);
                  // The syrup is toggled before the panel is built, so the panel starts with it
                  // chosen. If the variant had no modifier with this id, nothing would be toggled.
                  for (const MenuModifier &m : choice->variant().modifiers)
                      if (m.id == u"syrup-vanilla") choice->toggle(m);
                  auto *row = new QHBoxLayout(window);
                  row->setContentsMargins(16, 16, 16, 16);
                  auto *panel = new DishPanel(choice, {.putInStop = [] {}, .add = [] {}, .close = [] {}, .changed = [] {}});
                  row->addWidget(panel, 1);
              }});

GALLERY_SHOT({.name = "dish/sheet",
              .build = [](QWidget *window, const ShotForm &) {
                  // Static for the same reason as in the panel shot: the sheet is still open when
                  // this function returns.
                  static Menu menu;
                  menu = cafeMenu();
                  auto choice = latteChoice(menu);
                  // The result is dropped, so the build function can return while the sheet is
                  // open.
                  fireAndForget(DishSheet::show(window, choice, true));
              }});

}  // namespace
}  // namespace tolvu::gallery

namespace tolvu::gallery {
namespace {

GALLERY_SHOT({.name = "menu/stop-list",
              .build = [](QWidget *window, const ShotForm &form) {
                  // One signed-in till on the loopback server for every form of the shot.
                  static std::unique_ptr<test::PosTill> till;
                  // Only the first form creates the till and signs in; later forms find it ready
                  // and just open the dialog.
                  if (!till) {
                      till = std::make_unique<test::PosTill>(1, form.language);
                      till->signedIn(test::cafeMenuJson(), {QStringLiteral("order.create"), QStringLiteral("stoplist.manage")});
                      // Destroys the till at the gallery's end. Left to itself, a static is
                      // destroyed after main() returns, which is too late for Qt objects that need
                      // the application. Being inside the if, it is registered once.
                      atGalleryEnd([] { till.reset(); });
                  }
                  fireAndForget(ModifierStopsDialog::show(window, till->controller.get()));
              }});

}  // namespace
}  // namespace tolvu::gallery
