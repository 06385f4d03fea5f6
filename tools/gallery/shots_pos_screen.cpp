// Pictures of the main till screen: the computer and tablet arrangements, wide and compact
// (the gallery's compact window is under the switch width), with its banners, the more-menu
// and the PIN dialog.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/cafe_menu.h"
#include "tests/support/pos_till.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/more_menu.h"
#include "till/ui/pos_screen.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

struct TillHolder : QObject {
    explicit TillHolder(QObject *parent) : QObject(parent) {}
    // The screen goes before the till it listens to.
    ~TillHolder() override { delete screen.data(); }
    std::unique_ptr<test::PosTill> till;
    QPointer<QWidget> screen;
};

const QStringList kAllRights{QStringLiteral("order.create"), QStringLiteral("stoplist.manage"),
                             QStringLiteral("cash.operation"), QStringLiteral("operation.approve"),
                             QStringLiteral("assembly.override")};

struct Setup {
    bool tablet = false;
    bool banners = false;
};

PosScreen *mainScreen(QWidget *window, const ShotForm &form, Setup setup) {
    auto *holder = new TillHolder(window);
    holder->till = std::make_unique<test::PosTill>(1, form.language);
    test::PosTill &till = *holder->till;
    till.user = QJsonObject{{"displayName", "Айгерим Сейткали"}};
    if (setup.banners) {
        till.profile = QJsonObject{{"training", true}};
        till.shiftAnswer = test::FakeResponse::json(QJsonObject{{"cashOverLimit", true},
                                                                {"checkInAt", "2025-03-12T03:05:00Z"}});
    } else {
        till.shiftAnswer = test::FakeResponse::json(QJsonObject{{"checkInAt", "2025-03-12T03:05:00Z"}});
    }
    till.core.on("GET", test::at("/restaurants/r-1/site-accept-mode"),
                 test::FakeResponse::json(QJsonObject{{"manual", true}, {"canChange", true}}));
    till.core.on("GET", test::at("/orders"), test::FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    till.core.on("GET", test::at("/preorders"), test::FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    till.core.on("GET", test::at("/print-jobs"), test::FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    till.signedIn(test::cafeMenuJson(), kAllRights);
    test::await(till.controller->screenMode().choose(setup.tablet ? PosScreenMode::tablet : PosScreenMode::computer));
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *screen = new PosScreen(*till.controller);
    column->addWidget(screen);
    holder->screen = screen;
    return screen;
}

GALLERY_SHOT({.name = "pos/main-computer",
              .build = [](QWidget *window, const ShotForm &form) { mainScreen(window, form, {}); }});

GALLERY_SHOT({.name = "pos/main-tablet",
              .build = [](QWidget *window, const ShotForm &form) { mainScreen(window, form, {.tablet = true}); }});

GALLERY_SHOT({.name = "pos/main-banners",
              .build = [](QWidget *window, const ShotForm &form) {
                  mainScreen(window, form, {.tablet = false, .banners = true});
              }});

GALLERY_SHOT({.name = "pos/more-menu",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosScreen *screen = mainScreen(window, form, {});
                  window->layout()->activate();
                  QWidget *more = kaldro::findByKey(screen, QStringLiteral("more"));
                  if (!more) return;
                  PosController &controller = *window->findChild<TillHolder *>()->till->controller;
                  openMoreMenu(more, controller, form.compact ? compactMenuItems(controller) : wideMenuItems(controller),
                               {});
              }});

GALLERY_SHOT({.name = "pos/offline-pin",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosScreen *screen = mainScreen(window, form, {});
                  screen->menuChosen(QStringLiteral("offlinePin"));
                  if (auto *pin = qobject_cast<QLineEdit *>(kaldro::findByKey(window, QStringLiteral("newPin"))))
                      pin->setText(QStringLiteral("4821"));
              }});

GALLERY_SHOT({.name = "pos/approval-pin",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosScreen *screen = mainScreen(window, form, {});
                  screen->menuChosen(QStringLiteral("approvalPin"));
              },
              .widthMatters = false});

}  // namespace
}  // namespace tolvu::gallery
