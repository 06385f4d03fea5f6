// Parked drafts against a real HTTP server on loopback: what counts as an empty draft, the
// parked list, resuming and discarding drafts, and leaving the order section.

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "till/core/exceptions.h"

#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace tolvu;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {

// A draft order as the server sends it. Fields in extra win over the defaults, so {"status":
// "NEW"} turns it into an order that is no longer a draft. Without extra it has no lines, guest or
// address, which is what the till counts as empty.
QJsonObject draft(const char *id, int number, const QJsonObject &extra = {}) {
    const QJsonObject order =
        test::orderJson(id, number, "DRAFT", 3, {{"orderType", "DINE_IN"}, {"createdAt", "2026-12-21T09:00:00Z"}});
    return test::merged(order, extra);
}

// One order line whose ids derive from the variant: "v-1" gives line id "i-v-1". The modifier and
// comment are the same for each line, and resume() looks for both in the cart. The prices stay at
// 1000.00 whatever the quantity, so they are no use for checking sums.
QJsonObject item(const char *variant, int quantity) {
    return QJsonObject{{"id", QStringLiteral("i-%1").arg(variant)},
                       {"productVariantId", variant},
                       {"name", "Плов"},
                       {"quantity", quantity},
                       {"unitPrice", "1000.00"},
                       {"lineTotal", "1000.00"},
                       {"modifiers", QJsonArray{QJsonObject{{"modifierId", "m-1"}, {"name", "Без лука"}}}},
                       {"comment", "острый"}};
}

// A row of the order list, shorter than the full order of draft(). The tests vary only what the
// parked list is filtered and sorted by: id, creation time and status.
QJsonObject row(const char *id, const char *createdAt, const char *status = "DRAFT") {
    return QJsonObject{{"id", id},
                       {"number", 1},
                       {"status", status},
                       {"orderType", "PICKUP"},
                       {"total", "0.00"},
                       {"paymentStatus", "UNPAID"},
                       {"createdAt", createdAt}};
}

// A till with branch r-1 open; the server keeps drafts to resume and a parked list.
struct Counter {
    // Sets the answers most tests share: an empty order list, an empty object for a POST under
    // /orders/, which lets a discard succeed, and a time for d-1. Tests script their own answers
    // on top where these don't fit.
    Counter() {
        till.signedIn();
        till.core.on("GET", at("/orders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        till.core.onPrefix("POST", at("/orders/"), FakeResponse::json(QJsonObject{}));
        till.core.on("GET", at("/orders/d-1/ert"), FakeResponse::json(QJsonObject{{"ertAt", "2026-12-21T10:25:00Z"}}));
    }
    PosController &pos() { return *till.controller; }
    // The draft made the order at the till, as resuming it does.
    Order atTill(const QJsonObject &order) {
        const QString id = order.value("id").toString();
        till.core.on("POST", at("/orders/" + id + "/resume"), FakeResponse::json(order));
        const Order resumed = await(pos().drafts().resumeDraft(id));
        till.core.clearRequests();
        pos().takeNotice();
        return resumed;
    }
    // Discard requests the server has received for this draft since the log was last cleared,
    // whatever it answered.
    QList<RecordedRequest> discards(const char *id) const {
        return till.core.requestsTo("POST", at(QStringLiteral("/orders/%1/discard-draft").arg(id)));
    }
    // Ids in the order the controller lists them, so comparing them checks sorting too. It goes
    // through till.controller because pos() is not const.
    QStringList parkedIds() const {
        QStringList out;
        for (const OrderSummary &s : till.controller->drafts().parked()) out.append(s.id);
        return out;
    }

    test::PosTill till;
};

}  // namespace

// Qt Test finds the private slots through the meta-object and runs each in turn; a slot with a
// matching _data slot runs once per row. Each test builds its own Counter, so no order, script or
// request log carries over from one to the next.
class TestPosDrafts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newOrderDropsOnlyEmptyDrafts_data();
    void newOrderDropsOnlyEmptyDrafts();
    void failedDiscardStillReloads();
    void parkedList();
    void olderReadAnsweredLateIsIgnored();
    void resume_data();
    void resume();
    void resumeDropsTheEmptyDraftAtTheTill();
    void aggregatorDraftSellsFromItsMenu();
    void deleteDraft();
    void leaveOrderScreen();
};

// Each row adds one thing to a bare draft. A comment alone leaves it empty, while a guest, an
// address, an aggregator number or a line makes it worth keeping. The NEW row has no content
// either, but it is not a draft and so must not be discarded.
void TestPosDrafts::newOrderDropsOnlyEmptyDrafts_data() {
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<bool>("empty");
    QTest::newRow("only a comment") << QJsonObject{{"comment", "у окна"}} << true;
    QTest::newRow("guest phone") << QJsonObject{{"customer", QJsonObject{{"id", "g-1"}, {"phone", "+77010000000"}}}}
                                 << false;
    QTest::newRow("address") << QJsonObject{{"deliveryAddress", QJsonObject{{"text", "Абая 10"}}}} << false;
    QTest::newRow("aggregator number") << QJsonObject{{"aggregatorManual", true},
                                                      {"aggregator", "GLOVO"},
                                                      {"aggregatorOrderNo", "A-5"}}
                                       << false;
    QTest::newRow("a line") << QJsonObject{{"items", QJsonArray{item("v-1", 1)}}} << false;
    QTest::newRow("status NEW") << QJsonObject{{"status", "NEW"}} << false;
}

void TestPosDrafts::newOrderDropsOnlyEmptyDrafts() {
    QFETCH(QJsonObject, extra);
    QFETCH(bool, empty);
    Counter c;
    c.atTill(draft("d-1", 12, extra));
    // The list names d-1 even in the row where it is discarded. Seeing it parked afterwards shows
    // that the till took in the fresh answer and no longer hides d-1 as the order it holds.
    c.till.core.on("GET", at("/orders"),
                   FakeResponse::json(QJsonObject{{"items", QJsonArray{row("d-1", "2026-12-21T09:00:00Z")}}}));
    // Not awaited: the discard and the reload go on in the background, hence the waiting checks
    // further down.
    c.pos().drafts().newOrder();
    // forgotten at once, before any answer
    QVERIFY(!c.pos().order().current());
    QVERIFY(c.pos().order().cart().isEmpty());
    QTRY_COMPARE(c.till.core.requestsTo("GET", at("/orders")).size(), 1);
    // The request is logged before its answer has been taken in, so the list needs a wait of its
    // own.
    QTRY_COMPARE(c.parkedIds(), QStringList{"d-1"});
    // Counted only once the reload has been seen. Checked right after newOrder(), a count of zero
    // would prove nothing, as a discard might still be on its way.
    QCOMPARE(c.discards("d-1").size(), empty ? 1 : 0);
    if (empty) {
        QCOMPARE(c.pos().takeNotice(), QStringLiteral("Пустой черновик №12 удалён"));
    } else {
        QVERIFY(!c.pos().notice());
    }
}

// The discard is a courtesy to the server: when it answers 500 the new order goes ahead, the list
// is still read, and no notice claims that the draft was deleted.
void TestPosDrafts::failedDiscardStillReloads() {
    Counter c;
    c.atTill(draft("d-1", 12));
    c.till.core.on("POST", at("/orders/d-1/discard-draft"), FakeResponse::json(QJsonObject{{"error", "x"}}, 500));
    c.pos().drafts().newOrder();
    QTRY_COMPARE(c.till.core.requestsTo("GET", at("/orders")).size(), 1);
    QCOMPARE(c.discards("d-1").size(), 1);
    QVERIFY(!c.pos().notice());
}

void TestPosDrafts::parkedList() {
    Counter c;
    // This order has a line and stays at the till, so its own row must be left out of the parked
    // list.
    const Order held = c.atTill(draft("d-0", 3, {{"items", QJsonArray{item("v-1", 1)}}}));
    QJsonArray rows;
    // sixty drafts, older ones first, two of them made in the same second
    for (int i = 0; i < 60; ++i)
        rows.append(
            row(qPrintable(QStringLiteral("p-%1").arg(i)),
                qPrintable(QDateTime(QDate(2026, 12, 21), QTime(8, 0)).addSecs(i * 60).toUTC().toString(Qt::ISODate))));
    // Must directly follow the loop, since it copies the time of the last row, p-59. The temporary
    // bytes live until the whole statement ends, by which time row() has copied them.
    rows.append(row("p-59b", rows.last().toObject().value("createdAt").toString().toLatin1().constData()));
    rows.append(row("d-0", "2026-12-21T12:00:00Z"));
    rows.append(row("s-1", "2026-12-21T12:00:00Z", "ACCEPTED"));
    c.till.core.on("GET", at("/orders"), FakeResponse::json(QJsonObject{{"items", rows}}));
    await(c.pos().drafts().loadParked());

    const RecordedRequest asked = c.till.core.requestsTo("GET", at("/orders")).first();
    // The server is asked for drafts only and at most 50, but the fake one ignores the query and
    // returns all 63 rows. The filtering and the cut checked below are therefore the till's own
    // work.
    QCOMPARE(asked.rawQuery, QByteArray("restaurantId=r-1&status=DRAFT&source=POS%2CAGGREGATOR&limit=50"));
    const QStringList ids = c.parkedIds();
    QCOMPARE(ids.size(), 50);
    // Newest first, and rows of the same second keep the server's order: p-59 came before p-59b.
    QCOMPARE(ids.mid(0, 3), (QStringList{"p-59", "p-59b", "p-58"}));
    QVERIFY(!ids.contains(held.id));
    QVERIFY(!ids.contains("s-1"));
    // Without d-0 and s-1, 61 rows are left. The first 50 are p-59b and the 49 from p-59 down to
    // p-11.
    QCOMPARE(ids.last(), QStringLiteral("p-11"));

    // a failure leaves the list as it was
    c.till.core.clearScript();
    c.till.core.on("GET", at("/orders"), FakeResponse::json(QJsonObject{{"error", "x"}}, 500));
    await(c.pos().drafts().loadParked());
    QCOMPARE(c.parkedIds(), ids);
}

// A read of the list that was asked first and answered last would bring back a draft since
// deleted; only the newest read counts.
void TestPosDrafts::olderReadAnsweredLateIsIgnored() {
    Counter c;
    int asked = 0;
    c.till.core.onHandler("GET", at("/orders"), [&asked](const RecordedRequest &) {
        // The counter is 0 at the first read, which gets the stale row after 300 ms. Later reads
        // get an empty list at once and so overtake it.
        if (asked++ > 0) return FakeResponse::json(QJsonObject{{"items", QJsonArray{}}});
        FakeResponse stale = FakeResponse::json(QJsonObject{{"items", QJsonArray{row("p-1", "2026-12-21T09:00:00Z")}}});
        stale.headDelayMs = 300;
        return stale;
    });
    QCoro::Task<void> older = c.pos().drafts().loadParked();
    // The second read may start only when the server has the first; otherwise the two could arrive
    // the other way round and the delay would fall on the newer one.
    QTRY_COMPARE(asked, 1);
    await(c.pos().drafts().loadParked());
    // Waits for the late answer to arrive. Without this the list would be checked before the stale
    // row had a chance to get in.
    await(std::move(older));
    QCOMPARE(asked, 2);
    QVERIFY(c.parkedIds().isEmpty());
}

// Only an order that is both ASAP and not training gets its ready time asked for, so quoted is
// true in just one row.
void TestPosDrafts::resume_data() {
    QTest::addColumn<QString>("timing");
    QTest::addColumn<bool>("training");
    QTest::addColumn<bool>("quoted");
    QTest::newRow("as soon as possible") << "ASAP" << false << true;
    QTest::newRow("preorder") << "PREORDER" << false << false;
    QTest::newRow("training") << "ASAP" << true << false;
}

// Resumes directly instead of through atTill(), which would clear the very requests and notice
// that are checked here.
void TestPosDrafts::resume() {
    QFETCH(QString, timing);
    QFETCH(bool, training);
    QFETCH(bool, quoted);
    Counter c;
    int resumedCalls = 0;
    c.pos().drafts().onDraftResumed = [&] { ++resumedCalls; };
    QJsonObject order = draft("d-1", 12,
                              {{"items", QJsonArray{item("v-1", 2), item("v-2", 1)}},
                               {"timing", timing},
                               {"training", training},
                               {"orderType", "DELIVERY"}});
    c.till.core.on("POST", at("/orders/d-1/resume"), FakeResponse::json(order));
    const Order resumed = await(c.pos().drafts().resumeDraft("d-1"));
    QCOMPARE(resumed.id, QStringLiteral("d-1"));
    QCOMPARE(c.pos().order().current()->id, QStringLiteral("d-1"));
    QCOMPARE(c.pos().order().orderType(), QStringLiteral("DELIVERY"));
    QCOMPARE(c.pos().order().cart().size(), 2);
    const CartLine first = c.pos().order().cart().first();
    QCOMPARE(first.productVariantId, QStringLiteral("v-1"));
    QCOMPARE(first.quantity, 2);
    QCOMPARE(first.modifierIds, QStringList{"m-1"});
    QCOMPARE(first.comment, QStringLiteral("острый"));
    QCOMPARE(c.pos().takeNotice(), QStringLiteral("Продолжаем заказ №12"));
    // Nothing was cleared since the till signed in, so this single read of the list is the one
    // made by resuming. It is complete when resumeDraft() ends, which atTill() relies on when it
    // clears the log.
    QCOMPARE(c.till.core.requestsTo("GET", at("/orders")).size(), 1);
    QCOMPARE(c.till.core.requestsTo("GET", at("/orders/d-1/ert")).size(), quoted ? 1 : 0);
    QCOMPARE(bool(c.pos().order().ertAt()), quoted);
    QCOMPARE(resumedCalls, 1);
    // A training order is at the till like any other, yet is not reported as an unplaced draft.
    QCOMPARE(bool(c.pos().drafts().unplacedDraft()), !training);
}

void TestPosDrafts::resumeDropsTheEmptyDraftAtTheTill() {
    Counter c;
    c.atTill(draft("d-0", 3));
    // the same draft again: kept
    c.atTill(draft("d-0", 3));
    QCOMPARE(c.discards("d-0").size(), 0);
    // another one: the empty draft at the till goes
    c.till.core.on("POST", at("/orders/d-1/resume"), FakeResponse::json(draft("d-1", 4)));
    await(c.pos().drafts().resumeDraft("d-1"));
    // The discard may still be under way when resumeDraft() ends, so it is waited for.
    QTRY_COMPARE(c.discards("d-0").size(), 1);
    QCOMPARE(c.pos().order().current()->id, QStringLiteral("d-1"));
    // its answer taken before the till goes
    QTRY_COMPARE(c.pos().notice(), c.pos().strings().emptyDraftDeleted(3));
}

void TestPosDrafts::aggregatorDraftSellsFromItsMenu() {
    Counter c;
    QVERIFY(c.pos().catalogue().menu());
    // Compares addresses, not contents: the fake server may send equal menus for both channels,
    // and only the pointer tells which one is sold from.
    QCOMPARE(c.pos().catalogue().saleMenu(), &*c.pos().catalogue().menu());
    c.till.core.on("POST", at("/orders/d-1/resume"),
                   FakeResponse::json(draft("d-1", 12, {{"aggregatorManual", true}, {"aggregator", "GLOVO"},
                                                        {"source", "AGGREGATOR"}})));
    await(c.pos().drafts().resumeDraft("d-1"));
    const QList<RecordedRequest> menus = c.till.core.requestsTo("GET", at("/menu"));
    // The last request is taken because the till's own menu was read earlier from the same path.
    QCOMPARE(menus.last().rawQuery, QByteArray("restaurantId=r-1&channel=AGGREGATOR&aggregator=GLOVO"));
    QVERIFY(c.pos().catalogue().aggregatorMenu());
    QCOMPARE(c.pos().catalogue().saleMenu(), &*c.pos().catalogue().aggregatorMenu());

    // a new order sells from the till's menu again
    c.pos().drafts().newOrder();
    // Checked without waiting: the aggregator menu is dropped within newOrder() itself, so no sale
    // can start from it in between.
    QVERIFY(!c.pos().catalogue().aggregatorMenu());
    QCOMPARE(c.pos().catalogue().saleMenu(), &*c.pos().catalogue().menu());
}

void TestPosDrafts::deleteDraft() {
    Counter c;
    c.till.core.on("GET", at("/orders"),
                   FakeResponse::json(QJsonObject{
                       {"items", QJsonArray{row("d-1", "2026-12-21T09:00:00Z"), row("d-2", "2026-12-21T08:00:00Z")}}}));
    await(c.pos().drafts().loadParked());
    c.atTill(draft("d-1", 12, {{"items", QJsonArray{item("v-1", 1)}}}));
    // The server still lists both drafts, but d-1 is now at the till and is hidden from the parked
    // list.
    QCOMPARE(c.parkedIds(), QStringList{"d-2"});

    // a refusal changes nothing
    c.till.core.on(
        "POST", at("/orders/d-2/discard-draft"),
        FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "NOT_FOUND"}, {"message", "Нет"}}}}, 404));
    // Unlike the quiet discard of an empty draft, a deletion the user asked for passes the
    // server's refusal on as an ApiException.
    QVERIFY(test::failureOf<ApiException>(c.pos().drafts().deleteDraft("d-2")));
    QCOMPARE(c.parkedIds(), QStringList{"d-2"});
    QVERIFY(c.pos().order().current());

    // the draft at the till is discarded and forgotten
    c.till.core.on("GET", at("/orders"),
                   FakeResponse::json(QJsonObject{{"items", QJsonArray{row("d-2", "2026-12-21T08:00:00Z")}}}));
    await(c.pos().drafts().deleteDraft("d-1"));
    QCOMPARE(c.discards("d-1").size(), 1);
    QVERIFY(!c.pos().order().current());
    QVERIFY(c.pos().order().cart().isEmpty());
    QCOMPARE(c.parkedIds(), QStringList{"d-2"});
}

void TestPosDrafts::leaveOrderScreen() {
    Counter c;
    c.atTill(draft("d-1", 12, {{"items", QJsonArray{item("v-1", 1)}}}));
    await(c.pos().drafts().leaveOrderScreen());
    QVERIFY(c.pos().order().current());
    // atTill() has just cleared the log, so an empty one means that leaving with a line in the
    // order sends nothing at all.
    QVERIFY(c.till.core.requests().isEmpty());

    c.atTill(draft("d-2", 13));
    // Awaited, so the discard, the reload and the notice are all done here and plain comparisons
    // are enough, unlike after newOrder().
    await(c.pos().drafts().leaveOrderScreen());
    QVERIFY(!c.pos().order().current());
    QCOMPARE(c.discards("d-2").size(), 1);
    QCOMPARE(c.till.core.requestsTo("GET", at("/orders")).size(), 1);
    QCOMPARE(c.pos().takeNotice(), QStringLiteral("Пустой черновик №13 удалён"));
}

// Runs an event loop without a GUI: the sockets, timers and coroutines need the loop, while no
// display is required.
QTEST_GUILESS_MAIN(TestPosDrafts)
#include "test_pos_drafts.moc"
