// The main screen's order-taking flows offscreen against the stand-in server: dishes added
// with and without a choice and merged only while the order is a draft, a line removed and put
// back, the line controls held while the cart and the lines shown disagree, sending and paying
// with and without the shift's send-once-paid rule, a preorder the kitchen cannot make in time
// moved to the kitchen's time, and one payment dialog however often pay is asked for: a double
// or triple click at the pay button's place, or Enter or F9 held, opens it and takes nothing
// until the cashier takes; a pay pressed while the order is read again after a payment opens it.

#include "tests/support/await.h"
#include "tests/support/pay_desk.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "tests/support/window_mouse.h"
#include "till/core/async.h"
#include "till/core/settings_keys.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/cart_panel.h"
#include "till/ui/order_entry/pos_screen.h"
#include "till/ui/payments/payment_dialog.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

using namespace tolvu;
using tolvu::standin::StandinServer;
using tolvu::test::await;
using tolvu::test::clickAt;

namespace {

// How long a step that waits for the stand-in's answers may take on a loaded machine.
constexpr int kAnswered = 20000;

// A till bound to the demo branch with cashier 2222 signed in, its main screen in a window.
struct Flows {
    explicit Flows(PosScreenMode mode = PosScreenMode::computer, bool sendOnPayment = false) {
        if (!server.start()) qFatal("the stand-in cannot listen");
        server.setSendOnPayment(sendOnPayment);
        parts = std::make_unique<test::StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()),
                                                     std::make_shared<MemoryStore>());
        if (!test::bindDemoTill(pos(), QStringLiteral("Касса у окна"))) qFatal("the demo till is not bound");
        await(pos().session().pinSignIn(StandinServer::demo().staff[1].pin));
        await(pos().screenMode().choose(mode));
        window = std::make_unique<QWidget>();
        test::testTheme(window.get());
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        screen = new PosScreen(pos());
        column->addWidget(screen);
        window->resize(1280, 800);
        window->show();
    }
    // The coffee category on screen, espresso among its dishes.
    bool coffee() {
        if (!clickWhenLive(QStringLiteral("category-cat-coffee"))) return false;
        return QTest::qWaitFor([this] { return find(QStringLiteral("variant-v-espresso")) != nullptr; }, kAnswered);
    }
    ~Flows() {
        delete screen.data();  // before the controller it listens to
        window.reset();
    }
    PosController &pos() { return *parts->controller; }
    QWidget *find(const QString &key) const { return kaldro::findByKey(window.get(), key); }
    // Whether the control is there and can act now.
    bool live(const QString &key) const {
        QWidget *w = find(key);
        if (!w || !w->isEnabled()) return false;
        auto *p = qobject_cast<kaldro::KaldroPressable *>(w);
        return !p || p->isActive();
    }
    // A press on a control that can act now; false when it is missing or held.
    bool click(const QString &key) const {
        if (!live(key)) return false;
        QTest::mouseClick(find(key), Qt::LeftButton);
        return true;
    }
    // The press once the control can act.
    bool clickWhenLive(const QString &key) const {
        return QTest::qWaitFor([&] { return live(key); }, kAnswered) && click(key);
    }
    bool settled() {
        return !pos().order().syncing() && pos().order().current() &&
               pos().order().current()->items.size() == pos().order().cart().size();
    }
    void waitSettled() { QTRY_VERIFY_WITH_TIMEOUT(settled(), kAnswered); }
    CartPanel *cart() const { return screen->findChild<CartPanel *>(); }
    QList<qint64> quantities() {
        QList<qint64> out;
        for (const CartLine &l : pos().order().cart()) out.append(l.quantity);
        return out;
    }
    bool noteShown(const QString &text) const {
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->text() == text) return true;
        return false;
    }
    int logged(const QString &pattern) const {
        return int(server.requestLog().filter(QRegularExpression(pattern)).size());
    }
    // The orders marked to go to the kitchen once paid.
    QStringList kept() {
        const QString text = await(parts->prefs->read(QString(keys::prefs::sendAfterPayment))).value_or(QString());
        QStringList ids;
        for (const QJsonValue &id : QJsonDocument::fromJson(text.toUtf8()).array()) ids.append(id.toString());
        return ids;
    }
    int dialogs() const {
        int n = 0;
        for (QWidget *w : window->findChildren<QWidget *>(QStringLiteral("takePayment"))) n += w->isVisible() ? 1 : 0;
        return n;
    }

    StandinServer server;
    test::TempSettings settings;
    std::unique_ptr<test::StandinParts> parts;
    std::unique_ptr<QWidget> window;
    QPointer<PosScreen> screen;
};

// A key held down: its repeats go where the keyboard's would, to the widget with the focus.
void repeatKey(Qt::Key key) {
    QWidget *focus = QApplication::focusWidget();
    if (!focus) return;
    QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(focus, &repeat);
}

}  // namespace

class TestPosFlows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { kaldro::loadKaldroFonts(); }

    // A dish tapped twice in a draft is one line of two; the same dish chosen in the panel with
    // a wish is a line of its own; once the order is placed every addition is a new line.
    void addsAndMerges() {
        Flows f;
        QVERIFY(f.coffee());
        QVERIFY(f.click(QStringLiteral("variant-v-espresso")));
        QCOMPARE(f.pos().order().cart().size(), 1);
        f.waitSettled();
        QVERIFY(f.click(QStringLiteral("variant-v-espresso")));
        QTRY_VERIFY_WITH_TIMEOUT(f.settled() && f.pos().order().current()->items.value(0).quantity == 2, kAnswered);
        QCOMPARE(f.quantities(), QList<qint64>{2});
        QCOMPARE(f.cart()->inputs().selectedLine, std::optional<int>(0));

        // with a choice: the panel stands in place of the menu, its line carries the wish
        QVERIFY(f.click(QStringLiteral("dish-p-espresso")));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("panel-p-espresso")), kAnswered);
        QVERIFY(!f.find(QStringLiteral("variant-v-espresso")));
        auto *wish = qobject_cast<QLineEdit *>(f.find(QStringLiteral("itemComment")));
        QVERIFY(wish);
        wish->setText(QStringLiteral("покрепче"));
        QVERIFY(f.click(QStringLiteral("addToCart")));
        QTRY_VERIFY_WITH_TIMEOUT(f.settled() && f.pos().order().current()->items.size() == 2, kAnswered);
        QCOMPARE(f.quantities(), (QList<qint64>{2, 1}));
        QCOMPARE(f.pos().order().cart()[1].comment, std::optional<QString>(QStringLiteral("покрепче")));
        QCOMPARE(f.cart()->inputs().selectedLine, std::optional<int>(1));
        QTRY_VERIFY(f.find(QStringLiteral("variant-v-espresso")));

        // placed: the same dish again goes to the server as an additional line
        await(f.pos().order().acceptCurrent());
        QVERIFY(f.click(QStringLiteral("variant-v-espresso")));
        QTRY_COMPARE_WITH_TIMEOUT(f.pos().order().current()->items.size(), 3, kAnswered);
        QCOMPARE(f.logged(QStringLiteral("^POST /api/v1/orders/[^/ ]+/items -> 200")), 1);
    }

    // Minus on a line of one removes it through the screen: the last remaining line is selected,
    // the note offers the undo, and the undo puts the dish back in its place. While the cart is
    // shorter than the lines shown no stepper acts, so a second press cannot hit another dish.
    void removeUndoAndTheLineGate() {
        Flows f;
        QVERIFY(f.coffee());
        for (const char *key : {"variant-v-espresso", "variant-v-croissant", "variant-v-tea-500"}) {
            if (!f.find(QString::fromLatin1(key))) {
                // the croissant and the tea stand in other categories
                QVERIFY(f.click(QStringLiteral("category-") +
                                (QByteArray(key).contains("tea") ? QStringLiteral("cat-drinks") : QStringLiteral("cat-bakery"))));
                QTRY_VERIFY_WITH_TIMEOUT(f.find(QString::fromLatin1(key)), kAnswered);
            }
            QVERIFY(f.click(QString::fromLatin1(key)));
            f.waitSettled();
        }
        const QList<CartLine> before = f.pos().order().cart();
        QCOMPARE(before.size(), 3);

        QVERIFY(f.clickWhenLive(QStringLiteral("dec-2")));
        QCOMPARE(f.pos().order().cart().size(), 2);
        QCOMPARE(f.cart()->inputs().selectedLine, std::optional<int>(1));
        // the lines shown are still three: every stepper waits
        QVERIFY(!f.cart()->lineControlsLive());
        for (const char *key : {"inc-0", "dec-0", "inc-1", "dec-1"}) QVERIFY2(!f.click(QString::fromLatin1(key)), key);
        QCOMPARE(f.quantities(), (QList<qint64>{1, 1}));
        QVERIFY(f.noteShown(Strings::of().lineRemoved(f.pos().order().current()->items[2].title())));

        f.waitSettled();
        QVERIFY(f.clickWhenLive(QStringLiteral("undoRemove")));
        QCOMPARE(f.cart()->inputs().selectedLine, std::optional<int>(2));
        QTRY_VERIFY_WITH_TIMEOUT(f.settled() && f.pos().order().current()->items.size() == 3, kAnswered);
        QCOMPARE(f.pos().order().cart()[2].productVariantId, before[2].productVariantId);
        QVERIFY(f.cart()->lineControlsLive());
    }

    void sendAndPay_data() {
        QTest::addColumn<bool>("paying");
        QTest::addColumn<bool>("prepaid");
        QTest::addColumn<bool>("sendOnPayment");
        QTest::addColumn<bool>("pays");
        QTest::addColumn<QString>("status");  // the order's at the server afterwards
        QTest::addColumn<bool>("cleared");    // a new order is at the till
        QTest::newRow("send") << false << false << false << false << "SENT_TO_PRODUCTION" << true;
        QTest::newRow("send prepaid, paid") << false << true << false << true << "SENT_TO_PRODUCTION" << true;
        QTest::newRow("send prepaid, closed") << false << true << false << false << "ACCEPTED" << false;
        QTest::newRow("pay") << true << false << false << true << "ACCEPTED" << false;
        QTest::newRow("pay, send once paid") << true << false << true << true << "SENT_TO_PRODUCTION" << true;
        QTest::newRow("pay, send once paid, closed") << true << false << true << false << "ACCEPTED" << false;
    }
    // What goes to the kitchen, what stays at the till, and that nothing stays marked for
    // sending once the flow has ended.
    void sendAndPay() {
        QFETCH(bool, paying);
        QFETCH(bool, prepaid);
        QFETCH(bool, sendOnPayment);
        QFETCH(bool, pays);
        QFETCH(QString, status);
        QFETCH(bool, cleared);
        Flows f(PosScreenMode::computer, sendOnPayment);
        QCOMPARE(f.pos().till().sendOnPayment(), sendOnPayment);
        QVERIFY(f.coffee());
        QVERIFY(f.click(QStringLiteral("variant-v-espresso")));
        f.waitSettled();
        if (prepaid) await(f.pos().order().setPaymentTiming(QStringLiteral("PREPAID")));
        const QString id = f.pos().order().current()->id;

        QVERIFY(f.click(paying ? QStringLiteral("pay") : QStringLiteral("send")));
        if (paying || prepaid) {
            QTRY_COMPARE_WITH_TIMEOUT(f.dialogs(), 1, kAnswered);
            if (sendOnPayment || prepaid) QCOMPARE(f.kept(), QStringList{id});  // marked while the dialog is open
            if (pays) {
                QVERIFY(f.clickWhenLive(QStringLiteral("given-1000")));
                QVERIFY(f.clickWhenLive(QStringLiteral("takePayment")));
            } else {
                QVERIFY(f.click(QStringLiteral("closePayment")));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(await(f.pos().order().getOrder(id)).status, status, kAnswered);
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->flowRunning(), kAnswered);
        QCOMPARE(f.kept(), QStringList());
        QVERIFY(f.pos().placed().paidNotSentOrders().isEmpty());
        QCOMPARE(!f.pos().order().current().has_value(), cleared);
        if (status == u"SENT_TO_PRODUCTION") {
            const QString sent = PlacedOrdersArea::sentText(await(f.pos().order().getOrder(id)), Strings::of());
            // paid in cash from 1000: the change is named in the sent note
            const QString change = pays ? Strings::of().withChange(Money(30000).format()) : QString();
            QTRY_VERIFY2_WITH_TIMEOUT(f.noteShown(sent + change), qPrintable(sent + change), kAnswered);
        }
        QCOMPARE(f.logged(QStringLiteral("^POST /api/v1/orders/") + id + QStringLiteral("/send-to-production")),
                 status == u"SENT_TO_PRODUCTION" ? 1 : 0);
    }

    // Pay pressed again and again, by the button and by the screen's own entry, while the first
    // press is still on its way: one acceptance, one payment dialog.
    void repeatedPayOpensOneDialog() {
        Flows f;
        QVERIFY(f.coffee());
        QVERIFY(f.click(QStringLiteral("variant-v-espresso")));
        f.waitSettled();
        // a double click: two presses in a row
        QVERIFY(f.click(QStringLiteral("pay")));
        QVERIFY(f.screen->flowRunning());
        QTest::mouseDClick(f.find(QStringLiteral("pay")), Qt::LeftButton);
        QTest::mouseClick(f.find(QStringLiteral("pay")), Qt::LeftButton);
        fireAndForget(f.screen->pay());
        fireAndForget(f.screen->send());
        QTRY_COMPARE_WITH_TIMEOUT(f.dialogs(), 1, kAnswered);
        QCOMPARE(f.logged(QStringLiteral("^POST /api/v1/orders/[^/ ]+/accept")), 1);
        QVERIFY(f.click(QStringLiteral("closePayment")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->flowRunning(), kAnswered);
        QCOMPARE(f.dialogs(), 0);
        // once ended, pay works again
        QVERIFY(f.click(QStringLiteral("pay")));
        QTRY_COMPARE_WITH_TIMEOUT(f.dialogs(), 1, kAnswered);
        QVERIFY(f.click(QStringLiteral("closePayment")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->flowRunning(), kAnswered);
    }

    void payPressedOnOpensOneDialogAndTakesNothing_data() {
        QTest::addColumn<QString>("by");  // "mouse", "Enter" on the pay button, "F9" on the screen
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("gapMs");
        for (const int gap : {50, 150, 250}) {
            QTest::addRow("double click, %d ms", gap) << "mouse" << 2 << gap;
            QTest::addRow("triple click, %d ms", gap) << "mouse" << 3 << gap;
        }
        QTest::newRow("Enter held") << "Enter" << 0 << 0;
        QTest::newRow("F9 held") << "F9" << 0 << 0;
    }
    // The worst case of a double click: the payment dialog is on screen and its take button,
    // under the pay button's place, ready when the next press of the burst comes.
    void payPressedOnOpensOneDialogAndTakesNothing() {
        QFETCH(QString, by);
        QFETCH(int, presses);
        QFETCH(int, gapMs);
        Flows f;
        QVERIFY(f.coffee());
        QVERIFY(f.click(QStringLiteral("variant-v-espresso")));
        f.waitSettled();
        QTRY_VERIFY_WITH_TIMEOUT(f.live(QStringLiteral("pay")), kAnswered);
        QWidget *pay = f.find(QStringLiteral("pay"));
        const QPoint place = pay->mapToGlobal(pay->rect().center());
        QWindow *window = f.window->windowHandle();
        const QPoint at = window->mapFromGlobal(place);
        int t = QTest::lastMouseTimestamp + 1000;
        const Qt::Key key = by == u"F9" ? Qt::Key_F9 : Qt::Key_Return;
        if (by == u"mouse") {
            clickAt(window, at, t);
        } else {
            QApplication::setActiveWindow(f.window.get());
            if (by == u"Enter") pay->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(QApplication::focusWidget());
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &down);
        }
        // the key repeats all the while the dialog comes
        QTRY_VERIFY_WITH_TIMEOUT((by == u"mouse" || (repeatKey(key), true)) && f.live(QStringLiteral("takePayment")),
                                 kAnswered);
        auto *dialog = f.window->findChild<PaymentDialog *>();
        QVERIFY(dialog && dialog->order());
        QWidget *take = f.find(QStringLiteral("takePayment"));
        if (by == u"mouse") {
            QVERIFY2(take->rect().contains(take->mapFromGlobal(place)), "the take button is not under the pay button");
            for (int i = 1; i < presses; ++i) {
                t += gapMs;
                clickAt(window, at, t);
            }
        } else {
            for (int i = 0; i < 5; ++i) repeatKey(key);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &up);
        }
        QVERIFY(!dialog->taking());
        QVERIFY(!f.pos().busy());
        QCOMPARE(f.dialogs(), 1);
        QCOMPARE(f.logged(QStringLiteral("^POST /api/v1/orders/[^/ ]+/accept")), 1);
        QCOMPARE(f.logged(QStringLiteral("/payments")), 0);
        // the cashier takes: one payment
        QVERIFY(f.clickWhenLive(QStringLiteral("takePayment")));
        QTRY_COMPARE_WITH_TIMEOUT(f.logged(QStringLiteral("^POST /api/v1/orders/[^/ ]+/payments -> 20[01]")), 1,
                                  kAnswered);
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->flowRunning(), kAnswered);
        QCOMPARE(f.logged(QStringLiteral("^POST /api/v1/orders/[^/ ]+/payments")), 1);
    }

    // A part paid and the dialog closed: the order is read again, slowly. The flow lets go
    // before that read, so pay, drawn ready, opens the dialog at once.
    void payWhileTheOrderIsReadAgain() {
        test::PayDesk desk(QJsonArray{test::paymentType("t-cash", "CASH", "CASH", "Наличные")}, Money(1000000));
        desk.till.core.onHandler("POST", test::at("/orders/o-1/resume"),
                                 [&desk](const test::RecordedRequest &) { return test::FakeResponse::json(desk.order); });
        for (const char *list : {"/orders", "/preorders", "/print-jobs"})
            desk.till.core.on("GET", test::at(list), test::FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        await(desk.pos().drafts().resumeDraft(QStringLiteral("o-1")));
        auto *column = new QVBoxLayout(desk.window.get());
        column->setContentsMargins(0, 0, 0, 0);
        QPointer<PosScreen> screen = new PosScreen(desk.pos());
        column->addWidget(screen);
        const auto live = [&desk](const char *key) {
            auto *p = desk.find<kaldro::KaldroPressable>(QString::fromLatin1(key));
            return p && p->isVisible() && p->isActive();
        };
        const auto click = [&](const char *key) {
            QTRY_VERIFY_WITH_TIMEOUT(live(key), kAnswered);
            QTest::mouseClick(desk.find(QString::fromLatin1(key)), Qt::LeftButton);
        };
        click("pay");
        QTRY_VERIFY_WITH_TIMEOUT(desk.find<QLineEdit>(QStringLiteral("paymentAmount")), kAnswered);
        auto *amount = desk.find<QLineEdit>(QStringLiteral("paymentAmount"));
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("4000"));
        click("takePayment");
        QTRY_COMPARE_WITH_TIMEOUT(desk.payments(), 1, kAnswered);
        QTRY_VERIFY_WITH_TIMEOUT(!desk.window->findChild<PaymentDialog *>()->taking(), kAnswered);

        // every read from now on answers after 6 s
        desk.readDelayMs = 6000;
        click("closePayment");
        QTRY_VERIFY_WITH_TIMEOUT(!desk.window->findChild<PaymentDialog *>(), kAnswered);
        // well before the re-read can answer
        QTRY_VERIFY_WITH_TIMEOUT(!screen->flowRunning(), 4000);
        desk.readDelayMs = 0;
        click("pay");
        QTRY_VERIFY_WITH_TIMEOUT(desk.window->findChild<PaymentDialog *>(), kAnswered);
        QVERIFY(screen->flowRunning());
        click("closePayment");
        QTRY_VERIFY_WITH_TIMEOUT(!screen->flowRunning(), kAnswered);
        QCOMPARE(desk.payments(), 1);
        delete screen.data();  // before the till it listens to
        // The re-reads queued behind the slow one start from the event loop one after another:
        // let each answer, until a round asks nothing more, before the till goes.
        for (qsizetype asked = -1; asked != desk.till.core.requests().size();) {
            asked = desk.till.core.requests().size();
            desk.till.settle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }

    // A preorder promised sooner than the kitchen can make it: the screen offers the kitchen's
    // time, moves the order a minute past it, accepts it and schedules it instead of sending.
    void preorderMovedToTheKitchensTime() {
        Flows f;
        QVERIFY(f.coffee());
        QVERIFY(f.click(QStringLiteral("variant-v-espresso")));
        f.waitSettled();
        await(f.pos().order().setTiming(QDateTime::currentDateTime().addSecs(120)));
        QVERIFY(f.click(QStringLiteral("send")));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("moveToAchievable")), kAnswered);
        const QString id = f.pos().order().current()->id;
        const qint64 number = f.pos().order().current()->number;
        QCOMPARE(f.logged(QStringLiteral("^POST /api/v1/orders/[^/ ]+/accept -> 422")), 1);
        QVERIFY(f.click(QStringLiteral("moveToAchievable")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->flowRunning(), kAnswered);

        const Order scheduled = await(f.pos().order().getOrder(id));
        QCOMPARE(scheduled.status, QStringLiteral("SCHEDULED"));
        QVERIFY(scheduled.promisedAt);
        // the offered time was on a whole minute; the order is promised one minute later
        QCOMPARE(scheduled.promisedAt->time().second(), 0);
        QVERIFY(*scheduled.promisedAt > QDateTime::currentDateTime().addSecs(8 * 60));
        QCOMPARE(f.logged(QStringLiteral("send-to-production")), 0);
        QVERIFY(!f.pos().order().current());
        const QString summary = scheduled.ert ? scheduled.ert->summary(Strings::of()) : QString();
        QTRY_VERIFY_WITH_TIMEOUT(f.noteShown(Strings::of().preorderScheduled(int(number), summary)), kAnswered);
    }
};

QTEST_MAIN(TestPosFlows)
#include "test_pos_flows.moc"
