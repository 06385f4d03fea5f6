// Pictures of the preorders list, the preorder time dialog, the ready-time settings page, the
// out-of-zone notice, lines and picker, and the courier panel with its mark dialog, each over a
// scripted server.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/orders/courier_delivery.h"
#include "till/ui/orders/ert_settings_screen.h"
#include "till/ui/orders/out_of_zone.h"
#include "till/ui/orders/preorder_time_dialog.h"
#include "till/ui/orders/preorders_screen.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvu::gallery {
namespace {

using test::at;
using test::FakeResponse;

// A signed-in till over a scripted server, living as long as the shot's window.
struct TillHolder : QObject {
    // The script runs before signing in, so its answers are ready for what the till asks from then
    // on. With neither rights nor a script given, the cashier has order.create only.
    TillHolder(QWidget *window, const ShotForm &form, QStringList rights = {QStringLiteral("order.create")},
               std::function<void(test::PosTill &)> script = {})
        : QObject(window), till(1, form.language) {
        // Calling an empty std::function throws, hence the test.
        if (script) script(till);
        // A menu without categories is enough: none of the shots here draws the order entry
        // screen.
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, rights);
    }
    // The widget is deleted in the body, before the members go, as it may have been built on the
    // till's controller. The QPointer is null if the window deleted it first.
    ~TillHolder() override { delete shown.data(); }
    PosController &pos() { return *till.controller; }
    // Call once for a window: a widget has one layout, and Qt refuses a second. The window becomes
    // the parent of w, while shown only watches it.
    void place(QWidget *window, QWidget *w, QMargins margins = {}) {
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(margins);
        shown = w;
        layout->addWidget(w);
    }
    test::PosTill till;
    QPointer<QWidget> shown;
};

// Builds a pickup order, then lets more replace or add fields. The times follow from promised: for
// 19:00 the order is to be ready at 18:50 (600 s before) and released at 18:30 (1800 s before).
QJsonObject preorder(const ShotForm &form, const char *id, int number, const QDateTime &promised, QJsonObject more) {
    // Instants are sent in UTC, but day is the date in promised's own time zone. At UTC+5 an order
    // promised for 02:00 on the 10th is sent as 21:00 on the 9th, with day still the 10th.
    QJsonObject o{{"orderId", id},
                  {"number", number},
                  {"orderType", "PICKUP"},
                  {"status", "SCHEDULED"},
                  {"promisedAt", promised.toUTC().toString(Qt::ISODate)},
                  {"targetReadyAt", promised.addSecs(-600).toUTC().toString(Qt::ISODate)},
                  {"releaseAt", promised.addSecs(-1800).toUTC().toString(Qt::ISODate)},
                  {"total", "6400.00"},
                  {"due", "0.00"},
                  {"paymentTiming", "ON_RECEIPT"},
                  {"day", promised.date().toString(Qt::ISODate)},
                  {"source", "WEB"},
                  {"customerName", sample(form, "Айгерим", "Айгерім")},
                  {"customerPhone", "+77015550101"},
                  {"items", QJsonArray{QJsonObject{{"name", sample(form, "Лагман", "Лағман")}, {"qty", 2},
                                                   {"modifiers", QJsonArray{sample(form, "острый", "ащы")}}},
                                       QJsonObject{{"name", sample(form, "Чай", "Шай")}, {"qty", 1},
                                                   {"modifiers", QJsonArray{}}}}}};
    // insert() replaces the value of a key already there, so an orderType of DELIVERY in more wins
    // over the PICKUP above.
    for (auto it = more.begin(); it != more.end(); ++it) o.insert(it.key(), it.value());
    return o;
}

void scriptPreorders(test::PosTill &till, const ShotForm &form) {
    // Read once, so that all three promised times are counted from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime soon(now.date(), now.time().addSecs(40 * 60));
    const QDateTime tomorrow(now.date().addDays(1), QTime(12, 30));
    const QDateTime later(now.date().addDays(3), QTime(19, 0));
    // p-1 is promised 40 minutes ahead and released 30 minutes before that, which gives the 10 in
    // startsInMinutes. p-2 falls on tomorrow with its whole 6400.00 still due, and p-3 is a
    // training order three days ahead, so the list spans several days.
    till.core.on("GET", at("/preorders"),
                 FakeResponse::json(QJsonObject{{"items", QJsonArray{
                     preorder(form, "p-1", 41, soon, {{"startsSoon", true}, {"startsInMinutes", 10}}),
                     preorder(form, "p-2", 42, tomorrow,
                              {{"orderType", "DELIVERY"}, {"paymentTiming", "PREPAID"}, {"due", "6400.00"},
                               {"late", true}, {"source", "APP"}}),
                     preorder(form, "p-3", 43, later, {{"training", true}, {"status", "SCHEDULED"}}),
                 }}}));
}

// The ids in the keys come from scriptPreorders(), where p-1 is the one marked as starting soon.
GALLERY_SHOT({.name = "preorders/list",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new TillHolder(window, form, {QStringLiteral("order.create")},
                                                [form](test::PosTill &t) { scriptPreorders(t, form); });
                  holder->place(window, new PreordersScreen(holder->pos(), true));
              },
              .shows = {"preorderSoon-p-1", "preorderDay-all", "preorder-p-1"}});

GALLERY_SHOT({.name = "preorders/time-dialog",
              .build = [](QWidget *window, const ShotForm &form) {
                  // Two days ahead is neither today nor tomorrow, whatever the date of the run, so
                  // the dialog opens on another day. Here at is a local variable and hides
                  // test::at.
                  const QDateTime at(QDate::currentDate().addDays(2), QTime(19, 0));
                  fireAndForget(PreorderTimeDialog::show(window, at, 60, !form.compact));
              },
              .shows = {"preorderOtherDay", "preorderTime", "setPreorder", "preorderChangeDay"}});

GALLERY_SHOT({.name = "preorders/time-dialog-passed",
              .build = [](QWidget *window, const ShotForm &) {
                  // 00:01 today lies behind the clock for nearly the whole day, so the dialog has
                  // a passed time to complain of without a faked clock.
                  const QDateTime at(QDate::currentDate(), QTime(0, 1));
                  fireAndForget(PreorderTimeDialog::show(window, at, 60, false));
              },
              .shows = {"preorderToday", "preorderTimeProblem"}});

GALLERY_SHOT({.name = "preorders/ert-settings",
              .build = [](QWidget *window, const ShotForm &form) {
                  // The cashier has order.create and no right to do with settings, and the page is
                  // expected to say it is for viewing only.
                  auto *holder = new TillHolder(window, form, {QStringLiteral("order.create")}, [form](test::PosTill &t) {
                      // The minutes arrive as whole numbers, a fraction (7.5) and a string ("10"),
                      // so the page is drawn from each of these forms.
                      t.core.on("GET", at("/restaurants/r-1/ert-settings"),
                                FakeResponse::json(QJsonObject{{"packingBufferMinutes", 3},
                                                               {"pickupBufferMinutes", 5},
                                                               {"deliveryMinutes", 35},
                                                               {"safetyBufferMinutes", 7.5},
                                                               {"problemDelayMinutes", "10"},
                                                               {"lateToleranceMinutes", 5}}));
                      // One norm is set for the branch and one comes from history, with 12.9 and
                      // 90 minutes: a fraction, and a time over an hour.
                      t.core.on("GET", at("/ert/norms"),
                                FakeResponse::json(QJsonObject{{"items", QJsonArray{
                                    QJsonObject{{"productVariantId", "v-1"},
                                                {"variantName", sample(form, "Лагман", "Лағман")},
                                                {"stationName", sample(form, "Горячий цех", "Ыстық цех")},
                                                {"source", "BRANCH_NORM"},
                                                {"effectiveMinutes", 12.9}},
                                    QJsonObject{{"productVariantId", "v-2"},
                                                {"variantName", sample(form, "Плов", "Палау")},
                                                {"stationName", sample(form, "Казан", "Қазан")},
                                                {"source", "HISTORY"},
                                                {"effectiveMinutes", 90}}}}}));
                      t.core.on("GET", at("/restaurants/r-1/settings"),
                                FakeResponse::json(QJsonObject{{"kitchenMode", "MIXED"},
                                                               {"separateAssembly", false},
                                                               {"dayCloseTime", "04:00"}}));
                  });
                  holder->place(window, new ErtSettingsScreen(holder->pos()));
              },
              .shows = {"viewOnly", "kitchenMode", "setting-packingBufferMinutes"}});

// A delivery draft outside the zones.
void deliveryDraft(TillHolder *holder, test::OrderServer &server, const ShotForm &form, QJsonObject more = {}) {
    // The steps depend on one another: an edit to the till's order is finished first, then the
    // server's copy is changed, and last the till reads it back.
    test::await(holder->pos().order().setComment(QString()));
    server.order["orderType"] = "DELIVERY";
    server.order["deliveryAddress"] = QJsonObject{{"text", sample(form, "Абая, 10", "Абай, 10")}};
    // Fields in more are written last and win over the type and address above; the two shots that
    // call this pass none.
    for (auto it = more.begin(); it != more.end(); ++it) server.order[it.key()] = it.value();
    server.becomes("DRAFT");
    // Awaited, so that the widgets built next read the delivery draft and not the earlier state.
    test::await(holder->pos().order().syncCurrent(true));
}

struct DeliveryHolder : TillHolder {
    // The base is built first, so the zones and reasons are scripted and the cashier is signed in
    // before server is attached to till.core. The till has to exist by then, which the base class
    // ensures.
    DeliveryHolder(QWidget *window, const ShotForm &form, QStringList rights)
        : TillHolder(window, form, rights, [form](test::PosTill &t) {
              // z-3 has no colour, so a zone without one is among those the picker gets.
              t.core.on("GET", at("/delivery-zones"),
                        FakeResponse::json(QJsonObject{
                            {"minOrder", "0.00"},
                            {"items", QJsonArray{QJsonObject{{"id", "z-1"}, {"name", sample(form, "Центр", "Орталық")},
                                                             {"color", "#2E7D32"}, {"fee", "800.00"}},
                                                 QJsonObject{{"id", "z-2"}, {"name", sample(form, "Окраина", "Шет")},
                                                             {"color", "#F57C00"}, {"fee", "1500.00"}},
                                                 QJsonObject{{"id", "z-3"}, {"name", sample(form, "Пригород", "Қала маңы")},
                                                             {"fee", "2500.00"}}}}}));
              // dr-3 has no nameKk. The picker shot picks it by its one name, so the same text
              // serves both languages.
              t.core.on("GET", at("/delivery-reasons"),
                        FakeResponse::json(QJsonObject{{"items", QJsonArray{
                            QJsonObject{{"id", "dr-1"}, {"name", "Постоянный гость"}, {"nameKk", "Тұрақты қонақ"}},
                            QJsonObject{{"id", "dr-2"}, {"name", "Рядом с границей зоны"},
                                        {"nameKk", "Аймақ шекарасына жақын"}},
                            QJsonObject{{"id", "dr-3"}, {"name", "Согласовано с управляющим"}}}}}));
          }),
          server(till.core) {}
    test::OrderServer server;
};

GALLERY_SHOT({.name = "out-of-zone/notice-and-lines",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new DeliveryHolder(window, form, {QStringLiteral("order.create")});
                  // Has to come before the widgets are made: FoldedLines below dereferences the
                  // till's current order.
                  deliveryDraft(holder, holder->server, form);
                  auto *box = new QWidget;
                  auto *column = new QVBoxLayout(box);
                  column->setSpacing(12);
                  column->addWidget(new OutOfZoneBlock(holder->pos(), !form.compact, [] {}));
                  // Read straight from JSON and not from the till, so one picture can hold two
                  // kinds of manual price. This order has a price of its own, 1200.00, with the
                  // reason for it.
                  const Order own = Order::fromJson(json::Object(test::orderJson(
                      "o-1", 1, "DRAFT", 1,
                      {{"deliveryFeeManual",
                        QJsonObject{{"amount", "1200.00"}, {"reason", sample(form, "Постоянный гость", "Тұрақты қонақ")}}}})));
                  column->addWidget(new ManualDeliveryLine(holder->pos(), own));
                  // Here the price comes from a zone chosen by hand: z-2 with the same 1500.00 fee
                  // as in the scripted zone list, and MANUAL_ZONE as its source.
                  const Order zone = Order::fromJson(json::Object(test::orderJson(
                      "o-1", 1, "ACCEPTED", 1,
                      {{"deliveryZone", QJsonObject{{"id", "z-2"}, {"name", sample(form, "Окраина", "Шет")},
                                                    {"color", "#F57C00"}, {"fee", "1500.00"},
                                                    {"source", "MANUAL_ZONE"},
                                                    {"reason", sample(form, "Рядом с границей", "Шекараға жақын")}}}})));
                  column->addWidget(new ManualDeliveryLine(holder->pos(), zone));
                  column->addWidget(new FoldedLines(*holder->pos().order().current()));
                  // The stretch takes up the spare height, so the lines keep together at the top.
                  column->addStretch(1);
                  holder->place(window, box, QMargins(16, 16, 16, 16));
              },
              .shows = {"outOfZone", "deliverAnyway", "manualDelivery", "foldedLines"}});

GALLERY_SHOT({.name = "out-of-zone/picker",
              .build = [](QWidget *window, const ShotForm &form) {
                  // The second right is what this shot has beyond the notice one; the own price
                  // field is expected with it.
                  auto *holder = new DeliveryHolder(
                      window, form, {QStringLiteral("order.create"), QStringLiteral("delivery.price.manual")});
                  deliveryDraft(holder, holder->server, form);
                  // Switched on before the picker is made, so the picker finds the order already
                  // in that state.
                  holder->pos().order().setZonePicking(true);
                  auto *picker = new OutOfZonePicker(holder->pos(), !form.compact);
                  holder->place(window, picker, QMargins(16, 16, 16, 16));
                  picker->pickReason(QStringLiteral("Согласовано с управляющим"));
              },
              .shows = {"zonePicker", "pickZone-z-1", "ownPrice", "reason-dr-1", "ownReason"}});

QJsonObject courierOrder() {
    return test::orderJson("o-1", 12, "READY_FOR_PICKUP", 1,
                           {{"orderType", "DELIVERY"}, {"intendedPaymentMethod", "CASH"}});
}

GALLERY_SHOT({.name = "courier/panel",
              .build = [](QWidget *window, const ShotForm &form) {
                  auto *holder = new TillHolder(window, form);
                  auto *panel = new DeliveryForCourier(holder->pos(), Order::fromJson(json::Object(courierOrder())), [] {});
                  // The delivery is given to the panel here and is not scripted on the server. Its
                  // state, ON_THE_WAY, is separate from the order's READY_FOR_PICKUP, and
                  // markDelivered is expected with it.
                  panel->setDelivery(QJsonObject{{"id", "dl-1"},
                                                 {"status", "ON_THE_WAY"},
                                                 {"courier", QJsonObject{{"userId", "u-c"},
                                                                         {"name", sample(form, "Данияр", "Данияр")}}}});
                  auto *box = new QWidget;
                  auto *column = new QVBoxLayout(box);
                  column->addWidget(panel);
                  column->addStretch(1);
                  holder->place(window, box, QMargins(16, 16, 16, 16));
              },
              .widthMatters = false,
              .shows = {"deliveryState", "markDelivered"}});

GALLERY_SHOT({.name = "courier/mark-dialog",
              .build = [](QWidget *window, const ShotForm &) {
                  // No till is needed, as the dialog gets what it shows from its arguments. The
                  // last one, CASH, is among the two methods offered, and each method has a key of
                  // its own, such as paidBy-CASH.
                  fireAndForget(CourierMarkDialog::show(window, QStringLiteral("DELIVERED"),
                                                        {QStringLiteral("CASH"), QStringLiteral("CARD")},
                                                        QStringLiteral("CASH")));
              },
              .shows = {"reason", "paidBy-CASH", "paidBy-CARD", "confirmMark"}});

GALLERY_SHOT({.name = "courier/choice",
              .build = [](QWidget *window, const ShotForm &form) {
                  // One courier is free and one is busy, and both are expected in the list. The
                  // keys end in the userId, so u-1 gives courier-u-1.
                  fireAndForget(pickCourier(window, {QJsonObject{{"userId", "u-1"},
                                                                 {"name", sample(form, "Данияр", "Данияр")},
                                                                 {"status", "AVAILABLE"}},
                                                     QJsonObject{{"userId", "u-2"},
                                                                 {"name", sample(form, "Марат", "Марат")},
                                                                 {"status", "BUSY"}}}));
              },
              .shows = {"courier-u-1", "courier-u-2"}});

}  // namespace
}  // namespace tolvu::gallery
