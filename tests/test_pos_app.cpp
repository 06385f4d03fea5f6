// The root view: the screen choice, one screen for as long as its row is chosen, the dialogs
// closed at sign-out, the updater held by pop-ups, the auto-lock re-armed by keys and presses.

#include "tests/support/await.h"
#include "tests/support/quiet_update.h"
#include "tests/support/memory_store.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/app/pos_app.h"
#include "till/core/async.h"
#include "till/core/settings_store.h"
#include "till/state/pos_controller.h"
#include "till/ui/till_desk/shift_required_screen.h"
#include "till/ui/till_desk/till_open_screen.h"
#include "ui_kit/widgets/widget_keys.h"
#include "ui_kit/theme/network_theme.h"
#include "ui_kit/core/theme_choice.h"
#include "ui_kit/update/kaldro_about_card.h"
#include "ui_kit/update/update_scope.h"
#include "ui_kit/widgets/route_stack.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace tolvu;
using tolvu::test::at;
using tolvu::test::await;

Q_DECLARE_METATYPE(tolvu::RootFacts)
Q_DECLARE_METATYPE(tolvu::RootScreen)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The placeholder pages, counting how often each row's screen is made.
struct CountingScreens {
    std::array<int, kRootScreenCount> made{};
    RootScreens screens() {
        RootScreens out = RootScreens::placeholders();
        for (int i = 0; i < kRootScreenCount; ++i) {
            auto make = out.make[i];
            out.make[i] = [this, i, make](const RootScreenArgs &args) {
                ++made[i];
                QWidget *screen = make(args);
                // a field that takes every key, as a screen's search field would
                auto *field = new QLineEdit(screen);
                field->setObjectName(QStringLiteral("field"));
                return screen;
            };
        }
        return out;
    }
    int of(RootScreen row) const { return made[static_cast<size_t>(row)]; }
};

// The root view in a shown window of its own.
struct Root {
    explicit Root(PosController &controller, kaldro::NetworkThemeController *theme = nullptr)
        : update(test::quietUpdater()) {
        service = test::testTheme(&window);
        auto *layout = new QVBoxLayout(&window);
        app = new PosApp(controller, theme, *update, counting.screens(), &window);
        layout->addWidget(app);
        window.resize(1024, 700);
        window.show();
    }
    CountingScreens counting;
    std::unique_ptr<kaldro::KaldroUpdate> update;
    QWidget window;
    kaldro::ThemeService *service;
    PosApp *app;
};

// A cashier with a name: the root view counts only a named cashier as signed in.
void signIn(test::PosTill &till) {
    till.user.insert("displayName", "Айгерим");
    till.signedIn();
}

// A keyring that answers the device token only when the test lets it: with it, or failing.
class HeldKeyring : public SettingsStore {
public:
    Completion<void> answer;
    std::optional<QString> token;
    bool fails = false;

    QCoro::Task<std::optional<QString>> read(QString) override {
        co_await answer.wait();
        if (fails) throw SecureStoreUnavailable(QStringLiteral("Secure storage unavailable: locked collection"));
        co_return token;
    }
    QCoro::Task<void> write(QString, std::optional<QString> value) override {
        token = std::move(value);
        co_return;
    }
};

// The auto-lock's timer: the controller's one-shot of the device's idle minutes.
QTimer *lockTimer(PosController &controller, std::chrono::milliseconds interval) {
    for (QTimer *t : controller.findChildren<QTimer *>())
        if (t->isSingleShot() && std::chrono::milliseconds(t->interval()) == interval) return t;
    return nullptr;
}

}  // namespace

class TestPosApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choosesTheFirstMatchingRow_data();
    void choosesTheFirstMatchingRow();
    void keepsOneScreenWhileItsRowHolds();
    void signOutClosesWindowsAndPopupsHoldTheUpdater();
    void keysAndPressesReArmTheAutoLock_data();
    void keysAndPressesReArmTheAutoLock();
    void wearsTheNetworksThemeInTheChosenForm();
    void gatesReachTheShiftAndTillOpeningScreens();
    void aScreenMadeAheadIsShownOnlyIfItsRowComesNext_data();
    void aScreenMadeAheadIsShownOnlyIfItsRowComesNext();
};

void TestPosApp::choosesTheFirstMatchingRow_data() {
    QTest::addColumn<RootFacts>("facts");
    QTest::addColumn<RootScreen>("screen");
    const RootFacts main{.deviceRestored = true, .deviceToken = true, .session = true, .cashier = true,
                         .restaurant = true};
    auto with = [main](auto change) {
        RootFacts f = main;
        change(f);
        return f;
    };
    QTest::newRow("1 not restored, whatever else") << with([](RootFacts &f) { f.deviceRestored = false; f.deviceUnbound = true; }) << RootScreen::empty;
    QTest::newRow("2 unbound, even with a token") << with([](RootFacts &f) { f.deviceUnbound = true; }) << RootScreen::unbound;
    QTest::newRow("3 no token, no administrator") << with([](RootFacts &f) { f.deviceToken = false; }) << RootScreen::adminSignIn;
    QTest::newRow("4 no token, an administrator") << with([](RootFacts &f) { f.deviceToken = false; f.bindAdmin = true; }) << RootScreen::branchChoice;
    QTest::newRow("5 no session") << with([](RootFacts &f) { f.session = false; }) << RootScreen::pin;
    QTest::newRow("5 a session without a cashier") << with([](RootFacts &f) { f.cashier = false; }) << RootScreen::pin;
    QTest::newRow("6 no branch yet, shift flags ignored") << with([](RootFacts &f) { f.restaurant = false; f.shiftRequired = true; }) << RootScreen::loading;
    QTest::newRow("7 shift before till session") << with([](RootFacts &f) { f.shiftRequired = true; f.tillSessionRequired = true; }) << RootScreen::shiftRequired;
    QTest::newRow("8 till session") << with([](RootFacts &f) { f.tillSessionRequired = true; }) << RootScreen::tillOpen;
    QTest::newRow("9 otherwise the main screen") << main << RootScreen::main;
}

void TestPosApp::choosesTheFirstMatchingRow() {
    QFETCH(RootFacts, facts);
    QFETCH(RootScreen, screen);
    QCOMPARE(chooseRootScreen(facts), screen);
}

// Notifications that leave the row alone keep the screen (and what is typed in it); a lock and
// a new sign-in each make the screen of their row once.
void TestPosApp::keepsOneScreenWhileItsRowHolds() {
    test::PosTill till;
    signIn(till);
    Root root(*till.controller);
    QTRY_COMPARE(root.app->screenKind(), RootScreen::main);
    QWidget *screen = root.app->screen();
    QCOMPARE(screen->objectName(), QStringLiteral("posScreen"));
    auto *field = screen->findChild<QLineEdit *>(QStringLiteral("field"));
    field->setText(QStringLiteral("лат"));

    for (int i = 0; i < 3; ++i) Q_EMIT till.controller->changed();
    await(till.controller->session().refreshDevice());  // a real change of the controller's state
    QCOMPARE(root.app->screen(), screen);
    QCOMPARE(field->text(), QStringLiteral("лат"));
    QCOMPARE(root.counting.of(RootScreen::main), 1);
    QCOMPARE(root.counting.of(RootScreen::pin), 0);
    // every screen stands in the update scope: an about card on it tells the running version
    QCOMPARE(kaldro::KaldroUpdateScope::maybeOf(screen), root.update.get());
    auto *about = new kaldro::KaldroAboutCard({}, screen);
    about->show();
    QCOMPARE(about->shownRows().size(), 1);
    QVERIFY2(about->shownRows().first().second.contains(root.update->version()),
             qPrintable(about->shownRows().first().second));
    QCOMPARE(root.update->holdCount(), 0);  // an empty cart holds nothing

    await(till.controller->session().lock());
    QCOMPARE(root.app->screenKind(), RootScreen::pin);
    QCOMPARE(root.app->screen()->objectName(), QStringLiteral("pinScreen"));
    await(till.controller->session().pinSignIn(QStringLiteral("1234")));
    QTRY_COMPARE(root.app->screenKind(), RootScreen::main);
    QCOMPARE(root.counting.of(RootScreen::main), 2);
    QCOMPARE(root.counting.of(RootScreen::pin), 1);
}

void TestPosApp::signOutClosesWindowsAndPopupsHoldTheUpdater() {
    test::PosTill till;
    signIn(till);
    Root root(*till.controller);
    QTRY_COMPARE(root.app->screenKind(), RootScreen::main);
    auto *routes = kaldro::RouteStack::of(root.app);

    auto *page = new QWidget(&root.window);
    routes->track(page, kaldro::RouteKind::page);
    page->show();
    QCOMPARE(root.update->holdCount(), 0);  // pages do not count
    auto *first = new QWidget(&root.window);
    routes->track(first, kaldro::RouteKind::dialog);
    first->show();
    QCOMPARE(root.update->holdCount(), 1);
    // one dialog put in the place of another: still one hold
    auto *second = new QWidget(&root.window);
    routes->track(second, kaldro::RouteKind::sheet);
    second->show();
    first->hide();
    QCOMPARE(root.update->holdCount(), 1);
    // a route removed without being closed lets go too
    delete second;
    QCOMPARE(root.update->holdCount(), 0);

    auto *dialog = new QWidget(&root.window);
    routes->track(dialog, kaldro::RouteKind::dialog);
    dialog->show();
    QCOMPARE(root.update->holdCount(), 1);
    await(till.controller->session().lock());
    QCOMPARE(routes->size(), 0);  // the dialog and the page are closed
    QVERIFY(!dialog->isVisible());
    QVERIFY(!page->isVisible());
    QCOMPARE(root.update->holdCount(), 0);
    QCOMPARE(root.app->screenKind(), RootScreen::pin);
}

void TestPosApp::keysAndPressesReArmTheAutoLock_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("rearms");
    QTest::newRow("a key the field takes") << "key" << true;
    QTest::newRow("a press on the field") << "press" << true;
    QTest::newRow("a pointer passing over") << "move" << false;
}

void TestPosApp::keysAndPressesReArmTheAutoLock() {
    QFETCH(QString, input);
    QFETCH(bool, rearms);
    test::PosTill till(1);  // the controller's periods as they are: the lock stays far away
    till.core.on("GET", at("/devices/me"),
                 test::FakeResponse::json(QJsonObject{{"name", "Касса 1"}, {"restaurantId", "r-1"},
                                                      {"restaurantName", "Абай"}, {"autoLockMinutes", 7}}));
    signIn(till);
    QCOMPARE(till.controller->session().autoLockAfter(), std::optional<std::chrono::minutes>(7));
    Root root(*till.controller);
    QTRY_COMPARE(root.app->screenKind(), RootScreen::main);
    QTimer *timer = lockTimer(*till.controller, std::chrono::minutes(7));
    QVERIFY(timer);
    QVERIFY(till.controller->session().lockTimerRunning());
    // stopped here, so only the input can start it again
    timer->stop();

    auto *field = root.app->screen()->findChild<QLineEdit *>(QStringLiteral("field"));
    field->setFocus();
    if (input == u"key") {
        QTest::keyClick(field, Qt::Key_A);
        QCOMPARE(field->text(), QStringLiteral("a"));  // the field still had the key
    } else if (input == u"press") {
        QTest::mouseClick(field, Qt::LeftButton);
    } else {
        QTest::mouseMove(field, QPoint(5, 5));
    }
    QCOMPARE(till.controller->session().lockTimerRunning(), rearms);
}

// The network's colours come with a cashier's sign-in and go with the lock; the chosen form
// holds across both.
void TestPosApp::wearsTheNetworksThemeInTheChosenForm() {
    test::PosTill till;
    const QColor blue(0x1D, 0x4E, 0xD8);
    const kaldro::BrandPalette network = kaldro::BrandPalette::compute(blue);
    till.core.on("GET", at("/network-theme"),
                 test::FakeResponse::json(QJsonObject{{"companyId", "c1"},
                                                      {"brandColor", "#1D4ED8"},
                                                      {"palette", network.toJson()},
                                                      {"logoUrl", QJsonValue()},
                                                      {"version", "v1"}}));
    auto store = std::make_shared<test::MemoryStore>();
    store->values.insert(kaldro::KaldroThemeChoice::key(), QStringLiteral("dark"));
    const std::unique_ptr<kaldro::KaldroThemeChoice> choice = await(kaldro::KaldroThemeChoice::restore(store));
    till.controller->setThemeChoice(choice.get());
    kaldro::NetworkThemeController theme(store, [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
    signIn(till);
    Root root(*till.controller, &theme);
    QCOMPARE(root.service->brightness(), kaldro::Brightness::dark);
    QTRY_COMPARE(root.service->palette(), network);  // a cashier was signed in at start
    await(choice->choose(kaldro::KaldroThemeMode::light));
    QCOMPARE(root.service->brightness(), kaldro::Brightness::light);
    QCOMPARE(store->values.value(kaldro::KaldroThemeChoice::key()), QStringLiteral("light"));

    await(till.controller->session().lock());
    QTRY_COMPARE(root.service->palette(), kaldro::BrandPalette::kaldro());
    QVERIFY(!store->values.contains(kaldro::NetworkThemeController::themeKey()));
    QCOMPARE(root.service->brightness(), kaldro::Brightness::light);
    QCOMPARE(till.core.requestsTo("GET", at("/network-theme")).size(), 1);

    await(till.controller->session().pinSignIn(QStringLiteral("1234")));
    QTRY_COMPARE(root.service->palette(), network);
    QCOMPARE(till.core.requestsTo("GET", at("/network-theme")).size(), 2);
}

// The till's own screens on the gate rows: the shift first, then the opening, then the main screen.
void TestPosApp::gatesReachTheShiftAndTillOpeningScreens() {
    test::PosTill till(1);  // the periods as they are: no auto-lock midway on a loaded machine
    till.shiftAnswer = test::FakeResponse::json(QJsonObject{{"required", true}, {"sessionRequired", true}});
    till.core.on("GET", at("/financial-accounts"), test::FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    till.core.on("GET", at("/till-sessions"), test::FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    till.core.onHandler("POST", at("/restaurants/r-1/till-sessions"), [&till](const test::RecordedRequest &) {
        // the server's till-shift reads say so from now on
        till.shiftAnswer = test::FakeResponse::json(QJsonObject{{"tillSession", QJsonObject{{"id", "ts-1"}}}});
        return test::FakeResponse::json(QJsonObject{{"id", "ts-1"}, {"status", "OPEN"}, {"openedAt", "2026-12-21T07:00:00Z"}},
                                        201);
    });
    signIn(till);
    const std::unique_ptr<kaldro::KaldroUpdate> update = test::quietUpdater();
    QWidget window;
    test::testTheme(&window);
    auto *layout = new QVBoxLayout(&window);
    auto *app = new PosApp(*till.controller, nullptr, *update, RootScreens::till(), &window);
    layout->addWidget(app);
    window.resize(1024, 700);
    window.show();
    QTRY_COMPARE(app->screenKind(), RootScreen::shiftRequired);
    QVERIFY(qobject_cast<ShiftRequiredScreen *>(app->screen()));
    QVERIFY(kaldro::findByKey(app, "shiftCheckNow"));

    // the check finds the shift open: the opening screen takes its place
    till.shiftAnswer = test::FakeResponse::json(QJsonObject{{"sessionRequired", true}});
    QTest::mouseClick(kaldro::findByKey(app, "shiftCheckNow"), Qt::LeftButton);
    QTRY_COMPARE(app->screenKind(), RootScreen::tillOpen);
    auto *opening = qobject_cast<TillOpenScreen *>(app->screen());
    QVERIFY(opening);
    // the press goes where the button stands once the balance has come and the rows are laid out
    QTRY_VERIFY(!opening->loading());
    QTest::keyClicks(kaldro::findByKey(app, "tillOpenCounted"), "0");
    // the open button is disabled while the controller is still busy with the shift's check
    QTRY_VERIFY(kaldro::findByKey(app, "tillOpenSave")->isEnabled());
    QTest::mouseClick(kaldro::findByKey(app, "tillOpenSave"), Qt::LeftButton);
    QTRY_COMPARE(app->screenKind(), RootScreen::main);
    QCOMPARE(till.core.requestsTo("POST", at("/restaurants/r-1/till-sessions")).size(), 1);
    delete app;
}

void TestPosApp::aScreenMadeAheadIsShownOnlyIfItsRowComesNext_data() {
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<RootScreen>("chosen");
    QTest::newRow("a kept token: the PIN screen") << std::optional<QString>(QStringLiteral("dev-1")) << false << RootScreen::pin;
    QTest::newRow("no token: the sign-in") << std::optional<QString>() << false << RootScreen::adminSignIn;
    QTest::newRow("a failing keyring: the sign-in") << std::optional<QString>(QStringLiteral("dev-1")) << true
                                                    << RootScreen::adminSignIn;
}

// The PIN screen is made while the keyring has not answered; it stays hidden behind the blank
// page, and the answer either shows that very screen or drops it for the one it calls for.
void TestPosApp::aScreenMadeAheadIsShownOnlyIfItsRowComesNext() {
    QFETCH(std::optional<QString>, token);
    QFETCH(bool, fails);
    QFETCH(RootScreen, chosen);
    test::PosTill till;
    auto keyring = std::make_shared<HeldKeyring>();
    keyring->token = token;
    keyring->fails = fails;
    till.controller = std::make_unique<PosController>(*till.client, *till.language, *till.join, keyring, till.prefs,
                                                      till.timers, till.clock);
    Root root(*till.controller);
    QCOMPARE(root.app->screenKind(), RootScreen::empty);
    const QPointer<QWidget> ahead = root.app->prepare(RootScreen::pin);
    QVERIFY(ahead && root.app->isAncestorOf(ahead));
    QCoreApplication::processEvents();
    QVERIFY(!ahead->isVisible());
    QCOMPARE(root.app->screenKind(), RootScreen::empty);
    QCOMPARE(root.app->screen()->objectName(), QStringLiteral("emptyScreen"));

    keyring->answer.complete();
    QTRY_COMPARE(root.app->screenKind(), chosen);
    QCOMPARE(root.counting.of(RootScreen::pin), 1);  // made ahead, never again
    if (chosen == RootScreen::pin) {
        QCOMPARE(root.app->screen(), ahead.data());
        QVERIFY(ahead->isVisible());
        QTRY_COMPARE(ahead->geometry(), ahead->parentWidget()->rect());
    } else {
        QVERIFY(!ahead);
        QCOMPARE(root.counting.of(chosen), 1);
        QCOMPARE(root.app->screen()->objectName(), rootScreenKey(chosen));
    }
}

QTEST_MAIN(TestPosApp)
#include "test_pos_app.moc"
