#pragma once
// A till whose cashier is signed in to branch r-1, for tests of the controller's operations on
// placed orders: the controller's periods as they are, the client's time-outs shortened at will.

#include "tests/support/pos_till.h"
#include "till/api/operation_keys.h"

namespace tolvu::test {

struct SignedTill : PosTill {
    static QByteArray at(const QByteArray &path) { return test::at(path); }

    // clientDivisor: the client's time-outs divided by it (15 s / clientDivisor) once signed in;
    // the sign-in itself runs with the full time-outs, however loaded the machine.
    explicit SignedTill(int clientDivisor = 1) : PosTill(1), clientDivisor(clientDivisor) {}

    // The sign-in's and the opening's requests are forgotten.
    void signIn(const QStringList &permissions = {QStringLiteral("order.create")}) {
        signedIn(QJsonObject{{"categories", QJsonArray{}}}, permissions);
        core.clearRequests();
        clientTimers.setDivisor(clientDivisor);
    }

    // The key book the controller's client writes to.
    OperationKeys &keys() const { return *client->operationKeys(); }

    int clientDivisor;
};

}  // namespace tolvu::test
