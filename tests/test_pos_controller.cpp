// PosController against a real HTTP server on loopback and real settings files: the device
// restore and its profile, PIN sign-in and its refusals, sign-out, the busy flag, auto-lock,
// modules, the branch edge and its return, and binding a till.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/settle.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/api/server_address.h"
#include "till/core/settings_keys.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "ui_kit/i18n/kaldro_strings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tolvu;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;

namespace {

// The prefix serves both ends: at() puts it before the short paths scripted on the fake server,
// and Till builds the client's server address from it. A client call for "/offline" therefore
// reaches the script entry at("/offline"), which is "/api/v1/offline".
const QByteArray api = "/api/v1";

QByteArray at(const char *path) { return api + path; }

// An error answer as the server words it.
FakeResponse failed(int status, const char *code, const QJsonObject &details = {}) {
    // The code, text and details sit one level down, under "error". A rule travels inside details,
    // so {{"rule", "DEVICE_REVOKED"}} passed here is what a test later reads back through
    // ApiException::rule().
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "отказ"}, {"details", details}}}}, status);
}

// The default user u1 belongs to company c1, the same company that profile() names, so a plain
// sign-in stays within the till's own company. Tests about another user or company replace the
// whole "user" object.
QJsonObject me(const QStringList &permissions, const QJsonObject &extra = {}) {
    QJsonObject out{{"user", QJsonObject{{"id", "u1"}, {"companyId", "c1"}, {"displayName", "Айгерим"}}},
                    {"permissions", QJsonArray::fromStringList(permissions)}};
    // Inserting a key that is already there replaces its value, so an extra field can override a
    // default as well as add to it.
    for (auto it = extra.begin(); it != extra.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

// The tokens are the same in every answer built here, so tests tell sessions apart by whether the
// client holds one, not by token value. With mustChange set, the answer still carries both tokens,
// and it is up to the till to turn the sign-in down.
QJsonObject session(bool mustChange = false) {
    return QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}, {"mustChangePassword", mustChange}};
}

// The defaults match the record that bound() writes: the same till name, branch id r-1 and branch
// name. A profile read therefore leaves the stored identity as it was unless a test passes
// different fields.
QJsonObject profile(const QJsonObject &extra = {}) {
    QJsonObject out{{"name", "Касса 1"}, {"restaurantId", "r-1"}, {"restaurantName", "Абай"}, {"companyId", "c1"}};
    // Overrides work as in me(): {"companyId", "c9"} turns c1 into c9 and leaves the other three
    // defaults alone.
    for (auto it = extra.begin(); it != extra.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

// The menu and payment methods every branch opening reads.
void branchLoads(FakeCore &core) {
    // Both lists are empty but well formed, so opening a branch succeeds with nothing to show. An
    // edge server that is going to open a branch needs these answers too, which is why the
    // function takes the server as an argument.
    core.on("GET", at("/menu"), FakeResponse::json(QJsonObject{{"categories", QJsonArray{}}}));
    core.on("GET", at("/payment-methods"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
}

// A secure store that refuses every write.
class RefusingStore : public MemoryStore {
public:
    // Reading still works as in MemoryStore, so a till on this store starts up normally, finds no
    // token and fails at the moment it tries to save one.
    QCoro::Task<void> write(QString, std::optional<QString>) override {
        throw SecureStoreUnavailable(QStringLiteral("locked"));
        // Never reached, but its presence makes the function a coroutine. The exception is then
        // kept in the task and rethrown where the task is awaited, instead of leaving the call
        // itself.
        co_return;
    }
};

using tolvu::test::failureOf;

// One till: its server, stores, language, network join, client and controller.
struct Till {
    // divisor: every period of the controller divided by it (a minute lasts 60 ms by default).
    explicit Till(std::optional<kaldro::NetworkLink> link = std::nullopt,
                  std::shared_ptr<SettingsStore> secure = std::make_shared<MemoryStore>(), int divisor = 1000)
        : secrets(std::move(secure)), timers(divisor) {
        // Listening comes first because the port is part of core.url(), which the link and the
        // client's address below are built from. Without a port no test could mean anything, so
        // the whole run stops.
        if (!core.listen()) qFatal("no port");
        branchLoads(core);
        prefs = std::make_shared<PrefsStore>(settings.filePath());
        auto store = std::make_shared<LanguageStore>(*prefs);
        language = await(kaldro::KaldroLanguage::restore(store, QStringLiteral("ru")));
        // networkLink() leaves serverUrl empty because the port is not known until the server
        // listens. It has to be filled in before the link goes to NetworkJoin on the next line.
        if (link) link->serverUrl = core.url(QString::fromLatin1(api)).toString();
        join = std::make_unique<kaldro::NetworkJoin>(std::make_shared<kaldro::NetworkDirectory>(), store, link);
        client = std::make_unique<CoreApi>(core.url(QString::fromLatin1(api)).toString());
        // Built last, since it takes the client, language and join made above. It shares the
        // secure store and the settings with the test, which lets a test write a value before the
        // controller reads it and check afterwards what was stored.
        controller = std::make_unique<PosController>(*client, *language, *join, secrets, prefs, timers);
    }
    ~Till() {
        // Runs first because it is handed both the controller and the client and needs them alive.
        // The controller is then destroyed explicitly, before the objects it was built from.
        tolvu::test::settle(*controller, *client);
        controller.reset();
    }

    // Writes the two things a bound till keeps: the token in the secure store and the readable
    // record in the settings. No request is made. It has to run before restoreDevice() or
    // pinSignIn(), because the stored device is read on the first of those.
    void bound() {
        await(secrets->write(QString(keys::secure::tillDeviceToken), QStringLiteral("dev-1")));
        await(prefs->write(
            QString(keys::prefs::tillDevice),
            TillDevice{QStringLiteral("Касса 1"), QStringLiteral("r-1"), QStringLiteral("Абай")}.toJsonText()));
    }
    std::optional<QString> pref(QLatin1StringView key) { return await(prefs->read(QString(key))); }

    // A cashier signed in to branch r-1.
    void signedIn(const QJsonObject &profileExtra = {}) {
        // Everything the sign-in will ask for is scripted before the first call: the profile for
        // the restore, then the PIN answer, the user and the branch list. The logout answer is
        // there for tests that sign out later, by hand or through the auto-lock.
        bound();
        core.on("GET", at("/devices/me"), FakeResponse::json(profile(profileExtra)));
        core.on("POST", at("/auth/pin-login"), FakeResponse::json(session()));
        core.on("GET", at("/me"), FakeResponse::json(me({"order.create"})));
        core.on(
            "GET", at("/restaurants"),
            FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "r-1"}, {"name", "Абай 10"}}}}}));
        core.on("POST", at("/auth/logout"), FakeResponse::empty());
        await(controller->session().restoreDevice());
        // restoreDevice() can finish while the profile is still on its way, so this waits until
        // the request has reached the server before the sign-in begins.
        QTRY_VERIFY(!core.requestsTo("GET", at("/devices/me")).isEmpty());
        await(controller->session().pinSignIn(QStringLiteral("1234")));
    }

    // Members are destroyed in reverse order, so the order here matters: the server outlives the
    // client that talks to it, and the settings file, the stores, the language, the join and the
    // timers outlive the controller.
    FakeCore core;
    test::TempSettings settings;
    std::shared_ptr<PrefsStore> prefs;
    std::shared_ptr<SettingsStore> secrets;
    std::unique_ptr<kaldro::KaldroLanguage> language;
    std::unique_ptr<kaldro::NetworkJoin> join;
    ScaledTimerFactory timers;
    std::unique_ptr<CoreApi> client;
    std::unique_ptr<PosController> controller;
};

// The server address is left empty on purpose; the Till constructor puts its own server's address
// in. A till without a link is the default, and the tests about branch edges are the ones that
// pass this.
kaldro::NetworkLink networkLink() {
    kaldro::NetworkLink link;
    link.networkId = QStringLiteral("n-1");
    link.name = QStringLiteral("Сеть");
    return link;
}

// Polls the flag every 5 ms on the system timers, not the till's scaled ones, so the test alone
// decides when the work ends. The flag is shared by value: the coroutine keeps its own reference
// and can go on reading it whatever happens to the caller's copy.
QCoro::Task<int> failAfterWait(std::shared_ptr<bool> go) {
    while (!*go) co_await TimerFactory::system().sleep(std::chrono::milliseconds(5));
    // Thrown after at least one look at the flag, so a test can see the controller busy first and
    // then watch the failure pass through withBusy(). The co_await above already makes this a
    // coroutine, so no co_return is needed.
    throw StateError(QStringLiteral("boom"));
}

QCoro::Task<int> valueAfterWait(std::shared_ptr<bool> go) {
    while (!*go) co_await TimerFactory::system().sleep(std::chrono::milliseconds(5));
    // An arbitrary value that lets busyWrapper() check that withBusy() hands the result of the
    // wrapped task on unchanged.
    co_return 7;
}

}  // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which fill the table of
// rows for the slot of the same name; that slot then runs once per row. Tests share no state: each
// makes its own Till or settings, with a fresh server and fresh stores, so they can be run alone
// or reordered.
class TestPosController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deviceRecord();
    void screenModeBuiltOnFirstUse();
    void restoreSharesOneRunAndReadsProfile();
    void autoLockMinutes_data();
    void autoLockMinutes();
    void profileRefusedForgetsDevice();
    void lateProfileAnswerChangesNothing();
    void pinSignInWithoutTokenDoesNothing();
    void pinSignInOpensBranch_data();
    void pinSignInOpensBranch();
    void refusedSignIn_data();
    void refusedSignIn();
    void revokedDeviceIsForgotten();
    void pinSignInTakesTillEdgeWhenOffline();
    void logoutLocksBeforeServerAnswers();
    void busyWrapper();
    void autoLockWaitsWhileBusyOrHeld();
    void releaseLockNeverBelowZero();
    void refreshModulesNotifiesOnChange();
    void pinBodies();
    void languageReachesServer();
    void errorAnswersRaiseFlags();
    void keptEdge_data();
    void keptEdge();
    void useServer();
    void handChangeOfServer_data();
    void handChangeOfServer();
    void edgeOfOtherUserArmsReturn();
    void silentEdgeFallsBackAndReturns();
    void otherBranchWithoutInternet();
    void leaveNetworkSignsOutFirst();
    void bindTill();
    void bindTillKeepsNothingWhenStoreRefuses();
    void adminWithoutRight();
    void finishEnrolOnce();
};

void TestPosController::deviceRecord() {
    const TillDevice device{QStringLiteral("Касса"), QStringLiteral("r"), QString()};
    // With no branch name, place() is the till name alone, without a trailing separator. With one,
    // the two are joined by a middle dot, as the third check shows.
    QCOMPARE(device.place(), QStringLiteral("Касса"));
    // Writing and reading back must give an equal record even though the branch name is missing.
    // Qt treats a null and an empty QString as equal, so either one may come back.
    QCOMPARE(TillDevice::fromText(device.toJsonText()), std::optional<TillDevice>(device));
    QCOMPARE((TillDevice{QStringLiteral("К"), QStringLiteral("r"), QStringLiteral("Б")}.place()),
             QStringLiteral("К · Б"));
    // In order: an array instead of an object, a record with no restaurantId, a restaurantId of
    // the wrong type, a name of the wrong type, and text that is not JSON. A damaged record reads
    // as no record at all; it neither throws nor comes back half filled.
    for (const char *bad :
         {"[]", "{\"name\":\"x\"}", "{\"restaurantId\":5}", "{\"restaurantId\":\"r\",\"name\":1}", "x"})
        QVERIFY2(!TillDevice::fromText(QString::fromLatin1(bad)), bad);
    QVERIFY(!TillDevice::fromText(std::nullopt));
}

void TestPosController::screenModeBuiltOnFirstUse() {
    Till till;
    // Has to be written before the first screenMode() call, since that call builds the choice and
    // starts reading the stored value.
    await(till.prefs->write(QString(keys::prefs::screenMode), QStringLiteral("tablet")));
    PosScreenModeChoice &mode = till.controller->screenMode();
    // The addresses are compared, not the values: a second call must return the same object, or
    // screens would end up holding different choices.
    QCOMPARE(&till.controller->screenMode(), &mode);
    // The stored value arrives asynchronously after the object is built, so the check retries
    // instead of looking once.
    QTRY_COMPARE(mode.value(), std::optional<PosScreenMode>(PosScreenMode::tablet));
}

void TestPosController::restoreSharesOneRunAndReadsProfile() {
    Till till;
    till.bound();
    // preorderMaxDays and companyId c9 are found nowhere in the stored record, so seeing them
    // later proves that the profile was read and applied, not merely the settings.
    till.core.on("GET", at("/devices/me"), FakeResponse::json(profile({{"preorderMaxDays", 14}, {"companyId", "c9"}})));
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    // Both tasks are started before either is awaited, so the second call arrives while the first
    // restore may still be running. The single profile request counted below shows that the two
    // shared one run.
    auto first = till.controller->session().restoreDevice();
    auto second = till.controller->session().restoreDevice();
    await(std::move(first));
    await(std::move(second));
    QVERIFY(till.controller->session().deviceRestored());
    QCOMPARE(till.controller->session().deviceToken(), std::optional<QString>(QStringLiteral("dev-1")));
    // Retried because the profile is applied after the restore has finished. The checks below it
    // rely on this wait: the request and company c9 are there once 14 has been seen.
    QTRY_COMPARE(till.controller->session().preorderMaxDays(), 14);
    QCOMPARE(till.core.requestsTo("GET", at("/devices/me")).size(), 1);
    const auto request = till.core.requestsTo("GET", at("/devices/me")).first();
    // The profile request tells the central server that the till reaches it directly. When the
    // same path is asked on an edge, the header says EDGE, as pinSignInTakesTillEdgeWhenOffline()
    // checks.
    QCOMPARE(request.header("X-Kaldro-Route"), QByteArray("CLOUD"));
    QCOMPARE(till.controller->companyId(), std::optional<QString>(QStringLiteral("c9")));
    QCOMPARE(till.controller->session().device()->restaurantName, QStringLiteral("Абай"));
}

void TestPosController::autoLockMinutes_data() {
    QTest::addColumn<QJsonValue>("minutes");
    QTest::addColumn<int>("expected");  // 0 = never
    // An undefined value stands for a profile without the key. Fractions are cut to whole minutes
    // before the test for zero: 0.5 becomes 0 and means no lock, while 2.9 becomes 2. Negative
    // values mean no lock as well.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0;
    QTest::newRow("zero") << QJsonValue(0) << 0;
    QTest::newRow("negative") << QJsonValue(-3) << 0;
    QTest::newRow("half") << QJsonValue(0.5) << 0;
    QTest::newRow("2.9") << QJsonValue(2.9) << 2;
}

void TestPosController::autoLockMinutes() {
    QFETCH(QJsonValue, minutes);
    QFETCH(int, expected);
    // minutes as long as they are: the lock must still be pending when it is looked at
    Till till(std::nullopt, std::make_shared<MemoryStore>(), 1);
    // The key is added only for a defined value, so the "absent" row really sends a profile
    // without it.
    QJsonObject extra;
    if (!minutes.isUndefined()) extra.insert("autoLockMinutes", minutes);
    till.signedIn(extra);
    if (expected == 0) {
        // No period must also mean no timer: a timer started with zero would lock the till at
        // once.
        QVERIFY(!till.controller->session().autoLockAfter());
        QVERIFY(!till.controller->session().lockTimerRunning());
    } else {
        QCOMPARE(till.controller->session().autoLockAfter(), std::optional<std::chrono::minutes>(expected));
        QVERIFY(till.controller->session().lockTimerRunning());
    }
}

void TestPosController::profileRefusedForgetsDevice() {
    Till till;
    till.bound();
    // The till's own edge is stored as well, to check that it goes together with the device.
    // Leaving it behind would keep an address and fingerprint that came from the profile of a
    // binding the server no longer accepts.
    await(till.prefs->write(QString(keys::prefs::tillEdgeUrl), QStringLiteral("https://edge")));
    await(till.prefs->write(QString(keys::prefs::tillEdgeFingerprint), QStringLiteral("ab")));
    till.core.on("GET", at("/devices/me"), failed(401, "UNAUTHORIZED"));
    await(till.controller->session().restoreDevice());
    // The refusal comes in after restoreDevice() has returned, hence the retry. Once the flag is
    // up, the token and the record must be gone both from memory and from the two stores, or the
    // next start would bring the refused device back.
    QTRY_VERIFY(till.controller->session().deviceUnbound());
    QVERIFY(!till.controller->session().deviceToken());
    QVERIFY(!till.controller->session().device());
    QVERIFY(!await(till.secrets->read(QString(keys::secure::tillDeviceToken))));
    QVERIFY(!till.pref(keys::prefs::tillDevice));
    QVERIFY(!till.pref(keys::prefs::tillEdgeUrl));
    QVERIFY(!till.pref(keys::prefs::tillEdgeFingerprint));
    // Lowers the flag and nothing more is checked: the device itself was already forgotten when
    // the refusal came.
    till.controller->session().bindAgain();
    QVERIFY(!till.controller->session().deviceUnbound());
}

void TestPosController::lateProfileAnswerChangesNothing() {
    Till till;
    till.bound();
    // The answer depends on the token in the request. The stored dev-1 gets a 401 that takes 1.5
    // seconds, while a request with any other token gets a good profile at once, so the new
    // binding's answer overtakes the old one's.
    till.core.onHandler("GET", at("/devices/me"), [](const test::RecordedRequest &request) {
        if (request.header("Authorization") != "Device dev-1") return FakeResponse::json(profile());
        FakeResponse slow = failed(401, "UNAUTHORIZED");
        slow.headDelayMs = 1500;
        return slow;
    });
    await(till.controller->session().restoreDevice());
    // the till is bound anew meanwhile: the late refusal belongs to the old token
    till.core.on("POST", at("/devices/bind"),
                 FakeResponse::json(QJsonObject{{"deviceToken", "dev-2"}, {"device", QJsonObject{{"name", "К2"}}}}));
    till.core.on("POST", at("/auth/logout"), FakeResponse::empty());
    // Lets the event loop send the profile request while dev-1 is still the token. If the binding
    // came first, there might be no old request left to answer late.
    QTest::qWait(20);
    auto bind = till.controller->session().bindTill(QStringLiteral("r-1"), QStringLiteral("К2"));
    await(std::move(bind));
    // Longer than the 1500 ms delay, so the refusal for dev-1 has arrived by the time of the
    // checks. Acting on it would wipe dev-2, which the server has just issued.
    QTest::qWait(1700);
    QCOMPARE(till.controller->session().deviceToken(), std::optional<QString>(QStringLiteral("dev-2")));
    QVERIFY(!till.controller->session().deviceUnbound());
}

void TestPosController::pinSignInWithoutTokenDoesNothing() {
    Till till;
    // Nothing was bound, yet the call neither fails nor needs restoreDevice() first: it runs the
    // restore itself, finds no token and stops before any request is sent.
    await(till.controller->session().pinSignIn(QStringLiteral("1234")));
    QVERIFY(till.controller->session().deviceRestored());
    QVERIFY(till.core.requests().isEmpty());
}

void TestPosController::pinSignInOpensBranch_data() {
    QTest::addColumn<QJsonArray>("items");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("address");
    QTest::newRow("listed") << QJsonArray{QJsonObject{{"id", "r-1"}, {"name", "Абай 10"}, {"address", "ул. Абая"}}}
                            << "Абай 10" << std::optional<QString>(QStringLiteral("ул. Абая"));
    // When the list does not hold the till's branch r-1, the name comes from the till's own record
    // and there is no address. The sign-in must not take the first listed branch instead.
    QTest::newRow("not listed") << QJsonArray{QJsonObject{{"id", "r-2"}, {"name", "Другой"}}} << "Абай"
                                << std::optional<QString>();
}

void TestPosController::pinSignInOpensBranch() {
    QFETCH(QJsonArray, items);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, address);
    Till till;
    till.bound();
    // Unlike signedIn(), this test does not call restoreDevice(): pinSignIn() has to load the
    // stored token by itself before it can ask the server.
    till.core.on("GET", at("/devices/me"), FakeResponse::json(profile()));
    till.core.on("POST", at("/auth/pin-login"), FakeResponse::json(session()));
    till.core.on(
        "GET", at("/me"),
        FakeResponse::json(me({"order.create", "refund.create"},
                              {{"features", QJsonObject{{"loyaltyEnabled", true},
                                                        {"modules", QJsonObject{{"delivery", false}, {"x", 1}}}}},
                               {"training", true}})));
    till.core.on("GET", at("/restaurants"), FakeResponse::json(QJsonObject{{"items", items}}));
    // The spaces around the PIN are there to be trimmed; the server must receive "1234".
    await(till.controller->session().pinSignIn(QStringLiteral(" 1234 ")));
    QCOMPARE(till.core.requestsTo("POST", at("/auth/pin-login")).first().json().value("pin").toString(),
             QStringLiteral("1234"));
    QCOMPARE(till.controller->restaurant()->name, name);
    QCOMPARE(till.controller->restaurant()->address, address);
    QCOMPARE(till.controller->cashierName(), std::optional<QString>(QStringLiteral("Айгерим")));
    QCOMPARE(till.controller->userId(), std::optional<QString>(QStringLiteral("u1")));
    QVERIFY(till.controller->canRefund());
    // discount is not among the permissions scripted above, so the matching right is off while
    // canRefund() is on. Both follow the list that came with this sign-in.
    QVERIFY(!till.controller->canDiscount());
    QVERIFY(till.controller->session().loyaltyEnabled());
    QVERIFY(till.controller->training());
    // Modules are on unless the server says false. "delivery" is false and so off, "x" holds a
    // number, which is ignored, and "unlisted" is not mentioned, so both count as on.
    QVERIFY(!till.controller->hasModule(QStringLiteral("delivery")));
    QVERIFY(till.controller->hasModule(QStringLiteral("x")));  // not a boolean: dropped
    QVERIFY(till.controller->hasModule(QStringLiteral("unlisted")));
    // The language gets its way of telling the server during sign-in. Refused sign-ins and
    // sign-outs must take it away again, or a choice of language would be sent with nobody signed
    // in.
    QVERIFY(till.language->hasSendToServer());
}

void TestPosController::refusedSignIn_data() {
    QTest::addColumn<bool>("mustChange");
    QTest::addColumn<QJsonObject>("profileOfMe");
    QTest::addColumn<QString>("text");
    QTest::newRow("temporary password") << true << me({"order.create"}) << Strings().mustChangePassword();
    QTest::newRow("no till right") << false << me({"refund.create"}) << Strings().noTillRight();
    // This user belongs to another company as well as lacking the right. The row checks that a
    // refused sign-in does not switch the till to that user's company.
    QJsonObject otherCompany = me({"refund.create"});
    otherCompany["user"] = QJsonObject{{"id", "u2"}, {"companyId", "c-other"}, {"login", "x"}};
    QTest::newRow("other company, no right") << false << otherCompany << Strings().noTillRight();
}

void TestPosController::refusedSignIn() {
    QFETCH(bool, mustChange);
    QFETCH(QJsonObject, profileOfMe);
    QFETCH(QString, text);
    Till till;
    till.signedIn();
    // an open money operation of the till's company, whose answer was lost
    const QString key = await(till.client->operationKeys()->open(QStringLiteral("payment:o1")));
    await(till.controller->session().logout());
    // The company stays known after sign-out, which the refusal below must not change.
    const std::optional<QString> company = till.controller->companyId();
    QVERIFY(company);

    till.core.on("POST", at("/auth/pin-login"), FakeResponse::json(session(mustChange)));
    till.core.on("GET", at("/me"), FakeResponse::json(profileOfMe));
    const auto failure = failureOf<ApiException>(till.controller->session().pinSignIn(QStringLiteral("1234")));
    // No row scripts an error answer. The till itself reads the session and the user, decides
    // against them and raises a 403 with its own text in the user's language, which is why the
    // details are empty.
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 403);
    QCOMPARE(failure->code(), QStringLiteral("FORBIDDEN"));
    QCOMPARE(failure->message(), text);
    QVERIFY(failure->details().isEmpty());
    // The server did issue tokens, so the till has to drop them again. The checks that follow go
    // through everything a sign-in sets, so that nothing of the refused user stays behind.
    QVERIFY(!till.client->session());
    QVERIFY(!till.controller->cashierName());
    QVERIFY(!till.controller->userId());
    QVERIFY(till.controller->permissions().isEmpty());
    QVERIFY(!till.language->hasSendToServer());
    QCOMPARE(till.controller->companyId(), company);
    // the refused sign-in kept the company's open key
    QCOMPARE(await(till.client->operationKeys()->open(QStringLiteral("payment:o1"))), key);
}

void TestPosController::revokedDeviceIsForgotten() {
    Till till;
    till.bound();
    till.core.on("GET", at("/devices/me"), FakeResponse::json(profile()));
    // The status alone does not tell a wrong PIN from a revoked device; the rule in the details
    // does.
    till.core.on("POST", at("/auth/pin-login"), failed(401, "UNAUTHORIZED", {{"rule", "DEVICE_REVOKED"}}));
    const auto failure = failureOf<ApiException>(till.controller->session().pinSignIn(QStringLiteral("1234")));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 401);
    QCOMPARE(failure->rule(), std::optional<QString>(QStringLiteral("DEVICE_REVOKED")));
    // The failure still reaches the caller, but by then the till has already let go of the device,
    // including the token in the secure store.
    QVERIFY(till.controller->session().deviceUnbound());
    QVERIFY(!await(till.secrets->read(QString(keys::secure::tillDeviceToken))));
}

void TestPosController::pinSignInTakesTillEdgeWhenOffline() {
    FakeCore edge;
    // The edge listens with TLS because an edge address is kept only when it is https and comes
    // with a certificate fingerprint, as keptEdge() shows for the branch's edge.
    QVERIFY(edge.listenTls());
    Till till(networkLink());
    till.bound();
    const QString edgeUrl = edge.url(QString::fromLatin1(api)).toString();
    // The certificate is the fake server's own, so its fingerprint is taken from the running
    // server: the SHA-256 digest written as hex text.
    const QString fingerprint = QString::fromLatin1(edge.certificateSha256().toHex());
    // the device profile names the till's own edge, and the central server is away for the PIN
    const QString central = till.client->serverUrl();
    till.core.on("POST", at("/auth/pin-login"), FakeResponse::dropped());
    // This profile is the only source of the edge address here. The restore stores the address and
    // then asks the edge for the same path, which is the request awaited below.
    till.core.on("GET", at("/devices/me"),
                 FakeResponse::json(profile({{"branchEdgeUrl", edgeUrl}, {"branchEdgeFingerprint", fingerprint}})));
    edge.on("POST", at("/auth/pin-login"), FakeResponse::json(session()));
    edge.on("GET", at("/me"), FakeResponse::json(me({"order.create"})));
    edge.on("GET", at("/restaurants"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    edge.on("GET", at("/devices/me"), FakeResponse::json(profile()));
    branchLoads(edge);
    await(till.controller->session().restoreDevice());
    // kept, and announced to the edge
    QTRY_VERIFY(!edge.requestsTo("GET", at("/devices/me")).isEmpty());
    QCOMPARE(edge.requestsTo("GET", at("/devices/me")).first().header("X-Kaldro-Route"), QByteArray("EDGE"));
    QCOMPARE(till.pref(keys::prefs::tillEdgeUrl), std::optional<QString>(edgeUrl));
    // The named answers are cleared first, so that the two prefix rules catch everything. From
    // here the central server accepts connections and drops every GET and POST.
    till.core.clearScript();
    till.core.onPrefix("POST", "/", FakeResponse::dropped());
    till.core.onPrefix("GET", "/", FakeResponse::dropped());
    // The longer limit leaves room for the failed attempt at the central server before the till
    // turns to its edge. Moving there also changes the client's server address, so the later reads
    // of the user and the branch go to the edge as well.
    await(till.controller->session().pinSignIn(QStringLiteral("1234")), 20000);
    QCOMPARE(till.client->serverUrl(), edgeUrl);
    QVERIFY(till.client->serverUrl() != central);
    QCOMPARE(till.controller->restaurant()->id, QStringLiteral("r-1"));

    // without a kept edge the offline failure reaches the caller
    Till bare(networkLink());
    bare.bound();
    bare.core.on("GET", at("/devices/me"), FakeResponse::json(profile()));
    bare.core.on("POST", at("/auth/pin-login"), FakeResponse::dropped());
    // This till is in a network too, but its profile named no edge. There is nowhere to go, so the
    // caller gets the original OfflineException.
    QVERIFY(failureOf<OfflineException>(bare.controller->session().pinSignIn(QStringLiteral("1234"))));
}

void TestPosController::logoutLocksBeforeServerAnswers() {
    Till till;
    till.signedIn();
    FakeResponse slow = FakeResponse::empty();
    // Three seconds keeps the server silent through all the checks that follow, so what they see
    // is done by the till alone.
    slow.headDelayMs = 3000;
    till.core.on("POST", at("/auth/logout"), slow);
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    // The task runs up to its first real wait before the call returns. Everything that locks the
    // till therefore has to come before the request, or the next lines would still see the
    // cashier.
    auto out = till.controller->session().logout();
    // locked at once, before the server has answered
    QCOMPARE(changed.size(), 1);
    QVERIFY(!till.controller->cashierName());
    QVERIFY(!till.controller->userId());
    QVERIFY(!till.controller->restaurant());
    QVERIFY(!till.client->session());
    QVERIFY(!till.controller->session().lockTimerRunning());
    await(std::move(out), 6000);
    // The server's late answer must not notify a second time: screens have already shown the
    // locked state.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(till.core.requestsTo("POST", at("/auth/logout")).size(), 1);
}

void TestPosController::busyWrapper() {
    Till till;
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    QSignalSpy shared(till.controller.get(), &PosCore::sharedChanged);
    auto go = std::make_shared<bool>(false);
    auto failing = till.controller->withBusy(failAfterWait(go));
    // The flag goes up inside the call, before the task is awaited, so a second tap on a button
    // finds the till busy.
    QVERIFY(till.controller->busy());
    QCOMPARE(changed.size(), 1);
    *go = true;
    // The exception passes through withBusy() to the caller, and the flag is lowered on that path
    // too. Otherwise one failed request would leave the till busy for good.
    QVERIFY(failureOf<StateError>(std::move(failing)));
    QVERIFY(!till.controller->busy());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(shared.size(), 2);

    // overlapping: the first to finish lowers the flag
    auto goFirst = std::make_shared<bool>(false);
    auto goSecond = std::make_shared<bool>(false);
    auto first = till.controller->withBusy(valueAfterWait(goFirst));
    auto second = till.controller->withBusy(valueAfterWait(goSecond));
    *goFirst = true;
    QCOMPARE(await(std::move(first)), 7);
    // The flag is a plain on and off, not a count: the second task is still running here and yet
    // the till is no longer busy.
    QVERIFY(!till.controller->busy());
    *goSecond = true;
    QCOMPARE(await(std::move(second)), 7);
    // Two notices came from the failing task and four from this pair: each of the two calls raises
    // the flag and each lowers it, and all of these are told even when the value stays the same.
    // That makes 2 + 4 = 6.
    QCOMPARE(changed.size(), 6);
    // screens that show the flag hear every move of it, and nothing of the areas' own changes
    QCOMPARE(shared.size(), 6);
    // A change inside one area reaches changed() but not sharedChanged(), so the counts part here:
    // 7 against 6.
    till.controller->order().setZonePicking(true);
    QCOMPARE(changed.size(), 7);
    QCOMPARE(shared.size(), 6);
}

void TestPosController::autoLockWaitsWhileBusyOrHeld() {
    // a minute lasts 600 ms: long enough for a loaded machine to finish the sign-in within it
    Till till(std::nullopt, std::make_shared<MemoryStore>(), 100);
    till.signedIn({{"autoLockMinutes", 1}});
    QVERIFY(till.controller->session().lockTimerRunning());

    // Returns the number of holds before this one, so 0 means nobody else was holding the lock.
    QCOMPARE(till.controller->session().holdLock(), 0);
    // 800 ms is longer than the 600 ms minute, so the timer has run out at least once. When that
    // happens under a hold, it starts again instead of signing out, which is why it is still
    // running below.
    QTest::qWait(800);  // fired at least once while held: a new period, still signed in
    QVERIFY(till.controller->cashierName());
    QVERIFY(till.controller->session().lockTimerRunning());
    till.controller->session().releaseLock();

    auto go = std::make_shared<bool>(false);
    // The hold is already released, so the running task alone has to keep the till open for the
    // next 800 ms.
    auto busy = till.controller->withBusy(valueAfterWait(go));
    QTest::qWait(800);
    QVERIFY(till.controller->cashierName());
    *go = true;
    await(std::move(busy));

    // With nothing in the way, the lock falls when the current period ends, at most 600 ms after
    // it began. Two seconds leave a wide margin for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!till.controller->cashierName(), 2000);
    QVERIFY(!till.client->session());
    // the sign-out the timer started tells the server last; let its answer come in
    QTRY_COMPARE(till.core.requestsTo("POST", at("/auth/logout")).size(), 1);
    QTest::qWait(100);
}

void TestPosController::releaseLockNeverBelowZero() {
    Till till;
    // A release without a hold must leave the count at 0. If it went to -1, the next hold would
    // bring it back to 0 and would not hold anything.
    till.controller->session().releaseLock();
    QCOMPARE(till.controller->session().lockHolds(), 0);
    QCOMPARE(till.controller->session().holdLock(), 0);
    QCOMPARE(till.controller->session().holdLock(), 1);
    till.controller->session().releaseLock();
    // Two holds less one release leave 1, so a screen that lets go does not undo the hold of
    // another.
    QCOMPARE(till.controller->session().lockHolds(), 1);
}

void TestPosController::refreshModulesNotifiesOnChange() {
    Till till;
    // Role A appears twice under different names, and C is revoked. Roles are told apart by code,
    // so the list comes down to A and B.
    const QJsonArray roles{
        QJsonObject{{"role", QJsonObject{{"code", "A"}, {"name", "Кассир"}}}},
        QJsonObject{{"role", QJsonObject{{"code", "C"}, {"name", "Снят"}}}, {"revokedAt", "2026-01-01"}},
        QJsonObject{{"role", QJsonObject{{"code", "A"}, {"name", "Повтор"}}}},
        QJsonObject{{"role", QJsonObject{{"code", "B"}, {"name", "Старший"}}}}};
    const QJsonObject features{{"modules", QJsonObject{{"delivery", true}}}};
    till.signedIn();
    // The old answers go away before the new user answer is scripted, so the refresh cannot be
    // served by the one used for signing in.
    till.core.clearScript();
    till.core.on("GET", at("/me"),
                 FakeResponse::json(me({"order.create"}, {{"roleAssignments", roles}, {"features", features}})));
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    await(till.controller->session().refreshModules());
    // The sign-in brought neither roles nor modules, so this first refresh is a change, told once
    // although both parts are new.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(till.controller->roles().size(), 2);  // neither the revoked role nor the repeat
    await(till.controller->session().refreshModules());
    QCOMPARE(changed.size(), 1);  // the same answer notifies nobody
    // The same two roles the other way round, B before A, with the features untouched.
    const QJsonArray swapped{roles.at(3), roles.at(0)};
    till.core.clearScript();
    till.core.on("GET", at("/me"),
                 FakeResponse::json(me({"order.create"}, {{"roleAssignments", swapped}, {"features", features}})));
    await(till.controller->session().refreshModules());
    QCOMPARE(changed.size(), 2);  // the role order alone is a change
    QCOMPARE(till.controller->roles().first().code, QStringLiteral("B"));
    till.core.clearScript();
    till.core.on("GET", at("/me"), failed(500, "X"));
    // The failure does not reach the caller and the known roles stay, since refreshing happens
    // beside the cashier's work and must not disturb it.
    await(till.controller->session().refreshModules());  // failures are ignored
    QCOMPARE(changed.size(), 2);
}

void TestPosController::pinBodies() {
    Till till;
    till.signedIn();
    till.core.on("PUT", at("/me/offline-pin"), FakeResponse::empty());
    till.core.on("PUT", at("/me/approval-pin"), failed(422, "VALIDATION_ERROR"));
    // The PIN is trimmed, but the password goes out exactly as typed, because spaces may be part
    // of it. With no second-factor code, the "code" key is left out of the body altogether.
    await(till.controller->session().setOfflinePin(QStringLiteral(" 4321 "), QStringLiteral(" pw "), std::nullopt));
    // The bytes are compared, so the order of the keys counts. QJsonObject would sort them and put
    // "password" before "pin"; a body built that way would fail here.
    QCOMPARE(till.core.requestsTo("PUT", at("/me/offline-pin")).first().body,
             QByteArray(R"({"pin":"4321","password":" pw "})"));
    QVERIFY(failureOf<ApiException>(
        till.controller->session().setApprovalPin(QStringLiteral("1111"), QStringLiteral("pw"), QStringLiteral("123456"))));
    QCOMPARE(till.core.requestsTo("PUT", at("/me/approval-pin")).first().body,
             QByteArray(R"({"pin":"1111","password":"pw","code":"123456"})"));
    // The second call was refused with a 422, and the busy flag must be down after that as well.
    QVERIFY(!till.controller->busy());
}

void TestPosController::languageReachesServer() {
    Till till;
    till.signedIn();
    till.core.on("PUT", at("/me/language"), FakeResponse::empty());
    // Choosing a language while a cashier is signed in tells the server as part of the choice, and
    // it also switches the controller's own texts, as the check after the request shows.
    await(till.language->choose(QStringLiteral("kk")));
    QCOMPARE(till.core.requestsTo("PUT", at("/me/language")).first().body, QByteArray(R"({"language":"kk"})"));
    QCOMPARE(till.controller->strings().noTillRight(), KkStrings().noTillRight());
    await(till.controller->session().logout());
    await(till.language->choose(QStringLiteral("ru")));
    // Still the one request from before the sign-out. The choice of "ru" stays on the till, since
    // there is no user whose setting it could be.
    QCOMPARE(till.core.requestsTo("PUT", at("/me/language")).size(), 1);  // nobody to tell
}

void TestPosController::errorAnswersRaiseFlags() {
    Till till;
    till.signedIn();
    QVERIFY(till.controller->linkUp());
    // Two refusals with different effects: the rule SHIFT_REQUIRED in the details raises the shift
    // gate, while the code OFFLINE_UNAVAILABLE says that the link is down.
    till.core.on("GET", at("/shift-state"), failed(409, "CONFLICT", {{"rule", "SHIFT_REQUIRED"}}));
    till.core.on("GET", at("/offline"), failed(503, "OFFLINE_UNAVAILABLE"));
    // the opening's own loads have landed: what is told from here on is this test's doing
    QTRY_VERIFY(till.client->client()->findChildren<QNetworkReply *>().isEmpty());
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    // Sent straight through the client, past the controller. The flags must follow from any answer
    // the client sees, not just from calls the controller makes itself.
    QVERIFY(failureOf<ApiException>(till.client->get(QStringLiteral("/offline"))));
    QVERIFY(!till.controller->linkUp());
    QVERIFY(!changed.isEmpty());
    // already down: a further refusal tells nothing new. The till's own timers may speak while
    // one is on its way on a loaded machine, so one quiet refusal in three will do: a till that
    // tells every refusal is loud in all three.
    bool quiet = false;
    for (int attempt = 0; attempt < 3 && !quiet; ++attempt) {
        // The count is taken right before each attempt, so notices from earlier attempts do not
        // make this one look loud.
        const qsizetype told = changed.size();
        QVERIFY(failureOf<ApiException>(till.client->get(QStringLiteral("/offline"))));
        quiet = changed.size() == told;
    }
    QVERIFY(quiet);
    // last: the shift gate starts the till-shift poll, whose reads bring the link back (and
    // would lower the gate again if the server did not require a shift)
    till.core.on("GET", at("/restaurants/r-1/till-shift"), FakeResponse::json(QJsonObject{{"required", true}}));
    QVERIFY(failureOf<ApiException>(till.client->get(QStringLiteral("/shift-state"))));
    // The gate belongs to the signed-in branch, so the sign-out below has to lower it; the next
    // cashier starts without it.
    QVERIFY(till.controller->till().shiftRequired());
    await(till.controller->session().logout());
    QVERIFY(!till.controller->till().shiftRequired());
}

void TestPosController::keptEdge_data() {
    QTest::addColumn<std::optional<QString>>("url");
    QTest::addColumn<std::optional<QString>>("fingerprint");
    QTest::addColumn<bool>("kept");
    // Both the https address and the fingerprint are needed. Either one alone gives no way to
    // check that the answering server is the branch's edge, so the pair is not used.
    QTest::newRow("https with pin") << std::optional<QString>("https://edge.lan/api/v1") << std::optional<QString>("ab")
                                    << true;
    QTest::newRow("http") << std::optional<QString>("http://edge.lan/api/v1") << std::optional<QString>("ab") << false;
    QTest::newRow("no pin") << std::optional<QString>("https://edge.lan/api/v1") << std::optional<QString>() << false;
}

void TestPosController::keptEdge() {
    QFETCH(std::optional<QString>, url);
    QFETCH(std::optional<QString>, fingerprint);
    QFETCH(bool, kept);
    test::TempSettings settings;
    auto prefs = std::make_shared<PrefsStore>(settings.filePath());
    // No Till is needed: keptEdge() works on the settings alone. Writing an empty optional leaves
    // the key absent, which makes the "no pin" row.
    await(prefs->write(QString(keys::prefs::branchEdgeUrl), url));
    await(prefs->write(QString(keys::prefs::branchEdgeFingerprint), fingerprint));
    await(prefs->write(QString(keys::prefs::branchEdgeRestaurant), QStringLiteral("r-1")));
    const auto edge = await(SessionArea::keptEdge(prefs));
    QCOMPARE(edge.has_value(), kept);
    // Reading also tidies up. An unusable pair is removed from the settings together with the
    // branch it belonged to, so the next start does not come across it again.
    QCOMPARE(await(prefs->read(QString(keys::prefs::branchEdgeUrl))).has_value(), kept);
    QCOMPARE(await(prefs->read(QString(keys::prefs::branchEdgeRestaurant))).has_value(), kept);
    if (kept) QCOMPARE(edge->url, *url);
}

void TestPosController::useServer() {
    Till till;
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    const QString current = till.client->serverUrl();
    // The client already uses this address, but nothing is stored yet. The call must save it and
    // notify once; the repeat below finds it both in use and stored and does nothing.
    await(till.controller->session().useServer(current));
    QCOMPARE(till.pref(keys::prefs::coreUrl), std::optional<QString>(current));  // stored though in use
    QCOMPARE(changed.size(), 1);
    await(till.controller->session().useServer(current));
    QCOMPARE(changed.size(), 1);  // in use and stored: nothing
    // Plain http to a public host is refused, while the loopback server of this test is accepted
    // over http. The refusal comes before anything is changed, so the address in use stays and
    // nobody is notified.
    QVERIFY(failureOf<FormatError>(till.controller->session().useServer(QStringLiteral("http://example.com"))));
    QCOMPARE(till.client->serverUrl(), current);
    QCOMPARE(changed.size(), 1);
}

void TestPosController::handChangeOfServer_data() {
    QTest::addColumn<QString>("typed");  // {port}: the till's own server's port; {other}: another
    QTest::addColumn<bool>("forgets");
    // The device is tied to the server that issued its token. Another host or another port counts
    // as another server, while the path does not matter. The two edges stored in the settings
    // count as part of the same server, so moving to them by hand keeps the device.
    QTest::newRow("another server") << QStringLiteral("http://127.0.0.2:3000") << true;
    QTest::newRow("another port") << QStringLiteral("http://127.0.0.1:{other}/api/v1") << true;
    QTest::newRow("same server, other path") << QStringLiteral("http://127.0.0.1:{port}/api/v2") << false;
    QTest::newRow("the till's own edge") << QStringLiteral("https://till-edge.lan/api/v1") << false;
    QTest::newRow("the branch's kept edge") << QStringLiteral("https://branch-edge.lan:8443/api/v1") << false;
}

void TestPosController::handChangeOfServer() {
    QFETCH(QString, typed);
    QFETCH(bool, forgets);
    Till till;
    till.bound();
    // Both edge addresses have to be stored before the question is asked, as they are what the
    // last two rows are compared with. No fingerprint is stored, since this comparison does not
    // need one.
    await(till.prefs->write(QString(keys::prefs::tillEdgeUrl), QStringLiteral("https://till-edge.lan/api/v1")));
    await(
        till.prefs->write(QString(keys::prefs::branchEdgeUrl), QStringLiteral("https://branch-edge.lan:8443/api/v1")));
    till.core.on("GET", at("/devices/me"), FakeResponse::json(profile()));
    await(till.controller->session().restoreDevice());
    QVERIFY(till.controller->session().deviceToken());
    const int port = till.core.url(QString()).port();
    // The server's port is chosen at run time, so the rows hold placeholders. The other port is
    // the next one up, 40000 giving 40001, except that 65535 has no next valid port and gives 1.
    typed.replace(QStringLiteral("{port}"), QString::number(port));
    typed.replace(QStringLiteral("{other}"), QString::number(port == 65535 ? 1 : port + 1));

    // This is the question a screen can ask before it warns the user. Its answer has to agree with
    // what useServer() then really does, which is checked below in memory and in the secure store.
    QCOMPARE(await(till.controller->session().serverChangeForgetsDevice(typed)), forgets);
    QVERIFY(till.controller->session().deviceToken());  // asking changes nothing
    await(till.controller->session().useServer(typed));
    QCOMPARE(till.client->serverUrl(), normalizeServerUrl(typed));
    QCOMPARE(!till.controller->session().deviceToken(), forgets);
    QCOMPARE(!await(till.secrets->read(QString(keys::secure::tillDeviceToken))), forgets);
    // a till that holds no device has nothing to lose
    if (forgets) QVERIFY(!await(till.controller->session().serverChangeForgetsDevice(QStringLiteral("http://127.0.0.3:3000"))));
}

void TestPosController::edgeOfOtherUserArmsReturn() {
    FakeCore edge;
    QVERIFY(edge.listenTls());
    Till till(networkLink());
    const QString edgeUrl = edge.url(QString::fromLatin1(api)).toString();
    const QString fingerprint = QString::fromLatin1(edge.certificateSha256().toHex());
    // Opening the branch asks the central server for this. The answer gives the address and the
    // fingerprint that the till then uses to reach the edge.
    till.core.on("GET", at("/restaurants/r-1/branch-edge"),
                 FakeResponse::json(QJsonObject{{"url", edgeUrl}, {"fingerprint", fingerprint}}));
    // The edge answers and its certificate matches, but it names another user. Working there would
    // book the cashier's orders under someone else, so the till stays on the central server.
    edge.on("GET", at("/me"), FakeResponse::json(QJsonObject{{"user", QJsonObject{{"id", "someone-else"}}}}));
    till.signedIn();
    QCOMPARE(till.client->serverUrl(), till.core.url(QString::fromLatin1(api)).toString());
    // The edge is not given up: its address is remembered and a repeated check is started, with
    // the address and fingerprint already saved in the settings.
    QCOMPARE(till.controller->session().returnEdgeUrl(), std::optional<QString>(edgeUrl));
    QVERIFY(till.controller->session().edgeReturnRunning());
    QCOMPARE(till.pref(keys::prefs::branchEdgeFingerprint), std::optional<QString>(fingerprint));

    // the edge now knows the cashier: the next tick moves the till there
    edge.clearScript();
    // The id u1 is the one me() gave at sign-in, so the edge and the central server now agree
    // about the user.
    edge.on("GET", at("/me"), FakeResponse::json(QJsonObject{{"user", QJsonObject{{"id", "u1"}}}}));
    // The check repeats every minute, which the default divisor of 1000 turns into 60 ms, so the
    // move comes well within the retry time.
    QTRY_COMPARE(till.client->serverUrl(), edgeUrl);
    QVERIFY(!till.controller->session().edgeReturnRunning());
    QVERIFY(till.controller->session().onBranchEdge());
    // The edge and its branch are stored together, so that a later start knows which branch the
    // address belongs to.
    QCOMPARE(till.pref(keys::prefs::branchEdgeUrl), std::optional<QString>(edgeUrl));
    QCOMPARE(till.pref(keys::prefs::branchEdgeRestaurant), std::optional<QString>(QStringLiteral("r-1")));

    // signing out while a return is pending stops it
    await(till.controller->session().leaveSilentEdge());  // the edge answers: the till stays
    QCOMPARE(till.client->serverUrl(), edgeUrl);
}

void TestPosController::silentEdgeFallsBackAndReturns() {
    FakeCore edge;
    QVERIFY(edge.listenTls());
    Till till(networkLink());
    const QString central = till.client->serverUrl();
    const QString edgeUrl = edge.url(QString::fromLatin1(api)).toString();
    const QString fingerprint = QString::fromLatin1(edge.certificateSha256().toHex());
    till.core.on("GET", at("/restaurants/r-1/branch-edge"),
                 FakeResponse::json(QJsonObject{{"url", edgeUrl}, {"fingerprint", fingerprint}}));
    till.core.on("GET", at("/health"), FakeResponse::json(QJsonObject{}));
    edge.on("GET", at("/me"), FakeResponse::json(QJsonObject{{"user", QJsonObject{{"id", "u1"}}}}));
    // Just /me is answered, and that is enough for the till to move to the edge during sign-in:
    // the user matches, so the edge is in use on the next check.
    edge.on("GET", at("/health"), FakeResponse::dropped());
    till.signedIn();
    QCOMPARE(till.client->serverUrl(), edgeUrl);

    // the edge falls silent: the till goes to the central server, says so and tries again every minute
    edge.clearScript();
    edge.onPrefix("GET", "/", FakeResponse::dropped());
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    auto leave = till.controller->session().leaveSilentEdge();
    // True means the till has left the edge. The long limit covers the attempts at the silent
    // edge, which have to fail before the till goes back to the central server.
    QVERIFY(await(std::move(leave), 20000));
    QCOMPARE(till.client->serverUrl(), central);
    QCOMPARE(till.controller->notice(), std::optional<QString>(till.controller->strings().edgeNotice()));
    QVERIFY(till.controller->session().edgeReturnRunning());

    // it answers again: back on the edge, and the notice is gone
    edge.clearScript();
    edge.on("GET", at("/me"), FakeResponse::json(QJsonObject{{"user", QJsonObject{{"id", "u1"}}}}));
    // Nothing is called here: the repeated check finds the edge answering with the right user and
    // moves the till back by itself, clearing the notice with the move.
    QTRY_COMPARE(till.client->serverUrl(), edgeUrl);
    QVERIFY(!till.controller->notice());

    // sign-out stops a pending return
    edge.clearScript();
    edge.onPrefix("GET", "/", FakeResponse::dropped());
    // The edge is silenced a second time to get a pending return again, so that the sign-out has
    // something to stop. A return left running would move the till to another server with nobody
    // signed in.
    QVERIFY(await(till.controller->session().leaveSilentEdge(), 20000));
    QVERIFY(till.controller->session().edgeReturnRunning());
    await(till.controller->session().logout());
    QVERIFY(!till.controller->session().edgeReturnRunning());
    QVERIFY(!till.controller->session().returnEdgeUrl());
}

void TestPosController::otherBranchWithoutInternet() {
    Till till(networkLink());
    till.signedIn();
    // on the edge of r-1, and the central server is away
    const QString edgeUrl = QStringLiteral("https://127.0.0.1:1/api/v1");
    // The address is set on the client directly and the branch is written to the settings, which
    // is what being on the edge of r-1 looks like to the controller. The edge itself is never
    // needed, since the move has to stop before using it.
    till.client->setServerUrl(edgeUrl);
    await(till.prefs->write(QString(keys::prefs::branchEdgeRestaurant), QStringLiteral("r-1")));
    till.core.clearScript();
    till.core.onPrefix("GET", "/", FakeResponse::dropped());
    // A copy taken before the attempt, to compare with the controller's branch afterwards.
    const Restaurant here = *till.controller->restaurant();
    const auto failure = failureOf<UserTextError>(
        till.controller->session().selectRestaurant(Restaurant{QStringLiteral("r-2"), QStringLiteral("Другой"), std::nullopt}));
    QVERIFY(failure);
    // The edge serves its own branch, so going to r-2 needs the central server. As that is away,
    // the user gets a readable text, and the till keeps its address and its branch instead of
    // stopping halfway.
    QCOMPARE(failure->message(), till.controller->strings().otherBranchOffline());
    QCOMPARE(till.client->serverUrl(), edgeUrl);
    QCOMPARE(till.controller->restaurant(), std::optional<Restaurant>(here));
}

void TestPosController::leaveNetworkSignsOutFirst() {
    Till till(networkLink());
    till.signedIn();
    // Any text will do as a value; the test looks at whether the key is still there, not at what
    // it holds.
    for (QLatin1StringView key : {keys::prefs::coreUrl, keys::prefs::networkLink, keys::prefs::branchEdgeUrl,
                                  keys::prefs::branchEdgeRestaurant, keys::prefs::tillEdgeUrl})
        await(till.prefs->write(QString(key), QStringLiteral("x")));
    await(till.controller->session().leaveNetwork());
    QVERIFY(!till.controller->cashierName());
    // The sign-out reached the old server, so it was sent before the address was cleared. In the
    // other order there would be no server left to tell.
    QCOMPARE(till.core.requestsTo("POST", at("/auth/logout")).size(), 1);
    for (QLatin1StringView key : {keys::prefs::coreUrl, keys::prefs::networkLink, keys::prefs::branchEdgeUrl,
                                  keys::prefs::branchEdgeRestaurant})
        QVERIFY2(!till.pref(key), key.data());
    // The till's own edge came with the device profile, not with the network, so it stays. The
    // client's address and the network link go.
    QVERIFY(till.pref(keys::prefs::tillEdgeUrl));
    QVERIFY(till.client->serverUrl().isEmpty());
    QVERIFY(!till.join->link());
}

namespace {
void scriptAdmin(FakeCore &core, const QStringList &permissions) {
    // The user has a login but no display name, so the administrator's name has to come from the
    // login.
    core.on("GET", at("/me"),
            FakeResponse::json(QJsonObject{{"user", QJsonObject{{"login", "admin"}}},
                                           {"permissions", QJsonArray::fromStringList(permissions)}}));
    // Of the three branches, r-2 is marked inactive and drops out. r-1 has no "active" key and
    // counts as open, so r-1 and r-3 are left to choose from, with r-3 at index 1.
    core.on("GET", at("/restaurants"),
            FakeResponse::json(
                QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "r-1"}, {"name", "Абай"}},
                                                 QJsonObject{{"id", "r-2"}, {"name", "Закрыт"}, {"active", false}},
                                                 QJsonObject{{"id", "r-3"}, {"name", "Достык"}, {"active", true}}}}}));
    core.on("POST", at("/auth/logout"), FakeResponse::empty());
}

kaldro::KaldroPhoneSigned signedStep(const FakeCore &core, bool named) {
    kaldro::KaldroPhoneSigned step;
    // The step carries the server it was signed in at, because that is where the till is bound
    // and, if a network is named, where it is joined.
    step.server = core.url(QString::fromLatin1(api)).toString();
    step.answer = session();
    if (named) step.network = kaldro::KaldroLoginNetwork{QStringLiteral("n-7"), QStringLiteral("Сеть"), {}, {}};
    return step;
}
}  // namespace

void TestPosController::bindTill() {
    Till till;
    scriptAdmin(till.core, {"device.manage"});
    till.core.on(
        "POST", at("/devices/bind"),
        FakeResponse::json(QJsonObject{{"deviceToken", "dev-9"}, {"device", QJsonObject{{"name", "Касса 2"}}}}));
    till.core.on("GET", at("/devices/me"), FakeResponse::json(profile({{"name", "Касса 2"}, {"autoLockMinutes", 5}})));
    // The till has no device yet, so this sends nothing to the server; it just gets the restore
    // out of the way before the spy starts counting.
    await(till.controller->session().restoreDevice());
    QSignalSpy changed(till.controller.get(), &PosController::changed);
    await(till.controller->session().adminSigned(signedStep(till.core, true), true));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(till.controller->session().bindAdmin()->name, QStringLiteral("admin"));
    QCOMPARE(till.controller->session().bindAdmin()->branches.size(), 2);
    QCOMPARE(till.controller->session().bindAdmin()->branches.at(1).id, QStringLiteral("r-3"));

    await(till.controller->session().bindTill(QStringLiteral("r-3"), QStringLiteral("  Касса 2 ")));
    // The name is trimmed and the keys go out in exactly this order, which sorted JSON keys would
    // not give.
    QCOMPARE(till.core.requestsTo("POST", at("/devices/bind")).first().body,
             QByteArray(R"({"restaurantId":"r-3","kind":"POS_TILL","name":"Касса 2"})"));
    QCOMPARE(await(till.secrets->read(QString(keys::secure::tillDeviceToken))), std::optional<QString>("dev-9"));
    QCOMPARE(till.controller->session().deviceToken(), std::optional<QString>("dev-9"));
    // The administrator's session serves for binding alone. Once the device has its token, the
    // till drops the session and tells the server once, so that the cashiers do not work under the
    // administrator's rights.
    QVERIFY(!till.controller->session().bindAdmin());
    QVERIFY(!till.client->session());
    QCOMPARE(till.core.requestsTo("POST", at("/auth/logout")).size(), 1);
    // No profile was asked for before the binding, so the first request already carries the new
    // token. The lock period of 5 minutes checked next comes from its answer.
    QCOMPARE(till.core.requestsTo("GET", at("/devices/me")).first().header("Authorization"),
             QByteArray("Device dev-9"));
    QCOMPARE(till.controller->session().autoLockAfter(), std::optional<std::chrono::minutes>(5));
    // the network named by the sign-in is joined at the sign-in server
    QVERIFY(till.join->link());
    QCOMPARE(till.join->link()->networkId, std::optional<QString>("n-7"));
    // The address is stored as well as used, so the till finds the same server after a restart.
    QCOMPARE(till.pref(keys::prefs::coreUrl), std::optional<QString>(till.client->serverUrl()));
}

void TestPosController::bindTillKeepsNothingWhenStoreRefuses() {
    Till till(std::nullopt, std::make_shared<RefusingStore>());
    scriptAdmin(till.core, {"device.manage"});
    till.core.on("POST", at("/devices/bind"),
                 FakeResponse::json(QJsonObject{{"deviceToken", "dev-9"}, {"device", QJsonObject{{"name", "К"}}}}));
    await(till.controller->session().adminSigned(signedStep(till.core, true), false));
    // The server has issued a token, but it cannot be kept. Saving the token therefore comes
    // before everything else that lasts: had the record or the network been stored first, the till
    // would look bound after a restart with no token to use.
    QVERIFY(failureOf<SecureStoreUnavailable>(till.controller->session().bindTill(QStringLiteral("r-9"), QStringLiteral("К"))));
    QVERIFY(!till.controller->session().deviceToken());
    QVERIFY(!till.pref(keys::prefs::tillDevice));
    QVERIFY(till.controller->session().bindAdmin());  // the administrator may try again
    // The session has to stay along with the administrator, as a second try at binding needs it.
    QVERIFY(till.client->session());
    QVERIFY(!till.join->link());
}

void TestPosController::adminWithoutRight() {
    Till till;
    // Signing in works, but device.manage is missing, and that is the right binding asks for. The
    // till finds this out from the permissions and refuses without trying to bind.
    scriptAdmin(till.core, {"order.create"});
    const auto failure = failureOf<ApiException>(till.controller->session().adminSigned(signedStep(till.core, false), true));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 403);
    QCOMPARE(failure->message(), till.controller->strings().common().bindNoRight());
    // As with a cashier turned away, the session that was opened is dropped again, and no
    // administrator is left waiting to choose a branch.
    QVERIFY(!till.client->session());
    QVERIFY(!till.controller->session().bindAdmin());
}

void TestPosController::finishEnrolOnce() {
    Till till;
    scriptAdmin(till.core, {"device.manage"});
    // The confirmation is an ordinary session answer with the backup codes added, so one answer
    // both ends the enrolment and signs the administrator in.
    QJsonObject confirm = session();
    confirm.insert("backupCodes", QJsonArray{"111", "222"});
    till.core.on("POST", at("/auth/login/second-factor/confirm"), FakeResponse::json(confirm));
    // The codes are returned while the sign-in is held back, which gives the user time to write
    // them down. finishEnrol() then goes on with the held session.
    QCOMPARE(await(till.controller->session().enrolConfirm(QStringLiteral("ch"), QStringLiteral("123456"))),
             (QStringList{QStringLiteral("111"), QStringLiteral("222")}));
    await(till.controller->session().finishEnrol());
    QVERIFY(till.controller->session().bindAdmin());
    QCOMPARE(till.core.requestsTo("GET", at("/me")).size(), 1);
    // The held sign-in was used up by the first call, so a second one, say from a double tap,
    // finds nothing and sends no further request.
    await(till.controller->session().finishEnrol());
    QCOMPARE(till.core.requestsTo("GET", at("/me")).size(), 1);
}

// The guiless main gives the tests an event loop without a display, which is enough for the
// network and the timers. The generated file included below is needed because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPosController)
#include "test_pos_controller.moc"
