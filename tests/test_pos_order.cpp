// The order at the till against a real HTTP server on loopback: the optimistic cart and its
// coalescing sync, rollback and the explanation of stale-order errors, outside-hours retries,
// accepting (a delivery only as the server keeps its guest's phone and address), re-reading, and
// an order the till has left while an answer was on its way.

#include "tests/support/await.h"
#include "tests/support/order_desk.h"
#include "tests/support/pos_till.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/models/delivery_details.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

using namespace tolvu;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::failureOf;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {

// The code names the kind of refusal, and for BUSINESS_RULE_VIOLATED the rule inside details tells
// the cases apart. The default message serves tests in which the till replaces the server's text
// with its own.
QJsonObject error(const char *code, const QJsonObject &details = {}, const char *message = "Отказ") {
    return QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}, {"details", details}}}};
}

using test::OrderDesk;

// Carries no price: totals come from the server's copy of the order, which the desk plays.
CartLine line(const char *variant, qint64 quantity = 1) {
    CartLine out;
    out.productVariantId = QString::fromLatin1(variant);
    out.quantity = quantity;
    return out;
}

QList<qint64> quantities(const QList<CartLine> &cart) {
    QList<qint64> out;
    for (const CartLine &l : cart) out.append(l.quantity);
    return out;
}

// A till with branch r-1 open and its order desk.
struct Counter {
    // The desk is attached to the server first and the sign-in follows in the body, so the branch
    // is open by the time a test gets its Counter.
    Counter() : desk(till.core) { till.signedIn(); }
    PosController &pos() { return *till.controller; }
    // A draft o-1 with the given lines, synced; the requests so far forgotten.
    void draftWith(const QList<CartLine> &lines) {
        // Awaited one by one so that the lines do not merge into one sync. The first creates the
        // draft and each later one updates its items.
        for (const CartLine &l : lines) await(pos().order().addLine(l));
        QVERIFY(pos().order().current());
        // Lets a test count from zero: the requests that built the draft would otherwise mix with
        // those it wants to check.
        till.core.clearRequests();
    }

    // Must be declared before desk: members are built in this order and destroyed in reverse, and
    // desk is constructed from till.core.
    test::PosTill till;
    OrderDesk desk;
};

}  // namespace

// Lets FakeResponse stand as a column in the data tables. The macro has to be used outside any
// namespace and before the type goes into a QVariant.
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)

class TestPosOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLineCreatesDraft();
    void tapsDuringRequestCoalesce();
    void changeDuringQuoteIsSent();
    void failedSyncRollsBackForEveryCaller();
    void unreachableServerRollsBack();
    void lineEdits_data();
    void lineEdits();
    void staleIndexChangesNothing();
    void staleErrorsExplained_data();
    void staleErrorsExplained();
    void outsideHours_data();
    void outsideHours();
    void acceptRules();
    void priceChangedResyncs();
    void sendCurrentStartsANewOrder();
    void deliveryHoldsOnTheServersCopy_data();
    void deliveryHoldsOnTheServersCopy();
    void rereads();
    void placedOrderAdd();
    void answerForLeftOrderIsDropped();
};

void TestPosOrder::firstLineCreatesDraft() {
    Counter c;
    QSignalSpy changed(&c.pos(), &PosController::changed);
    // The coroutine runs at the call up to its first wait, which is why the cart can be checked
    // before the task is awaited.
    QCoro::Task<void> added = c.pos().order().addLine(line("v-1", 2));
    // shown before the server has it
    QCOMPARE(quantities(c.pos().order().cart()), (QList<qint64>{2}));
    QVERIFY(!changed.isEmpty());
    // The sync starts a little later than the change to the cart, so the test waits for it instead
    // of reading the flag once.
    QTRY_VERIFY(c.pos().order().syncing());
    await(std::move(added));

    const QList<RecordedRequest> posts = c.till.core.requestsTo("POST", at("/orders"));
    QCOMPARE(posts.size(), 1);
    // Compared as bytes, which also fixes the order of the keys. The order type was never set, so
    // a new order goes out as PICKUP.
    QCOMPARE(posts[0].body, QByteArray(R"({"restaurantId":"r-1","source":"POS","orderType":"PICKUP","items":)"
                                       R"([{"productVariantId":"v-1","quantity":2}]})"));
    // The creating request already carries the lines, so no update of the items may follow it.
    QVERIFY(c.till.core.requestsTo("PUT", at("/orders/o-1/items")).isEmpty());
    QCOMPARE(c.pos().order().current()->id, QStringLiteral("o-1"));
    QVERIFY(!c.pos().order().syncing());
    // The ready time is in place once addLine has finished: its task also covers the quote that
    // follows the save.
    QCOMPARE(c.pos().order().ertAt(), QDateTime::fromString("2026-12-21T10:25:00Z", Qt::ISODate).toLocalTime());
}

void TestPosOrder::tapsDuringRequestCoalesce() {
    Counter c;
    c.draftWith({line("v-1")});
    // Set only after the draft exists, so the delay holds back the update under test and nothing
    // before it.
    c.desk.putDelayMs = 150;
    QCoro::Task<void> first = c.pos().order().changeQuantity(0, 1);
    // Makes sure the request with quantity 2 has left. Without the wait the taps below could still
    // join it, and one request would carry everything.
    QTRY_COMPARE(c.till.core.requestsTo("PUT", at("/orders/o-1/items")).size(), 1);
    std::vector<QCoro::Task<void>> taps;
    for (int i = 0; i < 3; ++i) taps.push_back(c.pos().order().changeQuantity(0, 1));
    // From 2, three taps of one give 5 in the cart at once, while the server is still busy with 2.
    QCOMPARE(quantities(c.pos().order().cart()), (QList<qint64>{5}));
    await(std::move(first));
    for (QCoro::Task<void> &tap : taps) await(std::move(tap));
    // one request in flight and exactly one more, carrying all three taps
    QCOMPARE(c.desk.putQuantities(), (QList<QList<qint64>>{{2}, {5}}));
    QCOMPARE(c.pos().order().current()->items.first().quantity, 5);
}

void TestPosOrder::changeDuringQuoteIsSent() {
    Counter c;
    c.desk.ertDelayMs = 150;
    QCoro::Task<void> added = c.pos().order().addLine(line("v-1"));
    // The quote is asked for only once the draft is saved. Seeing it means that the creation is
    // over and the sync is in its last step, which is where the tap has to land.
    QTRY_COMPARE(c.till.core.requestsTo("GET", at("/orders/o-1/ert")).size(), 1);
    QCoro::Task<void> tap = c.pos().order().changeQuantity(0, 2);
    await(std::move(added));
    await(std::move(tap));
    // The quantity goes from 1 to 3 and needs an update of its own. A sync that looked for new
    // changes only before the quote would leave the server at 1.
    QCOMPARE(c.desk.putQuantities(), (QList<QList<qint64>>{{3}}));
    QCOMPARE(c.pos().order().current()->items.first().quantity, 3);
    // The first quote belonged to quantity 1, so the changed cart is quoted again.
    QCOMPARE(c.till.core.requestsTo("GET", at("/orders/o-1/ert")).size(), 2);
}

void TestPosOrder::failedSyncRollsBackForEveryCaller() {
    Counter c;
    c.draftWith({line("v-1"), line("v-2")});
    FakeResponse refused = FakeResponse::json(error("VALIDATION_FAILED", {}, "Позиция недоступна"), 422);
    // Holds the refusal back, so that the next two changes pile up behind a request already bound
    // to fail.
    refused.headDelayMs = 100;
    c.desk.failPut = refused;
    QCoro::Task<void> first = c.pos().order().changeQuantity(0, 1);
    QTRY_COMPARE(c.till.core.requestsTo("PUT", at("/orders/o-1/items")).size(), 1);
    QCoro::Task<void> second = c.pos().order().removeLine(1);
    QCoro::Task<void> third = c.pos().order().addLine(line("v-3"));
    // v-1 stands at 2, v-2 is gone and v-3 has come in with 1. The rollback has to undo all three
    // changes, including the two that were never sent.
    QCOMPARE(quantities(c.pos().order().cart()), (QList<qint64>{2, 1}));
    // Pointers, because a task can be moved but not copied and so cannot be put into an
    // initializer list by value.
    for (QCoro::Task<void> *task : {&first, &second, &third}) {
        // The two later callers get the same refusal as the first: their changes are thrown away
        // with it, and each of them has to learn that.
        const auto failure = failureOf<ApiException>(std::move(*task));
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("Позиция недоступна"));
    }
    // back to the lines the server last accepted; nothing of the burst stays
    QCOMPARE(c.pos().order().cart().size(), 2);
    // The quantities alone cannot tell v-2 from v-3, since both stand at 1; the variant shows that
    // the removed line is back.
    QCOMPARE(c.pos().order().cart()[1].productVariantId, QStringLiteral("v-2"));
    QCOMPARE(quantities(c.pos().order().cart()), (QList<qint64>{1, 1}));
    // The waiting changes are not sent after the failure, because they were built on a cart that
    // no longer exists.
    QCOMPARE(c.till.core.requestsTo("PUT", at("/orders/o-1/items")).size(), 1);
    QVERIFY(!c.pos().order().syncing());

    // the queue goes on: the next change is sent
    c.desk.failPut.reset();
    await(c.pos().order().changeQuantity(1, 1));
    QCOMPARE(c.desk.putQuantities().last(), (QList<qint64>{1, 2}));
}

void TestPosOrder::unreachableServerRollsBack() {
    Counter c;
    // Points the client at a loopback port where nothing is expected to listen, so no HTTP answer
    // comes at all. This has to surface as OfflineException and not as ApiException, which stands
    // for a server's refusal.
    c.till.client->setServerUrl(QStringLiteral("http://127.0.0.1:1/api/v1"));
    QCoro::Task<void> added = c.pos().order().addLine(line("v-1"));
    QCOMPARE(c.pos().order().cart().size(), 1);
    QVERIFY(failureOf<OfflineException>(std::move(added)));
    // There was no accepted state to return to, so the rollback ends with an empty cart and no
    // order.
    QVERIFY(c.pos().order().cart().isEmpty());
    QVERIFY(!c.pos().order().current());
}

void TestPosOrder::lineEdits_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<qint64>("quantity");
    // Quantities are held between 1 and 999: 1 - 1 = 0 is raised to 1, and 998 + 5 = 1003 is cut
    // to 999. The qint64 casts are needed because a value in a row must have exactly the type of
    // its column.
    QTest::newRow("never below one") << qint64(1) << -1 << qint64(1);
    QTest::newRow("never above 999") << qint64(998) << 5 << qint64(999);
    QTest::newRow("down") << qint64(5) << -3 << qint64(2);
}

void TestPosOrder::lineEdits() {
    QFETCH(qint64, start);
    QFETCH(int, delta);
    QFETCH(qint64, quantity);
    Counter c;
    c.draftWith({line("v-1", start), line("v-2")});
    await(c.pos().order().changeQuantity(0, delta));
    QCOMPARE(c.pos().order().cart()[0].quantity, quantity);
    // The update carries the whole cart, so the untouched second line is sent as well.
    QCOMPARE(c.desk.putQuantities().last(), (QList<qint64>{quantity, 1}));

    // a removal undone puts the line back; an index past the end appends
    const CartLine removed = c.pos().order().cart()[0];
    await(c.pos().order().removeLine(0));
    await(c.pos().order().restoreLine(0, removed));
    await(c.pos().order().restoreLine(40, line("v-9")));
    QCOMPARE(c.pos().order().cart().size(), 3);
    QCOMPARE(c.pos().order().cart()[0].productVariantId, QStringLiteral("v-1"));
    // Index 40 in a cart of two lines puts the new one last, at index 2.
    QCOMPARE(c.pos().order().cart()[2].productVariantId, QStringLiteral("v-9"));
}

void TestPosOrder::staleIndexChangesNothing() {
    Counter c;
    c.draftWith({line("v-1")});
    const qsizetype requests = c.till.core.requests().size();
    // With one line only index 0 exists, so 1 and -1 test both sides of the range. Each fails with
    // StateError before the cart or the queue is touched.
    QVERIFY(failureOf<StateError>(c.pos().order().removeLine(1)));
    QVERIFY(failureOf<StateError>(c.pos().order().changeQuantity(-1, 1)));
    QCOMPARE(c.pos().order().cart().size(), 1);
    // nothing pending was left behind: the next change is the only one sent
    QCOMPARE(c.till.core.requests().size(), requests);
    await(c.pos().order().changeQuantity(0, 1));
    QCOMPARE(c.desk.putQuantities(), (QList<QList<qint64>>{{2}}));
}

// The refusal only sets off a new read of the order. What the cashier is told, and whether the
// order stays, follows from the status read back: a draft stays, one that was sent or cancelled
// leaves. If the read fails the order stays too, since nothing certain is known about it.
void TestPosOrder::staleErrorsExplained_data() {
    QTest::addColumn<FakeResponse>("refusal");
    QTest::addColumn<QString>("rereadStatus");  // empty: the re-read fails
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stays");
    const QString title = QStringLiteral("Заказ №\u00a07");
    QTest::newRow("conflict, still a draft")
        << FakeResponse::json(error("VERSION_CONFLICT"), 409) << "DRAFT"
        << title + " изменили на другом устройстве: на экране его свежая версия, повторите действие" << true;
    QTest::newRow("frozen, gone to the kitchen")
        << FakeResponse::json(error("BUSINESS_RULE_VIOLATED", {{"rule", "ORDER_FROZEN"}}), 422) << "SENT_TO_PRODUCTION"
        << title +
               " уже ушёл на кухню (сейчас: на кухне). Он в «Заказах смены», на экране новый заказ. "
               "Менять его здесь нельзя"
        << false;
    QTest::newRow("invalid transition, cancelled")
        << FakeResponse::json(error("INVALID_TRANSITION"), 422) << "CANCELLED"
        << title + " отменён. На экране новый заказ. Менять его здесь нельзя" << false;
    QTest::newRow("in production, re-read fails")
        << FakeResponse::json(error("BUSINESS_RULE_VIOLATED", {{"rule", "ORDER_IN_PRODUCTION"}}), 422) << ""
        << title + " изменился, а свежую версию получить не удалось: проверьте связь и повторите" << true;
}

void TestPosOrder::staleErrorsExplained() {
    QFETCH(FakeResponse, refusal);
    QFETCH(QString, rereadStatus);
    QFETCH(QString, message);
    QFETCH(bool, stays);
    Counter c;
    c.draftWith({line("v-1")});
    c.desk.failPut = refusal;
    if (rereadStatus.isEmpty()) {
        // An object with none of an order's fields cannot be read as one, which makes the new read
        // fail although the server answers it.
        c.desk.reread = QJsonObject{{"broken", true}};
    } else {
        // The bytes from toLatin1() live until the end of this statement, long enough for the call
        // that takes the pointer.
        c.desk.reread = c.desk.changed(rereadStatus.toLatin1().constData());
    }
    const auto failure = failureOf<ApiException>(c.pos().order().changeQuantity(0, 1));
    QVERIFY(failure);
    QCOMPARE(failure->message(), message);
    // The text is rewritten but the status code of the refusal is kept, so callers can still act
    // on it.
    QCOMPARE(failure->statusCode(), refusal.status);
    // One refusal leads to one new read, even when that read fails.
    QCOMPARE(c.till.core.requestsTo("GET", at("/orders/o-1")).size(), 1);
    QCOMPARE(bool(c.pos().order().current()), stays);
    if (stays) {
        // the cart keeps its lines after the rollback
        QCOMPARE(quantities(c.pos().order().cart()), (QList<qint64>{1}));
        // changed() raises the version by one unless told otherwise, so 2 shows that the fresh
        // copy took the place of version 1.
        if (!rereadStatus.isEmpty()) QCOMPARE(c.pos().order().current()->version, 2);
    } else {
        QVERIFY(c.pos().order().cart().isEmpty());
        // The explanation travels in the exception here. A notice as well would tell the cashier
        // the same thing twice.
        QVERIFY(!c.pos().notice());
    }
}

void TestPosOrder::outsideHours_data() {
    QTest::addColumn<bool>("canOverride");
    QTest::addColumn<bool>("hook");
    QTest::addColumn<QString>("answer");  // empty: the cashier cancels
    QTest::addColumn<int>("posts");
    QTest::addColumn<bool>("created");
    QTest::newRow("no override") << false << true << "Банкет" << 1 << false;
    QTest::newRow("no hook") << true << false << "" << 1 << false;
    QTest::newRow("cashier cancels") << true << true << "" << 1 << false;
    // The only row with a second request: the server must allow the override, the hook must be set
    // and a reason must be given.
    QTest::newRow("reason given") << true << true << "Банкет" << 2 << true;
}

void TestPosOrder::outsideHours() {
    QFETCH(bool, canOverride);
    QFETCH(bool, hook);
    QFETCH(QString, answer);
    QFETCH(int, posts);
    QFETCH(bool, created);
    Counter c;
    // The refusal stays in force until the hook clears it. In the rows where the hook is not
    // called, a repeated attempt would be refused as well.
    c.desk.failCreate = FakeResponse::json(
        error("BUSINESS_RULE_VIOLATED", {{"rule", "RESTAURANT_CLOSED"}, {"canOverride", canOverride}},
              "Ресторан закрыт до 10:00"),
        422);
    QStringList asked;
    if (hook) {
        // The lambda captures by reference and is kept by the controller, so asked, answer and c
        // must outlive the call; here they are locals of the test that awaits it. The message is
        // taken by value and therefore lives in the coroutine's own frame.
        c.pos().order().askOutsideHoursReason = [&](QString message) -> QCoro::Task<std::optional<QString>> {
            asked.append(message);
            // the second attempt goes through
            c.desk.failCreate.reset();
            if (answer.isEmpty()) co_return std::nullopt;
            co_return QString(answer);
        };
    }
    QCoro::Task<void> added = c.pos().order().addLine(line("v-1"));
    if (created) {
        await(std::move(added));
        QCOMPARE(c.pos().order().current()->id, QStringLiteral("o-1"));
    } else {
        const auto failure = failureOf<ApiException>(std::move(added));
        QVERIFY(failure);
        // When nothing comes of the question, the caller gets the server's first refusal
        // unchanged, not an error about the cancelled question.
        QCOMPARE(failure->message(), QStringLiteral("Ресторан закрыт до 10:00"));
        QVERIFY(c.pos().order().cart().isEmpty());
    }
    const QList<QJsonObject> bodies = c.desk.bodies("POST", "/orders");
    QCOMPARE(bodies.size(), posts);
    // The cashier is asked only if the server allows an override; a hook alone is not enough.
    QCOMPARE(asked.size(), hook && canOverride ? 1 : 0);
    if (!asked.isEmpty()) QCOMPARE(asked[0], QStringLiteral("Ресторан закрыт до 10:00"));
    // The first attempt never carries a reason, since it is not yet known that one is needed.
    QVERIFY(!bodies[0].contains("outsideHoursReason"));
    if (posts == 2) QCOMPARE(bodies[1].value("outsideHoursReason").toString(), answer);
}

void TestPosOrder::acceptRules() {
    Counter c;
    const qsizetype requests = c.till.core.requests().size();
    // An empty cart is refused by the till itself, in the same form as a refusal from the server:
    // status 422 with BUSINESS_RULE_VIOLATED. Callers need one way of handling both.
    auto empty = failureOf<ApiException>(c.pos().order().acceptCurrent());
    QVERIFY(empty);
    QCOMPARE(empty->statusCode(), 422);
    QCOMPARE(empty->code(), QStringLiteral("BUSINESS_RULE_VIOLATED"));
    QCOMPARE(empty->message(), QStringLiteral("Добавьте позиции в заказ"));
    QCOMPARE(c.till.core.requests().size(), requests);

    c.draftWith({line("v-1")});
    c.desk.order["status"] = "ACCEPTED";
    // A handler builds its answer at each request, so it gives back the desk's order as it stands
    // then.
    c.till.core.onHandler("POST", at("/orders/o-1/accept"),
                          [&](const RecordedRequest &) { return FakeResponse::json(c.desk.order); });
    QSignalSpy changed(&c.pos(), &PosController::changed);
    const Order accepted = await(c.pos().order().acceptCurrent());
    QCOMPARE(accepted.status, QStringLiteral("ACCEPTED"));
    QCOMPARE(c.pos().order().current()->status, QStringLiteral("ACCEPTED"));
    QVERIFY(!c.pos().busy());
    QVERIFY(changed.size() >= 2);  // raised and lowered

    // already placed: no second request
    await(c.pos().order().acceptCurrent());
    QCOMPARE(c.till.core.requestsTo("POST", at("/orders/o-1/accept")).size(), 1);
    QCOMPARE(c.till.core.requestsTo("POST", at("/orders/o-1/accept")).first().body, QByteArray("{}"));
}

void TestPosOrder::priceChangedResyncs() {
    Counter c;
    c.draftWith({line("v-1", 2)});
    c.till.core.on("POST", at("/orders/o-1/accept"),
                   FakeResponse::json(error("BUSINESS_RULE_VIOLATED", {{"rule", "PRICE_CHANGED"}}), 422));
    // Takes effect with the next answer from the desk, so the draft still holds the old total when
    // the acceptance is tried.
    c.desk.price = 1750;
    const auto failure = failureOf<ApiException>(c.pos().order().acceptCurrent());
    QVERIFY(failure);
    // The same lines are sent again although the cart did not change: the update is what makes the
    // server price them anew.
    QCOMPARE(c.desk.putQuantities(), (QList<QList<qint64>>{{2}}));
    // Two pieces at 1750 make 3500.00. The order is not accepted at that total without asking: the
    // call still fails, so the cashier can confirm the new sum.
    QCOMPARE(c.pos().order().current()->total, Money::parse("3500.00"));
    QCOMPARE(failure->message(), "Цены изменились, корзина пересчитана: проверьте итог " +
                                     Money::parse("3500.00").format() + " и подтвердите снова");
    // The rule survives the change of text, so callers can still recognise the case.
    QCOMPARE(failure->details().value("rule").toString(), QStringLiteral("PRICE_CHANGED"));
}

void TestPosOrder::sendCurrentStartsANewOrder() {
    Counter c;
    c.draftWith({line("v-1")});
    c.till.core.on("GET", at("/orders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    // Changes the desk's own order, so that later answers built from it are accepted as well.
    c.till.core.onHandler("POST", at("/orders/o-1/accept"), [&](const RecordedRequest &) {
        c.desk.order["status"] = "ACCEPTED";
        return FakeResponse::json(c.desk.order);
    });
    // the kitchen refuses first: the order stays at the till
    c.till.core.on(
        "POST", at("/orders/o-1/send-to-production"),
        FakeResponse::json(error("BUSINESS_RULE_VIOLATED", {{"rule", "PAYMENT_REQUIRED"}}, "Сначала оплата"), 422));
    const auto refused = failureOf<ApiException>(c.pos().order().sendCurrent());
    QVERIFY(refused);
    QCOMPARE(refused->message(), QStringLiteral("Сначала оплата"));
    // sendCurrent accepts first and sends second. The acceptance stands when the sending is
    // refused, so a repeat has only the second step left.
    QCOMPARE(c.pos().order().current()->status, QStringLiteral("ACCEPTED"));
    QCOMPARE(c.pos().order().cart().size(), 1);

    // Removes the scripted refusal and the acceptance handler, but not the record of past
    // requests, which the count of acceptances below relies on.
    c.till.core.clearScript();
    // Built from the desk's accepted order with a higher version, so the till does not ignore it
    // as an older copy.
    QJsonObject sent = c.desk.changed("SENT_TO_PRODUCTION");
    c.till.core.on("POST", at("/orders/o-1/send-to-production"), FakeResponse::json(sent));
    const QJsonObject parked{{"id", "o-5"},
                             {"number", 5},
                             {"status", "DRAFT"},
                             {"orderType", "PICKUP"},
                             {"total", "0.00"},
                             {"paymentStatus", "UNPAID"},
                             {"createdAt", "2026-12-21T09:00:00Z"}};
    c.till.core.on("GET", at("/orders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{parked}}}));
    const Order answer = await(c.pos().order().sendCurrent());
    QCOMPARE(answer.status, QStringLiteral("SENT_TO_PRODUCTION"));
    QVERIFY(!c.pos().order().current());
    QVERIFY(c.pos().order().cart().isEmpty());
    // the cashier still sees what became of the send
    const Strings &texts = c.pos().strings();
    QCOMPARE(c.pos().notice(), texts.sentLeft(PlacedOrdersArea::sentText(answer, texts)));
    // accepted once; the second send found it placed already
    QCOMPARE(c.till.core.requestsTo("POST", at("/orders/o-1/accept")).size(), 1);
    // The parked list is read in the background after the send, and sendCurrent does not wait for
    // it; hence the retry.
    QTRY_COMPARE(c.till.core.requestsTo("GET", at("/orders")).size(), 1);
    // the parked list read after it is taken before the till goes
    QTRY_COMPARE(c.pos().drafts().parked().size(), 1);
}

void TestPosOrder::deliveryHoldsOnTheServersCopy_data() {
    QTest::addColumn<QStringList>("saved");     // what the server's answer to the delivery save keeps
    QTest::addColumn<QStringList>("accepted");  // what its answer to the acceptance keeps
    QTest::addColumn<bool>("toKitchen");
    const QStringList both{"customer", "deliveryAddress"};
    QTest::newRow("kept") << both << both << true;
    // What was lost at saving is noticed before the acceptance, so neither request goes out,
    // although the acceptance would have given both fields back.
    QTest::newRow("the address dropped at saving") << QStringList{"customer"} << both << false;
    QTest::newRow("the phone dropped at saving") << QStringList{"deliveryAddress"} << both << false;
    // The acceptance itself loses the address, so the rule is checked again on its answer, before
    // the order goes to the kitchen.
    QTest::newRow("the address dropped at acceptance") << both << QStringList{"customer"} << false;
}

// The cart's rule holds on the order as the server gave it back, not as the cashier typed it: a
// 200 that lost the address sends nothing to the kitchen.
void TestPosOrder::deliveryHoldsOnTheServersCopy() {
    QFETCH(QStringList, saved);
    QFETCH(QStringList, accepted);
    QFETCH(bool, toKitchen);
    Counter c;
    // Set before the first line, so the draft is a delivery from the start.
    await(c.pos().order().setOrderType(QStringLiteral("DELIVERY")));
    c.draftWith({line("v-1")});
    const QJsonObject given{{"customer", QJsonObject{{"phone", "+77070001122"}}},
                            {"deliveryAddress", QJsonObject{{"text", "пр. Абая, 52"}}}};
    // Returns the desk's order with only the listed fields, as a server would that answers 200 but
    // has dropped something. The data is captured by value and the counter by reference, so each
    // call works from the order as it stands at that moment.
    const auto keeping = [&c, given](const QStringList &kept) {
        QJsonObject order = c.desk.order;
        // The version goes up with each save: the till ignores a copy older than its own, and the
        // missing field would then go unnoticed.
        order["version"] = order.value("version").toInt() + 1;
        for (const QString &key : {QStringLiteral("customer"), QStringLiteral("deliveryAddress")})
            if (kept.contains(key)) order[key] = given.value(key);
            else order.remove(key);
        return order;
    };
    c.till.core.onHandler("PATCH", at("/orders/o-1"), [&](const RecordedRequest &) {
        c.desk.order = keeping(saved);
        return c.desk.answer();
    });
    c.till.core.onHandler("POST", at("/orders/o-1/accept"), [&](const RecordedRequest &) {
        c.desk.order = keeping(accepted);
        c.desk.order["status"] = "ACCEPTED";
        return c.desk.answer();
    });
    // Fixed now, before the save and the acceptance raise the version by one each. The step of 2
    // makes this answer as new as the accepted order, and an equal version is taken.
    c.till.core.on("POST", at("/orders/o-1/send-to-production"), FakeResponse::json(c.desk.changed("SENT_TO_PRODUCTION", 2)));
    c.till.core.on("GET", at("/orders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));

    DeliveryDetails details;
    details.phone = QStringLiteral("+77070001122");
    details.street = QStringLiteral("пр. Абая");
    details.house = QStringLiteral("52");
    // Succeeds even if the answer has lost a field. The loss is reported only when the order is to
    // be sent.
    await(c.pos().order().setDelivery(details));
    // Both fields kept at saving means that the first check passes and the acceptance is
    // requested.
    const bool acceptedAsked = saved.size() == 2;
    if (toKitchen) {
        QCOMPARE(await(c.pos().order().sendCurrent()).status, QStringLiteral("SENT_TO_PRODUCTION"));
    } else {
        // UserTextError and not ApiException: the server refused nothing, the till stops by its
        // own rule.
        const auto refused = failureOf<UserTextError>(c.pos().order().sendCurrent());
        QVERIFY(refused);
        QCOMPARE(refused->message(), c.pos().strings().deliveryNeedsDetails());
        QVERIFY(c.pos().order().current());  // the order stays at the till to be put right
        QVERIFY(!c.pos().busy());
    }
    QCOMPARE(c.till.core.requestsTo("POST", at("/orders/o-1/accept")).size(), acceptedAsked ? 1 : 0);
    QCOMPARE(c.till.core.requestsTo("POST", at("/orders/o-1/send-to-production")).size(), toKitchen ? 1 : 0);
}

void TestPosOrder::rereads() {
    Counter c;
    c.draftWith({line("v-1")});
    // a draft is left alone unless asked for
    await(c.pos().order().syncCurrent());
    QVERIFY(c.till.core.requestsTo("GET", at("/orders/o-1")).isEmpty());

    // an older copy is ignored, an equal version is taken
    c.desk.reread = c.desk.changed("DRAFT", -1);
    c.desk.reread->insert("comment", "старый");
    await(c.pos().order().syncCurrent(true));
    QCOMPARE(c.till.core.requestsTo("GET", at("/orders/o-1")).size(), 1);
    QVERIFY(!c.pos().order().current()->comment);
    // The same version with other contents: it counts as current and replaces what the till holds.
    c.desk.reread = c.desk.changed("DRAFT", 0);
    c.desk.reread->insert("comment", "без лука");
    const Order fresh = await(c.pos().order().refreshCurrent());
    QCOMPARE(fresh.comment, QStringLiteral("без лука"));
    QCOMPARE(c.pos().order().current()->comment, QStringLiteral("без лука"));

    // a placed order re-read as sent to the kitchen leaves the till with a notice
    c.desk.order["status"] = "ACCEPTED";
    c.desk.reread = c.desk.order;
    // The till still holds a draft, so the read has to be forced to learn of the acceptance.
    await(c.pos().order().syncCurrent(true));
    QCOMPARE(c.pos().order().current()->status, QStringLiteral("ACCEPTED"));
    c.desk.reread = c.desk.changed("SENT_TO_PRODUCTION");
    // The order is placed now, so the plain call is enough to ask the server.
    await(c.pos().order().syncCurrent());
    QVERIFY(!c.pos().order().current());
    QVERIFY(c.pos().order().cart().isEmpty());
    // No caller's action failed here, so there is no exception to carry the text and it is left as
    // a notice.
    QCOMPARE(c.pos().takeNotice(),
             QStringLiteral("Заказ №\u00a07 уже ушёл на кухню (сейчас: на кухне). Он в «Заказах смены», на экране "
                            "новый заказ"));

    // no order: refreshCurrent fails plainly
    const auto none = failureOf<StateError>(c.pos().order().refreshCurrent());
    QVERIFY(none);
    QCOMPARE(none->message(), QStringLiteral("Нет текущего заказа"));
}

void TestPosOrder::placedOrderAdd() {
    Counter c;
    c.draftWith({line("v-1")});
    c.desk.order["status"] = "SCHEDULED";
    c.desk.reread = c.desk.order;
    // Brings the till from its draft to the scheduled order that the desk now holds.
    await(c.pos().order().syncCurrent(true));
    // A placed order takes new lines through a POST of their own and not through the update that
    // replaces the items of a draft.
    c.till.core.on("POST", at("/orders/o-1/items"),
                   FakeResponse::json(error("BUSINESS_RULE_VIOLATED", {{"rule", "PREORDER_NOT_ACHIEVABLE"}}), 422));
    const auto late = failureOf<ApiException>(c.pos().order().addLine(line("v-2")));
    QVERIFY(late);
    QCOMPARE(late->message(), QStringLiteral("С этой позицией кухня не успеет к времени предзаказа: оформите отдельный "
                                             "заказ или перенесите время в «Заказах смены»"));
    // The refused line is not left in the cart, which still shows what the server has.
    QCOMPARE(c.pos().order().cart().size(), 1);
    QVERIFY(!c.pos().busy());

    QJsonObject taken = c.desk.changed("SCHEDULED");
    c.till.core.clearScript();
    c.till.core.on("POST", at("/orders/o-1/items"), FakeResponse::json(taken));
    await(c.pos().order().addLine(line("v-2")));
    QCOMPARE(c.pos().order().cart().size(), 2);
    QCOMPARE(c.pos().order().current()->version, taken.value("version").toInteger());
    // last(), because the refused attempt is still on record: clearing the script does not clear
    // the requests.
    const RecordedRequest sent = c.till.core.requestsTo("POST", at("/orders/o-1/items")).last();
    // Only the new line is sent, not the whole cart as with a draft.
    QCOMPARE(sent.json().value("items").toArray().size(), 1);
    // The version the till held before the answer, in quotes as HTTP entity tags are written.
    // desk.order still has it, because taken is a separate copy with a higher one.
    QCOMPARE(sent.header("If-Match"), '"' + QByteArray::number(c.desk.order.value("version").toInt()) + '"');
}

void TestPosOrder::answerForLeftOrderIsDropped() {
    Counter c;
    c.draftWith({line("v-1")});
    c.desk.putDelayMs = 150;
    QCoro::Task<void> tap = c.pos().order().changeQuantity(0, 1);
    // The update must be on its way before the till leaves the order; otherwise there would be no
    // late answer to drop.
    QTRY_COMPARE(c.till.core.requestsTo("PUT", at("/orders/o-1/items")).size(), 1);
    c.pos().drafts().newOrder();
    QVERIFY(!c.pos().order().current());
    // The task ends without an error although its order is gone: the save itself went through, and
    // only its answer is of no more use to the till.
    await(std::move(tap));
    // the late answer does not bring the old order back
    QVERIFY(!c.pos().order().current());
    QVERIFY(c.pos().order().cart().isEmpty());
    // The flag belongs to the sync and not to the order, so it has to fall even when the answer is
    // dropped.
    QVERIFY(!c.pos().order().syncing());
}

QTEST_GUILESS_MAIN(TestPosOrder)
#include "test_pos_order.moc"
