// The payment dialog offscreen against a real HTTP server: one payment per take whatever the
// cashier presses (double clicks, held Enter, Enter where nothing can be taken), split
// payments, a terminal payment held pending and then confirmed or failed, no-revenue payments
// approved by PIN and by a remote request, an approval whose payment the server already had
// (said in the approval dialog, then the order read again), a failed first load, the keypad,
// the quick amounts (none beyond what an amount holds), the two layouts and the till's lock.

#include "tests/support/await.h"
#include "tests/support/pay_desk.h"
#include "till/state/pos_controller.h"
#include "till/core/exceptions.h"
#include "till/ui/payments/approval_dialog.h"
#include "till/ui/payments/payment_dialog.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_keypad.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

using namespace tolvu;
using namespace tolvu::test;
using kaldro::KaldroButton;
using tolvu::test::await;

namespace {

// Money counts hundredths here, so tenge(7350) is Money(735000), which goes out as "7350.00". The
// largest whole sum that survives the multiplication is 92233720368547758; one more overflows
// qint64.
Money tenge(qint64 whole) { return Money(whole * 100); }

// Cash stands first on purpose: the tests with this list use the tendered field right after
// opening, without choosing a method, so cash has to be the type the dialog starts with.
const QJsonArray cashAndCard{paymentType("t-cash", "CASH", "CASH", "Наличные"),
                             paymentType("t-card", "CARD", "CARD", "Карта")};

// Builds the server's error envelope. The details object carries the rule name, which is how a 403
// that wants an approval is told from other refusals.
FakeResponse refused(int status, const char *code, const QJsonObject &details = {}) {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "Нужно подтверждение"}, {"details", details}}}},
        status);
}

// The dialog opened over the desk's window, once its first load has landed.
struct Opened {
    // Starting the task in the initializer opens the dialog, and the body then runs the event loop
    // until the order has been read. Tests can therefore use the fields at once, and read counts
    // taken afterwards leave out the first load.
    explicit Opened(PayDesk &desk) : task(PaymentDialog::show(desk.window.get(), &desk.pos(), QStringLiteral("o-1"))) {
        QTRY_VERIFY(dialog = desk.window->findChild<PaymentDialog *>());
        QTRY_VERIFY(dialog->order().has_value());
    }
    // Finishes when the dialog closes and yields the last order read, or nullopt if none was.
    // Tests move it into await, so it can be awaited only once per Opened.
    QCoro::Task<std::optional<Order>> task;
    // Becomes null by itself when the dialog is destroyed, so a test can keep asking whether the
    // dialog is still there without touching a dead widget.
    QPointer<PaymentDialog> dialog;
};

// Gives null when no such field is on the screen; tests use that to check that a field is absent,
// such as the tendered sum for a card.
QLineEdit *edit(PayDesk &desk, const char *key) { return desk.find<QLineEdit>(QString::fromLatin1(key)); }

// Selecting everything first makes the first key replace the old text. The keys go in one by one
// as real events, so the field formats them as it would for a cashier: "4000" ends up as "4 000".
void typeInto(QLineEdit *field, const QString &text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

// False both for a missing button and for one that is shown but cannot be pressed, so a negative
// check alone does not tell the two apart.
bool active(PayDesk &desk, const char *key) {
    auto *button = desk.find<kaldro::KaldroPressable>(QString::fromLatin1(key));
    return button && button->isActive();
}

// Joins the texts of the visible labels anywhere under the window, so a test can look for a
// message without knowing which label holds it. Hidden labels are skipped, because a message that
// is not shown must not count.
QString noteText(PayDesk &desk) {
    QStringList texts;
    for (QLabel *label : desk.window->findChildren<QLabel *>())
        if (label->isVisible()) texts.append(label->text());
    return texts.join(u'\n');
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The tests that need a dialog build their own PayDesk, so no order, server
// answer or lock hold passes from one to the next.
class TestPaymentDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keypad_data();
    void keypad();
    void quickAmounts_data();
    void quickAmounts();
    void repeatedTakeSendsOnePayment_data();
    void repeatedTakeSendsOnePayment();
    void splitCashThenCard();
    void enterTakesOnlyWhatTheButtonWould();
    void terminalPending_data();
    void terminalPending();
    void noRevenueByPin();
    void noRevenueByRequestOverlappingPolls();
    void approvedPaymentAlreadyRecorded();
    void amountBeyondTheQuickSums();
    void failedFirstLoad();
    void layouts_data();
    void layouts();
    void lockHeldWhileOpen();
};

// The fresh column says that the text was put there for the cashier and not typed on the keypad: a
// digit then replaces it, while back still edits it. "12 500" with back loses its grouping space
// and its last digit and gives "1250".
void TestPaymentDialog::keypad_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fresh, digit replaces") << "12 500" << "7" << true << "7";
    QTest::newRow("typed on, digit appends") << "7" << "0" << false << "70";
    QTest::newRow("typed on, back drops a digit") << "700" << "back" << false << "70";
    QTest::newRow("fresh, back still edits") << "12 500" << "back" << true << "1250";
    QTest::newRow("emptied, 00 is 0") << "" << "00" << false << "0";
    QTest::newRow("leading zeros go") << "0" << "7" << false << "7";
    // Removing the last digit leaves an empty text, not "0", so an emptied field stays distinct
    // from a typed zero.
    QTest::newRow("back on the last digit") << "5" << "back" << false << "";
    // a fraction is never run into the whole tenge (no 10x or 100x)
    QTest::newRow("fraction, back drops it") << "1 250,50" << "back" << false << "1250";
    // The fraction goes first and the digit is appended to what is left: "1 250,50" becomes
    // "1250", then "12507". Merely stripping the separators would give 125050 and a sum a hundred
    // times too large.
    QTest::newRow("fraction, digit drops it and appends") << "1 250,50" << "7" << false << "12507";
    QTest::newRow("fraction, fresh digit replaces") << "1 250,50" << "7" << true << "7";
    QTest::newRow("fraction, fresh back drops it") << "1 250,50" << "back" << true << "1250";
    QTest::newRow("point fraction") << "99.5" << "00" << false << "9900";
}

void TestPaymentDialog::keypad() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, fresh);
    QFETCH(QString, expected);
    QCOMPARE(PaymentDialog::keypadText(text, key, fresh), expected);
}

// The rows fit one rule: take the next multiple strictly above the amount for 1 000, 2 000, 5 000,
// 10 000 and 20 000, merge equal sums, sort them and keep at most four. For 3 450 that is 4 000
// twice, then 5 000, 10 000 and 20 000.
void TestPaymentDialog::quickAmounts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("open");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("3 450") << "3 450" << qint64(0) << QList<qint64>{4000, 5000, 10000, 20000};
    // An amount that is already a multiple is not offered again: 4 000 moves on to 5 000 by
    // thousands and to 6 000 by two thousands, since a sum equal to the amount would leave no
    // change.
    QTest::newRow("exact multiple moves on") << "4 000" << qint64(0) << QList<qint64>{5000, 6000, 10000, 20000};
    QTest::newRow("18 700") << "18 700" << qint64(0) << QList<qint64>{19000, 20000};
    QTest::newRow("19 999,99") << "19 999,99" << qint64(0) << QList<qint64>{20000};
    QTest::newRow("nothing typed, nothing open") << "" << qint64(0) << QList<qint64>{1000, 2000, 5000, 10000};
    QTest::newRow("typed amount, not the open one") << "700" << qint64(7350) << QList<qint64>{1000, 2000, 5000, 10000};
    // Text that cannot be read as money falls back to the open amount, so 7 350 gives 8 000, 10
    // 000 and 20 000. In the row above, the readable 700 wins over the same open amount.
    QTest::newRow("unreadable: the open amount") << "abc" << qint64(7350) << QList<qint64>{8000, 10000, 20000};
    // the next banknote sums would not fit in an amount: none is offered
    QTest::newRow("beyond what an amount holds") << "92233720368547758" << qint64(0) << QList<qint64>{};
    // Counted in hundredths, qint64 ends at 92233720368547758.07 tenge, so these four sums still
    // fit. In the row before, the next thousand would be 92233720368548000, already past that
    // limit.
    QTest::newRow("the last sums that fit") << "92233720368500000" << qint64(0)
                                            << QList<qint64>{92233720368501000, 92233720368502000, 92233720368505000,
                                                             92233720368510000};
}

void TestPaymentDialog::quickAmounts() {
    QFETCH(QString, typed);
    QFETCH(qint64, open);
    QFETCH(QList<qint64>, expected);
    QList<Money> money;
    // Even the largest expected sum stays within qint64 after the multiplication by 100, so the
    // expected list itself does not overflow.
    for (const qint64 whole : expected) money.append(tenge(whole));
    QCOMPARE(PaymentDialog::quickAmounts(typed, tenge(open)), money);
}

void TestPaymentDialog::repeatedTakeSendsOnePayment_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("double click on take") << false;
    QTest::newRow("held Enter in the amount field") << true;
}

void TestPaymentDialog::repeatedTakeSendsOnePayment() {
    QFETCH(bool, byEnter);
    PayDesk desk(cashAndCard, tenge(7350));
    Opened opened(desk);
    // the payment and the reload after it take their time: presses keep coming meanwhile
    desk.payDelayMs = 150;
    desk.readDelayMs = 150;
    // Counted after the first load, so that any increase later on comes from the reload that
    // follows the payment.
    const int reads = desk.orderReads();
    QLineEdit *amount = edit(desk, "paymentAmount");
    QCOMPARE(amount->text(), QStringLiteral("7 350"));
    // One call stands for two presses with no event loop turn between them, so the second arrives
    // before any answer to the first can be handled.
    const auto press = [&] {
        if (byEnter) {
            QTest::keyPress(amount, Qt::Key_Return);
            // The last argument marks the event as an auto-repeat, which is what a held key sends;
            // QTest::keyPress makes only a first press. sendEvent delivers at once and takes no
            // ownership, so the event can live on the stack.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(amount, &repeat);
        } else {
            desk.click("takePayment");
            desk.click("takePayment");
        }
    };
    if (byEnter) amount->setFocus();
    press();
    QTRY_COMPARE(desk.payments(), 1);
    // while the payment is out and while the order is read again after it
    while (opened.dialog && opened.dialog->taking()) {
        // The button can disappear while the dialog goes through its states or closes, so presses
        // are made only while it is there to be found.
        if (desk.find("takePayment")) press();
        // Runs the event loop so that the delayed answers can arrive. At 10 ms a round, each 150
        // ms delay leaves room for a dozen or so further presses.
        QTest::qWait(10);
    }
    const std::optional<Order> paid = await(std::move(opened.task));
    // Counted again once the dialog has finished, because a second payment could have been sent
    // during the presses made after the first count.
    QCOMPARE(desk.payments(), 1);
    QCOMPARE(desk.paymentBodies().first().value("amount").toString(), QStringLiteral("7350.00"));
    QVERIFY(desk.orderReads() > reads);
    QVERIFY(paid && paid->due == Money::zero);
}

// Follows an order of 10 000 through two payments: 4 000 in cash with 7 000 handed over and 3 000
// back, then the remaining 6 000 by card. Both request bodies are checked at the end.
void TestPaymentDialog::splitCashThenCard() {
    PayDesk desk(cashAndCard, tenge(10000));
    Opened opened(desk);
    typeInto(edit(desk, "paymentAmount"), QStringLiteral("4000"));
    QCOMPARE(edit(desk, "paymentAmount")->text(), QStringLiteral("4 000"));
    // the quick amounts follow the typed amount: 5 000 is offered
    desk.click("given-5000");
    QCOMPARE(edit(desk, "paymentTendered")->text(), QStringLiteral("5 000"));
    // The change is the tendered sum less the amount being paid, here 5 000 - 4 000 = 1 000; the
    // order's full 10 000 plays no part in it.
    QCOMPARE(desk.find<QLabel>("changeHint")->text(), tenge(1000).format());
    // the next keypad digit starts a new tendered sum
    desk.click("keypad-7");
    QCOMPARE(edit(desk, "paymentTendered")->text(), QStringLiteral("7"));
    // 7 is less than the 4 000 to be paid, so there is no change to show yet. Three zeros make it
    // 7 000, and the hint becomes 3 000.
    QCOMPARE(desk.find<QLabel>("changeHint")->text(), Strings::of().none());
    desk.click("keypad-0");
    desk.click("keypad-0");
    desk.click("keypad-0");
    QCOMPARE(desk.find<QLabel>("changeHint")->text(), tenge(3000).format());
    // The button names the amount to be taken, 4 000, and not the 7 000 handed over.
    QCOMPARE(desk.find<KaldroButton>("takePayment")->label(), Strings::of().takeCash(u' ' + tenge(4000).format()));
    desk.click("takePayment");
    QTRY_COMPARE(desk.payments(), 1);
    // the rest is due: the dialog stays, offering it
    QTRY_COMPARE(edit(desk, "paymentAmount")->text(), QStringLiteral("6 000"));
    QTRY_VERIFY(!opened.dialog->taking());
    // The change of the cash payment stays readable after the dialog has moved on to the rest,
    // since the cashier still has to hand it over.
    QVERIFY(noteText(desk).contains(Strings::of().changeIs(tenge(3000).format())));
    QTRY_VERIFY(desk.find("payment-p-1"));
    desk.click("method-CARD");
    QVERIFY(!edit(desk, "paymentTendered"));
    QCOMPARE(desk.find<KaldroButton>("takePayment")->label(), Strings::of().takeBy("Карта", u' ' + tenge(6000).format()));
    desk.click("takePayment");
    const std::optional<Order> paid = await(std::move(opened.task));
    QVERIFY(paid && paid->due == Money::zero && paid->payments.size() == 2);
    const QList<QJsonObject> bodies = desk.paymentBodies();
    QCOMPARE(bodies.size(), 2);
    QCOMPARE(bodies.at(0).value("paymentTypeId").toString(), QStringLiteral("t-cash"));
    QCOMPARE(bodies.at(0).value("amount").toString(), QStringLiteral("4000.00"));
    QCOMPARE(bodies.at(0).value("tendered").toString(), QStringLiteral("7000.00"));
    QCOMPARE(bodies.at(1).value("paymentTypeId").toString(), QStringLiteral("t-card"));
    QCOMPARE(bodies.at(1).value("amount").toString(), QStringLiteral("6000.00"));
    // A card payment must leave the key out entirely; the 7 000 tendered for the cash part must
    // not leak into it.
    QVERIFY(!bodies.at(1).contains("tendered"));
}

void TestPaymentDialog::enterTakesOnlyWhatTheButtonWould() {
    // a branch without payment types: the screen says nothing can be taken
    PayDesk desk(QJsonArray{}, tenge(2000));
    Opened opened(desk);
    QVERIFY(!opened.dialog->chosen());
    QCOMPARE(desk.find<KaldroButton>("takePayment")->label(), Strings::of().choosePaymentType());
    QVERIFY(!active(desk, "takePayment"));
    // The keypad and the amount field are still shown without a payment type, so Enter does have a
    // place to land and the checks below are not passed by default.
    QVERIFY(desk.find("keypad-1") && edit(desk, "paymentAmount"));
    for (const char *field : {"paymentAmount", "paymentTendered"}) {
        edit(desk, field)->setFocus();
        QTest::keyClick(edit(desk, field), Qt::Key_Return);
    }
    // Calls take() directly, past both the button and the key handling, so the refusal has to sit
    // in take() itself. Awaiting it makes sure it has run to its end before the payments are
    // counted.
    await(opened.dialog->take());
    QCOMPARE(desk.payments(), 0);
}

void TestPaymentDialog::terminalPending_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("did not go through") << false;
}

void TestPaymentDialog::terminalPending() {
    QFETCH(bool, confirm);
    PayDesk desk(QJsonArray{paymentType("t-term", "CARD", "CARD", "Терминал", {{"mode", "TERMINAL"}})}, tenge(5000));
    // Makes the desk leave payments of this type pending, so the order comes back with a payment
    // that still has to be confirmed or failed.
    desk.pendingTypes = {"t-term"};
    Opened opened(desk);
    QVERIFY(desk.find("terminalHint"));
    typeInto(edit(desk, "paymentReference"), QStringLiteral("R-9"));
    desk.click("takePayment");
    QTRY_VERIFY(desk.find("confirmPayment"));
    QTRY_VERIFY(!opened.dialog->taking());
    // While a payment is pending, the take button and the choice of methods are gone, so a second
    // payment cannot be started beside it.
    QVERIFY(!desk.find("takePayment"));
    QVERIFY(!desk.find("paymentMethods"));
    QVERIFY(noteText(desk).contains(Strings::of().howGuestPays()));
    QCOMPARE(desk.paymentBodies().first().value("externalRef").toString(), QStringLiteral("R-9"));

    const QByteArray step = confirm ? at("/payments/p-1/confirm") : at("/payments/p-1/fail");
    FakeResponse answer = FakeResponse::json(QJsonObject{{"id", "p-1"}, {"method", "CARD"},
                                                        {"status", confirm ? "SUCCEEDED" : "FAILED"},
                                                        {"amount", "5000.00"}});
    // Keeps the first request out long enough for the second click on confirm to come while it is
    // still unanswered.
    answer.headDelayMs = 100;
    // The handler changes the desk's order before it answers, so the reload that follows already
    // sees the new status. It holds desk by reference and the answer by value.
    desk.till.core.onHandler("POST", step, [&desk, answer, confirm](const RecordedRequest &) {
        QJsonArray payments = desk.order.value("payments").toArray();
        QJsonObject first = payments.at(0).toObject();
        first["status"] = confirm ? "SUCCEEDED" : "FAILED";
        // Qt's JSON values are copies: the changed payment has to be put back into the array, and
        // the array into the order, or the desk would go on serving the old status.
        payments[0] = first;
        desk.order["payments"] = payments;
        // The first argument is what is still due: zero after a confirmation, which lets the
        // dialog close, and 5 000 after a failure, which the amount field then offers again.
        desk.setAmounts(confirm ? Money::zero : tenge(5000), Money::zero, confirm ? tenge(5000) : Money::zero);
        return answer;
    });
    if (confirm) {
        // Replaces the reference given when the payment was taken; the confirm request must carry
        // T-77, not R-9.
        typeInto(edit(desk, "paymentReference"), QStringLiteral("T-77"));
        QVERIFY(active(desk, "confirmPayment"));
        desk.click("confirmPayment");
        desk.click("confirmPayment");
        const std::optional<Order> paid = await(std::move(opened.task));
        QVERIFY(paid && paid->due == Money::zero);
        QCOMPARE(desk.till.core.requestsTo("POST", step).size(), 1);
        QCOMPARE(desk.till.core.requestsTo("POST", step).first().json().value("externalRef").toString(),
                 QStringLiteral("T-77"));
    } else {
        // A failure is not sent straight away: a prompt asks for the reason first, and the request
        // goes out only after that is confirmed.
        desk.click("failPayment");
        QTRY_VERIFY(edit(desk, "reason"));
        typeInto(edit(desk, "reason"), QStringLiteral("bank said no"));
        desk.click("confirm");
        QTRY_COMPARE(desk.till.core.requestsTo("POST", step).size(), 1);
        QTRY_VERIFY(desk.find("takePayment"));
        QTRY_VERIFY(!opened.dialog->taking());
        QCOMPARE(edit(desk, "paymentAmount")->text(), QStringLiteral("5 000"));
        QVERIFY(opened.dialog);  // never closes after a failed payment
        QCOMPARE(desk.till.core.requestsTo("POST", step).first().json().value("reason").toString(),
                 QStringLiteral("bank said no"));
    }
}

namespace {

const QJsonArray withNoRevenue{paymentType("t-cash", "CASH", "CASH", "Наличные"),
                               paymentType("t-nr", "NO_REVENUE", "NO_REVENUE", "Списание",
                                           {{"approvalRequired", true}, {"categoryName", "Представительские"}})};

// Chooses the no-revenue type, gives a reason and takes: the server asks for an approval.
void takeNoRevenue(PayDesk &desk) {
    // The first payment is refused with the approval rule, and the second, sent with the approval,
    // is accepted.
    desk.payAnswers = {refused(403, "FORBIDDEN", {{"rule", "APPROVAL_REQUIRED"}}), FakeResponse::json(201, "{}")};
    desk.click("otherTypes");
    desk.click("type-t-nr");
    QTRY_VERIFY(desk.find("noRevenueAdminConfirms"));
    QVERIFY(!desk.find("keypad-1"));
    QTRY_VERIFY(edit(desk, "noRevenueReason"));
    // The spaces around the reason are deliberate: noRevenueByPin expects it to be sent trimmed.
    typeInto(edit(desk, "noRevenueReason"), QStringLiteral("  guest of the chef "));
    desk.click("takePayment");
    QTRY_VERIFY(desk.window->findChild<ApprovalDialog *>());
    QCOMPARE(desk.payments(), 1);
}

}  // namespace

void TestPaymentDialog::noRevenueByPin() {
    PayDesk desk(withNoRevenue, tenge(3200));
    Opened opened(desk);
    takeNoRevenue(desk);
    // A failed check inside takeNoRevenue returns only from that helper, so the test has to stop
    // by itself before it uses an approval dialog that may not exist.
    if (QTest::currentTestFailed()) return;
    desk.payDelayMs = 100;
    QLineEdit *pin = edit(desk, "approvalPin");
    typeInto(pin, QStringLiteral("123456"));
    QTest::keyClick(pin, Qt::Key_Return);
    QTest::keyClick(pin, Qt::Key_Return);
    // Two Enters and a click all try to send the PIN while the first attempt is held for 100 ms.
    // Only one may go out, which makes two bodies in total: the refused payment and the approved
    // one.
    desk.click("approvalConfirm");
    const std::optional<Order> paid = await(std::move(opened.task));
    QVERIFY(paid && paid->due == Money::zero);
    const QList<QJsonObject> bodies = desk.paymentBodies();
    QCOMPARE(bodies.size(), 2);
    // Compares the whole object, so an approval by PIN must carry nothing besides the PIN; the
    // request test does the same for requestId.
    QCOMPARE(bodies.at(1).value("approval").toObject(), QJsonObject({{"pin", "123456"}}));
    QCOMPARE(bodies.at(1).value("reason").toString(), QStringLiteral("guest of the chef"));
    QCOMPARE(bodies.at(1).value("amount").toString(), QStringLiteral("3200.00"));
}

void TestPaymentDialog::noRevenueByRequestOverlappingPolls() {
    PayDesk desk(withNoRevenue, tenge(3200));
    desk.till.core.on("POST", at("/orders/o-1/payments/approval-requests"),
                      FakeResponse::json(QJsonObject{{"id", "ar-1"}}, 201));
    int polls = 0;
    desk.till.core.onHandler("GET", at("/approval-requests/ar-1"), [&polls](const RecordedRequest &) {
        // pending twice, then approved, each answer slower than the 3 ms poll
        FakeResponse answer = FakeResponse::json(QJsonObject{{"status", ++polls < 3 ? "PENDING" : "APPROVED"}});
        answer.headDelayMs = 60;
        return answer;
    });
    Opened opened(desk);
    takeNoRevenue(desk);
    if (QTest::currentTestFailed()) return;
    auto *approval = desk.window->findChild<ApprovalDialog *>();
    desk.click("approvalAsk");
    // The id is known only once the server has answered the request for approval, and the checks
    // below need it to ask for the status.
    QTRY_VERIFY(approval->requestId().has_value());
    // two ticks of our own on top of the timer's while the answers are out
    fireAndForget(approval->check());
    fireAndForget(approval->check());
    const std::optional<Order> paid = await(std::move(opened.task));
    QVERIFY(paid && paid->due == Money::zero);
    QCOMPARE(desk.payments(), 2);
    QCOMPARE(desk.paymentBodies().at(1).value("approval").toObject(), QJsonObject({{"requestId", "ar-1"}}));
    // a status request was never sent while another was out
    QCOMPARE(desk.till.core.requestsTo("GET", at("/approval-requests/ar-1")).size(), polls);
}

void TestPaymentDialog::approvedPaymentAlreadyRecorded() {
    PayDesk desk(withNoRevenue, tenge(3200));
    Opened opened(desk);
    takeNoRevenue(desk);
    if (QTest::currentTestFailed()) return;
    // The first payment has already had its 403, which is repeated here so that the 409 keeps
    // second place and meets the payment sent with the PIN.
    desk.payAnswers = {refused(403, "FORBIDDEN", {{"rule", "APPROVAL_REQUIRED"}}),
                       refused(409, "IDEMPOTENCY_KEY_REUSED")};
    const int reads = desk.orderReads();
    QTRY_VERIFY(edit(desk, "approvalPin"));
    typeInto(edit(desk, "approvalPin"), QStringLiteral("123456"));
    desk.click("approvalConfirm");
    // a failure like any other: said in the approval dialog's error line, which stays open
    const QPointer<ApprovalDialog> approval = desk.window->findChild<ApprovalDialog *>();
    QVERIFY(approval);
    // The pointer is tested first because the dialog could close while waiting. Waiting for busy()
    // to end makes sure the attempt is over, not just that its error is set.
    QTRY_VERIFY(approval && approval->error() && !approval->busy());
    QCOMPARE(*approval->error(), Strings::of().operationRecorded());
    QCOMPARE(desk.find<QLabel>("approvalError")->text(), Strings::of().operationRecorded());
    QVERIFY(desk.find<QLabel>("approvalError")->isVisible());
    // the order under it is read again
    QTRY_VERIFY(desk.orderReads() > reads);
    // The offer of a new operation must not show while the approval dialog is still open; it
    // appears only after that is closed.
    QVERIFY(!kaldro::findByKeyIn(desk.window.get(), "newOperation"));
    QCOMPARE(desk.payments(), 2);
    // closed by the cashier: the note offers a new operation
    desk.click("kaldroClose");
    QTRY_VERIFY(!desk.window->findChild<ApprovalDialog *>());
    QTRY_VERIFY(kaldro::findByKeyIn(desk.window.get(), "newOperation"));
    // The 409 is an answer from the server, so it must not be reported as a lost connection, which
    // would invite the cashier to try the same payment again.
    QVERIFY(!noteText(desk).contains(Strings::of().noServerTryAgain()));
    QVERIFY(opened.dialog);
    QTRY_VERIFY(!opened.dialog->taking());
    QCOMPARE(desk.payments(), 2);
}

// An amount far beyond any order typed in: the dialog offers no banknote sums past what an
// amount can hold, and carries on.
void TestPaymentDialog::amountBeyondTheQuickSums() {
    PayDesk desk(cashAndCard, tenge(7350));
    Opened opened(desk);
    typeInto(edit(desk, "paymentAmount"), QStringLiteral("92233720368547758"));
    // The field's own text, as shown after formatting, still reads as money. The missing quick
    // sums therefore come from the limit and not from an unreadable amount.
    QVERIFY(Money::tryInput(edit(desk, "paymentAmount")->text()));
    const QList<QWidget *> offered = desk.window->findChildren<QWidget *>();
    // Only visible buttons count, since a hidden one left from the earlier 7 350 would not be an
    // offer to the cashier.
    QVERIFY(std::none_of(offered.cbegin(), offered.cend(),
                         [](QWidget *w) { return w->isVisible() && w->objectName().startsWith(u"given-"); }));
    QVERIFY(desk.find("wholeRest"));
    QVERIFY(active(desk, "takePayment"));
}

void TestPaymentDialog::failedFirstLoad() {
    PayDesk desk(cashAndCard, tenge(1000));
    // A copy of the good order, kept so that the second round can serve it once the failing
    // handler has been replaced.
    const QJsonObject order = desk.order;
    desk.till.core.onHandler("GET", at("/orders/o-1"), [](const RecordedRequest &) {
        return FakeResponse::json(500, R"({"error":{"code":"INTERNAL","message":"Сбой"}})");
    });
    for (const bool retry : {false, true}) {
        // Opened is not used here because it waits for an order, and with the server failing none
        // would come. The first round closes the failed dialog; the second retries against a
        // working server.
        QCoro::Task<std::optional<Order>> task = PaymentDialog::show(desk.window.get(), &desk.pos(), "o-1");
        QTRY_VERIFY(desk.find("retryPayment"));
        QVERIFY(desk.find("closePayment"));
        // The hold is taken when the dialog opens, so it counts even though the load failed and
        // must be given back on this path too.
        QCOMPARE(desk.pos().session().lockHolds(), 1);
        if (!retry) {
            desk.click("closePayment");
            // No order was ever read, so the result is empty. In the second round the order was
            // loaded and comes back with its 1 000 still due, though nothing was paid.
            QCOMPARE(await(std::move(task)), std::nullopt);
            QTRY_COMPARE(desk.pos().session().lockHolds(), 0);
            continue;
        }
        desk.till.core.onHandler("GET", at("/orders/o-1"),
                                 [order](const RecordedRequest &) { return FakeResponse::json(order); });
        desk.click("retryPayment");
        QTRY_VERIFY(desk.find("takePayment"));
        desk.click("closePayment");
        const std::optional<Order> closed = await(std::move(task));
        QVERIFY(closed && closed->due == tenge(1000));
    }
}

void TestPaymentDialog::layouts_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("oneRow");      // amount, tendered and change side by side
    // The keys are lower only in the wide and low window, where height is scarce; at 960 high they
    // are 52 whatever the width.
    QTest::addColumn<double>("keyHeight");
    QTest::newRow("wide and low") << QSize(1280, 720) << true << true << 42.0;
    QTest::newRow("wide and tall") << QSize(1280, 960) << true << false << 52.0;
    QTest::newRow("narrow") << QSize(800, 960) << false << false << 52.0;
}

void TestPaymentDialog::layouts() {
    QFETCH(QSize, size);
    QFETCH(bool, wide);
    QFETCH(bool, oneRow);
    QFETCH(double, keyHeight);
    PayDesk desk(cashAndCard, tenge(7350), size);
    Opened opened(desk);
    QTRY_COMPARE(opened.dialog->isWide(), wide);
    QTRY_COMPARE(opened.dialog->keypad()->keyHeight(), keyHeight);
    QLineEdit *amount = edit(desk, "paymentAmount");
    QLineEdit *tendered = edit(desk, "paymentTendered");
    QWidget *change = desk.find("changeBox");
    QVERIFY(amount && tendered && change);
    // Positions are mapped to the window because the boxes sit in different parents and their own
    // y values cannot be compared.
    const auto top = [](QWidget *w) { return w->mapTo(w->window(), QPoint()).y(); };
    // Climbs two parents from the amount field to its box, so box is compared with box. Equal tops
    // mean one row.
    QCOMPARE(top(change) == top(desk.find("paymentAmount")->parentWidget()->parentWidget()), oneRow);
    if (!wide) {
        // the compact change box stands in the foot, outside the scrolling part
        QWidget *scroll = change->parentWidget();
        while (scroll && !qobject_cast<QScrollArea *>(scroll)) scroll = scroll->parentWidget();
        // The climb ended at the top of the widget tree without meeting a scroll area, so the
        // change stays in view however far the rest is scrolled.
        QVERIFY(!scroll);
    }
    // what is typed survives a switch to the other layout
    typeInto(tendered, QStringLiteral("10000"));
    QCOMPARE(desk.find<QLabel>("changeHint")->text(), tenge(2650).format());
    // Picks the size that belongs to the opposite layout, so every row switches once, either from
    // wide to narrow or back.
    desk.window->resize(wide ? QSize(800, 960) : QSize(1280, 720));
    QTRY_COMPARE(opened.dialog->isWide(), !wide);
    // The very same widget must be found after the switch: the field is moved between layouts and
    // not built anew, which is why the typed 10 000 and its change of 2 650 remain.
    QCOMPARE(edit(desk, "paymentTendered"), tendered);
    QCOMPARE(tendered->text(), QStringLiteral("10 000"));
    QCOMPARE(desk.find<QLabel>("changeHint")->text(), tenge(2650).format());
}

void TestPaymentDialog::lockHeldWhileOpen() {
    PayDesk desk(cashAndCard, tenge(1000));
    QCOMPARE(desk.pos().session().lockHolds(), 0);
    Opened first(desk);
    QCOMPARE(desk.pos().session().lockHolds(), 1);
    {
        // Holds are counted, not just switched on and off. A second hold in its own scope raises
        // the count to 2, and leaving the scope brings it back to 1 while the dialog still keeps
        // the till from locking.
        TillLockHold second(&desk.pos());
        QCOMPARE(desk.pos().session().lockHolds(), 2);
        QCOMPARE(second.held(), &desk.pos());
    }
    QCOMPARE(desk.pos().session().lockHolds(), 1);
    desk.click("closePayment");
    QVERIFY(await(std::move(first.task)).has_value());
    // Waits instead of comparing at once, because the hold may be released a little after the task
    // has delivered its result.
    QTRY_COMPARE(desk.pos().session().lockHolds(), 0);
    desk.pos().session().releaseLock();  // never below zero
    QCOMPARE(desk.pos().session().lockHolds(), 0);
}

// QTEST_MAIN supplies main() with the application object that widgets need. The class with
// Q_OBJECT lives in a .cpp file, so its moc output has to be included here, after the class is
// defined.
QTEST_MAIN(TestPaymentDialog)
#include "test_payment_dialog.moc"
