#pragma once
// The server's side of one order for the tests of the cart: created by POST "/orders" with its
// lines, its lines replaced by PUT "/orders/o-1/items" (each answer after putDelayMs), re-read by
// GET. A line is named and priced by its variant (names, prices), else "Лагман" at `price`.

#include "tests/support/fake_core.h"
#include "tests/support/pos_till.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>

#include <optional>

namespace tolvu::test {

// The server's side of one order: created by POST, its lines replaced by PUT, re-read by GET.
struct OrderDesk {
    explicit OrderDesk(FakeCore &core);
    // Its answers go with it: fixtures declare it after their till, so the till's last requests
    // meet the unscripted 404 rather than a desk already freed.
    ~OrderDesk() { core.clearScript(); }
    OrderDesk(const OrderDesk &) = delete;
    OrderDesk &operator=(const OrderDesk &) = delete;

    void setItems(const QJsonArray &lines);

    FakeResponse answer(int delayMs = 0) const {
        FakeResponse response = FakeResponse::json(order);
        response.headDelayMs = delayMs;
        return response;
    }

    // The order as another till changed it.
    QJsonObject changed(const char *status, int versionStep = 1) const {
        QJsonObject out = order;
        out["status"] = status;
        out["version"] = order.value("version").toInt() + versionStep;
        return out;
    }

    QList<QJsonObject> bodies(const char *method, const char *path) const {
        QList<QJsonObject> out;
        for (const RecordedRequest &request : core.requestsTo(method, at(path))) out.append(request.json());
        return out;
    }
    // The quantities each PUT carried.
    QList<QList<qint64>> putQuantities() const {
        QList<QList<qint64>> out;
        for (const QJsonObject &body : bodies("PUT", "/orders/o-1/items")) {
            QList<qint64> quantities;
            for (const QJsonValue &line : body.value("items").toArray())
                quantities.append(line.toObject().value("quantity").toInteger());
            out.append(quantities);
        }
        return out;
    }

    FakeCore &core;
    QMap<QString, QString> names;
    QMap<QString, qint64> prices;
    QJsonObject order;
    qint64 price = 1500;
    int putDelayMs = 0;
    int ertDelayMs = 0;
    std::optional<FakeResponse> failCreate;
    std::optional<FakeResponse> failPut;
    std::optional<QJsonObject> reread;
};

}  // namespace tolvu::test
