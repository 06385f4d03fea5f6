// Pictures of the orders board (wide with the card beside the list, compact with the list
// alone) and of the order card as a dialog, over a stand-in with a few orders of the shift.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/orders/orders_screen.h"
#include "tools/standin/standin_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QVBoxLayout>

#include <tuple>

namespace tolvu::gallery {
namespace {

QJsonObject lines(QJsonObject order, int espresso, int croissant = 0) {
    QJsonArray items{QJsonObject{{"productVariantId", "v-espresso"}, {"quantity", espresso}}};
    // Zero means no croissant line at all, not a line with a quantity of zero.
    if (croissant) items.append(QJsonObject{{"productVariantId", "v-croissant"}, {"quantity", croissant}});
    order.insert("items", items);
    return order;
}

// Cashier 2222 at the demo branch with the shift's orders, living as long as the shot's window.
struct OrdersHolder : QObject {
    // The steps depend on each other: the parts need a running server, sign-in is tried only on a
    // bound till, and the orders come last. A step that fails ends the set-up there.
    OrdersHolder(QWidget *window, const ShotForm &form) : QObject(window) {
        // Leaves parts null, which is what the shots test before they touch pos().
        if (!server.start()) return;
        parts = std::make_unique<test::StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()),
                                                     std::make_shared<MemoryStore>(), form.language);
        if (!test::bindDemoTill(pos(), QStringLiteral("Касса у окна"))) return;
        test::await(pos().session().pinSignIn(standin::StandinServer::demo().staff[1].pin));
        // The trailing numbers are quantities: 2, 1 adds two espressos and one croissant. The
        // orders differ in status, source and payment, so the board has a variety of rows.
        server.addOrder(lines({{"status", "COMPLETED"}, {"paid", true}}, 2, 1));
        server.addOrder(lines({{"source", "APP"}, {"status", "READY_FOR_PICKUP"}, {"paid", true},
                               {"customer", QJsonObject{{"phone", "+77015551212"}, {"name", "Алия"}}}},
                              1));
        server.addOrder(lines({{"orderType", "DINE_IN"}, {"status", "CANCELLED"}}, 1));
        server.addOrder(lines({{"source", "WEB"}, {"orderType", "DELIVERY"}, {"status", "COOKING"},
                               {"intendedPaymentMethod", "CASH"}, {"cashChangeFrom", "10000"},
                               {"comment", "Позвоните за 10 минут"},
                               {"customer", QJsonObject{{"phone", "+77007019988"}}}},
                              2, 2));
        // The id is kept so that the paid card can be opened on this order.
        paidId = server.addOrder(lines({{"status", "ACCEPTED"}, {"paid", true}}, 1, 1));
        lastId = server.addOrder(lines({{"source", "WEB"}, {"status", "ACCEPTED"},
                                        {"customer", QJsonObject{{"phone", "+77011234567"}, {"name", "Ерлан"}}}},
                                       3));
    }
    // The board is a child of the window, and the holder, created before it, is deleted first.
    // Deleting the board here, while the members still exist, keeps it from outliving its
    // controller.
    ~OrdersHolder() override { delete board.data(); }
    // Valid only once parts is set.
    PosController &pos() { return *parts->controller; }

    // Members are destroyed in reverse order, so parts goes before the settings and the server it
    // was built on. Keep parts declared after them.
    standin::StandinServer server;
    test::TempSettings settings;
    std::unique_ptr<test::StandinParts> parts;
    // Becomes null by itself if the board is deleted elsewhere, so the destructor cannot delete it
    // twice.
    QPointer<OrdersScreen> board;
    QString paidId;
    QString lastId;
};

GALLERY_SHOT({.name = "orders/board",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new OrdersHolder(window, form);
                  if (!holder->parts) return;
                  auto *layout = new QVBoxLayout(window);
                  layout->setContentsMargins(0, 0, 0, 0);
                  holder->board = new OrdersScreen(holder->pos(), true);
                  layout->addWidget(holder->board);
              }});

GALLERY_SHOT({.name = "orders/card-dialog",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new OrdersHolder(window, form);
                  if (!holder->parts) return;
                  fireAndForget(OrderCard::show(window, &holder->pos(), holder->lastId));
              }});

GALLERY_SHOT({.name = "orders/card-paid-dialog",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new OrdersHolder(window, form);
                  if (!holder->parts) return;
                  fireAndForget(OrderCard::show(window, &holder->pos(), holder->paidId));
              }});

// A board whose orders have a due time: one late by a quarter of an hour, one still in time.
struct DueHolder : QObject {
    // The till is built in the initializer list, and the body then adds its answers before signing
    // in.
    DueHolder(QWidget *window, const ShotForm &form) : QObject(window), till(1, form.language) {
        // Taken once, so both orders are measured from the same instant.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // dueInMinutes is signed: -15 puts the due time 900 seconds in the past, and 20 puts it
        // 1200 seconds ahead. Both orders were created 40 minutes ago.
        const auto row = [now](const char *id, int number, int dueInMinutes, const char *status) {
            return QJsonObject{{"id", id},
                               {"number", number},
                               {"status", status},
                               {"orderType", "PICKUP"},
                               {"source", "WEB"},
                               {"total", "4200.00"},
                               {"paymentStatus", "PAID"},
                               {"itemCount", 3},
                               {"createdAt", now.addSecs(-40 * 60).toString(Qt::ISODate)},
                               {"dueAt", now.addSecs(dueInMinutes * 60).toString(Qt::ISODate)}};
        };
        till.core.on("GET", test::at("/orders"),
                     test::FakeResponse::json(QJsonObject{
                         {"items", QJsonArray{row("o-31", 31, -15, "COOKING"), row("o-32", 32, 20, "ACCEPTED")}}}));
        // Each order also needs an answer under its own id, for when its card is loaded. Id,
        // number and status must repeat those of the list rows. The sums agree as well: 3 ×
        // 1400.00 = 4200.00, paid in full with nothing due.
        for (const auto &[id, number, status] : {std::tuple{"o-31", 31, "COOKING"}, std::tuple{"o-32", 32, "ACCEPTED"}})
            till.core.on("GET", test::at(QByteArray("/orders/") + id),
                         test::FakeResponse::json(test::orderJson(
                             id, number, status, 1,
                             {{"source", "WEB"},
                              {"subtotal", "4200.00"},
                              {"total", "4200.00"},
                              {"items", QJsonArray{QJsonObject{{"id", "i-1"},
                                                               {"productVariantId", "v-1"},
                                                               {"name", sample(form, "Лагман", "Лағман")},
                                                               {"quantity", 3},
                                                               {"unitPrice", "1400.00"},
                                                               {"lineTotal", "4200.00"}}}},
                              {"payment", QJsonObject{{"status", "PAID"}, {"paid", "4200.00"}, {"pending", "0.00"},
                                                      {"due", "0.00"}, {"refundDue", "0.00"}}}})));
        // Comes last, so requests made from here on find their answers in place.
        till.signedIn();
    }
    // Removes the board while the till still exists, as in OrdersHolder.
    ~DueHolder() override { delete board.data(); }
    test::PosTill till;
    QPointer<OrdersScreen> board;
};

// The names under shows contain the order numbers 31 and 32, so a change of number in DueHolder
// has to be made here too.
GALLERY_SHOT({.name = "orders/board-late",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new DueHolder(window, form);
                  auto *layout = new QVBoxLayout(window);
                  layout->setContentsMargins(0, 0, 0, 0);
                  holder->board = new OrdersScreen(*holder->till.controller, true);
                  layout->addWidget(holder->board);
              },
              .shows = {"late-31", "dueIn-31", "order-32"}});

}  // namespace
}  // namespace tolvu::gallery
