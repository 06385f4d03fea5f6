// The stand-in's fault switch as the till's client meets each fault, and a short shift driven
// through the root view with faults on, its money held against the stand-in's ledger.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/shift_road.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "tools/standin/standin_server.h"

#include <QJsonArray>
#include <QTest>

using namespace tolvu;
using tolvu::standin::StandinServer;
using Fault = StandinServer::Fault;

Q_DECLARE_METATYPE(StandinServer::Fault)

class TestShiftRoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clientMeetsEachFault_data();
    void clientMeetsEachFault();
    void sameSeedSameFaults();
    void shortShiftUnderFaults();
};

void TestShiftRoad::clientMeetsEachFault_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("outcome");  // "ok", "offline" or the error's status
    QTest::addColumn<QString>("seen");     // a line of the stand-in's log
    QTest::newRow("dropped before") << Fault::dropBefore << "ok" << "GET /api/v1/me -> 500 (fault: dropped before)";
    QTest::newRow("dropped after") << Fault::dropAfter << "ok" << "GET /api/v1/me -> 200 (fault: dropped after)";
    QTest::newRow("500 json") << Fault::errorJson << "500" << "GET /api/v1/me -> 500 (fault: 500 json)";
    QTest::newRow("5xx html") << Fault::errorHtml << "offline" << "GET /api/v1/me -> 500 (fault: 5xx html)";
    QTest::newRow("stalled head") << Fault::stallHead << "ok" << "GET /api/v1/me -> 200 (fault: stalled head)";
    QTest::newRow("stalled body") << Fault::stallBody << "ok" << "GET /api/v1/me -> 200 (fault: stalled body)";
    QTest::newRow("access expired") << Fault::accessExpired << "ok" << "POST /api/v1/auth/refresh -> 200";
    QTest::newRow("session expired") << Fault::sessionExpired << "401" << "POST /api/v1/auth/refresh -> 401";
    QTest::newRow("realtime cut") << Fault::realtimeCut << "ok" << "GET /api/v1/me -> 200 (fault: realtime cut)";
}

// One fault dealt to a signed-in read: the client's one retry, its token renewal or its failure,
// and the stand-in's log naming the fault. A stall shorter than the client's time-out is waited out.
void TestShiftRoad::clientMeetsEachFault() {
    QFETCH(Fault, fault);
    QFETCH(QString, outcome);
    QFETCH(QString, seen);
    StandinServer server;
    QVERIFY(server.start());
    test::TempSettings settings;
    test::StandinParts parts(server, std::make_shared<PrefsStore>(settings.filePath()), std::make_shared<MemoryStore>());
    QVERIFY(test::bindDemoTill(*parts.controller, QStringLiteral("Касса")));
    CoreApi client(server.apiUrl());
    test::await(client.pinLogin(*parts.controller->session().deviceToken(), StandinServer::demo().staff[1].pin));

    StandinServer::FaultPlan plan;
    plan.perMille = 1000;
    plan.kinds = {fault};
    plan.reads = true;
    plan.stallMs = 300;
    plan.limit = 1;
    server.switchFaults(plan);
    server.clearRequestLog();
    QString got;
    try {
        test::await(client.get(QStringLiteral("/me")));
        got = QStringLiteral("ok");
    } catch (const OfflineException &) {
        got = QStringLiteral("offline");
    } catch (const ApiException &e) {
        got = QString::number(e.statusCode());
    }
    QCOMPARE(got, outcome);
    QVERIFY2(server.requestLog().contains(seen), qPrintable(server.requestLog().join(u'\n')));
    QCOMPARE(server.faultsDealt(), (QMap<QString, int>{{StandinServer::faultName(fault), 1}}));
}

// The schedule is the seed's: the same requests meet the same faults, another seed deals others.
void TestShiftRoad::sameSeedSameFaults() {
    const auto dealt = [](quint32 seed) {
        StandinServer server;
        if (!server.start()) return QStringList();
        test::TempSettings settings;
        test::StandinParts parts(server, std::make_shared<PrefsStore>(settings.filePath()), std::make_shared<MemoryStore>());
        if (!test::bindDemoTill(*parts.controller, QStringLiteral("Касса"))) return QStringList();
        CoreApi client(server.apiUrl());
        test::await(client.pinLogin(*parts.controller->session().deviceToken(), StandinServer::demo().staff[1].pin));
        StandinServer::FaultPlan plan;
        plan.seed = seed;
        plan.perMille = 500;
        plan.kinds = {Fault::errorJson, Fault::realtimeCut};
        plan.reads = true;
        server.switchFaults(plan);
        server.clearRequestLog();
        for (int i = 0; i < 24; ++i) {
            try {
                test::await(client.get(QStringLiteral("/me")));
            } catch (const ApiException &) {
            }
        }
        return server.requestLog();
    };
    const QStringList first = dealt(7);
    QCOMPARE(first.size(), 24);
    QVERIFY(first.filter(QStringLiteral("fault:")).size() > 0);
    QCOMPARE(dealt(7), first);
    QVERIFY(dealt(8) != first);
}

// A dozen orders made as a cashier makes them (sizes, modifiers, combos, quantities, a line out,
// discounts, parked drafts) through the root view with faults on and restarts in the payment
// dialog, then the desk: three refunds, cash in and out, a supplier paid, the till handed over
// and sold on under the second cashier, and the close. Every order the till showed paid is paid
// once on the server and no other is; every refund part and cash operation the till showed is on
// the server once and no other is; and the Z report showed the ledger's cash.
void TestShiftRoad::shortShiftUnderFaults() {
    StandinServer server;
    QVERIFY(server.start());
    test::RoadPlan plan;
    plan.orders = qEnvironmentVariableIntValue("TOLVU_ROAD_ORDERS") > 0 ? qEnvironmentVariableIntValue("TOLVU_ROAD_ORDERS") : 12;
    plan.seed = qEnvironmentVariableIsSet("TOLVU_ROAD_SEED") ? quint32(qEnvironmentVariableIntValue("TOLVU_ROAD_SEED")) : 20261227u;
    if (qEnvironmentVariableIsSet("TOLVU_ROAD_FAULTS")) plan.faultsPerMille = qEnvironmentVariableIntValue("TOLVU_ROAD_FAULTS");
    if (qEnvironmentVariableIsSet("TOLVU_ROAD_DESK_FAULTS"))
        plan.deskFaultsPerMille = qEnvironmentVariableIntValue("TOLVU_ROAD_DESK_FAULTS");
    test::ShiftRoad road(server, plan);
    const bool done = road.run();
    qInfo().noquote() << road.summary();
    qInfo().noquote() << road.saleSummary();
    QVERIFY2(done, qPrintable(road.summary() + u'\n' + road.figures().steps.join(u'\n')));
    QVERIFY2(road.figures().differences.isEmpty(), qPrintable(road.summary()));
    // a sale is paid, or its order left at the server with nothing taken (the ledger check)
    QCOMPARE(road.figures().ordersPaid + road.figures().ordersLeft, plan.orders + plan.ordersAfterHandOver);
    QCOMPARE(road.figures().refunds, 3);
    QCOMPARE(road.figures().cashOperations, 3);
    QVERIFY(road.figures().handedOver);
    QVERIFY(!road.figures().zCash.isEmpty());
    // every kind of sale and of payment really happened on the way (the sanitizers' shorter road
    // meets fewer)
    if (plan.orders >= 12) {
        for (const char *kind : {"sizes", "modifiers", "combos", "quantities", "lines removed", "discounts", "parked", "resumed"})
            QVERIFY2(road.figures().sales.value(QString::fromLatin1(kind)) > 0, kind);
        for (const char *kind : {"cash", "card", "terminal", "split"})
            QVERIFY2(road.figures().paidBy.value(QString::fromLatin1(kind)) > 0, kind);
    }
    QVERIFY(!road.figures().faults.isEmpty());
    QVERIFY(road.figures().restarts > 0);

    // money moved past the till is seen: a refund another till makes of an order this one sold
    QString orderId, paymentId;
    for (const QJsonValue &v : server.ledger().value(u"orders").toArray()) {
        const QJsonObject o = v.toObject();
        const QJsonArray payments = o.value(u"payments").toArray();
        if (o.value(u"source").toString() == u"POS" && o.value(u"refunds").toArray().isEmpty() && !payments.isEmpty() &&
            payments.first().toObject().value(u"status").toString() == u"SUCCEEDED") {
            orderId = o.value(u"id").toString();
            paymentId = payments.first().toObject().value(u"id").toString();
        }
    }
    QVERIFY(!orderId.isEmpty());
    test::TempSettings settings;
    test::StandinParts other(server, std::make_shared<PrefsStore>(settings.filePath()), std::make_shared<MemoryStore>());
    QVERIFY(test::bindDemoTill(*other.controller, QStringLiteral("Касса у входа")));
    CoreApi client(server.apiUrl());
    const standin::DemoSignIn demo = StandinServer::demo();
    test::await(client.pinLogin(*other.controller->session().deviceToken(), demo.staff[1].pin));
    const QJsonObject part{{"paymentId", paymentId}, {"amount", "1.00"}, {"clientRefundId", "past-the-till"}};
    test::await(client.post(QStringLiteral("/orders/%1/refunds/batch").arg(orderId),
                            QJsonObject{{"parts", QJsonArray{part}},
                                        {"reason", "мимо кассы"},
                                        {"approver", QJsonObject{{"login", demo.adminPhone}, {"password", demo.adminPassword}}}}));
    const QStringList differences = road.recheck();
    QVERIFY2(differences.contains(QStringLiteral("order %1 refunded on the server only").arg(orderId)),
             qPrintable(differences.join(u'\n')));
    QCOMPARE(differences.filter(QStringLiteral("on the server only")).size(), 2);  // the order and its part
}

QTEST_MAIN(TestShiftRoad)
#include "test_shift_road.moc"
