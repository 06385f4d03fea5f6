// The start-up road: its steps in their fixed order and the base address it picks; the real
// program keeping its preferences in the platform's place across two starts.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/host_process.h"
#include "till/app/startup.h"
#include "till/core/async.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace tolvu;
using tolvu::test::await;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using Edge = SessionArea::EdgeAddress;

kaldro::NetworkLink linkTo(const QString &serverUrl, std::optional<QString> code = std::nullopt) {
    kaldro::NetworkLink link;
    link.code = std::move(code);
    link.networkId = QStringLiteral("n-1");
    link.name = QStringLiteral("Кофейня");
    link.serverUrl = serverUrl;
    return link;
}

// Records when each step begins and ends; every awaited step ends on a later turn of the event
// loop, so a step that is not awaited shows as begun and not ended when the next one begins.
class RecordingSteps final : public StartupSteps {
public:
    QStringList log;
    QObject context;
    std::optional<QString> coreUrl;
    std::optional<kaldro::NetworkLink> link;
    std::optional<Edge> edge;
    std::optional<QString> given;
    QString baseUrl;
    std::optional<QString> fingerprint;
    Completion<void> updaterRunning;  // let go by the test
    Completion<void> checkRunning;
    bool prefsRefused = false;

    void buildSecureStore() override { log << "buildSecureStore"; }
    void initToolkit() override { log << "initToolkit"; }
    void openPrefs() override { log << "openPrefs"; }
    QCoro::Task<std::optional<QString>> readCoreUrl() override {
        co_await slow("readCoreUrl");
        if (prefsRefused) throw PrefsStoreUnavailable(QStringLiteral("Preferences unavailable: access refused"));
        co_return coreUrl;
    }
    QCoro::Task<std::optional<kaldro::NetworkLink>> restoreLink() override {
        co_await slow("restoreLink");
        co_return link;
    }
    void buildJoin(std::optional<kaldro::NetworkLink> restored) override {
        log << QStringLiteral("buildJoin:%1").arg(restored ? restored->serverUrl : QStringLiteral("-"));
    }
    QCoro::Task<void> restoreNetworkTheme() override { co_await slow("restoreNetworkTheme"); }
    QCoro::Task<std::optional<Edge>> keptEdge() override {
        co_await slow("keptEdge");
        co_return edge;
    }
    QCoro::Task<void> restoreLanguage() override { co_await slow("restoreLanguage"); }
    QCoro::Task<void> restoreThemeChoice() override { co_await slow("restoreThemeChoice"); }
    std::optional<QString> runAddress() override {
        log << "runAddress";
        return given;
    }
    void buildApi(QString url, std::optional<QString> pin) override {
        log << "buildApi";
        baseUrl = url;
        fingerprint = pin;
    }
    void buildController() override { log << "buildController"; }
    QCoro::Task<void> loadAppInfo() override { co_await slow("loadAppInfo"); }
    void buildUpdater() override { log << "buildUpdater"; }
    QCoro::Task<void> prepareUpdater() override { co_await slow("prepareUpdater"); }
    QCoro::Task<void> prepareRoot() override { co_await slow("prepareRoot"); }
    QCoro::Task<void> restoreDevice() override { co_await slow("restoreDevice"); }
    void showRoot() override { log << "showRoot"; }
    QCoro::Task<void> startUpdater() override { co_await held("startUpdater", updaterRunning); }
    QCoro::Task<void> checkServer() override { co_await held("checkServer", checkRunning); }

private:
    QCoro::Task<void> slow(QString name) {
        log << name + QStringLiteral(" begins");
        co_await NextTurn{&context};
        log << name + QStringLiteral(" ends");
    }
    QCoro::Task<void> held(QString name, Completion<void> until) {
        log << name + QStringLiteral(" begins");
        co_await until.wait();
        log << name + QStringLiteral(" ends");
    }
};

QStringList awaited(const char *name) {
    return {QString::fromLatin1(name) + QStringLiteral(" begins"), QString::fromLatin1(name) + QStringLiteral(" ends")};
}

// Offscreen, with a home and a runtime folder of its own: the preferences are the platform's,
// under HOME; no session bus, so the secure store stays out of the user's keyring.
QProcessEnvironment freshHome(const QString &home) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    // the updater keeps its installers in the fresh home and asks no manifest
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    env.remove(QStringLiteral("LOCALAPPDATA"));
    env.insert(QString::fromLatin1(kRunManifestVariable), QStringLiteral("off"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QString runtime = QDir(home).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

// The platform's place for the names of the version resource.
QString prefsFile(const QString &home) { return QDir(home).filePath(QStringLiteral(".config/Tolvu/Tolvu POS.conf")); }

std::optional<QString> prefAt(const QString &home, const QString &key) {
    QSettings file(prefsFile(home), QSettings::IniFormat);
    const QVariant value = file.value(key);
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsRunInTheirFixedOrder_data();
    void stepsRunInTheirFixedOrder();
    void aFailedPreferencesReadEndsStartUp();
    void theUpdaterAsksTheClientsServerOfTheMoment();
    void realProgramKeepsItsPreferencesInThePlatformsPlace();
};

void TestStartup::stepsRunInTheirFixedOrder_data() {
    QTest::addColumn<std::optional<QString>>("coreUrl");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("edgeKept");
    QTest::addColumn<std::optional<QString>>("given");
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<std::optional<QString>>("fingerprint");
    const std::optional<QString> none;
    const std::optional<QString> typed = QStringLiteral("https://typed.example/api/v1");
    const std::optional<QString> run = QStringLiteral("http://127.0.0.1:4100/api/v1");
    QTest::newRow("nothing kept: the development server")
        << none << false << false << none << developmentServerUrl() << none;
    QTest::newRow("a typed address") << typed << false << false << none << *typed << none;
    // without a link no edge is asked for, whatever is stored
    QTest::newRow("no link: an edge is not read") << typed << false << true << none << *typed << none;
    QTest::newRow("the link's server over the typed address")
        << typed << true << false << none << QStringLiteral("https://net.example/api/v1") << none;
    QTest::newRow("a kept edge, with its certificate")
        << typed << true << true << none << QStringLiteral("https://10.0.0.5/api/v1")
        << std::optional<QString>(QStringLiteral("ab:cd"));
    // the edge is still read (and a plain-HTTP one dropped), but its certificate stays with it
    QTest::newRow("the run's address over a kept edge") << typed << true << true << run << *run << none;
}

void TestStartup::stepsRunInTheirFixedOrder() {
    QFETCH(std::optional<QString>, coreUrl);
    QFETCH(bool, linked);
    QFETCH(bool, edgeKept);
    QFETCH(std::optional<QString>, given);
    QFETCH(QString, baseUrl);
    QFETCH(std::optional<QString>, fingerprint);
    RecordingSteps steps;
    steps.coreUrl = coreUrl;
    steps.given = given;
    if (linked) steps.link = linkTo(QStringLiteral("https://net.example/api/v1"));
    if (edgeKept) steps.edge = Edge{QStringLiteral("https://10.0.0.5/api/v1"), QStringLiteral("ab:cd")};

    await(startUp(steps));
    // start-up is over while the updater's start and the server check still run
    QStringList expected{"buildSecureStore", "initToolkit", "openPrefs"};
    expected << awaited("readCoreUrl") << awaited("restoreLink")
             << (linked ? QStringLiteral("buildJoin:https://net.example/api/v1") : QStringLiteral("buildJoin:-"))
             << awaited("restoreNetworkTheme");
    if (linked) expected << awaited("keptEdge");
    expected << awaited("restoreLanguage") << awaited("restoreThemeChoice") << "runAddress" << "buildApi" << "buildController" << awaited("loadAppInfo") << "buildUpdater" << awaited("prepareUpdater")
             << awaited("prepareRoot") << awaited("restoreDevice") << "showRoot" << "startUpdater begins" << "checkServer begins";
    QCOMPARE(steps.log, expected);
    QCOMPARE(steps.baseUrl, baseUrl);
    QCOMPARE(steps.fingerprint, fingerprint);

    steps.checkRunning.complete();
    steps.updaterRunning.complete();
    QTRY_COMPARE(steps.log.size(), expected.size() + 2);
}

// A store that cannot be read stops the road before anything is built on it.
void TestStartup::aFailedPreferencesReadEndsStartUp() {
    RecordingSteps steps;
    steps.prefsRefused = true;
    QVERIFY_THROWS_EXCEPTION(PrefsStoreUnavailable, await(startUp(steps)));
    QCOMPARE(steps.log, QStringList({"buildSecureStore", "initToolkit", "openPrefs", "readCoreUrl begins", "readCoreUrl ends"}));
}

// Both of the updater's questions go to the address the client has at that moment: a server
// change between two checks moves them, and the second server's minimum holds.
void TestStartup::theUpdaterAsksTheClientsServerOfTheMoment() {
    test::FakeCore first, second;
    QVERIFY(first.listen() && second.listen());
    first.on("GET", "/api/v1/version",
             test::FakeResponse::json(QJsonObject{{"minAppVersions", QJsonObject{{"pos", "0.1.0"}}}}));
    first.on("GET", "/.well-known/kaldro-environment", test::FakeResponse{.status = 200, .headers = {}, .body = "production"});
    second.on("GET", "/api/v1/version",
              test::FakeResponse::json(QJsonObject{{"minAppVersions", QJsonObject{{"pos", "99.0"}}}}));
    second.on("GET", "/.well-known/kaldro-environment", test::FakeResponse{.status = 200, .headers = {}, .body = "staging\n"});
    CoreApi api(first.url(QStringLiteral("/api/v1")).toString());
    kaldro::KaldroUpdateOptions options;
    options.manifestUrl = QUrl(QStringLiteral("off"));  // the maker's manifest is not this test's
    options.listenForeground = [](QObject *, std::function<void()>) {};
    const auto update = tillUpdater(api, kaldro::KaldroAppInfo::load(), options);

    await(update->check());
    QCOMPARE(update->minimum(), std::optional<QString>("0.1.0"));
    QCOMPARE(update->environmentWord(), std::optional<QString>("production"));
    QVERIFY(!update->blocked() && !update->testServer());

    api.setServerUrl(second.url(QStringLiteral("/api/v1")).toString());
    await(update->check());
    QCOMPARE(update->minimum(), std::optional<QString>("99.0"));
    QVERIFY(update->blocked());
    QVERIFY(update->testServer());
    for (const test::FakeCore *core : {&first, &second}) {
        QCOMPARE(core->requestsTo("GET", "/api/v1/version").size(), 1);
        QCOMPARE(core->requestsTo("GET", "/.well-known/kaldro-environment").size(), 1);
    }
}

// The real program with a fresh home: start-up reads the link kept in the platform's place, asks
// the network's server for its current code and keeps the new one there, and drops a kept edge
// that is not HTTPS. A second start sees what the first one wrote.
void TestStartup::realProgramKeepsItsPreferencesInThePlatformsPlace() {
    test::FakeCore core;
    QVERIFY(core.listen());
    core.on("GET", "/api/v1/health", test::FakeResponse::json(QJsonObject{{"status", "ok"}}));
    core.on("GET", "/api/v1/network-connect/ABC234",
            test::FakeResponse::json(QJsonObject{{"code", "ABC234"}, {"currentCode", "XYZ789"}}));
    core.on("GET", "/api/v1/network-connect/XYZ789",
            test::FakeResponse::json(QJsonObject{{"code", "XYZ789"}, {"currentCode", "XYZ789"}}));
    const QString server = core.url(QStringLiteral("/api/v1")).toString();

    QTemporaryDir home;
    {
        QSettings seed(prefsFile(home.path()), QSettings::IniFormat);
        seed.setValue(QStringLiteral("kaldro.networkLink"), linkTo(server, QStringLiteral("ABC234")).toJsonText());
        seed.setValue(QStringLiteral("branchEdgeUrl"), QStringLiteral("http://10.0.0.5/api/v1"));
        seed.setValue(QStringLiteral("branchEdgeFingerprint"), QStringLiteral("ab:cd"));
        seed.setValue(QStringLiteral("branchEdgeRestaurant"), QStringLiteral("r-1"));
    }
    test::HostInstall install(QStringLiteral(TOLVU_POS_PATH), QStringLiteral(TOLVU_APP_PATH));
    QVERIFY(install.isValid());
    const auto env = freshHome(home.path());

    const auto closeAndWait = [](QProcess &p) {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);  // as a session that ends closes the window
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    };

    auto first = install.start({}, env);
    QVERIFY(first);
    const auto code = [&home] {
        const auto link = kaldro::NetworkLink::fromJsonText(prefAt(home.path(), QStringLiteral("kaldro.networkLink")));
        return link ? link->code : std::nullopt;
    };
    QTRY_COMPARE_WITH_TIMEOUT(code(), std::optional<QString>(QStringLiteral("XYZ789")), 30000);
    // the updater started once the root view stood, asking the client's server
    QTRY_VERIFY_WITH_TIMEOUT(!core.requestsTo("GET", "/.well-known/kaldro-environment").isEmpty(), 30000);
    closeAndWait(*first);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(core.requestsTo("GET", "/api/v1/health").size(), 1);  // on the link's server
    QCOMPARE(prefAt(home.path(), QStringLiteral("branchEdgeUrl")), std::nullopt);
    QCOMPARE(prefAt(home.path(), QStringLiteral("branchEdgeRestaurant")), std::nullopt);
    QCOMPARE(prefAt(home.path(), QStringLiteral("branchEdgeFingerprint")), std::optional<QString>("ab:cd"));

    auto second = install.start({}, env);
    QVERIFY(second);
    QTRY_VERIFY_WITH_TIMEOUT(!core.requestsTo("GET", "/api/v1/network-connect/XYZ789").isEmpty(), 30000);
    closeAndWait(*second);
    QCOMPARE(core.requestsTo("GET", "/api/v1/network-connect/ABC234").size(), 1);
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
