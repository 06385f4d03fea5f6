// Payment types and methods of a branch, aggregators at the till, and the day's payments by method.

#include "tests/support/json_mutation.h"
#include "till/models/payment_types.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace tolvu;
using namespace tolvu::test;

namespace {

// Checks how payment records are read from JSON, what a payment type says about its kind, how one
// is built from a bare method, and when an aggregator type can be chosen by default. Two full JSON
// samples are the base for most cases: a test reads one whole, or changes a member through the
// helpers of json_mutation.h and looks at the key the reader fails on. The table tests come in
// pairs, the _data slot filling the rows on which Qt Test then runs the slot of the same name. The
// samples are constants, so no case sees another's changes.
const QByteArray kType = R"({
  "id": "pt1", "displayName": "Kaspi QR зал", "name": "Kaspi", "kind": "CARD", "method": "KASPI",
  "mode": "TERMINAL", "instruction": "Покажите QR", "categoryName": "Представительские",
  "orderLimit": "5000.00", "combinable": false, "approvalRequired": true
})";

// Money is a decimal string here and a count is a plain number. The same row shape stands at two
// depths, under the day and under a cashier, so either place can be broken by itself. In the day's
// row amount, refunds and net all differ, so a reader that swapped two of them would fail the
// comparison.
const QByteArray kReport = R"({
  "businessDate": "2025-03-01",
  "methods": [{"method": "CASH", "payments": 12, "amount": "50000.00", "refunds": "1000.00", "net": "49000.00"}],
  "kaspiTransfers": "300.00", "amount": "80000.00", "net": "78700.00",
  "cashiers": [{"name": "Айгуль", "methods": [{"method": "CARD", "payments": 3, "amount": "30000.00",
                                              "refunds": "0.00", "net": "30000.00"}]}]
})";

// Lets one test body drive four unrelated types by the name in its row. The lambdas throw the
// parsed object away, since a row is judged by how the read ends and not by its result. The static
// map is built on the first call, so the returned reference stays valid.
const QHash<QString, std::function<void(const QJsonObject &)>> &readerTable() {
    static const QHash<QString, std::function<void(const QJsonObject &)>> table{
        {"PaymentType", [](const QJsonObject &o) { PaymentType::fromJson(o); }},
        {"PaymentMethod", [](const QJsonObject &o) { PaymentMethod::fromJson(o); }},
        {"TillAggregator", [](const QJsonObject &o) { TillAggregator::fromJson(o); }},
        {"PaymentReport", [](const QJsonObject &o) { PaymentReport::fromJson(o); }},
    };
    return table;
}

// Overrides kind and id in the full sample, so types put in one list can be told apart by id. The
// method stays KASPI even when the kind is CASH; don't test the method of what this returns.
PaymentType typeOfKind(const char *kind, const char *id) {
    return PaymentType::fromJson(withMembers(jsonObject(kType), QJsonObject{{"kind", kind}, {"id", id}}));
}

}  // namespace

// Qt Test pairs a slot with its _data slot by name alone, so the two must be renamed together, or
// QFETCH finds no data.
class TestPaymentTypes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEveryMember();
    void missingOptionalMembersTakeDefaults();
    void readers_data();
    void readers();
    void kindGetters_data();
    void kindGetters();
    void typeOfAPlainMethod_data();
    void typeOfAPlainMethod();
    void aggregatorDefault();
};

void TestPaymentTypes::readsEveryMember() {
    const PaymentType t = PaymentType::fromJson(jsonObject(kType));
    QCOMPARE(t.id, "pt1");
    QCOMPARE(t.displayName, "Kaspi QR зал");
    QCOMPARE(t.kind, "CARD");
    QCOMPARE(t.method, "KASPI");
    QCOMPARE(t.mode, "TERMINAL");
    QCOMPARE(t.instruction, "Покажите QR");
    QCOMPARE(t.categoryName, "Представительские");
    // Money counts hundredths: "5000.00" is 5000 * 100 = 500000.
    QCOMPARE(t.orderLimit, Money(500000));
    QVERIFY(!t.combinable);
    QVERIFY(t.approvalRequired);
    // The answer follows the mode: TERMINAL gives true here, IMMEDIATE gives false in the next
    // test.
    QVERIFY(t.terminal());

    const PaymentMethod m =
        PaymentMethod::fromJson(jsonObject(R"({"method":"HALYK","mode":"TERMINAL","instruction":"i"})"));
    QCOMPARE(m.method, "HALYK");
    QCOMPARE(m.mode, "TERMINAL");
    QCOMPARE(m.instruction, "i");

    const TillAggregator a = TillAggregator::fromJson(jsonObject(R"({"code":"WOLT","title":"Wolt"})"));
    QCOMPARE(a.code, "WOLT");
    QCOMPARE(a.title, "Wolt");

    const PaymentReport r = PaymentReport::fromJson(jsonObject(kReport));
    QCOMPARE(r.businessDate, "2025-03-01");
    QCOMPARE(r.methods.size(), 1);
    QCOMPARE(r.methods[0].method, "CASH");
    QCOMPARE(r.methods[0].payments, 12);
    QCOMPARE(r.methods[0].amount, Money(5000000));
    QCOMPARE(r.methods[0].refunds, Money(100000));
    QCOMPARE(r.methods[0].net, Money(4900000));
    QCOMPARE(r.kaspiTransfers, Money(30000));
    QCOMPARE(r.amount, Money(8000000));
    // The day's only method row has a net of 49000.00 while the report says 78700.00, so the total
    // has to come from its own member and not from adding up that list.
    QCOMPARE(r.net, Money(7870000));
    QCOMPARE(r.cashiers.size(), 1);
    QCOMPARE(r.cashiers[0].name, "Айгуль");
    QCOMPARE(r.cashiers[0].methods[0].method, "CARD");
}

// Gives the readers little more than they insist on. Absent text and limits stay without a value,
// so a caller can tell "not set" from an empty string or zero, while mode and the two flags get a
// definite default.
void TestPaymentTypes::missingOptionalMembersTakeDefaults() {
    const PaymentType t = PaymentType::fromJson(jsonObject(R"({"name":"Наличные","kind":"CASH","method":"CASH"})"));
    QCOMPARE(t.displayName, "Наличные");
    QVERIFY(!t.id && !t.instruction && !t.categoryName && !t.orderLimit);
    QCOMPARE(t.mode, "IMMEDIATE");
    QVERIFY(t.combinable);
    QVERIFY(!t.approvalRequired);
    QVERIFY(!t.terminal());

    QVERIFY(!PaymentMethod::fromJson(jsonObject(R"({"method":"CASH","mode":"IMMEDIATE"})")).instruction);
    // Without a title the code serves as one, so there is still something to show.
    QCOMPARE(TillAggregator::fromJson(jsonObject(R"({"code":"GLOVO"})")).title, "GLOVO");

    // An absent list reads as empty, for the day and for a cashier alike, and money may come
    // without decimals, as "0".
    const PaymentReport r = PaymentReport::fromJson(jsonObject(
        R"({"businessDate":"2025-03-01","kaspiTransfers":"0","amount":"0","net":"0","cashiers":[{"name":"А"}]})"));
    QVERIFY(r.methods.isEmpty());
    QVERIFY(r.cashiers[0].methods.isEmpty());
}

// A row holds the record's name, the JSON and the key on which reading must fail; an empty key
// means that it must succeed. The value beside a member in the lists below is one of the wrong
// type or form for it.
void TestPaymentTypes::readers_data() {
    addReaderColumns();
    const QJsonObject type = jsonObject(kType);
    addReadRow("PaymentType", "full", type, "");
    addRequired("PaymentType", type, {{"kind", 5}, {"method", 5}});
    // Near misses are used on purpose: money as a number, a flag as the string "false", a flag as
    // 1. None of them may pass for the real type.
    addOptional("PaymentType", type,
                {{"id", 5},
                 {"mode", 5},
                 {"instruction", 5},
                 {"categoryName", 5},
                 {"orderLimit", 5000},
                 {"combinable", "false"},
                 {"approvalRequired", 1}});
    // "name" stands in for an absent "displayName" and is then required.
    addReadRow("PaymentType", "name only", withMember(type, "displayName", std::nullopt), "");
    addReadRow("PaymentType", "neither name",
               withMember(withMember(type, "displayName", std::nullopt), "name", std::nullopt), "name");
    // A displayName of the wrong type is an error and not an absence, so the reader doesn't turn
    // to "name" although the sample has a good one.
    addReadRow("PaymentType", "displayName number", withMember(type, "displayName", 5), "displayName");
    // With a usable displayName the other name isn't looked at, so even a number there does no
    // harm.
    addReadRow("PaymentType", "name number under displayName", withMember(type, "name", 5), "");

    const QJsonObject method = jsonObject(R"({"method":"HALYK","mode":"TERMINAL","instruction":"i"})");
    // The mode is required here, though a payment type without one falls back to IMMEDIATE.
    addRequired("PaymentMethod", method, {{"method", 5}, {"mode", 5}});
    addOptional("PaymentMethod", method, {{"instruction", 5}});

    const QJsonObject aggregator = jsonObject(R"({"code":"WOLT","title":"Wolt"})");
    addRequired("TillAggregator", aggregator, {{"code", 5}});
    addOptional("TillAggregator", aggregator, {{"title", 5}});

    const QJsonObject report = jsonObject(kReport);
    // 1.5 is a number but not a whole count, and "x" is a string but not money, so checking the
    // JSON type alone would let both through.
    addRequired("PaymentReport", report,
                {{"businessDate", 5},
                 {"kaspiTransfers", 300},
                 {"amount", 5},
                 {"net", "x"},
                 {"methods[0].method", 5},
                 {"methods[0].payments", 1.5},
                 {"methods[0].amount", 5},
                 {"methods[0].refunds", 5},
                 {"methods[0].net", 5},
                 {"cashiers[0].name", 5}});
    addOptional("PaymentReport", report, {{"methods", "x"}, {"cashiers", "x"}, {"cashiers[0].methods", 5}});
}

void TestPaymentTypes::readers() {
    QFETCH(QString, record);
    QFETCH(QJsonObject, json);
    QFETCH(QString, fails);
    // Stops a row with a misspelt record name; value() would otherwise return an empty function.
    QVERIFY(readerTable().contains(record));
    QCOMPARE(failedKey(readerTable().value(record), json), fails);
}

void TestPaymentTypes::kindGetters_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("cash");
    QTest::addColumn<bool>("noRevenue");
    QTest::addColumn<bool>("payroll");
    QTest::addColumn<bool>("aggregator");
    QTest::addColumn<bool>("money");
    QTest::newRow("CASH") << "CASH" << true << false << false << false << true;
    QTest::newRow("CARD") << "CARD" << false << false << false << false << true;
    QTest::newRow("ONLINE") << "ONLINE" << false << false << false << false << true;
    QTest::newRow("NO_REVENUE") << "NO_REVENUE" << false << true << false << false << false;
    QTest::newRow("PAYROLL") << "PAYROLL" << false << false << true << false << false;
    QTest::newRow("AGGREGATOR") << "AGGREGATOR" << false << false << false << true << true;
    // Codes are compared with their case, so "cash" is an unknown kind. An unknown kind still
    // counts as money; in this table just NO_REVENUE and PAYROLL do not.
    QTest::newRow("lower case is another code") << "cash" << false << false << false << false << true;
}

void TestPaymentTypes::kindGetters() {
    QFETCH(QString, kind);
    QFETCH(bool, cash);
    QFETCH(bool, noRevenue);
    QFETCH(bool, payroll);
    QFETCH(bool, aggregator);
    QFETCH(bool, money);
    // Method and mode stay those of the sample in every row, so the getters have to answer from
    // the kind.
    const PaymentType t = PaymentType::fromJson(withMember(jsonObject(kType), "kind", kind));
    QCOMPARE(t.cash(), cash);
    QCOMPARE(t.noRevenue(), noRevenue);
    QCOMPARE(t.payroll(), payroll);
    QCOMPARE(t.aggregator(), aggregator);
    QCOMPARE(t.money(), money);
}

void TestPaymentTypes::typeOfAPlainMethod_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("kind");
    QTest::newRow("HALYK") << "HALYK"
                           << "ru"
                           << "Карта Halyk"
                           << "CARD";
    QTest::newRow("HALYK kk") << "HALYK"
                              << "kk"
                              << "Halyk картасы"
                              << "CARD";
    QTest::newRow("KASPI") << "KASPI"
                           << "ru"
                           << "Kaspi"
                           << "CARD";
    QTest::newRow("CASH") << "CASH"
                          << "ru"
                          << "Наличные"
                          << "CASH";
    QTest::newRow("CASH kk") << "CASH"
                             << "kk"
                             << "Қолма-қол"
                             << "CASH";
    QTest::newRow("CARD") << "CARD"
                          << "ru"
                          << "Карта"
                          << "CARD";
    QTest::newRow("ONLINE") << "ONLINE"
                            << "ru"
                            << "Онлайн"
                            << "ONLINE";
    // An unknown code gets a general label and the kind CARD, but keeps its own code as the
    // method.
    QTest::newRow("another code") << "BONUS"
                                  << "ru"
                                  << "Другой способ"
                                  << "CARD";
}

// The label comes from the method and the language, the mode and instruction are carried over, and
// the rest must equal what an absent member would give: combinable, no approval, no id, category
// or limit.
void TestPaymentTypes::typeOfAPlainMethod() {
    QFETCH(QString, method);
    QFETCH(QString, lang);
    QFETCH(QString, label);
    QFETCH(QString, kind);
    const PaymentMethod m = PaymentMethod::fromJson(
        QJsonObject{{"method", method}, {"mode", "TERMINAL"}, {"instruction", "Вставьте карту"}});
    const PaymentType t = PaymentType::ofMethod(m, stringsFor(lang));
    QCOMPARE(t.displayName, label);
    QCOMPARE(t.kind, kind);
    QCOMPARE(t.method, method);
    QCOMPARE(t.mode, "TERMINAL");
    QCOMPARE(t.instruction, "Вставьте карту");
    QVERIFY(t.combinable);
    QVERIFY(!t.approvalRequired);
    QVERIFY(!t.id && !t.categoryName && !t.orderLimit);
}

// There is a default only when the list holds exactly one aggregator. Other kinds are passed over
// wherever they stand, so {cash, cash, wolt} gives wolt, while wolt and glovo together leave the
// choice open and give nothing.
void TestPaymentTypes::aggregatorDefault() {
    const PaymentType cash = typeOfKind("CASH", "cash");
    const PaymentType wolt = typeOfKind("AGGREGATOR", "wolt");
    const PaymentType glovo = typeOfKind("AGGREGATOR", "glovo");
    QVERIFY(!aggregatorPaymentDefault({}));
    QVERIFY(!aggregatorPaymentDefault({cash}));
    QCOMPARE(aggregatorPaymentDefault({wolt})->id, "wolt");
    QCOMPARE(aggregatorPaymentDefault({cash, cash, wolt})->id, "wolt");
    QCOMPARE(aggregatorPaymentDefault({wolt, cash})->id, "wolt");
    QVERIFY(!aggregatorPaymentDefault({wolt, cash, glovo}));
}

// Nothing here needs a window, so the tests run on a QCoreApplication.
QTEST_GUILESS_MAIN(TestPaymentTypes)
#include "test_payment_types.moc"
