// Pictures of the payment dialog (each type, the change box, a pending payment, the summary
// with payments, a failed first load) and of the approval dialog (PIN entry, waiting).

#include "tools/gallery/gallery.h"

#include "tests/support/pay_desk.h"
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
    explicit DeskHolder(QObject *parent) : QObject(parent) {}
    std::unique_ptr<test::PayDesk> desk;
};

const QJsonArray kTypes{test::paymentType("t-cash", "CASH", "CASH", "Наличные"),
                        test::paymentType("t-card", "CARD", "CARD", "Карта"),
                        test::paymentType("t-term", "CARD", "CARD", "Терминал", {{"mode", "TERMINAL"}}),
                        test::paymentType("t-nr", "NO_REVENUE", "NO_REVENUE", "Списание",
                                          {{"approvalRequired", true}, {"categoryName", "Представительские"},
                                           {"orderLimit", "2000.00"}})};

test::PayDesk &deskOn(QWidget *window, Money due) {
    auto *holder = new DeskHolder(window);
    holder->desk = std::make_unique<test::PayDesk>(kTypes, due, window->size());
    // draw over the shot's window: the desk's own stays hidden
    holder->desk->window->hide();
    return *holder->desk;
}

PaymentDialog *openOn(QWidget *window, test::PayDesk &desk) {
    fireAndForget(PaymentDialog::show(window, &desk.pos(), QStringLiteral("o-1")));
    PaymentDialog *dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = window->findChild<PaymentDialog *>()) && dialog->order(); }, 5000);
    return dialog;
}

void press(QWidget *window, const char *key) {
    if (QWidget *w = kaldro::findByKey(window, QString::fromLatin1(key))) QTest::mouseClick(w, Qt::LeftButton);
}

void typeInto(QWidget *window, const char *key, const QString &text) {
    if (auto *edit = qobject_cast<QLineEdit *>(kaldro::findByKey(window, QString::fromLatin1(key))))
        edit->setText(text);
}

GALLERY_SHOT({.name = "payment/cash",
              .build = [](QWidget *window, const ShotForm &) {
                  test::PayDesk &desk = deskOn(window, Money(735000));
                  openOn(window, desk);
                  typeInto(window, "paymentTendered", QStringLiteral("10000"));
              }});

GALLERY_SHOT({.name = "payment/card",
              .build = [](QWidget *window, const ShotForm &) {
                  test::PayDesk &desk = deskOn(window, Money(735000));
                  openOn(window, desk);
                  press(window, "type-t-card");
              }});

GALLERY_SHOT({.name = "payment/terminal",
              .build = [](QWidget *window, const ShotForm &) {
                  test::PayDesk &desk = deskOn(window, Money(735000));
                  openOn(window, desk);
                  press(window, "type-t-term");
              }});

GALLERY_SHOT({.name = "payment/no-revenue",
              .build = [](QWidget *window, const ShotForm &) {
                  test::PayDesk &desk = deskOn(window, Money(735000));
                  openOn(window, desk);
                  press(window, "otherTypes");
                  press(window, "type-t-nr");
                  typeInto(window, "noRevenueReason", QStringLiteral("Гость шефа"));
              }});

GALLERY_SHOT({.name = "payment/pending-and-summary",
              .build = [](QWidget *window, const ShotForm &) {
                  test::PayDesk &desk = deskOn(window, Money(735000));
                  desk.payments_ = QJsonArray{
                      QJsonObject{{"id", "p-1"}, {"method", "CASH"}, {"status", "SUCCEEDED"}, {"amount", "2000.00"},
                                  {"change", "500.00"}},
                      QJsonObject{{"id", "p-2"}, {"method", "CARD"}, {"paymentTypeName", "Терминал"},
                                  {"status", "PENDING"}, {"amount", "5350.00"}}};
                  desk.order["payments"] = desk.payments_;
                  desk.setAmounts(Money(535000), Money(535000), Money(200000));
                  openOn(window, desk);
              }});

GALLERY_SHOT({.name = "payment/failed-first-load",
              .build = [](QWidget *window, const ShotForm &) {
                  test::PayDesk &desk = deskOn(window, Money(735000));
                  desk.till.core.onHandler("GET", test::at("/orders/o-1"), [](const test::RecordedRequest &) {
                      return test::FakeResponse::json(500, R"({"error":{"code":"INTERNAL","message":"Сбой сервера"}})");
                  });
                  fireAndForget(PaymentDialog::show(window, &desk.pos(), QStringLiteral("o-1")));
                  (void)QTest::qWaitFor([window] { return kaldro::findByKey(window, QStringLiteral("retryPayment")); }, 5000);
              }});

QCoro::Task<QString> noRequest() { co_return QStringLiteral("ar-1"); }
QCoro::Task<void> noConfirm(Approval) { co_return; }

GALLERY_SHOT({.name = "payment/approval-pin",
              .build = [](QWidget *window, const ShotForm &) {
                  test::PayDesk &desk = deskOn(window, Money(735000));
                  fireAndForget(ApprovalDialog::show(window, &desk.pos(), noRequest, noConfirm,
                                                     Strings::of().adminConfirmsCash(),
                                                     Strings::of().noRevenueWhat(Money(735000).format(), "Списание")));
              }});

GALLERY_SHOT({.name = "payment/approval-waiting",
              .build = [](QWidget *window, const ShotForm &) {
                  test::PayDesk &desk = deskOn(window, Money(735000));
                  desk.till.core.on("GET", test::at("/approval-requests/ar-1"),
                                    test::FakeResponse::json(QJsonObject{{"status", "PENDING"}}));
                  fireAndForget(ApprovalDialog::show(window, &desk.pos(), noRequest, noConfirm,
                                                     Strings::of().adminConfirmsCash(),
                                                     Strings::of().noRevenueWhat(Money(735000).format(), "Списание")));
                  press(window, "approvalAsk");
              }});

}  // namespace
}  // namespace tolvu::gallery
