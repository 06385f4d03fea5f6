// The cash side of PosController against a real HTTP server on loopback: the cash dialogs'
// lookups, cash operations with photos and approvals, the slip, the drawer, couriers' cash and
// supplier payments, with their operation keys.

#include "tests/support/branch_till.h"
#include "till/api/operation_keys.h"
#include "till/core/exceptions.h"
#include "till/state/cash_area.h"

#include <QSignalSpy>
#include <QTest>

using namespace tolvu;
using namespace tolvu::test;

namespace {

// An operation as the server reports it. Its list of one photo is what photoCount is checked
// against later.
QJsonObject cashOperation(const char *id) {
    return QJsonObject{{"id", id},
                       {"typeName", "Инкассация"},
                       {"direction", "OUT"},
                       {"amount", "1000.00"},
                       {"status", "DONE"},
                       {"occurredAt", "2026-03-05T05:00:00Z"},
                       {"photos", QJsonArray{QJsonObject{{"id", "ph-1"}}}}};
}

// A courier's settlement as the server answers it. The id alone varies, so a test can tell which
// of several answers it was given.
QJsonObject settlement(const char *id) {
    return QJsonObject{{"id", id},
                       {"courierUserId", "c-7"},
                       {"courierName", "Марат"},
                       {"method", "CASH"},
                       {"amount", "2500.00"},
                       {"status", "CONFIRMED"},
                       {"createdAt", "2026-03-05T05:00:00Z"}};
}

// changes: members replaced; without: a member left out.
QJsonObject supplierPaid(const QJsonObject &changes = {}, const char *without = nullptr) {
    // A complete reply that reads without error. The rows that expect a read error spoil one
    // member of it, so the failure can be put down to that member.
    QJsonObject out{{"transactionId", "tx-1"},
                    {"supplierName", "ООО Вода"},
                    {"newSupplier", false},
                    {"advance", "0.00"},
                    {"balance", "-150.00"},
                    {"training", true},
                    {"cashOperation", QJsonObject{{"number", 17}}}};
    // Replacements go in first and the removal comes last, so a member named in both ends up
    // missing.
    for (auto it = changes.begin(); it != changes.end(); ++it) out.insert(it.key(), it.value());
    if (without) out.remove(QLatin1StringView(without));
    return out;
}

// Built through fromJson(), the way items of a server list are, with 100.00 both as the amount and
// as what remains.
SupplierOpenItem openItem(const char *kind, const char *id) {
    return SupplierOpenItem::fromJson(QJsonObject{{"kind", kind},
                                                  {"id", id},
                                                  {"title", "Накладная"},
                                                  {"date", "2026-03-01"},
                                                  {"amount", "100.00"},
                                                  {"remaining", "100.00"}});
}

// Turns a row's name into the call it stands for; discard() drops the typed result so that all
// branches return the same kind of task. This function is not a coroutine: its local draft and
// payment are gone once it returns, so the called methods may not read them by reference after
// they first suspend.
QCoro::Task<void> start(PosController &pos, const QString &op) {
    if (op == u"cash operation, every part") {
        CashArea::CashOperationDraft draft;
        draft.attempt = QStringLiteral("C1");
        draft.typeId = QStringLiteral("t-1");
        // Money counts in hundredths: 100000 is sent as "1000.00", and the 500 of the next branch
        // as "5.00".
        draft.amount = Money(100000);
        draft.supplierId = QStringLiteral("sp-1");
        draft.employeeId = QStringLiteral("e-1");
        draft.obligationId = QStringLiteral("ob-1");
        // The spaces around the comment are there to be trimmed; the body expects "за воду".
        draft.comment = QStringLiteral(" за воду ");
        draft.approval = Approval::byPin(QStringLiteral("123456"));
        draft.photoId = QStringLiteral("ph-1");
        draft.sourceAccountId = QStringLiteral("a-9");
        return discard(pos.cash().createCashOperation(draft));
    }
    if (op == u"cash operation, blank comment") {
        CashArea::CashOperationDraft draft;
        draft.attempt = QStringLiteral("C1");
        draft.typeId = QStringLiteral("t-1");
        draft.amount = Money(500);
        // Nothing is left of this comment after trimming, so the body must not have the member at
        // all.
        draft.comment = QStringLiteral("   ");
        return discard(pos.cash().createCashOperation(draft));
    }
    if (op == u"drawer, own words")
        return discard(pos.cash().openDrawer(QStringLiteral("D1"), QStringLiteral("  сверка  ")));
    // The empty first text is the cashier's own wording, the last argument a code. The code is
    // sent as reasonCode, and the empty reason is left out.
    if (op == u"drawer, code")
        return discard(pos.cash().openDrawer(QStringLiteral("D1"), QString(), QStringLiteral("CHANGE")));
    // No attempt is passed here, unlike the other operations. The key is named after the
    // restaurant and the courier instead.
    if (op == u"courier cash") return discard(pos.cash().acceptCourierCash(Money(250000), QStringLiteral("c-7")));
    // Reached by the supplier rows, which share these three fields. A name that matches nothing
    // above and is not "supplier, allocated" ends up as the payment to a new supplier.
    SupplierPayment payment;
    payment.attempt = QStringLiteral("P1");
    payment.typeId = QStringLiteral("t-sup");
    payment.amount = Money(20000);
    if (op == u"supplier, allocated") {
        payment.supplierId = QStringLiteral("sp-1");
        // The item's kind picks the member that carries its id: OPENING is sent as openingLineId,
        // INVOICE as documentId. Of the 200.00 paid, 100.00 and 50.00 are allocated; the other
        // 50.00 appears in no member of its own.
        payment.allocations = {{openItem("OPENING", "ol-1"), Money(10000)}, {openItem("INVOICE", "d-1"), Money(5000)}};
        payment.photoId = QStringLiteral("ph-2");
        payment.comment = QStringLiteral(" март ");
        payment.approval = Approval::byRequest(QStringLiteral("rq-1"));
    } else {
        // A new supplier takes the place of supplierId. With nothing allocated, allocations is
        // still sent as an empty array, while the blank comment is left out.
        payment.newSupplier = NewSupplier{QStringLiteral("ООО Вода"), QStringLiteral("+77011234567")};
        payment.comment = QStringLiteral("  ");
    }
    return discard(pos.cash().paySupplier(payment));
}

}  // namespace

class TestPosCash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookups_data();
    void lookups();
    void moneyOperations_data();
    void moneyOperations();
    void drawerPrinters();
    void courierCashOneOperationPerCourier();
    void approvalRepeatIsNewOperation();
    void photos();
    void printCashSlip_data();
    void printCashSlip();
    void courierTransfers();
    void openItemDay_data();
    void openItemDay();
    void supplierReplies_data();
    void supplierReplies();
    void supplierOpenItems();
};

// Each row gives the name of a lookup, the path it must ask and the query in decoded form. An
// empty query means that no parameter may be sent, not that one is sent empty.
void TestPosCash::lookups_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("query");
    // the till's own day, not the machine's
    const QString today = test::PosTill::startTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    QTest::newRow("employees, blanks") << "employees, blanks" << at("/restaurants/r-1/till-employees") << QString();
    QTest::newRow("employees, typed") << "employees, typed" << at("/restaurants/r-1/till-employees")
                                      << QStringLiteral("q=Ай Ба");
    QTest::newRow("suppliers, empty") << "suppliers, empty" << at("/restaurants/r-1/till-suppliers") << QString();
    QTest::newRow("types") << "types" << at("/cash-operation-types") << QStringLiteral("restaurantId=r-1");
    // A single arg() fills both places marked %1, so from and to cannot drift apart.
    QTest::newRow("today") << "today" << at("/cash-operations")
                           << QStringLiteral("restaurantId=r-1&from=%1&to=%1").arg(today);
    QTest::newRow("sources") << "sources" << at("/restaurants/r-1/cash-sources") << QString();
    // The supplier's id is "sp/1". Its slash has to be encoded as %2F, or the server would see a
    // further path segment.
    QTest::newRow("obligations") << "obligations" << at("/restaurants/r-1/suppliers/sp%2F1/obligations") << QString();
    QTest::newRow("open items") << "open items" << at("/restaurants/r-1/till-suppliers/sp%2F1/open-items") << QString();
    QTest::newRow("pending transfers") << "pending transfers" << at("/courier-cash-settlements")
                                       << QStringLiteral("restaurantId=r-1&status=PENDING");
}

// One canned answer serves all the lookups. It has an empty list and also a balance, because the
// list of open items does not read without one.
void TestPosCash::lookups() {
    QFETCH(QString, op);
    QFETCH(QByteArray, path);
    QFETCH(QString, query);
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    till.core.on("GET", path, FakeResponse::json(QJsonObject{{"items", QJsonArray{}}, {"balance", "0.00"}}));
    const QString supplier = QStringLiteral("sp/1");  // an id stays one path segment
    // The name selects one call below. A name that matches none would send nothing, and the count
    // of requests would then fail the row.
    if (op == u"employees, blanks") await(pos.cash().tillEmployees(QStringLiteral("   ")));
    if (op == u"employees, typed") await(pos.cash().tillEmployees(QStringLiteral("  Ай Ба ")));
    if (op == u"suppliers, empty") await(pos.cash().tillSuppliers(QString()));
    if (op == u"types") await(pos.cash().cashOperationTypes());
    if (op == u"today") await(pos.cash().cashOperationsToday());
    if (op == u"sources") await(pos.cash().cashSources());
    if (op == u"obligations") await(pos.cash().supplierObligations(supplier));
    if (op == u"open items") await(pos.cash().supplierOpenItems(supplier));
    if (op == u"pending transfers") await(pos.cash().pendingCourierTransfers());
    const QList<RecordedRequest> sent = till.core.requestsTo("GET", path);
    QCOMPARE(sent.size(), 1);
    // Decoding both percent signs and Cyrillic lets the row spell the query as "q=Ай Ба"; it also
    // shows that the outer spaces were trimmed and the inner one kept.
    QCOMPARE(sent.first().query().toString(QUrl::FullyDecoded), query);

    // without an open branch none of them is asked
    await(pos.session().logout());
    QVERIFY(failureOf<StateError>(pos.cash().cashOperationTypes()));
    QVERIFY(failureOf<StateError>(pos.cash().supplierOpenItems(supplier)));
}

// Besides path and body, a row names the key under which the operation is kept, whether the
// controller is busy while the request is under way, and the server's answer. Cash operations and
// the drawer raise the busy flag; courier cash and supplier payments do not.
void TestPosCash::moneyOperations_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QJsonObject>("answer");
    QTest::newRow("cash operation, every part")
        << "cash operation, every part" << at("/restaurants/r-1/cash-operations")
        << QByteArray(
               R"({"typeId":"t-1","amount":"1000.00","supplierId":"sp-1","employeeId":"e-1","obligationId":"ob-1","comment":"за воду","approval":{"pin":"123456"},"photoId":"ph-1","sourceAccountId":"a-9"})")
        << "cash-operation:C1" << true << cashOperation("co-1");
    QTest::newRow("cash operation, blank comment")
        << "cash operation, blank comment" << at("/restaurants/r-1/cash-operations")
        << QByteArray(R"({"typeId":"t-1","amount":"5.00"})") << "cash-operation:C1" << true << cashOperation("co-1");
    QTest::newRow("drawer, own words") << "drawer, own words" << at("/restaurants/r-1/cash-drawer/open")
                                       << QByteArray(R"({"reason":"сверка"})") << "drawer:D1" << true << QJsonObject();
    QTest::newRow("drawer, code") << "drawer, code" << at("/restaurants/r-1/cash-drawer/open")
                                  << QByteArray(R"({"reasonCode":"CHANGE"})") << "drawer:D1" << true << QJsonObject();
    // The key names the restaurant and the courier, so it stays the same when the same courier's
    // cash is tried again, whatever the amount.
    QTest::newRow("courier cash") << "courier cash" << at("/courier-cash-settlements")
                                  << QByteArray(R"({"restaurantId":"r-1","courierUserId":"c-7","amount":"2500.00"})")
                                  << "courier-cash:r-1:c-7" << false << settlement("cs-1");
    QTest::newRow("supplier, allocated")
        << "supplier, allocated" << at("/restaurants/r-1/supplier-payments")
        << QByteArray(
               R"({"typeId":"t-sup","amount":"200.00","supplierId":"sp-1","allocations":[{"openingLineId":"ol-1","amount":"100.00"},{"documentId":"d-1","amount":"50.00"}],"photoId":"ph-2","comment":"март","approval":{"requestId":"rq-1"}})")
        << "supplier-payment:P1" << false << supplierPaid();
    // The row's title and the name it passes to start() differ; "new supplier" is not tested for
    // there and falls through to the last branch.
    QTest::newRow("new supplier, all advance")
        << "new supplier" << at("/restaurants/r-1/supplier-payments")
        << QByteArray(
               R"({"typeId":"t-sup","amount":"200.00","newSupplier":{"name":"ООО Вода","phone":"+77011234567"},"allocations":[]})")
        << "supplier-payment:P1" << false << supplierPaid();
}

// The shared check gets a function rather than a task, since a task runs once and the operation
// has to be started anew for a repeat. It returns the busy flag as seen at each request.
void TestPosCash::moneyOperations() {
    QFETCH(QString, op);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, operation);
    QFETCH(bool, busy);
    QFETCH(QJsonObject, answer);
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    const QList<bool> busyWhenSent =
        checkMoneyOperation(till, path, body, operation, answer, [&] { return start(pos, op); });
    // A failed QCOMPARE inside the helper leaves the helper alone, not this function. Without this
    // line a failed row would go on and report a second, misleading failure.
    if (QTest::currentTestFailed()) return;
    // Two entries, because the operation is sent twice; the flag must be the same both times.
    QCOMPARE(busyWhenSent, (QList<bool>{busy, busy}));
}

// The reply names the printers that were told to open the drawer. A reply without that member and
// one with null both give an empty list instead of a read error. Each call has an attempt of its
// own, D1 to D3, so none repeats another.
void TestPosCash::drawerPrinters() {
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    const QByteArray path = at("/restaurants/r-1/cash-drawer/open");
    till.core.on("POST", path, FakeResponse::json(QJsonObject{{"printers", QJsonArray{"Касса", "Бар"}}}));
    QCOMPARE(await(pos.cash().openDrawer(QStringLiteral("D1"), QStringLiteral("сверка"))),
             (QStringList{"Касса", "Бар"}));
    till.core.on("POST", path, FakeResponse::json(QJsonObject{{"opened", true}}));
    QVERIFY(await(pos.cash().openDrawer(QStringLiteral("D2"), QStringLiteral("сверка"))).isEmpty());
    till.core.on("POST", path, FakeResponse::json(QJsonObject{{"printers", QJsonValue::Null}}));
    QVERIFY(await(pos.cash().openDrawer(QStringLiteral("D3"), QStringLiteral("сверка"))).isEmpty());
}

// Follows one courier's key through its life: kept while the outcome is unknown, used again on the
// next try, dropped after success, and blocked when the server says it has already been used.
void TestPosCash::courierCashOneOperationPerCourier() {
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    const QByteArray path = at("/courier-cash-settlements");
    // Reads the log afresh on each call, so after clearRequests() it lists the newer requests
    // alone.
    const auto keysSent = [&] {
        QStringList out;
        for (const RecordedRequest &request : till.core.requestsTo("POST", path))
            out.append(QString::fromLatin1(request.header("Idempotency-Key")));
        return out;
    };
    // the answer is lost twice: both take-overs are one operation to the server
    till.core.on("POST", path, FakeResponse::dropped());
    // A dropped connection does not tell whether the server recorded the cash. The till therefore
    // reports being offline and keeps the key; a new key on the next try could take the same cash
    // twice.
    QVERIFY(failureOf<OfflineException>(pos.cash().acceptCourierCash(Money(100), QStringLiteral("c-7"))));
    QVERIFY(failureOf<OfflineException>(pos.cash().acceptCourierCash(Money(100), QStringLiteral("c-7"))));
    QStringList keys = keysSent();
    // At least two requests, one for each call. The next line counts how often the first key
    // occurs, and that must equal the number of all keys.
    QVERIFY(keys.size() >= 2);
    QCOMPARE(keys.count(keys.first()), keys.size());
    // another courier's cash is its own operation
    QVERIFY(failureOf<OfflineException>(pos.cash().acceptCourierCash(Money(100), QStringLiteral("c-8"))));
    // Both couriers are still unresolved, so two keys are kept side by side and neither replaces
    // the other.
    QCOMPARE(till.keptKeys().keys(), (QStringList{"courier-cash:r-1:c-7", "courier-cash:r-1:c-8"}));

    till.core.clearRequests();
    till.core.on("POST", path, FakeResponse::json(settlement("cs-1"), 201));
    QCOMPARE(await(pos.cash().acceptCourierCash(Money(100), QStringLiteral("c-7"))).id, QStringLiteral("cs-1"));
    // The first success after the losses must still carry the old key: that is how the server can
    // tell a repeat from a second take-over.
    QCOMPARE(keysSent(), QStringList{keys.first()});
    await(pos.cash().acceptCourierCash(Money(100), QStringLiteral("c-7")));
    QCOMPARE(keysSent().size(), 2);
    // Once the server has answered with success the key is spent, so the same amount from the same
    // courier is now a new operation.
    QVERIFY(keysSent().at(1) != keys.first());

    // recorded by the server: refused at once until the screen lets it go
    till.core.on("POST", path, failed(409, "IDEMPOTENCY_KEY_REUSED"));
    // The conflict becomes an OperationRecorded, which carries the name of the operation and the
    // means to release it.
    const std::optional<OperationRecorded> recorded =
        failureOf<OperationRecorded>(pos.cash().acceptCourierCash(Money(100), QStringLiteral("c-7")));
    QVERIFY(recorded);
    QCOMPARE(recorded->operation(), QStringLiteral("courier-cash:r-1:c-7"));
    // The count is taken after the first refusal. If it is unchanged after the second, the till
    // refused on its own without asking the server.
    const qsizetype asked = keysSent().size();
    QVERIFY(failureOf<OperationRecorded>(pos.cash().acceptCourierCash(Money(100), QStringLiteral("c-7"))));
    QCOMPARE(keysSent().size(), asked);
    // Until release() has finished the name stays blocked, so it is awaited before the next try,
    // which then reaches the server and gets cs-2.
    await(recorded->release());
    till.core.on("POST", path, FakeResponse::json(settlement("cs-2"), 201));
    QCOMPARE(await(pos.cash().acceptCourierCash(Money(100), QStringLiteral("c-7"))).id, QStringLiteral("cs-2"));
}

// First the approval is requested, then the operation is refused for want of one, then it is
// repeated with the approval. The reason of the request goes out with its spaces, " много ",
// unlike the comment of a cash operation, which is trimmed.
void TestPosCash::approvalRepeatIsNewOperation() {
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    till.core.on("POST", at("/restaurants/r-1/cash-operations/approval-requests"),
                 FakeResponse::json(QJsonObject{{"id", "rq-5"}, {"status", "PENDING"}}, 201));
    QCOMPARE(await(pos.cash().requestCashApproval(QStringLiteral("t-1"), Money(500000), QStringLiteral(" много "))),
             QStringLiteral("rq-5"));
    QCOMPARE(till.core.requestsTo("POST", at("/restaurants/r-1/cash-operations/approval-requests")).first().body,
             QByteArray(R"({"typeId":"t-1","amount":"5000.00","reason":" много "})"));

    const QByteArray path = at("/restaurants/r-1/cash-operations");
    // Two answers are lined up for one path: the first call gets the refusal, the second the
    // created operation.
    till.core.on("POST", path, failed(422, "BUSINESS_RULE_VIOLATED", {{"rule", "APPROVAL_REQUIRED"}}));
    till.core.on("POST", path, FakeResponse::json(cashOperation("co-2"), 201));
    CashArea::CashOperationDraft draft;
    draft.attempt = QStringLiteral("C9");
    draft.typeId = QStringLiteral("t-1");
    draft.amount = Money(500000);
    const std::optional<ApiException> refused = failureOf<ApiException>(pos.cash().createCashOperation(draft));
    QVERIFY(refused);
    QCOMPARE(refused->rule(), std::optional<QString>("APPROVAL_REQUIRED"));
    // refused: the key is gone, so the approved repeat under the same attempt is a new operation
    QVERIFY(till.keptKeys().isEmpty());
    // The draft is otherwise unchanged, its attempt C9 included, so the approval is all that tells
    // the second body from the first.
    draft.approval = Approval::byRequest(QStringLiteral("rq-5"));
    const CashOperation posted = await(pos.cash().createCashOperation(draft));
    QCOMPARE(posted.id, QStringLiteral("co-2"));
    QCOMPARE(posted.photoCount, 1);
    const QList<RecordedRequest> sent = till.core.requestsTo("POST", path);
    QCOMPARE(sent.size(), 2);
    // The refusal settled the first key. Had the repeat used it again, the server would have met a
    // known key with a different body.
    QVERIFY(sent.at(0).header("Idempotency-Key") != sent.at(1).header("Idempotency-Key"));
    QVERIFY(!sent.at(0).json().contains("approval"));
    QCOMPARE(sent.at(1).json().value("approval").toObject(), (QJsonObject{{"requestId", "rq-5"}}));
}

// Covers both orders of work: a photo sent before its operation exists, which yields an id for the
// draft's photoId, and a photo attached to an operation already made.
void TestPosCash::photos() {
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    // The length is given because the bytes contain a zero; read as a C string, the array would
    // end there and the comparison of bodies would miss the rest.
    const QByteArray photo("\x89PNG\r\n\x1a\n\0\x01", 10);
    const QByteArray first = at("/restaurants/r-1/cash-operation-photos");
    bool busyWhenSent = false;
    // The flag has to be sampled while the request is at the server, since it is down again by the
    // time the await returns. The check of the path keeps the later upload from overwriting the
    // sample.
    QObject::connect(&till.core, &FakeCore::requestReceived, &pos, [&](const RecordedRequest &request) {
        if (request.path == first) busyWhenSent = pos.busy();
    });
    till.core.on("POST", first, FakeResponse::json(QJsonObject{{"photoId", "ph-7"}}, 201));
    QCOMPARE(await(pos.cash().sendCashPhotoFirst(photo, "image/png")), QStringLiteral("ph-7"));
    QVERIFY(busyWhenSent);
    QVERIFY(!pos.busy());
    const RecordedRequest sent = till.core.requestsTo("POST", first).first();
    // The photo is the whole body, byte for byte, with no form or JSON around it.
    QCOMPARE(sent.body, photo);
    QCOMPARE(sent.header("Content-Type"), QByteArray("image/png"));

    const QByteArray later = at("/cash-operations/co-1/photos");
    till.core.on("POST", later, FakeResponse::json(cashOperation("co-1"), 201));
    // The same bytes are sent under another type: the header repeats what the caller said and is
    // not worked out from the content.
    QCOMPARE(await(pos.cash().attachCashPhoto(QStringLiteral("co-1"), photo, "image/jpeg")).photoCount, 1);
    QCOMPARE(till.core.requestsTo("POST", later).first().header("Content-Type"), QByteArray("image/jpeg"));

    // A successful status is not enough: the id arrives here as "id" instead of "photoId", which
    // must be a read error. The busy flag has to come down on this way out too.
    till.core.on("POST", first, FakeResponse::json(QJsonObject{{"id", "ph-8"}}, 201));
    QVERIFY(failureOf<JsonReadError>(pos.cash().sendCashPhotoFirst(photo, "image/png")));
    QVERIFY(!pos.busy());
}

// The two outcomes of printing: the server names the printers it used, or it says printed is false
// and hands over the lines for the till to show.
void TestPosCash::printCashSlip_data() {
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("previewed");
    QTest::newRow("sent to printers") << QJsonObject{{"printed", true}, {"printers", QJsonArray{"Касса", "Бар"}}}
                                      << QStringLiteral("Квиток отправлен на печать: Касса, Бар") << QStringList();
    QTest::newRow("no printer: previewed")
        << QJsonObject{{"printed", false}, {"lines", QJsonArray{"Выдача", "1 000 ₸"}}}
        << QStringLiteral("Показан предпросмотр: принтер не подключён") << QStringList{"Выдача", "1 000 ₸"};
}

// Both outcomes count as ok and differ in the message. The preview printer must get a document in
// the second case alone, or a slip already on paper would be shown as well.
void TestPosCash::printCashSlip() {
    QFETCH(QJsonObject, answer);
    QFETCH(QString, message);
    QFETCH(QStringList, previewed);
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    till.core.on("POST", at("/cash-operations/co-1/print"), FakeResponse::json(answer));
    const PrintResult result = await(pos.cash().printCashSlip(QStringLiteral("co-1")));
    QVERIFY(result.ok);
    QCOMPARE(result.message, message);
    QCOMPARE(till.core.requestsTo("POST", at("/cash-operations/co-1/print")).first().body, QByteArray("{}"));
    const QList<PrintDocument> &documents = pos.previewPrinter().documents();
    QCOMPARE(documents.size(), previewed.isEmpty() ? 0 : 1);
    // With nothing previewed the list is empty, and first() on an empty list is not allowed, so
    // the content is checked under this condition.
    if (!previewed.isEmpty()) {
        QCOMPARE(documents.first().document, QStringLiteral("cash-slip"));
        QCOMPARE(documents.first().lines, previewed);
    }
}

// One prefix answers both the confirmation and the rejection. Confirming sends an empty object;
// rejecting sends the reason as typed, spaces included.
void TestPosCash::courierTransfers() {
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    till.core.onPrefix("POST", at("/courier-cash-settlements/"), FakeResponse::json(settlement("cs-3")));
    QCOMPARE(await(pos.cash().confirmCourierTransfer(QStringLiteral("cs-3"))).id, QStringLiteral("cs-3"));
    await(pos.cash().rejectCourierTransfer(QStringLiteral("cs-4"), QStringLiteral(" не пришло ")));
    QCOMPARE(till.core.requestsTo("POST", at("/courier-cash-settlements/cs-3/confirm")).first().body, QByteArray("{}"));
    QCOMPARE(till.core.requestsTo("POST", at("/courier-cash-settlements/cs-4/reject")).first().body,
             QByteArray(R"({"reason":" не пришло "})"));
}

// A date of exactly three parts between hyphens is cut to day and month: 2026-03-09 gives 09.03.
// Anything else, with two parts, four or none, is shown as it came.
void TestPosCash::openItemDay_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("day");
    QTest::newRow("calendar day") << "2026-03-09"
                                  << "09.03";
    QTest::newRow("written with points") << "09.03.2026"
                                         << "09.03.2026";
    QTest::newRow("two parts") << "2026-03"
                               << "2026-03";
    QTest::newRow("four parts") << "2026-03-09-1"
                                << "2026-03-09-1";
}

void TestPosCash::openItemDay() {
    QFETCH(QString, date);
    QFETCH(QString, day);
    SupplierOpenItem item;
    item.date = date;
    QCOMPARE(item.day(), day);
}

// Shows what a reply may lack. A null cashOperation reads and merely leaves the number unset,
// while a missing advance, a missing supplier name or a balance that is no amount makes the whole
// reply unreadable. The number in those last rows is not looked at.
void TestPosCash::supplierReplies_data() {
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<std::optional<qint64>>("number");
    QTest::newRow("whole") << supplierPaid() << true << std::optional<qint64>(17);
    QTest::newRow("no cash operation") << supplierPaid({{"cashOperation", QJsonValue::Null}}) << true
                                       << std::optional<qint64>();
    QTest::newRow("no advance") << supplierPaid({}, "advance") << false << std::optional<qint64>();
    QTest::newRow("balance not an amount") << supplierPaid({{"balance", "сто"}}) << false << std::optional<qint64>();
    QTest::newRow("no supplier name") << supplierPaid({}, "supplierName") << false << std::optional<qint64>();
}

void TestPosCash::supplierReplies() {
    QFETCH(QJsonObject, reply);
    QFETCH(bool, reads);
    QFETCH(std::optional<qint64>, number);
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    till.core.on("POST", at("/restaurants/r-1/supplier-payments"), FakeResponse::json(reply, 201));
    SupplierPayment payment;
    payment.attempt = QStringLiteral("P1");
    payment.typeId = QStringLiteral("t-sup");
    payment.supplierId = QStringLiteral("sp-1");
    // An unreadable reply must surface as an error even though its status is 201, since the caller
    // has no result to show. The row ends here, as there is nothing to compare.
    if (!reads) {
        QVERIFY(failureOf<JsonReadError>(pos.cash().paySupplier(payment)));
        return;
    }
    const SupplierPaid paid = await(pos.cash().paySupplier(payment));
    QCOMPARE(paid.transactionId, QStringLiteral("tx-1"));
    // The sign survives the reading: "-150.00" becomes -15000 hundredths.
    QCOMPARE(paid.balance, Money(-15000));
    QVERIFY(paid.training);
    QCOMPARE(paid.number, number);
}

// Reads a list with one opening balance and one invoice. The opening item has a null externalNo
// and still reads; the invoice gives "Н-15". The balance of 200.50 is the sum of what remains,
// 120.50 and 80.00.
void TestPosCash::supplierOpenItems() {
    BranchTill till;
    till.signedIn();
    PosController &pos = *till.controller;
    // the server's order is kept; a list without its balance does not read
    const QByteArray openItems = at("/restaurants/r-1/till-suppliers/sp-1/open-items");
    const QJsonObject opening{{"kind", "OPENING"},
                              {"id", "ol-1"},
                              {"title", "Начальный остаток"},
                              {"date", "2026-01-01"},
                              {"externalNo", QJsonValue::Null},
                              {"amount", "300.00"},
                              {"remaining", "120.50"}};
    const QJsonObject invoice{{"kind", "INVOICE"},    {"id", "d-1"},          {"title", "Накладная"},
                              {"date", "2026-03-01"}, {"externalNo", "Н-15"}, {"amount", "80.00"},
                              {"remaining", "80.00"}};
    till.core.on("GET", openItems,
                 FakeResponse::json(QJsonObject{{"items", QJsonArray{opening, invoice}}, {"balance", "200.50"}}));
    const SupplierOpenItems open = await(pos.cash().supplierOpenItems(QStringLiteral("sp-1")));
    QCOMPARE(open.items.size(), 2);
    // opening() separates the two kinds, and the fixed positions also check the order in which the
    // items arrived.
    QVERIFY(open.items.at(0).opening() && !open.items.at(1).opening());
    // What remains is read, not the full amount: "120.50" is 12050 hundredths, where the amount
    // would give 30000.
    QCOMPARE(open.items.at(0).remaining, Money(12050));
    QCOMPARE(open.items.at(1).externalNo, std::optional<QString>("Н-15"));
    till.core.on("GET", openItems, FakeResponse::json(QJsonObject{{"items", QJsonArray{opening}}}));
    QVERIFY(failureOf<JsonReadError>(pos.cash().supplierOpenItems(QStringLiteral("sp-1"))));
}

QTEST_GUILESS_MAIN(TestPosCash)
#include "test_pos_cash.moc"
