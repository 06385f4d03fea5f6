// The order card offscreen: which actions it offers by the order's state and the cashier's
// rights (and how), the due line on the till's clock, the narrow action bar's rows, the
// handlers against the stand-in, the pay road's shared guard, and the day totals dialog.

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/send_pay_guard.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/orders/payment_report_dialog.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using tolvu::standin::StandinServer;
using tolvu::test::await;

namespace {

// Qt tests that drive OrderCard and PaymentReportDialog and check the widgets, found by key, and
// the requests they cause. ScriptedCard feeds the card fixed JSON through a fake core, for checks
// of layout and of which buttons appear; StandinCard runs it against a local StandinServer, for
// checks of whole actions by request log, notes and the card's change callback. Both build their
// till before the card and take the card down before it. The card loads and rebuilds
// asynchronously, so checks poll; kAnswered is the longest such wait in milliseconds, and a wait
// ends as soon as its condition holds.
constexpr int kAnswered = 20000;
// offered() walks the keys in this order, so the expected lists in the tests must keep it too,
// whatever the order on screen. A button whose key is absent here is never reported, so a new
// action needs its key added.
const QStringList kActions{"refundOrder",   "cancelOrder",  "rescheduleOrder", "noShowOrder",
                           "complaintOrder", "acceptSiteOrder", "payOrder",     "sendOrder",
                           "resumeDraft",   "startNowOrder", "readyOrder",     "completeOrder"};

// A null widget, a widget that is not a label and an empty label all give an empty string. dueLine
// and cashChangeNote rely on this to expect a line that is not there.
QString labelText(QWidget *w) {
    auto *label = qobject_cast<QLabel *>(w);
    return label ? label->text() : QString();
}

// What the card offers, as "key" for a filled button and "key~" for an outlined one.
QStringList offered(QWidget *root) {
    QStringList out;
    for (const QString &key : kActions) {
        // A missing button is skipped, as is a widget of another class under the same key. Enabled
        // state is not looked at here; busyDisablesActionsButNotPrinting checks that.
        auto *b = qobject_cast<kaldro::KaldroButton *>(kaldro::findByKey(root, key));
        if (!b) continue;
        out << (b->kind() == kaldro::KaldroButtonKind::main ? key : key + u'~');
    }
    return out;
}

// A card on one scripted order o-1 of a FakeCore till.
struct ScriptedCard {
    // The sign-in, the answer for the order and the clock are set before the card exists, so
    // whatever the card reads while it is built or loads is already in place. The order passed in
    // must have the id o-1, as the path answered here is fixed.
    explicit ScriptedCard(const QJsonObject &order, const QStringList &rights, int width = 900) {
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, rights);
        till.core.on("GET", test::at("/orders/o-1"), test::FakeResponse::json(order));
        setTillClock(&till.clock);
        test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        card = new OrderCard(*till.controller, QStringLiteral("o-1"), true);
        // The layout makes the window the card's parent, so the window would delete it; the
        // QPointer turns null if that happens first.
        column->addWidget(card);
        window.resize(width, 900);
        window.show();
    }
    // The card goes while the clock and the till are still there, then the clock pointer is
    // cleared, because it points into this fixture's till and would dangle for the next test.
    ~ScriptedCard() {
        delete card.data();
        setTillClock(nullptr);
    }
    // The order read and its card laid out.
    bool loaded() {
        // The order alone is not enough: the card holds it before its widgets can be counted on,
        // so a key from the laid out content is awaited too. Gives false when the time runs out.
        return QTest::qWaitFor([this] { return card && card->order() && find(QStringLiteral("orderChannel")); }, kAnswered);
    }
    QWidget *find(const QString &key) const { return kaldro::findByKey(&window, key); }

    // Members are destroyed from the last to the first, so the window and what is in it go before
    // the till whose controller the card was given. Keep till above window.
    test::PosTill till;
    QWidget window;
    QPointer<OrderCard> card;
};

// The id is fixed at o-1 to match the path ScriptedCard answers; extra carries the fields a test
// case is about.
QJsonObject order(const char *status, const QJsonObject &extra = {}) {
    return test::orderJson("o-1", 7, status, 1, extra);
}

// A payment block with nothing paid or pending, so the whole amount is open. Amounts are decimal
// strings, such as "1500.00".
QJsonObject due(const char *amount) {
    return QJsonObject{{"status", "UNPAID"}, {"paid", "0.00"}, {"pending", "0.00"}, {"due", amount}, {"refundDue", "0.00"}};
}

// A guest with a phone. With this customer on the order the card is expected to offer the
// complaint, and the no-show when the order is not a delivery.
const QJsonObject kGuest{{"id", "c-1"}, {"phone", "+77011234567"}, {"name", "Ерлан"}};

// A till bound to the demo branch with cashier 2222 signed in, and one order's card in a window.
struct StandinCard {
    // The steps depend on each other: the server listens before the till's parts are built on it,
    // the till is bound before the PIN sign-in, and the sign-in is awaited before a test can open
    // a card. A failed start or binding ends the whole run through qFatal, since no later check
    // would mean anything.
    StandinCard() {
        if (!server.start()) qFatal("the stand-in cannot listen");
        parts = std::make_unique<test::StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()),
                                                     std::make_shared<MemoryStore>());
        if (!test::bindDemoTill(pos(), QStringLiteral("Касса у окна"))) qFatal("the demo till is not bound");
        await(pos().session().pinSignIn(StandinServer::demo().staff[1].pin));
        test::testTheme(&window);
        column = new QVBoxLayout(&window);
        window.resize(1000, 900);
    }
    // The card goes first, while the controller it refers to is alive; if it is already gone the
    // pointer is null and the delete does nothing.
    ~StandinCard() { delete card.data(); }
    // Counts the card's change callback in changed. The window is first shown here, so tests must
    // call open() before they look for visible widgets or click.
    void open(const QString &id) {
        card = new OrderCard(pos(), id, true, [this] { ++changed; });
        column->addWidget(card);
        window.show();
    }
    PosController &pos() { return *parts->controller; }
    QWidget *find(const QString &key) const { return kaldro::findByKey(&window, key); }
    // Presses the widget once it can take a press: found, visible, enabled and, for a
    // KaldroPressable, active. The lookup is repeated on each poll because a reload replaces the
    // card's widgets, and a pointer from before it may be stale. Gives false, with no press made,
    // when the time runs out.
    bool click(const QString &key) const {
        QWidget *w = nullptr;
        if (!QTest::qWaitFor([&] {
                w = find(key);
                auto *p = qobject_cast<kaldro::KaldroPressable *>(w);
                return w && w->isVisible() && w->isEnabled() && (!p || p->isActive());
            }, kAnswered))
            return false;
        QTest::mouseClick(w, Qt::LeftButton);
        return true;
    }
    // Counts the log lines in which the pattern matches anywhere, so a bare word such as
    // "complaints" finds any request naming it, while "^POST ... -> 200" pins method, path and
    // result.
    int logged(const QString &pattern) const {
        return int(server.requestLog().filter(QRegularExpression(pattern)).size());
    }
    // Empty until the card has read its order, so it can be polled from the moment the card is
    // opened.
    QString status() { return card && card->order() ? card->order()->status : QString(); }
    // The text of the note at the window's foot, once one shows.
    bool noted(const QString &text) const {
        // The whole text must match and the label must be visible. The search is repeated because
        // the note comes only after the server's answer, and its label may not exist at the first
        // look.
        return QTest::qWaitFor([&] {
            for (QLabel *label : window.findChildren<QLabel *>())
                if (label->isVisible() && label->text() == text) return true;
            return false;
        }, kAnswered);
    }

    // The order of the members matters on teardown: the window goes before the parts that own the
    // controller, and the parts before the settings file and the server they were built on.
    StandinServer server;
    test::TempSettings settings;
    std::unique_ptr<test::StandinParts> parts;
    QWidget window;
    QVBoxLayout *column = nullptr;
    QPointer<OrderCard> card;
    // Calls of the card's change callback so far. Tests wait on it as the sign that an action has
    // run through to its end.
    int changed = 0;
};

// Works on its own copy and replaces any items already there with a single espresso.
QJsonObject espresso(QJsonObject order) {
    order.insert("items", QJsonArray{QJsonObject{{"productVariantId", "v-espresso"}, {"quantity", 1}}});
    return order;
}

}  // namespace

// QtTest runs the private slots in the order they are declared, and a slot ending in _data
// supplies rows to the test of the same name, which then runs once per row. The class keeps no
// fields: the tests build their own fixture, so none depends on the one before.
class TestOrderCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Loaded before any card is built, since the bar tests compare widths that follow from the
    // label font.
    void initTestCase() { kaldro::loadKaldroFonts(); }

    void actionsByStateAndRights_data() {
        QTest::addColumn<QJsonObject>("order");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"order.create", "order.cancel", "order.site_accept", "kitchen.start_now"};
        // With money due but no prepayment asked, sending is the next step, so it is filled and
        // pay stands outlined.
        QTest::newRow("accepted, due: send first, pay outlined")
            << order("ACCEPTED", {{"payment", due("1500.00")}}) << all
            << QStringList{"cancelOrder~", "payOrder~", "sendOrder"};
        // The same 1500.00 due, but PREPAID swaps the two: pay becomes filled and send outlined.
        QTest::newRow("prepaid and due: payment comes first")
            << order("ACCEPTED", {{"payment", due("1500.00")}, {"paymentTiming", "PREPAID"}}) << all
            << QStringList{"cancelOrder~", "payOrder", "sendOrder~"};
        // COOKING means the order was sent already, so send is gone and pay takes the filled
        // place.
        QTest::newRow("in the kitchen and due: a filled pay alone")
            << order("COOKING", {{"payment", due("1500.00")}}) << all << QStringList{"cancelOrder~", "payOrder"};
        QTest::newRow("without the cancel right no cancel")
            << order("COOKING", {{"payment", due("1500.00")}}) << QStringList{"order.create"} << QStringList{"payOrder"};
        QTest::newRow("waiting for acceptance: accept, pay outlined, no send")
            << order("ACCEPTED", {{"payment", due("900.00")}, {"source", "WEB"}, {"awaitingAcceptSince", "2026-12-21T06:55:00Z"}})
            << all << QStringList{"cancelOrder~", "acceptSiteOrder", "payOrder~"};
        // Neither order.site_accept nor order.cancel is held, so nothing is left to offer and the
        // test below expects no action bar at all.
        QTest::newRow("waiting, no accept right")
            << order("ACCEPTED", {{"source", "WEB"}, {"awaitingAcceptSince", "2026-12-21T06:55:00Z"}})
            << QStringList{"order.create"} << QStringList{};
        // The cashier holds order.cancel here, yet the order's own cancel.allowed is false, and
        // that is enough to drop the button.
        QTest::newRow("a guest's pick-up: no-show and complaint")
            << order("READY_FOR_PICKUP", {{"customer", kGuest}, {"cancel", QJsonObject{{"allowed", false}}}}) << all
            << QStringList{"noShowOrder~", "complaintOrder~", "completeOrder"};
        // Differs from the row above in the order type and handedAtTill: the complaint stays and
        // the no-show goes.
        QTest::newRow("a guest's delivery: complaint, no no-show")
            << order("READY_FOR_PICKUP", {{"customer", kGuest}, {"orderType", "DELIVERY"}, {"handedAtTill", true},
                                          {"cancel", QJsonObject{{"allowed", false}}}})
            << all << QStringList{"complaintOrder~", "completeOrder"};
        QTest::newRow("scheduled: time, start now and send")
            << order("SCHEDULED", {{"timing", "PREORDER"}, {"promisedAt", "2026-12-22T08:00:00Z"}}) << all
            << QStringList{"cancelOrder~", "rescheduleOrder~", "sendOrder", "startNowOrder~"};
        // Only kitchen.start_now matters to the difference from the row above; the new time and
        // the send remain.
        QTest::newRow("scheduled, no start right")
            << order("SCHEDULED", {{"timing", "PREORDER"}, {"promisedAt", "2026-12-22T08:00:00Z"}})
            << QStringList{"order.create", "order.cancel"} << QStringList{"cancelOrder~", "rescheduleOrder~", "sendOrder"};
        QTest::newRow("a till draft resumes")
            << order("DRAFT", {{"customer", kGuest}}) << all << QStringList{"cancelOrder~", "resumeDraft"};
        // The source decides here: a WEB draft can be cancelled but not resumed at the till.
        QTest::newRow("a site draft does not") << order("DRAFT", {{"source", "WEB"}}) << all << QStringList{"cancelOrder~"};
        QTest::newRow("completed: nothing") << order("COMPLETED") << all << QStringList{};
    }
    void actionsByStateAndRights() {
        QFETCH(QJsonObject, order);
        QFETCH(QStringList, rights);
        QFETCH(QStringList, expected);
        // Here order is the fetched JSON, which hides the order() helper; the rows were built with
        // the helper in the _data slot.
        ScriptedCard c(order, rights);
        QVERIFY(c.loaded());
        // An exact comparison: a surplus button, a missing one or a wrong filled or outlined kind
        // all fail it.
        QCOMPARE(offered(&c.window), expected);
        // The bar exists exactly when there is something in it, so an order with no actions leaves
        // no empty strip.
        QCOMPARE(c.find(QStringLiteral("orderActions")) != nullptr, !expected.isEmpty());
        // the cancel button is outlined and in the problem colour
        if (auto *cancel = qobject_cast<kaldro::KaldroButton *>(c.find(QStringLiteral("cancelOrder"))))
            QCOMPARE(cancel->foreground(), kaldro::KaldroTheme::of(cancel).problem.foreground);
        // printing stays at hand for every order
        QVERIFY(c.find(QStringLiteral("printReceipt")));
    }

    // A delivery order the cashier may act on for its courier: the address box carries the
    // intercom line, the courier panel sits among the notes, its delivery is read once and again
    // only when the order's status moves, and what a mark answered outlives the card's rebuild.
    void courierPanelAndIntercomLine() {
        const QJsonObject extra{{"orderType", "DELIVERY"},
                                {"deliveryAddress", QJsonObject{{"text", "Абая 10"}, {"intercomStatus", "BROKEN"}}}};
        ScriptedCard c(order("COOKING", extra), {"order.create", "delivery.status.for_courier"});
        int reads = 0;
        // Answers ASSIGNED at every read, even after the mark below. The text for "on the way" can
        // therefore come only from the mark's own answer, and a return to "assigned" only from a
        // new read.
        c.till.core.onHandler("GET", test::at("/deliveries"), [&](const test::RecordedRequest &) {
            ++reads;
            return test::FakeResponse::json(QJsonObject{
                {"items", QJsonArray{QJsonObject{{"id", "dl-1"}, {"status", "ASSIGNED"},
                                                 {"courier", QJsonObject{{"name", "Данияр"}}}}}}});
        });
        c.till.core.on("POST", test::at("/deliveries/dl-1/mark-for-courier"),
                       test::FakeResponse::json(QJsonObject{{"id", "dl-1"}, {"status", "ON_THE_WAY"},
                                                            {"courier", QJsonObject{{"name", "Данияр"}}}}));
        QVERIFY(c.loaded());
        QVERIFY(kaldro::findByKey(c.find(QStringLiteral("orderAddress")), QStringLiteral("intercomStatus")));
        QVERIFY(c.find(QStringLiteral("delivery-o-1")));
        const auto state = [&c] { return labelText(c.find(QStringLiteral("deliveryState"))); };
        // The delivery is asked for apart from the order, so its text may arrive after loaded()
        // has returned.
        QTRY_COMPARE(state(), QStringLiteral("Назначен курьер · Данияр"));
        QCOMPARE(reads, 1);

        // the same status read again: the panel is made anew from what was read
        await(c.card->reload());
        QTRY_COMPARE(state(), QStringLiteral("Назначен курьер · Данияр"));
        QCOMPARE(reads, 1);

        // a mark: the answer stays through the reload it causes
        QTest::mouseClick(c.find(QStringLiteral("markOnTheWay")), Qt::LeftButton);
        // The mark does not go out at the press: the cashier is asked for a reason first, and the
        // request follows the confirm button.
        QTRY_VERIFY(c.find(QStringLiteral("reason")));
        qobject_cast<QLineEdit *>(c.find(QStringLiteral("reason")))->setText(QStringLiteral("сел телефон"));
        QTest::mouseClick(c.find(QStringLiteral("confirmMark")), Qt::LeftButton);
        // Three reads of the order: the first load, the reload awaited above and the one the mark
        // causes.
        QTRY_COMPARE(c.till.core.requestsTo("GET", test::at("/orders/o-1")).size(), 3);
        // With reads still at 1 below, this text was carried over from the mark's answer into the
        // rebuilt panel.
        QTRY_COMPARE(state(), QStringLiteral("В пути · Данияр"));
        QCOMPARE(reads, 1);

        // the kitchen moved the order: its delivery is read again
        c.till.core.on("GET", test::at("/orders/o-1"), test::FakeResponse::json(order("READY_FOR_PICKUP", extra)));
        await(c.card->reload());
        QTRY_COMPARE(reads, 2);
        QTRY_COMPARE(state(), QStringLiteral("Назначен курьер · Данияр"));
    }

    // Without the right, for another type or for a finished order there is no panel and no read.
    void noCourierPanel_data() {
        QTest::addColumn<QJsonObject>("order");
        QTest::addColumn<QStringList>("rights");
        // The type and status would allow a panel here; only delivery.status.for_courier is
        // missing. The other rows hold the right and fail on the type or the status.
        QTest::newRow("no right") << order("COOKING", {{"orderType", "DELIVERY"}}) << QStringList{"order.create"};
        QTest::newRow("pick-up") << order("COOKING", {{"orderType", "PICKUP"}}) << QStringList{"order.create", "delivery.status.for_courier"};
        QTest::newRow("completed") << order("COMPLETED", {{"orderType", "DELIVERY"}})
                                   << QStringList{"order.create", "delivery.status.for_courier"};
        QTest::newRow("returned") << order("RETURNED", {{"orderType", "DELIVERY"}})
                                  << QStringList{"order.create", "delivery.status.for_courier"};
    }
    void noCourierPanel() {
        QFETCH(QJsonObject, order);
        QFETCH(QStringList, rights);
        ScriptedCard c(order, rights);
        QVERIFY(c.loaded());
        QVERIFY(!c.find(QStringLiteral("delivery-o-1")));
        QVERIFY(!c.find(QStringLiteral("deliveryForCourier")));
        // Hiding the panel is not enough: the card must not even ask for the deliveries.
        QVERIFY(c.till.core.requestsTo("GET", test::at("/deliveries")).isEmpty());
    }

    void busyDisablesActionsButNotPrinting() {
        // Money is due and the cancel right is held, so send, pay and cancel would all be there to
        // press if the controller were idle.
        ScriptedCard c(order("ACCEPTED", {{"payment", due("1500.00")}}), {"order.create", "order.cancel"});
        QVERIFY(c.loaded());
        // an operation held open keeps the controller busy while the card is built again
        Completion<void> held;
        // The controller counts as busy until held completes. The running completion is kept so
        // that the end of the operation can be awaited below.
        const Completion<void> running = Completion<void>::run(c.till.controller->withBusy(held.wait()));
        QVERIFY(c.till.controller->busy());
        c.till.core.on("GET", test::at("/orders/o-2"),
                       test::FakeResponse::json(test::orderJson("o-2", 8, "ACCEPTED", 1, {{"payment", due("10.00")}})));
        // Switching to another order makes the card build its buttons while the controller is
        // already busy, so the check covers the state they are created in and not just a later
        // change.
        c.card->setOrderId(QStringLiteral("o-2"));
        QTRY_VERIFY_WITH_TIMEOUT(c.card->order() && c.card->order()->id == u"o-2" && c.find(QStringLiteral("sendOrder")),
                                 kAnswered);
        // The buttons must stay in place but disabled; removing them would make the lookup fail.
        for (const char *key : {"sendOrder", "payOrder", "cancelOrder"})
            QVERIFY2(!c.find(QLatin1StringView(key))->isEnabled(), key);
        QVERIFY(c.find(QStringLiteral("printReceipt"))->isEnabled());
        // The operation is let go and awaited before the test ends, so it does not outlive the
        // controller it runs in.
        held.complete();
        QTRY_VERIFY(running.isDone());
        QVERIFY(!c.till.controller->busy());
    }

    // Quiet reloads rebuild the card but keep its print block: the jobs are read once.
    void printBlockKeptAcrossReloads() {
        ScriptedCard c(order("ACCEPTED"), {"order.create"});
        // An empty list of jobs makes the block show its "nothing printed" line, which serves
        // below as the sign that it is filled.
        c.till.core.on("GET", test::at("/orders/o-1/print-jobs"), test::FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        QVERIFY(c.loaded());
        QTRY_VERIFY(c.find(QStringLiteral("nothingPrinted")));
        // A QPointer turns null if the block is deleted, so the comparison at the end tells a kept
        // block from a new one built in its place.
        QPointer<QWidget> block = c.find(QStringLiteral("orderPrintJobs"));
        for (int i = 0; i < 3; ++i) {
            await(c.card->reload());
            // the new content shows on the next turn of the loop, the block in it as it was
            QTRY_VERIFY(c.find(QStringLiteral("nothingPrinted")));
            // A block that asked for its jobs again would be showing its loading state here.
            QVERIFY(!c.find(QStringLiteral("printJobsLoading")));
        }
        QCOMPARE(c.find(QStringLiteral("orderPrintJobs")), block.data());
        QCOMPARE(c.till.core.requestsTo("GET", test::at("/orders/o-1/print-jobs")).size(), 1);
        // One first load and three reloads make four reads of the order, against the single read
        // of the jobs above.
        QCOMPARE(c.till.core.requestsTo("GET", test::at("/orders/o-1")).size(), 4);
    }

    // dueAt against the till's clock (noon): minutes truncated toward zero.
    void dueLine_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("left");
        const Strings &s = Strings::of();
        // 25 * 60 + 30 is 1530 seconds; divided by 60 that is 25 whole minutes, and the odd 30
        // seconds are dropped.
        QTest::newRow("in 25 minutes") << "ACCEPTED" << 25 * 60 + 30 << s.dueIn(25);
        QTest::newRow("in an hour and a half") << "COOKING" << 90 * 60 << s.dueIn(90);
        QTest::newRow("within the minute") << "ACCEPTED" << 20 << s.dueIn(0);
        // 50 seconds past truncates to 0 minutes, so the line still reads as due in 0 and not as
        // late.
        QTest::newRow("under a minute past") << "ACCEPTED" << -50 << s.dueIn(0);
        // 12 * 60 + 40 is 760 seconds past, which gives 12 minutes late and not 13.
        QTest::newRow("12 minutes late") << "COOKING" << -(12 * 60 + 40) << s.dueLate(12);
        // An hour past due, yet no lateness is shown, as the order is finished. The empty text
        // stands for a label that is missing or blank.
        QTest::newRow("done: the time alone") << "COMPLETED" << -3600 << QString();
        QTest::newRow("a draft: the time alone") << "DRAFT" << -3600 << QString();
    }
    void dueLine() {
        QFETCH(QString, status);
        QFETCH(int, seconds);
        QFETCH(QString, left);
        const QDateTime at = test::PosTill::startTime().addSecs(seconds);
        // The order carries dueAt in UTC while the label is compared with hhmm() of the same
        // moment. The byte array behind constData() lives until this whole statement ends, long
        // enough for order() to read it.
        ScriptedCard c(order(status.toUtf8().constData(), {{"dueAt", at.toUTC().toString(Qt::ISODate)}}),
                       {"order.create"});
        QVERIFY(c.loaded());
        QCOMPARE(labelText(c.find(QStringLiteral("orderDueBy"))), Strings::of().dueBy(hhmm(at)));
        QCOMPARE(labelText(c.find(QStringLiteral("orderDueLeft"))), left);
    }

    // The guest's note and the change to take along, from the amount still due as the server gives it.
    void cashChangeNote_data() {
        QTest::addColumn<QString>("dueAmount");
        QTest::addColumn<QString>("take");  // the change line; empty: none
        const kaldro::KaldroStrings &k = kaldro::KaldroStrings::of();
        // Money counts in hundredths: 10000.00 less 800.00 is 9200.00, written as 920000.
        QTest::newRow("due 800") << "800.00" << k.changeToTake(Money(920000).format());
        QTest::newRow("due 4 500") << "4500.00" << k.changeToTake(Money(550000).format());
        // A due with a fraction keeps it: 10000.00 less 999.50 is 9000.50, or 900050 hundredths.
        QTest::newRow("due 999,50") << "999.50" << k.changeToTake(Money(900050).format());
        // Exact money gets a text of its own instead of a change of zero.
        QTest::newRow("the note is the due") << "10000.00" << k.noChange();
        // When the note does not cover the due there is no change to name, so the line is left
        // out; the guest's note is still shown.
        QTest::newRow("due above the note") << "12000.00" << QString();
    }
    void cashChangeNote() {
        QFETCH(QString, dueAmount);
        QFETCH(QString, take);
        const QJsonObject extra{{"payment", due(dueAmount.toUtf8().constData())},
                                {"intendedPaymentMethod", "CASH"},
                                {"cashChangeFrom", "10000"}};
        ScriptedCard c(order("ACCEPTED", extra), {"order.create"});
        QVERIFY(c.loaded());
        // Checked in every row, so the guest's note shows whatever is due, even when it does not
        // cover the amount.
        QCOMPARE(labelText(c.find(QStringLiteral("changeFrom"))),
                 kaldro::KaldroStrings::of().changeFrom(Money(1000000).format()));
        QCOMPARE(labelText(c.find(QStringLiteral("changeToTake"))), take);
    }

    // A scheduled pick-up preorder of a guest, part paid: five outlined and three filled actions.
    // At every width the wide bar gives each its whole label, inside the card, none overlapping.
    void wideBarKeepsEveryLabel_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("560") << 560;
        QTest::newRow("600") << 600;
        QTest::newRow("700") << 700;
        QTest::newRow("wide") << 1400;
    }
    void wideBarKeepsEveryLabel() {
        QFETCH(int, width);
        // The succeeded 500.00 gives the refund something to return, while the 1000.00 still due
        // keeps pay on offer, so both stand in the bar at once.
        const QJsonObject paid{{"id", "p-1"}, {"method", "CASH"}, {"status", "SUCCEEDED"}, {"amount", "500.00"}};
        ScriptedCard c(order("SCHEDULED", {{"customer", kGuest},
                                           {"orderType", "PICKUP"},
                                           {"timing", "PREORDER"},
                                           {"promisedAt", "2026-12-22T08:00:00Z"},
                                           {"payment", QJsonObject{{"status", "PARTIALLY_PAID"}, {"paid", "500.00"},
                                                                   {"pending", "0.00"}, {"due", "1000.00"},
                                                                   {"refundDue", "0.00"}}},
                                           {"payments", QJsonArray{paid}}}),
                       {"order.create", "order.cancel", "kitchen.start_now"}, width);
        QVERIFY(c.loaded());
        const QStringList keys{"refundOrder", "cancelOrder", "rescheduleOrder", "noShowOrder", "complaintOrder",
                               "payOrder", "sendOrder", "startNowOrder"};
        QWidget *bar = c.find(QStringLiteral("orderActions"));
        QVERIFY(bar);
        QList<QWidget *> buttons;
        for (const QString &key : keys) buttons << c.find(key);
        // Waits for the layout to run; before that the sizes and places measured below would mean
        // nothing. A missing button also fails here, so the pointers can be used without a check
        // afterwards.
        QTRY_VERIFY(std::all_of(buttons.begin(), buttons.end(), [](QWidget *b) { return b && b->width() > 0; }));
        // A row too wide for the window could push the card past the asked width instead of
        // wrapping, and the checks inside the bar would not notice.
        QVERIFY2(c.card->width() <= width, qPrintable(QString::number(c.card->width())));
        QList<QRect> taken;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            QWidget *b = buttons[i];
            // Mapped into the bar's coordinates, since a button's own position is relative to its
            // direct parent, which need not be the bar.
            const QRect at(b->mapTo(bar, QPoint(0, 0)), b->size());
            // The size hint is the width at which the label fits whole, so anything less means a
            // cut label.
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(keys[i] + QStringLiteral(" is squeezed")));
            QVERIFY2(bar->rect().contains(at), qPrintable(keys[i] + QStringLiteral(" leaves the bar")));
            // Each button is held against those before it, which covers every pair once. Buttons
            // that only touch share no pixel and pass.
            for (const QRect &other : std::as_const(taken)) QVERIFY2(!other.intersects(at), qPrintable(keys[i]));
            taken << at;
        }
        // the history column stays inside the card
        QWidget *history = c.find(QStringLiteral("orderPrintJobs"));
        QVERIFY(history);
        // The block's right edge, mapped into the card, must not pass the card's width.
        QVERIFY(history->mapTo(c.card.data(), QPoint(history->width(), 0)).x() <= c.card->width());
        // the bar takes no more lines than its buttons need
        if (width >= 1400) QVERIFY(bar->height() < 2 * buttons[0]->height() + 10);
    }

    // A print press while another card action waits on the cashier still prints.
    void printDuringAnotherAction() {
        ScriptedCard c(order("READY_FOR_PICKUP", {{"customer", kGuest}, {"cancel", QJsonObject{{"allowed", false}}}}),
                       {"order.create"});
        c.till.core.on("POST", test::at("/orders/o-1/print"),
                       test::FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        QVERIFY(c.loaded());
        QPointer<QWidget> print = c.find(QStringLiteral("printReceipt"));
        QVERIFY(print);
        // The complaint opens a dialog and stays unfinished until it is answered, which keeps one
        // card action pending while print is pressed.
        QTest::mouseClick(c.find(QStringLiteral("complaintOrder")), Qt::LeftButton);
        QTRY_VERIFY(kaldro::RouteStack::of(&c.window)->openCount() == 1);
        // QTest sends the press straight to the button, whatever is drawn over it, so this tests
        // the handler and not whether the cashier could reach it.
        QTest::mouseClick(print, Qt::LeftButton);
        QTRY_COMPARE(c.till.core.requestsTo("POST", test::at("/orders/o-1/print")).size(), 1);
        // Ends the waiting complaint before the card and the till are taken down.
        kaldro::RouteStack::of(&c.window)->closeAll();
        QTRY_COMPARE(kaldro::RouteStack::of(&c.window)->openCount(), 0);
    }

    // Narrow cards: the secondary buttons in one row, two to a row or one to a row.
    void narrowBarRows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::newRow("roomy: one row") << 550 << 1;
        // Two of the three buttons share the first row and the third stands alone in the second,
        // which makes two distinct tops.
        QTest::newRow("two to a row, the third alone") << 380 << 2;
        QTest::newRow("one to a row") << 220 << 3;
    }
    void narrowBarRows() {
        QFETCH(int, width);
        QFETCH(int, rows);
        // The guest brings the no-show and the complaint, and the right brings cancel: three
        // secondary buttons to spread over the rows.
        ScriptedCard c(order("ACCEPTED", {{"customer", kGuest}, {"paymentTiming", "PREPAID"}}),
                       {"order.create", "order.cancel"}, width);
        QVERIFY(c.loaded());
        QList<QWidget *> buttons;
        for (const char *key : {"cancelOrder", "noShowOrder", "complaintOrder"}) buttons << c.find(key);
        // Until the layout has run the buttons may all sit at the same place, which would pass for
        // one row.
        QTRY_VERIFY(std::all_of(buttons.begin(), buttons.end(), [](QWidget *b) { return b && b->width() > 0; }));
        QSet<int> tops;
        // Buttons of one row share their top, so the number of distinct tops is the number of
        // rows.
        for (QWidget *b : buttons) tops << b->y();
        QCOMPARE(int(tops.size()), rows);
        // the primary button takes a line of its own at the full width
        QWidget *send = c.find(QStringLiteral("sendOrder"));
        QCOMPARE(send->width(), send->parentWidget()->width());
        // A third button left alone in its row stretches over the full width, like the primary
        // one.
        if (rows == 2) QCOMPARE(buttons[2]->width(), send->width());
    }

    // Each handler's call at the stand-in, its note, and the card's reload after it.
    void handlersAgainstTheStandin() {
        StandinCard c;
        const Strings &s = Strings::of();
        // A site order waiting for acceptance, added at the server, which gives back the id used
        // in the paths below.
        const QString site = c.server.addOrder(espresso(
            {{"source", "WEB"}, {"status", "ACCEPTED"}, {"awaitingAcceptSince", "2026-12-21T06:55:00Z"}}));
        c.open(site);
        QVERIFY(c.click(QStringLiteral("acceptSiteOrder")));
        QTRY_COMPARE_WITH_TIMEOUT(c.logged(QStringLiteral("^POST /api/v1/orders/%1/site-accept -> 200").arg(site)), 1,
                                  kAnswered);
        // The note names the order by its title, which is read back from the server, as the test
        // itself never set one.
        QVERIFY(c.noted(s.orderAcceptedText(await(c.pos().order().getOrder(site)).title())));
        QTRY_VERIFY_WITH_TIMEOUT(c.find(QStringLiteral("sendOrder")) && !c.find(QStringLiteral("acceptSiteOrder")),
                                 kAnswered);
        // One accepted order makes exactly one change call; the send below brings it to two.
        QCOMPARE(c.changed, 1);

        QVERIFY(c.click(QStringLiteral("sendOrder")));
        QTRY_COMPARE_WITH_TIMEOUT(c.status(), QStringLiteral("SENT_TO_PRODUCTION"), kAnswered);
        // the stand-in sets the kitchen ticket's time: the note names it
        const Order sent = await(c.pos().order().getOrder(site));
        // The time is optional, so it is checked before it is dereferenced for the note.
        QVERIFY(sent.kitchenTicketAt);
        QVERIFY(c.noted(s.sentTicketAtShort(hhmm(sent.kitchenTicketAt->toLocalTime()))));
        // Polled, since the change call may come after the note is already up.
        QTRY_COMPARE(c.changed, 2);
        QVERIFY(!c.find(QStringLiteral("sendOrder")));
    }

    void guestActionsAskTheirTexts() {
        StandinCard c;
        const Strings &s = Strings::of();
        const QString id = c.server.addOrder(espresso(
            {{"status", "READY_FOR_PICKUP"}, {"paid", true}, {"customer", QJsonObject{{"id", "c-1"}, {"phone", "+77015551212"}}}}));
        c.open(id);
        QTRY_VERIFY_WITH_TIMEOUT(c.card->order(), kAnswered);
        // A copy, because the reload after the no-show replaces the order the card holds, and the
        // complaint's title is checked against this one later.
        const Order o = *c.card->order();
        QVERIFY(c.click(QStringLiteral("noShowOrder")));
        // The press alone sends nothing; the request is looked for only after the confirm button
        // in this dialog is pressed.
        QTRY_VERIFY(c.find(QStringLiteral("confirmNoShow")));
        auto *frame = c.window.findChild<kaldro::KaldroDialogFrame *>();
        QVERIFY(frame);
        QStringList texts;
        for (QLabel *label : frame->findChildren<QLabel *>()) texts << label->text();
        // On failure the joined texts are printed, so the log shows what the dialog said instead.
        QVERIFY2(texts.contains(s.noShowTitle(o.named())), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(s.noShowText()));
        QVERIFY(c.click(QStringLiteral("confirmNoShow")));
        QTRY_COMPARE_WITH_TIMEOUT(c.logged(QStringLiteral("^POST /api/v1/orders/%1/no-show").arg(id)), 1, kAnswered);
        QVERIFY(c.noted(s.noShowMarked()));
        // the no-show's reload ends the action; only then does the card take another
        QTRY_COMPARE_WITH_TIMEOUT(c.changed, 1, kAnswered);

        // the complaint asks with its hint; a text sent is recorded
        QVERIFY(c.click(QStringLiteral("complaintOrder")));
        QTRY_VERIFY_WITH_TIMEOUT(kaldro::RouteStack::of(&c.window)->openCount() == 1, kAnswered);
        QStringList asked;
        // Searched in the topmost route only, so texts of the card underneath cannot satisfy the
        // checks.
        for (QLabel *label : kaldro::RouteStack::of(&c.window)->top()->findChildren<QLabel *>()) asked << label->text();
        QVERIFY2(asked.contains(s.complaintAbout(o.named())), qPrintable(asked.join(u'|')));
        QVERIFY2(asked.join(u'|').contains(s.complaintHint()), qPrintable(asked.join(u'|')));
        // Closing the dialog with no text entered must count as giving up: no request for a
        // complaint reaches the server.
        kaldro::RouteStack::of(&c.window)->closeAll();
        QTRY_COMPARE(kaldro::RouteStack::of(&c.window)->openCount(), 0);
        QCOMPARE(c.logged(QStringLiteral("complaints")), 0);
    }

    // The card's pay holds the till's one send/pay guard: a second press, or the main screen,
    // opens no second payment dialog.
    void payHoldsTheSharedGuard() {
        StandinCard c;
        const QString id = c.server.addOrder(espresso({{"status", "ACCEPTED"}}));
        c.open(id);
        QVERIFY(c.click(QStringLiteral("payOrder")));
        QTRY_VERIFY_WITH_TIMEOUT(c.find(QStringLiteral("paymentAmount")), kAnswered);
        QVERIFY(SendPayGuard::of(c.pos()).running());
        // While the dialog is open the guard refuses a second start, which is what keeps another
        // screen of the same till from opening its own payment.
        QVERIFY(!SendPayGuard::of(c.pos()).start());
        QCOMPARE(kaldro::RouteStack::of(&c.window)->openCount(), 1);
        // Closing the dialog must release the guard, or the till could neither send nor pay from
        // then on.
        kaldro::RouteStack::of(&c.window)->closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(!SendPayGuard::of(c.pos()).running(), kAnswered);
        // closed with money still due: the card reads the order again and the board is told
        QTRY_COMPARE_WITH_TIMEOUT(c.changed, 1, kAnswered);
    }

    // Reschedule's time comes from the preorder time dialog; without a time nothing is sent.
    void rescheduleWithoutATimeSendsNothing() {
        StandinCard c;
        // The promised time lies far ahead, so the order stays a future preorder whenever the test
        // is run.
        const QString id = c.server.addOrder(espresso({{"status", "SCHEDULED"}, {"timing", "PREORDER"},
                                                       {"promisedAt", "2030-01-02T08:00:00Z"}}));
        c.open(id);
        QVERIFY(c.click(QStringLiteral("rescheduleOrder")));
        QTRY_COMPARE_WITH_TIMEOUT(kaldro::RouteStack::of(&c.window)->openCount(), 1, kAnswered);
        // Closes the time dialog with nothing chosen; the pending action must then end quietly,
        // with no reschedule request in the log.
        kaldro::RouteStack::of(&c.window)->closeAll();
        QTRY_COMPARE(kaldro::RouteStack::of(&c.window)->openCount(), 0);
        QCOMPARE(c.logged(QStringLiteral("reschedule")), 0);
    }

    void dayTotals_data() {
        QTest::addColumn<QJsonObject>("report");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        const QJsonObject cash{{"method", "CASH"}, {"payments", 3}, {"amount", "9000.00"}, {"refunds", "0.00"}, {"net", "9000.00"}};
        const QJsonObject card{{"method", "CARD"}, {"payments", 1}, {"amount", "2000.00"}, {"refunds", "500.00"}, {"net", "1500.00"}};
        // The sums agree with the two methods: 9000.00 and 2000.00 make 11000.00 taken, and less
        // the 500.00 of card refunds the net is 10500.00.
        const QJsonObject one{{"businessDate", "2026-12-21"}, {"methods", QJsonArray{cash, card}}, {"kaspiTransfers", "0.00"},
                              {"amount", "11000.00"}, {"net", "10500.00"},
                              {"cashiers", QJsonArray{QJsonObject{{"name", "Данияр"}, {"methods", QJsonArray{cash, card}}}}}};
        QJsonObject two = one;
        two["kaspiTransfers"] = "300.00";
        // The same two methods, now split between two cashiers, so the section by cashier has
        // something to tell apart.
        two["cashiers"] = QJsonArray{QJsonObject{{"name", "Данияр"}, {"methods", QJsonArray{cash}}},
                                     QJsonObject{{"name", "Мадина"}, {"methods", QJsonArray{card}}}};
        QJsonObject empty = one;
        // The methods and cashiers are emptied while the totals stay, so the dialog must show its
        // summary even with no rows above it.
        empty["methods"] = QJsonArray{};
        empty["cashiers"] = QJsonArray{};
        // With a single cashier the section would only repeat the totals, and with 0.00 of
        // transfers the Kaspi line is left out too.
        QTest::newRow("one cashier: no section, no Kaspi line")
            << one << 1280 << QStringList{"total-CASH", "total-CARD", "takenNet"} << QStringList{"cashierTotals", "kaspiRefunds"};
        QTest::newRow("two cashiers and Kaspi refunds")
            << two << 1280 << QStringList{"total-CASH", "cashierTotals", "kaspiRefunds"} << QStringList{};
        QTest::newRow("no payments still sums up")
            << empty << 1280 << QStringList{"noDayPayments", "takenNet"} << QStringList{"total-CASH"};
        QTest::newRow("narrow window: blocks") << one << 560 << QStringList{"total-CASH"} << QStringList{};
    }
    void dayTotals() {
        QFETCH(QJsonObject, report);
        QFETCH(int, windowWidth);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        test::PosTill till;
        till.signedIn();
        till.core.on("GET", test::at("/reports/payments-by-method"), test::FakeResponse::json(report));
        QWidget window;
        test::testTheme(&window);
        window.resize(windowWidth, 800);
        window.show();
        // Not awaited: the test goes on while the dialog is open, and the first check waits for
        // the net total, which needs the report's answer.
        fireAndForget(PaymentReportDialog::show(&window, till.controller.get()));
        QTRY_VERIFY_WITH_TIMEOUT(kaldro::findByKey(&window, QStringLiteral("takenNet")), kAnswered);
        for (const QString &key : shown) QVERIFY2(kaldro::findByKey(&window, key), qPrintable(key));
        for (const QString &key : absent) QVERIFY2(!kaldro::findByKey(&window, key), qPrintable(key));
        auto *dialog = window.findChild<PaymentReportDialog *>();
        // The dialog turns narrow below 600: the 560 row must give blocks and the 1280 rows the
        // table.
        QCOMPARE(dialog->narrow(), windowWidth < 600);
        const Strings &s = Strings::of();
        // Conditional, because the row without payments has no cash line; whether the line should
        // be there was settled by the shown and absent lists.
        if (QWidget *cash = kaldro::findByKey(&window, QStringLiteral("total-CASH"))) {
            QStringList cells;
            for (QLabel *label : cash->findChildren<QLabel *>()) cells << label->text();
            // zero refunds read "нет"; the narrow block names each figure
            QVERIFY2(cells.join(u'|').contains(s.none()), qPrintable(cells.join(u'|')));
            // The count of 3 cash payments stands beside its column's name only in the narrow
            // block; the wide table must not repeat the header in the cell.
            QCOMPARE(cells.join(u'|').contains(s.totalsHeaders().value(1) + QStringLiteral(": 3")), dialog->narrow());
        }
        if (QWidget *card = kaldro::findByKey(&window, QStringLiteral("total-CARD"))) {
            QStringList cells;
            for (QLabel *label : card->findChildren<QLabel *>()) cells << label->text();
            // The 500.00 of refunds, 50000 in hundredths, carries the minus sign U+2212 and not a
            // hyphen, so a search for "-" would miss it.
            QVERIFY(cells.join(u'|').contains(QStringLiteral("\u2212") + Money(50000).format()));
        }
        // every opening asks again
        const int asked = int(till.core.requestsTo("GET", test::at("/reports/payments-by-method")).size());
        // The first dialog is closed before the second is opened; the request count then has to
        // rise by exactly one, which shows that the report is not kept between openings.
        kaldro::RouteStack::of(&window)->closeAll();
        fireAndForget(PaymentReportDialog::show(&window, till.controller.get()));
        QTRY_COMPARE_WITH_TIMEOUT(int(till.core.requestsTo("GET", test::at("/reports/payments-by-method")).size()),
                                  asked + 1, kAnswered);
        kaldro::RouteStack::of(&window)->closeAll();
        // Lets what the dialogs started finish while the window and the till are still there.
        till.settle();
    }

    void dayTotalsShowTheFailure() {
        test::PosTill till;
        till.signedIn();
        // The report is refused with status 403 and an error body, so the dialog gets an answer
        // but no figures.
        till.core.on("GET", test::at("/reports/payments-by-method"),
                     test::FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "FORBIDDEN"}, {"message", "Нет прав"}}}}, 403));
        QWidget window;
        test::testTheme(&window);
        window.resize(1280, 800);
        window.show();
        fireAndForget(PaymentReportDialog::show(&window, till.controller.get()));
        QTRY_VERIFY_WITH_TIMEOUT(kaldro::findByKey(&window, QStringLiteral("reportFailed")), kAnswered);
        // Only the first five characters are compared: the text is built here with no reason,
        // while the dialog's label may go on with one, and the opening words are common to both.
        QVERIFY(labelText(kaldro::findByKey(&window, QStringLiteral("reportFailed"))).startsWith(
            Strings::of().loadFailed(QString()).trimmed().left(5)));
        // A failed report must not show a net total, which could be taken for a day without
        // income.
        QVERIFY(!kaldro::findByKey(&window, QStringLiteral("takenNet")));
        kaldro::RouteStack::of(&window)->closeAll();
        till.settle();
    }
};

// Supplies main() with an application object, which the widgets need. The generated moc file is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestOrderCard)
#include "test_order_card.moc"
