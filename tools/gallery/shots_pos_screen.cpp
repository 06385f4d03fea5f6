// Pictures of the main till screen: the computer and tablet arrangements, wide and compact
// (the gallery's compact window is under the switch width), with its banners, the more-menu
// and the PIN dialog.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/cafe_menu.h"
#include "tests/support/memory_store.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/more_menu.h"
#include "till/ui/order_entry/pos_screen.h"
#include "till/i18n/strings.h"
#include "ui_kit/core/theme_choice.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

// Keeps the till, its theme choice and a watch on the screen together for as long as the window
// lives, and takes them down in the order they depend on one another.
struct TillHolder : QObject {
    explicit TillHolder(QObject *parent) : QObject(parent) {}
    // The screen goes before the till it listens to.
    ~TillHolder() override {
        delete screen.data();
        // Members are destroyed last to first, so themes goes before till. The controller was
        // given a bare pointer to it, which is cleared here first. till is null if the holder dies
        // before it is filled.
        if (till) till->controller->setThemeChoice(nullptr);
    }
    std::unique_ptr<test::PosTill> till;
    std::unique_ptr<kaldro::KaldroThemeChoice> themes;
    // The window owns the screen once it is in the layout; QPointer turns null if the screen is
    // deleted from that side, and the delete above then does nothing.
    QPointer<QWidget> screen;
};

// The holder has no meta-object of its own, so findChild would take any child for it.
TillHolder *holderOf(QWidget *window) {
    // Looks at direct children only, which is where mainScreen() puts the holder. A window without
    // one gives null.
    for (QObject *child : window->children())
        if (auto *holder = dynamic_cast<TillHolder *>(child)) return holder;
    return nullptr;
}

const QStringList kAllRights{QStringLiteral("order.create"), QStringLiteral("stoplist.manage"),
                             QStringLiteral("cash.operation"), QStringLiteral("operation.approve"),
                             QStringLiteral("assembly.override")};

// Filled with designated initializers, which must follow the order of the fields here, so moving a
// field can break the calls. With nothing set it means the computer layout, all rights and no
// banners.
struct Setup {
    bool tablet = false;
    bool banners = false;
    QStringList rights = kAllRights;
    bool unreachable = false;  // the till-shift check could not reach the server
    bool paidNotSent = false;  // an order paid at the till and not taken by the kitchen
    bool preorderSoon = false;
};

// Works in a fixed order: server answers are scripted, the cashier signs in, the unsent order,
// theme and mode are settled, and only then is PosScreen made. It installs the window's layout, so
// call it once for a window.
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
    // Comes after the banners branch because it replaces the shift answer set there. With both
    // flags on, the till would keep the training profile but lose the cash limit.
    if (setup.unreachable)
        till.shiftAnswer = test::FakeResponse::json(
            QJsonObject{{"error", QJsonObject{{"code", "OFFLINE_UNAVAILABLE"}, {"message", "offline"}}}}, 503);
    QJsonArray preorders;
    if (setup.preorderSoon)
        preorders.append(QJsonObject{{"orderId", "o-9"},
                                     {"number", 57},
                                     {"orderType", "PICKUP"},
                                     {"status", "ACCEPTED"},
                                     {"promisedAt", "2025-03-12T08:30:00Z"},
                                     {"paymentTiming", "PREPAID"},
                                     {"due", "0.00"},
                                     {"total", "4500.00"},
                                     {"items", QJsonArray{QJsonObject{{"name", "Лагман"}, {"qty", 2}}}},
                                     {"startsSoon", true},
                                     {"startsInMinutes", 12}});
    till.core.on("GET", test::at("/preorders"), test::FakeResponse::json(QJsonObject{{"items", preorders}}));
    // Paid in full, 3600.00 of 3600.00 with nothing due, and still ACCEPTED. The id o-7 is the one
    // handed to sendAfterPayment() below.
    till.core.on("GET", test::at("/orders/o-7"),
                 test::FakeResponse::json(test::orderJson(
                     "o-7", 128, "ACCEPTED", 2,
                     {{"total", "3600.00"},
                      {"payment", QJsonObject{{"status", "PAID"}, {"paid", "3600.00"}, {"pending", "0.00"},
                                              {"due", "0.00"}, {"refundDue", "0.00"}}}})));
    till.core.on("GET", test::at("/print-jobs"), test::FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    // Signing in comes after the scripting, so that requests made from here on find their answers.
    till.signedIn(test::cafeMenuJson(), setup.rights);
    if (setup.paidNotSent) {
        // Both steps are awaited, so the controller has finished with the unsent order before the
        // screen is built.
        test::await(till.controller->placed().sendAfterPayment(QStringLiteral("o-7")));
        test::await(till.controller->placed().checkPaidNotSent());
    }
    // the menu's theme entry edits a choice of its own, as the till's does
    holder->themes = test::await(kaldro::KaldroThemeChoice::restore(std::make_shared<test::MemoryStore>()));
    till.controller->setThemeChoice(holder->themes.get());
    // The mode is chosen before the screen exists, so there is no switch of layout to wait for.
    test::await(till.controller->screenMode().choose(setup.tablet ? PosScreenMode::tablet : PosScreenMode::computer));
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *screen = new PosScreen(*till.controller);
    column->addWidget(screen);
    holder->screen = screen;
    return screen;
}

// The send and pay buttons are asked for in the wide window only; noteClearOfPay() also lets them
// be missing in the compact one.
GALLERY_SHOT({.name = "pos/main-computer",
              .build = [](QWidget *window, const ShotForm &form) { mainScreen(window, form, {}); },
              .shows = {"search"},
              .check = shownWhenWide({"send", "pay"})});

// A note at the window's foot stands beside the send and pay buttons, never over them.
QString noteClearOfPay(QWidget *window, const ShotForm &form) {
    // The answer is a text naming the trouble, or an empty string when the note is clear. A
    // missing or hidden bar counts as trouble, as otherwise a picture without any note would pass.
    auto *bar = window->findChild<kaldro::KaldroNoteBar *>();
    if (!bar || !bar->isVisible()) return QStringLiteral("no note");
    // The bar and the buttons can have different parents, so both rectangles are brought to window
    // coordinates before they are compared.
    const QRect note(bar->mapTo(window, QPoint()), bar->size());
    for (const char *key : {"send", "pay"}) {
        QWidget *button = kaldro::findByKey(window, QString::fromLatin1(key));
        if (!button && !form.compact) return QStringLiteral("%1 is not shown").arg(QString::fromLatin1(key));
        // One shared pixel is enough to intersect, but touching edges are fine: a note 100 wide at
        // x 0 covers 0 to 99 and clears a button at x 100.
        if (button && button->isVisible() && note.intersects(QRect(button->mapTo(window, QPoint()), button->size())))
            return QStringLiteral("the note covers %1").arg(QString::fromLatin1(key));
    }
    return {};
}

GALLERY_SHOT({.name = "pos/note",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosScreen *screen = mainScreen(window, form, {});
                  // held for the picture: a plain note goes after 4 s
                  kaldro::KaldroNoteBar::of(screen)->showNote(
                      {.text = Strings::of().siteModeSwitched(true), .persistent = true});
              },
              .check = noteClearOfPay});

GALLERY_SHOT({.name = "pos/main-tablet",
              .build = [](QWidget *window, const ShotForm &form) { mainScreen(window, form, {.tablet = true}); },
              .check = shownWhenWide({"send", "pay"})});

GALLERY_SHOT({.name = "pos/main-banners",
              .build = [](QWidget *window, const ShotForm &form) {
                  mainScreen(window, form, {.tablet = false, .banners = true});
              },
              .shows = {"trainingMode", "cashOverLimit"},
              .check = shownWhenWide({"send", "pay"})});

// The o-7 at the end of the second key is the id of the paid order scripted in mainScreen().
GALLERY_SHOT({.name = "pos/banner-paid-not-sent",
              .build = [](QWidget *window, const ShotForm &form) { mainScreen(window, form, {.paidNotSent = true}); },
              .shows = {"paidNotSent", "paidNotSentSend-o-7"}});

GALLERY_SHOT({.name = "pos/banner-preorder-soon",
              .build = [](QWidget *window, const ShotForm &form) { mainScreen(window, form, {.preorderSoon = true}); },
              // the compact layout has no such bar
              .widthMatters = false,
              .shows = {"preorderSoonBar"}});

// The 503 answer takes the place of the shift data, so no cash limit is reported and its banner
// must be absent.
GALLERY_SHOT({.name = "pos/banner-server-unreachable",
              .build = [](QWidget *window, const ShotForm &form) { mainScreen(window, form, {.unreachable = true}); },
              .shows = {"shiftUnchecked"},
              .hides = {"cashOverLimit"}});

// The screen's own layout shows its children once the event loop turns; the more button must
// be on screen before the menu can stand under it.
void laidOut(QWidget *window) {
    // Posted events go first, so that pending layout requests are carried out; activate() then
    // redoes the layout at once. This needs the layout installed by mainScreen(), as
    // window->layout() is null without it.
    QCoreApplication::sendPostedEvents();
    window->layout()->activate();
}

// Clicks at once, with no waiting, so call laidOut() first. A null control is passed over.
void press(QWidget *control) {
    if (control) QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

// The more-menu under the visible more button: the top bar's (wide) or the app bar's (compact).
GALLERY_SHOT({.name = "pos/more-menu",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosScreen *screen = mainScreen(window, form, {});
                  laidOut(window);
                  press(kaldro::findByKey(screen, QStringLiteral("more")));
              }});

GALLERY_SHOT({.name = "pos/more-menu-cashier",
              .build = [](QWidget *window, const ShotForm &form) {
                  // Signs in with order.create alone, without the other four rights in kAllRights,
                  // so the menu is drawn for a narrower set of rights than in pos/more-menu.
                  PosScreen *screen = mainScreen(window, form, {.rights = {QStringLiteral("order.create")}});
                  laidOut(window);
                  press(kaldro::findByKey(screen, QStringLiteral("more")));
              }});

// The PIN dialog with the PIN typed, and again after the server asked for the second factor's code.
void pinDialog(QWidget *window, const ShotForm &form, bool approval, bool codeStep) {
    PosScreen *screen = mainScreen(window, form, {});
    laidOut(window);
    test::PosTill &till = *holderOf(window)->till;
    const QJsonObject details{{"fields", QJsonArray{QJsonObject{{"field", "code"}}}}};
    // Scripted before the dialog opens but met only when the PIN is saved. A 400 whose details
    // name the field "code" stands for the server asking for the second factor.
    till.core.on("PUT", test::at(approval ? "/me/approval-pin" : "/me/offline-pin"),
                 test::FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "VALIDATION_FAILED"},
                                                                            {"message", "code"},
                                                                            {"details", details}}}},
                                          400));
    screen->menuChosen(approval ? QStringLiteral("approvalPin") : QStringLiteral("offlinePin"));
    auto *pin = qobject_cast<QLineEdit *>(kaldro::findByKey(window, QStringLiteral("newPin")));
    auto *password = qobject_cast<QLineEdit *>(kaldro::findByKey(window, QStringLiteral("pinPassword")));
    if (!pin || !password) return;
    // Six digits for the approval PIN, four for the offline one.
    pin->setText(approval ? QStringLiteral("482193") : QStringLiteral("4821"));
    // Without the code step the picture is of a PIN typed but not saved, with the password still
    // empty.
    if (!codeStep) return;
    password->setText(QStringLiteral("secret"));
    press(kaldro::findByKey(window, QStringLiteral("savePin")));
}

GALLERY_SHOT({.name = "pos/offline-pin",
              .build = [](QWidget *window, const ShotForm &form) { pinDialog(window, form, false, false); }});

GALLERY_SHOT({.name = "pos/offline-pin-code",
              .build = [](QWidget *window, const ShotForm &form) { pinDialog(window, form, false, true); },
              .widthMatters = false});

GALLERY_SHOT({.name = "pos/approval-pin",
              .build = [](QWidget *window, const ShotForm &form) { pinDialog(window, form, true, false); },
              .widthMatters = false});

}  // namespace
}  // namespace tolvu::gallery
