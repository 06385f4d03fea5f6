// The refund planner: how a refund of everything, of a typed amount or of marked lines is split
// over an order's payments, its refusals, and the refund parts as values.

#include "till/i18n/strings.h"
#include "till/models/order.h"
#include "till/models/refund_plan.h"

#include <QJsonArray>
#include <QTest>

#include <unordered_set>

using namespace tolvu;

namespace {

// Money counts tiyn, so tenge are multiplied by 100: tg(2000) formats Money(200000). Expected
// messages use the same formatter as the code under test, so separators and currency signs don't
// have to be spelled out here.
QString tg(qint64 tenge) { return Money(tenge * 100).format(true); }

// Payments written as "P1 3000" (succeeded), "P2 2000-500" (500 of it refunded) or
// "P3 700 PENDING"; lines as "L1 2500" (what it can still refund) or "L2 1000 0,5 л" (with a
// size). Both separated by semicolons.
Order orderOf(const QString &payments, const QString &lines) {
    // Every shape needs at least an id and an amount, because f[1] is read without a check. An
    // empty string gives no entries at all, which is how the tests build an order with no payments
    // or no lines.
    QJsonArray pays;
    for (const QString &shape : payments.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = shape.trimmed().split(u' ');
        // "2000-500" splits into 2000 paid and 500 refunded. Without a dash there is no second
        // element, and value(1, "0") falls back to nothing refunded. A negative amount can't be
        // written in this shape.
        const QStringList amounts = f[1].split(u'-');
        pays.append(QJsonObject{{"id", f[0]},
                                {"method", "CASH"},
                                {"status", f.size() > 2 ? f[2] : QStringLiteral("SUCCEEDED")},
                                {"amount", amounts[0]},
                                {"refunded", amounts.value(1, "0")}});
    }
    QJsonArray items;
    for (const QString &shape : lines.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = shape.trimmed().split(u' ');
        // One number serves as unit price, line total and refundable, so "L1 0" is a line with
        // nothing left to refund. The name is built from the id, which lets the messages about a
        // line be predicted.
        QJsonObject item{{"id", f[0]},        {"productVariantId", "v"}, {"name", "Морс " + f[0]}, {"quantity", 1},
                         {"unitPrice", f[1]}, {"lineTotal", f[1]},       {"refundable", f[1]}};
        // The size has a space of its own, so "L2 1000 0,5 л" splits into four words, and those
        // from the third on are joined again.
        if (f.size() > 2) item.insert("sizeLabel", QStringList(f.mid(2)).join(u' '));
        items.append(item);
    }
    // The order's totals are all zero, and the plans still come out right: they are drawn from the
    // payments and the lines, not from these fields. The fields are filled in so that the JSON has
    // the shape of an order.
    return Order::fromJson(QJsonObject{
        {"id", "o1"},
        {"number", 7},
        {"status", "COMPLETED"},
        {"orderType", "PICKUP"},
        {"source", "POS"},
        {"version", 3},
        {"subtotal", "0"},
        {"discountTotal", "0"},
        {"deliveryFee", "0"},
        {"total", "0"},
        {"payment", QJsonObject{{"status", "PAID"}, {"paid", "0"}, {"pending", "0"}, {"due", "0"}, {"refundDue", "0"}}},
        {"createdAt", "2025-03-07T09:00:00Z"},
        {"payments", pays},
        {"items", items}});
}

// "P1 1000 L1; P2 1500 L1" or "FAIL <message>"
QString planText(const Order &order, const Strings &texts, const QString &amount, const QString &marked,
                 const QString &preferred, RefundScope scope) {
    // The marked ids become a set, so the order in which they are written is lost before planning.
    const QStringList ids = marked.split(u' ', Qt::SkipEmptyParts);
    try {
        const QList<RefundPart> parts =
            planRefund(order, texts, amount.isEmpty() ? std::nullopt : std::optional<Money>(Money::parse(amount)),
                       QSet<QString>(ids.cbegin(), ids.cend()),
                       preferred.isEmpty() ? std::nullopt : std::optional<QString>(preferred), scope);
        QStringList out;
        for (const RefundPart &p : parts) {
            // Integer division shows whole tenge: 250000 tiyn print as 2500.
            out.append(p.paymentId + u' ' + QString::number(p.amount.tiyn() / 100) +
                       (p.orderItemId ? u' ' + *p.orderItemId : QString()));
        }
        return out.join(QStringLiteral("; "));
    } catch (const RefundPlanException &e) {
        return QStringLiteral("FAIL ") + e.message();
    }
}

const Strings &ru() { return stringsFor(u"ru"); }

}  // namespace

Q_DECLARE_METATYPE(tolvu::RefundScope)

class TestRefundPlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the two by name: the _data slot fills the table, and splitsARefund then runs
    // once for each row. Renaming one means renaming the other.
    void splitsARefund_data();
    void splitsARefund();
    void refusalsInKazakh();
    void partsAreValues();
};

void TestRefundPlan::splitsARefund_data() {
    QTest::addColumn<QString>("payments");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<RefundScope>("scope");
    QTest::addColumn<QString>("amount");  // the typed amount; empty: none
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QString>("plan");

    const auto whole = RefundScope::whole, part = RefundScope::part, items = RefundScope::items;
    const QString two = QStringLiteral("P1 3000; P2 2000");
    // Four ways for a payment to have nothing left: refunded in full, still pending, failed, and
    // refunded beyond its amount. P4 comes to 200 - 900 = -700, which must count as nothing and
    // not as a negative part.
    const QString spent = QStringLiteral("P1 1000-1000; P2 500 PENDING; P3 300 FAILED; P4 200-900");
    const QString nothing = "FAIL " + ru().nothingToRefund();

    QTest::newRow("nothing left: whole") << spent << "L1 100" << whole << ""
                                         << ""
                                         << "" << nothing;
    // No amount is given either, so this row fixes the order of the checks: the lack of refundable
    // payments is reported before the missing amount. The next row does the same for items with
    // nothing marked.
    QTest::newRow("nothing left: part, before its own checks") << spent << "L1 100" << part << ""
                                                               << ""
                                                               << "" << nothing;
    QTest::newRow("nothing left: items, nothing marked") << spent << "L1 100" << items << ""
                                                         << ""
                                                         << "" << nothing;
    QTest::newRow("no payments") << ""
                                 << "" << whole << ""
                                 << ""
                                 << "" << nothing;

    QTest::newRow("whole, preferred first") << two << "" << whole << ""
                                            << ""
                                            << "P2"
                                            << "P2 2000; P1 3000";
    QTest::newRow("whole in payment order") << two << "" << whole << ""
                                            << ""
                                            << ""
                                            << "P1 3000; P2 2000";
    // P1 is used up and P3 is pending, so both are skipped. P2 gives 2000 - 500 = 1500, and P4 its
    // full 900.
    QTest::newRow("whole: what is left of each") << "P1 1000-1000; P2 2000-500; P3 700 PENDING; P4 900"
                                                 << "" << whole << ""
                                                 << ""
                                                 << ""
                                                 << "P2 1500; P4 900";
    // P3 moves to the front while P1 and P2 keep their places, so preferring a payment is a move
    // and not a sort by size: 100 still comes before 200.
    QTest::newRow("whole: preferred third moves, the rest keep order") << "P1 100; P2 200; P3 300"
                                                                       << "" << whole << ""
                                                                       << ""
                                                                       << "P3"
                                                                       << "P3 300; P1 100; P2 200";
    // P2 has 200 - 200 = 0 left, so it drops out before the preference is applied and the plan is
    // the same as without one.
    QTest::newRow("preferred that cannot refund changes nothing") << "P1 100; P2 200-200"
                                                                  << "" << whole << ""
                                                                  << ""
                                                                  << "P2"
                                                                  << "P1 100";

    QTest::newRow("part from the preferred") << two << "" << part << "2000"
                                             << ""
                                             << "P2"
                                             << "P2 2000";
    // P1 could cover 2500, but a valid preference isn't swapped for another payment: the limit
    // named is the 2000 of P2. An unknown preference, two rows below, falls back to the first
    // payment.
    QTest::newRow("part above the preferred's refundable") << two << "" << part << "2500"
                                                           << ""
                                                           << "P2"
                                                           << "FAIL " + ru().refundMax(tg(2000));
    QTest::newRow("part from the first without a preference") << two << "" << part << "2500"
                                                              << ""
                                                              << ""
                                                              << "P1 2500";
    QTest::newRow("part with an unknown preference") << two << "" << part << "2500"
                                                     << ""
                                                     << "P9"
                                                     << "P1 2500";
    // The two payments hold 5000 together, yet 4000 is refused, because the limit is the 3000 of
    // the one payment in use.
    QTest::newRow("part is never spread") << two << "" << part << "4000"
                                          << ""
                                          << ""
                                          << "FAIL " + ru().refundMax(tg(3000));
    // 3000 - 1000 leaves 2000, and asking for exactly 2000 passes: the limit is inclusive.
    QTest::newRow("part of exactly what is left") << "P1 3000-1000"
                                                  << "" << part << "2000"
                                                  << ""
                                                  << ""
                                                  << "P1 2000";
    QTest::newRow("part with tiyn") << two << "" << part << "1500.50"
                                    << ""
                                    << ""
                                    << "FAIL " + ru().refundWholeTenge();
    // One tiyn is above zero, so it gets past the check for an empty amount and is refused for not
    // being whole tenge. The row with -100 is the reverse: whole tenge, but not above zero.
    QTest::newRow("part of one tiyn") << two << "" << part << "0.01"
                                      << ""
                                      << ""
                                      << "FAIL " + ru().refundWholeTenge();
    QTest::newRow("part of zero") << two << "" << part << "0"
                                  << ""
                                  << ""
                                  << "FAIL " + ru().enterRefundAmount();
    QTest::newRow("part of nothing typed") << two << "" << part << ""
                                           << ""
                                           << ""
                                           << "FAIL " + ru().enterRefundAmount();
    QTest::newRow("part below zero") << two << "" << part << "-100"
                                     << ""
                                     << ""
                                     << "FAIL " + ru().enterRefundAmount();

    const QString lines = QStringLiteral("L1 2500; L2 1000");
    // Lines are served in the order's sequence, although L2 is marked first. L1 takes the 1000 of
    // P1 and 1500 of P2, and L2 takes 1000 of the 1500 still on P2.
    QTest::newRow("lines over two payments") << "P1 1000; P2 3000" << lines << items << ""
                                             << "L2 L1"
                                             << ""
                                             << "P1 1000 L1; P2 1500 L1; P2 1000 L2";
    // P2 pays first: 2500 for L1 leaves it 500 for L2, and the other 500 of L2 comes from P1.
    QTest::newRow("lines from the preferred first") << "P1 1000; P2 3000" << lines << items << ""
                                                    << "L1 L2"
                                                    << "P2"
                                                    << "P2 2500 L1; P2 500 L2; P1 500 L2";
    QTest::newRow("only the marked lines") << "P1 5000"
                                           << "L1 2500; L2 1000; L3 700" << items << ""
                                           << "L3 L1"
                                           << ""
                                           << "P1 2500 L1; P1 700 L3";
    // L1 uses 2500 of 3000, so 500 remains for the 1000 of L2. The message names the line with its
    // size, and the space inside the size is a no-break one.
    QTest::newRow("a line the payments cannot cover")
        << "P1 3000"
        << "L1 2500; L2 1000 0,5 л" << items << ""
        << "L1 L2"
        << ""
        << "FAIL " + ru().itemNotCovered(QStringLiteral("Морс L2 0,5\u00A0л"));
    // L1 fits and leaves 500, L2 needs 5000 and stops the plan, and L3 isn't reached. The refusal
    // is an exception, so the part already made for L1 is not returned.
    QTest::newRow("the first line not covered is named, earlier parts dropped")
        << "P1 1000"
        << "L1 500; L2 5000; L3 9000" << items << ""
        << "L1 L2 L3"
        << ""
        << "FAIL " + ru().itemNotCovered("Морс L2");
    // L1 is passed over without a part of zero, and the full 1000 is left for L2.
    QTest::newRow("a fully refunded line adds nothing") << "P1 1000"
                                                        << "L1 0; L2 1000" << items << ""
                                                        << "L1 L2"
                                                        << ""
                                                        << "P1 1000 L2";
    QTest::newRow("only fully refunded lines") << "P1 1000"
                                               << "L1 0; L2 0" << items << ""
                                               << "L1 L2"
                                               << ""
                                               << "FAIL " + ru().itemsRefunded();
    // An id that the order doesn't have leaves nothing to refund, the same as a line already
    // refunded, so both give one message. It differs from the refusal for an empty selection in
    // the next row.
    QTest::newRow("marked ids not in the order") << "P1 1000"
                                                 << "L1 500" << items << ""
                                                 << "L7"
                                                 << ""
                                                 << "FAIL " + ru().itemsRefunded();
    QTest::newRow("nothing marked") << "P1 1000"
                                    << "L1 500" << items << ""
                                    << ""
                                    << ""
                                    << "FAIL " + ru().markItems();
}

void TestRefundPlan::splitsARefund() {
    QFETCH(QString, payments);
    QFETCH(QString, lines);
    QFETCH(RefundScope, scope);
    QFETCH(QString, amount);
    QFETCH(QString, marked);
    QFETCH(QString, preferred);
    QFETCH(QString, plan);
    const Order order = orderOf(payments, lines);
    // The same order object goes into both calls, so a planner that wrote to it, say by lowering
    // what a payment has left, would give another result the second time.
    QCOMPARE(planText(order, ru(), amount, marked, preferred, scope), plan);
    // it reads its inputs only: the same inputs, the same plan
    QCOMPARE(planText(order, ru(), amount, marked, preferred, scope), plan);
}

void TestRefundPlan::refusalsInKazakh() {
    const Strings &kk = stringsFor(u"kk");
    const Order order = orderOf("P1 3000; P2 2000", "L1 2500");
    // These messages are written out instead of taken from the string table, so the test also
    // holds the Kazakh wording and shows that the planner uses the table it was given.
    QCOMPARE(planText(order, kk, "2500", "", "P2", RefundScope::part),
             "FAIL Бұл төлемнен ең көбі " + tg(2000) + " қайтаруға болады");
    QCOMPARE(planText(order, kk, "", "", "", RefundScope::items), "FAIL Позицияларды белгілеңіз");
    QCOMPARE(planText(orderOf("", ""), kk, "", "", "", RefundScope::whole),
             "FAIL Қайтаратын ештеңе жоқ: бәрі қайтарылған");
}

void TestRefundPlan::partsAreValues() {
    // The four parts differ from a in one field at most: line in the item, other by a single tiyn.
    // 100000 tiyn are the 1000 tenge expected from toString below.
    const RefundPart a{"P1", Money(100000), std::nullopt};
    const RefundPart same{"P1", Money(100000), std::nullopt};
    const RefundPart line{"P1", Money(100000), QStringLiteral("L1")};
    const RefundPart other{"P1", Money(100001), std::nullopt};
    QVERIFY(a == same);
    // Equal parts must hash alike in both schemes, since QSet uses qHash and std::unordered_set
    // uses std::hash. The seed has to be the same on both sides.
    QCOMPARE(qHash(a, 7), qHash(same, 7));
    QCOMPARE(std::hash<RefundPart>()(a), std::hash<RefundPart>()(same));
    QVERIFY(!(a == line));
    QVERIFY(!(a == other));
    QVERIFY(!(line == RefundPart{"P2", Money(100000), QStringLiteral("L1")}));
    // a and same fall together, so four parts leave three in the set, and the three parts on the
    // next line leave two.
    QCOMPARE(QSet<RefundPart>({a, same, line, other}).size(), 3);
    QCOMPARE((std::unordered_set<RefundPart>{a, same, line}).size(), size_t(2));

    // A part without a line prints "null" in the item's place.
    QCOMPARE(a.toString(), "RefundPart(P1, " + tg(1000) + ", null)");
    QCOMPARE(line.toString(), "RefundPart(P1, " + tg(1000) + ", L1)");
    QCOMPARE(toString(RefundScope::whole), "RefundScope.whole");
    QCOMPARE(toString(RefundScope::part), "RefundScope.part");
    QCOMPARE(toString(RefundScope::items), "RefundScope.items");

    // the cashier's text is the failure's message as it stands
    try {
        // planText catches this failure as RefundPlanException. Here it is caught as
        // UserTextError, so code that handles user texts in general gets the message as well.
        // QFAIL is reached if nothing is thrown.
        planRefund(orderOf("", ""), ru(), std::nullopt, {}, std::nullopt, RefundScope::whole);
        QFAIL("planned a refund of nothing");
    } catch (const UserTextError &e) {
        QCOMPARE(e.message(), ru().nothingToRefund());
    }
}

// The planner uses no widgets, so the guiless main is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestRefundPlan)
#include "test_refund_plan.moc"
