#pragma once
// A till signed in to branch "r-1" for controller tests of operations that need an open branch and
// nothing of its catalogue; and what those tests ask of the wire: error answers and lists.

#include "tests/support/await.h"
#include "tests/support/pos_till.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

namespace tolvu::test {

// An error answer as the server words it.
inline FakeResponse failed(int status, const char *code, const QJsonObject &details = {}) {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "отказ"}, {"details", details}}}}, status);
}

inline FakeResponse items(const QJsonArray &list) { return FakeResponse::json(QJsonObject{{"items", list}}); }

// Runs an operation for its effect on the wire and on the controller.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}

struct BranchTill : PosTill {
    static QByteArray at(const char *path) { return test::at(path); }

    // Every period of the controller divided by 100: the 5 s poll lasts 50 ms.
    BranchTill() : PosTill(100) {}
    explicit BranchTill(int divisor) : PosTill(divisor) {}
    explicit BranchTill(const QString &languageCode) : PosTill(100, languageCode) {}

    // The cashier u1 signs in; the branch opens with the given till-shift answer.
    void signedIn(const QJsonObject &tillShift = {}) {
        shiftAnswer = FakeResponse::json(tillShift);
        PosTill::signedIn();
    }
    // The same, with the requests of the sign-in and the opening forgotten.
    void signIn() {
        signedIn();
        if (!controller->restaurant()) qFatal("the branch did not open");
        core.clearRequests();
    }
};

// One money operation as the till repeats it: refused by a 500 first, then answered. Both sends
// must carry `body` under the one kept key named `operation`, which is forgotten once answered.
// Gives whether the till was busy at each send; check QTest::currentTestFailed() after it.
inline QList<bool> checkMoneyOperation(PosTill &till, const QByteArray &path, const QByteArray &body,
                                       const QString &operation, const QJsonObject &answer,
                                       const std::function<QCoro::Task<void>()> &run) {
    PosController &pos = *till.controller;
    QList<bool> busyWhenSent;
    const QMetaObject::Connection watch =
        QObject::connect(&till.core, &FakeCore::requestReceived, &pos, [&](const RecordedRequest &request) {
            if (request.path == path) busyWhenSent.append(pos.busy());
        });
    const auto checks = [&] {
        // a server failure keeps the operation's key: the retry is the same operation
        till.core.on("POST", path, failed(500, "INTERNAL"));
        till.core.on("POST", path, FakeResponse::json(answer));
        QVERIFY(failureOf<ApiException>(run()));
        QVERIFY(!pos.busy());
        const QJsonObject kept = till.keptKeys();
        QCOMPARE(kept.keys(), QStringList{operation});
        await(run());

        const QList<RecordedRequest> sent = till.core.requestsTo("POST", path);
        QCOMPARE(sent.size(), 2);
        for (const RecordedRequest &request : sent) {
            QCOMPARE(request.body, body);
            QCOMPARE(QString::fromLatin1(request.header("Idempotency-Key")), kept.value(operation).toString());
        }
        QVERIFY(till.keptKeys().isEmpty());
        QVERIFY(!pos.busy());
    };
    checks();
    QObject::disconnect(watch);
    return busyWhenSent;
}

}  // namespace tolvu::test
