/*
 * Scripts a fake server that keeps one order as JSON and answers the cart's calls from it.
 * Creating the order and replacing its lines both go through setItems, which rebuilds the lines
 * and totals from the request. The handlers read the desk's fields at each request, so a test can
 * change prices, delays or failures between calls.
 */
#include "tests/support/order_desk.h"

namespace tolvu::test {

OrderDesk::OrderDesk(FakeCore &core) : core(core) {
    core.onHandler("POST", at("/orders"), [this](const RecordedRequest &request) {
        // A scripted failure returns before the order is touched, and stays in force until the
        // test resets it.
        if (failCreate) return *failCreate;
        // The whole order is replaced, so another POST starts again at version 1 under the same
        // id.
        order = QJsonObject{{"id", "o-1"},
                            {"number", 7},
                            {"status", "DRAFT"},
                            {"orderType", request.json().value("orderType")},
                            {"source", "POS"},
                            {"version", 1},
                            {"createdAt", "2026-12-21T10:00:00Z"}};
        setItems(request.json().value("items").toArray());
        return answer();
    });
    core.onHandler("PUT", at("/orders/o-1/items"), [this](const RecordedRequest &request) {
        if (failPut) return *failPut;
        // setItems leaves the version alone, so the step is made here: 1 becomes 2 on the first
        // PUT.
        order["version"] = order.value("version").toInt() + 1;
        setItems(request.json().value("items").toArray());
        return answer(putDelayMs);
    });
    core.onHandler("GET", at("/orders/o-1"),
                   [this](const RecordedRequest &) { return reread ? FakeResponse::json(*reread) : answer(); });
    core.onHandler("GET", at("/orders/o-1/ert"), [this](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(QJsonObject{{"ertAt", "2026-12-21T10:25:00Z"}});
        response.headDelayMs = ertDelayMs;
        return response;
    });
}

void OrderDesk::setItems(const QJsonArray &lines) {
    QJsonArray items;
    qint64 total = 0;
    for (const QJsonValue &value : lines) {
        const QJsonObject line = value.toObject();
        const qint64 quantity = line.value("quantity").toInteger();
        const QString variant = line.value("productVariantId").toString();
        // Prices are whole units and ".00" is added as text: quantity 2 at the default 1500 gives
        // a lineTotal of "3000.00".
        const qint64 each = prices.value(variant, price);
        total += quantity * each;
        // Line ids follow the position, from "i-1", and are dealt anew on each call.
        items.append(QJsonObject{{"id", QStringLiteral("i-%1").arg(items.size() + 1)},
                                 {"productVariantId", line.value("productVariantId")},
                                 {"name", names.value(variant, QStringLiteral("Лагман"))},
                                 {"quantity", quantity},
                                 {"unitPrice", QString::number(each) + ".00"},
                                 {"lineTotal", QString::number(quantity * each) + ".00"}});
    }
    order["items"] = items;
    const QString money = QString::number(total) + ".00";
    order["subtotal"] = money;
    order["total"] = money;
    order["discountTotal"] = "0.00";
    order["deliveryFee"] = "0.00";
    order["payment"] =
        QJsonObject{{"status", "UNPAID"}, {"paid", "0.00"}, {"pending", "0.00"}, {"due", money}, {"refundDue", "0.00"}};
}

}  // namespace tolvu::test
