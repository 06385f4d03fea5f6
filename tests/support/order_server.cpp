/*
 * Joins a scripted server that keeps one order with helpers that bring a till to a known point.
 * The handlers read the server's fields at each request, so a test steers later answers by
 * changing them. On the till's side draft() gets the order created, and placed() builds on it by
 * changing the server's copy and having the till read it again. The constructor, draft() and
 * placed() finish by clearing the recorded requests, so a test counts just its own.
 */
#include "tests/support/order_server.h"

#include "tests/support/await.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace tolvu::test {

QJsonObject merged(QJsonObject order, const QJsonObject &extra) {
    // Only top-level members are merged: an extra "payment" replaces the whole nested object, not
    // single amounts in it.
    for (auto it = extra.begin(); it != extra.end(); ++it) order[it.key()] = it.value();
    return order;
}

QJsonObject orderJson(const char *id, int number, const char *status, int version, const QJsonObject &extra) {
    const QJsonObject order{
        {"id", id},
        {"number", number},
        {"status", status},
        {"orderType", "PICKUP"},
        {"source", "POS"},
        {"version", version},
        {"items", QJsonArray{}},
        {"subtotal", "0.00"},
        {"discountTotal", "0.00"},
        {"deliveryFee", "0.00"},
        {"total", "0.00"},
        {"payment",
         QJsonObject{
             {"status", "UNPAID"}, {"paid", "0.00"}, {"pending", "0.00"}, {"due", "0.00"}, {"refundDue", "0.00"}}},
        {"createdAt", "2026-12-21T10:00:00Z"}};
    return merged(order, extra);
}

OrderServer::OrderServer(FakeCore &core) : core(core) {
    core.onHandler("POST", at("/orders"), [this](const RecordedRequest &request) {
        // Each POST starts a fresh record at version 1; of the request only orderType is taken
        // over.
        order = orderJson("o-1", 7, "DRAFT");
        order["orderType"] = request.json().value("orderType");
        return FakeResponse::json(order);
    });
    core.onHandler("PATCH", at("/orders/o-1"), [this](const RecordedRequest &request) {
        // A scripted failure leaves the order and its version as they were, and repeats until it
        // is reset.
        if (failPatch) return *failPatch;
        // the members the order carries back as they were sent; the others change shape
        static const QStringList echoed{"comment",       "orderType",         "timing",        "promisedAt",
                                        "aggregator",    "aggregatorOrderNo", "paymentTiming", "intendedPaymentMethod",
                                        "cashChangeFrom"};
        const QJsonObject fields = request.json();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (echoed.contains(it.key()) && !ignored.contains(it.key())) order[it.key()] = it.value();
        // The version steps even when no sent member was taken over.
        order["version"] = order.value("version").toInt() + 1;
        return FakeResponse::json(order);
    });
    core.onHandler("GET", at("/orders/o-1"), [this](const RecordedRequest &) { return FakeResponse::json(order); });
}

void OrderServer::answers(const QByteArray &method, const QByteArray &path, const char *status) {
    // The handler keeps the status pointer itself, so the text must outlive it, as a string
    // literal does.
    core.onHandler(method, at(path.constData()), [this, status](const RecordedRequest &) {
        order["version"] = order.value("version").toInt() + 1;
        if (status) order["status"] = status;
        return FakeResponse::json(order);
    });
}

void OrderServer::becomes(const char *status) {
    // Only the server's copy changes; the till keeps its old view until it reads the order again.
    order["status"] = status;
    order["version"] = order.value("version").toInt() + 1;
}

QList<QJsonObject> OrderServer::bodies(const char *method, const char *path) const {
    QList<QJsonObject> out;
    for (const RecordedRequest &request : core.requestsTo(method, at(path))) out.append(request.json());
    return out;
}

QByteArray OrderServer::lastBody(const char *method, const char *path) const {
    const QList<RecordedRequest> sent = core.requestsTo(method, at(path));
    // An empty result can also mean that no such request was sent.
    return sent.isEmpty() ? QByteArray() : sent.last().body;
}

// The till is declared before the server and so is built first; the order's handlers are in place
// before signing in starts.
OrderTill::OrderTill() : server(till.core) {
    till.signedIn();
    till.core.clearRequests();
}

void OrderTill::draft() {
    await(pos().order().setComment(QString()));
    // Ends the run at once, since the steps that follow would work on an order that is not there.
    if (!pos().order().current()) qFatal("no draft at the till");
    till.core.clearRequests();
}

void OrderTill::placed(const char *status) {
    // The draft has to come first: becomes() only changes status and version of the order that the
    // POST filled in.
    draft();
    server.becomes(status);
    await(pos().order().syncCurrent(true));
    // The till must have taken the status over, or a test would go on with a stale order.
    if (!pos().order().current() || pos().order().current()->status != QLatin1StringView(status))
        qFatal("the order was not taken");
    till.core.clearRequests();
}

void OrderTill::newOrder() {
    // Scripted before newOrder(), which sets off the reading of the parked list.
    till.core.on("GET", at("/orders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    pos().drafts().newOrder();
    // the parked list is read last and announced
    QSignalSpy reloaded(&pos(), &PosController::changed);
    // The spy is made after newOrder() returns, so changes announced during that call do not end
    // this wait.
    if (!QTest::qWaitFor([&] { return !reloaded.isEmpty(); })) qFatal("the parked list was not reloaded");
}

}  // namespace tolvu::test
