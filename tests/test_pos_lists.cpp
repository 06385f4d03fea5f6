// PosController's order lists against a real HTTP server on loopback: the shift's orders,
// preorders, unfinished orders and an order's history; which guest-site orders this till has
// opened; and an order's receipt or kitchen ticket sent to the branch's printers, or shown on
// screen when the branch has none.

#include "tests/support/await.h"
#include "tests/support/branch_till.h"
#include "tests/support/fake_core.h"
#include "till/core/exceptions.h"
#include "till/models/order_history.h"
#include "till/state/pos_controller.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace tolvu;
using tolvu::test::await;
using tolvu::test::BranchTill;
using tolvu::test::FakeResponse;

namespace {

// Stubs and later request lookups both build their path here, so the route a test prepares and the
// route it counts cannot drift apart.
QByteArray at(const char *path) { return BranchTill::at(path); }

// The list and print answers share this envelope. The order history does not use it, because it
// carries an orderNumber beside its items.
QJsonObject items(const QJsonArray &list) { return QJsonObject{{"items", list}}; }

// The defaults describe an order that still counts as unopened: from the app, NEW and with no
// opening time. Tests get their other cases by replacing, adding or removing single keys.
QJsonObject summaryJson(const char *id, const char *source = "APP", const char *status = "NEW") {
    return QJsonObject{{"id", id},           {"number", 12},       {"status", status},
                       {"orderType", "PICKUP"}, {"total", "2500.00"}, {"paymentStatus", "PAID"},
                       {"source", source},   {"createdAt", "2025-03-01T04:00:00Z"}};
}

// Extra keys are merged last, and insert replaces a key that is already there, so extra wins over
// the source argument. With source "" and extra {"source": null}, the parser sees null, not an
// empty string.
OrderSummary summary(const char *id, const char *source = "APP", const QJsonObject &extra = {}) {
    QJsonObject o = summaryJson(id, source);
    for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
    return OrderSummary::fromJson(o);
}

// The printer's name is the part that reaches the cashier's message. The id is derived from it, so
// jobs for two printers in one answer differ, as in "j-Зал" and "j-Бар".
QJsonObject printJob(const char *printer) {
    return QJsonObject{{"id", QString("j-") + printer}, {"printerId", "p"}, {"printerName", printer},
                       {"document", "RECEIPT"}, {"status", "PENDING"}, {"attempts", 0}, {"maxAttempts", 5},
                       {"source", "MANUAL"}, {"reprintNo", 0}, {"createdAt", "2025-03-01T04:00:00Z"}};
}

// The rule sits inside error.details, below the general code. The print tests keep status and code
// the same and vary only the rule, so a different outcome can come only from the rule.
FakeResponse refused(int status, const char *code, const char *rule) {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "Нет"}, {"details", QJsonObject{{"rule", rule}}}}}},
        status);
}

using Pairs = QList<QPair<QString, QString>>;

}  // namespace

// Each test builds its own BranchTill, so stubbed answers, recorded requests and opened marks
// never pass from one test, or one data row, to the next. Qt Test pairs a _data slot with its test
// by name, so both must be renamed together.
class TestPosLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lists();
    void listsNeedAnOpenBranch();
    void unopenedSiteOrders_data();
    void unopenedSiteOrders();
    void markOpened();
    void printDocumentToPrinters_data();
    void printDocumentToPrinters();
    void printDocumentWithoutPrinter_data();
    void printDocumentWithoutPrinter();
    void printDocumentFailures();
};

void TestPosLists::lists() {
    BranchTill till;
    till.signIn();
    // The ids are out of sequence on purpose: finding o2 first shows that the list keeps the
    // server's order.
    till.core.on("GET", at("/orders"), FakeResponse::json(items({summaryJson("o2"), summaryJson("o1")})));
    const QList<OrderSummary> shift = await(till.controller->lists().shiftOrders());
    QCOMPARE(shift.size(), 2);
    QCOMPARE(shift[0].id, "o2");
    // queryItems returns the pairs in the order they were added, so this fixes the order of the
    // parameters as well as their values. The day goes out as the word "today", not as a date
    // worked out on the till.
    QCOMPARE(till.core.requestsTo("GET", at("/orders")).first().query().queryItems(),
             (Pairs{{"restaurantId", "r-1"}, {"date", "today"}, {"limit", "200"}}));

    const QJsonObject preorder{{"orderId", "o5"},         {"number", 5},       {"orderType", "DELIVERY"},
                               {"status", "SCHEDULED"},   {"promisedAt", "2025-03-01T08:00:00Z"},
                               {"paymentTiming", "PREPAID"}, {"due", "0.00"}, {"total", "9000.00"}};
    till.core.on("GET", at("/preorders"), FakeResponse::json(items({preorder})));
    const QList<Preorder> pre = await(till.controller->lists().preorders());
    QCOMPARE(pre.size(), 1);
    QCOMPARE(pre[0].orderId, "o5");
    QCOMPARE(till.core.requestsTo("GET", at("/preorders")).first().query().queryItems(), (Pairs{{"restaurantId", "r-1"}}));

    const QJsonObject unfinished{{"orderId", "o3"},    {"number", 88},       {"day", "2025-02-28"},
                                 {"orderType", "DINE_IN"}, {"status", "COOKING"}, {"total", "1200.00"},
                                 {"due", "200.00"},    {"canComplete", true}, {"canCancel", false}};
    // Here the branch id is part of the path, while shift orders and preorders send it as a query
    // parameter.
    till.core.on("GET", at("/restaurants/r-1/unfinished-orders"), FakeResponse::json(items({unfinished})));
    const QList<UnfinishedOrder> left = await(till.controller->lists().unfinishedOrders());
    QCOMPARE(left.size(), 1);
    QVERIFY(left[0].canComplete);

    const QJsonObject history{{"orderNumber", 12},
                              {"items", QJsonArray{QJsonObject{{"id", "e1"}, {"kind", "PAYMENT"}, {"occurredAt", "2025-03-01T04:00:00Z"}},
                                                   QJsonObject{{"id", "e2"}, {"kind", "STATUS"}, {"occurredAt", "2025-03-01T04:05:00Z"}}}}};
    // The order id is "o/1", and its slash must travel as %2F to stay within one path segment.
    // Sent raw, it would address a different route and this stub would not answer.
    till.core.on("GET", at("/orders/o%2F1/history"), FakeResponse::json(history));
    const OrderOperationHistory read = await(till.controller->lists().orderHistory("o/1"));
    QCOMPARE(read.items.size(), 2);
    QCOMPARE(read.items[1].id, "e2");

    // nothing is cached: every call asks again, and a malformed row fails the list
    QJsonObject broken = summaryJson("o9");
    // The row before this one is complete, so the throw shows that a single unreadable row rejects
    // the whole list instead of being skipped.
    broken.remove("total");
    till.core.on("GET", at("/orders"), FakeResponse::json(items({summaryJson("o1"), broken})));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, await(till.controller->lists().shiftOrders()));
    // One request from the start of the test plus this one. A cached list would leave the count at
    // 1.
    QCOMPARE(till.core.requestsTo("GET", at("/orders")).size(), 2);
}

// There is no signIn here, so no branch is open and there is no restaurant id to ask with.
void TestPosLists::listsNeedAnOpenBranch() {
    BranchTill till;
    QVERIFY_THROWS_EXCEPTION(StateError, await(till.controller->lists().shiftOrders()));
    QVERIFY_THROWS_EXCEPTION(StateError, await(till.controller->lists().preorders()));
    QVERIFY_THROWS_EXCEPTION(StateError, await(till.controller->lists().unfinishedOrders()));
    // An empty request log shows that the StateError comes before anything is sent, not from a
    // server's refusal.
    QVERIFY(till.core.requests().isEmpty());
}

void TestPosLists::unopenedSiteOrders_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<bool>("unopened");
    QTest::newRow("app") << "APP" << QJsonObject{} << true;
    // COOKING is still unopened: work having started in the kitchen does not count as a till
    // having opened the order.
    QTest::newRow("web") << "WEB" << QJsonObject{{"status", "COOKING"}} << true;
    QTest::newRow("till's own") << "POS" << QJsonObject{} << false;
    QTest::newRow("no source is the till's") << "" << QJsonObject{{"source", QJsonValue::Null}} << false;
    QTest::newRow("training") << "APP" << QJsonObject{{"training", true}} << false;
    QTest::newRow("opened at a till") << "WEB" << QJsonObject{{"openedAtTill", "2025-03-01T04:01:00Z"}} << false;
    // An order that is over is not reported, even though no till ever opened it.
    for (const char *status : {"COMPLETED", "DELIVERED", "CANCELLED", "RETURNED"})
        QTest::newRow(status) << "APP" << QJsonObject{{"status", status}} << false;
}

void TestPosLists::unopenedSiteOrders() {
    QFETCH(QString, source);
    QFETCH(QJsonObject, extra);
    QFETCH(bool, unopened);
    // The till is not signed in, so the answer has to come from the row itself and the till's own
    // marks.
    BranchTill till;
    // The temporary byte array lives until the end of this full expression, which keeps the
    // pointer valid during the call. Storing constData() in a variable first would leave it
    // dangling.
    const OrderSummary row = summary("o1", source.toLatin1().constData(), extra);
    QCOMPARE(till.controller->lists().isUnopenedSiteOrder(row), unopened);
}

void TestPosLists::markOpened() {
    BranchTill till;
    till.signIn();
    PosController &c = *till.controller;
    // the server's answer does not matter to the mark
    till.core.on("POST", at("/orders/o1/opened-at-till"), FakeResponse::json(QJsonObject{}, 500));
    // The spy is attached after signIn, so notifications from signing in do not enter the counts
    // below.
    QSignalSpy changed(&c, &PosController::changed);

    const OrderSummary app = summary("o1");
    c.lists().markOpened(app);
    // marked before the server has heard of it
    QCOMPARE(changed.size(), 1);
    // The row is the same object as before and still carries no opening time, so only the till's
    // own mark can have changed the answer.
    QVERIFY(!c.lists().isUnopenedSiteOrder(app));
    // The request leaves asynchronously, so the check has to run the event loop until it arrives.
    // A plain compare here could see 0.
    QTRY_COMPARE(till.core.requestsTo("POST", at("/orders/o1/opened-at-till")).size(), 1);
    QCOMPARE(till.core.requestsTo("POST", at("/orders/o1/opened-at-till")).first().body, QByteArray("{}"));

    // a second opening neither notifies nor asks
    c.lists().markOpened(app);
    QCOMPARE(changed.size(), 1);

    // a training order from the app still tells the server; one it already knows of, or the
    // till's own order, does not
    c.lists().markOpened(summary("o2", "APP", {{"training", true}}));
    c.lists().markOpened(summary("o3", "WEB", {{"openedAtTill", "2025-03-01T04:01:00Z"}}));
    c.lists().markOpened(summary("o4", "POS"));
    // One notification from o1 plus one for each of the three new marks. Marking o3 and o4
    // notifies too, although neither sends a request.
    QCOMPARE(changed.size(), 4);
    QTRY_COMPARE(till.core.requestsTo("POST", at("/orders/o2/opened-at-till")).size(), 1);
    // The comparison is exact, so o1 appears once although it was marked twice.
    QCOMPARE(c.lists().openedHere(), (QStringList{"o1", "o2", "o3", "o4"}));

    // the marks outlive the cashier's session
    await(c.session().logout());
    // Confirms that the logout really closed the branch, otherwise the checks on the surviving
    // marks would prove nothing.
    QVERIFY(!c.restaurant());
    QCOMPARE(c.lists().openedHere().size(), 4);
    QVERIFY(!c.lists().isUnopenedSiteOrder(app));
    // These absences are checked last, after the wait for o2 and the logout have run the event
    // loop, so a stray request has had time to show up.
    QCOMPARE(till.core.requestsTo("POST", at("/orders/o3/opened-at-till")).size(), 0);
    QCOMPARE(till.core.requestsTo("POST", at("/orders/o4/opened-at-till")).size(), 0);
}

void TestPosLists::printDocumentToPrinters_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QJsonArray>("jobs");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Printer names are joined with a comma and a space in the order of the returned jobs. The
    // lower-case document name given to the call is sent in upper case.
    QTest::newRow("receipt on two") << "ru" << "receipt" << QJsonArray{printJob("Зал"), printJob("Бар")}
                                    << QByteArray(R"({"document":"RECEIPT"})") << "Отправлено на печать: Зал, Бар";
    // An accepted print with no jobs still succeeds, and the message ends after its colon and
    // space.
    QTest::newRow("kitchen, no jobs") << "ru" << "kitchen" << QJsonArray{} << QByteArray(R"({"document":"KITCHEN"})")
                                      << "Отправлено на печать: ";
    QTest::newRow("kk") << "kk" << "kitchen" << QJsonArray{printJob("Кухня")} << QByteArray(R"({"document":"KITCHEN"})")
                        << "Басып шығаруға жіберілді: Кухня";
}

void TestPosLists::printDocumentToPrinters() {
    QFETCH(QString, language);
    QFETCH(QString, document);
    QFETCH(QJsonArray, jobs);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    BranchTill till(language);
    till.signIn();
    till.core.on("POST", at("/orders/o1/print"), FakeResponse::json(items(jobs)));
    const PrintResult result = await(till.controller->lists().printDocument("o1", document));
    QVERIFY(result.ok);
    QCOMPARE(result.message, message);
    QCOMPARE(till.core.requestsTo("POST", at("/orders/o1/print")).first().body, body);
    // The on-screen preview is only a fallback, so a print the server accepted must leave nothing
    // there.
    QVERIFY(till.controller->previewPrinter().documents().isEmpty());
}

void TestPosLists::printDocumentWithoutPrinter_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("hook");
    QTest::addColumn<QString>("message");
    QTest::newRow("shown") << "ru" << true << "Показан предпросмотр: принтер не подключён";
    // Without a hook nothing is displayed, yet the document is kept and the result and message
    // stay the same.
    QTest::newRow("no hook yet") << "ru" << false << "Показан предпросмотр: принтер не подключён";
    QTest::newRow("kk") << "kk" << true << "Алдын ала көрініс көрсетілді: принтер қосылмаған";
}

void TestPosLists::printDocumentWithoutPrinter() {
    QFETCH(QString, language);
    QFETCH(bool, hook);
    QFETCH(QString, message);
    BranchTill till(language);
    till.signIn();
    QStringList shown;
    if (hook) till.controller->previewPrinter().setPreview([&shown](const PrintDocument &d) { shown.append(d.text()); });
    // Printing is tried first, and this refusal is what makes the controller fetch the document
    // from the route stubbed next.
    till.core.on("POST", at("/orders/o1/print"), refused(422, "BUSINESS_RULE_VIOLATED", "NO_PRINTER"));
    till.core.on("GET", at("/orders/o1/documents/receipt"),
                 FakeResponse::json(QJsonObject{{"lines", QJsonArray{"  ЧЕК №12", "Плов      1 200"}}}));

    const PrintResult result = await(till.controller->lists().printDocument("o1", "receipt"));
    // A preview counts as success, so only the message tells the cashier that no paper came out.
    QVERIFY(result.ok);
    QCOMPARE(result.message, message);
    const QList<PrintDocument> &kept = till.controller->previewPrinter().documents();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].document, "receipt");
    // The leading spaces are part of the receipt's layout, so lines must be kept untrimmed.
    QCOMPARE(kept[0].lines, (QStringList{"  ЧЕК №12", "Плов      1 200"}));
    // text() joins the lines with a newline between them and none at the end, so two lines give
    // exactly one line break.
    QCOMPARE(shown, hook ? QStringList{"  ЧЕК №12\nПлов      1 200"} : QStringList{});
}

void TestPosLists::printDocumentFailures() {
    BranchTill till;
    till.signIn();
    PosController &c = *till.controller;

    // another refusal is the caller's, and nothing is previewed
    till.core.on("POST", at("/orders/o1/print"), refused(422, "BUSINESS_RULE_VIOLATED", "ORDER_NOT_PAID"));
    // A plain try block is used because the rule inside the exception has to be read, which the
    // throw macro does not allow.
    try {
        await(c.lists().printDocument("o1", "receipt"));
        QFAIL("a refused print succeeded");
    } catch (const ApiException &e) {
        QCOMPARE(e.rule(), "ORDER_NOT_PAID");
    }
    // The status and code match the missing-printer refusal, so a fallback that looked only at
    // those would have requested the document here.
    QVERIFY(till.core.requestsTo("GET", at("/orders/o1/documents/receipt")).isEmpty());

    // no printer, and the document cannot be had: that failure is the caller's too
    till.core.on("POST", at("/orders/o1/print"), refused(422, "BUSINESS_RULE_VIOLATED", "NO_PRINTER"));
    till.core.on("GET", at("/orders/o1/documents/receipt"), FakeResponse::json(QJsonObject{}, 404));
    QVERIFY_THROWS_EXCEPTION(ApiException, await(c.lists().printDocument("o1", "receipt")));
    // an answer that is no document is not shown as an empty one
    till.core.on("GET", at("/orders/o1/documents/receipt"), FakeResponse::json(QJsonObject{{"text", "ЧЕК"}}));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, await(c.lists().printDocument("o1", "receipt")));
    // a document with no lines is an empty preview
    till.core.on("GET", at("/orders/o1/documents/receipt"), FakeResponse::json(QJsonObject{{"lines", QJsonArray{}}}));
    // An empty lines array is a valid document, unlike the missing key just before it.
    QVERIFY(await(c.lists().printDocument("o1", "receipt")).ok);
    // The count of 1 also shows that the two failed attempts above left nothing in the preview.
    QCOMPARE(c.previewPrinter().documents().size(), 1);
    QCOMPARE(c.previewPrinter().documents()[0].text(), QString());

    // jobs that do not read fail the print rather than name no printer
    QJsonObject broken = printJob("Зал");
    // The printer name is required in a job, so its absence is a read error and no message with a
    // gap in it is built.
    broken.remove("printerName");
    till.core.on("POST", at("/orders/o2/print"), FakeResponse::json(items({broken})));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, await(c.lists().printDocument("o2", "kitchen")));
    // After this run of failures the controller must be free again, or the cashier could be left
    // with a blocked till.
    QVERIFY(!c.busy());
}

// Supplies main with an application object, which the event loop behind the network calls needs.
// The moc include after it is required because the Q_OBJECT class is defined in a source file, not
// a header.
QTEST_MAIN(TestPosLists)
#include "test_pos_lists.moc"
