#pragma once
// The server's side of order o-1 for the controller's order tests: created empty by POST
// "/orders", its fields changed by PATCH (each member replaced, the version stepped), re-read by
// GET (the members an order echoes are taken in). Other calls that answer with the order are scripted with `answers`.

#include "tests/support/fake_core.h"
#include "tests/support/pos_till.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace tolvu::test {

// `order` with the members of `extra` put in (replacing those it had).
QJsonObject merged(QJsonObject order, const QJsonObject &extra);
// A readable order record: no lines, nothing paid or due, then `extra`.
QJsonObject orderJson(const char *id, int number, const char *status, int version = 1, const QJsonObject &extra = {});

struct OrderServer {
    explicit OrderServer(FakeCore &core);

    // `method` `path` answers with the order, its version stepped (and `status` when given).
    void answers(const QByteArray &method, const QByteArray &path, const char *status = nullptr);
    // The order as the server now holds it, with `status`, re-read by the next GET.
    void becomes(const char *status);

    QList<QJsonObject> bodies(const char *method, const char *path) const;
    // The last request's body as it went over the wire.
    QByteArray lastBody(const char *method, const char *path) const;

    FakeCore &core;
    QJsonObject order;
    std::optional<FakeResponse> failPatch;
    // Members the PATCH answer leaves out (a field the server did not take).
    QStringList ignored;
};

// A till with branch r-1 open, the requests of opening it forgotten, and the server's order o-1.
struct OrderTill {
    OrderTill();
    // The till ends its requests while the server that answers them is still there.
    ~OrderTill() { till.settle(); }
    PosController &pos() { return *till.controller; }
    qsizetype requests() const { return till.core.requests().size(); }
    // Draft o-1 at the till (made by a comment); the requests so far forgotten.
    void draft();
    // o-1 at the till, placed with `status`; the requests so far forgotten.
    void placed(const char *status = "ACCEPTED");
    // A new order at the till, once the clean-up it starts has ended.
    void newOrder();

    PosTill till;
    OrderServer server;
};

}  // namespace tolvu::test
