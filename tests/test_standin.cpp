// The stand-in server driven by the till's own client and controller over loopback: binding a
// fresh till, PIN sign-in, the branch and its menu, orders, payments, refunds, and the
// idempotency rules of money operations; preorders, delivery reasons, ready-time settings and acting
// for a courier; what a delivery keeps, the till account's balance from close to opening, the Z
// text, and print jobs retried and their printers' agents.

#include "tests/support/await.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/api/uuid.h"
#include "till/models/delivery_details.h"
#include "till/state/pos_controller.h"
#include "tools/standin/standin_server.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace tolvu;
using namespace tolvu::test;
using tolvu::standin::StandinServer;

namespace {

// A fresh till pointed at a stand-in of its own: the directory and the server both there.
struct StandinTill {
    // The server must be listening before the parts are built, since they are made for it. Without
    // a server no test can mean anything, so a failed start ends the whole run.
    StandinTill() {
        if (!server.start()) qFatal("the stand-in cannot listen");
        parts = std::make_unique<StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()),
                                               std::make_shared<MemoryStore>());
        prefs = parts->prefs;
        client = parts->client.get();
        controller = parts->controller.get();
    }

    // The administrator's phone, password and code, then the binding to the first branch.
    void bind() { QVERIFY(bindDemoTill(*controller, QStringLiteral("Касса у окна"))); }

    // Bound, then signed in by PIN with the branch opened.
    void signIn(const QString &pin) {
        bind();
        await(controller->session().pinSignIn(pin));
    }

    // The index selects the demo staff: 0 is the administrator, who may refund and set a delivery
    // price by hand, and 1 is a cashier, who may take orders but not refund. The index is not
    // checked against the list.
    QString pin(int index) const { return StandinServer::demo().staff[index].pin; }

    // A placed order of the given lines, at the till's current order.
    Order placed(const QList<CartLine> &lines) {
        for (const CartLine &line : lines) await(controller->order().addLine(line));
        return await(controller->order().acceptCurrent());
    }

    // Declared first so that it is destroyed last, after the client and controller that talk to
    // it. The two raw pointers at the end borrow from parts and are valid only while it lives.
    StandinServer server;
    TempSettings settings;
    std::unique_ptr<StandinParts> parts;
    std::shared_ptr<PrefsStore> prefs;
    CoreApi *client = nullptr;
    PosController *controller = nullptr;
};

CartLine line(const char *variant, QStringList modifiers = {}, qint64 quantity = 1) {
    CartLine l;
    l.productVariantId = QString::fromLatin1(variant);
    l.modifierIds = std::move(modifiers);
    l.quantity = quantity;
    return l;
}

// Money counts hundredths, so 2600 tenge is held as 260000. Negative amounts work the same way and
// are used for shortages and money taken out.
Money tenge(qint64 amount) { return Money(amount * 100); }

// The status stays 0 if the reply carried no HTTP status, and the body is empty if it was not a
// JSON object.
struct RawAnswer {
    int status = 0;
    QJsonObject body;
};

// A payment sent past the till's client, as an earlier attempt whose answer was lost.
RawAnswer postRaw(StandinTill &till, const QString &path, const QByteArray &key, const QJsonObject &body) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(till.server.apiUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + till.client->session()->accessToken.toUtf8());
    request.setRawHeader("Idempotency-Key", key);
    QNetworkReply *reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The spy can be attached after the post, since finished is emitted from the event loop and
    // the loop does not run again until wait().
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000)) qFatal("no answer from the stand-in");
    RawAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     QJsonDocument::fromJson(reply->readAll()).object()};
    reply->deleteLater();
    return answer;
}

// The member at a dotted path of an answer ("deliveryAddress.floor"), as text.
QString at(const QJsonObject &object, const QString &path) {
    QJsonValue v = object;
    for (const QString &key : path.split(u'.')) v = v.toObject().value(key);
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

// The order as the server holds it now, read anew rather than taken from an earlier answer.
QJsonObject serverCopy(StandinTill &till, const QString &orderId) {
    return await(till.client->get(QStringLiteral("/orders/") + orderId)).toObject();
}

// The till account's balance as the opening screen shows it: the first cash register's.
Money drawer(PosController &c) {
    for (const CashAccount &a : await(c.till().cashAccounts()))
        if (a.type == u"CASH_REGISTER") return a.balance;
    return Money(-1);
}

// Uses the same -1 for a code the report does not have, so a line that is present with zero
// differs from a line that is absent.
Money cashLine(const TillReport &report, const char *code) {
    for (const TillCashLine &line : report.cashLines)
        if (line.code == QLatin1StringView(code)) return line.amount;
    return Money(-1);
}

}  // namespace

// Each test, and each data row, builds its own StandinTill with a new server and new settings, so
// orders, keys and balances start afresh and the tests do not depend on their order.
class TestStandin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bindsAFreshTillAndSignsInByPin();
    void refusesWrongSignIns_data();
    void refusesWrongSignIns();
    void ordersArePaidInCashAndByCardInParts();
    void refundsGoBackOnce();
    void orderLivesFromKitchenToCompletion();
    void moneyKeysAnswerOnce_data();
    void moneyKeysAnswerOnce();
    void preordersReasonsAndCourierMarks();
    void supplierObligationsRead();
    void deliveryKeepsEveryField_data();
    void deliveryKeepsEveryField();
    void whatCannotBeKeptIsRefused_data();
    void whatCannotBeKeptIsRefused();
    void tillBalanceCarriesToTheNextOpening_data();
    void tillBalanceCarriesToTheNextOpening();
    void zReportOfAShortage();
    void printRetryCountsAnewAndFollowsTheAgent();
};

void TestStandin::bindsAFreshTillAndSignsInByPin() {
    StandinTill till;
    // Signed in as the cashier, which is why the rights checked below allow creating orders and
    // deny refunds.
    till.signIn(till.pin(1));
    PosController &c = *till.controller;

    QVERIFY(c.session().deviceToken().has_value());
    QCOMPARE(c.session().device()->restaurantId, StandinServer::demo().branchId);
    QCOMPARE(c.session().device()->name, QStringLiteral("Касса у окна"));
    QCOMPARE(c.cashierName(), std::optional<QString>(QStringLiteral("Данияр Ахметов")));
    QVERIFY(c.canCreateOrders());
    QVERIFY(!c.canRefund());
    QCOMPARE(c.restaurant()->name, QStringLiteral("Самал на Абая"));

    // the menu reads whole: sizes, modifier groups, combos and the stop list
    QVERIFY(c.catalogue().menu().has_value());
    QCOMPARE(c.catalogue().menu()->categories().size(), 6);
    // Counted over the variants, since each of the three marks sits on the variant: a combo is one
    // with slots, a size is one with a size label, and the stop list is asked of the variant
    // itself.
    int combos = 0, sizes = 0, stopped = 0;
    for (const MenuVariantRef &v : c.catalogue().menu()->variants()) {
        if (!v->slots.isEmpty()) ++combos;
        if (v->sizeLabel) ++sizes;
        if (v->stopListed()) ++stopped;
    }
    QCOMPARE(combos, 2);
    QVERIFY(sizes > 10);
    QCOMPARE(stopped, 1);
    QVERIFY(c.catalogue().menu()->modifierGroups().contains(QStringLiteral("g-milk")));
    const ModifierGroup *base = c.catalogue().menu()->modifierGroups().find(QStringLiteral("g-base"));
    QVERIFY(base && base->minSelect == 1);  // the bowl's base must be chosen
    QCOMPARE(c.catalogue().offeredPaymentTypes().size(), 5);
    QVERIFY(c.catalogue().settings().has_value());

    // the log follows every request and gives away no PIN, password, code or token
    const QString log = till.server.requestLog().join(u'\n');
    // The 401 from auth/login belongs to a good run: the password alone does not finish the
    // administrator's sign-in, and the second-factor request after it does.
    for (const char *seen : {"POST /directory/api/v1/directory/sign-in -> 200", "POST /api/v1/auth/login -> 401",
                             "POST /api/v1/auth/login/second-factor -> 200", "POST /api/v1/devices/bind -> 200",
                             "POST /api/v1/auth/pin-login -> 200", "GET /api/v1/menu -> 200"})
        QVERIFY2(log.contains(QLatin1StringView(seen)), seen);
    const standin::DemoSignIn demo = StandinServer::demo();
    for (const QString &secret : {demo.adminPassword, demo.adminCode, till.pin(1), *c.session().deviceToken(),
                                  till.client->session()->accessToken})
        QVERIFY2(!log.contains(secret), qPrintable(secret));

    // locked and back: the same till, another cashier
    await(c.session().lock());
    QVERIFY(!c.cashierName());
    await(c.session().pinSignIn(till.pin(0)));
    QCOMPARE(c.cashierName(), std::optional<QString>(QStringLiteral("Айгерим Садыкова")));
    QVERIFY(c.canRefund());
}

// Each row ends at a different stage of signing in. An empty rule means that the rule is not
// compared, only the status.
void TestStandin::refusesWrongSignIns_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("rule");
    QTest::newRow("wrong code") << "code" << 401 << "SECOND_FACTOR_INVALID";
    QTest::newRow("wrong PIN") << "pin" << 401 << "PIN_INVALID";
    QTest::newRow("cashier binds") << "bind" << 403 << "";
}

void TestStandin::refusesWrongSignIns() {
    QFETCH(QString, step);
    QFETCH(int, status);
    QFETCH(QString, rule);
    StandinTill till;
    const standin::DemoSignIn demo = StandinServer::demo();
    std::optional<ApiException> refused;
    if (step == u"code") {
        const kaldro::KaldroPhoneStep first = await(till.controller->session().phoneSignIn().signIn(demo.adminPhone, demo.adminPassword));
        // A reference into the variant held by first, so first must stay alive until the code has
        // been sent. std::get throws if the server did not ask for a code.
        const auto &code = std::get<kaldro::KaldroPhoneCode>(first);
        till.controller->session().adminServer(code, false);
        refused = failureOf<ApiException>(till.controller->session().loginWithCode(code.challenge, QStringLiteral("000000")));
    } else if (step == u"pin") {
        till.bind();
        // This PIN must match none of the demo staff, or the row would sign someone in.
        refused = failureOf<ApiException>(till.controller->session().pinSignIn(QStringLiteral("9999")));
        QVERIFY(!till.controller->cashierName());
        QVERIFY(till.controller->session().deviceToken().has_value());  // a wrong PIN keeps the binding
    } else {
        // a cashier's own sign-in is refused at binding: no right to manage devices
        const kaldro::KaldroPhoneStep first =
            await(till.controller->session().phoneSignIn().signIn(QStringLiteral("+77010000002"), demo.adminPassword));
        // This account gets through without a code step, so its answer is already the signed-in
        // kind. The refusal comes one step later, from adminSigned, and leaves no administrator
        // behind to bind with.
        const auto &signedIn = std::get<kaldro::KaldroPhoneSigned>(first);
        refused = failureOf<ApiException>(till.controller->session().adminSigned(signedIn, false));
        QVERIFY(!till.controller->session().bindAdmin());
    }
    QVERIFY(refused.has_value());
    QCOMPARE(refused->statusCode(), status);
    if (!rule.isEmpty()) QCOMPARE(refused->rule(), std::optional<QString>(rule));
}

// Three orders on one till: cash with change, a combo paid by card in two parts, and a payment
// above the amount due. Balances are checked on orders read again after paying.
void TestStandin::ordersArePaidInCashAndByCardInParts() {
    StandinTill till;
    till.signIn(till.pin(1));
    PosController &c = *till.controller;

    // a 350 ml cappuccino on oat milk (1400 + 300) and a croissant (900)
    const Order first = till.placed({line("v-cappuccino-350", {"m-oat"}), line("v-croissant")});
    QCOMPARE(first.status, QStringLiteral("ACCEPTED"));
    QCOMPARE(first.total, tenge(2600));
    QCOMPARE(first.due, tenge(2600));
    // The last argument is the cash handed over, separate from the amount paid: 3000 given for
    // 2600 leaves 400 in change.
    const Payment cash =
        await(c.payments().pay(first.id, QStringLiteral("CASH"), tenge(2600), std::nullopt, std::nullopt,
                               QStringLiteral("№1"), std::nullopt, std::nullopt, QString(), tenge(3000)));
    QVERIFY(cash.succeeded());
    QCOMPARE(cash.change, std::optional<Money>(tenge(400)));
    QCOMPARE(c.payments().lastChange(), std::optional<Money>(tenge(400)));
    const Order paidInCash = await(c.order().getOrder(first.id));
    QVERIFY(paidInCash.paidInFull());
    QCOMPARE(paidInCash.paymentStatus, QStringLiteral("PAID"));

    // a morning combo with a latte (1800 + 300), by card in two parts
    c.drafts().newOrder();
    CartLine combo = line("v-combo-morning");
    // Each component pairs a slot of the combo with the variant chosen for it. The total is the
    // combo's price plus the latte's surcharge, 1800 + 300 = 2100, and not the sum of the separate
    // items.
    combo.components = {{QStringLiteral("s-morning-drink"), QStringLiteral("v-latte-350")},
                        {QStringLiteral("s-morning-bakery"), QStringLiteral("v-croissant")}};
    const Order second = till.placed({combo});
    QCOMPARE(second.total, tenge(2100));
    QCOMPARE(second.items.first().componentNames.size(), 2);
    // The parts must add up to the total: 2100 - 1000 leaves 1100 due, and the second payment
    // takes exactly that.
    const Payment part1 = await(c.payments().pay(second.id, QStringLiteral("CARD"), tenge(1000)));
    QCOMPARE(await(c.order().getOrder(second.id)).due, tenge(1100));
    const Payment part2 = await(c.payments().pay(second.id, QStringLiteral("CARD"), tenge(1100)));
    // Different ids show that the second part was recorded as a payment of its own and not
    // answered as a repeat of the first.
    QVERIFY(part1.id != part2.id);
    const Order paidByCard = await(c.order().getOrder(second.id));
    QVERIFY(paidByCard.paidInFull());
    QCOMPARE(paidByCard.payments.size(), 2);
    // The card payments also clear the 400 of change left from the cash order, so an old amount is
    // not shown for a new payment.
    QCOMPARE(c.payments().lastChange(), std::nullopt);

    // more than is due is refused, and nothing is recorded
    c.drafts().newOrder();
    const Order third = till.placed({line("v-espresso")});
    // An espresso costs 700, so 701 is the smallest whole amount that goes over.
    const auto over = failureOf<ApiException>(c.payments().pay(third.id, QStringLiteral("CARD"), tenge(701)));
    QVERIFY(over.has_value());
    QCOMPARE(over->rule(), std::optional<QString>(QStringLiteral("PAYMENT_EXCEEDS_DUE")));
    QVERIFY(await(c.order().getOrder(third.id)).payments.isEmpty());
}

void TestStandin::refundsGoBackOnce() {
    StandinTill till;
    till.signIn(till.pin(0));  // the administrator may refund
    PosController &c = *till.controller;
    const Order order = till.placed({line("v-latte-450"), line("v-cheesecake")});
    const Payment card = await(c.payments().pay(order.id, QStringLiteral("CARD"), order.total));
    const Order paid = await(c.order().getOrder(order.id));
    // A reference into paid, which has to stay in scope. Items keep the order in which they were
    // added, so index 1 is the cheesecake both here and in the refunded order below.
    const OrderItem &cake = paid.items[1];
    QCOMPARE(cake.refundable, tenge(1900));

    PaymentsArea::RefundRequest refund;
    // A part names the payment the money came from, the amount, and the order line it is for. The
    // amount is the whole refundable sum of that line, so nothing is left on it for a second
    // refund.
    refund.parts = {RefundPart{card.id, tenge(1900), cake.id}};
    refund.reason = QStringLiteral("Чизкейк уронили");
    const Order refunded = await(c.payments().refundWithAdmin(order.id, refund));
    QCOMPARE(refunded.refunds.size(), 1);
    QCOMPARE(refunded.refunds.first().amount, tenge(1900));
    QCOMPARE(refunded.paymentStatus, QStringLiteral("PARTIALLY_REFUNDED"));
    QCOMPARE(refunded.items[1].refundable, Money::zero);

    // the same line again is more than it holds; a refund without a reason is refused
    const auto twice = failureOf<ApiException>(c.payments().refundWithAdmin(order.id, refund));
    QVERIFY(twice.has_value());
    QCOMPARE(twice->statusCode(), 422);
    // This part is not tied to a line, and the latte's share of the payment is still there to
    // refund from. The reason of two spaces is what gets it refused.
    refund.parts = {RefundPart{card.id, tenge(100), std::nullopt}};
    refund.reason = QStringLiteral("  ");
    const auto blank = failureOf<ApiException>(c.payments().refundWithAdmin(order.id, refund));
    QVERIFY(blank.has_value());
    QCOMPARE(blank->code(), QStringLiteral("VALIDATION_FAILED"));
    QCOMPARE(await(c.order().getOrder(order.id)).refunds.size(), 1);
}

// Follows the states in order: accepted, sent to production, ready, paid, completed. A wrong move
// is tried before paying and again after completing.
void TestStandin::orderLivesFromKitchenToCompletion() {
    StandinTill till;
    till.signIn(till.pin(1));
    PosController &c = *till.controller;
    const Order order = till.placed({line("v-syrniki", {"m-berry"})});
    QCOMPARE(order.total, tenge(2500));

    // a line sold over the stop list needs its reason
    c.drafts().newOrder();
    // An available line goes in first, so that after the refusal the cart can be seen to keep one
    // line and not end up empty.
    await(c.order().addLine(line("v-cappuccino-250")));
    const auto stopped = failureOf<ApiException>(c.order().addLine(line("v-raf-350")));
    QVERIFY(stopped.has_value());
    QCOMPARE(stopped->rule(), std::optional<QString>(QStringLiteral("PRODUCT_UNAVAILABLE")));
    QCOMPARE(c.order().cart().size(), 1);  // the cart went back to what the server holds

    // Sends the first order by its id. The current order is by now the one with the cappuccino,
    // and it is left as it is.
    const Order sent = await(c.placed().sendToProduction(order.id));
    QCOMPARE(sent.status, QStringLiteral("SENT_TO_PRODUCTION"));
    QVERIFY(sent.kitchenTicketAt.has_value());
    QCOMPARE(await(c.print().printJobs(order.id)).size(), 1);
    QCOMPARE(await(c.placed().markReady(order.id)).status, QStringLiteral("READY_FOR_PICKUP"));
    // an unpaid order is not handed out
    const auto unpaid = failureOf<ApiException>(c.placed().complete(order.id));
    QVERIFY(unpaid.has_value());
    QCOMPARE(unpaid->rule(), std::optional<QString>(QStringLiteral("PAYMENT_REQUIRED")));
    await(c.payments().pay(order.id, QStringLiteral("CASH"), tenge(2500)));
    QCOMPARE(await(c.placed().complete(order.id)).status, QStringLiteral("COMPLETED"));
    // A completed order can no longer be cancelled; here the code tells the case and not the rule,
    // because the state itself forbids the move.
    const auto late = failureOf<ApiException>(c.placed().cancel(order.id, QStringLiteral("Передумал"), {}));
    QVERIFY(late.has_value());
    QCOMPARE(late->code(), QStringLiteral("INVALID_TRANSITION"));
}

// The till itself pays 500 in both rows. A lost attempt of 500 therefore matches its body, and one
// of 300 differs from it under the same key.
void TestStandin::moneyKeysAnswerOnce_data() {
    QTest::addColumn<qint64>("lostAmount");  // what the attempt whose answer was lost carried
    QTest::addColumn<bool>("recorded");
    QTest::newRow("same key, same body: the same payment") << qint64(500) << false;
    QTest::newRow("same key, other body: already recorded") << qint64(300) << true;
}

void TestStandin::moneyKeysAnswerOnce() {
    QFETCH(qint64, lostAmount);
    QFETCH(bool, recorded);
    StandinTill till;
    till.signIn(till.pin(1));
    PosController &c = *till.controller;
    const Order order = till.placed({line("v-americano-250"), line("v-croissant")});

    // the key the till keeps for this order's payment, first sent by an attempt never answered
    const QString operation = QStringLiteral("payment:") + order.id;
    const QString key = await(till.client->operationKeys()->open(operation));
    // The key goes both in the header and as clientPaymentId in the body, so for an equal amount
    // the till's own payment repeats this request.
    const RawAnswer lost = postRaw(till, QStringLiteral("/orders/") + order.id + QStringLiteral("/payments"), key.toUtf8(),
                                   QJsonObject{{"clientPaymentId", key},
                                               {"amount", tenge(lostAmount).toApi()},
                                               {"method", "CASH"}});
    QCOMPARE(lost.status, 201);

    if (!recorded) {
        // The server replays its stored answer, so the till receives the id of the payment made by
        // the lost attempt.
        const Payment again = await(c.payments().pay(order.id, QStringLiteral("CASH"), tenge(500)));
        QCOMPARE(again.id, lost.body.value(u"id").toString());
    } else {
        // A different body under a used key is answered with 409, which the client turns into
        // OperationRecorded, naming the operation. The till thus learns that money was already
        // taken and does not pay a second time.
        const auto failed =
            failureOf<OperationRecorded>(c.payments().pay(order.id, QStringLiteral("CASH"), tenge(500)));
        QVERIFY(failed.has_value());
        QCOMPARE(failed->operation(), operation);
    }
    const Order after = await(c.order().getOrder(order.id));
    QCOMPARE(after.payments.size(), 1);
    // The first amount stands: in the second row the order holds one payment of 300, and the 500
    // is nowhere.
    QCOMPARE(after.payments.first().amount, tenge(lostAmount));
    QVERIFY(till.server.requestLog().join(u'\n').contains(recorded ? QStringLiteral("/payments -> 409")
                                                                   : QStringLiteral("/payments -> 201 (replayed)")));
}

void TestStandin::preordersReasonsAndCourierMarks() {
    StandinTill till;
    till.server.addDemoPreorders();
    till.signIn(till.pin(1));
    PosController &c = *till.controller;
    // the demo preorders stand on three days, the first one near its kitchen start
    const QList<Preorder> preorders = await(c.lists().preorders());
    QCOMPARE(preorders.size(), 3);
    QSet<QString> days;
    // A preorder without a day counts as the empty string, so three distinct entries are still
    // needed for the check to pass.
    for (const Preorder &p : preorders) days.insert(p.day.value_or(QString()));
    QCOMPARE(days.size(), 3);
    QVERIFY(preorders.first().startsSoon);
    QCOMPARE(await(c.lookups().loadDeliveryReasons()).size(), 3);
    QCOMPARE(await(c.lookups().ertSettings()).value("deliveryMinutes").toInt(), 35);
    QCOMPARE(await(c.lookups().ertNorms()).size(), 2);
    QCOMPARE(await(c.lookups().shiftCouriers()).size(), 2);  // the one gone home is not offered

    // a placed delivery waits for a courier; the cashier assigns one and marks it for him
    const QString id = till.server.addOrder(
        {{"items", QJsonArray{QJsonObject{{"productVariantId", "v-espresso"}, {"quantity", 1}}}},
         {"orderType", "DELIVERY"}});
    const std::optional<QJsonObject> waiting = await(c.lookups().orderDelivery(id));
    QVERIFY(waiting);
    QCOMPARE(waiting->value("status").toString(), QStringLiteral("PENDING"));
    const QString delivery = waiting->value("id").toString();
    // The same mark is tried before and after assigning. It fails now because there is no courier
    // to act for, and passes once one is assigned.
    const auto early = failureOf<ApiException>(c.lookups().markForCourier(delivery, QStringLiteral("ON_THE_WAY"), QStringLiteral("сел телефон")));
    QVERIFY(early.has_value());
    const QJsonObject assigned = await(c.lookups().assignCourier(delivery, QStringLiteral("u-courier-1")));
    QCOMPARE(assigned.value("courier").toObject().value("name").toString(), QStringLiteral("Данияр"));
    await(c.lookups().markForCourier(delivery, QStringLiteral("ON_THE_WAY"), QStringLiteral("сел телефон")));
    QCOMPARE(await(c.lookups().orderDelivery(id))->value("status").toString(), QStringLiteral("ON_THE_WAY"));
}

// The supplier payment's picker reads the supplier's open invoices as the stand-in sends them.
void TestStandin::supplierObligationsRead() {
    StandinTill till;
    till.signIn(till.pin(1));
    const QList<SupplierObligation> open = await(till.controller->cash().supplierObligations(QStringLiteral("sp-water")));
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first().title, QStringLiteral("Накладная № 17"));
    QCOMPARE(open.first().remaining, tenge(12500));
}

void TestStandin::deliveryKeepsEveryField_data() {
    QTest::addColumn<QString>("field");  // what the delivery dialog fills beside phone, street and house
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("kept");  // "path=value" as the server gives the order back
    // The base that the other rows build on: each of them adds one field to the same phone, street
    // and house. Without a point or a zone set by hand the address falls in zone-near at 500.
    QTest::newRow("phone, street, house")
        << "" << "" << QStringList{"customer.phone=+77070001122", "deliveryAddress.street=пр. Абая",
                                   "deliveryAddress.house=52", "deliveryAddress.text=пр. Абая, 52",
                                   "deliveryZone.id=zone-near", "deliveryFee=500.00"};
    QTest::newRow("name") << "name" << "Алия" << QStringList{"customer.name=Алия"};
    QTest::newRow("flat") << "apartment" << "14"
                          << QStringList{"deliveryAddress.apartment=14", "deliveryAddress.text=пр. Абая, 52, кв. 14"};
    QTest::newRow("entrance") << "entrance" << "2"
                              << QStringList{"deliveryAddress.entrance=2", "deliveryAddress.text=пр. Абая, 52, подъезд 2"};
    QTest::newRow("floor") << "floor" << "4"
                           << QStringList{"deliveryAddress.floor=4", "deliveryAddress.text=пр. Абая, 52, этаж 4"};
    QTest::newRow("landmark") << "comment" << "Вход со двора" << QStringList{"deliveryAddress.comment=Вход со двора"};
    // The point changes the result of the base row: the zone becomes zone-mid and the fee 900.
    // Coordinates come back as text with six decimals, so 43.2575 reads as "43.257500".
    QTest::newRow("point on the map")
        << "point" << "" << QStringList{"deliveryAddress.latitude=43.257500", "deliveryAddress.longitude=76.926000",
                                        "deliveryAddress.pointSource=MANUAL", "deliveryZone.id=zone-mid",
                                        "deliveryFee=900.00"};
    QTest::newRow("intercom") << "intercomStatus" << "BROKEN" << QStringList{"deliveryAddress.intercomStatus=BROKEN"};
    QTest::newRow("zone by hand") << "zone" << "zone-far"
                                  << QStringList{"deliveryZone.id=zone-far", "deliveryZone.source=MANUAL_ZONE",
                                                 "deliveryZone.reason=Гость за рекой", "deliveryFee=1500.00"};
    // A price set by hand becomes the delivery fee itself, and it is also kept apart with its
    // reason.
    QTest::newRow("own price") << "fee" << "700.00"
                               << QStringList{"deliveryFeeManual.amount=700.00", "deliveryFeeManual.reason=Соседний дом",
                                              "deliveryFee=700.00"};
}

// What the delivery dialog saves comes back on every later read, through the kitchen too, and the
// fee of its zone is in the total.
void TestStandin::deliveryKeepsEveryField() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QStringList, kept);
    StandinTill till;
    till.signIn(till.pin(0));  // the administrator may also set a delivery price by hand
    PosController &c = *till.controller;
    await(c.order().setOrderType(QStringLiteral("DELIVERY")));
    await(c.order().addLine(line("v-espresso")));

    DeliveryDetails details;
    details.phone = QStringLiteral("+77070001122");
    details.street = QStringLiteral("пр. Абая");
    details.house = QStringLiteral("52");
    if (field == u"name") details.name = typed;
    if (field == u"apartment") details.apartment = typed;
    if (field == u"entrance") details.entrance = typed;
    if (field == u"floor") details.floor = typed;
    if (field == u"comment") details.comment = typed;
    if (field == u"intercomStatus") details.intercomStatus = typed;
    // A point needs its coordinates and its source together, so this row sets two members and
    // leaves its typed value empty.
    if (field == u"point") {
        details.point = GeoPoint{43.2575, 76.926};
        details.pointSource = QStringLiteral("MANUAL");
    }
    await(c.order().setDelivery(details));
    // The zone and the price by hand are not part of the delivery details. Each has a call of its
    // own with a reason, made here once the address is saved.
    if (field == u"zone") await(c.order().setDeliveryZone(typed, QStringLiteral("Гость за рекой")));
    if (field == u"fee") await(c.order().setDeliveryFeeManual(Money::parse(typed), QStringLiteral("Соседний дом")));
    const QString id = c.order().current()->id;

    // Shared by the reads before and after the kitchen, so both are held to the same list. A
    // failed comparison returns from the lambda alone, and the test continues, marked as failed.
    const auto check = [&kept](const QJsonObject &order) {
        for (const QString &pair : kept) {
            // Split at the first "=": the path is the part before it, and the value is everything
            // after, so a value may itself contain the sign.
            const QString path = pair.section(u'=', 0, 0);
            QCOMPARE(at(order, path), pair.section(u'=', 1));
        }
    };
    check(serverCopy(till, id));
    const Order read = await(c.order().getOrder(id));
    QCOMPARE(read.addressText, std::optional<QString>(at(serverCopy(till, id), QStringLiteral("deliveryAddress.text"))));
    QVERIFY(read.deliveryFee > Money::zero);
    // In the base row this is 700 for the espresso plus 500 for the zone, 1200 in all.
    QCOMPARE(read.total, read.subtotal + read.deliveryFee);

    // Sending must not drop or rewrite what was saved, so the same check runs on a new copy from
    // the server.
    const Order sent = await(c.order().sendCurrent());
    QCOMPARE(sent.status, QStringLiteral("SENT_TO_PRODUCTION"));
    check(serverCopy(till, id));
}

// Each row holds one thing the server cannot store, and the path it must name in its answer. The
// first two addresses start from a valid one, so the added member is the sole cause of the
// refusal.
void TestStandin::whatCannotBeKeptIsRefused_data() {
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<QString>("field");
    const QJsonObject street{{"street", "пр. Абая"}, {"house", "52"}};
    QJsonObject porch = street;
    porch.insert("porch", "2");
    QJsonObject half = street;
    half.insert("latitude", "43.2391");
    QTest::newRow("an address part no address has") << QJsonObject{{"deliveryAddress", porch}} << "deliveryAddress.porch";
    QTest::newRow("a point without its longitude") << QJsonObject{{"deliveryAddress", half}} << "deliveryAddress.latitude";
    QTest::newRow("an address without a house")
        << QJsonObject{{"deliveryAddress", QJsonObject{{"street", "пр. Абая"}}}} << "deliveryAddress.house";
    QTest::newRow("a member no order has") << QJsonObject{{"courierNote", "звонить"}} << "courierNote";
    QTest::newRow("a zone there is not")
        << QJsonObject{{"deliveryZoneId", "zone-moon"}, {"deliveryZoneReason", "далеко"}} << "deliveryZoneId";
}

// Refused whole, with the member named: nothing of the change is kept, not even its good part.
void TestStandin::whatCannotBeKeptIsRefused() {
    QFETCH(QJsonObject, change);
    QFETCH(QString, field);
    StandinTill till;
    till.signIn(till.pin(1));
    PosController &c = *till.controller;
    await(c.order().addLine(line("v-espresso")));
    // A copy and not a reference, so the version from before the refused change is still there to
    // compare with.
    const Order before = *c.order().current();
    // A good member beside the bad one: if the server stored what it could, this comment would
    // appear in the order afterwards.
    change.insert("comment", "Позвонить заранее");
    const auto refused =
        failureOf<ApiException>(till.client->patch(QStringLiteral("/orders/") + before.id, JsonBody(change), int(before.version)));
    QVERIFY(refused.has_value());
    QCOMPARE(refused->code(), QStringLiteral("VALIDATION_FAILED"));
    QCOMPARE(refused->details().value("fields").toArray().first().toObject().value("field").toString(), field);
    const QJsonObject after = serverCopy(till, before.id);
    // An unchanged version shows that the refusal did not count as an edit, so the till's next
    // change can still be sent with the version it has.
    QCOMPARE(after.value("version").toInteger(), before.version);
    QVERIFY(!after.contains("comment"));
    QVERIFY(!after.contains("deliveryAddress"));
}

// In each row carried is counted minus toSafe. In the third, 20000 + 5000 - 10000 makes 15000
// expected, and 14000 counted is a shortage of 1000. In the last, 30000 of the 50000 goes to the
// safe and 20000 stays.
void TestStandin::tillBalanceCarriesToTheNextOpening_data() {
    QTest::addColumn<qint64>("opened");  // tenge counted at the first opening
    QTest::addColumn<qint64>("cashIn");
    QTest::addColumn<qint64>("cashOut");
    QTest::addColumn<qint64>("counted");  // at the close
    QTest::addColumn<qint64>("toSafe");
    QTest::addColumn<qint64>("carried");  // what the next opening's system balance is
    QTest::newRow("the float kept") << qint64(20000) << qint64(0) << qint64(0) << qint64(20000) << qint64(0) << qint64(20000);
    QTest::newRow("the float counted short at opening")
        << qint64(19000) << qint64(0) << qint64(0) << qint64(19000) << qint64(0) << qint64(19000);
    QTest::newRow("in, out and a shortage")
        << qint64(20000) << qint64(5000) << qint64(10000) << qint64(14000) << qint64(0) << qint64(14000);
    QTest::newRow("the float kept, the rest to the safe")
        << qint64(20000) << qint64(30000) << qint64(0) << qint64(50000) << qint64(30000) << qint64(20000);
}

void TestStandin::tillBalanceCarriesToTheNextOpening() {
    QFETCH(qint64, opened);
    QFETCH(qint64, cashIn);
    QFETCH(qint64, cashOut);
    QFETCH(qint64, counted);
    QFETCH(qint64, toSafe);
    QFETCH(qint64, carried);
    StandinTill till;
    till.signIn(till.pin(0));
    PosController &c = *till.controller;
    QCOMPARE(drawer(c), tenge(20000));  // a fresh branch's drawer holds its float

    const QString reason = QStringLiteral("Пересчитали дважды");
    // The drawer starts at 20000, so a count that differs from it, as 19000 does, comes with a
    // reason, and an equal one comes without.
    const TillSession first = await(c.till().openTill(uuidV7(), tenge(opened), opened == 20000 ? QString() : reason));
    // Each operation gets a new attempt id, so money in and money out in the same row are two
    // separate operations.
    const auto move = [&c](const char *type, qint64 amount) {
        CashArea::CashOperationDraft draft;
        draft.attempt = uuidV7();
        draft.typeId = QString::fromLatin1(type);
        draft.amount = tenge(amount);
        await(c.cash().createCashOperation(draft));
    };
    if (cashIn) move("ct-change-in", cashIn);
    if (cashOut) move("ct-collection", cashOut);
    // The sum the drawer should hold, worked out here on its own and then compared with both the
    // report and the account balance.
    const qint64 expected = opened + cashIn - cashOut;
    const TillReport report = await(c.till().tillReport(first.id));
    QCOMPARE(cashLine(report, "OPENING"), tenge(opened));
    // A row without money in still needs this line in the report: a missing one would read as -1
    // and not as zero.
    QCOMPARE(cashLine(report, "CASH_IN"), tenge(cashIn));
    QCOMPARE(cashLine(report, "CASH_OUT"), tenge(-cashOut));  // money out reads negative
    QCOMPARE(report.cashExpected, std::optional<Money>(tenge(expected)));
    QCOMPARE(drawer(c), tenge(expected));

    // The reason is filled in only when the count differs from the expected sum, as
    // zReportOfAShortage shows a shortage being refused without one.
    TillArea::TillClose close{uuidV7(), tenge(counted), std::nullopt, counted == expected ? QString() : reason,
                                   std::nullopt, std::nullopt};
    // The safe's operation type and its amount are set together, and just when something goes
    // there. The counted sum stays the full drawer, before the safe takes its part.
    if (toSafe) {
        close.safeTypeId = QStringLiteral("ct-safe-out");
        close.toSafe = tenge(toSafe);
    }
    const TillSession closed = await(c.till().closeTill(first.id, close));
    QCOMPARE(closed.closingCounted, std::optional<Money>(tenge(counted)));
    // Counted minus expected, so a shortage is negative: 14000 - 15000 gives -1000. A deduction
    // exists just for that case.
    QCOMPARE(closed.closingDifference, std::optional<Money>(tenge(counted - expected)));
    QCOMPARE(closed.deductionId.has_value(), counted < expected);
    await(c.till().tillClosed());

    // the opening screen's "by the system", and the last close's own count beside it
    QCOMPARE(drawer(c), tenge(carried));
    QCOMPARE(await(c.till().lastTillSession())->closingCounted, std::optional<Money>(tenge(counted)));
    // Opening with exactly the carried sum needs no reason, which confirms that the system balance
    // and the count agree.
    const TillSession second = await(c.till().openTill(uuidV7(), tenge(carried)));
    const TillReport next = await(c.till().tillReport(second.id));
    // What the last close left in the drawer, after the safe: in the last row 20000, although
    // 50000 had been counted.
    QCOMPARE(next.openingLeft, std::optional<Money>(tenge(carried)));
    QCOMPARE(next.cashExpected, std::optional<Money>(tenge(carried)));
}

// The Z text is the closed session's, as people read it: local times, money as the till writes it.
void TestStandin::zReportOfAShortage() {
    StandinTill till;
    till.signIn(till.pin(1));
    PosController &c = *till.controller;
    // The figures that follow: 20000 at opening and 2600 in cash make 22600 expected, and 22000
    // counted leaves -600. The 700 by card is in the shift's total of 3300 but not in the drawer.
    const TillSession session = await(c.till().openTill(uuidV7(), tenge(20000)));
    const Order inCash = till.placed({line("v-cappuccino-350", {"m-oat"}), line("v-croissant")});
    await(c.payments().pay(inCash.id, QStringLiteral("CASH"), tenge(2600)));
    c.drafts().newOrder();
    const Order byCard = till.placed({line("v-espresso")});
    await(c.payments().pay(byCard.id, QStringLiteral("CARD"), tenge(700)));

    // a shortage without a reason is refused, its amount written as the till writes money
    TillArea::TillClose close{uuidV7(), tenge(22000), std::nullopt, QString(), std::nullopt, std::nullopt};
    const auto unexplained = failureOf<ApiException>(c.till().closeTill(session.id, close));
    QVERIFY(unexplained.has_value());
    QCOMPARE(unexplained->message(), QStringLiteral("Расхождение ") + tenge(-600).format() + QStringLiteral(": укажите причину"));
    // The corrected close is a new request with another body, so it gets an attempt id of its own.
    close.attempt = uuidV7();
    close.reason = QStringLiteral("Сдачу дали дважды");
    const TillSession closed = await(c.till().closeTill(session.id, close));
    QCOMPARE(closed.closingDifference, std::optional<Money>(tenge(-600)));
    QVERIFY(closed.deductionId.has_value());

    const QJsonObject printed =
        await(till.client->post(QStringLiteral("/till-sessions/") + session.id + QStringLiteral("/print"))).toObject();
    QStringList lines;
    for (const QJsonValue &v : printed.value("lines").toArray()) lines << v.toString();
    // Used for the failure output and for the last check. That pattern looks for an instant with a
    // "T" or a number with exactly two decimals, such as 700.00. Its guards on both sides keep it
    // from matching inside a dd.MM.yyyy date, where another dot or more digits follow.
    const QString text = lines.join(u'\n');
    // Each text must equal a whole line of the report and not just occur somewhere in it, so a
    // changed label, sign or amount is caught.
    for (const QString &line :
         {QStringLiteral("Z-отчёт"), QStringLiteral("Смена открыта: ") + session.openedAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")),
          QStringLiteral("Наличные: ") + tenge(2600).format() + QStringLiteral(" (оплат: 1)"),
          QStringLiteral("Банковская карта: ") + tenge(700).format() + QStringLiteral(" (оплат: 1)"),
          QStringLiteral("Всего за смену: ") + tenge(3300).format(), QStringLiteral("На начало смены: ") + tenge(20000).format(),
          QStringLiteral("Наличные продажи: +") + tenge(2600).format(),
          QStringLiteral("Должно быть в кассе: ") + tenge(22600).format(), QStringLiteral("Пересчитали: ") + tenge(22000).format(),
          QStringLiteral("Недостача: ") + tenge(-600).format(), QStringLiteral("Причина: Сдачу дали дважды"),
          QStringLiteral("Недостача удержана из зарплаты кассира"), QStringLiteral("Осталось в кассе: ") + tenge(22000).format()})
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n---\n") + text));
    // neither a wire instant nor a wire amount
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT|(?<![\\d.])\\d+\\.\\d\\d(?![\\d.])"))), qPrintable(text));
}

void TestStandin::printRetryCountsAnewAndFollowsTheAgent() {
    StandinTill till;
    till.signIn(till.pin(0));
    PosController &c = *till.controller;
    // A copy taken before the retry, so it still holds the old number of attempts when the history
    // is compared below.
    std::optional<PrintJob> failed;
    // Looks for a job that has used up its attempts on this one printer. If several match, the
    // last one is taken.
    for (const PrintJob &job : await(c.print().printQueue(false)))
        if (job.failed() && job.attempts == job.maxAttempts && job.printerName == u"Касса") failed = job;
    QVERIFY(failed.has_value());
    const PrintJob retried = await(c.print().retryPrint(failed->id));
    QCOMPARE(retried.status, QStringLiteral("PENDING"));
    QCOMPARE(retried.attempts, 0);
    QCOMPARE(retried.detail(), retried.statusLabel());  // waiting for its first try: no "attempt 6 of 5"
    // its history keeps the run that failed
    const PrintJobDetail history = await(c.print().printJob(failed->id));
    QCOMPARE(history.events.last().toStatus, QStringLiteral("PENDING"));
    // The new event carries the count from before the reset, so the job starts again at 0 while
    // its history still tells how many tries were made.
    QCOMPARE(history.events.last().attempt, failed->attempts);

    // a printer reads offline unless its agent is on line, and a job there says so only then
    QHash<QString, bool> agentOn;
    // An agent counts as on only if it is online, paired and active at once. An agent id that is
    // not in this table later reads as false.
    for (const PrintAgentInfo &a : await(c.print().printAgents())) agentOn.insert(a.id, a.online && a.paired && a.active);
    // Read after the retry, so the retried job is in it as pending.
    const QList<PrintJob> queue = await(c.print().printQueue(false));
    int throughAgents = 0;
    for (const PrinterInfo &p : await(c.print().printers())) {
        const bool reachable = p.agentDeviceId && agentOn.value(*p.agentDeviceId);
        // Checked in one direction: a printer without a working agent must read OFFLINE, but a
        // reachable one may have another trouble, so its status is left open.
        QVERIFY2(reachable || p.status == u"OFFLINE", qPrintable(p.name));
        for (const PrintJob &job : queue) {
            // Jobs are matched to printers by name, and those that are not pending say nothing
            // about the agent's present state.
            if (job.printerName != p.name || job.status != u"PENDING") continue;
            const bool saysAgentOffline = job.lastError && job.lastError->startsWith(u"AGENT_OFFLINE");
            QVERIFY2(!(reachable && saysAgentOffline), qPrintable(job.id));
            // Counts the pending jobs at reachable printers, so the check after the loops fails if
            // the queue gave the inner loop nothing to test.
            if (reachable) ++throughAgents;
        }
    }
    QVERIFY(throughAgents >= 2);  // the retried job and the kitchen's cancel ticket
}

// Supplies main and runs the slots of the class one after another. The .moc include that follows
// holds the meta-object code for the Q_OBJECT class declared in this .cpp file.
QTEST_MAIN(TestStandin)
#include "test_standin.moc"
