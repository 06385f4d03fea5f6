// Pictures of the cart panel over a signed-in till and its order desk: computer and tablet,
// tall and low, empty and with lines; a placed, partly paid order; an aggregator's order; the
// comment dialog and the offer to move an unachievable preorder.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/order_desk.h"
#include "tests/support/pos_till.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/cart_panel.h"
#include "ui_kit/widgets/kaldro_pressable.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QTest>

#include <memory>

namespace tolvu::gallery {
namespace {

// A till, its order desk and the state a shot leaves them in, living as long as the window.
struct CartHolder : QObject {
    // The till comes first because the desk is built on its core. A variant used by a shot needs
    // an entry in both names and prices. Prices are whole units here, unlike the decimal texts in
    // the order's JSON: 1450 stands for 1450.00.
    explicit CartHolder(QObject *parent) : QObject(parent) {
        till = std::make_unique<test::PosTill>(1);
        desk = std::make_unique<test::OrderDesk>(till->core);
        desk->names = {{"latte-m", "Латте"},
                       {"syrniki-1", "Сырники со сметаной"},
                       {"manty-6", "Манты"},
                       {"beshbarmak-1", "Бешбармак из конины с домашней лапшой"},
                       {"espresso-1", "Эспрессо"}};
        desk->prices = {
            {"latte-m", 1450}, {"syrniki-1", 1800}, {"manty-6", 2800}, {"beshbarmak-1", 3900}, {"espresso-1", 700}};
        till->signedIn(QJsonObject{{"categories", QJsonArray{}}},
                       {QStringLiteral("order.create"), QStringLiteral("discount.apply")});
    }
    // the panel goes before the till it reads
    ~CartHolder() override { delete panel.data(); }
    PosController &pos() { return *till->controller; }

    // Adds the lines one by one and waits for each, so they reach the order in the given sequence;
    // decorate later finds them by position.
    void lines(const QList<std::pair<const char *, int>> &lines) {
        for (const auto &[variant, quantity] : lines) {
            CartLine l;
            l.productVariantId = QString::fromLatin1(variant);
            l.quantity = quantity;
            test::await(pos().order().addLine(l));
        }
        // A finished addLine does not mean the order has settled, so this waits up to five seconds
        // for syncing to end. On a timeout it only warns, and the shot goes on with the cart as it
        // is.
        if (!QTest::qWaitFor([this] { return !pos().order().syncing(); }, 5000)) qWarning("the cart did not settle");
    }
    // Details the desk does not make: modifiers, a comment, a size.
    void decorate() {
        // Works on the desk's copy of the order, the server's side of the exchange. Qt's JSON
        // values are copies, so a changed line must be put back into the array and the array back
        // into the order, or the edit is lost.
        QJsonArray items = desk->order.value("items").toArray();
        if (items.size() >= 1) {
            QJsonObject a = items[0].toObject();
            a["sizeLabel"] = "0,4 л";
            // Two added modifiers and one marked EXCLUDE, so the line shows both sorts.
            a["modifiers"] =
                QJsonArray{QJsonObject{{"name", "Овсяное молоко"}}, QJsonObject{{"name", "Сироп карамель"}},
                           QJsonObject{{"name", "Сахар"}, {"kind", "EXCLUDE"}}};
            items[0] = a;
        }
        // Position 2 is the third line, the manty when the cart was filled from kLines. Shorter
        // carts skip this step.
        if (items.size() >= 3) {
            QJsonObject c = items[2].toObject();
            c["comment"] = "без лука";
            items[2] = c;
        }
        desk->order["items"] = items;
        // Brings the edited order back into the till; until then the controller still holds the
        // lines as they were added.
        test::await(pos().order().syncCurrent(true));
    }

    // Members are destroyed in reverse order, so the desk goes before the till whose core it was
    // given. Keep the till declared first.
    std::unique_ptr<test::PosTill> till;
    std::unique_ptr<test::OrderDesk> desk;
    // A QPointer turns null if the window has already deleted the panel, and the destructor's
    // delete then does nothing.
    QPointer<CartPanel> panel;
};

struct Place {
    PosScreenMode mode = PosScreenMode::computer;
    int width = 420;
    std::optional<int> height;  // the window's height when not given
};

// Puts the panel at the right edge of the window, with the stretch taking the space to its left.
// The window must not have a layout yet, since a widget accepts just one.
CartPanel *place(QWidget *window, CartHolder *holder, Place where, std::optional<int> selected = std::nullopt) {
    auto *row = new QHBoxLayout(window);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The callbacks are empty functions, not left out, so the panel has something to call while
    // nothing happens in a picture.
    auto *panel = new CartPanel({.controller = &holder->pos(),
                                 .pay = [] {},
                                 .send = [] {},
                                 .mode = where.mode,
                                 .selectedLine = selected,
                                 .selectLine = [](int) {},
                                 .removeLine = [](int) {},
                                 .refocus = [] {}},
                                window);
    // The given width is an upper limit: 420 in a window 360 wide gives 360.
    panel->setFixedWidth(std::min(where.width, window->width()));
    if (where.height) panel->setFixedHeight(*where.height);
    // A panel of fixed height is held at the top; with no alignment it fills the height of the
    // row.
    row->addWidget(panel, 0, where.height ? Qt::AlignTop : Qt::Alignment());
    // Handing the panel to the holder is what lets its destructor delete the panel ahead of the
    // till.
    holder->panel = panel;
    return panel;
}

// The order matters: decorate changes the first and third entries.
const QList<std::pair<const char *, int>> kLines{
    {"latte-m", 2}, {"syrniki-1", 1}, {"manty-6", 3}, {"beshbarmak-1", 1}, {"espresso-1", 2}};

void withLines(QWidget *window, Place where, bool low) {
    auto *holder = new CartHolder(window);
    holder->lines(kLines);
    holder->decorate();
    if (low) where.height = 480;
    // Just the computer mode gets a selected line; on the tablet the panel is built without one.
    place(window, holder, where, where.mode == PosScreenMode::computer ? std::optional<int>(1) : std::nullopt);
}

void empty(QWidget *window, Place where, bool low) {
    auto *holder = new CartHolder(window);
    if (low) where.height = 480;
    place(window, holder, where);
}

GALLERY_SHOT({.name = "cart/computer-empty", .build = [](QWidget *w, const ShotForm &) {
                  empty(w, {PosScreenMode::computer, 420, std::nullopt}, false);
              }});
GALLERY_SHOT({.name = "cart/computer-lines", .build = [](QWidget *w, const ShotForm &) {
                  withLines(w, {PosScreenMode::computer, 420, std::nullopt}, false);
              }});
GALLERY_SHOT({.name = "cart/computer-low-lines", .build = [](QWidget *w, const ShotForm &) {
                  withLines(w, {PosScreenMode::computer, 420, std::nullopt}, true);
              }});
GALLERY_SHOT({.name = "cart/computer-low-empty", .build = [](QWidget *w, const ShotForm &) {
                  empty(w, {PosScreenMode::computer, 420, std::nullopt}, true);
              }});
GALLERY_SHOT({.name = "cart/tablet-empty", .build = [](QWidget *w, const ShotForm &) {
                  empty(w, {PosScreenMode::tablet, 400, std::nullopt}, false);
              }});
GALLERY_SHOT({.name = "cart/tablet-lines", .build = [](QWidget *w, const ShotForm &) {
                  withLines(w, {PosScreenMode::tablet, 400, std::nullopt}, false);
              }});
GALLERY_SHOT({.name = "cart/tablet-low-lines", .build = [](QWidget *w, const ShotForm &) {
                  withLines(w, {PosScreenMode::tablet, 400, std::nullopt}, true);
              }});
GALLERY_SHOT({.name = "cart/tablet-narrow", .build = [](QWidget *w, const ShotForm &) {
                  withLines(w, {PosScreenMode::tablet, 300, std::nullopt}, false);
              }});

GALLERY_SHOT({.name = "cart/placed-partly-paid", .build = [](QWidget *w, const ShotForm &) {
                  auto *holder = new CartHolder(w);
                  holder->lines({{"manty-6", 2}, {"espresso-1", 1}});
                  QJsonObject &o = holder->desk->order;
                  o["status"] = "ACCEPTED";
                  o["payment"] = QJsonObject{{"status", "PARTIALLY_PAID"},
                                             {"paid", "5000.00"},
                                             {"pending", "0.00"},
                                             {"due", "1300.00"},
                                             {"refundDue", "0.00"}};
                  test::await(holder->pos().order().syncCurrent(true));
                  place(w, holder, {PosScreenMode::computer, 420, std::nullopt});
              }});

GALLERY_SHOT({.name = "cart/aggregator", .build = [](QWidget *w, const ShotForm &) {
                  auto *holder = new CartHolder(w);
                  test::await(holder->pos().order().setOrderAggregator(QStringLiteral("YANDEX_EDA")));
                  place(w, holder, {PosScreenMode::tablet, 400, std::nullopt});
              }});

GALLERY_SHOT({.name = "cart/comment-dialog", .build = [](QWidget *w, const ShotForm &) {
                  auto *holder = new CartHolder(w);
                  holder->lines({{"latte-m", 1}});
                  auto *panel = place(w, holder, {PosScreenMode::computer, 420, std::nullopt});
                  // Lets the layout run first: the simulated click lands in the middle of the
                  // button, which needs its real size and place by then.
                  QCoreApplication::processEvents();
                  if (auto *comment = panel->findChild<kaldro::KaldroPressable *>(QStringLiteral("comment")))
                      QTest::mouseClick(comment, Qt::LeftButton);
              }});

GALLERY_SHOT(
    {.name = "cart/not-achievable", .build = [](QWidget *w, const ShotForm &) {
         auto *holder = new CartHolder(w);
         holder->lines({{"latte-m", 1}});
         // The answer is built as an ordinary one and then turned into a refusal by setting the
         // status to 422. The rule name and the achievable time sit in details, and the offer to
         // move the preorder depends on them.
         test::FakeResponse refused = test::FakeResponse::json(QJsonObject{
             {"error", QJsonObject{{"code", "BUSINESS_RULE_VIOLATED"},
                                   {"message", "Не успеть"},
                                   {"details", QJsonObject{{"rule", "PREORDER_NOT_ACHIEVABLE"},
                                                           {"achievablePromisedAt", "2026-12-21T14:37:00Z"}}}}}});
         refused.status = 422;
         // The refusal must be in place before accepting starts, and its path has to carry the id
         // of the order on the desk.
         holder->till->core.on("POST", test::at("/orders/o-1/accept"), refused);
         auto *panel = place(w, holder, {PosScreenMode::computer, 420, std::nullopt});
         // Not awaited, so that build can go on to watch for the offer, which appears while the
         // accept is still waiting for a choice. If it does not come within five seconds, a
         // warning is printed and the picture is taken without it.
         fireAndForget(acceptCurrentOrder(panel, &holder->pos()));
         if (!QTest::qWaitFor([w] { return w->findChild<QWidget *>(QStringLiteral("moveToAchievable")); }, 5000))
             qWarning("no move offered");
     }});

}  // namespace
}  // namespace tolvu::gallery
