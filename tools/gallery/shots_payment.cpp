// Pictures of the payment dialog (each type, the change box, a pending payment, the summary
// with payments, a failed first load) and of the approval dialog (PIN entry, waiting, an error).

#include "tools/gallery/gallery.h"

#include "tests/support/pay_desk.h"
#include "till/api/core_api.h"
#include "till/core/async.h"
#include "till/ui/payments/approval_dialog.h"
#include "till/ui/payments/payment_dialog.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace tolvu::gallery {
namespace {

// A desk that lives as long as the shot's window, its dialogs drawn over that window.
struct DeskHolder : QObject {
    // The window is the parent, so Qt deletes the holder with it and the unique_ptr then frees the
    // desk. No shot has to clean up.
    explicit DeskHolder(QObject *parent) : QObject(parent) {}
    std::unique_ptr<test::PayDesk> desk;
};

// The branch's payment types as the network names them in the form's language.
QJsonArray typesFor(const ShotForm &form) {
    // The order of this array matters: approval() takes the no-revenue type by its position,
    // at(3). The ids return in the control keys, so "t-card" here is pressed as "type-t-card".
    // Card and terminal are both CARD and differ in id, name and the TERMINAL mode.
    return {test::paymentType("t-cash", "CASH", "CASH", form.language == u"kk" ? "Қолма-қол" : "Наличные"),
            test::paymentType("t-card", "CARD", "CARD", "Карта"),
            test::paymentType("t-term", "CARD", "CARD", "Терминал",
                              {{"mode", "TERMINAL"}}),
            test::paymentType("t-nr", "NO_REVENUE", "NO_REVENUE", form.language == u"kk" ? "Есептен шығару" : "Списание",
                              {{"approvalRequired", true},
                               {"categoryName", sample(form, "Представительские", "Өкілдік")},
                               {"orderLimit", "2000.00"}})};
}

// The reference points into the holder and is good for as long as the window lives. A shot that
// needs other data changes the desk through it before the dialog opens, so that the first load
// already meets the change.
test::PayDesk &deskOn(QWidget *window, const ShotForm &form, Money due) {
    auto *holder = new DeskHolder(window);
    holder->desk = std::make_unique<test::PayDesk>(typesFor(form), due, window->size());
    // draw over the shot's window: the desk's own stays hidden
    holder->desk->window->hide();
    return *holder->desk;
}

// Opens the dialog for order o-1 and turns the event loop until the order is loaded. After 5
// seconds without it the result is null or a dialog still lacking its order; the shots here ignore
// the result.
PaymentDialog *openOn(QWidget *window, test::PayDesk &desk) {
    fireAndForget(PaymentDialog::show(window, &desk.pos(), QStringLiteral("o-1")));
    // Set anew on every poll by the lambda below, whose && keeps order() from being called while
    // no dialog is found yet.
    PaymentDialog *dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = window->findChild<PaymentDialog *>()) && dialog->order(); }, 5000);
    return dialog;
}

// Presses the control once it is laid out on screen: a press before that goes nowhere.
void press(QWidget *window, const char *key) {
    const QString name = QString::fromLatin1(key);
    // An empty answer means nothing is wrong with how the control is shown. If that does not come
    // within 5 seconds the press is skipped and the build carries on.
    if (!QTest::qWaitFor([&] { return shownWhole(window, name).isEmpty(); }, 5000)) return;
    if (QWidget *w = kaldro::findByKey(window, name)) QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Waits only for the field to exist, not to be laid out: setText needs no position on screen,
// unlike a mouse click.
void typeInto(QWidget *window, const char *key, const QString &text) {
    const QString name = QString::fromLatin1(key);
    (void)QTest::qWaitFor([&] { return kaldro::findByKey(window, name) != nullptr; }, 5000);
    // The cast gives null both for a missing key and for a control that is no line edit, and then
    // nothing is typed. setText emits textChanged but not textEdited.
    if (auto *edit = qobject_cast<QLineEdit *>(kaldro::findByKey(window, name))) edit->setText(text);
}

// No type is pressed: the cash field is expected as the dialog opens. Money counts hundredths, so
// 735000 is 7350.00, and 10000 tendered leaves 2650.00 for the change box.
GALLERY_SHOT({.name = "payment/cash",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::PayDesk &desk = deskOn(window, form, Money(735000));
                  openOn(window, desk);
                  typeInto(window, "paymentTendered", QStringLiteral("10000"));
              },
              .shows = {"paymentTendered", "changeBox", "takePayment"}});

GALLERY_SHOT({.name = "payment/card",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::PayDesk &desk = deskOn(window, form, Money(735000));
                  openOn(window, desk);
                  press(window, "type-t-card");
              },
              .shows = {"takePayment"},
              .hides = {"paymentTendered", "terminalHint", "noRevenueHint"}});

GALLERY_SHOT({.name = "payment/terminal",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::PayDesk &desk = deskOn(window, form, Money(735000));
                  openOn(window, desk);
                  press(window, "type-t-term");
              },
              .shows = {"terminalHint", "takePayment"},
              .hides = {"paymentTendered"}});

GALLERY_SHOT({.name = "payment/no-revenue",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::PayDesk &desk = deskOn(window, form, Money(735000));
                  openOn(window, desk);
                  // The no-revenue type is reached through this button. Each press waits for its
                  // own control, so the next one lands only after the type has appeared.
                  press(window, "otherTypes");
                  press(window, "type-t-nr");
                  typeInto(window, "noRevenueReason", sample(form, "Гость шефа", "Аспазшының қонағы"));
              },
              .shows = {"noRevenueHint", "noRevenueReason"},
              .hides = {"paymentTendered", "terminalHint"}});

GALLERY_SHOT({.name = "payment/pending-and-summary",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::PayDesk &desk = deskOn(window, form, Money(735000));
                  desk.payments_ = QJsonArray{
                      QJsonObject{{"id", "p-1"}, {"method", "CASH"}, {"status", "SUCCEEDED"}, {"amount", "2000.00"},
                                  {"change", "500.00"}},
                      QJsonObject{{"id", "p-2"}, {"method", "CARD"}, {"paymentTypeName", "Терминал"},
                                  {"status", "PENDING"}, {"amount", "5350.00"}}};
                  // A copy by value: a later change to payments_ would not reach the order, so
                  // fill the list first.
                  desk.order["payments"] = desk.payments_;
                  // Only the succeeded payment counts as taken: 735000 - 200000 leaves 535000,
                  // which is the 5350.00 of the pending one.
                  desk.setAmounts(Money(535000), Money(535000), Money(200000));
                  openOn(window, desk);
              },
              .shows = {"payment-p-1", "confirmPayment", "failPayment"}});

// A terminal payment taken in the dialog and held by the server until the cashier confirms it.
GALLERY_SHOT({.name = "payment/pending-terminal",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::PayDesk &desk = deskOn(window, form, Money(735000));
                  desk.pendingTypes = {QStringLiteral("t-term")};
                  openOn(window, desk);
                  press(window, "type-t-term");
                  press(window, "takePayment");
              },
              .shows = {"paymentReference", "confirmPayment", "failPayment"},
              .hides = {"takePayment"}});

GALLERY_SHOT({.name = "payment/failed-first-load",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::PayDesk &desk = deskOn(window, form, Money(735000));
                  // The handler runs later, when the dialog asks for the order, so it keeps its
                  // own copy of form.
                  desk.till.core.onHandler("GET", test::at("/orders/o-1"), [form](const test::RecordedRequest &) {
                      return test::FakeResponse::json(
                          QJsonObject{{"error", QJsonObject{{"code", "INTERNAL"},
                                                            {"message", sample(form, "Сбой сервера", "Сервер ақауы")}}}},
                          500);
                  });
                  // openOn() does not fit here: it waits for an order that never comes and would
                  // spend its full 5 seconds. The wait is for the retry button instead.
                  fireAndForget(PaymentDialog::show(window, &desk.pos(), QStringLiteral("o-1")));
                  (void)QTest::qWaitFor([window] { return kaldro::findByKey(window, QStringLiteral("retryPayment")); }, 5000);
              },
              .shows = {"retryPayment"},
              .namesTrouble = true});

// This id is also in the path scripted by the waiting shot, /approval-requests/ar-1; change both
// together.
QCoro::Task<QString> noRequest() { co_return QStringLiteral("ar-1"); }
// The co_return after the throw is never reached, but it makes this a coroutine. The exception is
// therefore kept in the task and comes out where the task is awaited, not at the call.
QCoro::Task<QString> unreachable() {
    throw OfflineException(QStringLiteral("refused"));
    co_return QString();
}
QCoro::Task<void> noConfirm(Approval) { co_return; }

void approval(QWidget *window, const ShotForm &form, test::PayDesk &desk, ApprovalDialog::RequestCall request) {
    const Strings &s = Strings::of();
    // at(3) is the no-revenue type in typesFor(); a type put in before it would place another name
    // in the question.
    fireAndForget(ApprovalDialog::show(window, &desk.pos(), std::move(request), noConfirm, s.adminConfirmsCash(),
                                       s.noRevenueWhat(Money(735000).format(), typesFor(form).at(3)["displayName"].toString())));
}

GALLERY_SHOT({.name = "payment/approval-pin",
              .build = [](QWidget *window, const ShotForm &form) {
                  approval(window, form, deskOn(window, form, Money(735000)), noRequest);
              },
              .shows = {"approvalPin", "approvalAsk", "approvalConfirm"},
              .hides = {"approvalWaiting", "approvalError"}});

// A PIN begun: the line under the field says six digits are needed.
GALLERY_SHOT({.name = "payment/approval-short-pin",
              .build = [](QWidget *window, const ShotForm &form) {
                  approval(window, form, deskOn(window, form, Money(735000)), noRequest);
                  // Looked up once, without a wait; if the field is not there the PIN stays empty.
                  // Four digits are short of six, which brings up the digits line.
                  if (auto *pin = qobject_cast<QLineEdit *>(kaldro::findByKey(window, QStringLiteral("approvalPin"))))
                      pin->setText(QStringLiteral("1234"));
              },
              .shows = {"approvalPin", "approvalPinDigits", "approvalConfirm"},
              .hides = {"approvalWaiting", "approvalError"}});

GALLERY_SHOT({.name = "payment/approval-waiting",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::PayDesk &desk = deskOn(window, form, Money(735000));
                  // Scripted before the dialog opens. PENDING gives the dialog no decision to act
                  // on, so it stays at waiting.
                  desk.till.core.on("GET", test::at("/approval-requests/ar-1"),
                                    test::FakeResponse::json(QJsonObject{{"status", "PENDING"}}));
                  approval(window, form, desk, noRequest);
                  press(window, "approvalAsk");
              },
              .shows = {"approvalWaiting", "approvalWithdraw"},
              .hides = {"approvalPin", "approvalError"}});

// The request could not be sent: the error line under the PIN entry.
GALLERY_SHOT({.name = "payment/approval-error",
              .build = [](QWidget *window, const ShotForm &form) {
                  approval(window, form, deskOn(window, form, Money(735000)), unreachable);
                  press(window, "approvalAsk");
              },
              .shows = {"approvalPin", "approvalError", "approvalAsk"},
              .hides = {"approvalWaiting"}});

}  // namespace
}  // namespace tolvu::gallery
