// The main till screen: the compact/wide switch keeping the typed search and the cart, the
// section switch and its fade, the tick's schedule, the top bar's fitting steps measured with
// the bundled Inter, and the more-menu's second-factor page.

#include "tests/support/await.h"
#include "tests/support/cafe_menu.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/more_menu.h"
#include "till/ui/order_entry/pos_screen.h"
#include "till/ui/till_desk/cash_operation_dialog.h"
#include "till/ui/till_desk/courier_cash_screen.h"
#include "till/ui/till_desk/supplier_payment_dialog.h"
#include "ui_kit/connect/screens/kaldro_second_factor.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace tolvu;
using test::FakeResponse;

namespace {

// The rights a ScreenTill signs in with unless a test passes its own list.
const QStringList kAll{QStringLiteral("order.create"), QStringLiteral("stoplist.manage"), QStringLiteral("cash.operation"),
                       QStringLiteral("operation.approve"), QStringLiteral("assembly.override")};

// A signed-in till with the café menu and a window holding its main screen.
struct ScreenTill {
    // Registers the empty lists before signing in, so reads started by the sign-in or the screen
    // find an answer. The computer mode is chosen before PosScreen is built. The last argument of
    // testDisplay is the reverse of motion, so animations are off unless a test asks for them.
    // QTRY_VERIFY returns from the constructor on failure, and the test body then still runs.
    explicit ScreenTill(const QStringList &rights = kAll, double textScale = 1.0, bool motion = false) {
        till.core.on("GET", test::at("/orders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        till.core.on("GET", test::at("/preorders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        till.core.on("GET", test::at("/print-jobs"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        till.signedIn(test::cafeMenuJson(), rights);
        test::await(till.controller->screenMode().choose(PosScreenMode::computer));
        window = std::make_unique<QWidget>();
        new kaldro::ThemeService(window.get(), test::testDisplay(textScale, !motion));
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        screen = new PosScreen(*till.controller);
        column->addWidget(screen);
        window->resize(1280, 720);
        window->show();
        QTRY_VERIFY(screen->isVisible());
    }
    // Deleting the screen takes it out of its parent window, so the reset that follows doesn't
    // delete it twice. The QPointer reads null if the screen is already gone, and deleting null
    // does nothing.
    ~ScreenTill() {
        delete screen.data();  // before the till it listens to
        window.reset();
    }
    // Activating the layout and processing events applies the new width at once, so a test can
    // read sizes and the compact state right after the call.
    void resizeTo(int width) {
        window->resize(width, 720);
        window->layout()->activate();
        QCoreApplication::processEvents();
    }
    // Declared first, so it is destroyed last, after the window and the screen pointer.
    test::PosTill till{1};
    std::unique_ptr<QWidget> window;
    QPointer<PosScreen> screen;
};

}  // namespace

class TestPosScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests; topBarFitting measures its labels with these fonts.
    void initTestCase() { kaldro::loadKaldroFonts(); }

    // At text scale 1.0 the threshold is 380 / 0.42, about 904.76. The limit itself is not
    // compact, a width just below it is, and a width that is not a number counts as compact.
    void thresholdAndWidths() {
        QCOMPARE(PosScreen::compactThreshold(1.0), 380 / 0.42);
        QCOMPARE(PosScreen::compactThreshold(1.5), 1080.0);
        QVERIFY(!PosScreen::compactAt(380 / 0.42, 1.0));
        QVERIFY(PosScreen::compactAt(1079.9, 1.5));
        QVERIFY(PosScreen::compactAt(std::nan(""), 1.0));
        // The cart takes 42 percent of the width, 380.1 at 905, up to a cap: at 1920 that share
        // would be 806.4, and 440 is given.
        QCOMPARE(PosScreen::computerCartWidth(905, 1.0), 0.42 * 905);
        QCOMPARE(PosScreen::computerCartWidth(1920, 1.0), 440.0);
        QCOMPARE(PosScreen::tabletCategoryWidth(1000, 1.0), 128.0);
        QCOMPARE(PosScreen::tabletCartWidth(1000, 1.0), 410.0);
    }

    // The window crosses the threshold both ways: the same search field and cart are moved,
    // with what the cashier typed.
    void switchKeepsTypedText() {
        ScreenTill t;
        // 905 and 904 are the whole pixels on either side of the threshold of about 904.76, so a
        // one-pixel resize is enough to switch the layout.
        t.resizeTo(905);
        QVERIFY(!t.screen->isCompact());
        auto *search = qobject_cast<QLineEdit *>(kaldro::findByKeyIn(t.screen, QStringLiteral("search")));
        QWidget *cart = kaldro::findByKeyIn(t.screen, QStringLiteral("cartPanel"));
        QVERIFY(search && cart);
        QCOMPARE(cart->width(), int(std::floor(0.42 * 905)));
        QTest::keyClicks(search, QStringLiteral("lat"));
        t.resizeTo(904);
        QVERIFY(t.screen->isCompact());
        auto *compactSearch = qobject_cast<QLineEdit *>(kaldro::findByKeyIn(t.screen, QStringLiteral("search")));
        // Compares pointers: the field must be the same object, not a new one filled with the old
        // text. The cart is checked the same way below, after its tab is opened and again in the
        // wide layout.
        QCOMPARE(compactSearch, search);
        QCOMPARE(search->text(), QStringLiteral("lat"));
        QVERIFY(kaldro::findByKeyIn(t.screen, QStringLiteral("cartTab")));
        QTest::mouseClick(kaldro::findByKeyIn(t.screen, QStringLiteral("cartTab")), Qt::LeftButton);
        QCOMPARE(kaldro::findByKeyIn(t.screen, QStringLiteral("cartPanel")), cart);
        t.resizeTo(1280);
        QVERIFY(!t.screen->isCompact());
        QCOMPARE(search->text(), QStringLiteral("lat"));
        QCOMPARE(kaldro::findByKeyIn(t.screen, QStringLiteral("cartPanel")), cart);
    }

    // A section change fades the new content in over 220 ms; choosing the shown one does nothing.
    void sectionFade() {
        // Motion is switched on here, because the fade itself is under test.
        ScreenTill t(kAll, 1.0, true);
        t.till.core.clearRequests();
        test::await(t.screen->goTo(PosSection::order));
        QVERIFY(t.till.core.requests().isEmpty());
        // Not awaited, so the checks that follow see the fade's settings right after the switch.
        // The new section must already be in place when goTo first hands back control.
        fireAndForget(t.screen->goTo(PosSection::preorders));
        QCOMPARE(t.screen->sectionWidget()->objectName(), QStringLiteral("preordersSection"));
        QCOMPARE(t.screen->sectionFade()->duration(), 220);
        QCOMPARE(t.screen->sectionFade()->easingCurve().type(), QEasingCurve::OutCubic);
        QTRY_VERIFY(t.screen->sectionFade()->state() == QAbstractAnimation::Stopped);
        // The graphics effect must be gone once the fade has stopped, not left on the section.
        QVERIFY(!t.screen->sectionWidget()->graphicsEffect());
        // Expects a count of zero, which is different from no count at all.
        QTRY_COMPARE(t.screen->badges().orders, std::optional<int>(0));
    }

    // Tick 1: sync and counters; 2: also the menu; 4: also the branch settings.
    void tickSchedule() {
        ScreenTill t;
        QCOMPARE(t.screen->tickTimer()->interval(), 15000);
        QVERIFY(t.screen->tickTimer()->isActive());
        // Waits for a first print-job read before taking the base counts, so that the opening
        // reads are less likely to be mistaken for a tick's work.
        QTRY_VERIFY(!t.till.core.requestsTo("GET", test::at("/print-jobs")).isEmpty());
        const auto menus = [&] { return t.till.core.requestsTo("GET", test::at("/menu")).size(); };
        const auto settings = [&] {
            return t.till.core.requestsTo("GET", test::at("/restaurants/r-1/settings")).size();
        };
        const qsizetype menu0 = menus(), settings0 = settings();
        const qsizetype preorders0 = t.till.core.requestsTo("GET", test::at("/preorders")).size();
        // Ticks are called by hand instead of waiting 15 seconds for each. At that interval the
        // menu is read every 30 seconds and the settings every 60.
        t.screen->tick();
        QTRY_COMPARE(t.till.core.requestsTo("GET", test::at("/preorders")).size(), preorders0 + 1);
        QCOMPARE(menus(), menu0);
        t.screen->tick();
        QTRY_COMPARE(menus(), menu0 + 1);
        t.screen->tick();
        t.screen->tick();
        QTRY_COMPARE(menus(), menu0 + 2);
        // Four ticks give two menu reads, at 2 and 4, but one settings read, at 4. The count of
        // exactly 4 also shows that the timer added no tick of its own.
        QTRY_COMPARE(settings(), settings0 + 1);
        QCOMPARE(t.screen->ticks(), 4);
    }

    void topBarFitting_data() {
        QTest::addColumn<double>("extra");
        QTest::newRow("everything") << 0.0;
        QTest::newRow("one short") << -1.0;
    }
    // The widths come from Inter's metrics; at exactly the full width everything shows, one
    // pixel less drops the long forms and keeps what the lower steps allow.
    void topBarFitting() {
        QFETCH(double, extra);
        ScreenTill t;
        PosTopBar *bar = t.screen->topBar();
        // The tab width is rebuilt here from the same font, size and weight, with 32 added to each
        // label; a change to the tabs' font or padding has to be made here as well.
        QFont tab = kaldro::ThemeData::of(bar)->type.titleSmall.withSize(16).withWeight(600).font();
        const QFontMetricsF metrics(tab);
        double tabs = 0;
        for (const QString &label : {Strings::of().tabNewOrder(), Strings::of().tabShiftOrders(),
                                     Strings::of().tabPreorders(), Strings::of().tabTill()})
            tabs += metrics.horizontalAdvance(label) + 32;
        const TopBarWidths w = bar->widths(0);
        QCOMPARE(w.tabs, tabs);
        // The sum of the parts is the smallest width at which everything fits. With extra at 0 the
        // fit is complete; at -1 it is not, though the brand text, link word and counters must
        // stay.
        const double full = w.brand + 56 + w.tabs + w.counters + w.linkWord + 42 + w.printLabel + 56 + w.cashier + 16 +
                            126 + 84 + w.site;
        TopBarWidths at = w;
        at.width = full + extra;
        const TopBarFit fit = fitTopBar(at);
        QCOMPARE(fit.everything, extra >= 0);
        QVERIFY(fit.brandText && fit.linkWord && fit.counters);
        // a narrow bar keeps only the mark, the tabs and the icon chips
        at.width = w.tabs + w.site + 200;
        const TopBarFit narrow = fitTopBar(at);
        QVERIFY(!narrow.everything && !narrow.brandText && !narrow.linkWord && !narrow.cashier);
    }

    // The cash-over-limit banner's withdrawal and the more-menu's cash entries open their real
    // dialogs and page.
    void cashEntriesOpenTheirDialogs() {
        ScreenTill t;
        // Changed after the sign-in, so it takes the refresh below to bring the banner up.
        t.till.shiftAnswer = FakeResponse::json(QJsonObject{{"cashOverLimit", true}});
        test::await(t.till.controller->till().refreshTillShift());
        QWidget *withdraw = nullptr;
        // The assignment is inside the retried condition, so the search is repeated until the
        // button exists and the pointer is ready for the click.
        QTRY_VERIFY((withdraw = kaldro::findByKey(t.window.get(), QStringLiteral("cashOverLimitWithdraw"))));
        QTest::mouseClick(withdraw, Qt::LeftButton);
        QTRY_VERIFY(t.window->findChild<CashOperationDialog *>());
        kaldro::RouteStack::of(t.window.get())->closeAll();
        // Waits until the dialog is really gone before the next entry is chosen, so that every
        // step starts from the bare screen.
        QTRY_VERIFY(!t.window->findChild<CashOperationDialog *>());
        t.screen->menuChosen(QStringLiteral("supplierPayment"));
        QTRY_VERIFY(t.window->findChild<SupplierPaymentDialog *>());
        kaldro::RouteStack::of(t.window.get())->closeAll();
        QTRY_VERIFY(!t.window->findChild<SupplierPaymentDialog *>());
        t.screen->menuChosen(QStringLiteral("courierCash"));
        QTRY_VERIFY(t.window->findChild<CourierCashScreen *>());
        kaldro::RouteStack::of(t.window.get())->closeAll();
        QTRY_VERIFY(!t.window->findChild<CourierCashScreen *>());
    }

    // The second-factor entry opens the kit's page on the till's client; once it is closed the
    // screen reads its order again.
    void secondFactorPage() {
        ScreenTill t;
        t.till.core.on("GET", test::at("/me/second-factor"), FakeResponse::json(QJsonObject{{"enabled", false}}));
        t.screen->menuChosen(QStringLiteral("secondFactor"));
        QTRY_VERIFY(t.window->findChild<kaldro::KaldroSecondFactorPage *>());
        QTRY_VERIFY(kaldro::findByKey(t.window.get(), QStringLiteral("turnOnSecondFactor")));
        QCOMPARE(t.till.core.requestsTo("GET", test::at("/me/second-factor")).size(), 1);
        // Counts print-job reads, which stand for the counters, while the page is still open. The
        // last check asks for more than this, not exactly one more, as a count may grow by other
        // reads too.
        const qsizetype shifts = t.till.core.requestsTo("GET", test::at("/print-jobs")).size();
        QWidget *back = kaldro::findByKey(t.window.get(), QStringLiteral("secondFactorBack"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_VERIFY(!t.window->findChild<kaldro::KaldroSecondFactorPage *>());
        // the counters are read again after the page
        QTRY_VERIFY(t.till.core.requestsTo("GET", test::at("/print-jobs")).size() > shifts);
    }
};

// The test shows real widgets and so needs the application object that this macro creates.
QTEST_MAIN(TestPosScreen)
#include "test_pos_screen.moc"
