// PosController's print administration against a real HTTP server on loopback: the print
// queue and its filter, an order's jobs, one job's history, cancel, reprint and retry, the
// branch's agents and their pairing, the printers and their changes.

#include "tests/support/await.h"
#include "tests/support/branch_till.h"
#include "tests/support/fake_core.h"
#include "till/core/exceptions.h"
#include "till/state/pos_controller.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace tolvu;
using tolvu::test::await;
using tolvu::test::BranchTill;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {

QByteArray at(const char *path) { return BranchTill::at(path); }

// A job with the keys the reader insists on; tests copy it and insert or remove keys for their
// variants. Dropping one here can break tests far away: jobListsReadStrictly shows that a missing
// source already fails a read. reprintNo is 0 so that jobActions can tell the 1 in its answer from
// this default.
QJsonObject job(const char *id, const char *status = "PENDING") {
    return QJsonObject{{"id", id},        {"printerId", "p1"}, {"printerName", "Кухня"}, {"document", "KITCHEN"},
                       {"status", status}, {"attempts", 0},    {"maxAttempts", 5},       {"source", "AUTO"},
                       {"reprintNo", 0},   {"createdAt", "2025-03-01T04:00:00Z"}};
}

QJsonObject printer(int version = 7) {
    return QJsonObject{{"id", "p1"},          {"name", "Кухня"}, {"purpose", "KITCHEN"}, {"connection", "NETWORK"},
                       {"address", "10.0.0.5:9100"}, {"paperWidth", 48}, {"copies", 1}, {"active", true},
                       {"status", "ONLINE"},  {"version", version}};
}

QJsonObject agent(const char *id) {
    return QJsonObject{{"id", id}, {"name", "Касса-ПК"}, {"active", true}, {"paired", false}, {"online", false}};
}

// Wraps a list the way the server's list answers carry it, under items. A bare array at the top is
// refused, as the o3 case in jobListsReadStrictly shows.
QJsonObject items(const QJsonArray &list) { return QJsonObject{{"items", list}}; }

using Pairs = QList<QPair<QString, QString>>;

// Decodes the query fully and keeps its pairs in the order sent, so a comparison with Pairs checks
// the order as well, and a comma reads as a comma even if it was escaped on the wire.
Pairs queryOf(const RecordedRequest &request) { return request.query().queryItems(QUrl::FullyDecoded); }

}  // namespace

// Every test builds its own BranchTill, so registered answers, recorded requests and the sign-in
// don't carry over from one test or data row to the next. A slot ending in _data supplies the rows
// for the slot it is named after.
class TestPosPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queueQuery_data();
    void queueQuery();
    void jobListsReadStrictly();
    void jobActions_data();
    void jobActions();
    void agents();
    void printersCreateAndUpdate();
    void needsAnOpenBranch();
    void failuresReachTheCaller();
};

// The expected pairs stand in the order they must be sent. With the filter on, status comes
// between the branch and the limit as one comma-separated value, not as three repeated keys.
void TestPosPrint::queueQuery_data() {
    QTest::addColumn<bool>("problemsOnly");
    QTest::addColumn<Pairs>("query");
    QTest::newRow("all") << false << Pairs{{"restaurantId", "r-1"}, {"limit", "200"}};
    QTest::newRow("problems") << true
                              << Pairs{{"restaurantId", "r-1"}, {"status", "PENDING,CLAIMED,FAILED"}, {"limit", "200"}};
}

void TestPosPrint::queueQuery() {
    QFETCH(bool, problemsOnly);
    QFETCH(Pairs, query);
    BranchTill till;
    till.signIn();
    // The answer lists j2 before j1, so a client that sorted the jobs would fail the order checks
    // below.
    till.core.on("GET", at("/print-jobs"), FakeResponse::json(items({job("j2", "FAILED"), job("j1")})));
    // The spy starts after the sign-in, so the signals of the sign-in itself are not counted in
    // the zero expected at the end.
    QSignalSpy changed(till.controller.get(), &PosController::changed);

    const QList<PrintJob> jobs = await(till.controller->print().printQueue(problemsOnly));
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(jobs[0].id, "j2");
    QCOMPARE(jobs[1].id, "j1");
    const auto sent = till.core.requestsTo("GET", at("/print-jobs"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(queryOf(sent[0]), query);
    // watching the queue changes nothing at the till
    QCOMPARE(changed.size(), 0);
    QVERIFY(!till.controller->busy());
}

void TestPosPrint::jobListsReadStrictly() {
    BranchTill till;
    till.signIn();
    // one malformed job fails the whole list rather than hide it
    QJsonObject broken = job("j2");
    // The key is taken from the second job while the first stays whole. Indexes count from zero,
    // so the error must name items[1].source, which lets a caller find the bad job.
    broken.remove("source");
    till.core.on("GET", at("/print-jobs"), FakeResponse::json(items({job("j1"), broken})));
    try {
        await(till.controller->print().printQueue(false));
        // Reached if the read returns normally; without it a reader that skipped the malformed job
        // would pass the test unnoticed.
        QFAIL("a list with a malformed job was read");
    } catch (const JsonReadError &e) {
        QCOMPARE(e.key(), "items[1].source");
    }

    // an order's jobs, its id as one path segment; absent items are none
    till.core.on("GET", at("/orders/o%2F1/print-jobs"), FakeResponse::json(items({job("j3", "SUCCEEDED")})));
    // The slash in o/1 must travel as %2F. Sent as it is, it would split the id into two path
    // segments and miss the answer registered above.
    const QList<PrintJob> ofOrder = await(till.controller->print().printJobs("o/1"));
    QCOMPARE(ofOrder.size(), 1);
    QVERIFY(ofOrder[0].done());
    // An object without items reads as an empty list, while the top-level array of o3 is an error:
    // the reader forgives a missing list but not a wrong shape.
    till.core.on("GET", at("/orders/o2/print-jobs"), FakeResponse::json(QJsonObject{}));
    QVERIFY(await(till.controller->print().printJobs("o2")).isEmpty());
    till.core.on("GET", at("/orders/o3/print-jobs"), FakeResponse::json(200, "[]"));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, await(till.controller->print().printJobs("o3")));

    // one job with its payload and history
    QJsonObject detail = job("j1", "FAILED");
    detail.insert("payload", "КУХНЯ");
    detail.insert("events", QJsonArray{QJsonObject{{"toStatus", "CLAIMED"}, {"attempt", 1}, {"occurredAt", "2025-03-01T04:00:01Z"}},
                                       QJsonObject{{"toStatus", "FAILED"}, {"attempt", 1}, {"detail", "PAPER_OUT"},
                                                   {"occurredAt", "2025-03-01T04:00:02Z"}}});
    // The first event has no detail and the second has one, so an event without detail must not
    // fail the read.
    till.core.on("GET", at("/print-jobs/j1"), FakeResponse::json(detail));
    const PrintJobDetail read = await(till.controller->print().printJob("j1"));
    QCOMPARE(read.job.id, "j1");
    QCOMPARE(read.payload, "КУХНЯ");
    QCOMPARE(read.events.size(), 2);
    QCOMPARE(read.events[1].detail, "PAPER_OUT");
    // The same body was read without error for j1, so the missing events alone make j9 fail.
    // Unlike items in a list answer, a job's history may not be left out.
    detail.remove("events");
    till.core.on("GET", at("/print-jobs/j9"), FakeResponse::json(detail));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, await(till.controller->print().printJob("j9")));
}

// The id j?1 must be escaped to %3F, or the rest of the path would become a query string. The
// bodies keep the spaces at both ends of the reason, and retry, which takes no reason, sends an
// empty object.
void TestPosPrint::jobActions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("cancel") << "cancel" << at("/print-jobs/j%3F1/cancel")
                            << QByteArray(R"({"reason":"  Гость ушёл +1 "})");
    QTest::newRow("reprint") << "reprint" << at("/print-jobs/j%3F1/reprint")
                             << QByteArray(R"({"reason":"  Гость ушёл +1 "})");
    QTest::newRow("retry") << "retry" << at("/print-jobs/j%3F1/retry") << QByteArray("{}");
}

void TestPosPrint::jobActions() {
    QFETCH(QString, action);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    BranchTill till;
    till.signIn();
    QJsonObject answer = job("j?1", "CANCELLED");
    // job() sets reprintNo to 0, so reading 1 back proves that the returned job was taken from the
    // server's answer.
    answer.insert("reprintNo", 1);
    till.core.on("POST", path, FakeResponse::json(answer));
    const QString reason = QStringLiteral("  Гость ушёл +1 ");  // sent as the cashier typed it
    PosController &c = *till.controller;
    // The action column picks the call. Text other than cancel or reprint falls through to retry,
    // so a new row for another action needs its own branch here.
    const PrintJob read = action == "cancel"    ? await(c.print().cancelPrint("j?1", reason))
                          : action == "reprint" ? await(c.print().reprint("j?1", reason))
                                                : await(c.print().retryPrint("j?1"));
    QCOMPARE(read.id, "j?1");
    QCOMPARE(read.reprintNo, 1);
    const auto sent = till.core.requestsTo("POST", path);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].body, body);
    // Each of the three actions must carry an idempotency key; the test checks that it is there,
    // not what it says.
    QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
    QVERIFY(!c.busy());
}

void TestPosPrint::agents() {
    BranchTill till;
    till.signIn();
    till.core.on("GET", at("/print-agents"), FakeResponse::json(items({agent("a2"), agent("a1")})));
    const QList<PrintAgentInfo> list = await(till.controller->print().printAgents());
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].id, "a2");
    QCOMPARE(queryOf(till.core.requestsTo("GET", at("/print-agents")).first()), (Pairs{{"restaurantId", "r-1"}}));

    // The answer holds both an id and a pairing code, and registerPrintAgent must hand back the
    // code. The name goes out with its spaces, untrimmed.
    till.core.on("POST", at("/devices"), FakeResponse::json(QJsonObject{{"id", "a3"}, {"pairingCode", "482913"}}));
    QCOMPARE(await(till.controller->print().registerPrintAgent(" Бар ")), "482913");
    QCOMPARE(till.core.requestsTo("POST", at("/devices")).first().body,
             QByteArray(R"({"restaurantId":"r-1","kind":"PRINT_AGENT","name":" Бар "})"));

    // an answer without its code cannot pair anything
    till.core.on("POST", at("/devices"), FakeResponse::json(QJsonObject{{"id", "a4"}}));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, await(till.controller->print().registerPrintAgent("Бар")));
}

void TestPosPrint::printersCreateAndUpdate() {
    BranchTill till;
    till.signIn();
    till.core.on("GET", at("/printers"), FakeResponse::json(items({printer(3)})));
    const QList<PrinterInfo> list = await(till.controller->print().printers());
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].version, 3);
    QCOMPARE(queryOf(till.core.requestsTo("GET", at("/printers")).first()), (Pairs{{"restaurantId", "r-1"}}));

    till.core.on("POST", at("/printers"), FakeResponse::json(printer(1)));
    // PrinterFields is an ordered list of pairs. The bodies below are compared byte for byte with
    // name before address, an order that a QJsonObject, which sorts its keys, would lose.
    const PrintArea::PrinterFields fields{{"name", "Кухня"},         {"address", "10.0.0.5:9100"}, {"purpose", "KITCHEN"},
                                              {"connection", "NETWORK"}, {"paperWidth", 48},           {"copies", 2}};
    QCOMPARE(await(till.controller->print().createPrinter(fields)).id, "p1");
    // the caller's own branch id takes the first place's value
    PrintArea::PrinterFields other = fields;
    // The agent goes to the front and the branch to the end, to separate two rules: restaurantId
    // leads the body wherever the caller put it, and the other fields keep the caller's order.
    other.prepend(std::pair<QString, QJsonValue>("agentDeviceId", "a1"));
    other.append(std::pair<QString, QJsonValue>("restaurantId", "r-2"));
    await(till.controller->print().createPrinter(other));
    const auto created = till.core.requestsTo("POST", at("/printers"));
    QCOMPARE(created.size(), 2);
    // The caller gave no branch here, so createPrinter puts the open one, r-1, in front.
    QCOMPARE(created[0].body, QByteArray(R"({"restaurantId":"r-1","name":"Кухня","address":"10.0.0.5:9100",)"
                                         R"("purpose":"KITCHEN","connection":"NETWORK","paperWidth":48,"copies":2})"));
    // restaurantId was appended last as r-2, yet it is sent first and once, in place of the till's
    // r-1.
    QCOMPARE(created[1].body,
             QByteArray(R"({"restaurantId":"r-2","agentDeviceId":"a1","name":"Кухня","address":"10.0.0.5:9100",)"
                        R"("purpose":"KITCHEN","connection":"NETWORK","paperWidth":48,"copies":2})"));

    // a change carries the version the till last read, and only the caller's fields
    till.core.on("PATCH", at("/printers/p%231"), FakeResponse::json(printer(8)));
    // Keeps version 3 from the list and changes the id to one with a #, which must be escaped to
    // %23 or it would start a URL fragment.
    PrinterInfo seen = list[0];
    seen.id = "p#1";
    const PrintArea::PrinterFields change{{"name", "Бар"}, {"agentDeviceId", QJsonValue::Null}, {"active", false}};
    QCOMPARE(await(till.controller->print().updatePrinter(seen, change)).version, 8);
    const auto patched = till.core.requestsTo("PATCH", at("/printers/p%231"));
    QCOMPARE(patched.size(), 1);
    // The version goes out as a quoted entity tag. It is 3, from the printer passed in, while the
    // returned printer carries the answer's 8, which the next change would have to send.
    QCOMPARE(patched[0].header("If-Match"), QByteArray("\"3\""));
    // A null is sent as null rather than left out, which lets a caller clear the agent. No
    // restaurantId is added to a change.
    QCOMPARE(patched[0].body, QByteArray(R"({"name":"Бар","agentDeviceId":null,"active":false})"));
}

void TestPosPrint::needsAnOpenBranch() {
    BranchTill till;  // never signed in: no branch
    // Each call is wrapped so that StateError is caught whether it is thrown by the method itself
    // or when its task is awaited. The lambdas hold till by reference and run while it is still
    // alive.
    const QList<std::function<void()>> calls{
        [&] { await(till.controller->print().printQueue(true)); },
        [&] { await(till.controller->print().printAgents()); },
        [&] { await(till.controller->print().registerPrintAgent("Бар")); },
        [&] { await(till.controller->print().printers()); },
        [&] { await(till.controller->print().createPrinter({{"name", "Кухня"}})); },
    };
    for (const auto &call : calls) QVERIFY_THROWS_EXCEPTION(StateError, call());
    // An empty request list shows that the branch is checked before anything is sent.
    QVERIFY(till.core.requests().isEmpty());
}

void TestPosPrint::failuresReachTheCaller() {
    BranchTill till;
    till.signIn();
    // The refusal carries a code for the program and a message for the cashier. ApiException must
    // pass on both, with the HTTP status.
    till.core.on("POST", at("/print-jobs/j1/retry"),
                 FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "INVALID_TRANSITION"},
                                                                      {"message", "Задание уже напечатано"}}}},
                                    409));
    try {
        await(till.controller->print().retryPrint("j1"));
        QFAIL("a refused retry succeeded");
    } catch (const ApiException &e) {
        QCOMPARE(e.statusCode(), 409);
        QCOMPARE(e.code(), "INVALID_TRANSITION");
        QCOMPARE(e.userMessage(), "Задание уже напечатано");
    }
    // A failed operation has to lower the busy flag too, or the till would stay busy after a
    // refusal.
    QVERIFY(!till.controller->busy());
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this .cpp and
// not in a header.
QTEST_MAIN(TestPosPrint)
#include "test_pos_print.moc"
