// An order's operation history and loyalty state: reading them, and the lines of the history
// dialog (facts, state before and after) in both languages.

#include "till/core/exceptions.h"
#include "till/core/instant.h"
#include "till/i18n/strings.h"
#include "till/models/order_history.h"
#include "till/models/order_loyalty.h"

#include "tests/support/json_mutation.h"

#include <QTest>

using namespace tolvu;

namespace {

// An amount in whole tenge as Money writes it, with its no-break spaces.
QString tg(qint64 tenge, qint64 tiyn = 0) { return Money(tenge * 100 + tiyn).format(true); }

// Builds one event from raw pieces of JSON. An empty piece leaves its key out altogether, while
// "{}" sends an empty object, and the tables below depend on that difference.
OrderOperationEvent eventOf(const QByteArray &kind, const QByteArray &before, const QByteArray &after,
                            const QByteArray &details = {}) {
    // The kind is placed between the quotes as it is, without escaping, so it has to be a plain
    // code such as REFUND. Id and time are the same for every event, as no line tested here shows
    // them.
    QByteArray json = R"({"id":"e1","occurredAt":"2025-03-07T09:15:00Z","kind":")" + kind + QByteArray("\"");
    if (!before.isEmpty()) json += R"(,"before":)" + before;
    if (!after.isEmpty()) json += R"(,"after":)" + after;
    if (!details.isEmpty()) json += R"(,"details":)" + details;
    return OrderOperationEvent::fromJson(test::jsonObject(json + '}'));
}

// Turns a missing line into a visible word, so a table column can tell "no line" from a line with
// empty text.
QString orNone(const std::optional<QString> &v) { return v ? *v : QStringLiteral("<none>"); }

}  // namespace

// Calls the models directly, with no window or server. Each function ending in _data fills the
// table for the test of the same name, which then runs once per row.
class TestOrderHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void factsOfEachKind_data();
    void factsOfEachKind();
    void statesBeforeAndAfter_data();
    void statesBeforeAndAfter();
    void badAmountFailsTheLine();
    void readsHistoryAndEvents();
    void itemTitleKeepsTheSizeTogether_data();
    void itemTitleKeepsTheSizeTogether();
    void readsLoyalty();
};

// Has no column for the state before, because the facts are tested without one: they come from the
// state after and from the details.
void TestOrderHistory::factsOfEachKind_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("details");
    QTest::addColumn<QStringList>("facts");

    // Two facts in a fixed order: what was paid now, then how much of the total is covered.
    QTest::newRow("payment with its total")
        << "ru" << QByteArray("PAYMENT")
        << QByteArray(R"({"method":"CASH","amount":"1500.00","paidTotal":"1500.00","orderTotal":"3000.00"})")
        << QByteArray() << QStringList{"Наличные, " + tg(1500), "Оплачено " + tg(1500) + " из " + tg(3000)};
    // The same payment in the other language. The total comes before the paid sum here, so the
    // sentence cannot be built by gluing words in one order.
    QTest::newRow("payment in Kazakh")
        << "kk" << QByteArray("PAYMENT")
        << QByteArray(R"({"method":"CASH","amount":"1500.00","paidTotal":"1500.00","orderTotal":"3000.00"})")
        << QByteArray() << QStringList{"Қолма-қол, " + tg(1500), tg(3000) + " ішінен " + tg(1500) + " төленді"};
    // The name of the payment type wins over the method code, and amounts may arrive as JSON
    // numbers: 1500.5 becomes 1500 tenge and 50 tiyn. The missing orderTotal reads as zero, since
    // paidTotal alone is enough to make the second line.
    QTest::newRow("payment type before method, amounts as numbers")
        << "ru" << QByteArray("PARTIAL_PAYMENT")
        << QByteArray(R"({"paymentType":"Kaspi QR","method":"KASPI","amount":1500,"paidTotal":1500.5})") << QByteArray()
        << QStringList{"Kaspi QR, " + tg(1500), "Оплачено " + tg(1500, 50) + " из " + tg(0)};
    // With no state at all there is still one line, with a general method and a zero amount.
    // Without paidTotal the second line is not made.
    QTest::newRow("payment without method or amount")
        << "ru" << QByteArray("PAYMENT") << QByteArray() << QByteArray() << QStringList{"Другой способ, " + tg(0)};
    // The totals are sent but left out: a payment that failed has covered nothing.
    QTest::newRow("failed payment: first line only")
        << "ru" << QByteArray("PAYMENT_FAILED")
        << QByteArray(R"({"method":"CARD","amount":"900","paidTotal":"0","orderTotal":"900"})") << QByteArray()
        << QStringList{"Карта, " + tg(900)};
    // The failure changes the whole wording, and this channel adds no line of its own.
    QTest::newRow("failed refund, other channel")
        << "ru" << QByteArray("REFUND") << QByteArray(R"({"amount":"700.00","status":"FAILED","channel":"CASH_DESK"})")
        << QByteArray() << QStringList{"Возврат " + tg(700) + " не прошёл"};
    // This channel does add a line, after the amount that was returned.
    QTest::newRow("refund by transfer") << "ru" << QByteArray("REFUND")
                                        << QByteArray(
                                               R"({"amount":"700.00","status":"SUCCEEDED","channel":"KASPI_TRANSFER"})")
                                        << QByteArray() << QStringList{"Вернули " + tg(700), "переводом Kaspi"};
    // No status is sent, and the refund is worded as done; only a failed one reads differently.
    QTest::newRow("refund the same way, in Kazakh")
        << "kk" << QByteArray("REFUND") << QByteArray(R"({"amount":"700.00","channel":"SAME_METHOD"})") << QByteArray()
        << QStringList{tg(700) + " қайтарылды", "сол тәсілмен"};
    QTest::newRow("reprint") << "ru" << QByteArray("RECEIPT_REPRINTED")
                             << QByteArray(R"({"reprintNo":2,"printer":"Касса 1","status":"FAILED"})") << QByteArray()
                             << QStringList{QStringLiteral("Повтор \u2116\u00A02"), "Принтер «Касса 1»: ошибка"};
    // Nothing is known about the printing, yet the line is made: the quotes stay empty and the
    // result is said to be not yet clear.
    QTest::newRow("receipt without details") << "ru" << QByteArray("RECEIPT_PRINTED") << QByteArray() << QByteArray()
                                             << QStringList{"Принтер «»: статус уточняется"};
    // The parts follow in the order kind, code, percent, amount, separated by commas after the
    // kind and its code.
    QTest::newRow("promo code added")
        << "ru" << QByteArray("DISCOUNT_CHANGED") << QByteArray()
        << QByteArray(R"({"action":"ADDED","kind":"PROMO_CODE","code":"SALE10","percent":10,"amount":"300.00"})")
        << QStringList{"Добавили: скидка по промокоду SALE10, 10%, " + tg(300)};
    // A missing action counts as added, the percent may be text and is shown as sent, and a
    // missing amount leaves its part out instead of showing zero.
    QTest::newRow("manual discount, percent as text")
        << "ru" << QByteArray("DISCOUNT_CHANGED") << QByteArray() << QByteArray(R"({"kind":"MANUAL","percent":"12.5"})")
        << QStringList{"Добавили: скидка вручную, 12.5%"};
    // The number is a percent already: 0.1 is shown as 0.1% and not turned into 10%. Without a
    // kind the general word for a discount is used.
    QTest::newRow("discount removed, percent as a fraction")
        << "ru" << QByteArray("DISCOUNT_CHANGED") << QByteArray() << QByteArray(R"({"action":"REMOVED","percent":0.1})")
        << QStringList{"Сняли: скидка, 0.1%"};
    QTest::newRow("discount change in Kazakh") << "kk" << QByteArray("DISCOUNT_CHANGED") << QByteArray()
                                               << QByteArray(R"({"action":"REMOVED","kind":"LOYALTY","amount":"50"})")
                                               << QStringList{"Алынды: бонустар, " + tg(50)};
    // An amount of zero is still an amount and gets its line, because it was sent. The approver's
    // id gives a line that says another employee approved, without showing the id.
    QTest::newRow("risk with amount and approval")
        << "ru" << QByteArray("RISK_EVENT") << QByteArray()
        << QByteArray(R"({"riskKind":"DRAWER_OPEN","amount":"0","approvedBy":"u-7"})")
        << QStringList{"Денежный ящик открыт без продажи", "Сумма " + tg(0), "Подтвердил другой сотрудник"};
    // A null approver is the same as none, so the approval line is left out, and a missing risk
    // kind falls back to the general wording.
    QTest::newRow("unknown risk") << "ru" << QByteArray("RISK_EVENT") << QByteArray()
                                  << QByteArray(R"({"approvedBy":null})") << QStringList{"Особая операция"};
    // What changed in a line is told by the states before and after, so the facts stay empty.
    QTest::newRow("line added has no facts")
        << "ru" << QByteArray("ITEM_ADDED") << QByteArray(R"({"quantity":1})") << QByteArray() << QStringList{};
    // The amounts here could not be read, which proves that an unknown kind never tries to read
    // them; trying would throw.
    QTest::newRow("unknown kind") << "ru" << QByteArray("TABLE_MOVED") << QByteArray(R"({"amount":"x"})")
                                  << QByteArray(R"({"amount":"x"})") << QStringList{};
}

// Compares whole lists, so a missing fact, an extra one or a changed order fails the row.
void TestOrderHistory::factsOfEachKind() {
    QFETCH(QString, language);
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, details);
    QFETCH(QStringList, facts);
    QCOMPARE(eventOf(kind, {}, after, details).facts(stringsFor(language)), facts);
}

void TestOrderHistory::statesBeforeAndAfter_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("was");
    QTest::addColumn<QString>("became");

    // A missing quantity counts as one piece, which gives "1 шт" with the unit price and no total.
    QTest::newRow("quantity without a quantity before")
        << QByteArray("QUANTITY_CHANGED") << QByteArray(R"({"unitPrice":"500.00","lineTotal":"500.00"})")
        << QByteArray(R"({"quantity":3,"unitPrice":"500.00","lineTotal":"1500.00"})") << "1 шт, " + tg(500)
        << "3 шт по " + tg(500) + ", всего " + tg(1500);
    // 2.9 is cut to 2 and not rounded to 3. The state before is absent altogether, so it has no
    // line.
    QTest::newRow("fractional quantity cut")
        << QByteArray("PRICE_CHANGED") << QByteArray()
        << QByteArray(R"({"quantity":2.9,"unitPrice":"10","lineTotal":"20"})") << "<none>"
        << "2 шт по " + tg(10) + ", всего " + tg(20);
    // An empty object is still a state: one piece at zero. The absent state after gives no line.
    QTest::newRow("line removed") << QByteArray("ITEM_REMOVED") << QByteArray(R"({})") << QByteArray()
                                  << "1 шт, " + tg(0) << "<none>";
    QTest::newRow("discount") << QByteArray("DISCOUNT_CHANGED") << QByteArray(R"({"discountTotal":"0","total":"3000"})")
                              << QByteArray(R"({"discountTotal":"300","total":"2700"})")
                              << "скидка " + tg(0) + ", итог " + tg(3000) << "скидка " + tg(300) + ", итог " + tg(2700);
    // A null method means that none was chosen yet; the empty object in the next row means the
    // same.
    QTest::newRow("payment type chosen") << QByteArray("PAYMENT_TYPE_CHANGED") << QByteArray(R"({"method":null})")
                                         << QByteArray(R"({"method":"KASPI"})") << "не выбран"
                                         << "Kaspi";
    // A code the till does not know is still a choice, so it is worded as another method and not
    // as "не выбран".
    QTest::newRow("payment type of another code") << QByteArray("PAYMENT_TYPE_CHANGED") << QByteArray(R"({})")
                                                  << QByteArray(R"({"method":"BARTER"})") << "не выбран"
                                                  << "Другой способ";
    // A state without a status is not dropped but said to be unclear, so the change keeps both of
    // its sides.
    QTest::newRow("status") << QByteArray("STATUS_CHANGED") << QByteArray(R"({})")
                            << QByteArray(R"({"status":"COOKING"})") << "Статус уточняется"
                            << "Готовится";
    QTest::newRow("cancelled") << QByteArray("CANCELLED") << QByteArray(R"({"status":"ACCEPTED"})")
                               << QByteArray(R"({"status":"CANCELLED"})") << "Принят"
                               << "Отменён";
    // The status here is that of the payment and not of the order, and a payment tells its story
    // in facts, so neither side has a line.
    QTest::newRow("payment has no state after")
        << QByteArray("PAYMENT") << QByteArray() << QByteArray(R"({"status":"PAID","amount":"1"})") << "<none>"
        << "<none>";
    QTest::newRow("creation has no state after")
        << QByteArray("ORDER_CREATED") << QByteArray() << QByteArray(R"({"status":"NEW"})") << "<none>"
        << "<none>";
    QTest::newRow("receipt has none") << QByteArray("RECEIPT_PRINTED") << QByteArray(R"({"status":"x"})")
                                      << QByteArray(R"({"status":"x"})") << "<none>"
                                      << "<none>";
    // The status could be worded, but for an unknown kind its meaning is not certain, so no line
    // is made.
    QTest::newRow("unknown kind has none") << QByteArray("TABLE_MOVED") << QByteArray(R"({"status":"NEW"})")
                                           << QByteArray(R"({"status":"NEW"})") << "<none>"
                                           << "<none>";
}

void TestOrderHistory::statesBeforeAndAfter() {
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, was);
    QFETCH(QString, became);
    const OrderOperationEvent e = eventOf(kind, before, after);
    const Strings &ru = stringsFor(u"ru");
    QCOMPARE(orNone(e.was(ru)), was);
    QCOMPARE(orNone(e.became(ru)), became);
}

// Reading an event does not check its amounts; they are parsed when a line is worded. A bad one
// must throw there and name the value, and not pass as zero.
void TestOrderHistory::badAmountFailsTheLine() {
    const Strings &ru = stringsFor(u"ru");
    // A string is quoted in the message as it came, and other JSON values in their JSON form, so
    // an array of one reads as [1].
    const struct {
        const char *kind, *after, *message;
    } cases[] = {
        {"PAYMENT", R"({"amount":"1 500"})", "Not an amount: 1 500"},
        {"REFUND", R"({"amount":true})", "Not an amount: true"},
        {"DISCOUNT_CHANGED", R"({"total":[1]})", "Not an amount: [1]"},
    };
    for (const auto &c : cases) {
        // Stands outside the try, so an error while reading the event would not be taken for the
        // one expected from its lines.
        const OrderOperationEvent e = eventOf(c.kind, {}, c.after);
        // The first two cases fail in the facts. The discount has no details to fail on, and its
        // total is read only for the state after, hence both calls.
        try {
            (void)e.facts(ru);
            (void)e.became(ru);
            // Reached only when neither call threw; the message is the JSON that was wrongly
            // accepted.
            QFAIL(c.after);
        } catch (const FormatError &error) {
            QCOMPARE(error.message(), QString::fromUtf8(c.message));
        }
    }
}

void TestOrderHistory::readsHistoryAndEvents() {
    // The first event fills the optional fields and the second leaves them null or out, beside a
    // kind the till has never heard of.
    const OrderOperationHistory h = OrderOperationHistory::fromJson(test::jsonObject(R"({"orderNumber":42,
        "itemsRecordedSince":"2025-03-07T10:00:00+05:00",
        "items":[
          {"id":"e1","kind":"ITEM_ADDED","occurredAt":"2025-03-07T05:01:00Z","userName":"Айгерим",
           "item":{"name":"Латте","sizeLabel":"0,4 л","modifiers":["Сироп"]},"reason":"гость","comment":"у окна"},
          {"id":"e2","kind":"NEW_KIND","occurredAt":"2025-03-07T05:02:00Z","item":null,"before":null}]})"));
    // 10:00 at +05:00 is the same moment as 05:00 in UTC, so the offset is applied and not
    // dropped.
    QCOMPARE(instantText(*h.itemsRecordedSince), "2025-03-07T05:00:00.000Z");
    QCOMPARE(h.items.size(), 2);
    const OrderOperationEvent &e1 = h.items[0];
    QCOMPARE(e1.userName, std::optional<QString>("Айгерим"));
    QCOMPARE(e1.item->title(), QStringLiteral("Латте 0,4\u00A0л"));
    QCOMPARE(e1.item->modifiers, QStringList{"Сироп"});
    QCOMPARE(e1.reason, std::optional<QString>("гость"));
    QCOMPARE(e1.comment, std::optional<QString>("у окна"));
    QCOMPARE(instantText(e1.occurredAt), "2025-03-07T05:01:00.000Z");
    const OrderOperationEvent &e2 = h.items[1];
    // A null field and a missing one read alike, as "not there".
    QVERIFY(!e2.item && !e2.before && !e2.after && !e2.details && !e2.userName);
    QVERIFY(e2.facts(stringsFor(u"ru")).isEmpty());

    QVERIFY(OrderOperationHistory::fromJson(test::jsonObject(R"({"orderNumber":1})")).items.isEmpty());

    // Each failure must name the exact place, with the index in a list, so an error in a long
    // answer can be found. The order number is required and must be a number, not text; a state
    // must be an object, so even an empty array is refused.
    const struct {
        const char *json, *key;
    } failures[] = {
        {R"({"items":[]})", "orderNumber"},
        {R"({"orderNumber":"42"})", "orderNumber"},
        {R"({"orderNumber":1,"items":[{"kind":"X","occurredAt":"2025-03-07T05:01:00Z"}]})", "items[0].id"},
        {R"({"orderNumber":1,"items":[{"id":"e","kind":"X","occurredAt":"вчера"}]})", "items[0].occurredAt"},
        {R"({"orderNumber":1,"items":[{"id":"e","kind":"X","occurredAt":"2025-03-07","item":{"name":7}}]})",
         "items[0].item.name"},
        {R"({"orderNumber":1,"items":[{"id":"e","kind":"X","occurredAt":"2025-03-07","after":[]}]})", "items[0].after"},
    };
    for (const auto &f : failures) {
        QCOMPARE(test::failedKey(OrderOperationHistory::fromJson, test::jsonObject(f.json)),
                 QString::fromLatin1(f.key));
    }
}

void TestOrderHistory::itemTitleKeepsTheSizeTogether_data() {
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("title");
    QTest::newRow("no size") << QByteArray(R"({"name":"Плов"})") << "Плов";
    // The blanks inside the size become no-break, while the one between name and size stays
    // ordinary. A narrow label can then wrap before "300 г на двоих" but not inside it.
    QTest::newRow("size joined, its blanks no-break") << QByteArray(R"({"name":"Плов","sizeLabel":"300 г на двоих"})")
                                                      << QStringLiteral("Плов 300\u00A0г\u00A0на\u00A0двоих");
    // The size is not repeated when the name already contains it.
    QTest::newRow("name holds the size") << QByteArray(R"({"name":"Плов 300 г","sizeLabel":"300 г"})") << "Плов 300 г";
    // A missing name is not an error: it reads as empty, and the joining space stays in front of
    // the size.
    QTest::newRow("no name") << QByteArray(R"({"sizeLabel":"L"})") << " L";
}

void TestOrderHistory::itemTitleKeepsTheSizeTogether() {
    QFETCH(QByteArray, item);
    QFETCH(QString, title);
    QCOMPARE(OperationItem::fromJson(test::jsonObject(item)).title(), title);
}

void TestOrderHistory::readsLoyalty() {
    // The two promotions are opposites: one applied with an amount and no reason, the other not
    // applied with a reason and no amount.
    const OrderLoyalty full = OrderLoyalty::fromJson(test::jsonObject(R"({
        "promotions":[{"name":"Счастливый час","applied":true,"amount":"150.00"},
                      {"name":"Второй кофе","applied":false,"reason":"MIN_CHECK"}],
        "promoCodes":["SALE10"],"bonusSpent":"200.00","bonusAvailable":"1200.50","bonusMax":"500"})"));
    QCOMPARE(full.promotions.size(), 2);
    QVERIFY(full.promotions[0].applied);
    // Money counts in tiyn, a hundred to the tenge, so "150.00" is 15000.
    QCOMPARE(full.promotions[0].amount, Money(15000));
    QCOMPARE(full.promotions[0].reason, std::nullopt);
    QVERIFY(!full.promotions[1].applied);
    QCOMPARE(full.promotions[1].reason, std::optional<QString>("MIN_CHECK"));
    // A promotion without an amount gives zero, while a missing reason gives no value.
    QCOMPARE(full.promotions[1].amount, Money::zero);
    QCOMPARE(full.promoCodes, QStringList{"SALE10"});
    QCOMPARE(full.bonusSpent, Money(20000));
    QCOMPARE(full.bonusAvailable, Money(120050));
    // The decimals may be left out: "500" is 50000 tiyn.
    QCOMPARE(full.bonusMax, Money(50000));

    // Spent bonuses fall back to zero, but the available and the largest allowed sums stay without
    // a value, so the till can tell "no bonuses to speak of" from a balance of zero.
    const OrderLoyalty bare = OrderLoyalty::fromJson(test::jsonObject(R"({"bonusAvailable":null})"));
    QVERIFY(bare.promotions.isEmpty() && bare.promoCodes.isEmpty());
    QCOMPARE(bare.bonusSpent, Money::zero);
    QCOMPARE(bare.bonusAvailable, std::nullopt);  // no guest: no bonuses to spend
    QCOMPARE(bare.bonusMax, std::nullopt);

    // The applied flag is required and must be a real boolean, not the text "true". The amounts
    // here have to be strings: the number 200 is refused, although the history above accepts
    // numbers.
    const struct {
        const char *json, *key;
    } failures[] = {
        {R"({"promotions":[{"name":"x"}]})", "promotions[0].applied"},
        {R"({"promotions":[{"name":"x","applied":"true"}]})", "promotions[0].applied"},
        {R"({"promotions":[{"applied":true}]})", "promotions[0].name"},
        {R"({"promoCodes":["A",1]})", "promoCodes[1]"},
        {R"({"bonusSpent":200})", "bonusSpent"},
        {R"({"bonusMax":"много"})", "bonusMax"},
    };
    for (const auto &f : failures) {
        QCOMPARE(test::failedKey(OrderLoyalty::fromJson, test::jsonObject(f.json)), QString::fromLatin1(f.key));
    }
}

// These tests touch no widgets, so a main without a GUI application is enough and they run without
// a display.
QTEST_GUILESS_MAIN(TestOrderHistory)
#include "test_order_history.moc"
