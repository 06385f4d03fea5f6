// Acting for a courier from the order card: what the panel offers by the delivery's status and
// courier, the courier choice, and the marks — a trimmed reason of at least three characters,
// the way the guest paid asked only for an unpaid delivery marked delivered, a fresh event id
// for each new mark and the same one for a mark sent again after an unknown outcome — one
// action at a time, with the panel and the card taking the server's new record.

#include "tests/support/any_key.h"
#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/till_field.h"
#include "till/ui/orders/courier_delivery.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::FakeResponse;

namespace {

// Builds the server's delivery record for dl-1 of order o-1. The courier argument has three cases:
// std::nullopt leaves the courier key out, an empty string gives a courier with only a userId, and
// a text adds it as the name. So delivery("ON_THE_WAY", QString()) has a courier u-c without a
// name, while delivery("PENDING", std::nullopt) has none. Payment is UNPAID unless the caller says
// otherwise.
QJsonObject delivery(const char *status, std::optional<QString> courier = QStringLiteral("Данияр"),
                     const char *payment = "UNPAID") {
    QJsonObject d{{"id", "dl-1"}, {"orderId", "o-1"}, {"status", status},
                  {"payment", QJsonObject{{"status", payment}}}};
    if (courier) d.insert("courier", courier->isEmpty() ? QJsonObject{{"userId", "u-c"}}
                                                        : QJsonObject{{"userId", "u-c"}, {"name", *courier}});
    return d;
}

// A signed-in till whose couriers may take cash or card, and the panel of delivery order o-1.
struct Panel {
    // The planned method goes into the order as intendedPaymentMethod; a null pointer leaves the
    // field out.
    explicit Panel(const char *planned = "CARD") {
        // Registered before sign-in so the list is already there whenever the till asks for it.
        // The courier list holds CASH and CARD and the general list is empty, so the paidBy-CASH
        // and paidBy-CARD choices in the tests come from the courier list.
        till.core.onHandler("GET", at("/payment-methods"), [](const test::RecordedRequest &) {
            return FakeResponse::json(QJsonObject{{"items", QJsonArray{}}, {"courier", QJsonArray{"CASH", "CARD"}}});
        });
        till.signedIn();
        // Drops what sign-in requested, so the counts in the tests start from the panel's own
        // requests.
        till.core.clearRequests();
        test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        QJsonObject extra{{"orderType", "DELIVERY"}};
        if (planned) extra.insert("intendedPaymentMethod", planned);
        const QJsonObject order = test::orderJson("o-1", 12, "SENT_TO_PRODUCTION", 1, extra);
        // The callback captures this, so a Panel must stay where it was built. It stands in for
        // the card's reload and only counts the calls.
        panel = new DeliveryForCourier(*till.controller, Order::fromJson(json::Object(order)), [this] { ++reloads; });
        column->addWidget(panel);
        window.resize(700, 500);
        // A child of a hidden window reports itself as not visible, so shown() and the visibility
        // checks need the window on screen first.
        window.show();
    }
    // Runs before the members are destroyed, and also when a failed QVERIFY returns early from a
    // test. Open dialogs are closed first, then the window is hidden, then the till settles while
    // everything it may call back into still exists.
    ~Panel() {
        kaldro::RouteStack::of(&window)->closeAll();
        window.hide();
        till.settle();
    }
    // Searches from the window, so it reaches the dialogs as well as the panel; shown() looks
    // inside the panel alone.
    QWidget *find(const QString &key) const { return kaldro::findByKey(&window, key); }
    bool shown(const QString &key) const {
        QWidget *w = test::anyByKey(panel, key);
        return w && w->isVisible();
    }
    // False both for a widget that is missing or not a pressable and for one that is there but
    // inactive. A test of !active() therefore says more when the dialog is already known to be
    // open.
    bool active(const QString &key) const {
        auto *p = qobject_cast<kaldro::KaldroPressable *>(find(key));
        return p && p->isActive();
    }
    // Waits until the widget exists and is active, then clicks it. It looks the key up again on
    // each pass because the widget may appear or be rebuilt meanwhile. When qWaitFor runs out it
    // returns false without clicking, so callers wrap it in QVERIFY. To show that a button is
    // inactive, use active(), since tap() would wait the whole time.
    bool tap(const QString &key) {
        QWidget *w = nullptr;
        if (!QTest::qWaitFor([&] {
                w = find(key);
                return w && active(key);
            }))
            return false;
        QTest::mouseClick(w, Qt::LeftButton);
        return true;
    }
    // Reads the recorded requests anew on each call, so QTRY_COMPARE on its size sees a mark that
    // arrives while it waits.
    QList<QJsonObject> marks() const {
        QList<QJsonObject> out;
        for (const test::RecordedRequest &r : till.core.requestsTo("POST", at("/deliveries/dl-1/mark-for-courier")))
            out.append(r.json());
        return out;
    }
    // Declared before the window on purpose of lifetime: members are destroyed in reverse, so the
    // window and the panel inside it go first, while the controller the panel refers to is still
    // alive.
    test::PosTill till{1};
    QWidget window;
    DeliveryForCourier *panel;
    int reloads = 0;
};

}  // namespace

class TestCourierDelivery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offersByStatus_data();
    void offersByStatus();
    void onTheWayNeedsOnlyAReason();
    void deliveredUnpaidAsksHowTheGuestPaid();
    void deliveredPaidAsksNoMethod();
    void plannedMethodNotOfferedMustBeChosen();
    void failedMarkKeepsTheRecord();
    void assignsACourierOfTheShift();
    void noCourierOnShift();
    void secondPressSendsOne_data();
    void secondPressSendsOne();
    void retriedMarkKeepsItsEventId();
};

// The expected line is the status text, a dot and the courier's name, with the no-courier text in
// place of a missing name. A status without a text of its own is shown as it came: TELEPORTED
// gives "TELEPORTED · Данияр" and no button.
void TestCourierDelivery::offersByStatus_data() {
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("buttons");
    const Strings &s = Strings::of();
    const QString dot = QStringLiteral(" \u00B7 ");
    QTest::newRow("pending") << delivery("PENDING", std::nullopt) << *s.deliveryStatus("PENDING") + dot + s.noCourier()
                             << QStringList{"assignCourier"};
    QTest::newRow("assigned") << delivery("ASSIGNED") << *s.deliveryStatus("ASSIGNED") + dot + "Данияр"
                              << QStringList{"markOnTheWay"};
    QTest::newRow("picked up") << delivery("PICKED_UP") << *s.deliveryStatus("PICKED_UP") + dot + "Данияр"
                               << QStringList{"markOnTheWay"};
    QTest::newRow("on the way") << delivery("ON_THE_WAY") << *s.deliveryStatus("ON_THE_WAY") + dot + "Данияр"
                                << QStringList{"markDelivered"};
    // A courier without a name counts as no courier: the record is ON_THE_WAY like the row above,
    // yet markDelivered is not offered.
    QTest::newRow("courier without a name") << delivery("ON_THE_WAY", QString())
                                            << *s.deliveryStatus("ON_THE_WAY") + dot + s.noCourier() << QStringList{};
    // Assigning is offered for PENDING only, so an ASSIGNED record that lacks its courier gets no
    // button at all.
    QTest::newRow("no courier, assigned") << delivery("ASSIGNED", std::nullopt)
                                          << *s.deliveryStatus("ASSIGNED") + dot + s.noCourier() << QStringList{};
    QTest::newRow("delivered") << delivery("DELIVERED") << *s.deliveryStatus("DELIVERED") + dot + "Данияр"
                               << QStringList{};
    QTest::newRow("unknown status") << delivery("TELEPORTED") << QStringLiteral("TELEPORTED") + dot + "Данияр"
                                    << QStringList{};
}

void TestCourierDelivery::offersByStatus() {
    QFETCH(QJsonObject, record);
    QFETCH(QString, state);
    QFETCH(QStringList, buttons);
    Panel p;
    QVERIFY(!p.panel->isVisible());  // nothing before a record
    p.panel->setDelivery(record);
    QVERIFY(p.panel->isVisible());
    QCOMPARE(qobject_cast<QLabel *>(p.find("deliveryState"))->text(), state);
    QStringList offered;
    // All three keys are tried, so a button too many fails the row just as a missing one does.
    for (const char *key : {"assignCourier", "markOnTheWay", "markDelivered"})
        if (p.shown(QString::fromLatin1(key))) offered << QString::fromLatin1(key);
    QCOMPARE(offered, buttons);
}

void TestCourierDelivery::onTheWayNeedsOnlyAReason() {
    Panel p;
    p.till.core.on("POST", at("/deliveries/dl-1/mark-for-courier"), FakeResponse::json(delivery("ON_THE_WAY")));
    p.till.core.on("POST", at("/deliveries/dl-1/mark-for-courier"), FakeResponse::json(delivery("DELIVERED")));
    p.panel->setDelivery(delivery("ASSIGNED"));
    QVERIFY(p.tap("markOnTheWay"));
    QTRY_VERIFY(p.find("reason"));
    // Checked only after the reason field has appeared; before that, a missing choice would prove
    // nothing. The delivery is unpaid, but the method belongs to the delivered mark.
    QVERIFY(!p.find("paidBy-CASH"));
    auto *reason = qobject_cast<QLineEdit *>(p.find("reason"));
    // Seven characters as typed but two once trimmed, so the button stays inactive. The next text
    // trims to eleven characters and is sent without its outer spaces.
    reason->setText(QStringLiteral("  ab   "));
    QVERIFY(!p.active("confirmMark"));
    reason->setText(QStringLiteral("  сел телефон  "));
    QVERIFY(p.tap("confirmMark"));
    QTRY_COMPARE(p.marks().size(), 1);
    const QJsonObject body = p.marks().first();
    QCOMPARE(body.value("status").toString(), QStringLiteral("ON_THE_WAY"));
    QCOMPARE(body.value("reason").toString(), QStringLiteral("сел телефон"));
    QVERIFY(!body.contains("payment"));
    QVERIFY(!body.value("clientEventId").toString().isEmpty());
    // the panel takes the server's record and the card reloads
    QTRY_COMPARE(p.reloads, 1);
    // Follows from the ON_THE_WAY answer; a DELIVERED record would offer no button.
    QVERIFY(p.shown("markDelivered"));
}

void TestCourierDelivery::deliveredUnpaidAsksHowTheGuestPaid() {
    Panel p("CARD");
    p.till.core.on("POST", at("/deliveries/dl-1/mark-for-courier"), FakeResponse::json(delivery("DELIVERED")));
    p.panel->setDelivery(delivery("ON_THE_WAY"));
    QVERIFY(p.tap("markDelivered"));
    QTRY_VERIFY(p.find("paidBy-CARD"));
    QVERIFY(p.find("paidBy-CASH"));
    // the planned method comes chosen
    QVERIFY(qobject_cast<TillChip *>(p.find("paidBy-CARD"))->isSelected());
    qobject_cast<QLineEdit *>(p.find("reason"))->setText(QStringLiteral("телефон сел"));
    QVERIFY(p.tap("paidBy-CASH"));
    QVERIFY(qobject_cast<TillChip *>(p.find("paidBy-CASH"))->isSelected());
    // The choice is exclusive: picking cash clears the planned card.
    QVERIFY(!qobject_cast<TillChip *>(p.find("paidBy-CARD"))->isSelected());
    QVERIFY(p.tap("confirmMark"));
    QTRY_COMPARE(p.marks().size(), 1);
    // CASH here, with CARD planned, shows that the request carries the guest's actual choice and
    // not the order's plan.
    QCOMPARE(p.marks().first().value("payment").toObject().value("method").toString(), QStringLiteral("CASH"));
    QCOMPARE(p.marks().first().value("status").toString(), QStringLiteral("DELIVERED"));
    QTRY_COMPARE(p.reloads, 1);
}

void TestCourierDelivery::deliveredPaidAsksNoMethod() {
    Panel p;
    p.till.core.on("POST", at("/deliveries/dl-1/mark-for-courier"), FakeResponse::json(delivery("DELIVERED")));
    // The same step as in the unpaid case with only the payment status changed, so the missing
    // method question comes from PAID alone.
    p.panel->setDelivery(delivery("ON_THE_WAY", QStringLiteral("Данияр"), "PAID"));
    QVERIFY(p.tap("markDelivered"));
    QTRY_VERIFY(p.find("reason"));
    QVERIFY(!p.find("paidBy-CARD"));
    qobject_cast<QLineEdit *>(p.find("reason"))->setText(QStringLiteral("оплачен заранее"));
    QVERIFY(p.tap("confirmMark"));
    QTRY_COMPARE(p.marks().size(), 1);
    QVERIFY(!p.marks().first().contains("payment"));
}

void TestCourierDelivery::plannedMethodNotOfferedMustBeChosen() {
    // KASPI_QR is not among the couriers' CASH and CARD, so nothing comes chosen. The reason is
    // long enough, which leaves the missing method as the only thing holding the confirm button
    // back.
    Panel p("KASPI_QR");
    p.panel->setDelivery(delivery("ON_THE_WAY"));
    QVERIFY(p.tap("markDelivered"));
    QTRY_VERIFY(p.find("paidBy-CASH"));
    qobject_cast<QLineEdit *>(p.find("reason"))->setText(QStringLiteral("телефон сел"));
    QVERIFY(!p.active("confirmMark"));
    QVERIFY(p.tap("paidBy-CARD"));
    QVERIFY(p.active("confirmMark"));
    // back closes it with nothing sent
    QVERIFY(p.tap("markBack"));
    QTRY_VERIFY(!p.find("reason"));
    QVERIFY(p.marks().isEmpty());
    QCOMPARE(p.reloads, 0);
}

void TestCourierDelivery::failedMarkKeepsTheRecord() {
    Panel p;
    p.till.core.on("POST", at("/deliveries/dl-1/mark-for-courier"),
                   FakeResponse::json(QJsonObject{{"code", "CONFLICT"}, {"message", "Уже доставлен"}}, 409));
    p.panel->setDelivery(delivery("ASSIGNED"));
    QVERIFY(p.tap("markOnTheWay"));
    QTRY_VERIFY(p.find("reason"));
    qobject_cast<QLineEdit *>(p.find("reason"))->setText(QStringLiteral("сел телефон"));
    QVERIFY(p.tap("confirmMark"));
    QTRY_COMPARE(p.marks().size(), 1);
    // The record and the reload count are compared after the till is idle. Earlier, both would
    // look unchanged simply because the refusal had not arrived.
    QTRY_VERIFY(!p.till.controller->busy());
    QCOMPARE(p.panel->delivery()->value("status").toString(), QStringLiteral("ASSIGNED"));
    QCOMPARE(p.reloads, 0);
    // a second try is a new event for the server
    QVERIFY(p.tap("markOnTheWay"));
    QTRY_VERIFY(p.find("reason"));
    qobject_cast<QLineEdit *>(p.find("reason"))->setText(QStringLiteral("сел телефон"));
    QVERIFY(p.tap("confirmMark"));
    QTRY_COMPARE(p.marks().size(), 2);
    // A 409 is a definite answer, so the first mark is finished and its id is not used again, even
    // though status and reason are the same.
    QVERIFY(p.marks()[0].value("clientEventId") != p.marks()[1].value("clientEventId"));
}

void TestCourierDelivery::assignsACourierOfTheShift() {
    Panel p;
    // One courier for each case: AVAILABLE and BUSY can be chosen, OFFLINE cannot.
    p.till.core.on("GET", at("/dispatch/board"),
                   FakeResponse::json(QJsonObject{{"couriers", QJsonArray{
                       QJsonObject{{"userId", "u-1"}, {"name", "Данияр"}, {"status", "AVAILABLE"}},
                       QJsonObject{{"userId", "u-2"}, {"name", "Ержан"}, {"status", "OFFLINE"}},
                       QJsonObject{{"userId", "u-3"}, {"name", "Марат"}, {"status", "BUSY"}}}}}));
    p.till.core.on("POST", at("/deliveries/dl-1/assign"), FakeResponse::json(delivery("ASSIGNED", QStringLiteral("Марат"))));
    p.panel->setDelivery(delivery("PENDING", std::nullopt));
    QVERIFY(p.tap("assignCourier"));
    QTRY_VERIFY(p.find("courier-u-1"));
    QVERIFY(!p.find("courier-u-2"));  // gone home: not offered
    QVERIFY(p.tap("courier-u-3"));
    // Waiting for the reload first means the assign request has been recorded, so first() below
    // has something to return.
    QTRY_COMPARE(p.reloads, 1);
    const QJsonObject body = p.till.core.requestsTo("POST", at("/deliveries/dl-1/assign")).first().json();
    QCOMPARE(body.value("courierUserId").toString(), QStringLiteral("u-3"));
    QVERIFY(p.shown("markOnTheWay"));
    // The name comes from the server's answer, which the panel has taken as its new record.
    QVERIFY(qobject_cast<QLabel *>(p.find("deliveryState"))->text().endsWith(QStringLiteral("Марат")));
}

void TestCourierDelivery::noCourierOnShift() {
    Panel p;
    p.till.core.on("GET", at("/dispatch/board"), FakeResponse::json(QJsonObject{{"couriers", QJsonArray{}}}));
    p.panel->setDelivery(delivery("PENDING", std::nullopt));
    QVERIFY(p.tap("assignCourier"));
    // An empty list still opens a dialog, with a notice in place of couriers. Closing it sends no
    // assignment and reloads nothing.
    QTRY_VERIFY(p.find("noCouriers"));
    QVERIFY(p.tap("kaldroClose"));
    QTRY_VERIFY(!p.find("noCouriers"));
    QVERIFY(p.till.core.requestsTo("POST", at("/deliveries/dl-1/assign")).isEmpty());
    QCOMPARE(p.reloads, 0);
}

// Two presses of an action: one question, one request, while the first runs.
void TestCourierDelivery::secondPressSendsOne_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("path");
    QTest::newRow("assign") << "assignCourier" << delivery("PENDING", std::nullopt) << "/deliveries/dl-1/assign";
    QTest::newRow("on the way") << "markOnTheWay" << delivery("ASSIGNED") << "/deliveries/dl-1/mark-for-courier";
    // PAID keeps the method question away, so a reason alone is enough to confirm in both mark
    // rows.
    QTest::newRow("delivered") << "markDelivered" << delivery("ON_THE_WAY", QStringLiteral("Данияр"), "PAID")
                               << "/deliveries/dl-1/mark-for-courier";
}

void TestCourierDelivery::secondPressSendsOne() {
    QFETCH(QString, action);
    QFETCH(QJsonObject, record);
    QFETCH(QString, path);
    Panel p;
    p.till.core.on(
        "GET", at("/dispatch/board"),
        FakeResponse::json(QJsonObject{
            {"couriers", QJsonArray{QJsonObject{{"userId", "u-1"}, {"name", "Данияр"}, {"status", "AVAILABLE"}}}}}));
    FakeResponse slow = FakeResponse::json(delivery("ON_THE_WAY"));
    // Keeps the request running for 300 ms, which gives the later press time to land before the
    // answer.
    slow.headDelayMs = 300;
    p.till.core.on("POST", at(path.toUtf8()), slow);
    p.panel->setDelivery(record);
    auto *button = p.find(action);
    QVERIFY(p.tap(action));
    // Clicked directly through the kept pointer, because tap() would wait for the button to become
    // active again and so miss the moment being tested.
    QTest::mouseClick(button, Qt::LeftButton);
    const QString question = action == u"assignCourier" ? QStringLiteral("courier-u-1") : QStringLiteral("reason");
    QTRY_VERIFY(p.find(question));
    // the second press asked nothing: no second read of the couriers, no second dialog
    QCOMPARE(p.till.core.requestsTo("GET", at("/dispatch/board")).size(), action == u"assignCourier" ? 1 : 0);
    QCOMPARE(kaldro::RouteStack::of(&p.window)->openCount(), 1);
    if (action == u"assignCourier") {
        // Choosing a courier sends the assignment at once; only the marks have a separate confirm
        // button.
        QVERIFY(p.tap(question));
    } else {
        qobject_cast<QLineEdit *>(p.find(question))->setText(QStringLiteral("сел телефон"));
        QVERIFY(p.tap("confirmMark"));
    }
    // Once the request is recorded and its answer is still held back, the next press falls inside
    // the running action.
    QTRY_COMPARE(p.till.core.requestsTo("POST", at(path.toUtf8())).size(), 1);
    // pressed again while the request runs
    QTest::mouseClick(button, Qt::LeftButton);
    // The reload marks the end of the action. Only then do zero open dialogs and a single request
    // show that the press was dropped and not merely delayed.
    QTRY_COMPARE(p.reloads, 1);
    QCOMPARE(kaldro::RouteStack::of(&p.window)->openCount(), 0);
    QCOMPARE(p.till.core.requestsTo("POST", at(path.toUtf8())).size(), 1);
}

// A mark whose answer may have been lost, sent again as it was: the server can tell it is one.
void TestCourierDelivery::retriedMarkKeepsItsEventId() {
    Panel p;
    p.till.core.on("POST", at("/deliveries/dl-1/mark-for-courier"),
                   FakeResponse::json(
                       QJsonObject{{"error", QJsonObject{{"code", "SERVICE_UNAVAILABLE"}, {"message", "Нет"}}}}, 503));
    p.till.core.on("POST", at("/deliveries/dl-1/mark-for-courier"), FakeResponse::json(delivery("ON_THE_WAY")));
    p.panel->setDelivery(delivery("ASSIGNED"));
    // Both rounds enter the same reason for the same status, so the second is the same mark sent
    // again. The first gets a 503, which leaves open whether the server applied it.
    for (int press = 1; press <= 2; ++press) {
        QVERIFY(p.tap("markOnTheWay"));
        QTRY_VERIFY(p.find("reason"));
        qobject_cast<QLineEdit *>(p.find("reason"))->setText(QStringLiteral("сел телефон"));
        QVERIFY(p.tap("confirmMark"));
        QTRY_VERIFY(p.marks().size() >= press);
        // The next round must start after this action has ended, since a press during a running
        // one is ignored.
        QTRY_VERIFY(!p.till.controller->lookups().courierActing(QStringLiteral("dl-1")));
    }
    QTRY_COMPARE(p.reloads, 1);
    const QList<QJsonObject> sent = p.marks();
    QVERIFY(sent.size() >= 2);
    // Comparing the first with the last holds for two or more recorded requests, matching the
    // loop, which accepts at least as many as there were presses.
    QCOMPARE(sent.last().value("clientEventId"), sent.first().value("clientEventId"));
}

// QTEST_MAIN supplies the application object that the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCourierDelivery)
#include "test_courier_delivery.moc"
