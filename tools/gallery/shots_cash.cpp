// Pictures of the cash dialogs: the cash in/out form and its result, the drawer, the supplier
// payment with ticked invoices and its result, the employee and supplier pickers, and the
// courier cash panel.

#include "tools/gallery/gallery.h"
#include "tools/gallery/gallery_input.h"

#include "tests/support/branch_till.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/till_desk/cash_dialogs.h"
#include "till/ui/till_desk/cash_operation_dialog.h"
#include "till/ui/till_desk/cash_pickers.h"
#include "till/ui/till_desk/courier_cash_screen.h"
#include "till/ui/till_desk/drawer_dialog.h"
#include "till/ui/till_desk/supplier_payment_dialog.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

// Keeps the till alive after tillOn has returned; the pointer is empty until tillOn fills it.
struct TillHolder : QObject {
    explicit TillHolder(QObject *parent) : QObject(parent) {}
    std::unique_ptr<test::BranchTill> till;
};

// Gives a cash operation type with nothing demanded of the user. Stricter types are made by
// inserting over these fields, since insert replaces a value already there.
QJsonObject type(const char *id, const char *name, const char *direction, const char *kind = "NONE") {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"direction", direction},
                       {"counterpartyKind", kind},
                       {"commentRequired", false},
                       {"photoMandatory", false}};
}

// Builds a signed-in till with canned answers for the cash dialogs. The reference returned belongs
// to the holder and is good until the window is destroyed. Each call makes a new till, so a shot
// should call it once and keep the controller.
test::BranchTill &tillOn(QWidget *window, const ShotForm &form) {
    // The holder has no parent on purpose: a QWidget deletes its child widgets before it emits
    // destroyed, so the dialogs that use the till are gone when the till goes. As a child of the
    // window, the holder could be deleted ahead of them.
    auto *holder = new TillHolder(nullptr);
    QObject::connect(window, &QObject::destroyed, [holder] { delete holder; });
    holder->till = std::make_unique<test::BranchTill>(form.language);
    test::BranchTill &till = *holder->till;
    // Three types each carry different demands: ct-1 has an amount limit, ct-2 needs approval and
    // a comment, ct-3 needs a photo. The shots choose a type by these ids.
    QJsonObject collection = type("ct-1", "Инкассация", "OUT");
    collection.insert("amountLimit", "500000.00");
    collection.insert("categoryName", "Инкассация в банк");
    QJsonObject salary = type("ct-2", "Выплата аванса", "OUT", "EMPLOYEE");
    salary.insert("approvalRequired", true);
    salary.insert("commentRequired", true);
    QJsonObject receipt = type("ct-3", "Хозяйственные расходы", "OUT");
    receipt.insert("photoMandatory", true);
    receipt.insert("description", "Моющие средства, губки, пакеты");
    till.core.on("GET", test::at("/cash-operation-types"),
                 test::items({collection, salary, receipt, type("ct-4", "Оплата поставщику", "OUT", "SUPPLIER"),
                              type("ct-5", "Размен", "IN")}));
    // The last employee has no position, so the picker also has to show a row without one.
    till.core.on("GET", test::at("/restaurants/r-1/till-employees"),
                 test::items({QJsonObject{{"id", "u2"}, {"fullName", "Мадина Ержанова"}, {"position", "Кассир"}},
                              QJsonObject{{"id", "u3"}, {"fullName", "Ерлан Нуров"}, {"position", "Курьер"}},
                              QJsonObject{{"id", "u4"}, {"fullName", "Данияр Ахметов"}}}));
    till.core.on("GET", test::at("/restaurants/r-1/till-suppliers"),
                 test::items({QJsonObject{{"id", "sp-1"}, {"name", "ООО «Таза Су»"}},
                              QJsonObject{{"id", "sp-2"}, {"name", "ТОО «Молочный двор»"}}}));
    // Open items exist for sp-1 alone, which is why supplierOn picks that supplier. The balance is
    // the sum of what remains: 4000.00 + 12500.00 = 16500.00.
    till.core.on("GET", test::at("/restaurants/r-1/till-suppliers/sp-1/open-items"),
                 test::FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"kind", "OPENING"},
                                                                                       {"id", "ol-1"},
                                                                                       {"title", "Начальный остаток"},
                                                                                       {"date", "2026-01-01"},
                                                                                       {"amount", "4000.00"},
                                                                                       {"remaining", "4000.00"}},
                                                                           QJsonObject{{"kind", "INVOICE"},
                                                                                       {"id", "d-17"},
                                                                                       {"title", "Накладная"},
                                                                                       {"date", "2026-03-02"},
                                                                                       {"externalNo", "17"},
                                                                                       {"amount", "12500.00"},
                                                                                       {"remaining", "12500.00"}}}},
                                                      {"balance", "16500.00"}}));
    // The answer is fixed and does not look at what was posted. Its tillBalance fits the till
    // account below: 48500.00 less the 7000.00 paid out leaves 41500.00. With photoRequired true
    // and no photos yet, the result still has a photo to ask for.
    till.core.on("POST", test::at("/restaurants/r-1/cash-operations"),
                 test::FakeResponse::json(QJsonObject{{"id", "co-1"},
                                                      {"number", 42},
                                                      {"typeName", "Хозяйственные расходы"},
                                                      {"direction", "OUT"},
                                                      {"amount", "7000.00"},
                                                      {"status", "DONE"},
                                                      {"occurredAt", "2026-03-05T05:00:00Z"},
                                                      {"tillBalance", "41500.00"},
                                                      {"photoRequired", true},
                                                      {"photos", QJsonArray{}}}));
    // Matches a payment of 500 with no invoice ticked: the whole sum comes back as an advance, and
    // the balance is -500.00.
    till.core.on("POST", test::at("/restaurants/r-1/supplier-payments"),
                 test::FakeResponse::json(QJsonObject{{"transactionId", "tx-1"},
                                                      {"supplierName", "ООО «Таза Су»"},
                                                      {"newSupplier", false},
                                                      {"advance", "500.00"},
                                                      {"balance", "-500.00"},
                                                      {"training", false},
                                                      {"cashOperation", QJsonObject{{"number", 43}}}}));
    // One till account and two couriers, one holding 12500.00 and one holding nothing, so both
    // cases appear on the courier panel.
    till.core.on("GET", test::at("/financial-accounts"),
                 test::items({QJsonObject{{"id", "fa-till"},
                                          {"name", "Касса — Самал на Абая"},
                                          {"type", "CASH_REGISTER"},
                                          {"balance", "48500.00"}},
                              QJsonObject{{"id", "fa-c1"},
                                          {"name", "Ерлан Нуров"},
                                          {"type", "COURIER_CASH"},
                                          {"holderUserId", "u3"},
                                          {"balance", "12500.00"}},
                              QJsonObject{{"id", "fa-c2"},
                                          {"name", "Асель Каримова"},
                                          {"type", "COURIER_CASH"},
                                          {"holderUserId", "u5"},
                                          {"balance", "0.00"}}}));
    // A transfer still PENDING, from the courier whose cash account stands at 0.00. Its id gives
    // the key transfer-cs-1 that the courier shot waits for.
    till.core.on("GET", test::at("/courier-cash-settlements"),
                 test::items({QJsonObject{{"id", "cs-1"},
                                          {"courierUserId", "u5"},
                                          {"courierName", "Асель Каримова"},
                                          {"method", "KASPI_GOLD_TRANSFER"},
                                          {"amount", "8400.00"},
                                          {"reference", "KG-5521"},
                                          {"status", "PENDING"},
                                          {"createdAt", "2026-03-05T05:00:00Z"}}}));
    // Signs in last, once the routes are set, and with a till session already open.
    till.signedIn(QJsonObject{{"tillSession", QJsonObject{{"id", "s-1"}}}});
    return till;
}

// Runs the event loop for up to five seconds until a dialog of this type exists under the window
// and ready accepts it. The search is repeated each time because the dialog may not exist at
// first. The result is null if no dialog was found, but a dialog that was found and did not become
// ready is still returned, so a non-null result does not prove readiness.
template <typename Dialog>
Dialog *waitFor(QWidget *window, const std::function<bool(Dialog *)> &ready) {
    Dialog *dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = window->findChild<Dialog *>()) && ready(dialog); }, 5000);
    return dialog;
}

// Opens the cash in/out dialog and chooses a type. The run is not awaited, since the dialog has to
// stay open while the shot fills it in. Returns null when no dialog appeared, and callers must
// check before using it.
CashOperationDialog *cashOn(QWidget *window, const ShotForm &form, const char *typeId) {
    PosController &pos = *tillOn(window, form).controller;
    fireAndForget(runCashInOut(window, &pos));
    CashOperationDialog *dialog = waitFor<CashOperationDialog>(window, [](CashOperationDialog *d) {
        // The key of the first type shows that the list of types has arrived; before that there is
        // nothing to choose from.
        return kaldro::findByKey(d, QStringLiteral("cashType-ct-1")) != nullptr;
    });
    if (dialog) dialog->choose(QString::fromLatin1(typeId));
    return dialog;
}

// 150000 stays under the 500000.00 limit of this type, so the form is pictured with an acceptable
// amount.
GALLERY_SHOT({.name = "cash/in-out",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      cashOn(window, form, "ct-1");
                      typeInto(window, "cashAmount", QStringLiteral("150000"));
                      typeInto(window, "cashComment",
                               sample(form, "Инкассатор Серик, сумка № 4", "Инкассатор Серік, № 4 сөмке"));
                  },
              .shows = {QStringLiteral("cashTypes"), QStringLiteral("cashAmount")}});

// Type ct-3 is the one with photoMandatory set, which the expected hint about the photo goes with.
GALLERY_SHOT({.name = "cash/in-out-photo-type",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      cashOn(window, form, "ct-3");
                      typeInto(window, "cashAmount", QStringLiteral("7000"));
                  },
              .shows = {QStringLiteral("cashPhotoFirstHint")}});

// The amount is a word instead of digits, so posting ends in a refusal and the form stays. There
// is no result to wait for here, unlike in the next shot.
GALLERY_SHOT({.name = "cash/in-out-refused", .build = [](QWidget *window, const ShotForm &form) {
                  CashOperationDialog *dialog = cashOn(window, form, "ct-1");
                  typeInto(window, "cashAmount", QStringLiteral("сто"));
                  if (dialog) fireAndForget(dialog->post());
              }});

GALLERY_SHOT({.name = "cash/in-out-done",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      CashOperationDialog *dialog = cashOn(window, form, "ct-1");
                      typeInto(window, "cashAmount", QStringLiteral("7000"));
                      if (dialog) fireAndForget(dialog->post());
                      // The result arrives after post has been started, so the shot waits for it;
                      // without this the picture would catch the form before its answer.
                      waitFor<CashOperationDialog>(window,
                                                   [](CashOperationDialog *d) { return d->result().has_value(); });
                  },
              .shows = {QStringLiteral("cashOperationDone"), QStringLiteral("cashPhotoAsked")}});

GALLERY_SHOT({.name = "cash/drawer",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      PosController &pos = *tillOn(window, form).controller;
                      fireAndForget(runOpenDrawer(window, &pos));
                      // Being there is enough for this dialog, so the condition accepts it at
                      // once.
                      waitFor<DrawerDialog>(window, [](DrawerDialog *) { return true; });
                      press(window, "drawerReason-OTHER");
                      typeInto(window, "drawerDetails", sample(form, "Размен для курьера", "Курьерге ақша ұсақтау"));
                  },
              .shows = {QStringLiteral("drawerOpen")}});

GALLERY_SHOT({.name = "cash/employee-picker",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      PosController &pos = *tillOn(window, form).controller;
                      fireAndForget(pickEmployee(window, &pos));
                      // Waits for the picker's list to be answered, or the picture could show it
                      // before the employees came in.
                      waitFor<EmployeePicker>(window, [](EmployeePicker *p) { return p->answered(); });
                  },
              .shows = {QStringLiteral("employee-u2")}});

GALLERY_SHOT({.name = "cash/supplier-picker",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      PosController &pos = *tillOn(window, form).controller;
                      fireAndForget(pickSupplier(window, &pos, true));
                      // Same wait as for employees: answered tells that the supplier request is
                      // over.
                      waitFor<SupplierPicker>(window, [](SupplierPicker *p) { return p->answered(); });
                  },
              .shows = {QStringLiteral("newSupplier")}});

// Waits until the control is shown and ready for a tap, then taps it.
void pressWhenReady(QWidget *window, const char *key) {
    const QString name = QString::fromLatin1(key);
    (void)QTest::qWaitFor(
        [&] {
            // The cast gives null both for a missing control and for one of another class, so
            // either keeps the wait going. An empty size means the control has not been laid out,
            // and a tap would have no place to land.
            auto *w = qobject_cast<kaldro::KaldroPressable *>(kaldro::findByKey(window, name));
            return w && w->isActive() && !w->size().isEmpty();
        },
        5000);
    // The tap is tried even when the five seconds ran out; the wait does not report failure.
    press(window, key);
}

// Walks the payment dialog to a chosen supplier: open it, open the picker, pick sp-1, then wait
// for invoice d-17 to be listed. Each step needs the control made by the step before, so the order
// is fixed. The dialog may be null if it did not appear.
SupplierPaymentDialog *supplierOn(QWidget *window, const ShotForm &form) {
    PosController &pos = *tillOn(window, form).controller;
    fireAndForget(runSupplierPayment(window, &pos));
    SupplierPaymentDialog *dialog =
        waitFor<SupplierPaymentDialog>(window, [](SupplierPaymentDialog *d) { return d->isVisible(); });
    pressWhenReady(window, "supplierPick");
    // This row comes from the supplier request, so it appears some time after the picker was
    // opened.
    pressWhenReady(window, "supplier-sp-1");
    (void)QTest::qWaitFor([&] { return kaldro::findByKey(window, QStringLiteral("invoice-d-17")); }, 5000);
    return dialog;
}

// 13000 against the ticked invoice of 12500.00 covers it in full and leaves 500 over.
GALLERY_SHOT({.name = "cash/supplier-payment",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      SupplierPaymentDialog *dialog = supplierOn(window, form);
                      if (dialog) dialog->toggle(QStringLiteral("d-17"));
                      typeInto(window, "supplierAmount", QStringLiteral("13000"));
                  },
              .shows = {QStringLiteral("invoicePart-d-17")}});

// No invoice is ticked here, so the 500 is paid as an advance, as the canned answer says.
GALLERY_SHOT({.name = "cash/supplier-payment-done",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      SupplierPaymentDialog *dialog = supplierOn(window, form);
                      typeInto(window, "supplierAmount", QStringLiteral("500"));
                      if (dialog) fireAndForget(dialog->post());
                      waitFor<SupplierPaymentDialog>(window,
                                                     [](SupplierPaymentDialog *d) { return d->result().has_value(); });
                  },
              .shows = {QStringLiteral("supplierPaymentDone")}});

GALLERY_SHOT({.name = "cash/courier-cash",
              .build =
                  [](QWidget *window, const ShotForm &form) {
                      PosController &pos = *tillOn(window, form).controller;
                      auto *panel = new CourierCashScreen(&pos, false, window);
                      // With a layout the panel joins it; without one nobody would size the panel,
                      // so it is stretched to the window by hand, once.
                      window->layout() ? window->layout()->addWidget(panel) : panel->resize(window->size());
                      // A child added to a window that is already visible stays hidden until it is
                      // shown.
                      panel->show();
                      (void)QTest::qWaitFor([&] { return kaldro::findByKey(window, QStringLiteral("transfer-cs-1")); },
                                            5000);
                  },
              .shows = {QStringLiteral("courierCash-fa-c1"), QStringLiteral("transfer-cs-1")}});

}  // namespace
}  // namespace tolvu::gallery
