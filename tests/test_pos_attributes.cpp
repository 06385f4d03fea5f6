// What the cashier sets on the order at the till beside its lines, against a real HTTP server:
// the bodies of every field change, the order type put back when refused, the aggregator before
// and after the draft, payment timing on a draft and a placed order, discounts, promo codes,
// bonuses, the loyalty read, and the getters the cart panel reads.

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace tolvu;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::failureOf;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {

// Wraps a code, message and details in an "error" object, the envelope these tests read back
// through ApiException as code(), message() and rule(). With no details given the member is still
// there as an empty object. rule() comes from inside details: {{"rule",
// "DISCOUNT_APPROVAL_REQUIRED"}} is what confirmDiscounts() later reports.
FakeResponse refusal(int status, const char *code, const QJsonObject &details = {}, const char *message = "Отказ") {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}, {"details", details}}}}, status);
}

// HTTP writes an entity tag in double quotes, so the quotes belong to the expected header value:
// version 2 is compared as "2" with its quotes, not as a bare 2.
QByteArray ifMatch(int version) { return '"' + QByteArray::number(version) + '"'; }

using Desk = test::OrderTill;

using Change = std::function<QCoro::Task<void>(PosController &)>;

}  // namespace

// Lets a std::function travel through a QTest data column, which stores its values by meta type.
// The macro specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Change)

class TestPosAttributes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commentOnEmptyTillCreatesDraft();
    void fieldBodies_data();
    void fieldBodies();
    void orderTypeIsPutBackWhenRefused();
    void aggregatorBeforeAndAfterDraft();
    void paymentTiming();
    void discountsAndCodes();
    void withoutOrderNothingIsSent_data();
    void withoutOrderNothingIsSent();
    void getters();
};

// A comment needs an order to sit on, so the till sends two requests in turn: a POST that creates
// an order without lines, then a PATCH with the comment. The created order has version 1, which
// the PATCH names in If-Match, and the answer to the PATCH brings version 2.
void TestPosAttributes::commentOnEmptyTillCreatesDraft() {
    Desk d;
    await(d.pos().order().setComment(QStringLiteral("Без лука")));
    const QList<RecordedRequest> created = d.till.core.requestsTo("POST", at("/orders"));
    QCOMPARE(created.size(), 1);
    QCOMPARE(created[0].json().value("items").toArray(), QJsonArray());
    QCOMPARE(d.server.lastBody("PATCH", "/orders/o-1"), QByteArray(R"({"comment":"Без лука"})"));
    QCOMPARE(d.till.core.requestsTo("PATCH", at("/orders/o-1")).first().header("If-Match"), ifMatch(1));
    QCOMPARE(d.pos().order().current()->comment, QStringLiteral("Без лука"));
    QCOMPARE(d.pos().order().current()->version, 2);
    QVERIFY(!d.pos().busy());

    // a draft created for a field stays when the field itself is refused
    Desk other;
    // failPatch touches PATCH alone, so the POST before it still succeeds and leaves an order
    // behind. That is how the two steps are told apart here.
    other.server.failPatch = refusal(422, "VALIDATION_FAILED", {}, "Слишком длинно");
    const auto failure = failureOf<ApiException>(other.pos().order().setComment(QStringLiteral("…")));
    // QVERIFY leaves the test function when it fails, so it must come before the result is
    // dereferenced.
    QVERIFY(failure);
    QCOMPARE(failure->message(), QStringLiteral("Слишком длинно"));
    QCOMPARE(other.pos().order().current()->id, QStringLiteral("o-1"));
}

// Each row pairs one call on the controller with the exact bytes of the PATCH it must send. Bytes
// are compared, not parsed JSON, so the order of members, a null against a missing member, and the
// number of decimals all count.
void TestPosAttributes::fieldBodies_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("body");
    // Takes the expected body as a literal and stores it as a QByteArray, because QFETCH needs the
    // very type the column was declared with.
    const auto row = [](const char *name, Change change, const char *body) {
        QTest::newRow(name) << change << QByteArray(body);
    };
    row(
        "guest phone", [](PosController &p) { return p.order().setGuestPhone(QStringLiteral("+77010000001")); },
        R"({"customer":{"phone":"+77010000001"}})");
    // The lambda is a coroutine of its own that awaits the call and drops what it yields, so the
    // row fits Change whatever setTiming() returns. It captures nothing; the controller it refers
    // to belongs to the Desk, which outlives the await. No time given means ASAP, and promisedAt
    // is then left out.
    row(
        "as soon as possible",
        [](PosController &p) -> QCoro::Task<void> { co_await p.order().setTiming(std::nullopt); },
        R"({"timing":"ASAP"})");
    row(
        "preorder, sent in UTC",
        [](PosController &p) -> QCoro::Task<void> {
            // A QDateTime made from a date and a time alone is in local time. The body expects
            // 14:30 in UTC for 19:30 here, five hours less, so the row holds for a local zone of
            // UTC+5.
            co_await p.order().setTiming(QDateTime(QDate(2026, 12, 21), QTime(19, 30)));
        },
        R"({"timing":"PREORDER","promisedAt":"2026-12-21T14:30:00.000Z"})");
    row(
        "cash with change",
        [](PosController &p) { return p.order().setGuestPayment(QStringLiteral("CASH"), QStringLiteral("5000.00")); },
        R"({"intendedPaymentMethod":"CASH","cashChangeFrom":"5000.00"})");
    // Gets the same 5000.00 as the cash row, yet the body must carry cashChangeFrom as an explicit
    // null: the method of payment decides, not the argument.
    row(
        "card drops the change",
        [](PosController &p) { return p.order().setGuestPayment(QStringLiteral("CARD"), QStringLiteral("5000.00")); },
        R"({"intendedPaymentMethod":"CARD","cashChangeFrom":null})");
    // An absent fee is sent as null to take the manual fee away, and the reason still goes with
    // it.
    row(
        "manual fee removed",
        [](PosController &p) { return p.order().setDeliveryFeeManual(std::nullopt, QStringLiteral("Сами заберут")); },
        R"({"deliveryFeeManual":null,"deliveryFeeReason":"Сами заберут"})");
    // Money writes itself as a string with two decimals, so "1500" parsed here leaves as
    // "1500.00".
    row(
        "manual fee",
        [](PosController &p) { return p.order().setDeliveryFeeManual(Money::parse("1500"), QStringLiteral("Далеко")); },
        R"({"deliveryFeeManual":"1500.00","deliveryFeeReason":"Далеко"})");
    row(
        "zone with reason",
        [](PosController &p) {
            return p.order().setDeliveryZone(QStringLiteral("z-2"), QStringLiteral("Соседний дом"));
        },
        R"({"deliveryZoneId":"z-2","deliveryZoneReason":"Соседний дом"})");
    // The zone is cleared with a null, while the reason that was not passed is missing from the
    // body altogether. The two kinds of absence are not interchangeable.
    row(
        "no zone", [](PosController &p) { return p.order().setDeliveryZone(std::nullopt); },
        R"({"deliveryZoneId":null})");
    // The number is trimmed first, and three spaces trim to nothing, so the till sends null rather
    // than an empty string.
    row(
        "blank aggregator number",
        [](PosController &p) { return p.order().setAggregatorOrderNo(QStringLiteral("   ")); },
        R"({"aggregatorOrderNo":null})");
    row(
        "aggregator number trimmed",
        [](PosController &p) { return p.order().setAggregatorOrderNo(QStringLiteral(" A-12 ")); },
        R"({"aggregatorOrderNo":"A-12"})");
    row(
        "delivery in full",
        [](PosController &p) {
            // One flat structure is split over two objects: phone and name go to customer, the
            // rest to deliveryAddress. Coordinates are sent as strings with six decimals, so
            // latitude 43.2389494 becomes "43.238949" and longitude 76.889709 keeps all its
            // digits.
            DeliveryDetails details;
            details.phone = QStringLiteral("+77010000001");
            details.name = QStringLiteral("Алия");
            details.street = QStringLiteral("Абая");
            details.house = QStringLiteral("10");
            details.apartment = QStringLiteral("5");
            details.comment = QStringLiteral("Код 12");
            details.point = GeoPoint{43.2389494, 76.889709};
            details.pointSource = QStringLiteral("MAP");
            details.intercomStatus = QStringLiteral("WORKS");
            return p.order().setDelivery(details);
        },
        R"({"customer":{"phone":"+77010000001","name":"Алия"},"deliveryAddress":{"street":"Абая","house":"10",)"
        R"("apartment":"5","comment":"Код 12","latitude":"43.238949","longitude":"76.889709","pointSource":"MAP",)"
        R"("intercomStatus":"WORKS"}})");
    row(
        "delivery, the least",
        [](PosController &p) {
            // Whatever is unset here must be missing from the body, not null: no name in customer,
            // no apartment, comment or intercomStatus in the address.
            DeliveryDetails details;
            details.phone = QStringLiteral("+77010000001");
            details.street = QStringLiteral("Абая");
            details.house = QStringLiteral("10");
            details.pointSource = QStringLiteral("MAP");  // no point, so no source either
            return p.order().setDelivery(details);
        },
        R"({"customer":{"phone":"+77010000001"},"deliveryAddress":{"street":"Абая","house":"10"}})");
}

// Runs one row against a till that already has a draft. The change must cost a single PATCH and
// must go to that draft, so no POST to /orders may appear.
void TestPosAttributes::fieldBodies() {
    QFETCH(Change, change);
    QFETCH(QByteArray, body);
    Desk d;
    d.draft();
    await(change(d.pos()));
    const QList<RecordedRequest> patches = d.till.core.requestsTo("PATCH", at("/orders/o-1"));
    QCOMPARE(patches.size(), 1);
    QCOMPARE(patches[0].body, body);
    // draft() leaves the order at version 2. The PATCH has to name that version, and the till must
    // then take over version 3 from the answer; keeping 2 would make its next If-Match stale.
    QCOMPARE(patches[0].header("If-Match"), ifMatch(2));
    QCOMPARE(d.pos().order().current()->version, 3);
    QVERIFY(d.till.core.requestsTo("POST", at("/orders")).isEmpty());
}

// Two values are followed side by side: orderType(), the type in force now, and lastOrderType(),
// the type the next order will start with. DELIVERY never moves the second one here: it stays
// PICKUP after the first delivery and DINE_IN after the last.
void TestPosAttributes::orderTypeIsPutBackWhenRefused() {
    Desk d;
    // without an order only the till's own choice changes
    await(d.pos().order().setOrderType(QStringLiteral("DELIVERY")));
    QCOMPARE(d.pos().order().orderType(), QStringLiteral("DELIVERY"));
    QCOMPARE(d.pos().order().lastOrderType(), QStringLiteral("PICKUP"));
    QCOMPARE(d.requests(), 0);
    await(d.pos().order().setComment(QStringLiteral("Позвонить")));
    // The comment creates the draft, and its POST has to carry the type picked while there was no
    // order yet. Otherwise the choice would be lost on the way to the server.
    QCOMPARE(d.server.bodies("POST", "/orders").first().value("orderType").toString(), QStringLiteral("DELIVERY"));

    d.server.failPatch = refusal(422, "VALIDATION_FAILED", {}, "Тип недоступен");
    // The refused DINE_IN may leave no trace: the type in force returns to DELIVERY, and the type
    // remembered for the next order is still PICKUP, since a type counts as chosen there once the
    // server has accepted it.
    const auto refused = failureOf<ApiException>(d.pos().order().setOrderType(QStringLiteral("DINE_IN")));
    QVERIFY(refused);
    QCOMPARE(refused->message(), QStringLiteral("Тип недоступен"));
    QCOMPARE(d.pos().order().orderType(), QStringLiteral("DELIVERY"));
    QCOMPARE(d.pos().order().lastOrderType(), QStringLiteral("PICKUP"));
    QVERIFY(!d.pos().busy());

    // Lifts the refusal, so the same DINE_IN now goes through and both values move to it.
    d.server.failPatch.reset();
    await(d.pos().order().setOrderType(QStringLiteral("DINE_IN")));
    QCOMPARE(d.server.lastBody("PATCH", "/orders/o-1"), QByteArray(R"({"orderType":"DINE_IN"})"));
    QCOMPARE(d.pos().order().current()->orderType, QStringLiteral("DINE_IN"));
    QCOMPARE(d.pos().order().lastOrderType(), QStringLiteral("DINE_IN"));
    await(d.pos().order().setOrderType(QStringLiteral("DELIVERY")));
    QCOMPARE(d.pos().order().lastOrderType(), QStringLiteral("DINE_IN"));

    // the next order starts with the type chosen before the delivery
    d.newOrder();
    QCOMPARE(d.pos().order().orderType(), QStringLiteral("DINE_IN"));
}

// Before there is an order the aggregator and its number live in the till alone, read through
// pendingAggregator() and aggregatorOrderNo(). With a draft, the aggregator is sent by PATCH and
// read from the current order. Once the order is placed, the call does nothing.
void TestPosAttributes::aggregatorBeforeAndAfterDraft() {
    Desk d;
    await(d.pos().order().setOrderAggregator(QStringLiteral("glovo")));
    await(d.pos().order().setAggregatorOrderNo(QStringLiteral(" 55 ")));
    QCOMPARE(d.pos().order().pendingAggregator(), QStringLiteral("glovo"));
    QCOMPARE(d.pos().order().aggregatorOrderNo(), QStringLiteral("55"));
    // A blank number clears the 55 held so far. The 56 set next gives the change of aggregator
    // below something to forget.
    await(d.pos().order().setAggregatorOrderNo(QStringLiteral("  ")));
    QVERIFY(!d.pos().order().aggregatorOrderNo());
    await(d.pos().order().setAggregatorOrderNo(QStringLiteral("56")));
    // another aggregator forgets the number given for the first
    await(d.pos().order().setOrderAggregator(QStringLiteral("wolt")));
    QCOMPARE(d.pos().order().pendingAggregator(), QStringLiteral("wolt"));
    QVERIFY(!d.pos().order().aggregatorOrderNo());
    QVERIFY(d.till.core.requestsTo("PATCH", at("/orders/o-1")).isEmpty());

    d.newOrder();
    d.draft();
    // Writing to d.server.order changes what the server will answer, not what the till knows. The
    // till sees the flag with the answer to the PATCH that follows.
    d.server.order["aggregatorManual"] = true;
    await(d.pos().order().setOrderAggregator(QStringLiteral("wolt")));
    QCOMPARE(d.server.lastBody("PATCH", "/orders/o-1"), QByteArray(R"({"aggregator":"wolt"})"));
    QCOMPARE(d.pos().order().current()->aggregatorOrder->aggregator, QStringLiteral("wolt"));

    // the server did not take it: the till says it needs the link
    d.server.ignored = QStringList{QStringLiteral("aggregator")};
    // failPatch is not set, so the server raises no error of its own here. The till notices that
    // the aggregator it asked for was not taken and fails with a 503 that it makes up itself, in
    // its own words.
    const auto untaken = failureOf<ApiException>(d.pos().order().setOrderAggregator(QStringLiteral("glovo")));
    QVERIFY(untaken);
    QCOMPARE(untaken->statusCode(), 503);
    QCOMPARE(untaken->code(), QStringLiteral("SERVICE_UNAVAILABLE"));
    QCOMPARE(untaken->message(), QStringLiteral("Нет связи: заказ агрегатора вносится, когда касса на связи"));
    d.server.ignored.clear();
    // No aggregator is sent as null, and the answered order must then lose its aggregatorOrder as
    // a whole.
    await(d.pos().order().setOrderAggregator(std::nullopt));
    QCOMPARE(d.server.lastBody("PATCH", "/orders/o-1"), QByteArray(R"({"aggregator":null})"));
    QVERIFY(!d.pos().order().current()->aggregatorOrder);

    // a placed order keeps its aggregator
    d.server.becomes("ACCEPTED");
    // becomes() changes the order on the server; the till learns of it through this sync. The log
    // is emptied afterwards, so the count of 0 below is about the last call alone, which ends
    // without an error as well as without a request.
    await(d.pos().order().syncCurrent(true));
    d.till.core.clearRequests();
    await(d.pos().order().setOrderAggregator(QStringLiteral("wolt")));
    QCOMPARE(d.requests(), 0);
}

// The same call takes three ways. Without an order it sends nothing and, unlike a comment, creates
// no draft. On a draft it is an ordinary PATCH. On an accepted order it goes to an endpoint of its
// own.
void TestPosAttributes::paymentTiming() {
    Desk d;
    await(d.pos().order().setPaymentTiming(QStringLiteral("PREPAID")));
    QCOMPARE(d.requests(), 0);
    QVERIFY(!d.pos().order().current());

    d.draft();
    await(d.pos().order().setPaymentTiming(QStringLiteral("PREPAID")));
    QCOMPARE(d.server.lastBody("PATCH", "/orders/o-1"), QByteArray(R"({"paymentTiming":"PREPAID"})"));

    d.server.becomes("ACCEPTED");
    await(d.pos().order().syncCurrent(true));
    d.till.core.clearRequests();
    d.server.answers("POST", "/orders/o-1/payment-timing");
    // The new timing is put into the server's order beforehand so that the answer carries it. The
    // last check then shows that the till reads the value from the answer.
    d.server.order["paymentTiming"] = "ON_RECEIPT";
    await(d.pos().order().setPaymentTiming(QStringLiteral("ON_RECEIPT")));
    const QList<RecordedRequest> posts = d.till.core.requestsTo("POST", at("/orders/o-1/payment-timing"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts[0].body, QByteArray(R"({"paymentTiming":"ON_RECEIPT"})"));
    // The payment-timing POST names no version, in contrast to the PATCH used for a draft.
    QVERIFY(!posts[0].hasHeader("If-Match"));
    QVERIFY(d.till.core.requestsTo("PATCH", at("/orders/o-1")).isEmpty());
    QCOMPARE(d.pos().order().current()->paymentTiming, QStringLiteral("ON_RECEIPT"));
}

// These calls have endpoints of their own beside the PATCH of the order. The steps share one
// order, so the version checked at the end depends on which of the answers before it raised the
// version.
void TestPosAttributes::discountsAndCodes() {
    Desk d;
    // the first discount on an empty till creates the draft
    const Approval approval = Approval::byPin(QStringLiteral("4321"));
    d.server.answers("POST", "/orders/o-1/discounts");
    d.till.core.on("POST", at("/orders/o-1/discounts/approval-requests"), FakeResponse::json({{"id", "ar-1"}}));
    await(
        d.pos().order().addDiscount(std::nullopt, QStringLiteral("10"), QStringLiteral("Постоянный гость"), approval));
    QCOMPARE(d.till.core.requestsTo("POST", at("/orders")).size(), 1);
    const RecordedRequest discount = d.till.core.requestsTo("POST", at("/orders/o-1/discounts")).first();
    // The amount was not given, so it is missing from the body. The percent goes out as the string
    // it came in as, and the PIN is nested under approval.
    QCOMPARE(discount.body, QByteArray(R"({"percent":"10","reason":"Постоянный гость","approval":{"pin":"4321"}})"));
    QVERIFY(!discount.hasHeader("If-Match"));
    // The draft was created with version 1, and the answer to the discount brings 2, which the
    // till must adopt.
    QCOMPARE(d.pos().order().current()->version, 2);

    // The mirror case of the discount above: an amount and no percent. What comes back is the id
    // of the approval request, not an order.
    const QString id =
        await(d.pos().order().requestDiscountApproval(Money::parse("500"), std::nullopt, QStringLiteral("Ждал долго")));
    QCOMPARE(id, QStringLiteral("ar-1"));
    QCOMPARE(d.server.lastBody("POST", "/orders/o-1/discounts/approval-requests"),
             QByteArray(R"({"amount":"500.00","reason":"Ждал долго"})"));

    // a refusal asking for approval reaches the caller as the server gave it
    d.till.core.on("POST", at("/orders/o-1/discounts/confirm"),
                   refusal(403, "FORBIDDEN", {{"rule", "DISCOUNT_APPROVAL_REQUIRED"}}, "Нужно подтверждение"));
    const auto needsApproval = failureOf<ApiException>(d.pos().order().confirmDiscounts());
    QVERIFY(needsApproval);
    QCOMPARE(needsApproval->rule(), QStringLiteral("DISCOUNT_APPROVAL_REQUIRED"));
    // With nothing to say, the POST still sends an empty JSON object rather than an empty body.
    QCOMPARE(d.server.lastBody("POST", "/orders/o-1/discounts/confirm"), QByteArray("{}"));

    // a code with a slash and a space stays one path segment
    d.till.core.onHandler("DELETE", at("/orders/o-1/promo-codes/A%2FB%20C"),
                          [&](const RecordedRequest &) { return FakeResponse::json(d.server.order); });
    // The slash must leave as %2F and the space as %20. A bare slash would split the code into two
    // path segments and reach another address. The handler reads the server's order when the
    // request arrives, so it answers with the order as it then stands.
    await(d.pos().order().removePromoCode(QStringLiteral("A/B C")));
    QCOMPARE(d.till.core.requestsTo("DELETE", at("/orders/o-1/promo-codes/A%2FB%20C")).size(), 1);

    d.server.answers("POST", "/orders/o-1/bonus-spend");
    d.server.answers("DELETE", "/orders/o-1/bonus-spend");
    await(d.pos().order().spendBonus(Money::parse("250.5")));
    QCOMPARE(d.server.lastBody("POST", "/orders/o-1/bonus-spend"), QByteArray(R"({"amount":"250.50"})"));
    await(d.pos().order().cancelBonusSpend());
    QCOMPARE(d.till.core.requestsTo("DELETE", at("/orders/o-1/bonus-spend")).size(), 1);
    // Counted from 2 after the discount: the approval request and the refused confirmation change
    // nothing, the promo code's handler returns the order as it is, and the bonus spend and its
    // cancelling add one each, which makes 4.
    QCOMPARE(d.pos().order().current()->version, 4);

    d.till.core.on("GET", at("/orders/o-1/loyalty"),
                   FakeResponse::json({{"promotions", QJsonArray{QJsonObject{{"name", "Обед"}, {"applied", true}}}},
                                       {"promoCodes", QJsonArray{"A/B C"}},
                                       {"bonusAvailable", "1200.00"}}));
    const OrderLoyalty loyalty = await(d.pos().order().loyalty());
    QCOMPARE(loyalty.promotions.size(), 1);
    QCOMPARE(loyalty.bonusAvailable, Money::parse("1200"));
}

// These calls work on something an order already has, so they may not create a draft the way
// addDiscount() and setComment() do. The coroutine rows drop a returned value to fit Change.
void TestPosAttributes::withoutOrderNothingIsSent_data() {
    QTest::addColumn<Change>("change");
    QTest::newRow("request approval") << Change([](PosController &p) -> QCoro::Task<void> {
        co_await p.order().requestDiscountApproval(std::nullopt, QStringLiteral("5"), QStringLiteral("Гость"));
    });
    QTest::newRow("confirm") << Change([](PosController &p) { return p.order().confirmDiscounts(); });
    QTest::newRow("request confirm") << Change(
        [](PosController &p) -> QCoro::Task<void> { co_await p.order().requestConfirmDiscounts(); });
    QTest::newRow("remove discount") << Change(
        [](PosController &p) { return p.order().removeDiscount(QStringLiteral("d-1")); });
    QTest::newRow("remove code") << Change(
        [](PosController &p) { return p.order().removePromoCode(QStringLiteral("X")); });
    QTest::newRow("spend bonus") << Change([](PosController &p) { return p.order().spendBonus(Money::parse("1")); });
    QTest::newRow("cancel bonus") << Change([](PosController &p) { return p.order().cancelBonusSpend(); });
    QTest::newRow("loyalty") << Change([](PosController &p) -> QCoro::Task<void> { co_await p.order().loyalty(); });
}

// The failure is raised in the till itself, a StateError rather than an ApiException, before any
// request leaves and without an order appearing as a side effect.
void TestPosAttributes::withoutOrderNothingIsSent() {
    QFETCH(Change, change);
    Desk d;
    const auto failure = failureOf<StateError>(change(d.pos()));
    QVERIFY(failure);
    QCOMPARE(failure->message(), QStringLiteral("Нет текущего заказа"));
    QCOMPARE(d.requests(), 0);
    QVERIFY(!d.pos().order().current());
}

// Follows the getters as one order goes from none to draft to accepted. The server's order is
// edited by hand at each stage, and syncCurrent(true) brings the edit into the till before the
// getters are read.
void TestPosAttributes::getters() {
    Desk d;
    d.till.core.on("GET", at("/aggregators"),
                   FakeResponse::json({{"items", QJsonArray{QJsonObject{{"code", "wolt"}, {"title", "Wolt"}}}}}));
    await(d.pos().catalogue().loadAggregators());
    QVERIFY(d.pos().order().canChooseAggregator());

    d.draft();
    d.server.order["orderType"] = "DELIVERY";
    d.server.order["deliveryAddress"] = QJsonObject{{"text", "Абая, 10"}};
    // Paid 1000.00 with 300.00 still due: the figures stay the same for the draft and the accepted
    // order, so the different extraDue() below comes from the status alone.
    d.server.order["payment"] = QJsonObject{
        {"status", "PARTIAL"}, {"paid", "1000.00"}, {"pending", "0.00"}, {"due", "300.00"}, {"refundDue", "0.00"}};
    d.server.becomes("DRAFT");
    await(d.pos().order().syncCurrent(true));
    QVERIFY(!d.pos().order().extraDue());  // a draft owes nothing extra
    QVERIFY(!d.pos().order().zonePicking());
    d.pos().order().setZonePicking(true);
    QVERIFY(d.pos().order().zonePicking());
    QVERIFY(d.pos().order().canChooseAggregator());

    d.server.becomes("ACCEPTED");
    await(d.pos().order().syncCurrent(true));
    // The guest has paid part and the accepted order still has 300.00 due, so that sum is extra.
    QCOMPARE(d.pos().order().extraDue(), Money::parse("300"));
    // Zone picking was switched on while the order was a draft; acceptance has to end it without a
    // call from the panel.
    QVERIFY(!d.pos().order().zonePicking());
    QVERIFY(!d.pos().order().canChooseAggregator());

    d.server.order["payment"] = QJsonObject{
        {"status", "UNPAID"}, {"paid", "0.00"}, {"pending", "0.00"}, {"due", "1300.00"}, {"refundDue", "0.00"}};
    d.server.becomes("ACCEPTED");
    await(d.pos().order().syncCurrent(true));
    QVERIFY(!d.pos().order().extraDue());  // nothing paid yet: it is just the bill
}

QTEST_GUILESS_MAIN(TestPosAttributes)
#include "test_pos_attributes.moc"
