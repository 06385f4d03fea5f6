// Placed orders against a real HTTP server: sending to the kitchen (the notice, the till reset,
// the paid-not-sent marks), the early start, the status steps and what their answers do to the
// order at the till, cancellation bodies, approval requests, the cancel-reason cache and the
// orders kept to send once paid.

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/core/settings_keys.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace tolvu;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::failureOf;
using tolvu::test::FakeResponse;
using tolvu::test::merged;
using tolvu::test::orderJson;
using tolvu::test::RecordedRequest;

namespace {

using Desk = test::OrderTill;
using Step = std::function<QCoro::Task<Order>(PosController &)>;

// Gives the raw stored text, not a parsed list, so a test can tell an absent key (no value) from a
// key holding text and can compare the stored list byte for byte.
std::optional<QString> kept(Desk &d) { return await(d.till.prefs->read(QString(keys::prefs::sendAfterPayment))); }
// Plants text straight into the preference, past the code that normally writes the list. That lets
// a test start from marks it did not make, and also from text that is not a valid list.
void keep(Desk &d, const char *text) {
    await(d.till.prefs->write(QString(keys::prefs::sendAfterPayment), QString::fromUtf8(text)));
}

// The tail that every expected send notice shares. It covers the case where the order sent is the
// one at the till, which is then replaced by a new, empty one.
const QString left = QStringLiteral(". Он в «Заказах смены», на экране новый заказ");

}  // namespace

// QtTest carries column values in QVariant, so a type used with addColumn and QFETCH has to be
// declared as a metatype. The macro specialises a Qt template and so must stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Step)

Q_DECLARE_METATYPE(tolvu::test::FakeResponse)

class TestPosPlaced : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs the private slots as tests and pairs them by name: a slot ending in _data fills
    // the table, and the slot without the suffix runs once per row. Renaming one of a pair means
    // renaming the other.
    void sendingTheCurrentOrder_data();
    void sendingTheCurrentOrder();
    void kitchenPreviewWithoutTicket_data();
    void kitchenPreviewWithoutTicket();
    void sendingAnotherOrder();
    void startNow();
    void steps_data();
    void steps();
    void stepAnswers();
    void cancelApprovalRequest_data();
    void cancelApprovalRequest();
    void approvalRequests();
    void cancelReasonsCache();
    void sendAfterPaymentSet();
    void paidNotSent();
    void complaintAndNoShow();
};

// Each row gives fields to lay over the server's order before it is sent, and the whole notice
// expected afterwards.
void TestPosPlaced::sendingTheCurrentOrder_data() {
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("notice");
    QTest::newRow("no ticket time") << QJsonObject() << "Заказ №\u00a07 отправлен на кухню" + left;
    // five past nine in the morning at the till (UTC+5)
    QTest::newRow("ticket later") << QJsonObject{{"kitchenTicketAt", "2026-12-21T04:05:00Z"}}
                                  << "Заказ №\u00a07 отправлен на кухню. Кухонный тикет напечатается сам в 09:05, "
                                     "когда пора готовить" +
                                         left;
    // A training order still goes through the same send call and resets the till; just the wording
    // differs, saying that nothing goes to the kitchen.
    QTest::newRow("training") << QJsonObject{{"training", true}}
                              << "Учебный №\u00a07 готов: учебный заказ на кухню не идёт" + left;
}

// Two orders are marked and found paid before one is sent, so the test can show that sending o-1
// clears its own mark and leaves the other alone.
void TestPosPlaced::sendingTheCurrentOrder() {
    QFETCH(QJsonObject, answer);
    QFETCH(QString, notice);
    Desk d;
    d.placed();
    await(d.pos().placed().sendAfterPayment(QStringLiteral("o-1")));
    await(d.pos().placed().sendAfterPayment(QStringLiteral("o-2")));
    d.till.core.on("GET", at("/orders/o-2"), FakeResponse::json(orderJson("o-2", 8, "ACCEPTED")));
    // Fills the in-memory list from the stored marks. Without this step the list would have
    // nothing to lose when o-1 is sent, and the later size check would prove nothing.
    await(d.pos().placed().checkPaidNotSent());
    QCOMPARE(d.pos().placed().paidNotSentOrders().size(), 2);

    // The extra fields go in after the paid check, so they reach the till with the answer to the
    // send.
    d.server.order = merged(d.server.order, answer);
    d.server.answers("POST", "/orders/o-1/send-to-production", "SENT_TO_PRODUCTION");
    const Order sent = await(d.pos().placed().sendToProduction(QStringLiteral("o-1")));
    QCOMPARE(sent.status, QStringLiteral("SENT_TO_PRODUCTION"));
    QCOMPARE(d.till.core.requestsTo("POST", at("/orders/o-1/send-to-production")).first().body, QByteArray("{}"));
    // The order and the cart are checked separately: a till reset has to drop both, or the next
    // guest would start with the old lines.
    QVERIFY(!d.pos().order().current());
    QVERIFY(d.pos().order().cart().isEmpty());
    QCOMPARE(d.pos().notice(), notice);
    // sentText yields the message without the tail; the part about the new order is added by the
    // send itself when the order was at the till.
    QCOMPARE(PlacedOrdersArea::sentText(sent, d.pos().strings()) + left, notice);
    // The mark lives in two places, the list in memory and the stored ids, and a successful send
    // has to take o-1 out of both while o-2 stays in both.
    QCOMPARE(d.pos().placed().paidNotSentOrders().size(), 1);
    QCOMPARE(d.pos().placed().paidNotSentOrders().first().id, QStringLiteral("o-2"));
    QCOMPARE(kept(d), QStringLiteral(R"(["o-2"])"));
    QVERIFY(!d.pos().busy());
}

// The column jobs is the answer to the print job query that follows a send; previewed says whether
// the kitchen document should then appear in the preview printer.
void TestPosPlaced::kitchenPreviewWithoutTicket_data() {
    QTest::addColumn<FakeResponse>("jobs");
    QTest::addColumn<bool>("previewed");
    // The job is still PENDING with no attempts made: a job that merely exists, not yet printed,
    // is enough to suppress the preview.
    const QJsonObject job{{"id", "j-1"},
                          {"printerId", "p-1"},
                          {"printerName", "Кухня"},
                          {"document", "KITCHEN"},
                          {"status", "PENDING"},
                          {"attempts", 0},
                          {"maxAttempts", 3},
                          {"source", "AUTO"},
                          {"reprintNo", 0},
                          {"createdAt", "2026-12-21T04:00:00Z"}};
    QTest::newRow("no print job: shown here") << FakeResponse::json({{"items", QJsonArray{}}}) << true;
    QTest::newRow("a kitchen job exists") << FakeResponse::json({{"items", QJsonArray{job}}}) << false;
    // Failing to read the jobs is not the same as having none. The send still succeeds and nothing
    // is previewed, as a real ticket may be on its way.
    QTest::newRow("jobs unreadable: sent all the same") << FakeResponse::json(500, "{}") << false;
}

void TestPosPlaced::kitchenPreviewWithoutTicket() {
    QFETCH(FakeResponse, jobs);
    QFETCH(bool, previewed);
    Desk d;
    d.placed();
    d.server.answers("POST", "/orders/o-1/send-to-production", "SENT_TO_PRODUCTION");
    d.till.core.on("GET", at("/orders/o-1/print-jobs"), jobs);
    // The document is available in every row, so where no preview appears it is because the till
    // chose not to show one, not because it had nothing to show.
    d.till.core.on("GET", at("/orders/o-1/documents/kitchen"),
                   FakeResponse::json({{"lines", QJsonArray{"КУХНЯ", "Лагман x2"}}}));
    const Order sent = await(d.pos().placed().sendToProduction(QStringLiteral("o-1")));
    QCOMPARE(sent.status, QStringLiteral("SENT_TO_PRODUCTION"));
    // The jobs are asked for once per send; there is no polling until a job turns up.
    QCOMPARE(d.till.core.requestsTo("GET", at("/orders/o-1/print-jobs")).size(), 1);
    const QList<PrintDocument> &shown = d.pos().previewPrinter().documents();
    QCOMPARE(shown.size(), previewed ? 1 : 0);
    if (previewed) {
        QCOMPARE(shown.first().document, QStringLiteral("kitchen"));
        QCOMPARE(shown.first().lines, (QStringList{"КУХНЯ", "Лагман x2"}));
    }
    QVERIFY(!d.pos().busy());
}

// Sends an order by id while a different one, o-1, is being worked on at the till. The till reset
// and the notice belong to the current order alone, so neither may happen here.
void TestPosPlaced::sendingAnotherOrder() {
    Desk d;
    d.draft();
    keep(d, R"(["o-9"])");
    d.till.core.on("POST", at("/orders/o-9/send-to-production"),
                   FakeResponse::json(orderJson("o-9", 9, "SENT_TO_PRODUCTION")));
    const Order sent = await(d.pos().placed().sendToProduction(QStringLiteral("o-9")));
    QCOMPARE(sent.id, QStringLiteral("o-9"));
    // The draft has to survive, since clearing it would lose the cart of a guest being served.
    QCOMPARE(d.pos().order().current()->id, QStringLiteral("o-1"));
    QVERIFY(!d.pos().notice());
    // its last id gone, the key goes too
    QVERIFY(!kept(d));

    // a refusal leaves the mark and the order at the till
    keep(d, R"(["o-9"])");
    // The same route now answers with a refusal. The mark is planted again first, because the
    // successful send above removed it.
    d.till.core.on(
        "POST", at("/orders/o-9/send-to-production"),
        FakeResponse::json(
            QJsonObject{{"error", QJsonObject{{"code", "PAYMENT_REQUIRED"}, {"message", "Сначала оплата"}}}}, 422));
    // The refusal reaches the caller as an exception, and the mark is removed only after a
    // success: the order can still be found and sent once it is paid.
    QVERIFY(failureOf<ApiException>(d.pos().placed().sendToProduction(QStringLiteral("o-9"))));
    QCOMPARE(kept(d), QStringLiteral(R"(["o-9"])"));
    QVERIFY(!d.pos().busy());
}

// An early start takes the order off the till like a normal send, but sets no notice.
void TestPosPlaced::startNow() {
    Desk d;
    d.placed("SCHEDULED");
    QJsonObject started = d.server.order;
    started["status"] = "SENT_TO_PRODUCTION";
    // Here the order comes wrapped under "order" beside a print count, whereas the send and the
    // other steps answer with the order itself.
    d.till.core.on("POST", at("/orders/o-1/start-now"), FakeResponse::json({{"order", started}, {"printed", 1}}));
    const Order order = await(d.pos().placed().startNow(QStringLiteral("o-1")));
    QCOMPARE(order.status, QStringLiteral("SENT_TO_PRODUCTION"));
    QVERIFY(!d.pos().order().current());
    QVERIFY(!d.pos().notice());

    // an answer without its order is a failure, not an empty success
    d.till.core.on("POST", at("/orders/o-2/start-now"), FakeResponse::json({{"printed", 0}}));
    QVERIFY(failureOf<JsonReadError>(d.pos().placed().startNow(QStringLiteral("o-2"))));
    QVERIFY(!d.pos().busy());
}

// Each row holds a call to start, the path it must post to and the exact body. Bodies are compared
// as bytes, so the key order and the absence of spaces are part of what is expected.
void TestPosPlaced::steps_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    // The Step parameter turns each lambda into the declared column type; streaming a bare lambda
    // would not match it. QByteArray is spelled out for the same reason, as QtTest stores a plain
    // char pointer as QString.
    const auto row = [](const char *name, Step step, const char *path, const char *body) {
        QTest::newRow(name) << step << QByteArray(path) << QByteArray(body);
    };
    // Captured by value in the lambdas, because they run in steps() after this function has
    // returned.
    const QString id = QStringLiteral("o-1");
    row(
        "ready", [id](PosController &p) { return p.placed().markReady(id); }, "/orders/o-1/ready-for-pickup", "{}");
    row(
        "complete", [id](PosController &p) { return p.placed().complete(id); }, "/orders/o-1/complete", "{}");
    row(
        "site accept", [id](PosController &p) { return p.placed().siteAccept(id); }, "/orders/o-1/site-accept", "{}");
    row(
        "reschedule, in UTC, reason as typed",
        [id](PosController &p) {
            // Noon on 22 December at the till, five hours ahead of UTC, goes out as 07:00Z. Unlike
            // the cancel rows below, the spaces around the reason are kept.
            return p.placed().reschedule(id, QDateTime(QDate(2026, 12, 22), QTime(12, 0)), QStringLiteral(" Гость просил "));
        },
        "/orders/o-1/reschedule", R"({"promisedAt":"2026-12-22T07:00:00.000Z","reason":" Гость просил "})");
    // The flag picks the path: true posts to day-close/complete, false to day-close/cancel. With
    // no approval given, the approval key is left out, not sent as null.
    row(
        "day closed by completing",
        [id](PosController &p) { return p.placed().settleDay(id, true, QStringLiteral("Конец дня")); },
        "/orders/o-1/day-close/complete", R"({"reason":"Конец дня"})");
    row(
        "day closed by cancelling, approved",
        [id](PosController &p) {
            return p.placed().settleDay(id, false, QStringLiteral("Не забрали"), Approval::byRequest(QStringLiteral("ar-5")));
        },
        "/orders/o-1/day-close/cancel", R"({"reason":"Не забрали","approval":{"requestId":"ar-5"}})");
    row(
        "cancel by code, blank reason",
        [id](PosController &p) {
            // With a code present the reason is optional: two spaces trim to nothing and the key
            // is dropped.
            return p.placed().cancel(id, QStringLiteral("  "), {}, std::nullopt, QStringLiteral("GUEST_LEFT"));
        },
        "/orders/o-1/cancel", R"({"reasonCode":"GUEST_LEFT"})");
    // Without a code the reason key is sent even when it trims to an empty string, so the body is
    // {"reason":""} and not {}.
    row(
        "cancel without code, blank reason", [id](PosController &p) { return p.placed().cancel(id, QStringLiteral("  "), {}); },
        "/orders/o-1/cancel", R"({"reason":""})");
    row(
        "cancel with outcomes in their order",
        [id](PosController &p) {
            // The ids are deliberately out of alphabetical order: i-2 must stay ahead of i-1 in
            // the body, so the outcomes cannot be held in a sorted map.
            const PlacedOrdersArea::LineOutcomes outcomes{{QStringLiteral("i-2"), QStringLiteral("WASTE")},
                                                       {QStringLiteral("i-1"), QStringLiteral("NOT_USED")}};
            return p.placed().cancel(id, QStringLiteral(" Гость ушёл "), outcomes, QStringLiteral("RETURN_TO_STOCK"),
                            QStringLiteral("GUEST_LEFT"));
        },
        "/orders/o-1/cancel",
        R"({"reasonCode":"GUEST_LEFT","reason":"Гость ушёл","items":[{"itemId":"i-2","outcome":"WASTE"},)"
        R"({"itemId":"i-1","outcome":"NOT_USED"}],"consumed":"RETURN_TO_STOCK"})");
    // A listed reason goes by its id, and the typed text is just a comment beside it: blank text
    // is dropped, other text is trimmed, as "Долго " becomes "Долго" in the next row.
    row(
        "cancel by listed reason",
        [id](PosController &p) { return p.placed().cancelByReason(id, QStringLiteral("cr-1"), QStringLiteral(" ")); },
        "/orders/o-1/cancel", R"({"reasonId":"cr-1"})");
    row(
        "cancel by listed reason, approved",
        [id](PosController &p) {
            // An approval by PIN uses the same approval object as one by request, with pin in
            // place of requestId.
            return p.placed().cancelByReason(id, QStringLiteral("cr-1"), QStringLiteral("Долго "),
                                    Approval::byPin(QStringLiteral("1111")));
        },
        "/orders/o-1/cancel", R"({"reasonId":"cr-1","reason":"Долго","approval":{"pin":"1111"}})");
}

void TestPosPlaced::steps() {
    QFETCH(Step, step);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    Desk d;
    d.placed();
    d.server.answers("POST", path);
    const Order answer = await(step(d.pos()));
    const QList<RecordedRequest> sent = d.till.core.requestsTo("POST", at(path.constData()));
    // Exactly one request: these steps change the order on the server, so a silent repeat would
    // matter.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].body, body);
    // The steps go out without a version condition, so a stale copy at the till does not block
    // them.
    QVERIFY(!sent[0].hasHeader("If-Match"));
    // a newer copy of the order at the till is taken
    QCOMPARE(d.pos().order().current()->version, answer.version);
    QVERIFY(!d.pos().busy());
}

// Covers the two other outcomes of a step's answer: an older copy, which the till ignores, and a
// newer one whose status ends its stay at the till.
void TestPosPlaced::stepAnswers() {
    Desk d;
    d.placed();
    const qint64 version = d.pos().order().current()->version;
    // an older copy is given back but leaves the till alone
    QJsonObject older = merged(d.server.order, {{"version", int(version - 1)}, {"status", "READY_FOR_PICKUP"}});
    d.till.core.on("POST", at("/orders/o-1/ready-for-pickup"), FakeResponse::json(older));
    // The caller gets the answer as the server gave it, READY_FOR_PICKUP, even though the till
    // does not adopt it.
    const Order answer = await(d.pos().placed().markReady(QStringLiteral("o-1")));
    QCOMPARE(answer.status, QStringLiteral("READY_FOR_PICKUP"));
    // The version decides, not the order of arrival: the answer is one version behind, so neither
    // its version nor its status may replace what is shown. Otherwise a late reply could turn the
    // order back.
    QCOMPARE(d.pos().order().current()->version, version);
    QCOMPARE(d.pos().order().current()->status, QStringLiteral("ACCEPTED"));

    // a newer one that has left the checkout takes the order away with a notice
    d.server.answers("POST", "/orders/o-1/cancel", "CANCELLED");
    const Order cancelled = await(d.pos().placed().cancel(QStringLiteral("o-1"), QStringLiteral("Ошибка"), {}));
    QVERIFY(!d.pos().order().current());
    // The expected text is built from the returned order, so the check holds whatever the wording
    // is.
    QCOMPARE(d.pos().notice(), OrderArea::leftText(cancelled, d.pos().strings()));
}

// Both typed reasons have spaces around them and are measured after trimming. " аб " leaves two
// letters, which are not sent, and the body carries a reason code; " абв " leaves three and goes
// out as the reason.
void TestPosPlaced::cancelApprovalRequest_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("withReasonId");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("two letters")
        << " аб " << true
        << QByteArray(R"({"kind":"ORDER_CANCEL","reasonId":"cr-1","reasonCode":"CANCEL_IN_KITCHEN"})");
    QTest::newRow("three letters") << " абв " << false << QByteArray(R"({"kind":"ORDER_CANCEL","reason":"абв"})");
}

void TestPosPlaced::cancelApprovalRequest() {
    QFETCH(QString, reason);
    QFETCH(bool, withReasonId);
    QFETCH(QByteArray, body);
    Desk d;
    d.till.core.on("POST", at("/orders/o-4/approval-requests"), FakeResponse::json({{"id", "ar-7"}}));
    // Left without a value in the second row, which must then have no reasonId key in its body.
    std::optional<QString> reasonId;
    if (withReasonId) reasonId = QStringLiteral("cr-1");
    // No order has been put at the till here: the request needs just the id, and what comes back
    // is the id of the approval request to follow up.
    const QString id = await(d.pos().placed().requestCancelApproval(QStringLiteral("o-4"), reasonId, reason));
    QCOMPARE(id, QStringLiteral("ar-7"));
    QCOMPARE(d.till.core.requestsTo("POST", at("/orders/o-4/approval-requests")).first().body, body);
}

// Reads two decisions, then withdraws requests under a server error and with no server at all.
void TestPosPlaced::approvalRequests() {
    Desk d;
    d.till.core.on("GET", at("/approval-requests/ar-1"),
                   FakeResponse::json({{"status", "REJECTED"}, {"decisionComment", "Не сегодня"}}));
    d.till.core.on("GET", at("/approval-requests/ar-2"), FakeResponse::json({{"status", "PENDING"}}));
    const PlacedOrdersArea::ApprovalState rejected = await(d.pos().placed().approvalRequest(QStringLiteral("ar-1")));
    QCOMPARE(rejected.status, QStringLiteral("REJECTED"));
    QCOMPARE(rejected.comment, QStringLiteral("Не сегодня"));
    const PlacedOrdersArea::ApprovalState pending = await(d.pos().placed().approvalRequest(QStringLiteral("ar-2")));
    QCOMPARE(pending.status, QStringLiteral("PENDING"));
    // A missing comment stays without a value, so it can be told from an empty one.
    QVERIFY(!pending.comment);

    // withdrawing never fails, whatever the server says
    d.till.core.on("POST", at("/approval-requests/ar-1/cancel"), FakeResponse::json(500, "{}"));
    await(d.pos().placed().cancelApprovalRequest(QStringLiteral("ar-1")));
    QCOMPARE(d.till.core.requestsTo("POST", at("/approval-requests/ar-1/cancel")).first().body, QByteArray("{}"));
    // Nothing is expected to listen on port 1 of the local machine, so the connection fails and no
    // HTTP answer comes. The check is that the await below returns normally.
    d.till.client->setServerUrl(QStringLiteral("http://127.0.0.1:1/api/v1"));
    await(d.pos().placed().cancelApprovalRequest(QStringLiteral("ar-2")));
}

// Walks the list through three states: nothing loaded and no server, a good read, then a bad read
// that must not spoil the good one.
void TestPosPlaced::cancelReasonsCache() {
    Desk d;
    const QString server = d.till.client->serverUrl();
    d.till.client->setServerUrl(QStringLiteral("http://127.0.0.1:1/api/v1"));
    // With no earlier list to fall back on, an unreachable server yields an empty list and not an
    // exception.
    QVERIFY(await(d.pos().placed().loadCancelReasons()).isEmpty());

    d.till.client->setServerUrl(server);
    d.till.core.on(
        "GET", at("/cancel-reasons"),
        FakeResponse::json({{"items", QJsonArray{QJsonObject{{"id", "cr-1"}, {"name", "Гость ушёл"}},
                                                 QJsonObject{{"id", "cr-2"}, {"name", "Брак"}, {"writeOff", true}}}}}));
    const QList<CancelReason> reasons = await(d.pos().placed().loadCancelReasons());
    QCOMPARE(reasons.size(), 2);
    // The first reason has no writeOff field and still loads, so the field is optional, while a
    // missing name is not, as the next read shows.
    QVERIFY(reasons[1].writeOff);

    // one malformed element fails the read: the earlier list stays
    d.till.core.on("GET", at("/cancel-reasons"),
                   FakeResponse::json({{"items", QJsonArray{QJsonObject{{"id", "cr-3"}}}}}));
    // The failed read returns the cached list, and the accessor agrees with it: cr-3 replaces
    // nothing, not even in part.
    QCOMPARE(await(d.pos().placed().loadCancelReasons()).size(), 2);
    QCOMPARE(d.pos().placed().cancelReasons().first().id, QStringLiteral("cr-1"));
}

void TestPosPlaced::sendAfterPaymentSet() {
    Desk d;
    // two marks at the same moment: neither is lost
    QCoro::Task<void> first = d.pos().placed().sendAfterPayment(QStringLiteral("o-a"));
    // QCoro tasks start running when called, so both updates are under way before either is
    // awaited. Each reads the list, adds an id and writes it back; if they overlapped, the later
    // write would erase the earlier id.
    QCoro::Task<void> second = d.pos().placed().sendAfterPayment(QStringLiteral("o-b"));
    await(std::move(first));
    await(std::move(second));
    // Marking o-a again adds no second entry and does not move it behind o-b.
    await(d.pos().placed().sendAfterPayment(QStringLiteral("o-a")));
    QCOMPARE(kept(d), QStringLiteral(R"(["o-a","o-b"])"));
    await(d.pos().placed().noSendAfterPayment(QStringLiteral("o-a")));
    QCOMPARE(kept(d), QStringLiteral(R"(["o-b"])"));

    // an unreadable mark counts as none; removing from it writes nothing, adding starts afresh
    keep(d, "not a list");
    await(d.pos().placed().noSendAfterPayment(QStringLiteral("o-b")));
    QCOMPARE(kept(d), QStringLiteral("not a list"));
    // One element that is not a string makes the whole list unreadable. The valid o-a beside it is
    // not rescued, so adding o-c leaves o-c alone.
    keep(d, R"(["o-a", 5])");
    await(d.pos().placed().sendAfterPayment(QStringLiteral("o-c")));
    QCOMPARE(kept(d), QStringLiteral(R"(["o-c"])"));
    await(d.pos().placed().noSendAfterPayment(QStringLiteral("o-c")));
    QVERIFY(!kept(d));
}

// Six marks, each meeting a different answer: o-a is paid and waiting, o-b is not found, o-c still
// owes, o-d is a preorder, o-e is a training order and o-f cannot be read. Just o-a is listed; o-a
// and o-f keep their marks and the other four lose theirs.
void TestPosPlaced::paidNotSent() {
    Desk d;
    keep(d, R"(["o-a","o-b","o-c","o-d","o-e","o-f"])");
    QJsonObject owing = orderJson("o-c", 3, "ACCEPTED");
    // The amount due is 0.01, so even the smallest debt keeps the order from counting as paid.
    owing["payment"] = QJsonObject{
        {"status", "PARTIAL"}, {"paid", "100.00"}, {"pending", "0.00"}, {"due", "0.01"}, {"refundDue", "0.00"}};
    d.till.core.on("GET", at("/orders/o-a"), FakeResponse::json(orderJson("o-a", 1, "ACCEPTED")));
    // o-b: not found
    d.till.core.on("GET", at("/orders/o-c"), FakeResponse::json(owing));
    d.till.core.on("GET", at("/orders/o-d"),
                   FakeResponse::json(orderJson("o-d", 4, "ACCEPTED", 1, {{"timing", "PREORDER"}})));
    d.till.core.on("GET", at("/orders/o-e"),
                   FakeResponse::json(orderJson("o-e", 5, "ACCEPTED", 1, {{"training", true}})));
    d.till.core.on("GET", at("/orders/o-f"),
                   FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "INTERNAL"}}}}, 500));
    await(d.pos().placed().checkPaidNotSent());
    QCOMPARE(d.pos().placed().paidNotSentOrders().size(), 1);
    QCOMPARE(d.pos().placed().paidNotSentOrders().first().id, QStringLiteral("o-a"));
    // a server error says nothing about the order: its mark stays
    QCOMPARE(kept(d), QStringLiteral(R"(["o-a","o-f"])"));

    d.till.client->setServerUrl(QStringLiteral("http://127.0.0.1:1/api/v1"));
    await(d.pos().placed().checkPaidNotSent());
    // With no server the list on screen empties, since nothing could be confirmed, but the stored
    // marks stay for the next check. Dropping them would lose paid orders to a brief network
    // failure.
    QVERIFY(d.pos().placed().paidNotSentOrders().isEmpty());
    QCOMPARE(kept(d), QStringLiteral(R"(["o-a","o-f"])"));
}

void TestPosPlaced::complaintAndNoShow() {
    Desk d;
    // Both calls take the whole order, not its id. This one is completed and has a customer
    // attached.
    const Order order =
        Order::fromJson(orderJson("o-3", 3, "COMPLETED", 1, {{"customer", QJsonObject{{"id", "g-1"}}}}));
    d.till.core.on("POST", at("/orders/o-3/complaints"), FakeResponse::json(QJsonObject{}));
    d.till.core.on("POST", at("/orders/o-3/no-show"), FakeResponse::json(QJsonObject{}));
    QVERIFY(await(d.pos().placed().complaint(order, QStringLiteral("Остыло"))));
    QVERIFY(await(d.pos().placed().markNoShow(order)));
    QCOMPARE(d.till.core.requestsTo("POST", at("/orders/o-3/complaints")).first().body,
             QByteArray(R"({"text":"Остыло"})"));
    QCOMPARE(d.till.core.requestsTo("POST", at("/orders/o-3/no-show")).first().body, QByteArray("{}"));
    d.till.core.on("POST", at("/orders/o-3/no-show"),
                   FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "NOT_FOUND"}}}}, 404));
    // A refusal comes out as an exception and not as a false result, so a caller has to handle
    // both. A missing order is not passed over quietly here, as it is when the marks are checked.
    QVERIFY(failureOf<ApiException>(d.pos().placed().markNoShow(order)));
}

// The tests need an event loop for the network and the coroutines but no windows, so a core
// application is enough. The moc file is included because the Q_OBJECT class is defined in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestPosPlaced)
#include "test_pos_placed.moc"
