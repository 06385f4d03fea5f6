// The first road end to end against the stand-in server: a fresh till bound by the network's
// administrator, a cashier signed in by PIN, the main screen, the lock and the next sign-in, all
// through the root view as a person drives it; and the real program reaching the PIN screen of
// a bound till and ending cleanly when its window is closed.

#include "runner/plugins/keychain_storage.h"
#include "tests/support/await.h"
#include "tests/support/quiet_update.h"
#include "tests/support/host_process.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "till/app/pos_app.h"
#include "till/app/startup.h"
#include "till/core/async.h"
#include "till/ui/common/pos_about.h"
#include "till/state/pos_controller.h"
#include "till/core/settings_keys.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/connect/screens/kaldro_sign_in_screen.h"
#include "ui_kit/theme/network_theme.h"
#include "ui_kit/update/kaldro_about_card.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include "ui_kit/widgets/route_stack.h"

#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <signal.h>

using namespace tolvu;
using tolvu::standin::StandinServer;
using tolvu::test::await;

namespace {

// How long a step that waits for the stand-in's answers may take on a loaded machine.
constexpr int kAnswered = 20000;

// What start-up builds, over a stand-in of its own, with the till's screens in a shown window.
struct RoadTill {
    RoadTill() {
        if (!server.start()) qFatal("the stand-in cannot listen");
        parts = std::make_unique<test::StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()),
                                                     std::make_shared<MemoryStore>());
        controller = parts->controller.get();
        // start-up's updater over the stand-in; only the maker's manifest is out of its reach
        update = tillUpdater(*parts->client, kaldro::KaldroAppInfo::load(), test::quietOptions());
        await(update->prepare());
        theme = std::make_unique<kaldro::NetworkThemeController>(parts->store);
        await(controller->session().restoreDevice());

        service = test::testTheme(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        app = new PosApp(*controller, theme.get(), *update, RootScreens::till(), &window);
        layout->addWidget(app);
        window.resize(1280, 900);
        window.show();
        update->start();
    }
    // The view goes before the controller it reads.
    ~RoadTill() { delete app; }

    QWidget *find(const QString &key) const { return kaldro::findByKey(app, key); }
    bool type(const QString &key, const QString &text) const {
        auto *field = qobject_cast<QLineEdit *>(find(key));
        if (!field) return false;
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);  // what stood there goes
        // one key per letter, Cyrillic ones too
        for (const QChar letter : text) {
            QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(letter), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(letter), Qt::NoModifier);
        }
        return true;
    }
    bool click(const QString &key) const {
        QWidget *control = find(key);
        if (!control || !control->isEnabled()) return false;
        QTest::mouseClick(control, Qt::LeftButton);
        return true;
    }
    // The PIN typed on the keyboard and sent with Enter.
    void typePin(const QString &pin) const {
        QWidget *screen = app->screen();
        QTest::keyClicks(screen->focusWidget() ? screen->focusWidget() : screen, pin);
        QTest::keyClick(screen->focusWidget() ? screen->focusWidget() : screen, Qt::Key_Return);
    }

    StandinServer server;
    test::TempSettings settings;
    std::unique_ptr<test::StandinParts> parts;
    PosController *controller = nullptr;
    std::unique_ptr<kaldro::NetworkThemeController> theme;
    std::unique_ptr<kaldro::KaldroUpdate> update;
    QWidget window;
    kaldro::ThemeService *service = nullptr;
    PosApp *app = nullptr;
};

}  // namespace

class TestRoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bindSignInLockAndSignInAgain();
    void realProgramReachesThePinScreenOfABoundTill();
};

void TestRoad::bindSignInLockAndSignInAgain() {
    RoadTill till;
    const standin::DemoSignIn demo = StandinServer::demo();
    QTRY_COMPARE_WITH_TIMEOUT(till.app->screenKind(), RootScreen::adminSignIn, kAnswered);
    QCOMPARE(till.app->screen()->objectName(), QStringLiteral("bindSignInScreen"));
    // the updater's first check: the stand-in accepts this till and says it is no production server
    QTRY_VERIFY_WITH_TIMEOUT(till.update->testServer(), kAnswered);
    QCOMPARE(till.update->minimum(), std::optional<QString>(QString::fromLatin1(standin::kDemoMinimumTill)));
    QVERIFY(!till.update->blocked());
    QVERIFY(till.find(QStringLiteral("test-server-bar")) && till.find(QStringLiteral("test-server-bar"))->isVisible());
    QCOMPARE(till.server.requestLog().filter(QStringLiteral("/version")), QStringList{"GET /api/v1/version -> 200"});

    // the administrator: phone, password, then the app's code, sent at its sixth digit
    QVERIFY(till.type(QStringLiteral("login"), demo.adminPhone));
    QVERIFY(till.type(QStringLiteral("password"), demo.adminPassword));
    QVERIFY(till.click(QStringLiteral("signIn")));
    auto *signIn = till.app->screen()->findChild<kaldro::KaldroSignInScreen *>();
    QVERIFY(signIn);
    QTRY_COMPARE_WITH_TIMEOUT(signIn->step(), kaldro::KaldroSignInScreen::Step::code, kAnswered);
    QVERIFY(till.type(QStringLiteral("totpCode"), demo.adminCode));

    // the branch and the till's name
    QTRY_COMPARE_WITH_TIMEOUT(till.app->screenKind(), RootScreen::branchChoice, kAnswered);
    QTRY_VERIFY_WITH_TIMEOUT(till.click(QStringLiteral("bindBranch-") + demo.branchId), kAnswered);
    QVERIFY(till.type(QStringLiteral("bindName"), QStringLiteral("Касса у окна")));
    QVERIFY(till.click(QStringLiteral("bind")));

    // bound: the PIN screen names the place
    QTRY_COMPARE_WITH_TIMEOUT(till.app->screenKind(), RootScreen::pin, kAnswered);
    QCOMPARE(till.controller->session().device()->restaurantId, demo.branchId);
    QCOMPARE(till.controller->session().device()->name, QStringLiteral("Касса у окна"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLabel *>(till.find(QStringLiteral("pinPlace"))), kAnswered);
    const auto *place = qobject_cast<QLabel *>(till.find(QStringLiteral("pinPlace")));
    QVERIFY2(place->text().contains(QStringLiteral("Касса у окна")), qPrintable(place->text()));

    // every screen the root shows on the way in
    QList<RootScreen> shown;
    const QMetaObject::Connection follows =
        QObject::connect(till.controller, &PosController::changed, till.app, [&shown, &till] { shown.append(till.app->screenKind()); });
    till.typePin(demo.staff[1].pin);
    // the demo till starts closed: the cashier counts its float and opens it
    QTRY_COMPARE_WITH_TIMEOUT(till.app->screenKind(), RootScreen::tillOpen, kAnswered);
    QObject::disconnect(follows);
    // the main screen never showed before the till knew it closed: a sale there would fail at payment
    QVERIFY2(!shown.contains(RootScreen::main), qPrintable(QString::number(shown.indexOf(RootScreen::main))));
    QVERIFY(shown.contains(RootScreen::loading));
    QCOMPARE(till.app->screen()->objectName(), QStringLiteral("tillOpenScreen"));
    QTRY_VERIFY_WITH_TIMEOUT(till.find(QStringLiteral("tillSystem")) && till.find(QStringLiteral("tillSystem"))->isVisible(),
                             kAnswered);
    QVERIFY(till.type(QStringLiteral("tillOpenCounted"), QStringLiteral("20000")));
    QVERIFY(till.click(QStringLiteral("tillOpenSave")));
    QTRY_COMPARE_WITH_TIMEOUT(till.app->screenKind(), RootScreen::main, kAnswered);
    QCOMPARE(till.server.requestLog().filter(QRegularExpression(QStringLiteral("POST /api/v1/restaurants/.*/till-sessions -> 201"))).size(), 1);
    QCOMPARE(till.app->screen()->objectName(), QStringLiteral("posScreen"));
    QCOMPARE(till.controller->cashierName(), std::optional<QString>(demo.staff[1].name));
    const QColor cafe(0x9A, 0x5B, 0x2E);
    QTRY_COMPARE_WITH_TIMEOUT(till.service->palette().color, cafe, kAnswered);  // the network's own colours

    // locked: the PIN screen again in the default colours, and the next cashier signs in on it
    await(till.controller->session().lock());
    QTRY_COMPARE_WITH_TIMEOUT(till.app->screenKind(), RootScreen::pin, kAnswered);
    QTRY_COMPARE_WITH_TIMEOUT(till.service->palette(), kaldro::BrandPalette::kaldro(), kAnswered);
    till.typePin(demo.staff[0].pin);
    QTRY_COMPARE_WITH_TIMEOUT(till.app->screenKind(), RootScreen::main, kAnswered);
    QCOMPARE(till.controller->cashierName(), std::optional<QString>(demo.staff[0].name));

    // the about dialog over the main screen tells the version of the updater round the root,
    // and holds the updater while it is open
    fireAndForget(showPosAbout(till.app->screen(), till.controller));
    QTRY_VERIFY_WITH_TIMEOUT(kaldro::findByKey(&till.window, QStringLiteral("aboutDialog")), kAnswered);
    auto *about = kaldro::findByKey(&till.window, QStringLiteral("aboutDialog"))->findChild<kaldro::KaldroAboutCard *>();
    QVERIFY(about);
    QTRY_VERIFY(!about->shownRows().isEmpty() && about->shownRows().last().second.contains(till.update->version()));
    QCOMPARE(till.update->holdCount(), 1);
    kaldro::RouteStack::of(till.app)->closeAll();
    QTRY_COMPARE_WITH_TIMEOUT(till.update->holdCount(), 0, kAnswered);

    // An order: a dish that needs no choice goes into the cart, and the cart's pay opens the
    // payment dialog, which takes the order's amount in the type it offers first.
    QTRY_VERIFY_WITH_TIMEOUT(till.click(QStringLiteral("category-cat-coffee")), kAnswered);
    QTRY_VERIFY_WITH_TIMEOUT(till.find(QStringLiteral("variant-v-espresso")), kAnswered);
    QVERIFY(till.click(QStringLiteral("variant-v-espresso")));
    QTRY_COMPARE_WITH_TIMEOUT(till.controller->order().cart().size(), 1, kAnswered);
    QCOMPARE(till.update->holdCount(), 1);  // a cart with lines holds the updater
    QTRY_VERIFY_WITH_TIMEOUT(till.controller->order().current() && !till.controller->order().syncing(), kAnswered);
    QTRY_VERIFY_WITH_TIMEOUT(till.click(QStringLiteral("pay")), kAnswered);
    QTRY_COMPARE_WITH_TIMEOUT(till.update->holdCount(), 2, kAnswered);  // and so does the open dialog
    // the take button settles a moment after the dialog appears
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<kaldro::KaldroPressable *>(till.find(QStringLiteral("takePayment"))) &&
                                 qobject_cast<kaldro::KaldroPressable *>(till.find(QStringLiteral("takePayment")))->isActive(),
                             kAnswered);
    QVERIFY(till.click(QStringLiteral("takePayment")));
    QTRY_VERIFY2_WITH_TIMEOUT(till.server.requestLog().join(u'\n').contains(QRegularExpression(QStringLiteral("/payments -> 20[01]"))),
                              qPrintable(till.server.requestLog().filter(QRegularExpression(QStringLiteral("^(POST|PUT|PATCH|DELETE)"))).join(u'\n')),
                              kAnswered);

    const QString log = till.server.requestLog().join(u'\n');
    QCOMPARE(log.count(QRegularExpression(QStringLiteral("POST /api/v1/orders/[^ ]+/payments -> 20[01]"))), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!kaldro::RouteStack::of(till.app)->top(), kAnswered);  // the paid order's dialog closed
    // the dialog's hold is gone; the paid order stays at the till, and its cart's hold with it
    QCOMPARE(till.controller->order().cart().size(), 1);
    QCOMPARE(till.update->holdCount(), 1);
    for (const char *seen : {"POST /api/v1/auth/login/second-factor -> 200", "POST /api/v1/devices/bind -> 200"})
        QVERIFY2(log.contains(QLatin1StringView(seen)), seen);
    QCOMPARE(log.count(QStringLiteral("POST /api/v1/auth/pin-login -> 200")), 2);
}

// The till is bound beforehand by a controller of the test's own over the same preferences file
// and keyring (this test runs in a session bus with a keyring of its own); the program then
// starts on them, reads its device profile from the stand-in and waits for a PIN.
void TestRoad::realProgramReachesThePinScreenOfABoundTill() {
    StandinServer server;
    QVERIFY(server.start());
    QTemporaryDir config;
    const QString prefsFile = QDir(config.path()).filePath(QStringLiteral("Tolvu/Tolvu POS.conf"));
    {
        host::KeychainStorage keychain;
        test::StandinParts parts(server, std::make_shared<PrefsStore>(prefsFile), std::make_shared<SecureStore>(&keychain));
        QVERIFY(test::bindDemoTill(*parts.controller, QStringLiteral("Касса у окна")));
        QVERIFY(await(parts.secrets->read(QString(keys::secure::tillDeviceToken))).has_value());
    }
    // the stand-in's directory and check, as scripts/run writes them; the link came with the binding
    {
        QSettings file(prefsFile, QSettings::IniFormat);
        file.setValue(kaldro::ConnectEndpoints::directoryUrlKey(), server.directoryUrl());
        file.setValue(kaldro::ConnectEndpoints::probeUrlKey(), server.apiUrl() + QStringLiteral("/health"));
    }
    server.clearRequestLog();

    test::HostInstall install(QStringLiteral(TOLVU_POS_PATH), QStringLiteral(TOLVU_APP_PATH));
    QVERIFY(install.isValid());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QString::fromLatin1(kRunServerVariable), server.apiUrl());
    env.insert(QString::fromLatin1(kRunManifestVariable), QStringLiteral("off"));
    env.insert(QStringLiteral("LOCALAPPDATA"), config.path());  // no kept installer of the machine's
    auto program = install.start({}, env);
    QVERIFY(program);

    const auto seen = [&server](const char *line) {
        return server.requestLog().contains(QString::fromLatin1(line));
    };
    // the device profile answered for the kept token: the bound till's PIN screen, with nobody signed in
    QTRY_VERIFY_WITH_TIMEOUT(seen("GET /api/v1/devices/me -> 200"), 30000);
    QVERIFY(!server.requestLog().join(u'\n').contains(QStringLiteral("pin-login")));
    // the updater started after the root view and found every answer it asks the server for
    QTRY_VERIFY_WITH_TIMEOUT(seen("GET /.well-known/kaldro-environment -> 200"), 30000);
    QVERIFY(seen("GET /api/v1/version -> 200"));
    QCOMPARE(server.requestLog().filter(QRegularExpression(QStringLiteral(" -> [45]\\d\\d"))), QStringList());

    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);  // closes the window as the user would
    QVERIFY(program->waitForFinished(30000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
}

QTEST_MAIN(TestRoad)
#include "test_road.moc"
