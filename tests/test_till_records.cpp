// The till's cash drawer: the X report and its filter, the lines behind a report row, sessions,
// hand-overs, custody, accounts, cash operations and their types, courier cash and suppliers.

#include "tests/support/json_mutation.h"
#include "till/core/instant.h"
#include "till/models/till_records.h"
#include "till/models/till_report.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace tolvu;
using namespace tolvu::test;

namespace {

// Amounts are decimal text, and Money counts hundredths, so "8500.00" reads as Money(850000). The
// figures agree with each other: 9000 taken less 500 refunded gives net 8500, and 10000 opening
// plus 8500 net less 3000 taken out gives the expected 15500. "filters" is filled in because its
// presence alone marks the report as filtered. The reader rows break this object one member at a
// time, so each array keeps at least one element to address as [0].
const QByteArray kReport = R"({
  "kind": "X",
  "byType": [{"paymentTypeId": "pt1", "displayName": "Наличные", "name": "Cash", "kind": "CASH", "payments": 4,
              "amount": "9000.00", "atDoor": "1500.00", "refunds": "500.00", "net": "8500.00"}],
  "salesNet": "8500.00",
  "kaspiTransfers": {"amount": "200.00"},
  "noRevenue": {"orders": 2, "cost": "700.00"},
  "cashOperations": [{"typeId": "t1", "name": "Инкассация", "direction": "OUT", "operations": 1, "amount": "3000.00"}],
  "cashLines": [{"code": "OPENING", "name": "Размен", "amount": "10000.00"},
                {"code": "OUT", "name": "Инкассация", "amount": "-3000.00"}],
  "cashExpected": "15500.00", "openingLeft": "10000.00",
  "byCategory": [{"categoryId": "c1", "name": "Супы", "quantity": 7, "amount": "8400.00"}],
  "cashiers": [{"userId": "u1", "name": "Айгуль"}],
  "filters": {"cashierUserId": "u1"}
})";

// The instant carries a Z, while the test compares it with a local time without an offset, which
// ties the two notations together: 04:00Z must equal 09:00 on the till's clock.
const QByteArray kOperation = R"({
  "id": "op1", "kind": "ORDER", "at": "2025-03-01T04:00:00Z", "title": "Заказ № 5", "detail": "Наличные",
  "amount": "-200.00", "orderId": "o5", "byName": "Айгуль", "comment": "Возврат"
})";

// The nested report has its required members and nothing more, which is enough to prove that a
// session hands the object to the report reader. The single mix-up hint gives the element paths
// such as mixupHints[0].at something to break.
const QByteArray kSession = R"({
  "id": "s1", "status": "NEEDS_REVIEW", "blind": true, "cashierName": "Айгуль",
  "openedAt": "2025-03-01T03:00:00Z", "openingCounted": "10000.00", "openingDifference": "0.00",
  "previousClosingCounted": "10000.00", "closingCounted": "15000.00", "closingDifference": "-500.00",
  "closingReason": "Недостача", "deductionId": "dd1",
  "report": {"kind": "Z", "byType": [], "cashOperations": [], "cashLines": []},
  "mixupHints": [{"paymentId": "p1", "orderId": "o1", "orderNo": 12, "paymentTypeName": "Kaspi",
                  "amount": "490.00", "surplus": "500.00", "at": "2025-03-01T05:00:00Z"}]
})";

// The counted and handed-over sums differ on purpose: recordsDefaults drops "handedOver" and
// expects 15000.00 in its place, which could not be told apart if both were equal.
const QByteArray kHandover = R"({
  "id": "h1", "fromSessionId": "s1", "fromUserId": "u1", "fromName": "Айгуль", "toUserId": "u2",
  "toName": "Бек", "fromCounted": "15000.00", "handedOver": "14000.00", "fromComment": "Размен оставила",
  "status": "PENDING"
})";

const QByteArray kMyCash = R"({"accountId": "a1", "accountName": "Касса 1", "amount": "3000.00",
                               "restaurantId": "r1", "responsible": true})";

// "displayName" and "name" hold different texts so that a test can tell which of the two was read.
const QByteArray kAccount = R"({"id": "a1", "displayName": "Касса 1", "name": "Till 1", "type": "CASH_REGISTER",
                                "holderUserId": "u1", "balance": "5000.00"})";

// This operation is a training one with two photos, so it never lacks a photo as it stands. The
// lacksPhoto rows therefore have to override "training" and "photos" along with "photoRequired".
const QByteArray kCashOperation = R"({
  "id": "co1", "typeName": "Инкассация", "direction": "OUT", "amount": "3000.00", "status": "DONE",
  "counterparty": "Инкассатор", "comment": "Вечер", "createdByName": "Айгуль", "occurredAt": "2025-03-01T10:00:00Z",
  "training": true, "tillBalance": "12500.00", "number": 17, "photoRequired": true, "photos": ["ph1", "ph2"]
})";

// "accountDisplayName" and "accountName" differ so that the order of preference between them shows
// in the result.
const QByteArray kCashType = R"({
  "id": "t1", "name": "Инкассация", "sourceChoice": true, "direction": "OUT", "counterpartyKind": "SUPPLIER",
  "categoryName": "Закупки", "accountDisplayName": "Сейф", "accountName": "safe", "branchSafe": true,
  "amountLimit": "50000.00", "commentRequired": true, "description": "Раз в день", "photoRequired": true,
  "photoMandatory": true, "approvalRequired": true
})";

const QByteArray kSettlement = R"({
  "id": "cs1", "courierUserId": "u9", "courierName": "Ержан", "method": "KASPI_TRANSFER", "amount": "7000.00",
  "reference": "K-1", "transactionId": "tx", "status": "PENDING", "rejectReason": "—",
  "createdAt": "2025-03-01T11:00:00Z"
})";

// Maps the record name used in the data rows to the reader under test. The parsed value is dropped
// because these rows only ask whether reading fails and at which key. The table is built on the
// first call and lives until the program ends, so the returned reference stays valid. A new record
// type needs an entry here before rows can name it.
const QHash<QString, std::function<void(const QJsonObject &)>> &readerTable() {
    static const QHash<QString, std::function<void(const QJsonObject &)>> table{
        {"TillReport", [](const QJsonObject &o) { TillReport::fromJson(o); }},
        {"TillOperation", [](const QJsonObject &o) { TillOperation::fromJson(o); }},
        {"TillSession", [](const QJsonObject &o) { TillSession::fromJson(o); }},
        {"TillHandover", [](const QJsonObject &o) { TillHandover::fromJson(o); }},
        {"HandoverReceiver", [](const QJsonObject &o) { HandoverReceiver::fromJson(o); }},
        {"TillCustody", [](const QJsonObject &o) { TillCustody::fromJson(o); }},
        {"MyTillCash", [](const QJsonObject &o) { MyTillCash::fromJson(o); }},
        {"CashAccount", [](const QJsonObject &o) { CashAccount::fromJson(o); }},
        {"CashOperation", [](const QJsonObject &o) { CashOperation::fromJson(o); }},
        {"CashOperationType", [](const QJsonObject &o) { CashOperationType::fromJson(o); }},
        {"CourierSettlement", [](const QJsonObject &o) { CourierSettlement::fromJson(o); }},
        {"TillEmployee", [](const QJsonObject &o) { TillEmployee::fromJson(o); }},
        {"TillSupplier", [](const QJsonObject &o) { TillSupplier::fromJson(o); }},
        {"SupplierObligation", [](const QJsonObject &o) { SupplierObligation::fromJson(o); }},
    };
    return table;
}

// Parses a literal for comparisons. The result is dereferenced unchecked, so pass only text that
// parseInstant accepts. Text without an offset is taken as till time, five hours ahead of UTC.
QDateTime at(const char *text) {
    return *parseInstant(QString::fromLatin1(text));
}

// Joins the pairs in the order query() yields them and without percent-encoding, so the expected
// strings check the order as well as the values, and colons in instants appear as they are.
QString queryText(const TillReportFilter &f) {
    QStringList parts;
    for (const auto &[key, value] : f.query()) parts.append(key + QLatin1Char('=') + value);
    return parts.join(QLatin1Char('&'));
}

// Fills both the ids and the names shown for them, so tests can see that the names stay out of the
// query and that a copy changes both halves of a pair. The end time has a fraction of 250 ms to
// catch a loss of milliseconds.
TillReportFilter fullFilter() {
    TillReportFilter f;
    f.orderType = "DELIVERY";
    f.paymentType = "pt1";
    f.paymentTypeName = "Наличные";
    f.cashierUserId = "u1";
    f.cashierName = "Айгуль";
    f.from = at("2025-03-01T09:00:00");
    f.to = at("2025-03-01T21:30:15.250");
    return f;
}

}  // namespace

// Qt Test finds the private slots by name and runs them in order of declaration. A slot ending in
// _data runs before its namesake and fills the table, and the namesake then runs once per row, so
// the two names must be renamed together.
class TestTillRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheReport();
    void reportDefaultsAndLenientParts();
    void readsTheRecords();
    void recordsDefaults();
    void readers_data();
    void readers();
    void filterQuery();
    void filterCopiesReplaceOnlyTheirFields();
    void cashOperationLacksPhoto_data();
    void cashOperationLacksPhoto();
    void whereTheMoneyGoes_data();
    void whereTheMoneyGoes();
};

void TestTillRecords::readsTheReport() {
    const TillReport r = TillReport::fromJson(jsonObject(kReport));
    // Sizes are checked before an element is taken: QCOMPARE leaves the function on a mismatch, so
    // a short list fails the test here instead of being indexed past its end. The lists below
    // follow the same pattern.
    QCOMPARE(r.byType.size(), 1);
    const TillTypeTotal &t = r.byType[0];
    QCOMPARE(t.paymentTypeId, "pt1");
    QCOMPARE(t.displayName, "Наличные");
    QCOMPARE(t.payments, 4);
    QCOMPARE(t.atDoor, Money(150000));
    QCOMPARE(t.refunds, Money(50000));
    QCOMPARE(t.net, Money(850000));
    QCOMPARE(r.salesNet, Money(850000));
    // The nested kaspiTransfers.amount is flattened into one field, and so are the two members of
    // noRevenue below.
    QCOMPARE(r.kaspiTransfersAmount, Money(20000));
    QCOMPARE(r.noRevenueOrders, 2);
    QCOMPARE(r.noRevenueCost, Money(70000));
    QCOMPARE(r.cashLines.size(), 2);
    QCOMPARE(r.cashLines[0].code, "OPENING");
    QCOMPARE(r.cashLines[0].name, "Размен");
    // The sign comes from the text itself: "-3000.00" gives -300000. A cash line has no direction
    // member, unlike the entries of cashOperations, where a positive amount goes with "OUT".
    QCOMPARE(r.cashLines[1].amount, Money(-300000));
    QCOMPARE(r.cashExpected, Money(1550000));
    QCOMPARE(r.openingLeft, Money(1000000));
    QCOMPARE(r.byCategory.size(), 1);
    QCOMPARE(r.byCategory[0].categoryId, "c1");
    QCOMPARE(r.byCategory[0].name, "Супы");
    QCOMPARE(r.byCategory[0].quantity, 7);
    QCOMPARE(r.byCategory[0].amount, Money(840000));
    QCOMPARE(r.cashiers.size(), 1);
    // The cashier's id is read from "userId", not from a member called "id".
    QCOMPARE(r.cashiers[0].id, "u1");
    QCOMPARE(r.cashiers[0].name, "Айгуль");
    QVERIFY(r.filtered);

    const TillOperation op = TillOperation::fromJson(jsonObject(kOperation));
    QCOMPARE(op.id, "op1");
    QCOMPARE(op.kind, "ORDER");
    // The right side has no offset, so this holds only while such text is read as UTC+5: 09:00
    // local is the 04:00Z of the sample.
    QCOMPARE(op.at, at("2025-03-01T09:00:00"));
    QCOMPARE(op.title, "Заказ № 5");
    QCOMPARE(op.detail, "Наличные");
    QCOMPARE(op.amount, Money(-20000));
    QCOMPARE(op.orderId, "o5");
    QCOMPARE(op.byName, "Айгуль");
    QCOMPARE(op.comment, "Возврат");
}

void TestTillRecords::reportDefaultsAndLenientParts() {
    // The smallest report that can be read: these four members must be there, though the three
    // lists may be empty.
    const QJsonObject bare = jsonObject(R"({"kind":"X","byType":[],"cashOperations":[],"cashLines":[]})");
    const TillReport r = TillReport::fromJson(bare);
    QVERIFY(r.byType.isEmpty() && r.cashLines.isEmpty() && r.byCategory.isEmpty() && r.cashiers.isEmpty());
    // An amount that was not sent stays unset and does not become zero, so a caller can tell "no
    // figure" from "nothing in the drawer". The order count below has no such state and falls back
    // to 0.
    QVERIFY(!r.salesNet && !r.kaspiTransfersAmount && !r.noRevenueCost && !r.cashExpected && !r.openingLeft);
    QCOMPARE(r.noRevenueOrders, 0);
    QVERIFY(!r.filtered);
    // A null "filters" counts as absent. The next line shows that the test is for presence and not
    // for truth: even the JSON value false makes the report filtered.
    QVERIFY(!TillReport::fromJson(withMember(bare, "filters", QJsonValue::Null)).filtered);
    QVERIFY(TillReport::fromJson(withMember(bare, "filters", false)).filtered);
    // The counterpart of the unset case above: "0" is a given amount, and text without decimals is
    // accepted.
    QCOMPARE(TillReport::fromJson(withMember(bare, "cashExpected", "0")).cashExpected, Money::zero);

    // Inside these two, a value of another type is taken as not given.
    const TillReport odd = TillReport::fromJson(
        withMembers(bare, jsonObject(R"({"kaspiTransfers":{"amount":200},"noRevenue":{"cost":700}})")));
    // 200 is a JSON number where decimal text is expected, so the amount is unset and no failure
    // is raised. Text that is not an amount is treated differently: readers_data expects "x" in
    // the same place to fail.
    QVERIFY(!odd.kaspiTransfersAmount);
    QVERIFY(!odd.noRevenueCost);
    QCOMPARE(odd.noRevenueOrders, 0);

    const TillTypeTotal t = TillTypeTotal::fromJson(
        jsonObject(R"({"name":"Карта","kind":"CARD","payments":1,"amount":"1","refunds":"0","net":"1"})"));
    // Without "displayName" the plain "name" is used, so the field can be shown without a check.
    QCOMPARE(t.displayName, "Карта");
    QVERIFY(!t.paymentTypeId);
    // The at-the-door part defaults to zero, whereas the category amount checked next stays unset
    // when it is missing.
    QCOMPARE(t.atDoor, Money::zero);
    QVERIFY(!TillCategoryTotal::fromJson(jsonObject(R"({"categoryId":"c","name":"n","quantity":1})")).amount);

    const TillOperation op = TillOperation::fromJson(withMembers(
        jsonObject(kOperation), jsonObject(R"({"detail":null,"orderId":null,"byName":null,"comment":null})")));
    // An explicit null in each of these four members gives an unset field, not an empty text.
    QVERIFY(!op.detail && !op.orderId && !op.byName && !op.comment);
}

void TestTillRecords::readsTheRecords() {
    const TillSession s = TillSession::fromJson(jsonObject(kSession));
    QCOMPARE(s.id, "s1");
    QCOMPARE(s.status, "NEEDS_REVIEW");
    QVERIFY(s.blind);
    QCOMPARE(s.openedAt, at("2025-03-01T03:00:00Z"));
    QCOMPARE(s.closingCounted, Money(1500000));
    QCOMPARE(s.closingDifference, Money(-50000));
    QCOMPARE(s.deductionId, "dd1");
    // This check has to come before the next line, which reaches into the nested report: QVERIFY
    // returns when it fails, so an unset report is not dereferenced.
    QVERIFY(s.report);
    QVERIFY(s.report->byType.isEmpty());
    QCOMPARE(s.mixupHints.size(), 1);
    const TillMixupHint &h = s.mixupHints[0];
    QCOMPARE(h.paymentId, "p1");
    QCOMPARE(h.orderId, "o1");
    QCOMPARE(h.orderNo, 12);
    QCOMPARE(h.paymentTypeName, "Kaspi");
    QCOMPARE(h.amount, Money(49000));
    QCOMPARE(h.surplus, Money(50000));
    QCOMPARE(h.at, at("2025-03-01T05:00:00Z"));

    const TillHandover ho = TillHandover::fromJson(jsonObject(kHandover));
    QCOMPARE(ho.id, "h1");
    QCOMPARE(ho.fromUserId, "u1");
    QCOMPARE(ho.fromName, "Айгуль");
    QCOMPARE(ho.toUserId, "u2");
    QCOMPARE(ho.toName, "Бек");
    QCOMPARE(ho.fromCounted, Money(1500000));
    QCOMPARE(ho.handedOver, Money(1400000));
    QCOMPARE(ho.fromComment, "Размен оставила");

    const HandoverReceiver rcv = HandoverReceiver::fromJson(jsonObject(R"({"userId":"u2","name":"Бек"})"));
    QCOMPARE(rcv.userId, "u2");
    QCOMPARE(rcv.name, "Бек");

    const TillCustody c = TillCustody::fromJson(jsonObject(R"({"userId":"u1","name":"Айгуль","amount":"100.00"})"));
    QCOMPARE(c.userId, "u1");
    QCOMPARE(c.name, "Айгуль");
    QCOMPARE(c.amount, Money(10000));

    const MyTillCash mine = MyTillCash::fromJson(jsonObject(kMyCash));
    QCOMPARE(mine.accountId, "a1");
    QCOMPARE(mine.accountName, "Касса 1");
    QCOMPARE(mine.amount, Money(300000));

    const CashAccount a = CashAccount::fromJson(jsonObject(kAccount));
    QCOMPARE(a.id, "a1");
    QCOMPARE(a.displayName, "Касса 1");
    QCOMPARE(a.type, "CASH_REGISTER");
    QCOMPARE(a.holderUserId, "u1");
    // The flag follows from "balance" being present. The case without it is in recordsDefaults.
    QVERIFY(!a.balanceHidden);
    QCOMPARE(a.balance, Money(500000));

    const CashOperation op = CashOperation::fromJson(jsonObject(kCashOperation));
    QCOMPARE(op.id, "co1");
    QCOMPARE(op.typeName, "Инкассация");
    QCOMPARE(op.direction, "OUT");
    QCOMPARE(op.amount, Money(300000));
    QCOMPARE(op.status, "DONE");
    QCOMPARE(op.counterparty, "Инкассатор");
    QCOMPARE(op.comment, "Вечер");
    QCOMPARE(op.createdByName, "Айгуль");
    QCOMPARE(op.occurredAt, at("2025-03-01T10:00:00Z"));
    QVERIFY(op.training);
    QCOMPARE(op.tillBalance, Money(1250000));
    QCOMPARE(op.number, 17);
    QVERIFY(op.photoRequired);
    // Only the number of photo ids is compared: "ph1" and "ph2" give 2.
    QCOMPARE(op.photoCount, 2);

    const CashOperationType t = CashOperationType::fromJson(jsonObject(kCashType));
    QCOMPARE(t.id, "t1");
    QCOMPARE(t.name, "Инкассация");
    QVERIFY(t.sourceChoice);
    QCOMPARE(t.direction, "OUT");
    // out() is derived from direction, and "OUT" makes it true. recordsDefaults covers "IN".
    QVERIFY(t.out());
    QCOMPARE(t.counterpartyKind, "SUPPLIER");
    QCOMPARE(t.categoryName, "Закупки");
    // The display name wins: the sample also has "accountName": "safe", which must not appear
    // here.
    QCOMPARE(t.accountName, "Сейф");
    QVERIFY(t.branchSafe);
    QCOMPARE(t.amountLimit, Money(5000000));
    QVERIFY(t.commentRequired);
    QCOMPARE(t.description, "Раз в день");
    QVERIFY(t.photoMandatory);
    QVERIFY(t.approvalRequired);

    const CourierSettlement cs = CourierSettlement::fromJson(jsonObject(kSettlement));
    QCOMPARE(cs.id, "cs1");
    QCOMPARE(cs.courierName, "Ержан");
    QCOMPARE(cs.method, "KASPI_TRANSFER");
    QCOMPARE(cs.amount, Money(700000));
    QCOMPARE(cs.reference, "K-1");
    QCOMPARE(cs.createdAt, at("2025-03-01T11:00:00Z"));

    const TillEmployee e = TillEmployee::fromJson(jsonObject(R"({"id":"u3","fullName":"Ким Ли","position":"Повар"})"));
    QCOMPARE(e.id, "u3");
    QCOMPARE(e.fullName, "Ким Ли");
    QCOMPARE(e.position, "Повар");

    const TillSupplier sup = TillSupplier::fromJson(jsonObject(R"({"id":"sp1","name":"Молоко"})"));
    QCOMPARE(sup.id, "sp1");
    QCOMPARE(sup.name, "Молоко");

    const SupplierObligation ob = SupplierObligation::fromJson(
        jsonObject(R"({"id":"ob1","title":"Счёт 5","remaining":"1200.50","dueDate":"2025-03-10"})"));
    QCOMPARE(ob.id, "ob1");
    QCOMPARE(ob.title, "Счёт 5");
    // Fractions survive: "1200.50" is 1200 * 100 + 50 = 120050 hundredths.
    QCOMPARE(ob.remaining, Money(120050));
}

void TestTillRecords::recordsDefaults() {
    // Only three members are given, so this also proves that the rest of a session may be left
    // out. An open session has no closing count, and that must remain distinct from a count of
    // zero.
    const TillSession s =
        TillSession::fromJson(jsonObject(R"({"id":"s","status":"OPEN","openedAt":"2025-03-01T03:00:00Z"})"));
    QVERIFY(!s.blind);
    QVERIFY(s.mixupHints.isEmpty());
    QVERIFY(!s.report && !s.closingCounted && !s.closingDifference && !s.deductionId);

    const QJsonObject handover = jsonObject(kHandover);
    // When nothing is said about the sum handed over, it is taken to be the whole count: 15000.00
    // from "fromCounted", not the 14000.00 that was removed. std::nullopt takes the member out,
    // and the null in the next line must act the same.
    QCOMPARE(TillHandover::fromJson(withMember(handover, "handedOver", std::nullopt)).handedOver, Money(1500000));
    QCOMPARE(TillHandover::fromJson(withMember(handover, "handedOver", QJsonValue::Null)).handedOver, Money(1500000));
    // A given zero is not replaced by the count. A fallback that tested for a zero amount instead
    // of a missing one would turn this into 15000.00.
    QCOMPARE(TillHandover::fromJson(withMember(handover, "handedOver", "0")).handedOver, Money::zero);
    QVERIFY(!TillHandover::fromJson(withMember(handover, "fromComment", std::nullopt)).fromComment);

    QVERIFY(!TillCustody::fromJson(jsonObject(R"({"userId":"u1","name":"А"})")).amount);

    const QJsonObject account = jsonObject(kAccount);
    const CashAccount hidden = CashAccount::fromJson(withMember(account, "balance", std::nullopt));
    // A missing balance leaves balance at zero and raises the flag. The number alone is therefore
    // ambiguous, and code that shows it must look at balanceHidden first; the "0" case below has
    // the same amount with the flag down.
    QVERIFY(hidden.balanceHidden);
    QCOMPARE(hidden.balance, Money::zero);
    const CashAccount zero = CashAccount::fromJson(withMember(account, "balance", "0"));
    QVERIFY(!zero.balanceHidden);
    QCOMPARE(zero.balance, Money::zero);
    QCOMPARE(CashAccount::fromJson(withMember(account, "displayName", std::nullopt)).displayName, "Till 1");
    QVERIFY(!CashAccount::fromJson(withMember(account, "holderUserId", std::nullopt)).holderUserId);

    const CashOperation op = CashOperation::fromJson(
        withMembers(jsonObject(kCashOperation),
                    jsonObject(R"({"counterparty":null,"comment":null,"createdByName":null,"training":"true",)"
                               R"("tillBalance":null,"number":null,"photoRequired":null,"photos":null})")));
    QVERIFY(!op.counterparty && !op.comment && !op.tillBalance && !op.number);
    // The name falls back to a text that is empty but not null, unlike the unset optionals in the
    // line above. isNull() and isEmpty() differ for QString, hence both checks.
    QVERIFY(!op.createdByName.isNull() && op.createdByName.isEmpty());
    QVERIFY(!op.training);  // a text is not JSON true
    QVERIFY(!op.photoRequired);
    QCOMPARE(op.photoCount, 0);
    // A fractional number is cut, not rounded: 17.9 gives 17, where rounding would give 18.
    QCOMPARE(CashOperation::fromJson(withMember(jsonObject(kCashOperation), "number", 17.9)).number, 17);

    const CashOperationType t = CashOperationType::fromJson(jsonObject(R"({"id":"t","name":"n","direction":"IN"})"));
    // A missing counterparty kind becomes the text "NONE", so callers can compare it without a
    // check for absence. The flags become false, and the texts and the limit stay unset.
    QCOMPARE(t.counterpartyKind, "NONE");
    QVERIFY(!t.sourceChoice && !t.branchSafe && !t.commentRequired && !t.photoMandatory && !t.approvalRequired);
    QVERIFY(!t.categoryName && !t.accountName && !t.amountLimit && !t.description);
    QVERIFY(!t.out());
    // With the display name removed, the same field takes its value from "accountName".
    QCOMPARE(
        CashOperationType::fromJson(withMember(jsonObject(kCashType), "accountDisplayName", std::nullopt)).accountName,
        "safe");

    QVERIFY(!CourierSettlement::fromJson(withMember(jsonObject(kSettlement), "reference", std::nullopt)).reference);
    QVERIFY(!TillEmployee::fromJson(jsonObject(R"({"id":"u","fullName":"Ф"})")).position);
}

void TestTillRecords::readers_data() {
    // The columns must exist before the first row is added. They are the record name, the JSON to
    // read and the key expected to fail, where an empty key means that the reading succeeds.
    addReaderColumns();
    const QJsonObject report = jsonObject(kReport);
    addReadRow("TillReport", "full", report, "");
    // Each pair is a path and a value of the wrong type for it, with dots for nesting and [n] for
    // elements. The first four are the members kept by the bare report above. The others sit
    // inside list elements and are needed once an element exists, even in lists that may
    // themselves be missing, such as byCategory and cashiers.
    addRequired("TillReport", report,
                {{"kind", 5},
                 {"byType", QJsonObject()},
                 {"cashOperations", "x"},
                 {"cashLines", 5},
                 {"byType[0].kind", 5},
                 {"byType[0].payments", "4"},
                 {"byType[0].amount", 9000},
                 {"byType[0].refunds", 5},
                 {"byType[0].net", 5},
                 {"cashOperations[0].name", 5},
                 {"cashOperations[0].direction", 5},
                 {"cashOperations[0].operations", "1"},
                 {"cashOperations[0].amount", 5},
                 {"cashLines[0].code", 5},
                 {"cashLines[0].name", 5},
                 {"cashLines[0].amount", 5},
                 {"byCategory[0].categoryId", 5},
                 {"byCategory[0].name", 5},
                 {"byCategory[0].quantity", "7"},
                 {"cashiers[0].userId", 5},
                 {"cashiers[0].name", 5}});
    // kaspiTransfers.amount and noRevenue.cost are not listed, because a value of another type
    // there is taken as not given, as reportDefaultsAndLenientParts shows. noRevenue.orders gets
    // no such leniency and is listed.
    addOptional("TillReport", report,
                {{"salesNet", 5},
                 {"kaspiTransfers", "200"},
                 {"noRevenue", 2},
                 {"noRevenue.orders", "2"},
                 {"cashExpected", 5},
                 {"openingLeft", 5},
                 {"byCategory", 5},
                 {"cashiers", 5},
                 {"byType[0].paymentTypeId", 5},
                 {"byType[0].atDoor", 5},
                 {"cashOperations[0].typeId", 5},
                 {"byCategory[0].amount", 5}});
    // The fallback to "name" is for a missing display name only. A number there fails, although a
    // good "name" stands beside it; the next row removes the member, and the reading succeeds.
    addReadRow("TillReport", "displayName number", withMember(report, "byType[0].displayName", 5),
               "byType[0].displayName");
    addReadRow("TillReport", "name under displayName", withMember(report, "byType[0].displayName", std::nullopt), "");
    // Leniency here depends on the type: a number is ignored, but text that cannot be parsed as an
    // amount is an error.
    addReadRow("TillReport", "bad kaspi amount text", withMember(report, "kaspiTransfers.amount", "x"),
               "kaspiTransfers.amount");
    // The second element is broken so that the expected key proves the index is carried into the
    // path and is not fixed at 0.
    addReadRow("TillReport", "cash line not an object", withMember(report, "cashLines[1]", "x"), "cashLines[1]");
    // In hundredths this is 9223372036854775807, the largest signed 64-bit value. It would still
    // fit the type, so the row proves that the reader refuses amounts before the type itself
    // overflows.
    addReadRow("TillReport", "amount past the read limit",
               withMember(report, "byType[0].amount", "92233720368547758.07"), "byType[0].amount");

    const QJsonObject operation = jsonObject(kOperation);
    // "now" is text and yet no instant, so this tests the format and not just the type. The amount
    // -200 has the right value but is a number, and amounts must come as text.
    addRequired("TillOperation", operation, {{"id", 5}, {"kind", 5}, {"at", "now"}, {"title", 5}, {"amount", -200}});
    addOptional("TillOperation", operation, {{"detail", 5}, {"orderId", 5}, {"byName", 5}, {"comment", 5}});

    const QJsonObject session = jsonObject(kSession);
    addReadRow("TillSession", "full", session, "");
    // A failure inside the nested report or a hint is named by its full path, such as report.kind,
    // not by the inner key alone. The report as a whole may be missing, but one that is given must
    // be complete.
    addRequired("TillSession", session,
                {{"id", 5},
                 {"status", 5},
                 {"openedAt", 5},
                 {"report.kind", 5},
                 {"report.cashLines", 5},
                 {"mixupHints[0].paymentId", 5},
                 {"mixupHints[0].orderId", 5},
                 {"mixupHints[0].orderNo", "12"},
                 {"mixupHints[0].paymentTypeName", 5},
                 {"mixupHints[0].amount", 5},
                 {"mixupHints[0].surplus", 5},
                 {"mixupHints[0].at", 5}});
    addOptional("TillSession", session,
                {{"blind", "true"},
                 {"cashierName", 5},
                 {"openingCounted", "ten"},
                 {"openingDifference", 0},
                 {"previousClosingCounted", "x"},
                 {"closingCounted", 5},
                 {"closingDifference", 5},
                 {"closingReason", 5},
                 {"deductionId", 5},
                 {"report", "x"},
                 {"mixupHints", "x"}});

    const QJsonObject handover = jsonObject(kHandover);
    // "fromCounted" has to be present because it also stands in for a missing "handedOver".
    addRequired("TillHandover", handover,
                {{"id", 5},
                 {"fromSessionId", 5},
                 {"fromUserId", 5},
                 {"fromName", 5},
                 {"toUserId", 5},
                 {"toName", 5},
                 {"fromCounted", 5},
                 {"status", 5}});
    addOptional("TillHandover", handover, {{"handedOver", 14000}, {"fromComment", 5}});

    const QJsonObject receiver = jsonObject(R"({"userId":"u2","name":"Бек"})");
    addRequired("HandoverReceiver", receiver, {{"userId", 5}, {"name", 5}});
    const QJsonObject custody = jsonObject(R"({"userId":"u1","name":"Айгуль","amount":"100.00"})");
    addRequired("TillCustody", custody, {{"userId", 5}, {"name", 5}});
    addOptional("TillCustody", custody, {{"amount", 100}});

    const QJsonObject mine = jsonObject(kMyCash);
    // "restaurantId" and, in the next call, "responsible" are exercised only by these rows:
    // readsTheRecords does not compare them.
    addRequired("MyTillCash", mine, {{"accountId", 5}, {"accountName", 5}, {"amount", 5}, {"restaurantId", 5}});
    addOptional("MyTillCash", mine, {{"responsible", "yes"}});

    const QJsonObject account = jsonObject(kAccount);
    addRequired("CashAccount", account, {{"id", 5}, {"type", 5}});
    addOptional("CashAccount", account, {{"holderUserId", 5}, {"balance", 5000}});
    // With both names gone the failure is reported for "name", the last one tried, and not for
    // "displayName".
    addReadRow("CashAccount", "neither name",
               withMember(withMember(account, "displayName", std::nullopt), "name", std::nullopt), "name");

    const QJsonObject op = jsonObject(kCashOperation);
    addRequired("CashOperation", op,
                {{"id", 5}, {"typeName", 5}, {"direction", 5}, {"amount", 5}, {"status", 5}, {"occurredAt", 5}});
    // "training" and "photoRequired" are not among these. For "training", recordsDefaults shows
    // why: the text "true" is read as false without a failure.
    addOptional("CashOperation", op,
                {{"counterparty", 5},
                 {"comment", 5},
                 {"createdByName", 5},
                 {"tillBalance", 5},
                 {"number", "17"},
                 {"photos", "ph1"}});

    const QJsonObject type = jsonObject(kCashType);
    addRequired("CashOperationType", type, {{"id", 5}, {"name", 5}, {"direction", 5}});
    addOptional("CashOperationType", type,
                {{"sourceChoice", "true"},
                 {"counterpartyKind", 5},
                 {"categoryName", 5},
                 {"accountDisplayName", 5},
                 {"branchSafe", 1},
                 {"amountLimit", 5},
                 {"commentRequired", "no"},
                 {"description", 5},
                 {"photoRequired", "x"},
                 {"photoMandatory", "x"},
                 {"approvalRequired", "x"}});

    // "accountName" is looked at only without "accountDisplayName".
    addReadRow("CashOperationType", "accountName number alone",
               withMember(withMember(type, "accountDisplayName", std::nullopt), "accountName", 5), "accountName");
    // The number would fail in the row above, but here the display name is present and the member
    // is never looked at, so the reading succeeds.
    addReadRow("CashOperationType", "accountName number under display name", withMember(type, "accountName", 5), "");

    const QJsonObject settlement = jsonObject(kSettlement);
    addRequired("CourierSettlement", settlement,
                {{"id", 5},
                 {"courierUserId", 5},
                 {"courierName", 5},
                 {"method", 5},
                 {"amount", 5},
                 {"status", 5},
                 {"createdAt", "x"}});
    addOptional("CourierSettlement", settlement, {{"reference", 5}, {"transactionId", 5}, {"rejectReason", 5}});

    const QJsonObject employee = jsonObject(R"({"id":"u3","fullName":"Ким Ли","position":"Повар"})");
    addRequired("TillEmployee", employee, {{"id", 5}, {"fullName", 5}});
    addOptional("TillEmployee", employee, {{"position", 5}});
    addRequired("TillSupplier", jsonObject(R"({"id":"sp1","name":"Молоко"})"), {{"id", 5}, {"name", 5}});
    // 1200.5 as a number is refused although it equals the sample's "1200.50": the obligation's
    // remaining sum follows the same text-only rule as the other amounts.
    addRequired("SupplierObligation",
                jsonObject(R"({"id":"ob1","title":"Счёт 5","remaining":"1200.50","dueDate":"2025-03-10"})"),
                {{"id", 5}, {"title", 5}, {"remaining", 1200.5}, {"dueDate", 5}});
}

void TestTillRecords::readers() {
    QFETCH(QString, record);
    QFETCH(QJsonObject, json);
    QFETCH(QString, fails);
    // Without this check a misspelt record name would make value() return an empty std::function,
    // and calling it throws std::bad_function_call instead of naming the cause.
    QVERIFY(readerTable().contains(record));
    QCOMPARE(failedKey(readerTable().value(record), json), fails);
}

void TestTillRecords::filterQuery() {
    // Fields that are not set add no pair at all, so an empty filter gives an empty query and not
    // a row of keys without values.
    QCOMPARE(queryText(TillReportFilter()), "");
    TillReportFilter cashier;
    cashier.cashierUserId = "u1";
    cashier.cashierName = "Айгуль";
    QCOMPARE(queryText(cashier), "cashierUserId=u1");
    // Names stay on the till; instants go in UTC with milliseconds.
    QCOMPARE(queryText(fullFilter()),
             "orderType=DELIVERY&paymentType=pt1&cashierUserId=u1&from=2025-03-01T04:00:00.000Z"
             "&to=2025-03-01T16:30:15.250Z");
    TillReportFilter late;
    late.to = at("2025-03-01T02:00:00");
    // The conversion has to carry into the date: 02:00 on 1 March less five hours is 21:00 on 28
    // February.
    QCOMPARE(queryText(late), "to=2025-02-28T21:00:00.000Z");
}

// The with… methods are called on a const filter and return a changed copy. Each block starts
// again from full, so a change expected in one block cannot leak into the next, and comparing
// whole filters catches a method that touches some other field.
void TestTillRecords::filterCopiesReplaceOnlyTheirFields() {
    const TillReportFilter full = fullFilter();

    TillReportFilter expected = full;
    expected.paymentType.reset();
    expected.paymentTypeName.reset();
    // The id and its name are replaced as a pair. Clearing one alone would leave a name shown for
    // a filter that is no longer set.
    QCOMPARE(full.withPaymentType(std::nullopt, std::nullopt), expected);

    expected = full;
    expected.cashierUserId = "u2";
    expected.cashierName = "Бек";
    QCOMPARE(full.withCashier("u2", "Бек"), expected);

    expected = full;
    expected.from.reset();
    expected.to = at("2025-03-01T12:00:00");
    // Both ends are replaced in one call. An empty start clears the old one instead of keeping it,
    // so a caller who wants to keep an end must pass it again.
    QCOMPARE(full.withTime(std::nullopt, at("2025-03-01T12:00:00")), expected);

    expected = full;
    expected.orderType = "AGGREGATOR";
    QCOMPARE(full.withOrderType("AGGREGATOR"), expected);
    QCOMPARE(full, fullFilter());  // the original is untouched
}

// The overrides are laid over kCashOperation, which is a training operation with two photos. Each
// row therefore states all three members that decide the answer: a photo is lacking only when it
// is required, none is attached and the operation is not a training one.
void TestTillRecords::cashOperationLacksPhoto_data() {
    QTest::addColumn<QByteArray>("overrides");
    QTest::addColumn<bool>("lacks");
    QTest::newRow("required, empty photos")
        << QByteArray(R"({"photoRequired":true,"photos":[],"training":false})") << true;
    // Null in "photos" counts as no photos, and null in "training" as false, so this gives the
    // same answer as the row above.
    QTest::newRow("required, no photos member")
        << QByteArray(R"({"photoRequired":true,"photos":null,"training":null})") << true;
    QTest::newRow("required, one photo") << QByteArray(R"({"photoRequired":true,"photos":["p"],"training":false})")
                                         << false;
    // The same as the first row except for the training flag, which alone turns the answer to
    // false.
    QTest::newRow("training") << QByteArray(R"({"photoRequired":true,"photos":[],"training":true})") << false;
    QTest::newRow("not required") << QByteArray(R"({"photoRequired":false,"photos":[],"training":false})") << false;
}

void TestTillRecords::cashOperationLacksPhoto() {
    QFETCH(QByteArray, overrides);
    QFETCH(bool, lacks);
    QCOMPARE(CashOperation::fromJson(withMembers(jsonObject(kCashOperation), jsonObject(overrides))).lacksPhoto(),
             lacks);
}

// Fixes the order in which where() looks for a destination: the branch safe, then the category,
// then the account, then nothing. Direction picks the wording for the safe and the account in both
// languages, while the category text has a single row and is tested for "OUT" only.
void TestTillRecords::whereTheMoneyGoes_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("kk");
    // All three destinations are given at once, and only the safe may show in the text.
    QTest::newRow("safe out wins over category")
        << QByteArray(R"({"direction":"OUT","branchSafe":true,"categoryName":"Закупки","accountName":"Касса"})")
        << "В сейф филиала"
        << "Филиал сейфіне";
    QTest::newRow("safe in") << QByteArray(R"({"direction":"IN","branchSafe":true})") << "Из сейфа филиала"
                             << "Филиал сейфінен";
    QTest::newRow("category wins over account")
        << QByteArray(R"({"direction":"OUT","categoryName":"Закупки","accountName":"Касса"})") << "Статья «Закупки»"
        << "«Закупки» бабы";
    // This row gives the account through "accountDisplayName" and the next through "accountName",
    // so the text is checked for both sources of the name.
    QTest::newRow("account out") << QByteArray(R"({"direction":"OUT","accountDisplayName":"Сейф"})") << "На счёт «Сейф»"
                                 << "«Сейф» шотына";
    QTest::newRow("account in") << QByteArray(R"({"direction":"IN","accountName":"Сейф"})") << "Со счёта «Сейф»"
                                << "«Сейф» шотынан";
    // With no destination known the result is an empty text, so the caller has to cope with having
    // nothing to show.
    QTest::newRow("nowhere") << QByteArray(R"({"direction":"OUT"})") << ""
                             << "";
}

void TestTillRecords::whereTheMoneyGoes() {
    QFETCH(QByteArray, type);
    QFETCH(QString, ru);
    QFETCH(QString, kk);
    // The base supplies only the id and the name. Direction is also required for reading, so every
    // row has to bring its own.
    const CashOperationType t =
        CashOperationType::fromJson(withMembers(jsonObject(R"({"id":"t","name":"n"})"), jsonObject(type)));
    QCOMPARE(t.where(stringsFor(u"ru")), ru);
    QCOMPARE(t.where(stringsFor(u"kk")), kk);
}

// Runs the slots with a core application only, so the test needs no display. The .moc include that
// follows is needed because a class with Q_OBJECT is defined in this source file: without it the
// meta-object code would not be compiled in.
QTEST_GUILESS_MAIN(TestTillRecords)
#include "test_till_records.moc"
