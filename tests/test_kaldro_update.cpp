// The update controller against a loopback HTTPS server (manifest, installer, environment),
// a kept installer in a temporary LOCALAPPDATA and timers that record what they were asked.
// Only the start of an installer is stood in for: that is Windows' alone.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/update_support.h"
#include "till/api/pinned_client_io.h"
#include "ui_kit/update/kaldro_update.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

using namespace kaldro;
using namespace tolvu::test;
using namespace std::chrono_literals;

namespace {

// The two byte strings differ, so comparing kept or started bytes shows which installer is in
// play. The running app counts as 0.1.0 build 17, so both are newer than it.
const QByteArray kInstaller = "MZ installer of 0.2.0";
const QByteArray kOlder = "MZ installer of 0.1.0 build 18";

// Keeps every period asked for and runs it `divisor` times faster.
class RecordingTimers : public TimerFactory {
public:
    // Integer division: a 60 s period really runs as 60 ms, and anything below 1 s becomes 0. The
    // unscaled value is recorded first, so tests can ask for the real period while waiting only
    // briefly.
    std::chrono::milliseconds real(std::chrono::milliseconds interval) const override {
        asked.append(interval);
        return interval / 1000;
    }
    // Chrono compares across units, so 60 s matches a recorded 60000 ms.
    bool wasAsked(std::chrono::seconds period) const { return asked.contains(period); }
    // Mutable because real() is const in the interface, yet has to record. Entries are never
    // cleared, so a "was not asked" check covers the whole life of the Rig.
    mutable QList<std::chrono::milliseconds> asked;
};

using TestInstaller = StandInInstaller;

// One test's whole world: the fake server, the temporary folder, the timers and the controller
// under test. Script the server with offer(), optionally keep an earlier installer, then call
// make() and drive the controller. Its callbacks point back into the Rig, so the Rig must outlive
// the controller. Several fields are read at call time and may be changed between two checks.
struct Rig {
    explicit Rig(bool trusted = true) {
        if (!core.listenTls()) qFatal("no port");
        // The default TLS configuration belongs to the whole process. It is saved before any
        // change so the destructor can put it back; otherwise a later Rig(false) would still trust
        // a certificate added here.
        saved = QSslConfiguration::defaultConfiguration();
        if (trusted) {
            QSslConfiguration config = saved;
            config.addCaCertificate(core.certificate());
            QSslConfiguration::setDefaultConfiguration(config);
        }
        serverUrl = core.url(QStringLiteral("/api/v1")).toString();
    }
    ~Rig() {
        // The controller goes first, while the timers, strings and callbacks it refers to still
        // exist and the TLS defaults are still those it worked with.
        update.reset();
        QSslConfiguration::setDefaultConfiguration(saved);
    }

    // Replaces any earlier controller, so a reference from a previous call is dead afterwards. The
    // installer, its folder and the server stay, which is how a second call plays the next launch
    // of the app. Time-outs are copied into the options here and must be set before the call.
    KaldroUpdate &make(qint64 build = 17, std::shared_ptr<QNetworkAccessManager> environmentClient = nullptr) {
        KaldroUpdateOptions options;
        options.manifestUrl = core.url(QStringLiteral("/manifest.json"));
        options.installer = installer;
        options.timers = &timers;
        options.environmentClient = std::move(environmentClient);
        options.requestTimeout = requestTimeout;
        options.downloadTimeout = downloadTimeout;
        // Keeps the callback instead of listening to the system, so a test can play the return to
        // the foreground by calling it. The counter shows whether, and how often, the controller
        // subscribed.
        options.listenForeground = [this](QObject *, std::function<void()> onReturn) {
            ++listeners;
            foreground = std::move(onReturn);
        };
        KaldroAppInfo info = KaldroAppInfo::load();
        info.build = build;
        // Both lambdas read the Rig when they are called, so a test can change serverUrl or
        // minReply after make() and the next check sees it.
        update = KaldroUpdate::released([this] { return serverUrl; }, info, [this] { return minVersions(); },
                                        std::move(options));
        return *update;
    }

    // Stands in for the query for minimum versions. Because this is a coroutine, the exception is
    // stored in the task and comes out where the caller awaits it. The count goes up before the
    // throw, so failed queries count too.
    QCoro::Task<QJsonValue> minVersions() {
        ++minAsked;
        if (!minReply) throw std::runtime_error("server down");
        co_return *minReply;
    }

    QString installerPath(const QString &name = QStringLiteral("setup-2.exe")) const { return "/" + name; }
    // Scripts the manifest and the installer together. The manifest always describes `bytes`,
    // while `served` is what the download really returns, so a mismatch is made by passing both. A
    // given `url` changes only the address in the manifest. Earlier scripted answers are cleared,
    // so other paths such as the environment must be scripted after this call.
    void offer(const QByteArray &bytes, const QString &version = "0.2.0", qint64 build = 20,
               const QString &name = QStringLiteral("setup-2.exe"), const QByteArray &served = {}, int status = 200,
               const QString &url = {}) {
        core.clearScript();
        const QString address = url.isEmpty() ? core.url(installerPath(name)).toString(QUrl::FullyEncoded) : url;
        const QJsonObject latest = versionJson(bytes, version, build, address);
        const QJsonObject manifest{{"apps", QJsonObject{{"pos", QJsonObject{{"latest", latest}}}}}};
        core.on("GET", "/manifest.json", FakeResponse::json(manifest));
        // Tests for null, not for empty: a default QByteArray means "serve the installer itself",
        // while an explicit empty body would be served as it is.
        core.on("GET", installerPath(name).toUtf8(), FakeResponse{.status = status, .headers = {}, .body = served.isNull() ? bytes : served});
    }
    // Counts requests, not successes: a 404 or a refused body is still one download. The count
    // runs on across later offers, so tests compare running totals.
    int downloads(const QString &name = QStringLiteral("setup-2.exe")) const {
        return int(core.requestsTo("GET", installerPath(name).toUtf8()).size());
    }
    int manifestReads() const { return int(core.requestsTo("GET", "/manifest.json").size()); }
    // An installer kept by an earlier run.
    void keepEarlier(const QByteArray &bytes, const QString &version, qint64 build, bool tried) {
        await(installer->keep(KaldroUpdate::kApp, versionOf(bytes, "https://dl.example/setup-1.exe", version, build), bytes));
        // QVERIFY returns from this helper only. A failure marks the test as failed, but the
        // calling test goes on.
        if (tried) QVERIFY(await(installer->tried(KaldroUpdate::kApp)));
    }

    LocalAppData local;
    FakeCore core;
    QSslConfiguration saved;
    QString serverUrl;
    // Shared with every controller made by this Rig, so `runs` and the refuse switches carry over
    // from one make() to the next.
    std::shared_ptr<TestInstaller> installer = std::make_shared<TestInstaller>();
    RecordingTimers timers;
    std::chrono::milliseconds requestTimeout{5000};
    std::chrono::milliseconds downloadTimeout{600000};
    // An empty object is a server that answers without naming a minimum; an empty optional is a
    // server that is down.
    std::optional<QJsonValue> minReply = QJsonObject{};
    int minAsked = 0;
    int listeners = 0;
    std::function<void()> foreground;
    std::unique_ptr<KaldroUpdate> update;
};

}  // namespace

// Each test builds its own Rig, so no server script, kept file or TLS setting passes from one to
// the next. Tests mostly follow the order of a real launch: prepare() reads what is kept, start()
// either starts it or begins the checks, check() works quietly and install() loudly. They then
// compare the state with what the server and the installer recorded.
class TestKaldroUpdate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quietCheck_data();
    void quietCheck();
    void quietFailureKeepsTheEarlierInstaller();
    void loudDownloadFailureIsFailed();
    void refusedCertificate();
    void oneBoundForTheWholeExchange_data();
    void oneBoundForTheWholeExchange();
    void installDownloadsLoudlyAndStarts();
    void installFailures();
    void holds();
    void minimum_data();
    void minimum();
    void checkPeriods();
    void environment_data();
    void environment();
    void environmentOfAnEdgeThroughItsPin();
    void environmentKeptOnlyForTheSameServer();
    void launchStartsAKeptInstallerOnce();
    void launchFailureFallsBackToChecks_data();
    void launchFailureFallsBackToChecks();
    void noUpdatesForBuildZero();
};

void TestKaldroUpdate::quietCheck_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<qint64>("build");
    QTest::addColumn<QByteArray>("served");  // null: the installer itself
    QTest::addColumn<bool>("upperDigest");
    QTest::addColumn<QString>("url");        // empty: the fake's https address
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("downloads");
    // Version equal, build 18 against the running 17: the build number alone makes it an update.
    QTest::newRow("newer build of the same version") << "0.1.0" << qint64(18) << QByteArray() << false << QString()
                                                     << int(KaldroUpdateState::ready) << 1;
    QTest::newRow("same version and build") << "0.1.0" << qint64(17) << QByteArray() << false << QString()
                                            << int(KaldroUpdateState::none) << 0;
    QTest::newRow("upper-case digest") << "0.2.0" << qint64(20) << QByteArray() << true << QString()
                                       << int(KaldroUpdateState::ready) << 1;
    QTest::newRow("digest differs") << "0.2.0" << qint64(20) << QByteArray("MZ something else") << false << QString()
                                    << int(KaldroUpdateState::none) << 1;
    // 21 bytes are announced and 4117 served. The request goes out, so one download is counted,
    // but nothing may be kept.
    QTest::newRow("larger than the manifest says") << "0.2.0" << qint64(20) << (kInstaller + QByteArray(4096, 'x'))
                                                   << false << QString() << int(KaldroUpdateState::none) << 1;
    // Refused on the scheme, before any request: the fake sees no download and the controller
    // stays at none.
    QTest::newRow("installer over http") << "0.2.0" << qint64(20) << QByteArray() << false
                                         << "http://127.0.0.1:9/setup-2.exe" << int(KaldroUpdateState::none) << 0;
}

void TestKaldroUpdate::quietCheck() {
    QFETCH(QString, version);
    QFETCH(qint64, build);
    QFETCH(QByteArray, served);
    QFETCH(bool, upperDigest);
    QFETCH(QString, url);
    QFETCH(int, state);
    QFETCH(int, downloads);
    Rig rig;
    rig.offer(kInstaller, version, build, QStringLiteral("setup-2.exe"), served, 200, url);
    if (upperDigest) {
        QJsonObject latest = versionJson(kInstaller, version, build, rig.core.url("/setup-2.exe").toString());
        latest["sha256"] = latest["sha256"].toString().toUpper();
        // offer() cannot alter the digest, so its script is thrown away and both answers are set
        // again. The manifest now spells the same digest in capitals, which has to match the
        // computed one.
        rig.core.clearScript();
        rig.core.on("GET", "/manifest.json",
                    FakeResponse::json(QJsonObject{{"apps", QJsonObject{{"pos", QJsonObject{{"latest", latest}}}}}}));
        rig.core.on("GET", "/setup-2.exe", FakeResponse{.status = 200, .headers = {}, .body = kInstaller});
    }
    KaldroUpdate &update = rig.make();
    QSignalSpy changed(&update, &KaldroUpdate::changed);
    await(update.check());
    QCOMPARE(int(update.state()), state);
    QCOMPARE(rig.downloads(), downloads);
    // Kept and ready go together: a refused download must not leave an installer behind in memory.
    QCOMPARE(update.kept().has_value(), state == int(KaldroUpdateState::ready));
    if (state == int(KaldroUpdateState::ready)) {
        QCOMPARE(update.kept()->bytes, kInstaller);
        // The installer and its record are the only files. A leftover partial download would show
        // up here.
        QCOMPARE(rig.local.files(), (QStringList{"setup-2.exe", "update.json"}));
    } else {
        // Neither a partial file nor a record may survive a check that ended without an installer,
        // or the next launch could pick it up.
        QVERIFY(rig.local.files().isEmpty());
    }
    if (downloads == 0) QCOMPARE(changed.count(), 0);  // a quiet check that finds nothing changes nothing
}

void TestKaldroUpdate::quietFailureKeepsTheEarlierInstaller() {
    Rig rig;
    // Marked as tried, so prepare() offers it as ready instead of planning to start it at launch.
    rig.keepEarlier(kOlder, "0.1.0", 18, true);
    // The manifest is good and names build 20, but the download answers 404. The failure therefore
    // comes after the controller has left ready.
    rig.offer(kInstaller, "0.2.0", 20, QStringLiteral("setup-2.exe"), "{}", 404);
    KaldroUpdate &update = rig.make();
    await(update.prepare());
    QCOMPARE(update.state(), KaldroUpdateState::ready);
    QSignalSpy changed(&update, &KaldroUpdate::changed);
    await(update.check());
    QCOMPARE(rig.downloads(), 1);
    QCOMPARE(update.state(), KaldroUpdateState::ready);  // back where it was, through downloading
    QCOMPARE(update.kept()->bytes, kOlder);
    // At least two signals: one into downloading and one back to ready. The end state alone would
    // not show that a download was tried.
    QVERIFY(changed.count() >= 2);

    // The manifest names what is kept: nothing to fetch.
    rig.offer(kOlder, "0.1.0", 18);
    await(update.check());
    QCOMPARE(rig.downloads(), 1);
    QCOMPARE(update.state(), KaldroUpdateState::ready);

    // The one kept is in hand: install starts it without a download.
    await(update.install());
    QCOMPARE(rig.downloads(), 1);
    QCOMPARE(rig.installer->runs.size(), 1);
    QCOMPARE(rig.installer->runs.first().first, kOlder);
}

// The same 404 as in the quiet check, but asked for through install() with nothing kept. Someone
// is waiting for the result, so it ends in failed instead of slipping back to none.
void TestKaldroUpdate::loudDownloadFailureIsFailed() {
    Rig rig;
    rig.offer(kInstaller, "0.2.0", 20, QStringLiteral("setup-2.exe"), "{}", 404);
    KaldroUpdate &update = rig.make();
    await(update.install());
    QCOMPARE(rig.downloads(), 1);
    QCOMPARE(update.state(), KaldroUpdateState::failed);
    QVERIFY(rig.installer->runs.isEmpty());
}

void TestKaldroUpdate::refusedCertificate() {
    Rig rig(false);  // the fake's certificate is not trusted
    rig.offer(kInstaller);
    KaldroUpdate &update = rig.make();
    // install() rather than check(), because a quiet failure would end in none and look like
    // "nothing newer".
    await(update.install());
    QCOMPARE(update.state(), KaldroUpdateState::failed);
    QCOMPARE(rig.manifestReads(), 0);  // the handshake failed before any request
    QVERIFY(!update.kept());
}

void TestKaldroUpdate::oneBoundForTheWholeExchange_data() {
    QTest::addColumn<bool>("slowManifest");  // else the installer is slow
    QTest::addColumn<int>("downloads");
    QTest::newRow("manifest") << true << 0;
    QTest::newRow("installer") << false << 1;
}

// Head and body each come well inside the bound, both together well after it: the named
// time-out is for the whole exchange, so the request counts as failed.
void TestKaldroUpdate::oneBoundForTheWholeExchange() {
    QFETCH(bool, slowManifest);
    QFETCH(int, downloads);
    Rig rig;
    (slowManifest ? rig.requestTimeout : rig.downloadTimeout) = 500ms;
    const QString address = rig.core.url(rig.installerPath()).toString(QUrl::FullyEncoded);
    const QJsonObject manifest{
        {"apps", QJsonObject{{"pos", QJsonObject{{"latest", versionJson(kInstaller, "0.2.0", 20, address)}}}}}};
    FakeResponse manifestAnswer = FakeResponse::json(manifest);
    FakeResponse installerAnswer{.status = 200, .headers = {}, .body = kInstaller};
    FakeResponse &slow = slowManifest ? manifestAnswer : installerAnswer;
    // 350 ms to the head and 350 ms more to the body make 700 ms against a bound of 500. A timer
    // restarted at each sign of progress would never see more than 350 and would let this pass.
    slow.headDelayMs = 350;
    slow.bodyDelayMs = 350;
    rig.core.on("GET", "/manifest.json", manifestAnswer);
    rig.core.on("GET", rig.installerPath().toUtf8(), installerAnswer);
    KaldroUpdate &update = rig.make();
    await(update.install());
    QCOMPARE(rig.manifestReads(), 1);
    // A manifest that timed out must not lead to a download; a slow installer has been asked for
    // exactly once.
    QCOMPARE(rig.downloads(), downloads);
    QCOMPARE(update.state(), KaldroUpdateState::failed);
    QVERIFY(!update.kept());
    QVERIFY(rig.installer->runs.isEmpty());
}

void TestKaldroUpdate::installDownloadsLoudlyAndStarts() {
    Rig rig;
    // The name is percent-encoded in the address and in the scripted path. The started file must
    // carry the decoded name, with a real space.
    rig.offer(kInstaller, "0.2.0", 20, QStringLiteral("Tolvu%20Setup.exe"));
    KaldroUpdate &update = rig.make();
    QList<KaldroUpdateState> seen;
    // Reads the state inside the signal, so the list holds each step as a listener sees it.
    // Comparing only the end state would miss a skipped or doubled step.
    connect(&update, &KaldroUpdate::changed, this, [&] { seen.append(update.state()); });
    await(update.install());
    QCOMPARE(seen, (QList{KaldroUpdateState::downloading, KaldroUpdateState::ready, KaldroUpdateState::installing}));
    QCOMPARE(rig.installer->runs.size(), 1);
    QCOMPARE(rig.installer->runs.first(), qMakePair(kInstaller, QStringLiteral("Tolvu Setup.exe")));
    // already installing: a second tap starts nothing
    await(update.install());
    QCOMPARE(rig.installer->runs.size(), 1);
}

void TestKaldroUpdate::installFailures() {
    {
        Rig rig;  // nothing newer: a loud download fails
        // Version 0.1.0 build 17 is exactly what is running, so there is nothing to fetch. Asked
        // for loudly, that counts as a failure.
        rig.offer(kInstaller, "0.1.0", 17);
        KaldroUpdate &update = rig.make();
        await(update.install());
        QCOMPARE(update.state(), KaldroUpdateState::failed);
        // again() leaves failed for whatever is in hand: none here, but ready in the next case,
        // where the download had succeeded and only the start failed.
        update.again();
        QCOMPARE(update.state(), KaldroUpdateState::none);
    }
    {
        Rig rig;  // the start fails
        rig.offer(kInstaller);
        rig.installer->refuseRun = true;
        KaldroUpdate &update = rig.make();
        await(update.install());
        QCOMPARE(update.state(), KaldroUpdateState::failed);
        QCOMPARE(rig.installer->runs.size(), 1);
        update.again();
        QCOMPARE(update.state(), KaldroUpdateState::ready);
    }
    {
        Rig rig;  // the kept bytes changed on disk before the launch read them: dropped, never started
        rig.keepEarlier(kOlder, "0.1.0", 18, true);
        // Overwrites the file but leaves its record alone, so the stored description no longer
        // fits the bytes. prepare() has to notice this and remove both files.
        QVERIFY(rig.local.write(QStringLiteral("setup-1.exe"), "MZ tampered"));
        KaldroUpdate &update = rig.make();
        await(update.prepare());
        QCOMPARE(update.state(), KaldroUpdateState::none);
        QVERIFY(rig.local.files().isEmpty());
    }
}

void TestKaldroUpdate::holds() {
    Rig rig;
    rig.offer(kInstaller);
    KaldroUpdate &update = rig.make();
    QSignalSpy changed(&update, &KaldroUpdate::changed);
    // Holds are counted. Two in one step give a single signal, sent later from the event loop, so
    // a holder is not called back in the middle of its own work.
    update.hold();
    update.hold();
    QCOMPARE(changed.count(), 0);  // not during the holder's own step
    QTRY_COMPARE(changed.count(), 1);
    // While held, install() does nothing at all: no request, no state change and no further
    // signal.
    await(update.install());
    QCOMPARE(rig.manifestReads(), 0);
    QCOMPARE(update.state(), KaldroUpdateState::none);
    update.release();
    update.release();
    // The count stops at zero. If it fell to -1, the next hold() would only bring it back to 0 and
    // would not hold.
    update.release();  // one too many: nothing
    QCOMPARE(update.holdCount(), 0);
    QTRY_COMPARE(changed.count(), 2);
    // Lets the event loop run once more so that a surplus signal could still arrive. QTRY_COMPARE
    // stops as soon as the count is 2 and would miss a third.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 2);
}

void TestKaldroUpdate::minimum_data() {
    QTest::addColumn<QJsonValue>("reply");  // undefined: the query fails
    QTest::addColumn<QString>("minimum");   // empty: none
    QTest::addColumn<bool>("blocked");
    // Wraps a value as the minimum for this app, so each row shows only the part that varies.
    const auto of = [](QJsonValue v) { return QJsonValue(QJsonObject{{"minAppVersions", QJsonObject{{"pos", v}}}}); };
    QTest::newRow("above the running version") << of("0.2") << "0.2" << true;
    // Equal is not blocked: 0.1 and the running 0.1.0 count as the same version, and only a
    // version below the minimum is refused.
    QTest::newRow("equal to it") << of("0.1") << "0.1" << false;
    QTest::newRow("suffix ignored") << of("0.2-beta") << "" << false;
    // A pattern ending in $ also matches before a final line feed, so this row fails if the
    // version is checked that way.
    QTest::newRow("line feed after ignored") << of("0.2\n") << "" << false;
    QTest::newRow("not a text") << of(2) << "" << false;
    QTest::newRow("another app only") << QJsonValue(QJsonObject{{"minAppVersions", QJsonObject{{"kds", "9.0"}}}})
                                      << "" << false;
    QTest::newRow("server down") << QJsonValue(QJsonValue::Undefined) << "" << false;
}

void TestKaldroUpdate::minimum() {
    QFETCH(QJsonValue, reply);
    QFETCH(QString, minimum);
    QFETCH(bool, blocked);
    Rig rig;
    KaldroUpdate &update = rig.make();
    // Every row starts from a blocked app. A row that expects no minimum thus proves that the old
    // one is cleared, also when the query fails, so an outage does not keep the app locked.
    rig.minReply = QJsonObject{{"minAppVersions", QJsonObject{{"pos", "0.3.0"}}}};
    await(update.check());
    QVERIFY(update.blocked());
    if (reply.isUndefined()) rig.minReply.reset();
    else rig.minReply = reply;
    await(update.check());
    QCOMPARE(update.minimum().value_or(QString()), minimum);
    QCOMPARE(update.blocked(), blocked);
}

void TestKaldroUpdate::checkPeriods() {
    Rig rig;
    rig.minReply.reset();  // down at the first check
    KaldroUpdate &update = rig.make();
    // prepare() comes before start(): with nothing kept, start() goes straight to the first check.
    await(update.prepare());
    await(update.start());
    QCOMPARE(rig.listeners, 1);
    QCOMPARE(rig.minAsked, 1);
    QVERIFY(rig.timers.wasAsked(KaldroUpdate::kRetryPeriod));
    // After a failed query only the short period may be asked for. The long one would leave the
    // app without an answer until the next regular check.
    QVERIFY(!rig.timers.wasAsked(KaldroUpdate::kCheckPeriod));
    rig.minReply = QJsonObject{};
    // The retry runs on the shortened timer, about 60 ms for 60 s. Only minReply has changed, so
    // this answer is what moves the controller to the regular period.
    QTRY_COMPARE(rig.minAsked, 2);  // the 60 s retry
    QTRY_VERIFY(rig.timers.wasAsked(KaldroUpdate::kCheckPeriod));
    await(update.start());  // once only
    QCOMPARE(rig.listeners, 1);
    rig.foreground();
    // At least three, not exactly three: the sped-up regular timer may fire as well as the
    // foreground return.
    QTRY_VERIFY(rig.minAsked >= 3);
    QTRY_VERIFY(rig.core.requestsTo("GET", "/manifest.json").size() >= 3);
}

void TestKaldroUpdate::environment_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("word");  // empty: none
    QTest::addColumn<bool>("testServer");
    // The word is trimmed before it is judged, so a file ending in a line feed still counts.
    // Capitals and a body of 33 characters are refused, and without a word the server is not
    // treated as a test server.
    QTest::newRow("staging, with white space") << 200 << QByteArray(" staging\n") << "staging" << true;
    QTest::newRow("production") << 200 << QByteArray("production") << "production" << false;
    QTest::newRow("capital letter") << 200 << QByteArray("Staging") << "" << false;
    QTest::newRow("too long") << 200 << QByteArray(33, 'a') << "" << false;
    // The body would be valid, so this row shows that the status is looked at too.
    QTest::newRow("not 200") << 404 << QByteArray("staging") << "" << false;
}

void TestKaldroUpdate::environment() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, word);
    QFETCH(bool, testServer);
    Rig rig;
    rig.core.on("GET", "/.well-known/kaldro-environment", FakeResponse{.status = status, .headers = {}, .body = body});
    KaldroUpdate &update = rig.make();
    await(update.check());
    QCOMPARE(update.environmentWord().value_or(QString()), word);
    QCOMPARE(update.testServer(), testServer);
    QCOMPARE(rig.core.requestsTo("GET", "/.well-known/kaldro-environment").size(), 1);
}

void TestKaldroUpdate::environmentOfAnEdgeThroughItsPin() {
    Rig rig(false);  // a branch edge: its certificate is known only by its fingerprint
    rig.core.on("GET", "/.well-known/kaldro-environment", FakeResponse{.status = 200, .headers = {}, .body = "staging"});
    {
        // Kept in its own block because the next make() destroys this controller and the reference
        // with it.
        KaldroUpdate &plain = rig.make();
        await(plain.check());
        QVERIFY(!plain.environmentWord());  // no TLS error is ever ignored by the updater itself
    }
    // The pin joins the fingerprint with the server's address. The certificate is still not in the
    // trusted list, so the word can arrive only through the pinned client.
    const auto pin = tolvu::CertificatePin::forAddress(tolvu::certificateFingerprint(rig.core.certificate()),
                                                       rig.core.url());
    // release() hands the client over to the shared pointer. Its deleter uses deleteLater(), so
    // the client is destroyed from the event loop and not in the middle of one of its own signals.
    std::shared_ptr<QNetworkAccessManager> pinned(tolvu::pinnedClient([pin] { return pin; }).release(),
                                                  [](QNetworkAccessManager *m) { m->deleteLater(); });
    KaldroUpdate &update = rig.make(17, pinned);
    await(update.check());
    QCOMPARE(update.environmentWord(), QStringLiteral("staging"));
}

void TestKaldroUpdate::environmentKeptOnlyForTheSameServer() {
    Rig rig;
    rig.core.on("GET", "/.well-known/kaldro-environment", FakeResponse{.status = 200, .headers = {}, .body = "staging"});
    KaldroUpdate &update = rig.make();
    await(update.check());
    QCOMPARE(update.environmentWord(), QStringLiteral("staging"));
    // Replaces the scripted answer for this path with a broken connection; the server's address
    // stays the same.
    rig.core.on("GET", "/.well-known/kaldro-environment", FakeResponse::dropped());
    await(update.check());
    QCOMPARE(update.environmentWord(), QStringLiteral("staging"));  // same server, no answer: kept
    // Host and port are unchanged and only the path moves from v1 to v2, yet it counts as another
    // server. Keeping the word could label the new server with the old one's environment.
    rig.serverUrl = rig.core.url(QStringLiteral("/api/v2")).toString();
    await(update.check());
    QVERIFY(!update.environmentWord());  // another server that does not answer: cleared
    // The fake would answer "staging" again, so an empty word here comes from the address and its
    // scheme, not from a silent server.
    rig.serverUrl = QStringLiteral("ftp://127.0.0.1/api/v1");
    rig.core.on("GET", "/.well-known/kaldro-environment", FakeResponse{.status = 200, .headers = {}, .body = "staging"});
    await(update.check());
    QVERIFY(!update.environmentWord());
}

void TestKaldroUpdate::launchStartsAKeptInstallerOnce() {
    Rig rig;
    // The manifest names the same build that is kept, so the check after the watchdog finds
    // nothing to fetch and the state stays ready.
    rig.offer(kInstaller);
    rig.keepEarlier(kInstaller, "0.2.0", 20, false);
    KaldroUpdate &update = rig.make();
    await(update.prepare());
    // After prepare() the decision is already made and visible, but nothing has run. start() is
    // what marks the installer as tried and then starts it.
    QVERIFY(update.installAtStart());
    QCOMPARE(update.state(), KaldroUpdateState::installing);
    await(update.start());
    QCOMPARE(rig.installer->runs.size(), 1);
    QVERIFY(await(rig.installer->kept(KaldroUpdate::kApp))->tried);  // marked before it started
    // While the installer is starting, the regular work must not begin: no foreground listener and
    // no manifest request.
    QCOMPARE(rig.listeners, 0);
    QCOMPARE(rig.manifestReads(), 0);
    QVERIFY(rig.timers.wasAsked(KaldroUpdate::kLaunchWatchdog));
    // Still running when the watchdog fires: offered on the bar, and the checks begin.
    QTRY_VERIFY(!update.installAtStart());
    QCOMPARE(update.state(), KaldroUpdateState::ready);
    QCOMPARE(rig.listeners, 1);
    QTRY_COMPARE(rig.minAsked, 1);

    // The next launch offers it without starting it.
    KaldroUpdate &next = rig.make();
    await(next.prepare());
    QVERIFY(!next.installAtStart());
    QCOMPARE(next.state(), KaldroUpdateState::ready);
}

void TestKaldroUpdate::launchFailureFallsBackToChecks_data() {
    QTest::addColumn<bool>("refuseTried");
    QTest::addColumn<bool>("refuseRun");
    QTest::addColumn<int>("runs");
    QTest::newRow("the start fails") << false << true << 1;
    // Without a recorded mark the installer must not run at all, because the next launch would
    // start it again, and so on.
    QTest::newRow("tried cannot be recorded") << true << false << 0;
}

void TestKaldroUpdate::launchFailureFallsBackToChecks() {
    QFETCH(bool, refuseTried);
    QFETCH(bool, refuseRun);
    QFETCH(int, runs);
    Rig rig;
    rig.keepEarlier(kInstaller, "0.2.0", 20, false);
    rig.installer->refuseTried = refuseTried;
    rig.installer->refuseRun = refuseRun;
    KaldroUpdate &update = rig.make();
    await(update.prepare());
    QVERIFY(update.installAtStart());
    await(update.start());
    QCOMPARE(rig.installer->runs.size(), runs);
    QVERIFY(!update.installAtStart());
    QCOMPARE(update.state(), KaldroUpdateState::ready);
    // No waiting here, unlike after the watchdog: start() itself falls back to listening and runs
    // the first check before it returns.
    QCOMPARE(rig.listeners, 1);
    QCOMPARE(rig.minAsked, 1);
    QVERIFY(!rig.timers.wasAsked(KaldroUpdate::kLaunchWatchdog));
}

void TestKaldroUpdate::noUpdatesForBuildZero() {
    Rig rig;
    rig.offer(kInstaller);
    rig.keepEarlier(kInstaller, "0.2.0", 20, false);
    // Build 0 turns the updater off. A good offer and an untried kept installer are both there, so
    // only the build number can explain that nothing happens.
    KaldroUpdate &update = rig.make(0);
    await(update.prepare());
    QCOMPARE(update.state(), KaldroUpdateState::none);
    await(update.install());
    QCOMPARE(rig.manifestReads(), 0);
    QVERIFY(!update.enabled());

    // Off Windows nothing starts by itself: a kept installer is only offered.
    rig.installer->starts = false;
    KaldroUpdate &posix = rig.make();
    await(posix.prepare());
    QVERIFY(!posix.installAtStart());
    QCOMPARE(posix.state(), KaldroUpdateState::ready);
}

// Runs with a QCoreApplication only: timers, sockets and deferred deletes need its event loop, but
// no window system is needed.
QTEST_GUILESS_MAIN(TestKaldroUpdate)
#include "test_kaldro_update.moc"
