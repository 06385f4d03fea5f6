// Pictures of the refund dialog (each scope, the administrator's login road, an error, both
// widths), the guest phone, promotions and bonus dialogs, and the guest notes notice.

#include "tools/gallery/gallery.h"

#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/refund_orders.h"
#include "till/core/async.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/payments/guest_notes_notice.h"
#include "till/ui/payments/loyalty_dialogs.h"
#include "till/ui/payments/refund_dialog.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

// A signed-in till that lives as long as the shot's window.
struct TillHolder : QObject {
    explicit TillHolder(QObject *parent) : QObject(parent) {}
    // A holder carries one of the two tills: tillFor fills this one and draftFor fills orderTill,
    // leaving the other null.
    std::unique_ptr<test::PosTill> till;
    std::unique_ptr<test::OrderTill> orderTill;
};

// Signs in with an empty menu, as the payment dialogs are opened from given data and not from
// products. The permissions decide which road the refund dialog can take, so callers pass their
// own. The returned till is good until the window is destroyed.
test::PosTill &tillFor(QWidget *window, const QStringList &permissions = {QStringLiteral("order.create")}) {
    auto *holder = new TillHolder(nullptr);
    // The holder has no parent and is freed here. QObject emits destroyed after QWidget has
    // deleted its children, so dialogs inside the window are gone before the controller they point
    // to.
    QObject::connect(window, &QObject::destroyed, [holder] { delete holder; });
    holder->till = std::make_unique<test::PosTill>(1);
    holder->till->signedIn(QJsonObject{{"categories", QJsonArray{}}}, permissions);
    return *holder->till;
}

// Looks for the dialog inside the route on top of the window's stack. It gives null when the stack
// has no top or when the top route holds no refund dialog, and callers check for that.
RefundDialog *topRefund(QWidget *window) {
    QWidget *top = kaldro::RouteStack::of(window)->top();
    return top ? top->findChild<RefundDialog *>() : nullptr;
}

// Sets the text of a one-line or a many-line field, whichever the key leads to. qobject_cast of
// null gives null, so an unknown key or another kind of widget changes nothing and reports
// nothing. A field that only appears in some state must therefore be brought up before this is
// called.
void typeInto(QWidget *window, const char *key, const QString &text) {
    QWidget *field = kaldro::findByKey(window, QString::fromLatin1(key));
    if (auto *line = qobject_cast<QLineEdit *>(field)) line->setText(text);
    if (auto *lines = qobject_cast<QPlainTextEdit *>(field)) lines->setPlainText(text);
}

// The payments come to 3000 + 5000 = 8000, and the first numbers in kLines come to the same: 4200
// + 1200 + 2600 = 8000. Change them together. The shots below pick their amounts against these
// payments.
const QString kTwoPayments = QStringLiteral("p-1 CASH 3000; p-2 CARD 5000");
const QString kLines = QStringLiteral("i-1 4200; i-2 1200 0; i-3 2600 2600 2");

// Opens the dialog on an order made from the payment and line texts, and returns it for further
// steps. This relies on show putting the dialog on the route stack before fireAndForget returns,
// since topRefund looks for it at once. The dialog's result isn't awaited: it would come only when
// somebody closes the dialog.
RefundDialog *openRefund(QWidget *window, const QString &payments = kTwoPayments,
                         const QStringList &permissions = {QStringLiteral("order.create"), QStringLiteral("refund.create")},
                         test::PosTill **till = nullptr) {
    test::PosTill &made = tillFor(window, permissions);
    // Filled before the dialog is opened, so the caller's pointer is set even when the returned
    // dialog is null.
    if (till) *till = &made;
    fireAndForget(RefundDialog::show(window, made.controller.get(), test::refundOrder(payments, kLines)));
    return topRefund(window);
}

GALLERY_SHOT({.name = "refund/whole",
              .build = [](QWidget *window, const ShotForm &form) {
                  // One payment and no call to setScope, so the picture has the scope the dialog
                  // opens with.
                  openRefund(window, QStringLiteral("p-1 CASH 4500"));
                  typeInto(window, "refundReason", sample(form, "Гость отказался, пицца подгорела", "Қонақ бас тартты, пицца күйіп қалды"));
              }});

GALLERY_SHOT({.name = "refund/part-two-payments",
              .build = [](QWidget *window, const ShotForm &) {
                  // 4000 is more than the 3000 in cash but less than the 5000 by card, and no
                  // payment is preferred, so the dialog itself has to settle where the money comes
                  // from. The scope is set before the amount is typed because typeInto skips a
                  // field that isn't there.
                  if (RefundDialog *d = openRefund(window)) d->setScope(RefundScope::part);
                  typeInto(window, "refundAmount", QStringLiteral("4000"));
              }});

GALLERY_SHOT({.name = "refund/part-refused",
              .build = [](QWidget *window, const ShotForm &) {
                  if (RefundDialog *d = openRefund(window)) {
                      d->setScope(RefundScope::part);
                      // Same amount as the shot before, but now tied to p-1: that payment holds
                      // 3000, so 4000 is 1000 too much for it.
                      d->setPreferredPayment(QStringLiteral("p-1"));
                  }
                  typeInto(window, "refundAmount", QStringLiteral("4000"));
              }});

GALLERY_SHOT({.name = "refund/items-kaspi",
              .build = [](QWidget *window, const ShotForm &form) {
                  if (RefundDialog *d = openRefund(window)) {
                      // The scope comes first, then the line, then the channel: the line i-1 is
                      // chosen within the items scope. The reference is typed last, once the
                      // channel has been set, for typeInto would pass over a field not yet shown.
                      d->setScope(RefundScope::items);
                      d->toggleLine(QStringLiteral("i-1"));
                      d->setChannel(QStringLiteral("KASPI_TRANSFER"));
                  }
                  typeInto(window, "refundReason", sample(form, "Лагман остыл", "Лағман суып қалды"));
                  typeInto(window, "refundReference", QStringLiteral("482 140"));
              }});

GALLERY_SHOT({.name = "refund/admin-login",
              .build = [](QWidget *window, const ShotForm &form) {
                  // refund.create is left out on purpose, so this user needs an administrator for
                  // the refund. chooseLoginRoad has to come before the login and password are
                  // typed into their fields.
                  if (RefundDialog *d = openRefund(window, kTwoPayments, {QStringLiteral("order.create")}))
                      d->chooseLoginRoad();
                  typeInto(window, "refundReason", sample(form, "Гость отказался", "Қонақ бас тартты"));
                  typeInto(window, "refundAdminLogin", QStringLiteral("aigerim"));
                  typeInto(window, "refundAdminPassword", QStringLiteral("secret"));
              }});

GALLERY_SHOT({.name = "refund/error-recorded",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::PosTill *till = nullptr;
                  // The till is asked for as well as the dialog, because the refund's answer has
                  // to be registered on the same till the dialog sends to.
                  RefundDialog *d = openRefund(window, kTwoPayments, {QStringLiteral("order.create"), QStringLiteral("refund.create")}, &till);
                  // Registered after the dialog is open but before submit, which is when it's
                  // needed. The 409 with IDEMPOTENCY_KEY_REUSED is the server saying that the
                  // request's key was already used.
                  till->core.on("POST", test::at("/orders/o-1/refunds/batch"),
                                test::FakeResponse::json(
                                    QJsonObject{{"error", QJsonObject{{"code", "IDEMPOTENCY_KEY_REUSED"},
                                                                      {"message", "reused"}}}},
                                    409));
                  typeInto(window, "refundReason", sample(form, "Гость отказался", "Қонақ бас тартты"));
                  // Submitted last, so the reason is already in its field when the request is
                  // made. The reply isn't awaited here.
                  if (d) fireAndForget(d->submit());
              }});

// ---- the guest's dialogs ----

// A till with draft o-1 at it, whose loyalty state the server answers with `loyalty`. It goes
// after the window and its dialogs, as the till's controller outlives every screen.
test::OrderTill &draftFor(QWidget *window, const QJsonObject &loyalty) {
    auto *holder = new TillHolder(nullptr);
    QObject::connect(window, &QObject::destroyed, [holder] { delete holder; });
    holder->orderTill = std::make_unique<test::OrderTill>();
    holder->orderTill->draft();
    // In place before the reference is returned, so a dialog opened by the caller finds its
    // loyalty answer waiting.
    holder->orderTill->till.core.on("GET", test::at("/orders/o-1/loyalty"), test::FakeResponse::json(loyalty));
    return *holder->orderTill;
}

GALLERY_SHOT({.name = "guest/phone-empty",
              .build = [](QWidget *window, const ShotForm &) {
                  // nullopt means no phone is known yet, so the field starts empty.
                  fireAndForget(GuestPhoneDialog::show(window, std::nullopt, true));
              }});

GALLERY_SHOT({.name = "guest/phone-typed",
              .build = [](QWidget *window, const ShotForm &) {
                  fireAndForget(GuestPhoneDialog::show(window, QStringLiteral("+7 (701) 234-56-78"), false));
              }});

// Three kinds of promotion: applied with an amount, not applied with a reason code, and not
// applied with no reason given. The last makes the dialog cope with the missing key. Two promo
// codes are there so that the list has more than one entry.
const QJsonObject kPromotions{
    {"promotions",
     QJsonArray{QJsonObject{{"name", "Комбо обед"}, {"applied", true}, {"amount", "1200.00"}},
                QJsonObject{{"name", "Счастливые часы"}, {"applied", false}, {"reason", "NEEDS_CUSTOMER"}},
                QJsonObject{{"name", "Десерт в подарок"}, {"applied", false}}}},
    {"promoCodes", QJsonArray{"LETO25", "DRUG"}}};

GALLERY_SHOT({.name = "guest/promotions",
              .build = [](QWidget *window, const ShotForm &) {
                  test::OrderTill &till = draftFor(window, kPromotions);
                  fireAndForget(PromotionsDialog::show(window, &till.pos()));
              }});

GALLERY_SHOT({.name = "guest/promotions-refused-code",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::OrderTill &till = draftFor(window, QJsonObject{{"promotions", QJsonArray{}}});
                  // The refusal is a 422 whose message is already in the shot's language, as the
                  // text comes from the server's answer. It's registered before the queued apply
                  // below can send the code.
                  till.till.core.on("POST", test::at("/orders/o-1/promo-codes"),
                                    test::FakeResponse::json(
                                        QJsonObject{{"error", QJsonObject{{"code", "BUSINESS_RULE_VIOLATED"},
                                                                          {"message", sample(form, "Промокод истёк 1 марта", "Промокодтың мерзімі 1 наурызда бітті")}}}},
                                        422));
                  fireAndForget(PromotionsDialog::show(window, &till.pos()));
                  typeInto(window, "promoCodeInput", QStringLiteral("ZIMA"));
                  // Queued, so it runs when the event loop next turns, after build has returned
                  // and with ZIMA already typed. The window is the context object: if it goes
                  // first, Qt drops the call. The dialog is looked up only then, from the window
                  // its apply button is in, and nothing is sent if either is missing.
                  QMetaObject::invokeMethod(window, [window] {
                      if (QWidget *apply = kaldro::findByKey(window, QStringLiteral("applyPromoCode")))
                          if (auto *dialog = apply->window()->findChild<PromotionsDialog *>())
                              fireAndForget(dialog->apply());
                  }, Qt::QueuedConnection);
              }});

GALLERY_SHOT({.name = "guest/bonuses",
              .build = [](QWidget *window, const ShotForm &) {
                  // Three different sums, so each can be told apart in the picture: 3250
                  // available, no more than 1500 of it usable here, and 500 already spent.
                  test::OrderTill &till = draftFor(window, QJsonObject{{"bonusAvailable", "3250.00"},
                                                                      {"bonusMax", "1500.00"},
                                                                      {"bonusSpent", "500.00"}});
                  fireAndForget(BonusDialog::show(window, &till.pos()));
              }});

GALLERY_SHOT({.name = "guest/bonuses-no-guest",
              .build = [](QWidget *window, const ShotForm &) {
                  // Only bonusSpent is sent. Without bonusAvailable and bonusMax the dialog has to
                  // show its state for an order with no guest, while 500 is still marked as spent.
                  test::OrderTill &till = draftFor(window, QJsonObject{{"bonusSpent", "500.00"}});
                  fireAndForget(BonusDialog::show(window, &till.pos()));
              }});

// Notes run from newest to oldest and mix both kinds, with counts beside them. The first time is
// late in the UTC day: 23:30 on 4 March is 04:30 on 5 March at UTC+5, so a date taken from the
// text without conversion would differ from the local one.
const QJsonObject kNotes{
    {"noShowCount", 2},
    {"complaintCount", 1},
    {"notes",
     QJsonArray{QJsonObject{{"kind", "NOTE"},
                            {"text", "Аллергия на орехи, всегда уточнять состав десертов"},
                            {"authorName", "Айгерим"},
                            {"createdAt", "2026-03-04T23:30:00Z"}},
                QJsonObject{{"kind", "COMPLAINT"},
                            {"text", "Курьер опоздал на 40 минут"},
                            {"authorName", "Ерлан"},
                            {"createdAt", "2026-02-11T12:00:00Z"}},
                QJsonObject{{"kind", "NOTE"},
                            {"text", "Просит не звонить в домофон — спит ребёнок"},
                            {"authorName", "Данияр"},
                            {"createdAt", "2026-01-20T08:15:00Z"}}}}};

GALLERY_SHOT({.name = "guest/notes-notice",
              .build =
                  [](QWidget *window, const ShotForm &) {
                      // Both answers are registered before the notices are made, so it doesn't
                      // matter how early a notice asks for its notes.
                      test::PosTill &till = tillFor(window);
                      till.core.on("GET", test::at("/customers/g-1/notes"), test::FakeResponse::json(kNotes));
                      // g-2 has a single note and neither count, so the short notice stands under
                      // the full one from g-1.
                      till.core.on("GET", test::at("/customers/g-2/notes"),
                                   test::FakeResponse::json(QJsonObject{
                                       {"notes", QJsonArray{QJsonObject{{"kind", "NOTE"},
                                                                        {"text", "Любит острое"},
                                                                        {"authorName", "Айгерим"},
                                                                        {"createdAt", "2026-03-01T10:00:00Z"}}}}}));
                      auto *column = new QVBoxLayout(window);
                      column->setContentsMargins(40, 40, 40, 40);
                      column->setSpacing(16);
                      column->addWidget(new GuestNotesNotice(till.controller.get(), QStringLiteral("g-1")));
                      column->addWidget(new GuestNotesNotice(till.controller.get(), QStringLiteral("g-2")));
                      // Takes the height left over, so the notices stay at the top and aren't
                      // spread over the window.
                      column->addStretch();
                  },
              .compact = {420, 960}});

GALLERY_SHOT({.name = "guest/notes-dialog",
              .build = [](QWidget *window, const ShotForm &form) {
                  test::PosTill &till = tillFor(window);
                  // The notes are passed in as an array taken from kNotes, so this shot registers
                  // no answer for them.
                  fireAndForget(GuestNotesDialog::show(window, till.controller.get(), QStringLiteral("g-1"),
                                                       kNotes.value(u"notes").toArray()));
                  typeInto(window, "newGuestNote", sample(form, "Просил позвонить за 10 минут", "10 минут бұрын қоңырау шалуды сұрады"));
              }});

}  // namespace
}  // namespace tolvu::gallery
