// Pictures of cancelling an order (the dialog plain, with the kitchen started, for a ready
// order, and the questions about the food), the operation history and the orders left
// unfinished on their day.

#include "tools/gallery/gallery.h"

#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "till/core/async.h"
#include "till/core/json_read.h"
#include "till/models/order.h"
#include "till/state/pos_controller.h"
#include "till/ui/orders/cancel_dialog.h"
#include "till/ui/orders/cancel_flow.h"
#include "till/ui/orders/order_history_dialog.h"
#include "till/ui/orders/unfinished_orders_screen.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tolvu::gallery {
namespace {

// Builds one order line in the server's JSON form. Money counts hundredths, so 180000 is the
// 1800.00 unit price and a quantity of 2 gives a line total of 3600.00. The price stands twice, as
// text and as a number, and both must change together.
QJsonObject line(const ShotForm &form, const char *id, const char *ru, const char *kk, const char *status, int quantity) {
    return QJsonObject{{"id", id},
                       {"productVariantId", "v-1"},
                       {"name", sample(form, ru, kk)},
                       {"quantity", quantity},
                       {"unitPrice", "1800.00"},
                       {"lineTotal", Money(180000 * quantity).toApi()},
                       {"productionStatus", status}};
}

// The fixed 5400.00 is the sum of the two lines, 2 × 1800.00 and 1 × 1800.00; a changed quantity
// or price has to be carried into the total and payment texts by hand. The status and the two
// flags are independent, so the caller must pass a combination that fits together.
Order sampleOrder(const ShotForm &form, const char *status, bool paid, bool cooking) {
    const QJsonArray items{line(form, "i-1", "Плов с говядиной", "Сиыр етімен палау", cooking ? "COOKING" : "PENDING", 2),
                           line(form, "i-2", "Самса", "Самса", cooking ? "READY" : "PENDING", 1)};
    // Payment is all or nothing: paid and due swap between 5400.00 and 0.00, so together they make
    // up the total.
    const QJsonObject payment{{"status", paid ? "PAID" : "UNPAID"},
                              {"paid", paid ? "5400.00" : "0.00"},
                              {"pending", "0.00"},
                              {"due", paid ? "0.00" : "5400.00"},
                              {"refundDue", "0.00"}};
    // The id o-1 and number 41 are repeated in the history answer of CompanionsHolder; a new id
    // here would no longer match that route.
    return Order::fromJson(json::Object(
        test::orderJson("o-1", 41, status, 1, {{"items", items}, {"subtotal", "5400.00"}, {"total", "5400.00"}, {"payment", payment}})));
}

// Used by the kitchen shot; the other cancel dialogs get an empty list. The flag is false for the
// guest's change of mind and true for the two reasons about ruined food.
QList<CancelReason> serverReasons(const ShotForm &form) {
    return {{"cr-guest", sample(form, "Гость передумал", "Қонақ ойынан айнып қалды"), false},
            {"cr-spoiled", sample(form, "Блюдо испорчено", "Тағам бүлінді"), true},
            {"cr-burnt", sample(form, "Подгорело", "Күйіп кетті"), true}};
}

// No reasons are passed in, yet GUEST_NO_SHOW is expected, so that choice has to come from the
// dialog itself. The call is not awaited, because build must return with the dialog still open for
// the picture.
GALLERY_SHOT({.name = "orders/cancel-dialog",
              .build = [](QWidget *window, const ShotForm &form) {
                  fireAndForget(CancelOrderDialog::show(window, sampleOrder(form, "ACCEPTED", false, false), {},
                                                        TimerFactory::system()));
              },
              .shows = {"cancelReason-GUEST_NO_SHOW", "reason", "cancelMoney", "confirmCancel"}});

GALLERY_SHOT({.name = "orders/cancel-dialog-kitchen",
              .build = [](QWidget *window, const ShotForm &form) {
                  fireAndForget(CancelOrderDialog::show(window, sampleOrder(form, "COOKING", true, true),
                                                        serverReasons(form), TimerFactory::system()));
              },
              .shows = {"confirmCancel", "cancelMoney"}});

// The lines of this order still stand at COOKING and READY, since sampleOrder sets them from the
// cooking flag and not from the order's status.
GALLERY_SHOT({.name = "orders/cancel-ready",
              .build = [](QWidget *window, const ShotForm &form) {
                  fireAndForget(CancelOrderDialog::show(window, sampleOrder(form, "READY_FOR_PICKUP", true, true), {},
                                                        TimerFactory::system()));
              },
              .shows = {"cancelReadyConfirm"}});

GALLERY_SHOT({.name = "orders/cancel-consumed",
              .build = [](QWidget *window, const ShotForm &form) {
                  fireAndForget(askConsumed(window, {sample(form, "Самса", "Самса"), QString()}));
              },
              .widthMatters = false,
              .shows = {"consumedOutcome", "consumedReturn", "consumedWaste"}});

// A signed-in till whose server tells an order's history and the orders left from earlier days.
struct CompanionsHolder : QObject {
    CompanionsHolder(QWidget *window, const ShotForm &form) : QObject(window), till(1, form.language) {
        // Takes extra by value, so filling in the common fields leaves the caller's object alone;
        // a field of the same name in extra would be overwritten.
        const auto event = [](const char *id, const char *kind, const char *at, QJsonObject extra) {
            extra.insert("id", id);
            extra.insert("kind", kind);
            extra.insert("occurredAt", at);
            return extra;
        };
        const QJsonObject plov{{"name", sample(form, "Плов", "Палау")}, {"sizeLabel", sample(form, "большой", "үлкен")},
                               {"modifiers", QJsonArray{sample(form, "без лука", "пиязсыз")}}};
        // Five events over two days, oldest first. The figures follow one another: quantity 1 at
        // 2400.00 becomes 2 for 4800.00, and the payment is for that 4800.00. The second event has
        // no userName, so a row without a person is covered too.
        const QJsonArray events{
            event("e1", "ORDER_CREATED", "2026-12-20T04:10:00Z", {{"userName", "Айгерим"}}),
            event("e2", "ITEM_ADDED", "2026-12-20T04:11:00Z",
                  {{"item", plov}, {"after", QJsonObject{{"quantity", 1}, {"unitPrice", "2400.00"}, {"lineTotal", "2400.00"}}}}),
            event("e3", "QUANTITY_CHANGED", "2026-12-21T05:02:00Z",
                  {{"userName", "Айгерим"},
                   {"item", plov},
                   {"before", QJsonObject{{"quantity", 1}, {"unitPrice", "2400.00"}, {"lineTotal", "2400.00"}}},
                   {"after", QJsonObject{{"quantity", 2}, {"unitPrice", "2400.00"}, {"lineTotal", "4800.00"}}}}),
            event("e4", "PAYMENT", "2026-12-21T05:05:00Z",
                  {{"userName", "Айгерим"}, {"after", QJsonObject{{"amount", "4800.00"}, {"method", "CASH"}}}}),
            event("e5", "CANCELLED", "2026-12-21T05:20:00Z",
                  {{"userName", "Ерлан"},
                   {"before", QJsonObject{{"status", "COOKING"}}},
                   {"after", QJsonObject{{"status", "CANCELLED"}}},
                   {"reason", sample(form, "Гость ушёл", "Қонақ кетіп қалды")}})};
        till.core.on("GET", test::at("/orders/o-1/history"),
                     test::FakeResponse::json(QJsonObject{{"orderNumber", 41}, {"items", events}}));
        const auto row = [](const char *id, int number, const char *status, const char *due, bool complete) {
            return QJsonObject{{"orderId", id},    {"number", number}, {"day", "2026-12-19"},  {"orderType", "PICKUP"},
                               {"status", status}, {"total", "5400.00"}, {"due", due},          {"canComplete", complete},
                               {"canCancel", true}, {"training", false}};
        };
        // Order 7 is cooking, owes 5400.00 and cannot be completed; order 8 is ready, owes nothing
        // and can. The expected keys cancelDay-7 and completeDay-8 rest on this pair.
        till.core.on("GET", test::at("/restaurants/r-1/unfinished-orders"),
                     test::FakeResponse::json(QJsonObject{{"items", QJsonArray{row("o-7", 7, "COOKING", "5400.00", false),
                                                                                row("o-8", 8, "READY_FOR_PICKUP", "0.00", true)}}}));
        // Signing in comes after both routes are set, so a request that follows it finds its
        // answer.
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, {"order.create", "order.history.view", "assembly.override", "order.cancel"});
    }
    test::PosTill till;
};

// historyBecame-e3 belongs to the quantity change, which carries both a before and an after.
GALLERY_SHOT({.name = "orders/history",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new CompanionsHolder(window, form);
                  fireAndForget(OrderHistoryDialog::show(window, holder->till.controller.get(),
                                                         sampleOrder(form, "CANCELLED", true, false)));
              },
              .shows = {"historyEvent-e1", "historyBecame-e3"}});

// The holder is on the heap with the window as its parent, because the screen still uses the
// controller after build has returned.
GALLERY_SHOT({.name = "orders/unfinished",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new CompanionsHolder(window, form);
                  fireAndForget(UnfinishedOrdersScreen::open(window, *holder->till.controller));
              },
              .shows = {"unfinished-7", "cancelDay-7", "completeDay-8"}});

}  // namespace
}  // namespace tolvu::gallery
