// Orders: reading an order and its parts, the cart line the till sends back, and the rules and
// labels worked out from an order.

#include "tests/support/json_mutation.h"
#include "till/core/exceptions.h"
#include "till/core/instant.h"
#include "till/models/cart_line.h"
#include "till/models/order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

// Checks how orders and their parts are read from JSON, how a cart line is written back, and which
// rules and labels follow from an order. Two JSON texts are the base: one with the members filled
// in, one with the bare minimum. Tests alter single members of these by dotted path, read the
// result and compare fields, rule answers, label text or the path a failed read reports. Most
// cases are table rows: a slot ending in _data fills the columns, and Qt Test then runs the slot
// of the same name once per row. Expected clock times assume local time five hours ahead of UTC.
// CartLine is registered as a metatype here because rows carry it as a column.
Q_DECLARE_METATYPE(tolvu::CartLine)

using namespace tolvu;
using namespace tolvu::test;

namespace {

// Every member the reader knows, with a value that is not its default.
const QByteArray kFullOrder = R"({
  "id": "o1", "number": 42, "status": "ACCEPTED", "orderType": "DELIVERY", "source": "WEB",
  "awaitingAcceptSince": "2025-03-01T04:00:00Z", "kitchenStartAt": "2025-03-01T04:10:00Z",
  "dueAt": "2025-03-01T05:00:00Z", "kitchenTicketAt": "2025-03-01T04:05:00+05:00",
  "renumberedFrom": {"number": 7, "businessDate": "2025-03-01", "reason": "OFFLINE"},
  "timing": "PREORDER", "paymentTiming": "PREPAID", "handedAtTill": false, "version": 5,
  "items": [{
    "id": "l1", "productVariantId": "pv1", "name": "Плов", "sizeLabel": "0,5 кг", "quantity": 2,
    "unitPrice": "1500.00", "lineTotal": "3000.00",
    "modifiers": [{"name": "Без лука", "kind": "EXCLUDE", "modifierId": "m1"}, {"name": "Острый"},
                  {"name": "Сыр", "kind": "ADD", "modifierId": "m2"}],
    "components": [{"name": "Кола", "slotId": "s1", "productVariantId": "pv9"}, {"name": "Фри", "slotId": "s2"}],
    "stopListOverrideReason": "Последняя порция", "aggregatorPriceMissing": true, "comment": "Погорячее",
    "kitchen": true, "productionStatus": "COOKING", "cancelOutcome": "WASTE", "paidTotal": "1000.00",
    "refunded": "0.00", "refundable": "900.00"
  }],
  "subtotal": "3000.00", "discountTotal": "300.00", "deliveryFee": "500.00", "deliveryCourier": "OWN",
  "total": "3200.00",
  "payment": {"status": "PARTIALLY_PAID", "paid": "1000.00", "pending": "0.50", "due": "2199.50",
              "refundDue": "0.00"},
  "payments": [{
    "id": "p1", "method": "CASH", "paymentTypeName": "Касса 1", "kind": "CASH", "reason": "Без сдачи",
    "status": "SUCCEEDED", "amount": "1000.00", "change": "0.00", "externalRef": "T-1",
    "instruction": "Нажмите ОК", "failureReason": "—", "refunded": "100.00"
  }],
  "refunds": [{"id": "r1", "paymentId": "p1", "orderItemId": "l1", "amount": "100.00", "reason": "Холодный",
               "status": "DONE", "channel": "KASPI_TRANSFER", "createdAt": "2025-03-01T06:00:00Z"}],
  "cancel": {"allowed": false, "reason": "Уже готовится"},
  "discounts": [{"id": "d1", "kind": "PROMOTION", "percent": "10", "amount": "300.00", "reason": "Акция",
                 "approvedByName": "Айгуль"}],
  "deliveryZone": {"id": "z1", "code": "A", "name": "Центр", "color": "#ff0000", "fee": "500.00",
                   "source": "MANUAL_ZONE", "reason": "Гость просил", "match": "TOLERANCE",
                   "toleranceM": 80, "distanceM": 120},
  "deliveryFeeManual": {"amount": "700.00", "reason": "Далеко"},
  "history": [{"from": "NEW", "to": "ACCEPTED", "reason": "ок", "at": "2025-03-01T04:01:00Z"}],
  "customer": {"id": "c1", "phone": "+77010000000", "name": "Айдар"},
  "deliveryAddress": {"text": "Абая 1", "intercomStatus": "BROKEN"},
  "comment": "Позвонить", "menuScheduleNote": "Завтраки до 11", "intendedPaymentMethod": "CASH",
  "cashChangeFrom": "5000", "cancelReason": "Гость передумал",
  "promotionHeld": {"reason": "MANUAL_DISCOUNT_UNCONFIRMED", "names": ["Счастливый час"]},
  "returnReason": "NO_ANSWER:не открыл", "returnOutcome": "REDELIVERED", "returnOutcomeReason": "второй раз",
  "promisedAt": "2025-03-01T05:00:00Z",
  "ert": {"ertAt": "2025-03-01T04:40:00Z", "promisedReadyAt": "2025-03-01T04:45:00Z",
          "targetReadyAt": "2025-03-01T04:45:00Z", "releaseAt": "2025-03-01T04:20:00Z",
          "releasedAt": "2025-03-01T04:21:00Z", "deliveryEtaAt": "2025-03-01T05:00:00Z",
          "late": true, "lateMinutes": 5},
  "createdAt": "2025-03-01T03:59:00Z", "stage": "IN_KITCHEN", "training": false,
  "stations": [{"name": "Горячий", "ready": 1, "total": 3}],
  "somethingNew": {"ignored": true}
})";

// Only what an order must carry.
const QByteArray kBareOrder = R"({
  "id": "o1", "number": 7, "status": "DRAFT", "orderType": "DINE_IN", "source": "POS", "version": 1,
  "subtotal": "0.00", "discountTotal": "0.00", "deliveryFee": "0.00", "total": "0.00",
  "payment": {"status": "UNPAID", "paid": "0.00", "pending": "0.00", "due": "0.00", "refundDue": "0.00"},
  "createdAt": "2025-03-01T04:00:00Z"
})";

// Parses the text anew on every call, so a test can change its copy without touching what the next
// one starts from.
QJsonObject fullOrder() {
    return jsonObject(kFullOrder);
}
// Starting point for rule and label tests: a dine-in draft from the till with nothing due, nothing
// pending and no lines. A row that names no status, type or source gets these, so its expected
// answer rests on them.
QJsonObject bareOrder() {
    return jsonObject(kBareOrder);
}
// Lays the members of overrides over the bare order and reads the result. Keys may be dotted
// paths: "payment.due" changes that one amount and leaves the rest of payment in place, where a
// "payment" key would have to bring every required amount with it.
Order orderWith(const QByteArray &overrides) {
    return Order::fromJson(withMembers(bareOrder(), jsonObject(overrides)));
}

// Takes the parse result without checking it, so the text must be a valid instant. A text without
// an offset is local time: "2025-03-01T09:00:00" is the same instant as "2025-03-01T04:00:00Z" in
// these tests.
QDateTime at(const char *text) {
    return *parseInstant(QString::fromLatin1(text));
}

// Maps the record name in a table row to the reader it exercises. The value read is dropped, as
// these rows ask only whether the read fails and where. A new record name in readers_data needs an
// entry here, or the lookup yields an empty function that throws when called.
const QHash<QString, std::function<void(const QJsonObject &)>> &readerTable() {
    static const QHash<QString, std::function<void(const QJsonObject &)>> table{
        {"Order", [](const QJsonObject &o) { Order::fromJson(o); }},
        {"AggregatorOrder", [](const QJsonObject &o) { AggregatorOrder::fromJson(o); }},
    };
    return table;
}

// Tests with a column variable also called ru or kk hide these helpers, which is why they write
// ::ru() and ::kk() there.
const Strings &ru() {
    return stringsFor(u"ru");
}
const Strings &kk() {
    return stringsFor(u"kk");
}

// JSON text of an order line with its required members and the given production status. The status
// is pasted in as it is, so it must not hold quotes or backslashes.
QByteArray line(const char *productionStatus) {
    return QByteArray(R"({"id":"l","productVariantId":"pv","name":"Суп","quantity":1,"unitPrice":"1.00",)"
                      R"("lineTotal":"1.00","productionStatus":")") +
           productionStatus + "\"}";
}

// JSON text of a cash payment, for splicing into a "payments" list. Amounts are decimal text such
// as "100.00". All payments made here share the id "p", so tests tell them apart by position.
QByteArray payment(const char *status, const char *amount, const char *refunded) {
    return QByteArray(R"({"id":"p","method":"CASH","status":")") + status + R"(","amount":")" + amount +
           R"(","refunded":")" + refunded + "\"}";
}

// Builds a line for variant pv1, quantity 2, so that two calls differ only in the arguments given.
// An empty comment or override text is not the same as none: "" gives a present but empty value,
// {} or std::nullopt gives an absent one, and both toJson and sameChoice have rows that depend on
// it.
CartLine cartLine(QStringList modifiers = {}, std::optional<QString> comment = std::nullopt,
                  std::optional<QString> override = std::nullopt, QList<ComboComponent> components = {}) {
    CartLine l;
    l.productVariantId = QStringLiteral("pv1");
    l.quantity = 2;
    l.modifierIds = std::move(modifiers);
    l.components = std::move(components);
    l.comment = std::move(comment);
    l.stopListOverrideReason = std::move(override);
    return l;
}

}  // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared here as well
// as defined. A _data slot must match its test's name exactly, or the test runs without its rows
// and QFETCH finds no data.
class TestOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEveryMember();
    void bareOrderTakesDefaults();
    void readers_data();
    void readers();
    void handedAtTillWithoutTheServersWord_data();
    void handedAtTillWithoutTheServersWord();
    void trainingOrderHasNoEstimate();
    void renumberedFromThatIsNotAnObjectIsIgnored();
    void zoneTakesDistanceWhenNoTolerance();
    void aggregatorOrder_data();
    void aggregatorOrder();
    void failedReadNamesTheMemberAndLeavesNothing();
    void linesReadAsEachOnItsOwn();
    void wideExclusionLists();

    void cartLineJson_data();
    void cartLineJson();
    void sameChoice_data();
    void sameChoice();

    void rules_data();
    void rules();
    void refundableAmounts();
    void amountsAtTheReadLimitStillSum();
    void cancelBlockedReason();
    void statusLabel_data();
    void statusLabel();
    void channelLabel_data();
    void channelLabel();
    void titlesKeepTheirNumberTogether();
    void itemTitle_data();
    void itemTitle();
    void ertSummary_data();
    void ertSummary();
    void partLabels();
};

// Compares the fields read from the full order with its text. The values there differ from the
// defaults wherever a default could hide a member that was not read, so a new member belongs in
// both places.
void TestOrder::readsEveryMember() {
    const Order o = Order::fromJson(fullOrder());
    QCOMPARE(o.id, "o1");
    QCOMPARE(o.number, 42);
    QCOMPARE(o.status, "ACCEPTED");
    QCOMPARE(o.orderType, "DELIVERY");
    QCOMPARE(o.source, "WEB");
    QVERIFY(!o.aggregatorOrder);
    // The text says 04:00 UTC and the expectation 09:00 with no offset. They match because
    // instants are compared and local time is five hours ahead.
    QCOMPARE(o.awaitingAcceptSince, at("2025-03-01T09:00:00"));
    QCOMPARE(o.kitchenStartAt, at("2025-03-01T04:10:00Z"));
    QCOMPARE(o.dueAt, at("2025-03-01T05:00:00Z"));
    // The reader must hand over local time whatever offset the text carried. Here the text has
    // +05:00, which would otherwise leave the value tied to that offset.
    QCOMPARE(o.kitchenTicketAt->timeSpec(), Qt::LocalTime);
    QCOMPARE(o.kitchenTicketAt, at("2025-03-01T04:05:00"));
    QVERIFY(o.renumberedFrom);
    QCOMPARE(o.renumberedFrom->number, 7);
    QVERIFY(o.renumberedFrom->offline);
    QCOMPARE(o.timing, "PREORDER");
    QCOMPARE(o.paymentTiming, "PREPAID");
    // A delivery from the site gives false without the server's word too, so this alone does not
    // show that the member is read. The rows of handedAtTillWithoutTheServersWord that contradict
    // the default do.
    QCOMPARE(o.handedAtTill, false);
    QCOMPARE(o.version, 5);

    QCOMPARE(o.items.size(), 1);
    const OrderItem &i = o.items[0];
    QCOMPARE(i.id, "l1");
    QCOMPARE(i.productVariantId, "pv1");
    QCOMPARE(i.name, "Плов");
    QCOMPARE(i.sizeLabel, "0,5 кг");
    QCOMPARE(i.quantity, 2);
    // Money counts hundredths: "3000.00" in the text is 300000 here, and "0.50" further down is
    // 50.
    QCOMPARE(i.lineTotal, Money(300000));
    // Three views of one modifier list. Every name is kept in order, a name counts as excluded
    // only with the kind EXCLUDE, and an id is kept only where there is one. "Острый" has neither
    // kind nor id, so it shows up in the names alone, and the ids cannot be matched to the names
    // by position.
    QCOMPARE(i.modifierNames, QStringList({"Без лука", "Острый", "Сыр"}));
    QCOMPARE(i.excludedNames, QStringList{"Без лука"});
    QCOMPARE(i.modifierIds, QStringList({"m1", "m2"}));
    QCOMPARE(i.componentNames, QStringList({"Кола", "Фри"}));
    // "Фри" has a slot but no product variant, so it is named above yet left out here. A component
    // needs both ids to be sent back in a cart line.
    QCOMPARE(i.components, (QList<ComboComponent>{{"s1", "pv9"}}));
    QCOMPARE(i.stopListOverrideReason, "Последняя порция");
    QVERIFY(i.aggregatorPriceMissing);
    QCOMPARE(i.comment, "Погорячее");
    QCOMPARE(i.productionStatus, "COOKING");
    QCOMPARE(i.cancelOutcome, "WASTE");
    QCOMPARE(i.paidTotal, Money(100000));
    QCOMPARE(i.refundable, Money(90000));

    QCOMPARE(o.subtotal, Money(300000));
    QCOMPARE(o.discountTotal, Money(30000));
    QCOMPARE(o.deliveryFee, Money(50000));
    QCOMPARE(o.deliveryCourier, "OWN");
    QCOMPARE(o.total, Money(320000));
    QCOMPARE(o.paymentStatus, "PARTIALLY_PAID");
    QCOMPARE(o.paid, Money(100000));
    QCOMPARE(o.pending, Money(50));
    QCOMPARE(o.due, Money(219950));
    QCOMPARE(o.refundDue, Money::zero);

    QCOMPARE(o.payments.size(), 1);
    const Payment &p = o.payments[0];
    QCOMPARE(p.id, "p1");
    QCOMPARE(p.method, "CASH");
    QCOMPARE(p.paymentTypeName, "Касса 1");
    QCOMPARE(p.reason, "Без сдачи");
    QCOMPARE(p.status, "SUCCEEDED");
    QCOMPARE(p.amount, Money(100000));
    QCOMPARE(p.change, Money::zero);
    QCOMPARE(p.externalRef, "T-1");
    QCOMPARE(p.instruction, "Нажмите ОК");
    QCOMPARE(p.refunded, Money(10000));

    QCOMPARE(o.refunds.size(), 1);
    QCOMPARE(o.refunds[0].id, "r1");
    QCOMPARE(o.refunds[0].orderItemId, "l1");
    QCOMPARE(o.refunds[0].amount, Money(10000));
    QCOMPARE(o.refunds[0].reason, "Холодный");
    QCOMPARE(o.refunds[0].channel, "KASPI_TRANSFER");

    QVERIFY(o.cancel);
    QCOMPARE(o.cancel->allowed, false);
    QCOMPARE(o.cancel->reason, "Уже готовится");

    QCOMPARE(o.discounts.size(), 1);
    QCOMPARE(o.discounts[0].id, "d1");
    QCOMPARE(o.discounts[0].kind, "PROMOTION");
    // The percentage stays as text, unlike the amount beside it. A JSON number in its place is
    // among the wrong values tried in readers_data.
    QCOMPARE(o.discounts[0].percent, "10");
    QCOMPARE(o.discounts[0].amount, Money(30000));
    QCOMPARE(o.discounts[0].reason, "Акция");
    QCOMPARE(o.discounts[0].approvedByName, "Айгуль");

    QVERIFY(o.deliveryZone);
    const DeliveryZone &z = *o.deliveryZone;
    QCOMPARE(z.id, "z1");
    QCOMPARE(z.name, "Центр");
    QCOMPARE(z.color, "#ff0000");
    QCOMPARE(z.fee, Money(50000));
    QCOMPARE(z.source, "MANUAL_ZONE");
    QCOMPARE(z.reason, "Гость просил");
    QCOMPARE(z.match, "TOLERANCE");
    QCOMPARE(z.toleranceM, 80);  // wins over distanceM

    QVERIFY(o.deliveryFeeManual);
    QCOMPARE(o.deliveryFeeManual->amount, Money(70000));
    QCOMPARE(o.deliveryFeeManual->reason, "Далеко");

    QCOMPARE(o.history.size(), 1);
    QCOMPARE(o.history[0].from, "NEW");
    QCOMPARE(o.history[0].to, "ACCEPTED");
    QCOMPARE(o.history[0].reason, "ок");
    QCOMPARE(o.history[0].at, at("2025-03-01T04:01:00Z"));

    QCOMPARE(o.customerId, "c1");
    QCOMPARE(o.customerPhone, "+77010000000");
    QCOMPARE(o.customerName, "Айдар");
    QCOMPARE(o.addressText, "Абая 1");
    QCOMPARE(o.intercomStatus, "BROKEN");
    QCOMPARE(o.comment, "Позвонить");
    QCOMPARE(o.menuScheduleNote, "Завтраки до 11");
    QCOMPARE(o.intendedPaymentMethod, "CASH");
    // The banknote is kept as the server's text, not turned into Money, so no decimals are added
    // to it.
    QCOMPARE(o.cashChangeFrom, "5000");
    QCOMPARE(o.cancelReason, "Гость передумал");
    QVERIFY(o.promotionHeld);
    QCOMPARE(o.promotionHeld->reason, "MANUAL_DISCOUNT_UNCONFIRMED");
    QCOMPARE(o.promotionHeld->names, QStringList{"Счастливый час"});
    // The code before the colon and the guest-facing words after it stay in one string. The reader
    // does not split them.
    QCOMPARE(o.returnReason, "NO_ANSWER:не открыл");
    QCOMPARE(o.returnOutcome, "REDELIVERED");
    QCOMPARE(o.returnOutcomeReason, "второй раз");
    QCOMPARE(o.promisedAt, at("2025-03-01T05:00:00Z"));

    // Present because "training" is false in the full order. With true the estimate would be
    // dropped, as trainingOrderHasNoEstimate shows.
    QVERIFY(o.ert);
    QCOMPARE(o.ert->ertAt, at("2025-03-01T04:40:00Z"));
    QCOMPARE(o.ert->targetReadyAt, at("2025-03-01T04:45:00Z"));
    QCOMPARE(o.ert->releaseAt, at("2025-03-01T04:20:00Z"));
    QCOMPARE(o.ert->releasedAt, at("2025-03-01T04:21:00Z"));
    QCOMPARE(o.ert->deliveryEtaAt, at("2025-03-01T05:00:00Z"));
    QVERIFY(o.ert->late);
    QCOMPARE(o.ert->lateMinutes, 5);

    QCOMPARE(o.createdAt, at("2025-03-01T03:59:00Z"));
    QCOMPARE(o.stage, "IN_KITCHEN");
    QVERIFY(!o.training);
    QCOMPARE(o.stations.size(), 1);
    QCOMPARE(o.stations[0].name, "Горячий");
    QCOMPARE(o.stations[0].ready, 1);
    QCOMPARE(o.stations[0].total, 3);
}

// Reads an order and then its parts with only their required members, and pins what stands in for
// each one left out. A changed default shows up here before it reaches a rule that relies on it.
void TestOrder::bareOrderTakesDefaults() {
    const Order o = Order::fromJson(bareOrder());
    QCOMPARE(o.timing, "ASAP");
    QCOMPARE(o.paymentTiming, "ON_RECEIPT");
    // Not a fixed default but worked out from type and source: the bare order is dine-in, which is
    // handed over at the till.
    QVERIFY(o.handedAtTill);
    QVERIFY(o.items.isEmpty());
    QVERIFY(o.payments.isEmpty());
    QVERIFY(o.refunds.isEmpty());
    QVERIFY(o.discounts.isEmpty());
    QVERIFY(o.history.isEmpty());
    QVERIFY(o.stations.isEmpty());
    // What is not given stays absent instead of becoming an empty object, so later code can tell
    // "no zone" or "no verdict on cancelling" from one with empty fields.
    QVERIFY(!o.aggregatorOrder && !o.renumberedFrom && !o.cancel && !o.deliveryZone && !o.deliveryFeeManual);
    QVERIFY(!o.customerId && !o.customerPhone && !o.customerName && !o.addressText && !o.intercomStatus);
    QVERIFY(!o.promotionHeld && !o.ert && !o.stage && !o.deliveryCourier && !o.awaitingAcceptSince);
    QVERIFY(!o.training);

    // Defaults of the parts, each read with only what it must carry.
    const OrderItem i = OrderItem::fromJson(withMember(jsonObject(line("X")), "productionStatus", std::nullopt));
    // The helper line always carries a production status, so the member is removed before the read
    // to bring out the default.
    QCOMPARE(i.productionStatus, "PENDING");
    QVERIFY(i.modifierNames.isEmpty() && i.modifierIds.isEmpty() && i.components.isEmpty());
    QVERIFY(!i.aggregatorPriceMissing && !i.paidTotal && !i.sizeLabel);
    // Refundable falls back to zero, while paidTotal, checked just above, stays absent. A line
    // with no paid total is thus not the same as one with zero paid.
    QCOMPARE(i.refundable, Money::zero);

    // The amount "5" has no decimals and is still accepted.
    const Payment p = Payment::fromJson(jsonObject(R"({"id":"p","method":"CARD","status":"PENDING","amount":"5"})"));
    QCOMPARE(p.refunded, Money::zero);
    QVERIFY(!p.change && !p.paymentTypeName && !p.externalRef);

    const Refund r = Refund::fromJson(jsonObject(R"({"id":"r","paymentId":"p","amount":"1.00"})"));
    QCOMPARE(r.channel, "SAME_METHOD");
    // An absent refund reason becomes an empty string that is not null, so code that tests isNull
    // would not take it for missing. The discount reason below follows the same rule.
    QVERIFY(!r.reason.isNull() && r.reason.isEmpty());
    QVERIFY(!r.orderItemId);

    const OrderDiscount d = OrderDiscount::fromJson(jsonObject(R"({"id":"d","amount":"1.00"})"));
    QCOMPARE(d.kind, "MANUAL");
    QVERIFY(!d.reason.isNull() && d.reason.isEmpty());
    QVERIFY(!d.percent && !d.approvedByName);

    // The finish time is all an estimate has to carry. The other times stay absent, and the
    // summary picks its wording by which of them are there.
    const OrderErt e = OrderErt::fromJson(jsonObject(R"({"ertAt":"2025-03-01T04:40:00Z"})"));
    QVERIFY(!e.late);
    QCOMPARE(e.lateMinutes, 0);
    QVERIFY(!e.targetReadyAt && !e.releaseAt && !e.releasedAt && !e.deliveryEtaAt);

    // Nothing is required here: an empty object reads, and with no reason it does not count as
    // waiting.
    const PromotionHeld h = PromotionHeld::fromJson(QJsonObject());
    QVERIFY(h.reason.isEmpty() && h.names.isEmpty());
    QVERIFY(!h.waits());

    // The reason is optional even though number and businessDate are not, and without it the
    // renumbering does not count as offline.
    const RenumberedFrom n = RenumberedFrom::fromJson(jsonObject(R"({"number":3,"businessDate":"2025-03-01"})"));
    QVERIFY(!n.offline);
}

// Each row holds a record name, the JSON to read and the path the failure must report, with "" for
// a read that must succeed. Rows start from the full order with one member changed, so a reported
// path can only come from that change.
void TestOrder::readers_data() {
    addReaderColumns();
    const QJsonObject full = fullOrder();
    addReadRow("Order", "full", full, "");
    addReadRow("Order", "bare", bareOrder(), "");

    // Members an order or one of its parts cannot do without, each with a value the reader must
    // not accept. The values sit close to good ones on purpose: version 1.5 is not whole, "1,00"
    // uses a comma where amounts take a point, and 3000 is a number where an amount must be text.
    // Members of a part are required only once that part is there.
    addRequired("Order", full,
                {{"id", 5},
                 {"number", "42"},
                 {"status", 5},
                 {"orderType", true},
                 {"source", QJsonArray()},
                 {"version", 1.5},
                 {"subtotal", 3000},
                 {"discountTotal", "abc"},
                 {"deliveryFee", 5},
                 {"total", "1,00"},
                 {"payment", "x"},
                 {"payment.status", 5},
                 {"payment.paid", 5},
                 {"payment.pending", 5},
                 {"payment.due", "x"},
                 {"payment.refundDue", 5},
                 {"createdAt", "yesterday"},
                 {"items[0].id", 5},
                 {"items[0].productVariantId", 5},
                 {"items[0].name", 5},
                 {"items[0].quantity", 2.5},
                 {"items[0].unitPrice", 1500},
                 {"items[0].lineTotal", "much"},
                 {"items[0].modifiers[1].name", 5},
                 {"items[0].components[1].name", 5},
                 {"payments[0].id", 5},
                 {"payments[0].method", 5},
                 {"payments[0].status", 5},
                 {"payments[0].amount", 10},
                 {"refunds[0].id", 5},
                 {"refunds[0].paymentId", 5},
                 {"refunds[0].amount", 5},
                 {"cancel.allowed", "no"},
                 {"discounts[0].id", 5},
                 {"discounts[0].amount", 5},
                 {"deliveryZone.id", 5},
                 {"deliveryZone.name", 5},
                 {"deliveryZone.fee", 5},
                 {"deliveryFeeManual.amount", 5},
                 {"deliveryFeeManual.reason", 5},
                 {"history[0].to", 5},
                 {"history[0].at", "soon"},
                 {"renumberedFrom.number", "7"},
                 {"renumberedFrom.businessDate", "вчера"},
                 {"ert.ertAt", 5},
                 {"stations[0].name", 5},
                 {"stations[0].ready", "1"},
                 {"stations[0].total", 0.5}});

    // Members that may be left out, each with a value of the wrong kind. Being optional is no
    // licence for any value: "2025-13-01" has no such month, and percent is text, so the number 10
    // is wrong. The list also covers members that readsEveryMember compares with no field, such as
    // items[0].kitchen and ert.promisedReadyAt.
    addOptional("Order", full,
                {{"awaitingAcceptSince", "x"},
                 {"kitchenStartAt", 5},
                 {"dueAt", "2025-13-01"},
                 {"kitchenTicketAt", true},
                 {"timing", 5},
                 {"paymentTiming", 5},
                 {"handedAtTill", "true"},
                 {"items", "x"},
                 {"deliveryCourier", 5},
                 {"payments", QJsonObject()},
                 {"refunds", 5},
                 {"cancel", "x"},
                 {"cancel.reason", 5},
                 {"discounts", 5},
                 {"deliveryZone", 5},
                 {"deliveryFeeManual", 5},
                 {"history", 5},
                 {"customer", "x"},
                 {"customer.id", 5},
                 {"customer.phone", 5},
                 {"customer.name", 5},
                 {"deliveryAddress", 5},
                 {"deliveryAddress.text", 5},
                 {"deliveryAddress.intercomStatus", 5},
                 {"comment", 5},
                 {"menuScheduleNote", 5},
                 {"intendedPaymentMethod", 5},
                 {"cashChangeFrom", 5},
                 {"cancelReason", 5},
                 {"promotionHeld", 5},
                 {"promotionHeld.reason", 5},
                 {"promotionHeld.names", "x"},
                 {"returnReason", 5},
                 {"returnOutcome", 5},
                 {"returnOutcomeReason", 5},
                 {"promisedAt", 5},
                 {"ert", 5},
                 {"ert.promisedReadyAt", "x"},
                 {"ert.targetReadyAt", 5},
                 {"ert.releaseAt", 5},
                 {"ert.releasedAt", 5},
                 {"ert.deliveryEtaAt", 5},
                 {"ert.late", "true"},
                 {"ert.lateMinutes", "5"},
                 {"stage", 5},
                 {"stations", 5},
                 {"items[0].sizeLabel", 5},
                 {"items[0].modifiers", 5},
                 {"items[0].modifiers[0].kind", 5},
                 {"items[0].components", 5},
                 {"items[0].stopListOverrideReason", 5},
                 {"items[0].comment", 5},
                 {"items[0].kitchen", "yes"},
                 {"items[0].productionStatus", 5},
                 {"items[0].cancelOutcome", 5},
                 {"items[0].paidTotal", 5},
                 {"items[0].refunded", "x"},
                 {"items[0].refundable", 5},
                 {"payments[0].paymentTypeName", 5},
                 {"payments[0].kind", 5},
                 {"payments[0].reason", 5},
                 {"payments[0].change", 5},
                 {"payments[0].externalRef", 5},
                 {"payments[0].instruction", 5},
                 {"payments[0].failureReason", 5},
                 {"payments[0].refunded", 5},
                 {"refunds[0].orderItemId", 5},
                 {"refunds[0].reason", 5},
                 {"refunds[0].status", 5},
                 {"refunds[0].channel", 5},
                 {"refunds[0].createdAt", "x"},
                 {"discounts[0].kind", 5},
                 {"discounts[0].percent", 10},
                 {"discounts[0].reason", 5},
                 {"discounts[0].approvedByName", 5},
                 {"deliveryZone.code", 5},
                 {"deliveryZone.color", 5},
                 {"deliveryZone.source", 5},
                 {"deliveryZone.reason", 5},
                 {"deliveryZone.match", 5},
                 {"deliveryZone.toleranceM", "80"},
                 {"history[0].from", 5},
                 {"history[0].reason", 5},
                 {"renumberedFrom.reason", 5}});

    // An element of a list that is not of the list's kind fails, null included.
    addReadRow("Order", "items[0] text", withMember(full, "items[0]", "x"), "items[0]");
    // Null in place of a whole list means no list, but null as an element is an error. Skipping it
    // would silently lose a payment.
    addReadRow("Order", "payments[0] null", withMember(full, "payments[0]", QJsonValue::Null), "payments[0]");
    // The path reaches the single name inside the list, not just the list itself.
    addReadRow("Order", "promotion name number", withMember(full, "promotionHeld.names[0]", 5),
               "promotionHeld.names[0]");

    // Members the reader forgives.
    addReadRow("Order", "renumberedFrom text", withMember(full, "renumberedFrom", "17"), "");
    // Passing here does not mean the text counts as true: trainingOrderHasNoEstimate shows that
    // "true" in quotes leaves the order a real one.
    addReadRow("Order", "training text", withMember(full, "training", "true"), "");
    // Flags and ids like these are taken when they have the right kind and otherwise treated as
    // not given, so one odd value does not cost the whole order.
    addReadRow("Order", "aggregatorPriceMissing number", withMember(full, "items[0].aggregatorPriceMissing", 1), "");
    addReadRow("Order", "modifierId number", withMember(full, "items[0].modifiers[0].modifierId", 5), "");
    addReadRow("Order", "component slotId number", withMember(full, "items[0].components[0].slotId", 5), "");
    // Amounts past what any order holds fail the read: a sum of them would overflow later.
    addReadRow("Order", "payment of the largest Money",
               withMember(withMember(full, "payments[0].amount", "92233720368547758.07"), "payments[0].refunded",
                          "-0.01"),
               "payments[0].amount");
    // The limit holds on both sides of zero. This is one hundredth below minus 1000000000000.00,
    // and a negative refunded amount matters because it is subtracted from the payment and so adds
    // to it.
    addReadRow("Order", "refunded past the limit", withMember(full, "payments[0].refunded", "-1000000000000.01"),
               "payments[0].refunded");
    // One hundredth above the limit already fails. Together with the row for an amount exactly at
    // the limit, this fixes the edge.
    addReadRow("Order", "total past the limit", withMember(full, "total", "1000000000000.01"), "total");
    addReadRow("Order", "line total past the limit", withMember(full, "items[0].lineTotal", "-9000000000000000"),
               "items[0].lineTotal");
    // The limit itself is still a good amount, so the check must be "beyond", not "at or beyond".
    addReadRow("Order", "due at the limit", withMember(full, "payment.due", "-1000000000000.00"), "");

    // distanceM is looked at only when toleranceM is not given.
    addReadRow("Order", "distanceM text under toleranceM", withMember(full, "deliveryZone.distanceM", "x"), "");
    // The tolerance has to be removed first. While it is there the distance is not read, and the
    // same bad text passes, as in the row above.
    addReadRow("Order", "distanceM text alone",
               withMember(withMember(full, "deliveryZone.toleranceM", std::nullopt), "deliveryZone.distanceM", "x"),
               "deliveryZone.distanceM");

    // A hand-entered aggregator order with all of its members, changed one at a time below.
    const QJsonObject manual = jsonObject(R"({"aggregatorManual":true,"aggregator":"WOLT",)"
                                          R"("aggregatorTitle":"Wolt","aggregatorOrderNo":"W-1"})");
    addReadRow("AggregatorOrder", "title number", withMember(manual, "aggregatorTitle", 5), "aggregatorTitle");
    addReadRow("AggregatorOrder", "order no number", withMember(manual, "aggregatorOrderNo", 5), "aggregatorOrderNo");
    // The same bad title that fails above passes here: unless aggregatorManual is true, the title
    // is not looked at.
    addReadRow("AggregatorOrder", "not manual, title number",
               withMember(withMember(manual, "aggregatorManual", false), "aggregatorTitle", 5), "");
    // Unlike title and order number, an aggregator of the wrong kind does not fail the read.
    addReadRow("AggregatorOrder", "aggregator number", withMember(manual, "aggregator", 5), "");
}

// Runs one row: looks up the reader, reads the JSON and compares the path of the failure. An empty
// path stands for a read that went through.
void TestOrder::readers() {
    QFETCH(QString, record);
    QFETCH(QJsonObject, json);
    QFETCH(QString, fails);
    QCOMPARE(failedKey(readerTable().value(record), json), fails);
}

// When the server does not say, only a delivery that is neither from an aggregator nor a training
// order is left to the courier. The rows change one thing at a time: the site delivery gives
// false, and the same order marked as training, or coming from an aggregator, gives true. The last
// two rows set handedAtTill against that default to show that the server's word wins.
void TestOrder::handedAtTillWithoutTheServersWord_data() {
    QTest::addColumn<QByteArray>("overrides");
    QTest::addColumn<bool>("handed");
    QTest::newRow("pickup") << QByteArray(R"({"orderType":"PICKUP","source":"WEB"})") << true;
    QTest::newRow("dine in") << QByteArray(R"({"orderType":"DINE_IN"})") << true;
    QTest::newRow("delivery from the site") << QByteArray(R"({"orderType":"DELIVERY","source":"WEB"})") << false;
    QTest::newRow("training delivery from the site")
        << QByteArray(R"({"orderType":"DELIVERY","source":"WEB","training":true})") << true;
    QTest::newRow("delivery from an aggregator")
        << QByteArray(R"({"orderType":"DELIVERY","source":"AGGREGATOR"})") << true;
    QTest::newRow("server says no for pickup") << QByteArray(R"({"orderType":"PICKUP","handedAtTill":false})") << false;
    QTest::newRow("server says yes for own delivery")
        << QByteArray(R"({"orderType":"DELIVERY","source":"WEB","handedAtTill":true})") << true;
}

// The overrides go over a dine-in order from the till, so a row that leaves out the source is read
// with POS.
void TestOrder::handedAtTillWithoutTheServersWord() {
    QFETCH(QByteArray, overrides);
    QFETCH(bool, handed);
    QCOMPARE(orderWith(overrides).handedAtTill, handed);
}

// A training order drops the estimate before reading it. That is why a broken one, which would
// fail a real order, goes unnoticed here.
void TestOrder::trainingOrderHasNoEstimate() {
    QJsonObject o = withMember(fullOrder(), "training", true);
    QVERIFY(!Order::fromJson(o).ert);
    // not even looked at
    o = withMember(o, "ert", "broken");
    QVERIFY(!Order::fromJson(o).ert);
    // Only a JSON true makes a training order. The text "true" is ignored and the estimate stays.
    QVERIFY(Order::fromJson(withMember(fullOrder(), "training", "true")).ert);
}

// The leniency is about the kind of value alone. Text or a list is passed over as if nothing were
// given, but an object is read in full, and one without its business date fails the whole order.
void TestOrder::renumberedFromThatIsNotAnObjectIsIgnored() {
    QVERIFY(!Order::fromJson(withMember(fullOrder(), "renumberedFrom", "17")).renumberedFrom);
    QVERIFY(!Order::fromJson(withMember(fullOrder(), "renumberedFrom", QJsonArray{1})).renumberedFrom);
    const QJsonObject noDate = withMember(fullOrder(), "renumberedFrom.businessDate", std::nullopt);
    QCOMPARE(failedKey(readerTable().value("Order"), noDate), "renumberedFrom.businessDate");
}

// One field is filled from two members. toleranceM counts when it has a value, and distanceM steps
// in when it is missing or null: null with 120 gives 120, while 30 with 120 gives 30. With
// neither, the field stays absent and the zone note leaves out the metres.
void TestOrder::zoneTakesDistanceWhenNoTolerance() {
    const QJsonObject zone = jsonObject(R"({"id":"z","name":"Z","fee":"0","distanceM":120})");
    QCOMPARE(DeliveryZone::fromJson(zone).toleranceM, 120);
    QCOMPARE(DeliveryZone::fromJson(withMember(zone, "toleranceM", QJsonValue::Null)).toleranceM, 120);
    QCOMPARE(DeliveryZone::fromJson(withMember(zone, "toleranceM", 30)).toleranceM, 30);
    QVERIFY(!DeliveryZone::fromJson(withMember(zone, "distanceM", std::nullopt)).toleranceM);
}

// An aggregator order exists only with a true aggregatorManual and an aggregator. The title falls
// back to the aggregator's code when it is missing or null, and the label adds the number after
// the title only when there is one. Where exists is false, title and label are not compared and
// stay empty.
void TestOrder::aggregatorOrder_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label");
    QTest::newRow("manual with all") << QByteArray(R"({"aggregatorManual":true,"aggregator":"WOLT",)"
                                                   R"("aggregatorTitle":"Wolt","aggregatorOrderNo":"W-1"})")
                                     << true << "Wolt"
                                     << "Wolt · № W-1";
    QTest::newRow("manual without title")
        << QByteArray(R"({"aggregatorManual":true,"aggregator":"YANDEX_EDA"})") << true << "YANDEX_EDA"
        << "YANDEX_EDA";
    QTest::newRow("manual with null title")
        << QByteArray(R"({"aggregatorManual":true,"aggregator":"WOLT","aggregatorTitle":null})") << true << "WOLT"
        << "WOLT";
    QTest::newRow("manual without aggregator") << QByteArray(R"({"aggregatorManual":true})") << false << ""
                                               << "";
    QTest::newRow("not manual") << QByteArray(R"({"aggregatorManual":false,"aggregator":"WOLT"})") << false << ""
                                << "";
    QTest::newRow("manual as text") << QByteArray(R"({"aggregatorManual":"true","aggregator":"WOLT"})") << false << ""
                                    << "";
}

// Reads the members twice: on their own, then as part of an order, where they lie at the top level
// beside the order's own members.
void TestOrder::aggregatorOrder() {
    QFETCH(QByteArray, json);
    QFETCH(bool, exists);
    QFETCH(QString, title);
    QFETCH(QString, label);
    const auto a = AggregatorOrder::fromJson(jsonObject(json));
    QCOMPARE(a.has_value(), exists);
    // The checks below go through the optional, so a row that expects nothing has to end here.
    if (!a) return;
    QCOMPARE(a->title, title);
    QCOMPARE(a->label(ru()), label);
    // the same read from an order
    QCOMPARE(Order::fromJson(withMembers(bareOrder(), jsonObject(json))).aggregatorOrder->title, title);
}

// The error must lead to the exact member, list position included, and quote the text it could not
// take. The order is handed over only as the return value, so a caller never holds one that is
// half read.
void TestOrder::failedReadNamesTheMemberAndLeavesNothing() {
    try {
        Order::fromJson(withMember(fullOrder(), "items[0].lineTotal", "12,5"));
        // Reached only if the read did not throw. Without it a reader that accepts "12,5" would
        // pass this test.
        QFAIL("read an order with a bad amount");
    } catch (const JsonReadError &e) {
        QCOMPARE(e.key(), "items[0].lineTotal");
        QVERIFY2(e.message().contains("Not an amount: 12,5"), qPrintable(e.message()));
    }
}

// A line with tens of thousands of exclusions, each named twice: read in one pass, every name once
// in the order first seen, every modifier's name kept.
void TestOrder::wideExclusionLists() {
    // That makes 40000 modifiers. Looking through the names found so far for each one would take
    // about 400 million comparisons, so the reader needs a quicker way to know a name it has seen.
    constexpr int kNames = 20000;
    QJsonArray modifiers;
    // Two full rounds put each repeat 20000 places after its first, so dropping only neighbours
    // that are equal would not be enough.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kNames; ++i)
            modifiers.append(QJsonObject{{"name", QStringLiteral("Без %1").arg(i)}, {"kind", "EXCLUDE"}});
    const Order read = Order::fromJson(withMember(fullOrder(), "items[0].modifiers", modifiers));
    const OrderItem &item = read.items[0];
    // Repeats are dropped from the exclusions alone. The list of modifier names keeps both rounds.
    QCOMPARE(item.modifierNames.size(), 2 * kNames);
    QCOMPARE(item.excludedNames.size(), kNames);
    // First and last name show that the order of first appearance is kept. Numbers sorted as text
    // would end with "Без 9999", not "Без 19999".
    QCOMPARE(item.excludedNames.first(), QStringLiteral("Без 0"));
    QCOMPARE(item.excludedNames.last(), QStringLiteral("Без %1").arg(kNames - 1));
}

// Reads a list of nearly equal lines as one order and compares each with the same line read alone.
// Whatever the order reader carries over from one line to the next must not show in the result.
void TestOrder::linesReadAsEachOnItsOwn() {
    // neighbours that differ from the line before in one member only: a kind, an id, a slot's dish
    const QByteArray modifiers[] = {
        R"("modifiers":[{"name":"Без лука","kind":"EXCLUDE","modifierId":"m1"},{"name":"Острый"}])",
        R"("modifiers":[{"name":"Без лука","kind":"ADD","modifierId":"m1"},{"name":"Острый"}])",
        R"("modifiers":[{"name":"Без лука","kind":"EXCLUDE","modifierId":"m2"},{"name":"Острый"}])",
        R"("modifiers":null)",
        "",
    };
    // The second form names the dish but gives no product variant, so it adds a component name and
    // no component.
    const QByteArray components[] = {
        R"("components":[{"name":"Кола","slotId":"s1","productVariantId":"pv9"}])",
        R"("components":[{"name":"Кола","slotId":"s1"}])",
        "",
    };
    const std::pair<int, int> kinds[] = {{0, 0}, {0, 0}, {1, 0}, {2, 1}, {2, 1}, {3, 2}, {0, 0}, {4, 2}, {0, 1}};
    QList<QByteArray> lines;
    for (const auto &[m, c] : kinds) {
        QByteArray line = R"({"id":"l","productVariantId":"pv","name":"Суп","quantity":1,"unitPrice":"1.00",)"
                          R"("lineTotal":"1.00")";
        // An empty text leaves the member out altogether, which is a different case from the
        // explicit null among the modifiers.
        for (const QByteArray &member : {modifiers[m], components[c]})
            if (!member.isEmpty()) line += ',' + member;
        lines.append(line + '}');
    }
    QJsonObject order = fullOrder();
    order["items"] = QJsonDocument::fromJson('[' + lines.join(',') + ']').array();
    const Order read = Order::fromJson(order);
    QCOMPARE(read.items.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The line read alone has no neighbour to take anything from, so it serves as the expected
        // result.
        const OrderItem alone = OrderItem::fromJson(jsonObject(lines[i]));
        const OrderItem &item = read.items[i];
        QCOMPARE(item.modifierNames, alone.modifierNames);
        QCOMPARE(item.excludedNames, alone.excludedNames);
        QCOMPARE(item.modifierIds, alone.modifierIds);
        QCOMPARE(item.componentNames, alone.componentNames);
        QCOMPARE(item.components, alone.components);
    }
    QCOMPARE(read.items[2].excludedNames, QStringList());
    QCOMPARE(read.items[3].modifierIds, QStringList{"m2"});
    QVERIFY(read.items[4].components.isEmpty());

    // a line after one it nearly repeats still fails where it is wrong
    QCOMPARE(failedKey(readerTable().value("Order"), withMember(order, "items[1].modifiers[1].name", 5)),
             "items[1].modifiers[1].name");
    // Here the bad element is text where an object is due, in a line that follows one without any
    // components.
    QCOMPARE(failedKey(readerTable().value("Order"), withMember(order, "items[6].components[0]", "Кола")),
             "items[6].components[0]");
}

// ---- the cart line

void TestOrder::cartLineJson_data() {
    // The expected text is compared byte for byte, so the order of the members and the absence of
    // spaces are part of what is pinned.
    QTest::addColumn<CartLine>("line");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("plain") << cartLine() << QByteArray(R"({"productVariantId":"pv1","quantity":2})");
    // Modifiers go out in the order they were chosen, m2 before m1, and are not sorted.
    QTest::newRow("everything") << cartLine({"m2", "m1"}, "Без соли", "Последняя", {{"s1", "pv7"}, {"s2", "pv8"}})
                                << QByteArray(R"({"productVariantId":"pv1","quantity":2,"modifierIds":["m2","m1"],)"
                                              R"("components":[{"slotId":"s1","productVariantId":"pv7"},)"
                                              R"({"slotId":"s2","productVariantId":"pv8"}],"comment":"Без соли",)"
                                              R"("stopListOverrideReason":"Последняя"})");
    // An empty comment says nothing and is dropped, while one of two spaces, in the next row, is
    // sent as it stands.
    QTest::newRow("empty comment is left out")
        << cartLine({}, "") << QByteArray(R"({"productVariantId":"pv1","quantity":2})");
    QTest::newRow("comment sent untrimmed")
        << cartLine({}, "  ") << QByteArray(R"({"productVariantId":"pv1","quantity":2,"comment":"  "})");
    // For the override reason, presence is what counts: an empty one is still sent, so an override
    // without words is not lost.
    QTest::newRow("empty override reason is sent")
        << cartLine({}, std::nullopt, "")
        << QByteArray(R"({"productVariantId":"pv1","quantity":2,"stopListOverrideReason":""})");
}

// The first toJson builds the JSON value, the second writes it out as bytes.
void TestOrder::cartLineJson() {
    QFETCH(CartLine, line);
    QFETCH(QByteArray, json);
    QCOMPARE(line.toJson().toJson(), json);
}

// Whether an added dish may join a line already in the cart. The question is put to the receiving
// line, and the two sides are not interchangeable, as the rows with repeated modifiers show.
void TestOrder::sameChoice_data() {
    QTest::addColumn<CartLine>("receiving");
    QTest::addColumn<CartLine>("added");
    QTest::addColumn<bool>("same");
    CartLine otherVariant = cartLine();
    otherVariant.productVariantId = "pv2";
    CartLine otherQuantity = cartLine();
    otherQuantity.quantity = 5;

    QTest::newRow("identical") << cartLine() << cartLine() << true;
    // Quantities are what gets added up when lines join, so a difference there must not keep them
    // apart.
    QTest::newRow("quantity does not count") << cartLine() << otherQuantity << true;
    QTest::newRow("other variant") << cartLine() << otherVariant << false;
    QTest::newRow("modifiers in another order") << cartLine({"a", "b"}) << cartLine({"b", "a"}) << true;
    QTest::newRow("one modifier more") << cartLine({"a"}) << cartLine({"a", "b"}) << false;
    QTest::newRow("one modifier less") << cartLine({"a", "b"}) << cartLine({"a"}) << false;
    // Even a line identical to it is turned away when the receiving line repeats a modifier: two
    // entries stand against one distinct id.
    QTest::newRow("receiving repeats a modifier") << cartLine({"a", "a"}) << cartLine({"a", "a"}) << false;
    // The other way round it matches: the receiving line has one entry, and the added line's "a"
    // twice is still one distinct id.
    QTest::newRow("added repeats a modifier") << cartLine({"a"}) << cartLine({"a", "a"}) << true;
    // A missing comment and an empty one ask the same of the kitchen and are sent alike, so they
    // count as equal.
    QTest::newRow("absent and empty comment") << cartLine({}, std::nullopt) << cartLine({}, "") << true;
    QTest::newRow("other comment") << cartLine({}, "a") << cartLine({}, "b") << false;
    // An override on either side keeps the lines apart. In the next row an empty reason is enough,
    // since its presence counts and not its words.
    QTest::newRow("receiving has an override") << cartLine({}, {}, "r") << cartLine() << false;
    QTest::newRow("added has an empty override") << cartLine() << cartLine({}, {}, "") << false;
    // Components are matched by slot and dish, not by their place in the list.
    QTest::newRow("same components in another order")
        << cartLine({}, {}, {}, {{"s1", "a"}, {"s2", "b"}}) << cartLine({}, {}, {}, {{"s2", "b"}, {"s1", "a"}}) << true;
    QTest::newRow("other dish in a slot")
        << cartLine({}, {}, {}, {{"s1", "a"}}) << cartLine({}, {}, {}, {{"s1", "b"}}) << false;
    // The one component present does match, so the number of components has to be compared too.
    QTest::newRow("fewer components") << cartLine({}, {}, {}, {{"s1", "a"}, {"s2", "b"}})
                                      << cartLine({}, {}, {}, {{"s1", "a"}}) << false;
}

void TestOrder::sameChoice() {
    QFETCH(CartLine, receiving);
    QFETCH(CartLine, added);
    QFETCH(bool, same);
    QCOMPARE(receiving.sameChoice(added), same);
}

// ---- rules

void TestOrder::rules_data() {
    // Each row names a rule, the members to lay over the bare order, and the answer. What a row
    // leaves out is a dine-in draft from the till with nothing due.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QByteArray>("overrides");
    QTest::addColumn<bool>("expected");
    // The rule's name goes in front of the row's, so a failure shows at once which rule broke and
    // equal case names under different rules stay distinct.
    auto row = [](const char *rule, const char *name, const QByteArray &overrides, bool expected) {
        QTest::addRow("%s: %s", rule, name) << QString::fromLatin1(rule) << overrides << expected;
    };
    // A bare member without braces, to be spliced into an object next to others. The one below
    // does the same with a dotted path that reaches into payment.
    const QByteArray awaiting = R"("awaitingAcceptSince":"2025-03-01T04:00:00Z")";
    const QByteArray due = R"("payment.due":"10.00")";

    // Draft covers two statuses, DRAFT and NEW.
    row("isDraft", "draft", R"({"status":"DRAFT"})", true);
    row("isDraft", "new", R"({"status":"NEW"})", true);
    row("isDraft", "accepted", R"({"status":"ACCEPTED"})", false);
    row("onCheckout", "new", R"({"status":"NEW"})", true);
    row("canSend", "accepted", R"({"status":"ACCEPTED"})", true);
    row("canSend", "scheduled", R"({"status":"SCHEDULED"})", true);
    // The status alone would allow sending, as two rows above. An order still waiting to be
    // accepted takes that back, for canSend and onCheckout alike.
    row("canSend", "accepted awaiting accept", "{\"status\":\"ACCEPTED\"," + awaiting + "}", false);
    row("onCheckout", "accepted awaiting accept", "{\"status\":\"ACCEPTED\"," + awaiting + "}", false);
    row("canSend", "cooking", R"({"status":"COOKING"})", false);

    // The server's verdict beats the status in both directions: a draft can be refused and a ready
    // order allowed. Only without a verdict does the status decide, and there a status the till
    // does not know means no.
    row("canCancel", "draft refused by the server", R"({"status":"DRAFT","cancel":{"allowed":false}})", false);
    row("canCancel", "ready allowed by the server", R"({"status":"READY_FOR_PICKUP","cancel":{"allowed":true}})", true);
    row("canCancel", "ready without verdict", R"({"status":"READY_FOR_PICKUP"})", false);
    row("canCancel", "assembling without verdict", R"({"status":"ASSEMBLING"})", true);
    row("canCancel", "unknown status", R"({"status":"ODD"})", false);

    // This order and the next differ only in source. The site's delivery goes out with a courier
    // and is not completed at the till, the aggregator's is handed over there.
    row("canComplete", "own courier delivery", R"({"status":"READY_FOR_PICKUP","orderType":"DELIVERY","source":"WEB"})",
        false);
    row("canComplete", "aggregator delivery",
        R"({"status":"READY_FOR_PICKUP","orderType":"DELIVERY","source":"AGGREGATOR"})", true);
    // Pickup is handed over at the till, so it is the status alone that says no.
    row("canComplete", "pickup not ready", R"({"status":"COOKING","orderType":"PICKUP"})", false);

    // A scheduled order waits for its start unless it still waits to be accepted. A start time
    // that is already set makes it wait even then, and a training order does not wait in either
    // case.
    row("waitsForStart", "scheduled", R"({"status":"SCHEDULED"})", true);
    row("waitsForStart", "scheduled awaiting accept", "{\"status\":\"SCHEDULED\"," + awaiting + "}", false);
    row("waitsForStart", "start set while awaiting accept",
        "{\"status\":\"SCHEDULED\",\"kitchenStartAt\":\"2025-03-01T05:00:00Z\"," + awaiting + "}", true);
    row("waitsForStart", "training scheduled", R"({"status":"SCHEDULED","training":true})", false);
    row("waitsForStart", "training with start",
        R"({"status":"ACCEPTED","training":true,"kitchenStartAt":"2025-03-01T05:00:00Z"})", false);

    // Nothing is due here, yet one hundredth is still pending. Money on its way is not money
    // received, so a prepaid order may not go to the kitchen.
    row("needsPaymentBeforeProduction", "prepaid, only pending",
        R"({"paymentTiming":"PREPAID","payment.pending":"0.01"})", true);
    row("paidInFull", "only pending", R"({"payment.pending":"0.01"})", false);
    // Both due and pending are zero in the bare order, which is what paid in full takes.
    row("paidInFull", "nothing due", R"({})", true);
    row("needsPaymentBeforeProduction", "prepaid, settled", R"({"paymentTiming":"PREPAID"})", false);
    // An unpaid amount holds up production only for a prepaid order. This one leaves the timing at
    // its default, ON_RECEIPT.
    row("needsPaymentBeforeProduction", "on receipt, due", "{" + due + "}", false);

    // Payment takes both an amount due and a status that is open for it. The first three rows have
    // the amount and the wrong status, the last has the status and no amount.
    row("canPay", "draft with due", "{\"status\":\"DRAFT\"," + due + "}", false);
    row("canPay", "completed with due", "{\"status\":\"COMPLETED\"," + due + "}", false);
    row("canPay", "delivered with due", "{\"status\":\"DELIVERED\"," + due + "}", false);
    row("canPay", "accepted with due", "{\"status\":\"ACCEPTED\"," + due + "}", true);
    row("canPay", "accepted, nothing due", R"({"status":"ACCEPTED"})", false);

    const QByteArray paid = "[" + payment("SUCCEEDED", "100.00", "0.00") + "]";
    // The order needs something to give back: one succeeded payment of 100.00 with nothing
    // refunded yet. The next rows keep that payment and fail on training or on the draft status.
    row("canRefund", "paid", "{\"status\":\"COMPLETED\",\"payments\":" + paid + "}", true);
    row("canRefund", "training paid", "{\"status\":\"COMPLETED\",\"training\":true,\"payments\":" + paid + "}", false);
    row("canRefund", "draft paid", "{\"status\":\"DRAFT\",\"payments\":" + paid + "}", false);
    // A pending payment has nothing refundable, however large its amount.
    row("canRefund", "only pending payment",
        "{\"status\":\"COMPLETED\",\"payments\":[" + payment("PENDING", "100.00", "0.00") + "]}", false);

    // Either the order's status or a single line can show that the kitchen has begun. Here the
    // status is enough without any lines.
    row("kitchenStarted", "ready status", R"({"status":"READY_FOR_PICKUP"})", true);
    row("kitchenStarted", "a cooking line",
        "{\"status\":\"ACCEPTED\",\"items\":[" + line("QUEUED") + "," + line("COOKING") + "]}", true);
    // Queued lines are still untouched, so they do not count as a start.
    row("kitchenStarted", "queued lines", "{\"status\":\"ACCEPTED\",\"items\":[" + line("QUEUED") + "]}", false);
    // Stricter than kitchenStarted: a ready line has used up its ingredients, while a cooking one,
    // in the next row, does not count yet.
    row("hasConsumedLines", "a ready line", "{\"items\":[" + line("READY") + "]}", true);
    row("hasConsumedLines", "a cooking line", "{\"items\":[" + line("COOKING") + "]}", false);

    // Without deliveryCourier the source decides who delivers. When it is given it wins, so an
    // aggregator's order can go with the own courier and a site order with the aggregator's. A
    // pickup has no courier whatever its source.
    row("aggregatorCourier", "aggregator delivery", R"({"orderType":"DELIVERY","source":"AGGREGATOR"})", true);
    row("aggregatorCourier", "aggregator delivery, own courier",
        R"({"orderType":"DELIVERY","source":"AGGREGATOR","deliveryCourier":"OWN"})", false);
    row("aggregatorCourier", "site delivery, aggregator courier",
        R"({"orderType":"DELIVERY","source":"WEB","deliveryCourier":"AGGREGATOR"})", true);
    row("aggregatorCourier", "aggregator pickup", R"({"orderType":"PICKUP","source":"AGGREGATOR"})", false);

    // The common part of the zone rows. Two rows below append a second "source" or "status" to it
    // and count on the later of two equal keys taking effect.
    const QByteArray delivery =
        R"("status":"DRAFT","orderType":"DELIVERY","source":"OPERATOR","deliveryAddress":{"text":"Абая 1"})";
    // This row meets every condition, and each row after it takes one away: a zone is chosen, a
    // fee is set by hand, the address is missing, an aggregator brings the order, or the order is
    // already placed.
    row("needsDeliveryZone", "draft delivery with address", "{" + delivery + "}", true);
    row("needsDeliveryZone", "zone chosen", "{" + delivery + R"(,"deliveryZone":{"id":"z","name":"Z","fee":"0"}})",
        false);
    row("needsDeliveryZone", "fee set by hand", "{" + delivery + R"(,"deliveryFeeManual":{"amount":"1","reason":"r"}})",
        false);
    row("needsDeliveryZone", "no address", R"({"status":"DRAFT","orderType":"DELIVERY"})", false);
    row("needsDeliveryZone", "from an aggregator", "{" + delivery + R"(,"source":"AGGREGATOR"})", false);
    row("needsDeliveryZone", "placed", "{" + delivery + R"(,"status":"ACCEPTED"})", false);

    // Change is worth showing when a banknote is named, the guest means to pay cash and something
    // is still due. Each of the three rows below lacks one of these.
    row("showsCashChange", "cash with change and due",
        "{\"cashChangeFrom\":\"5000\",\"intendedPaymentMethod\":\"CASH\"," + due + "}", true);
    row("showsCashChange", "card", "{\"cashChangeFrom\":\"5000\",\"intendedPaymentMethod\":\"CARD\"," + due + "}",
        false);
    row("showsCashChange", "nothing due", R"({"cashChangeFrom":"5000","intendedPaymentMethod":"CASH"})", false);
    row("showsCashChange", "no banknote", "{\"intendedPaymentMethod\":\"CASH\"," + due + "}", false);
}

void TestOrder::rules() {
    // The rules are called through member pointers looked up by name. A rule used in rules_data
    // needs an entry here under the same spelling.
    static const QHash<QString, std::function<bool(const Order &)>> rules{
        {"isDraft", &Order::isDraft},
        {"canSend", &Order::canSend},
        {"onCheckout", &Order::onCheckout},
        {"canCancel", &Order::canCancel},
        {"canComplete", &Order::canComplete},
        {"waitsForStart", &Order::waitsForStart},
        {"needsPaymentBeforeProduction", &Order::needsPaymentBeforeProduction},
        {"canPay", &Order::canPay},
        {"paidInFull", &Order::paidInFull},
        {"canRefund", &Order::canRefund},
        {"kitchenStarted", &Order::kitchenStarted},
        {"hasConsumedLines", &Order::hasConsumedLines},
        {"aggregatorCourier", &Order::aggregatorCourier},
        {"needsDeliveryZone", &Order::needsDeliveryZone},
        {"showsCashChange", &Order::showsCashChange},
    };
    QFETCH(QString, rule);
    QFETCH(QByteArray, overrides);
    QFETCH(bool, expected);
    // A name missing from the table would give an empty function, and calling it throws. This
    // turns a misspelt row into a plain failure.
    QVERIFY(rules.contains(rule));
    QCOMPARE(rules[rule](orderWith(overrides)), expected);
}

// Four payments, one for each way the refundable amount can come out, and the order's total over
// them.
void TestOrder::refundableAmounts() {
    const Order o = orderWith("{\"payments\":[" + payment("SUCCEEDED", "1000.00", "400.00") + "," +
                              payment("PENDING", "500.00", "0.00") + "," + payment("FAILED", "300.00", "0.00") + "," +
                              payment("SUCCEEDED", "100.00", "150.00") + "]}");
    // 1000.00 paid less 400.00 given back leaves 600.00, which is 60000 hundredths.
    QCOMPARE(o.payments[0].refundable(), Money(60000));
    QCOMPARE(o.payments[1].refundable(), Money::zero);
    QCOMPARE(o.payments[2].refundable(), Money::zero);
    QCOMPARE(o.payments[3].refundable(), Money::zero);  // refunded above the amount: never negative
    // Each payment is held at zero before the sum. Were the last one counted as 100.00 less
    // 150.00, the order would come to 550.00 and part of the first payment could not be given
    // back.
    QCOMPARE(o.refundable(), Money(60000));
    QVERIFY(o.payments[1].pending() && !o.payments[1].succeeded());
    // A failed payment is neither pending nor succeeded, so one cannot be taken as the opposite of
    // the other.
    QVERIFY(!o.payments[2].pending() && !o.payments[2].succeeded());
    QCOMPARE(orderWith("{}").refundable(), Money::zero);
}

// The most extreme amounts an order can be read with, a thousand payments of them, still sum.
void TestOrder::amountsAtTheReadLimitStillSum() {
    QByteArray payments;
    // Subtracting a refunded amount of minus the limit doubles the payment, which is the largest
    // refundable amount that can be read.
    for (int i = 0; i < 1000; ++i)
        payments += (i ? "," : "") + payment("SUCCEEDED", "1000000000000.00", "-1000000000000.00");
    const Order o = orderWith("{\"payments\":[" + payments + "]}");
    QCOMPARE(o.payments[0].refundable(), Money(2 * Money::kReadLimitTiyn));
    // The limit is 10^14 hundredths, so the sum is 2000 times that, 2 × 10^17. A signed 64-bit
    // count holds about 9.2 × 10^18, which leaves room for some 46 times as many such payments.
    // Raising the limit eats into that room.
    QCOMPARE(o.refundable(), Money(2000 * Money::kReadLimitTiyn));
}

// A reason comes back only when the server both refuses and says why. No reason therefore does not
// mean the order can be cancelled: a refusal without words and a status that rules it out give
// none either, so canCancel has to be asked separately.
void TestOrder::cancelBlockedReason() {
    QCOMPARE(orderWith(R"({"status":"DRAFT","cancel":{"allowed":false,"reason":"Уже оплачен"}})").cancelBlockedReason(),
             "Уже оплачен");
    QVERIFY(!orderWith(R"({"status":"DRAFT","cancel":{"allowed":false}})").cancelBlockedReason());
    // A reason sent along with a permission is not shown.
    QVERIFY(!orderWith(R"({"status":"DRAFT","cancel":{"allowed":true,"reason":"x"}})").cancelBlockedReason());
    QVERIFY(!orderWith(R"({"status":"READY_FOR_PICKUP"})").cancelBlockedReason());
}

// ---- labels

void TestOrder::statusLabel_data() {
    // The label goes by the stage when the till knows it and by the status otherwise. Several rows
    // give the two different values, such as COOKING with ASSEMBLING, so that the stage is seen to
    // win.
    QTest::addColumn<QByteArray>("overrides");
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("kk");
    // Stations appear in the order sent, as ready out of total: the first becomes "A 1/3".
    const QByteArray two = R"("stations":[{"name":"A","ready":1,"total":3},{"name":"B","ready":2,"total":2}])";
    QTest::newRow("in kitchen with stations")
        << "{\"status\":\"SENT_TO_PRODUCTION\",\"stage\":\"IN_KITCHEN\"," + two + "}"
        << "Готовится · A 1/3 · B 2/2"
        << "Дайындалуда · A 1/3 · B 2/2";
    // With no stations to count, the same stage gets a short fixed text instead.
    QTest::newRow("in kitchen without stations")
        << QByteArray(R"({"status":"SENT_TO_PRODUCTION","stage":"IN_KITCHEN"})") << "На кухне"
        << "Асханада";
    QTest::newRow("waiting assembly with stations")
        << "{\"status\":\"COOKING\",\"stage\":\"WAITING_ASSEMBLY\"," + two + "}"
        << "Готовится · A 1/3 · B 2/2 готово · ждёт сборки"
        << "Дайындалуда · A 1/3 · B 2/2 дайын · жинауды күтуде";
    QTest::newRow("waiting assembly without stations")
        << QByteArray(R"({"status":"COOKING","stage":"WAITING_ASSEMBLY"})") << "Готовится ·  готово · ждёт сборки"
        << "Дайындалуда ·  дайын · жинауды күтуде";
    QTest::newRow("assembling") << QByteArray(R"({"status":"COOKING","stage":"ASSEMBLING"})") << "Сборка"
                                << "Жиналуда";
    QTest::newRow("ready stage") << QByteArray(R"({"status":"COOKING","stage":"READY_FOR_PICKUP"})") << "Готов к выдаче"
                                 << "Беруге дайын";
    QTest::newRow("on delivery") << QByteArray(R"({"status":"READY_FOR_PICKUP","stage":"ON_DELIVERY"})") << "У курьера"
                                 << "Курьерде";
    // One stage, two wordings: a pickup is handed out, while the delivery in the next row is
    // delivered. The order type decides.
    QTest::newRow("handed out pickup")
        << QByteArray(R"({"orderType":"PICKUP","status":"READY_FOR_PICKUP","stage":"HANDED_OUT"})") << "Выдан"
        << "Берілді";
    QTest::newRow("handed out delivery")
        << QByteArray(R"({"orderType":"DELIVERY","status":"ON_THE_WAY","stage":"HANDED_OUT"})") << "Доставлен"
        << "Жеткізілді";
    QTest::newRow("returned") << QByteArray(R"({"status":"ON_THE_WAY","stage":"RETURNED"})") << "Возвращён"
                              << "Қайтарылды";
    // A stage the till does not know is passed over and the status speaks, just as when there is
    // no stage.
    QTest::newRow("unknown stage") << QByteArray(R"({"status":"ACCEPTED","stage":"SOMEWHERE"})") << "Принят"
                                   << "Қабылданды";
    QTest::newRow("no stage") << QByteArray(R"({"status":"NEW"})") << "Новый"
                              << "Жаңа";
    // A new status from the server must not leave the label blank or show its raw code, so a
    // neutral text stands in.
    QTest::newRow("unknown status") << QByteArray(R"({"status":"LOST"})") << "Статус уточняется"
                                    << "Мәртебесі нақтылануда";
}

// The leading :: reaches the language helpers, which the local strings of the same name hide.
void TestOrder::statusLabel() {
    QFETCH(QByteArray, overrides);
    QFETCH(QString, ru);
    QFETCH(QString, kk);
    const Order o = orderWith(overrides);
    QCOMPARE(o.statusLabel(::ru()), ru);
    QCOMPARE(o.statusLabel(::kk()), kk);
}

// The label joins where the order came from with how it will be paid. Only the Russian text is
// compared.
void TestOrder::channelLabel_data() {
    QTest::addColumn<QByteArray>("overrides");
    QTest::addColumn<QString>("ru");
    // Without a payment method the source stands alone, with no separator after it.
    QTest::newRow("till, no payment method") << QByteArray(R"({"source":"POS"})") << "Касса";
    QTest::newRow("site, cash delivery")
        << QByteArray(R"({"source":"WEB","orderType":"DELIVERY","intendedPaymentMethod":"CASH"})")
        << "Сайт · Наличные курьеру";
    // The place of payment follows the order type: at the till for a pickup, to the courier for a
    // delivery. A bank's name as the method reads simply as paying by card.
    QTest::newRow("app, card pickup") << QByteArray(
                                             R"({"source":"APP","orderType":"PICKUP","intendedPaymentMethod":"HALYK"})")
                                      << "Приложение · Картой на кассе";
    QTest::newRow("call, kaspi delivery")
        << QByteArray(R"({"source":"OPERATOR","orderType":"DELIVERY","intendedPaymentMethod":"KASPI"})")
        << "Звонок · Kaspi QR курьеру";
    // Online payment is judged by the amounts, not by paymentStatus: nothing due and nothing
    // pending means paid, although the bare order's status still says UNPAID.
    QTest::newRow("online, paid") << QByteArray(R"({"source":"WEB","intendedPaymentMethod":"ONLINE"})")
                                  << "Сайт · Онлайн, оплачено";
    QTest::newRow("online, awaiting payment")
        << QByteArray(R"({"source":"WEB","intendedPaymentMethod":"ONLINE","payment.due":"1.00"})")
        << "Сайт · Онлайн, ждёт оплаты";
    // Nothing is due, but the money has not arrived, so the order still waits for payment. This
    // agrees with paidInFull.
    QTest::newRow("online, only pending")
        << QByteArray(R"({"source":"WEB","intendedPaymentMethod":"ONLINE","payment.pending":"1.00"})")
        << "Сайт · Онлайн, ждёт оплаты";
    // An unknown method gets a general wording and no place, as an unknown source does in the next
    // row.
    QTest::newRow("other method") << QByteArray(R"({"source":"KIOSK","intendedPaymentMethod":"BONUS"})")
                                  << "Киоск · Другой способ";
    QTest::newRow("unknown source") << QByteArray(R"({"source":"FAX"})") << "Другой канал";
    // With hand-entered aggregator data the whole label comes from there. The cash payment in the
    // same row is not mentioned.
    QTest::newRow("manual aggregator data wins")
        << QByteArray(R"({"source":"AGGREGATOR","intendedPaymentMethod":"CASH","aggregatorManual":true,)"
                      R"("aggregator":"WOLT","aggregatorTitle":"Wolt","aggregatorOrderNo":"77"})")
        << "Wolt · № 77";
    QTest::newRow("aggregator without manual data")
        << QByteArray(R"({"source":"AGGREGATOR","orderType":"DELIVERY","intendedPaymentMethod":"CARD"})")
        << "Агрегатор · Картой курьеру";
}

void TestOrder::channelLabel() {
    QFETCH(QByteArray, overrides);
    QFETCH(QString, ru);
    QCOMPARE(orderWith(overrides).channelLabel(::ru()), ru);
}

void TestOrder::titlesKeepTheirNumberTogether() {
    const Order real = orderWith(R"({"number":12})");
    const Order training = orderWith(R"({"number":12,"training":true})");
    QCOMPARE(real.title(ru()), "Заказ №\u00A012");
    QCOMPARE(training.title(ru()), "Учебный №\u00A012");
    // This form is for use inside a sentence: it starts in lower case and does not break at all,
    // where the title may still break after its first word.
    QCOMPARE(real.named(ru()), "заказ\u00A0№\u00A012");
    QCOMPARE(training.named(ru()), "учебный\u00A0№\u00A012");
    // Kazakh puts the number before the noun, so the word order has to come from the language's
    // own text and cannot be pieced together in code.
    QCOMPARE(real.named(kk()), "№\u00A012 тапсырыс");
    QCOMPARE(real.typeLabel(ru()), "Зал");
    QCOMPARE(orderWith(R"({"orderType":"PICKUP"})").typeLabel(kk()), "Өзі алып кету");
    // An unknown type falls back to the plain word for an order.
    QCOMPARE(orderWith(R"({"orderType":"SPACE"})").typeLabel(ru()), "Заказ");
}

// Spaces inside the size become no-break ones, however many there are, while the space between
// name and size stays an ordinary one where the title may wrap.
void TestOrder::itemTitle_data() {
    QTest::addColumn<QByteArray>("overrides");
    QTest::addColumn<QString>("title");
    QTest::newRow("no size") << QByteArray(R"({"name":"Суп"})") << "Суп";
    QTest::newRow("two-word size") << QByteArray(R"({"name":"Пицца","sizeLabel":"30 см"})") << "Пицца 30\u00A0см";
    QTest::newRow("three-word size") << QByteArray(R"({"name":"Чай","sizeLabel":"1 л с собой"})")
                                     << "Чай 1\u00A0л\u00A0с\u00A0собой";
    // The name already holds the size, so it is not added again, and the name keeps its own
    // ordinary spaces.
    QTest::newRow("name holds the size") << QByteArray(R"({"name":"Пицца 30 см","sizeLabel":"30 см"})")
                                         << "Пицца 30 см";
}

void TestOrder::itemTitle() {
    QFETCH(QByteArray, overrides);
    QFETCH(QString, title);
    // The overrides replace the name of the helper line, which supplies the other required
    // members.
    QCOMPARE(OrderItem::fromJson(withMembers(jsonObject(line("QUEUED")), jsonObject(overrides))).title(), title);
}

void TestOrder::ertSummary_data() {
    // Local time is five hours ahead of UTC in the tests.
    QTest::addColumn<QByteArray>("ert");
    // The summary has one main message, chosen in order: late first, then a launch still to come,
    // then just the time it will be ready. The rows follow that order.
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("kk");
    // 75 minutes become 1 hour 15 minutes, and 04:40 UTC is shown as 09:40. The launch time is
    // there too, but lateness pushes it out of the text.
    QTest::newRow("late, even with a launch ahead")
        << QByteArray(
               R"({"ertAt":"2025-03-01T04:40:00Z","late":true,"lateMinutes":75,"releaseAt":"2025-03-01T04:20:00Z"})")
        << "Опаздывает на 1\u00A0ч 15\u00A0мин · готов к 09:40"
        << "1\u00A0сағ 15\u00A0мин кешігуде · 09:40-\u2060қа дайын";
    QTest::newRow("launch ahead") << QByteArray(R"({"ertAt":"2025-03-01T04:40:00Z","releaseAt":"2025-03-01T04:05:00Z",)"
                                                R"("targetReadyAt":"2025-03-01T04:45:00Z"})")
                                  << "Запуск в 09:05 · готов к 09:45"
                                  << "Басталуы 09:05 · 09:45-\u2060ке дайын";
    QTest::newRow("launch ahead, no target")
        << QByteArray(R"({"ertAt":"2025-03-01T04:40:00Z","releaseAt":"2025-03-01T04:05:00Z"})")
        << "Запуск в 09:05 · готов к 09:40"
        << "Басталуы 09:05 · 09:40-\u2060қа дайын";
    // The same times as in the row before plus releasedAt, and the launch is gone from the text.
    // It is that member, not the clock, that says whether the launch is still ahead.
    QTest::newRow("launched") << QByteArray(R"({"ertAt":"2025-03-01T04:40:00Z","releaseAt":"2025-03-01T04:05:00Z",)"
                                            R"("releasedAt":"2025-03-01T04:06:00Z"})")
                              << "Готов к 09:40"
                              << "09:40-\u2060қа дайын";
    // 19:05 UTC is five past midnight on the next local day. Only the time is shown, without the
    // change of date.
    QTest::newRow("needs no launch, at the guest")
        << QByteArray(R"({"ertAt":"2025-03-01T19:05:00Z","deliveryEtaAt":"2025-03-01T19:30:00Z"})")
        << "Готов к 00:05 · у гостя к 00:30"
        << "00:05-\u2060ке дайын · қонаққа 00:30-\u2060ға дейін";
}

void TestOrder::ertSummary() {
    QFETCH(QByteArray, ert);
    QFETCH(QString, ru);
    QFETCH(QString, kk);
    const OrderErt e = OrderErt::fromJson(jsonObject(ert));
    QCOMPARE(e.summary(::ru()), ru);
    QCOMPARE(e.summary(::kk()), kk);
}

// Short texts for payments, zones and held promotions, each read from the smallest JSON that
// brings out one wording.
void TestOrder::partLabels() {
    const Payment typed = Payment::fromJson(jsonObject(R"({"id":"p","method":"CARD","status":"SUCCEEDED",)"
                                                       R"("amount":"1","paymentTypeName":"Терминал 2"})"));
    // A name given to the payment type wins over the general word for the method.
    QCOMPARE(typed.label(ru()), "Терминал 2");
    const Payment plain =
        Payment::fromJson(jsonObject(R"({"id":"p","method":"CASH","status":"SUCCEEDED","amount":"1"})"));
    QCOMPARE(plain.label(ru()), "Наличные");
    QCOMPARE(plain.label(kk()), "Қолма-қол");

    const QJsonObject zone = jsonObject(R"({"id":"z","name":"Z","fee":"0"})");
    // The note begins with its own separator because it is put straight after other text, so an
    // empty note must leave nothing behind. The metres are added only when a distance is known.
    QCOMPARE(DeliveryZone::fromJson(withMember(zone, "match", "TOLERANCE")).matchNote(ru()), " · по допуску");
    QCOMPARE(DeliveryZone::fromJson(withMembers(zone, jsonObject(R"({"match":"TOLERANCE","toleranceM":120})")))
                 .matchNote(ru()),
             " · по допуску, 120 м до зоны");
    QCOMPARE(DeliveryZone::fromJson(withMember(zone, "match", "OVERLAP")).matchNote(ru()),
             " · на стыке зон: взята более дешёвая");
    // A match that needs no explaining gives no note, and neither does a zone without a match.
    QCOMPARE(DeliveryZone::fromJson(withMember(zone, "match", "INSIDE")).matchNote(ru()), "");
    QCOMPARE(DeliveryZone::fromJson(zone).matchNote(ru()), "");
    // A zone counts as chosen by hand because of its source, not because a reason is given.
    QVERIFY(DeliveryZone::fromJson(withMember(zone, "source", "MANUAL_ZONE")).manual());
    QVERIFY(!DeliveryZone::fromJson(withMember(zone, "source", "GEO")).manual());

    const PromotionHeld waits =
        PromotionHeld::fromJson(jsonObject(R"({"reason":"MANUAL_DISCOUNT_UNCONFIRMED","names":["Обед"]})"));
    // This one reason means the promotion may still apply once the discount is confirmed. Any
    // other here, such as MANUAL below, is a final refusal and gets a different sentence.
    QVERIFY(waits.waits());
    QCOMPARE(waits.line(ru()), "Акция «Обед» ждёт подтверждения скидки");
    const PromotionHeld refused = PromotionHeld::fromJson(jsonObject(R"({"reason":"MANUAL","names":["А","Б"]})"));
    QVERIFY(!refused.waits());
    // Two names take the plural throughout the sentence, and each stands in its own quotes. The
    // line is the short form, and the text checked next spells out the network's rule behind it.
    QCOMPARE(refused.line(ru()), "Акции «А», «Б» не применены: не вместе с ручной скидкой");
    QCOMPARE(refused.text(ru()), "Акции «А», «Б» не применены: правило сети не разрешает их вместе с ручной скидкой");
}

// The guiless main sets up a core application only, so the tests run without a display. The moc
// output has to be included after it because Q_OBJECT stands in a source file here, not in a
// header, and the generated code needs to see the class.
QTEST_GUILESS_MAIN(TestOrder)
#include "test_order.moc"
