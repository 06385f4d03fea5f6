// The stand-in server driven by the till's own client and controller over loopback: binding a
// fresh till, PIN sign-in, the branch and its menu, orders, payments, refunds, and the
// idempotency rules of money operations; preorders, delivery reasons, ready-time settings and acting
// for a courier.

#include "tests/support/await.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/state/pos_controller.h"
#include "tools/standin/standin_server.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace tolvu;
using namespace tolvu::test;
using tolvu::standin::StandinServer;

namespace {

// A fresh till pointed at a stand-in of its own: the directory and the server both there.
struct StandinTill {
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

    QString pin(int index) const { return StandinServer::demo().staff[index].pin; }

    // A placed order of the given lines, at the till's current order.
    Order placed(const QList<CartLine> &lines) {
        for (const CartLine &line : lines) await(controller->order().addLine(line));
        return await(controller->order().acceptCurrent());
    }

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

Money tenge(qint64 amount) { return Money(amount * 100); }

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
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000)) qFatal("no answer from the stand-in");
    RawAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     QJsonDocument::fromJson(reply->readAll()).object()};
    reply->deleteLater();
    return answer;
}

}  // namespace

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
};

void TestStandin::bindsAFreshTillAndSignsInByPin() {
    StandinTill till;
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
        const auto &code = std::get<kaldro::KaldroPhoneCode>(first);
        till.controller->session().adminServer(code, false);
        refused = failureOf<ApiException>(till.controller->session().loginWithCode(code.challenge, QStringLiteral("000000")));
    } else if (step == u"pin") {
        till.bind();
        refused = failureOf<ApiException>(till.controller->session().pinSignIn(QStringLiteral("9999")));
        QVERIFY(!till.controller->cashierName());
        QVERIFY(till.controller->session().deviceToken().has_value());  // a wrong PIN keeps the binding
    } else {
        // a cashier's own sign-in is refused at binding: no right to manage devices
        const kaldro::KaldroPhoneStep first =
            await(till.controller->session().phoneSignIn().signIn(QStringLiteral("+77010000002"), demo.adminPassword));
        const auto &signedIn = std::get<kaldro::KaldroPhoneSigned>(first);
        refused = failureOf<ApiException>(till.controller->session().adminSigned(signedIn, false));
        QVERIFY(!till.controller->session().bindAdmin());
    }
    QVERIFY(refused.has_value());
    QCOMPARE(refused->statusCode(), status);
    if (!rule.isEmpty()) QCOMPARE(refused->rule(), std::optional<QString>(rule));
}

void TestStandin::ordersArePaidInCashAndByCardInParts() {
    StandinTill till;
    till.signIn(till.pin(1));
    PosController &c = *till.controller;

    // a 350 ml cappuccino on oat milk (1400 + 300) and a croissant (900)
    const Order first = till.placed({line("v-cappuccino-350", {"m-oat"}), line("v-croissant")});
    QCOMPARE(first.status, QStringLiteral("ACCEPTED"));
    QCOMPARE(first.total, tenge(2600));
    QCOMPARE(first.due, tenge(2600));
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
    combo.components = {{QStringLiteral("s-morning-drink"), QStringLiteral("v-latte-350")},
                        {QStringLiteral("s-morning-bakery"), QStringLiteral("v-croissant")}};
    const Order second = till.placed({combo});
    QCOMPARE(second.total, tenge(2100));
    QCOMPARE(second.items.first().componentNames.size(), 2);
    const Payment part1 = await(c.payments().pay(second.id, QStringLiteral("CARD"), tenge(1000)));
    QCOMPARE(await(c.order().getOrder(second.id)).due, tenge(1100));
    const Payment part2 = await(c.payments().pay(second.id, QStringLiteral("CARD"), tenge(1100)));
    QVERIFY(part1.id != part2.id);
    const Order paidByCard = await(c.order().getOrder(second.id));
    QVERIFY(paidByCard.paidInFull());
    QCOMPARE(paidByCard.payments.size(), 2);
    QCOMPARE(c.payments().lastChange(), std::nullopt);

    // more than is due is refused, and nothing is recorded
    c.drafts().newOrder();
    const Order third = till.placed({line("v-espresso")});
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
    const OrderItem &cake = paid.items[1];
    QCOMPARE(cake.refundable, tenge(1900));

    PaymentsArea::RefundRequest refund;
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
    refund.parts = {RefundPart{card.id, tenge(100), std::nullopt}};
    refund.reason = QStringLiteral("  ");
    const auto blank = failureOf<ApiException>(c.payments().refundWithAdmin(order.id, refund));
    QVERIFY(blank.has_value());
    QCOMPARE(blank->code(), QStringLiteral("VALIDATION_FAILED"));
    QCOMPARE(await(c.order().getOrder(order.id)).refunds.size(), 1);
}

void TestStandin::orderLivesFromKitchenToCompletion() {
    StandinTill till;
    till.signIn(till.pin(1));
    PosController &c = *till.controller;
    const Order order = till.placed({line("v-syrniki", {"m-berry"})});
    QCOMPARE(order.total, tenge(2500));

    // a line sold over the stop list needs its reason
    c.drafts().newOrder();
    await(c.order().addLine(line("v-cappuccino-250")));
    const auto stopped = failureOf<ApiException>(c.order().addLine(line("v-raf-350")));
    QVERIFY(stopped.has_value());
    QCOMPARE(stopped->rule(), std::optional<QString>(QStringLiteral("PRODUCT_UNAVAILABLE")));
    QCOMPARE(c.order().cart().size(), 1);  // the cart went back to what the server holds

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
    const auto late = failureOf<ApiException>(c.placed().cancel(order.id, QStringLiteral("Передумал"), {}));
    QVERIFY(late.has_value());
    QCOMPARE(late->code(), QStringLiteral("INVALID_TRANSITION"));
}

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
    const RawAnswer lost = postRaw(till, QStringLiteral("/orders/") + order.id + QStringLiteral("/payments"), key.toUtf8(),
                                   QJsonObject{{"clientPaymentId", key},
                                               {"amount", tenge(lostAmount).toApi()},
                                               {"method", "CASH"}});
    QCOMPARE(lost.status, 201);

    if (!recorded) {
        const Payment again = await(c.payments().pay(order.id, QStringLiteral("CASH"), tenge(500)));
        QCOMPARE(again.id, lost.body.value(u"id").toString());
    } else {
        const auto failed =
            failureOf<OperationRecorded>(c.payments().pay(order.id, QStringLiteral("CASH"), tenge(500)));
        QVERIFY(failed.has_value());
        QCOMPARE(failed->operation(), operation);
    }
    const Order after = await(c.order().getOrder(order.id));
    QCOMPARE(after.payments.size(), 1);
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

QTEST_MAIN(TestStandin)
#include "test_standin.moc"
