// Pictures of the refund dialog (each scope, the administrator's login road, an error, both
// widths), the guest phone, promotions and bonus dialogs, and the guest notes notice.

#include "tools/gallery/gallery.h"

#include "tests/support/pos_till.h"
#include "tests/support/refund_orders.h"
#include "till/core/async.h"
#include "till/ui/dialog_fields.h"
#include "till/ui/refund_dialog.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>

namespace tolvu::gallery {
namespace {

// A signed-in till that lives as long as the shot's window.
struct TillHolder : QObject {
    explicit TillHolder(QObject *parent) : QObject(parent) {}
    std::unique_ptr<test::PosTill> till;
};

test::PosTill &tillFor(QWidget *window, const QStringList &permissions = {QStringLiteral("order.create")}) {
    auto *holder = new TillHolder(window);
    holder->till = std::make_unique<test::PosTill>(1);
    holder->till->signedIn(QJsonObject{{"categories", QJsonArray{}}}, permissions);
    return *holder->till;
}

RefundDialog *topRefund(QWidget *window) {
    QWidget *top = kaldro::RouteStack::of(window)->top();
    return top ? top->findChild<RefundDialog *>() : nullptr;
}

void typeInto(QWidget *window, const char *key, const QString &text) {
    QWidget *field = kaldro::findByKey(window, QString::fromLatin1(key));
    if (auto *line = qobject_cast<QLineEdit *>(field)) line->setText(text);
    if (auto *lines = qobject_cast<QPlainTextEdit *>(field)) lines->setPlainText(text);
}

const QString kTwoPayments = QStringLiteral("p-1 CASH 3000; p-2 CARD 5000");
const QString kLines = QStringLiteral("i-1 4200; i-2 1200 0; i-3 2600 2600 2");

RefundDialog *openRefund(QWidget *window, const QString &payments = kTwoPayments,
                         const QStringList &permissions = {QStringLiteral("order.create"), QStringLiteral("refund.create")},
                         test::PosTill **till = nullptr) {
    test::PosTill &made = tillFor(window, permissions);
    if (till) *till = &made;
    fireAndForget(RefundDialog::show(window, made.controller.get(), test::refundOrder(payments, kLines)));
    return topRefund(window);
}

GALLERY_SHOT({.name = "refund/whole",
              .build = [](QWidget *window, const ShotForm &) {
                  openRefund(window, QStringLiteral("p-1 CASH 4500"));
                  typeInto(window, "refundReason", QStringLiteral("Гость отказался, пицца подгорела"));
              }});

GALLERY_SHOT({.name = "refund/part-two-payments",
              .build = [](QWidget *window, const ShotForm &) {
                  if (RefundDialog *d = openRefund(window)) d->setScope(RefundScope::part);
                  typeInto(window, "refundAmount", QStringLiteral("4000"));
              }});

GALLERY_SHOT({.name = "refund/part-refused",
              .build = [](QWidget *window, const ShotForm &) {
                  if (RefundDialog *d = openRefund(window)) {
                      d->setScope(RefundScope::part);
                      d->setPreferredPayment(QStringLiteral("p-1"));
                  }
                  typeInto(window, "refundAmount", QStringLiteral("4000"));
              }});

GALLERY_SHOT({.name = "refund/items-kaspi",
              .build = [](QWidget *window, const ShotForm &) {
                  if (RefundDialog *d = openRefund(window)) {
                      d->setScope(RefundScope::items);
                      d->toggleLine(QStringLiteral("i-1"));
                      d->setChannel(QStringLiteral("KASPI_TRANSFER"));
                  }
                  typeInto(window, "refundReason", QStringLiteral("Лагман остыл"));
                  typeInto(window, "refundReference", QStringLiteral("482 140"));
              }});

GALLERY_SHOT({.name = "refund/admin-login",
              .build = [](QWidget *window, const ShotForm &) {
                  if (RefundDialog *d = openRefund(window, kTwoPayments, {QStringLiteral("order.create")}))
                      d->chooseLoginRoad();
                  typeInto(window, "refundReason", QStringLiteral("Гость отказался"));
                  typeInto(window, "refundAdminLogin", QStringLiteral("aigerim"));
                  typeInto(window, "refundAdminPassword", QStringLiteral("secret"));
              }});

GALLERY_SHOT({.name = "refund/error-recorded",
              .build = [](QWidget *window, const ShotForm &) {
                  test::PosTill *till = nullptr;
                  RefundDialog *d = openRefund(window, kTwoPayments, {QStringLiteral("order.create"), QStringLiteral("refund.create")}, &till);
                  till->core.on("POST", test::at("/orders/o-1/refunds/batch"),
                                test::FakeResponse::json(
                                    QJsonObject{{"error", QJsonObject{{"code", "IDEMPOTENCY_KEY_REUSED"},
                                                                      {"message", "reused"}}}},
                                    409));
                  typeInto(window, "refundReason", QStringLiteral("Гость отказался"));
                  if (d) fireAndForget(d->submit());
              }});

}  // namespace
}  // namespace tolvu::gallery
