// PosController's payments and refunds against a real HTTP server on loopback and a real
// settings file: what goes over the wire, the change kept for the main screen, the busy flag,
// and the persistent keys of payments and refund parts through every kind of answer.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/signed_till.h"
#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/core/exceptions.h"
#include "till/models/approval.h"
#include "till/models/refund_plan.h"
#include "till/state/pos_controller.h"
#include "till/core/settings_keys.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>
#include <optional>

using namespace tolvu;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;
using tolvu::test::SignedTill;

namespace {

// Checks what a till sends for payments, refunds and approval requests and what it remembers
// afterwards. A test builds its own signed-in SignedTill, queues answers in till.core, calls the
// controller's payments() and then compares the recorded requests, the exception thrown, the busy
// flag or the stored keys. PayCall and threeParts supply input, the answer builders supply server
// replies, and failureOf turns an expected exception into a value. Answers must be queued before
// the call that needs them, and those for one path are used in queue order. The recurring subject
// is the operation key: it survives an unclear outcome, so a repeat goes out under the same key,
// and gives way to a new one once the outcome is settled.
QByteArray at(const QByteArray &path) { return SignedTill::at(path); }

// The rule that ApiException::rule() reports travels inside details, so a test that needs one
// passes {"rule": ...} there. Without the argument details is an empty object, not a missing
// field.
FakeResponse failed(int status, const char *code, const QJsonObject &details = {}) {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "отказ"}, {"details", details}}}}, status);
}

// An Undefined change leaves the field out of the answer, which is a different case from an
// explicit "0.00". The method stays CASH even when a test pays by card, so those tests cannot pass
// by reading the method from the answer.
QJsonObject paymentAnswer(const QJsonValue &change = QJsonValue(QJsonValue::Undefined)) {
    QJsonObject out{{"id", "p-1"}, {"method", "CASH"}, {"status", "SUCCEEDED"}, {"amount", "1500.00"}};
    if (!change.isUndefined()) out.insert("change", change);
    return out;
}

// The refund tests read only the id back. The sums need not fit the parts refunded: threeParts
// adds up to 1000 tenge while the total here is 700.00.
QJsonObject orderAnswer() {
    return QJsonObject{
        {"id", "o-1"},
        {"number", 12},
        {"status", "COMPLETED"},
        {"orderType", "PICKUP"},
        {"source", "POS"},
        {"version", 4},
        {"subtotal", "700.00"},
        {"discountTotal", "0.00"},
        {"deliveryFee", "0.00"},
        {"total", "700.00"},
        {"payment",
         QJsonObject{
             {"status", "REFUNDED"}, {"paid", "700.00"}, {"pending", "0.00"}, {"due", "0.00"}, {"refundDue", "0.00"}}},
        {"createdAt", "2026-03-01T04:00:00Z"}};
}

// Money counts in hundredths, so tenge(1500) is Money(150000) and goes over the wire as "1500.00".
Money tenge(qint64 whole) { return Money(whole * 100); }

// Runs the task to its end and returns a copy of the E it threw, or nullopt if it succeeded. An
// exception of another type is not caught here; it leaves the test function, so the wrong kind of
// failure cannot pass for the expected one.
template <typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}

// A payment as the payment dialog asks it.
struct PayCall {
    // The defaults make a plain cash payment of 1500 tenge for order o-1; a test sets only the
    // fields its case is about.
    QString orderId = QStringLiteral("o-1");
    QString method = QStringLiteral("CASH");
    Money amount = tenge(1500);
    std::optional<Approval> approval;
    std::optional<QString> employeeId;
    std::optional<QString> changeLabel;
    std::optional<QString> paymentTypeId;
    std::optional<QString> reason;
    QString externalRef;
    std::optional<Money> tendered;

    // Starts the payment without waiting for it, so a caller can look at the till while the
    // request is still running. The fields go in pay's own argument order; several neighbours
    // share a type, so a swap would compile.
    QCoro::Task<Payment> on(PosController &controller) const {
        return controller.payments().pay(orderId, method, amount, approval, employeeId, changeLabel, paymentTypeId,
                                         reason, externalRef, tendered);
    }
};

// Three parts of one order: two lines of one payment and the whole of another.
QList<RefundPart> threeParts() {
    // p-1 appears twice on purpose: the payment id alone cannot tell the parts apart, the order
    // item has to be in the key name as well. A part without an item covers the whole payment.
    return {RefundPart{QStringLiteral("p-1"), tenge(500), QStringLiteral("i-1")},
            RefundPart{QStringLiteral("p-1"), tenge(200), QStringLiteral("i-2")},
            RefundPart{QStringLiteral("p-2"), tenge(300), std::nullopt}};
}

// Key names of threeParts, in the same order, because the tests use one index for both. The
// pattern is refund:order:payment:item; the whole-payment part has an empty item, hence the
// trailing colon.
const QStringList threeNames{"refund:o-1:p-1:i-1", "refund:o-1:p-1:i-2", "refund:o-1:p-2:"};

// Keeps the order of the parts as sent. A part without an id yields an empty string instead of
// being skipped, so the list is as long as the batch.
QStringList refundIds(const RecordedRequest &request) {
    QStringList out;
    for (const QJsonValue &part : request.json().value(u"parts").toArray())
        out.append(part.toObject().value(u"clientRefundId").toString());
    return out;
}

// Reads the settings entry itself instead of asking till.keys(), because opening a name there
// would create a key and spoil the check. A missing entry or unreadable text comes out as an empty
// object, the same as a book with no keys.
QJsonObject storedKeys(SignedTill &till) {
    const std::optional<QString> text = await(till.prefs->read(QString(keys::prefs::moneyOperationKeys)));
    return QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object().value(u"keys").toObject();
}

}  // namespace

// Lets the test data tables carry these types through QVariant. The macro has to stand outside the
// namespace and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(PayCall)
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)

class TestPosPayments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it
    // fills the table for the slot of the same name, which then runs once per row.
    void payBody_data();
    void payBody();
    void changeKept_data();
    void changeKept();
    void payBusyAndFailures();
    void paymentKeys();
    void overlappingTakesShareTheKey();
    void paymentSteps_data();
    void paymentSteps();
    void approvalRequests();
    void refundBody_data();
    void refundBody();
    void refundOutcomes_data();
    void refundOutcomes();
    void refundStopsAtRecordedPart();
    void refundMadeThoughBookUnwritable();
};

void TestPosPayments::payBody_data() {
    QTest::addColumn<PayCall>("call");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");  // KEY stands for the operation's key

    // The reason and the reference hold only spaces and must vanish from the body, not go out as
    // empty strings. The change label is set too but is absent from the body: it is for the till's
    // own screen.
    PayCall cash;
    cash.changeLabel = QStringLiteral("Заказ 12");
    cash.reason = QStringLiteral("   ");
    cash.externalRef = QStringLiteral("  ");
    cash.tendered = tenge(2000);
    QTest::newRow("cash: blanks left out") << cash << at("/orders/o-1/payments")
                                           << QByteArray(R"({"method":"CASH","amount":"1500.00","tendered":"2000.00",)"
                                                         R"("clientPaymentId":"KEY"})");
    // CARD is set as the method, yet the body has no "method": a payment type replaces it.
    // Money(30050) becomes "300.50", and the reference loses its outer spaces.
    PayCall payroll;
    payroll.method = QStringLiteral("CARD");
    payroll.paymentTypeId = QStringLiteral("t-2");
    payroll.employeeId = QStringLiteral("e-7");
    payroll.amount = Money(30050);
    payroll.externalRef = QStringLiteral(" R-1 ");
    QTest::newRow("payment type stands for the method")
        << payroll << at("/orders/o-1/payments")
        << QByteArray(R"({"paymentTypeId":"t-2","employeeId":"e-7","amount":"300.50","externalRef":"R-1",)"
                      R"("clientPaymentId":"KEY"})");
    // The method is left at its CASH default and still must not be sent, since a payment type is
    // given. The reason is trimmed here, unlike in requestNoRevenueApproval, which sends it as
    // typed.
    PayCall noRevenue;
    noRevenue.paymentTypeId = QStringLiteral("t-3");
    noRevenue.reason = QStringLiteral("  списание  ");
    noRevenue.amount = tenge(100);
    noRevenue.approval = Approval::byPin(QStringLiteral("4321"));
    QTest::newRow("no revenue with a PIN")
        << noRevenue << at("/orders/o-1/payments")
        << QByteArray(R"({"paymentTypeId":"t-3","reason":"списание","amount":"100.00","approval":{"pin":"4321"},)"
                      R"("clientPaymentId":"KEY"})");
    // The slash in the order id must become %2F, or the server would see an extra path segment.
    // The approval holds a request id here where the row above has a PIN.
    PayCall remote;
    remote.orderId = QStringLiteral("o/1");
    remote.method = QStringLiteral("KASPI");
    remote.amount = tenge(1);
    remote.approval = Approval::byRequest(QStringLiteral("ar-1"));
    QTest::newRow("remote approval, id encoded")
        << remote << at("/orders/o%2F1/payments")
        << QByteArray(R"({"method":"KASPI","amount":"1.00","approval":{"requestId":"ar-1"},"clientPaymentId":"KEY"})");
}

void TestPosPayments::payBody() {
    QFETCH(PayCall, call);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    SignedTill till;
    till.signIn();
    // a failure keeps the key, so the book can be asked which name it went under
    till.core.on("POST", path, failed(500, "INTERNAL_ERROR"));
    // The 500 is expected to reach the caller as an ApiException after a single request; the count
    // below would show an automatic resend.
    const std::optional<ApiException> failure = failureOf<ApiException>(call.on(*till.controller));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 500);

    const QList<RecordedRequest> sent = till.core.requestsTo("POST", path);
    QCOMPARE(sent.size(), 1);
    const QByteArray key = sent[0].header("Idempotency-Key");
    QVERIFY(!key.isEmpty());
    // Compared byte for byte, so the order of the fields counts as well as their values. The key
    // is made at run time and is therefore taken from the header, which also proves that the
    // header and clientPaymentId agree.
    QCOMPARE(sent[0].body, QByteArray(body).replace("KEY", key));
    // open returns the key already held under a name and makes a new one only if there is none, so
    // equality shows the payment kept its key under this name. The name uses the raw order id, o/1
    // and not o%2F1.
    QCOMPARE(await(till.keys().open(QStringLiteral("payment:") + call.orderId)).toLatin1(), key);
}

void TestPosPayments::changeKept_data() {
    QTest::addColumn<QJsonValue>("change");
    QTest::addColumn<qint64>("kept");  // -1: nothing to show
    // Amounts are kept in hundredths: "150.00" is 15000 and "0.01" is 1, the smallest change that
    // must still be shown.
    QTest::newRow("150 tenge") << QJsonValue("150.00") << qint64(15000);
    QTest::newRow("one tiyn") << QJsonValue("0.01") << qint64(1);
    QTest::newRow("zero") << QJsonValue("0.00") << qint64(-1);
    QTest::newRow("none given") << QJsonValue(QJsonValue::Undefined) << qint64(-1);
}

// Takes four payments in a row on one till: order o-0 with change, o-1 with the row's change, o-1
// again by card, and o-0 without change. Each step depends on the change left by the one before.
void TestPosPayments::changeKept() {
    QFETCH(QJsonValue, change);
    QFETCH(qint64, kept);
    SignedTill till;
    till.signIn();
    // a change already on show, from another order's payment
    till.core.on("POST", at("/orders/o-0/payments"), FakeResponse::json(paymentAnswer("20.00"), 201));
    PayCall earlier;
    earlier.orderId = QStringLiteral("o-0");
    earlier.changeLabel = QStringLiteral("Заказ 11");
    await(earlier.on(*till.controller));
    // Makes sure there is something to replace; without it the rows that expect no change would
    // pass on a till that never shows any.
    QCOMPARE(till.controller->payments().lastChange(), std::optional<Money>(tenge(20)));

    till.core.on("POST", at("/orders/o-1/payments"), FakeResponse::json(paymentAnswer(change), 201));
    PayCall call;
    call.changeLabel = QStringLiteral("Заказ 12");
    const Payment payment = await(call.on(*till.controller));
    QCOMPARE(payment.id, QStringLiteral("p-1"));
    // No change for the new order has to clear the 20 tenge of the previous one, and its label
    // with it, or the cashier would hand out the wrong order's change.
    if (kept < 0) {
        QCOMPARE(till.controller->payments().lastChange(), std::nullopt);
        QCOMPARE(till.controller->payments().lastChangeLabel(), std::nullopt);
    } else {
        QCOMPARE(till.controller->payments().lastChange(), std::optional<Money>(Money(kept)));
        QCOMPARE(till.controller->payments().lastChangeLabel(), std::optional<QString>(QStringLiteral("Заказ 12")));
    }

    // the rest of the same order by card: the guest is still owed the change of the cash part
    till.core.on("POST", at("/orders/o-1/payments"), FakeResponse::json(paymentAnswer("0.00"), 201));
    // Only the method differs from the previous call; the order is the same. That is why the
    // "0.00" in this answer must not wipe the change on show.
    call.method = QStringLiteral("CARD");
    await(call.on(*till.controller));
    if (kept < 0) {
        QCOMPARE(till.controller->payments().lastChange(), std::nullopt);
    } else {
        QCOMPARE(till.controller->payments().lastChange(), std::optional<Money>(Money(kept)));
        QCOMPARE(till.controller->payments().lastChangeLabel(), std::optional<QString>(QStringLiteral("Заказ 12")));
    }
    // another order's payment without change ends it, as given change does
    till.core.on("POST", at("/orders/o-0/payments"), FakeResponse::json(paymentAnswer("0.00"), 201));
    await(earlier.on(*till.controller));
    QCOMPARE(till.controller->payments().lastChange(), std::nullopt);
}

// Follows one till through a cash payment, a refusal, a malformed answer and a card payment. The
// change of 150 tenge from the first has to outlive the two failures after it.
void TestPosPayments::payBusyAndFailures() {
    SignedTill till;
    till.signIn();
    till.core.on("POST", at("/orders/o-1/payments"), FakeResponse::json(paymentAnswer("150.00"), 201));
    PayCall call;
    call.changeLabel = QStringLiteral("Заказ 12");
    await(call.on(*till.controller));
    // cash went into the drawer: the till-shift state is read again, without waiting for it
    const auto shiftReads = [&] { return till.core.requestsTo("GET", at("/restaurants/r-1/till-shift")).size(); };
    // pay returns before this read is made, so the count has to be waited for instead of checked
    // at once.
    QTRY_COMPARE(shiftReads(), 1);
    // Waits until the background read has finished. The signal spy created below expects an exact
    // count, which a late answer from this read could upset.
    QTRY_VERIFY(till.client->client()->findChildren<QNetworkReply *>().isEmpty());

    // refused: busy while it runs, lowered after, and the change on show stays
    FakeResponse refused = failed(422, "BUSINESS_RULE_VIOLATED", QJsonObject{{"rule", "APPROVAL_REQUIRED"}});
    // The delay holds the answer back long enough for the busy flag to be seen while the request
    // is under way.
    refused.headDelayMs = 150;
    till.core.on("POST", at("/orders/o-2/payments"), refused);
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    call.orderId = QStringLiteral("o-2");
    call.changeLabel = QStringLiteral("Заказ 13");
    QCoro::Task<Payment> running = call.on(*till.controller);
    // Waits until the server has the request, so that the busy check falls between sending and
    // answering.
    QTRY_VERIFY(!till.core.requestsTo("POST", at("/orders/o-2/payments")).isEmpty());
    QVERIFY(till.controller->busy());
    bool threw = false;
    try {
        await(std::move(running));
    } catch (const ApiException &e) {
        threw = true;
        QCOMPARE(e.rule(), std::optional<QString>(QStringLiteral("APPROVAL_REQUIRED")));
    }
    QVERIFY(threw);
    QVERIFY(!till.controller->busy());
    // One signal for the busy flag going up and one for it going down; a refused payment gives the
    // screens nothing else to redraw.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(till.controller->payments().lastChange(), std::optional<Money>(tenge(150)));
    QCOMPARE(till.controller->payments().lastChangeLabel(), std::optional<QString>(QStringLiteral("Заказ 12")));

    // an answer that is not a payment is a failure too, and touches nothing
    till.core.on("POST", at("/orders/o-3/payments"), FakeResponse::json(QJsonObject{{"id", "p-3"}}, 201));
    call.orderId = QStringLiteral("o-3");
    // The status is 201, so the failure comes from reading the body, which has an id but none of
    // the other payment fields.
    QVERIFY(failureOf<JsonReadError>(call.on(*till.controller)));
    QVERIFY(!till.controller->busy());
    QCOMPARE(till.controller->payments().lastChange(), std::optional<Money>(tenge(150)));

    // a card payment leaves the till-shift state alone: only the explicit read below is made
    till.core.on("POST", at("/orders/o-4/payments"), FakeResponse::json(paymentAnswer("0.00"), 201));
    call.orderId = QStringLiteral("o-4");
    call.method = QStringLiteral("CARD");
    await(call.on(*till.controller));
    // Awaited, so its request is certain to have reached the server before the count. The two
    // reads are then the one after the cash payment and this one; the failed payments made none
    // either.
    await(till.controller->till().refreshTillShift());
    QCOMPARE(shiftReads(), 2);
}

// Five requests should use four keys. The first two share one because the first failed with 500;
// the third and fourth each get a new one after a success; the fifth gets a new one after the
// release. The call made between the fourth and fifth never reaches the server.
void TestPosPayments::paymentKeys() {
    SignedTill till;
    till.signIn();
    const QByteArray path = at("/orders/o-1/payments");
    till.core.on("POST", path, failed(500, "INTERNAL_ERROR"));
    till.core.on("POST", path, FakeResponse::json(paymentAnswer(), 201));
    till.core.on("POST", path, FakeResponse::json(paymentAnswer(), 201));
    till.core.on("POST", path, failed(409, "IDEMPOTENCY_KEY_REUSED"));
    till.core.on("POST", path, FakeResponse::json(paymentAnswer(), 201));
    PayCall call;
    QVERIFY(failureOf<ApiException>(call.on(*till.controller)));
    await(call.on(*till.controller));  // the repeat of the failed one
    await(call.on(*till.controller));  // the next part of a split payment

    // The key was new to the till, but the server answers that it is already used. The till
    // reports this as OperationRecorded, not as a plain ApiException, and names the operation so
    // that the caller can release it.
    const std::optional<OperationRecorded> recorded = failureOf<OperationRecorded>(call.on(*till.controller));
    QVERIFY(recorded);
    QCOMPARE(recorded->operation(), QStringLiteral("payment:o-1"));
    QVERIFY(!till.controller->busy());
    // until the cashier starts a new operation, nothing more goes out for this order
    QVERIFY(failureOf<OperationRecorded>(call.on(*till.controller)));
    QCOMPARE(till.core.requestsTo("POST", path).size(), 4);
    // Frees the name, so the next payment of this order opens a new key instead of being turned
    // away.
    await(recorded->release());
    await(call.on(*till.controller));

    QList<QByteArray> sent;
    for (const RecordedRequest &r : till.core.requestsTo("POST", path)) {
        sent.append(r.header("Idempotency-Key"));
        // The header and the body field must carry the same key on every request, the repeat
        // included.
        QCOMPARE(r.json().value(u"clientPaymentId").toString().toLatin1(), sent.last());
    }
    QCOMPARE(sent.size(), 5);
    QCOMPARE(sent[1], sent[0]);
    QVERIFY(sent[2] != sent[1]);
    QVERIFY(sent[3] != sent[2]);
    QVERIFY(sent[4] != sent[3]);
}

void TestPosPayments::overlappingTakesShareTheKey() {
    SignedTill till;
    till.signIn();
    const QByteArray path = at("/orders/o-1/payments");
    FakeResponse slow = FakeResponse::json(paymentAnswer(), 201);
    // Keeps the first take unanswered while the second starts, so both find the same open key in
    // the book.
    slow.headDelayMs = 150;
    till.core.on("POST", path, slow);
    till.core.on("POST", path, failed(409, "IDEMPOTENCY_KEY_REUSED"));
    // the amount field submitted twice before the first take came back
    PayCall call;
    QCoro::Task<Payment> first = call.on(*till.controller);
    QCoro::Task<Payment> second = call.on(*till.controller);
    // Both requests must actually go out; the second take is neither held back nor merged with the
    // first on the till.
    QTRY_COMPARE(till.core.requestsTo("POST", path).size(), 2);
    const QList<RecordedRequest> sent = till.core.requestsTo("POST", path);
    QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    // whichever came second to the server meets the one it already has
    int taken = 0;
    int recorded = 0;
    // The server hands its answers out by arrival, and the two requests may arrive in either
    // order. So the loop counts outcomes and does not tie the success to the first task.
    for (QCoro::Task<Payment> *take : {&first, &second}) {
        try {
            QCOMPARE(await(std::move(*take)).id, QStringLiteral("p-1"));
            ++taken;
        } catch (const OperationRecorded &) {
            ++recorded;
        }
    }
    QCOMPARE(taken, 1);
    QCOMPARE(recorded, 1);
    // Checked only after both takes have ended, one by returning and one by throwing; neither way
    // out may leave the flag up.
    QVERIFY(!till.controller->busy());
}

// Confirming trims the reference and drops a blank one, which leaves the body "{}". Failing sends
// its reason with the spaces as typed. The slash in the payment id is encoded in the path.
void TestPosPayments::paymentSteps_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("confirm with a reference")
        << true << QStringLiteral(" T-77 ") << at("/payments/p%2F1/confirm") << QByteArray(R"({"externalRef":"T-77"})");
    QTest::newRow("confirm without") << true << QStringLiteral("  ") << at("/payments/p%2F1/confirm")
                                     << QByteArray("{}");
    QTest::newRow("fail, reason as typed") << false << QStringLiteral(" нет ответа ") << at("/payments/p%2F1/fail")
                                           << QByteArray(R"({"reason":" нет ответа "})");
}

void TestPosPayments::paymentSteps() {
    QFETCH(bool, confirm);
    QFETCH(QString, text);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    SignedTill till;
    till.signIn();
    FakeResponse answer = FakeResponse::json(paymentAnswer());
    answer.headDelayMs = 100;
    till.core.on("POST", path, answer);
    const QString id = QStringLiteral("p/1");
    QCoro::Task<Payment> running = confirm ? till.controller->payments().confirmPayment(id, text)
                                           : till.controller->payments().failPayment(id, text);
    QTRY_VERIFY(!till.core.requestsTo("POST", path).isEmpty());
    QVERIFY(till.controller->busy());
    const Payment payment = await(std::move(running));
    QVERIFY(!till.controller->busy());
    QCOMPARE(payment.id, QStringLiteral("p-1"));
    QCOMPARE(till.core.requestsTo("POST", path).first().body, body);
    // These answers carry no change and the till has shown none before, so there must still be
    // nothing to show.
    QCOMPARE(till.controller->payments().lastChange(), std::nullopt);
}

// Covers both kinds of request for a remote approval. Each returns the id of the request the
// server made, which is what Approval::byRequest takes later.
void TestPosPayments::approvalRequests() {
    SignedTill till;
    till.signIn();
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    till.core.on("POST", at("/orders/o-1/payments/approval-requests"),
                 FakeResponse::json(QJsonObject{{"id", "ar-1"}}, 201));
    const QString first = await(
        till.controller->payments().requestNoRevenueApproval("o-1", "t-3", tenge(100), QStringLiteral(" списание ")));
    QCOMPARE(first, QStringLiteral("ar-1"));
    // The reason keeps its outer spaces here, while the refund request below sends "  сломано "
    // trimmed.
    QCOMPARE(till.core.requestsTo("POST", at("/orders/o-1/payments/approval-requests")).first().body,
             QByteArray(R"({"paymentTypeId":"t-3","amount":"100.00","reason":" списание "})"));

    till.core.on("POST", at("/orders/o-1/approval-requests"), FakeResponse::json(QJsonObject{{"id", "ar-2"}}, 201));
    // The second part has no order item, so orderItemId is left out of the JSON altogether.
    // Money(20050) is written as "200.50".
    const QList<RefundPart> parts{RefundPart{"p-1", tenge(500), QStringLiteral("i-1")},
                                  RefundPart{"p-2", Money(20050), std::nullopt}};
    const QString second = await(till.controller->payments().requestRefundApproval("o-1", "KASPI_TRANSFER", parts,
                                                                                   QStringLiteral("  сломано ")));
    QCOMPARE(second, QStringLiteral("ar-2"));
    QCOMPARE(till.core.requestsTo("POST", at("/orders/o-1/approval-requests")).first().body,
             QByteArray(R"({"kind":"REFUND","parts":[{"paymentId":"p-1","amount":"500.00","orderItemId":"i-1"},)"
                        R"({"paymentId":"p-2","amount":"200.50"}],"channel":"KASPI_TRANSFER","reason":"сломано"})"));
    // neither is a busy operation, and neither touches the key book
    QCOMPARE(changed.size(), 0);
    QVERIFY(storedKeys(till).isEmpty());

    // an answer without an id is no request to follow
    till.core.on("POST", at("/orders/o-1/approval-requests"),
                 FakeResponse::json(QJsonObject{{"status", "PENDING"}}, 201));
    // Sent with status 201, yet it must fail: without an id the caller would have nothing to wait
    // for.
    QVERIFY(failureOf<JsonReadError>(
        till.controller->payments().requestRefundApproval("o-1", "SAME_METHOD", parts, QStringLiteral("сломано"))));
}

void TestPosPayments::refundBody_data() {
    QTest::addColumn<std::optional<QString>>("login");
    QTest::addColumn<std::optional<QString>>("password");
    QTest::addColumn<bool>("withApproval");
    QTest::addColumn<QByteArray>("tail");  // after "reason"
    // The login is trimmed but the password is not, since spaces may belong to it. The approver is
    // sent only when both are present; the next two rows leave one out and expect no approver at
    // all.
    QTest::newRow("approver on this till")
        << std::optional<QString>(" admin ") << std::optional<QString>(" p w ") << false
        << QByteArray(R"(,"externalRef":"77","approver":{"login":"admin","password":" p w "}})");
    QTest::newRow("login without password") << std::optional<QString>("admin") << std::optional<QString>() << false
                                            << QByteArray(R"(,"externalRef":"77"})");
    QTest::newRow("password without login")
        << std::optional<QString>() << std::optional<QString>("pw") << false << QByteArray(R"(,"externalRef":"77"})");
    QTest::newRow("with an approval") << std::optional<QString>() << std::optional<QString>() << true
                                      << QByteArray(R"(,"externalRef":"77","approval":{"requestId":"ar-9"}})");
}

// Leaves the channel of the request unset, so the body also shows the default, SAME_METHOD.
// Money(5) checks that small sums keep their leading zeros: "0.05".
void TestPosPayments::refundBody() {
    QFETCH(std::optional<QString>, login);
    QFETCH(std::optional<QString>, password);
    QFETCH(bool, withApproval);
    QFETCH(QByteArray, tail);
    SignedTill till;
    till.signIn();
    const QByteArray path = at("/orders/o-1/refunds/batch");
    till.core.on("POST", path, FakeResponse::json(orderAnswer()));
    PaymentsArea::RefundRequest refund;
    if (withApproval) refund.approval = Approval::byRequest(QStringLiteral("ar-9"));
    refund.externalRef = QStringLiteral(" 77 ");
    refund.login = login;
    refund.password = password;
    refund.parts = {RefundPart{"p-1", tenge(500), QStringLiteral("i-1")}, RefundPart{"p-2", Money(5), std::nullopt}};
    refund.reason = QStringLiteral("  брак ");
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    const Order order = await(till.controller->payments().refundWithAdmin("o-1", refund));
    QCOMPARE(order.id, QStringLiteral("o-1"));
    // The busy flag going up and coming down are the only two changes announced, on success just
    // as after a refusal.
    QCOMPARE(changed.size(), 2);
    QVERIFY(!till.controller->busy());

    const RecordedRequest sent = till.core.requestsTo("POST", path).first();
    const QStringList ids = refundIds(sent);
    QCOMPARE(ids.size(), 2);
    QVERIFY(!ids[0].isEmpty() && ids[0] != ids[1]);
    // the call's own key is not one of the parts'
    QVERIFY(!ids.contains(QString::fromLatin1(sent.header("Idempotency-Key"))));
    // The refund ids are made at run time, so they are spliced in from the request itself; their
    // being filled and different was checked above. All the rest is fixed text, field order
    // included.
    const QByteArray expected =
        R"({"parts":[{"paymentId":"p-1","amount":"500.00","orderItemId":"i-1","clientRefundId":")" + ids[0].toLatin1() +
        R"("},{"paymentId":"p-2","amount":"0.05","clientRefundId":")" + ids[1].toLatin1() +
        R"("}],"channel":"SAME_METHOD","reason":"брак")" + tail;
    QCOMPARE(sent.body, expected);
    // taken: the parts' keys are gone from the book
    QVERIFY(storedKeys(till).isEmpty());
}

// Sorts answers by what they tell about the money. A 422 or 403 is a clear refusal, so the keys
// are closed. A 429, 408, 500, time-out, lost connection or unreadable answer does not settle the
// operation, so the keys stay for the repeat. A reused key means the server already has the
// operation.
void TestPosPayments::refundOutcomes_data() {
    QTest::addColumn<FakeResponse>("failure");
    QTest::addColumn<QString>("keys");  // "kept", "closed" or "recorded"
    QTest::newRow("reused key") << failed(409, "IDEMPOTENCY_KEY_REUSED") << QStringLiteral("recorded");
    QTest::newRow("refused 422") << failed(422, "BUSINESS_RULE_VIOLATED") << QStringLiteral("closed");
    QTest::newRow("approver refused 403")
        << failed(403, "FORBIDDEN", QJsonObject{{"rule", "APPROVER_INVALID"}}) << QStringLiteral("closed");
    QTest::newRow("429") << failed(429, "RATE_LIMITED") << QStringLiteral("kept");
    QTest::newRow("408") << failed(408, "REQUEST_TIMEOUT") << QStringLiteral("kept");
    QTest::newRow("500") << failed(500, "INTERNAL_ERROR") << QStringLiteral("kept");
    FakeResponse stalled = FakeResponse::json(orderAnswer());
    // The answer itself is a good order; only its lateness makes it a failure, because the client
    // has given up by then.
    stalled.headDelayMs = 400;
    QTest::newRow("time-out") << stalled << QStringLiteral("kept");
    QTest::newRow("unreachable") << FakeResponse::dropped() << QStringLiteral("kept");
    // The status is 200 but the body cannot be read as an order. The refund may well have been
    // made, so the keys must not be thrown away.
    QTest::newRow("answer not an order") << FakeResponse::json(200, "[]") << QStringLiteral("kept");
}

void TestPosPayments::refundOutcomes() {
    QFETCH(FakeResponse, failure);
    QFETCH(QString, keys);
    SignedTill till(100);  // the client gives up on an answer after 150 ms
    till.signIn();
    const QByteArray path = at("/orders/o-1/refunds/batch");
    // fails until told otherwise: the client (and Qt below it) may send a lost call again
    auto down = std::make_shared<bool>(true);
    // The handler answers any number of requests, where a queued answer might not cover a resend.
    // The flag is shared through a pointer so that the test can switch the server to success after
    // the handler is registered.
    till.core.onHandler("POST", path, [down, failure](const RecordedRequest &) {
        return *down ? failure : FakeResponse::json(orderAnswer());
    });
    PaymentsArea::RefundRequest refund;
    refund.parts = threeParts();
    refund.reason = QStringLiteral("брак");

    std::exception_ptr thrown;
    try {
        await(till.controller->payments().refundWithAdmin("o-1", refund));
    } catch (...) {
        // The type of the exception differs from row to row, so it is stored untyped; only the
        // "recorded" rows look inside it later.
        thrown = std::current_exception();
    }
    QVERIFY(thrown);
    QVERIFY(!till.controller->busy());
    const QList<RecordedRequest> failing = till.core.requestsTo("POST", path);
    const QStringList first = refundIds(failing.first());
    QCOMPARE(first.size(), 3);
    // Each resend by the client has to carry the same three refund ids, or one refund could be
    // booked twice.
    for (const RecordedRequest &r : failing) QCOMPARE(refundIds(r), first);
    *down = false;

    if (keys == u"recorded") {
        try {
            std::rethrow_exception(thrown);
        } catch (const OperationRecorded &recorded) {
            // One exception speaks for the whole batch: the first part is its operation and the
            // remaining parts are listed in others(), in the order of the parts.
            QCOMPARE(recorded.operation(), threeNames[0]);
            QCOMPARE(recorded.others(), threeNames.mid(1));
            for (const QString &name : threeNames) QVERIFY(failureOf<OperationRecorded>(till.keys().open(name)));
            // nothing goes out again until the cashier starts a new operation
            QVERIFY(failureOf<OperationRecorded>(till.controller->payments().refundWithAdmin("o-1", refund)));
            QCOMPARE(till.core.requestsTo("POST", path).size(), failing.size());
            // A single release frees all three names; otherwise the refund below would be turned
            // away before sending.
            await(recorded.release());
        }
    }
    const Order order = await(till.controller->payments().refundWithAdmin("o-1", refund));
    QCOMPARE(order.id, QStringLiteral("o-1"));
    const QStringList again = refundIds(till.core.requestsTo("POST", path).last());
    // Now that the server answers well, the repeat shows what became of the keys: the same ids if
    // the outcome was unclear, three new ones if it was settled.
    if (keys == u"kept") {
        QCOMPARE(again, first);
    } else {
        for (int i = 0; i < 3; ++i) QVERIFY(again[i] != first[i]);
    }
    // Whatever happened the first time, a refund that went through leaves no part keys behind.
    QVERIFY(storedKeys(till).isEmpty());
}

void TestPosPayments::refundStopsAtRecordedPart() {
    SignedTill till;
    till.signIn();
    // Marks the middle part as already known to the server before any refund is tried, so the
    // batch has to stop halfway through opening its keys.
    await(till.keys().recorded(threeNames[1]));
    PaymentsArea::RefundRequest refund;
    refund.parts = threeParts();
    refund.reason = QStringLiteral("брак");
    const std::optional<OperationRecorded> recorded =
        failureOf<OperationRecorded>(till.controller->payments().refundWithAdmin("o-1", refund));
    QVERIFY(recorded);
    QCOMPARE(recorded->operation(), threeNames[1]);
    // Only the part that was met is named; the other two are not reported, as nothing is known
    // against them.
    QVERIFY(recorded->others().isEmpty());
    QVERIFY(!till.controller->busy());
    // One recorded part holds back the whole batch; the other two are not sent without it.
    QVERIFY(till.core.requestsTo("POST", at("/orders/o-1/refunds/batch")).isEmpty());
    // the part opened before it keeps its key; the one after was never opened
    const QJsonObject kept = storedKeys(till);
    QVERIFY(kept.contains(threeNames[0]));
    QVERIFY(!kept.contains(threeNames[2]));

    // no parts at all: refused here, nothing sent and no key made
    refund.parts.clear();
    // the till's own refusal, worded for the cashier (a screen shows it as it stands)
    const std::optional<RefundPlanException> empty =
        failureOf<RefundPlanException>(till.controller->payments().refundWithAdmin("o-1", refund));
    QVERIFY(empty);
    QCOMPARE(empty->message(), Strings::of().nothingToRefund());
    QVERIFY(till.core.requestsTo("POST", at("/orders/o-1/refunds/batch")).isEmpty());
    // Still just the first part's key from the attempt above. The recorded mark of the second part
    // is not stored among the keys, so it does not count here.
    QCOMPARE(storedKeys(till).size(), 1);
}

void TestPosPayments::refundMadeThoughBookUnwritable() {
    SignedTill till;
    till.signIn();
    const QByteArray path = at("/orders/o-1/refunds/batch");
    till.core.on("POST", path, FakeResponse::json(orderAnswer()));
    // the preferences turn unwritable while the batch is on its way
    const QString file = till.settings.filePath();
    // Runs when the server receives the request, after the keys were saved and before the answer
    // is handled. A directory in place of the file makes writing fail even for a user whom file
    // permissions would not stop.
    connect(&till.core, &FakeCore::requestReceived, this, [file](const RecordedRequest &) {
        QFile::remove(file);
        QDir().mkdir(file);
    });
    PaymentsArea::RefundRequest refund;
    refund.parts = threeParts();
    refund.reason = QStringLiteral("брак");
    // made is made: reported failed, it would be repeated under new keys
    const Order order = await(till.controller->payments().refundWithAdmin("o-1", refund));
    QCOMPARE(order.id, QStringLiteral("o-1"));
    QVERIFY(!till.controller->busy());
    // Proves that the settings really could not be written; if they could, the success above would
    // say nothing about this case.
    QVERIFY(failureOf<PrefsStoreUnavailable>(till.prefs->write(QStringLiteral("probe"), QStringLiteral("x"))));
}

// Gives the tests an event loop for the network and the coroutines without needing a display.
QTEST_GUILESS_MAIN(TestPosPayments)
#include "test_pos_payments.moc"
