// Pictures of the board over the stand-in's demo shift (rows in every state, wide with the card
// beside the list and compact), of the card as a dialog in its main states, and of the day
// totals in the table and the narrow blocks.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/pos_till.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/orders/orders_screen.h"
#include "till/ui/orders/payment_report_dialog.h"
#include "tools/standin/standin_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

// A cashier of the demo branch (2222 unless told) over the demo shift, living as long as the shot's window.
struct ShiftHolder : QObject {
    // `staff` is an index into the demo branch's staff list. `parts` stays null when the server
    // does not start or the till cannot be bound, so a builder must test it before calling pos().
    ShiftHolder(QWidget *window, const ShotForm &form, int staff = 1) : QObject(window) {
        if (!server.start()) return;
        server.placeShiftOrders();
        parts = std::make_unique<test::StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()),
                                                     std::make_shared<MemoryStore>(), form.language);
        // Binding comes before the PIN sign-in, and a failed binding drops the parts so that
        // builders see one sign for either failure.
        if (!test::bindDemoTill(pos(), QStringLiteral("Касса у окна"))) parts.reset();
        else test::await(pos().session().pinSignIn(standin::StandinServer::demo().staff[staff].pin));
    }
    // The board was given the controller, so it has to go before `parts` does. This body runs
    // before the members are destroyed; if the window has already deleted the board, the pointer
    // is null and the delete does nothing.
    ~ShiftHolder() override { delete board.data(); }
    PosController &pos() { return *parts->controller; }
    // The id of the shift's order in `status` from `source`.
    QString idOf(const char *status, const char *source) {
        // The first match in the list's order wins, so further orders with the same status and
        // source are passed over.
        for (const OrderSummary &o : test::await(pos().lists().shiftOrders()))
            if (o.status == QLatin1StringView(status) && o.source == QLatin1StringView(source)) return o.id;
        // With no match the id is empty, and cardOf hands it on to the card as it is.
        return QString();
    }

    // Members are destroyed in reverse order: the parts go first, then the settings file's holder
    // and the server they were built on. Keep `parts` below both.
    standin::StandinServer server;
    test::TempSettings settings;
    std::unique_ptr<test::StandinParts> parts;
    QPointer<OrdersScreen> board;
};

// The holder belongs to the window, so it outlives this call and goes with the picture. Each form
// calls the builder anew and gets its own server and shift: two widths, two languages and two
// brightnesses make eight per shot. After an early return the keys in `shows` never appear, and
// the picture fails once the 15 s wait is over.
void cardOf(QWidget *window, const ShotForm &form, const char *status, const char *source, int staff = 1) {
    auto *holder = new ShiftHolder(window, form, staff);
    if (!holder->parts) return;
    // The builder must not wait for the card here: render switches the language and looks for the
    // keys only after it returns.
    fireAndForget(OrderCard::show(window, &holder->pos(), holder->idOf(status, source)));
}

// With no `shows`, `hides` or check, this shot does not wait for a state; it is grabbed after a
// fixed 250 ms.
GALLERY_SHOT({.name = "orders/shift-board",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new ShiftHolder(window, form);
                  if (!holder->parts) return;
                  auto *layout = new QVBoxLayout(window);
                  layout->setContentsMargins(0, 0, 0, 0);
                  // Made without a parent; adding it to the layout gives it to the window, while
                  // `board` only watches it.
                  holder->board = new OrdersScreen(holder->pos(), true);
                  layout->addWidget(holder->board);
              },
              .wide = {1440, 900}});

GALLERY_SHOT({.name = "orders/card-awaiting-accept",
              .build = [](QWidget *window, const ShotForm &form) { cardOf(window, form, "ACCEPTED", "WEB"); },
              .shows = {"acceptSiteOrder"}});

GALLERY_SHOT({.name = "orders/card-ready",
              .build = [](QWidget *window, const ShotForm &form) { cardOf(window, form, "READY_FOR_PICKUP", "POS"); },
              .shows = {"completeOrder"}});

GALLERY_SHOT({.name = "orders/card-preorder",
              .build = [](QWidget *window, const ShotForm &form) { cardOf(window, form, "SCHEDULED", "WEB"); },
              .shows = {"rescheduleOrder"}});

GALLERY_SHOT({.name = "orders/card-late",
              .build = [](QWidget *window, const ShotForm &form) { cardOf(window, form, "COOKING", "POS"); },
              .shows = {"orderDue"}});

GALLERY_SHOT({.name = "orders/card-delivery",
              .build = [](QWidget *window, const ShotForm &form) { 
                  // the administrator may act for a courier
                  cardOf(window, form, "SENT_TO_PRODUCTION", "APP", 0);
              },
              .shows = {"assignCourier", "intercomStatus"}});

// A day of two cashiers, one method refunded in part and a Kaspi transfer back.
struct ReportHolder : QObject {
    explicit ReportHolder(QWidget *window, const ShotForm &form) : QObject(window), till(1, form.language) {
        const auto method = [](const char *code, int payments, const char *refunds, const char *net) {
            return QJsonObject{{"method", code}, {"payments", payments}, {"amount", net}, {"refunds", refunds}, {"net", net}};
        };
        // The figures are kept in step by hand: the nets 48200 + 31700 + 18900 give the day's net
        // of 98800, and adding the 1500 refunded and the 700 of transfers gives its amount of
        // 101000.
        const QJsonArray methods{method("CASH", 14, "0.00", "48200.00"), method("CARD", 9, "1500.00", "31700.00"),
                                 method("KASPI", 6, "0.00", "18900.00")};
        till.core.on("GET", test::at("/reports/payments-by-method"),
                     test::FakeResponse::json(QJsonObject{
                         {"businessDate", "2026-12-21"},
                         {"methods", methods},
                         {"kaspiTransfers", "700.00"},
                         {"amount", "101000.00"},
                         {"net", "98800.00"},
                         {"cashiers", QJsonArray{QJsonObject{{"name", "Данияр Ахметов"}, {"methods", methods}},
                                                 QJsonObject{{"name", "Мадина Ержанова"},
                                                             {"methods", QJsonArray{method("CASH", 3, "0.00", "9100.00")}}}}}}));
        // Signing in comes last, so the report's answer is in place before the till can ask for
        // it.
        till.signedIn();
    }
    test::PosTill till;
};

// Both keys are looked for in wide and compact forms alike, so each layout has to carry them.
GALLERY_SHOT({.name = "orders/day-totals",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new ReportHolder(window, form);
                  fireAndForget(PaymentReportDialog::show(window, holder->till.controller.get()));
              },
              .compact = {560, 960},
              .shows = {"total-CASH", "cashierTotals"}});

}  // namespace
}  // namespace tolvu::gallery
