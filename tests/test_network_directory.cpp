// The network directory client, the network link and its holder: codes and addresses, the
// servers-of-phone lookup and its failures, the move check, the current code, logos, the
// stored form of the link and its restore.

#include "ui_kit/connect/network_directory.h"
#include "ui_kit/connect/network_join.h"
#include "ui_kit/connect/network_link.h"

#include "tests/support/await.h"
#include "tests/support/connect_support.h"
#include "tests/support/fake_core.h"
#include "tests/support/temp_settings.h"
#include "till/core/settings_store.h"

#include <QJsonArray>
#include <QTest>

using namespace kaldro;
using tolvu::test::await;
using tolvu::test::closedUrl;
using tolvu::test::errorAnswer;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;

Q_DECLARE_METATYPE(tolvu::test::FakeResponse)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(kaldro::NetworkConnectProblem)

namespace {

using Problem = NetworkConnectProblem;

FakeResponse withHeader(FakeResponse response, QByteArray name, QByteArray value) {
    response.headers.append({std::move(name), std::move(value)});
    return response;
}

FakeResponse headDelayed(int ms) {
    FakeResponse response = FakeResponse::json(QJsonObject{{"servers", QJsonArray()}});
    response.headDelayMs = ms;
    return response;
}

FakeResponse bodyDelayed(int ms) {
    FakeResponse response = FakeResponse::json(QJsonObject{{"servers", QJsonArray()}});
    response.bodyDelayMs = ms;
    return response;
}

NetworkConnectError failureOf(QCoro::Task<QStringList> task) {
    try {
        await(std::move(task));
    } catch (const NetworkConnectError &error) {
        return error;
    }
    throw std::runtime_error("the lookup did not fail");
}

NetworkLink linkAt(const QString &serverUrl, std::optional<QString> code = QStringLiteral("K7M4PX")) {
    NetworkLink link;
    link.code = std::move(code);
    link.name = QStringLiteral("Суши Мастер");
    link.serverUrl = serverUrl;
    return link;
}

// The till's own preferences in a temporary INI file, in the shared package's store shape.
struct Prefs {
    tolvu::test::TempSettings temp;
    tolvu::PrefsStore prefs{temp.filePath()};
    std::shared_ptr<tolvu::LanguageStore> store = std::make_shared<tolvu::LanguageStore>(prefs);

    std::optional<QString> stored() { return await(prefs.read(NetworkJoin::linkKey())); }
};

}  // namespace

class TestNetworkDirectory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void normalizeNetworkCode_data();
    void normalizeNetworkCode();
    void isKaldroServerUrl_data();
    void isKaldroServerUrl();
    void directoryAddressRule_data();
    void directoryAddressRule();
    void endpointsFromPreferences();

    void serversOfReadsTheList();
    void serversOfOverHttpsDropsPlainServers();
    void serversOfFailures_data();
    void serversOfFailures();
    void noDirectoryAddressAsksOnlyTheProbe();
    void failureTexts();

    void recheckFollowsAConfirmedMove();
    void recheckGivesNothing_data();
    void recheckGivesNothing();
    void recheckKeepsTheLogoOfAnUnchangedAddress();
    void currentCode_data();
    void currentCode();
    void logoSizeCap_data();
    void logoSizeCap();

    void storedFormKeepsItsMemberOrder();
    void storedFormReadsBack_data();
    void storedFormReadsBack();

    void joinStoresAndForgets();
    void followMoveAsksOncePerRun();
    void followMoveStoresTheMovedLink();
    void answersArrivingAfterTheLinkChangedAreDropped();
    void refreshCodeStoresTheNewCode();

private:
    std::unique_ptr<NetworkDirectory> directoryAt(const FakeCore &directory, const QString &probe,
                                                  int timeoutMs = 3000) {
        return std::make_unique<NetworkDirectory>(ConnectEndpoints{directory.url("/api/v1/").toString(), probe},
                                                  std::chrono::milliseconds(timeoutMs));
    }

    FakeCore tls_;  // the network servers, their logos, a directory reached over HTTPS
};

void TestNetworkDirectory::initTestCase() {
    QVERIFY(tls_.listenTls());
    tolvu::test::trustFakeCoreTls(tls_);
}

void TestNetworkDirectory::normalizeNetworkCode_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<std::optional<QString>>("code");
    const std::optional<QString> k7m(QStringLiteral("K7M4PX"));
    QTest::newRow("hyphen, lower case") << "k7m-4px" << k7m;
    QTest::newRow("space") << "K7M 4PX" << k7m;
    QTest::newRow("Cyrillic look-alikes") << QStringLiteral("К7М 4РХ") << k7m;
    QTest::newRow("Cyrillic lower case") << QStringLiteral("к7м-4рх") << k7m;
    QTest::newRow("runs of gaps") << " K7M -- 4PX\t" << k7m;
    QTest::newRow("every look-alike") << QStringLiteral("АВЕКМН") << std::optional<QString>("ABEKMH");
    QTest::newRow("five") << "K7M4P" << std::optional<QString>();
    QTest::newRow("seven") << "K7M4PXA" << std::optional<QString>();
    QTest::newRow("digit 0") << "K7M40X" << std::optional<QString>();
    QTest::newRow("digit 1") << "K7M41X" << std::optional<QString>();
    QTest::newRow("letter I") << "K7M4IX" << std::optional<QString>();
    QTest::newRow("letter L") << "K7M4LX" << std::optional<QString>();
    QTest::newRow("letter O") << "K7M4OX" << std::optional<QString>();
    QTest::newRow("other Cyrillic") << QStringLiteral("K7M4ПX") << std::optional<QString>();
    QTest::newRow("empty") << "" << std::optional<QString>();
}

void TestNetworkDirectory::normalizeNetworkCode() {
    QFETCH(QString, input);
    QFETCH(std::optional<QString>, code);
    QCOMPARE(kaldro::normalizeNetworkCode(input), code);
}

void TestNetworkDirectory::isKaldroServerUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://core.sushi.kz/api/v1" << true;
    QTest::newRow("https LAN") << "https://192.168.1.10:8443/api/v1" << true;
    QTest::newRow("http localhost") << "http://localhost:3000/api/v1" << true;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:3000/api/v1" << true;
    QTest::newRow("http 127.0.0.0/8") << "http://127.8.9.10/api/v1" << true;
    QTest::newRow("http ::1") << "http://[::1]:3000/api/v1" << true;
    // An emulator's host on a phone; an ordinary LAN address on a till.
    QTest::newRow("http 10.0.2.2") << "http://10.0.2.2:3000/api/v1" << false;
    QTest::newRow("http LAN") << "http://192.168.1.10:3000/api/v1" << false;
    QTest::newRow("http public") << "http://core.sushi.kz/api/v1" << false;
    QTest::newRow("http localhost look-alike") << "http://localhost.sushi.kz/api/v1" << false;
    QTest::newRow("other scheme") << "ftp://core.sushi.kz" << false;
    QTest::newRow("no host") << "https:///api/v1" << false;
    QTest::newRow("not an address") << "core sushi" << false;
    QTest::newRow("empty") << "" << false;
}

void TestNetworkDirectory::isKaldroServerUrl() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(kaldro::isKaldroServerUrl(url), accepted);
}

void TestNetworkDirectory::directoryAddressRule_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("base");
    QTest::newRow("built in") << ConnectEndpoints::builtInDirectoryUrl() << true
                              << ConnectEndpoints::builtInDirectoryUrl();
    QTest::newRow("trailing slashes cut")
        << "https://dir.example.kz/api/v1//" << true << "https://dir.example.kz/api/v1";
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("http localhost") << "http://localhost:4000/api/v1" << true << "http://localhost:4000/api/v1";
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:4000/api/v1" << true << "http://127.0.0.1:4000/api/v1";
    QTest::newRow("http LAN") << "http://10.0.0.5/api/v1" << false << "";
    QTest::newRow("http public") << "http://dir.example.kz/api/v1" << false << "";
    QTest::newRow("not an address") << "dir example" << false << "";
}

void TestNetworkDirectory::directoryAddressRule() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QFETCH(QString, base);
    try {
        NetworkDirectory directory(ConnectEndpoints{url, ConnectEndpoints::builtInProbeUrl()});
        QVERIFY(accepted);
        QCOMPARE(directory.baseUrl(), base);
    } catch (const KaldroArgumentError &error) {
        QVERIFY(!accepted);
        QCOMPARE(error.name(), QStringLiteral("url"));
        QCOMPARE(error.message(), QStringLiteral("the directory of networks is https only"));
    }
}

void TestNetworkDirectory::endpointsFromPreferences() {
    Prefs prefs;
    const ConnectEndpoints builtIn = await(ConnectEndpoints::read(prefs.store));
    QCOMPARE(builtIn.directoryUrl, ConnectEndpoints::builtInDirectoryUrl());
    QCOMPARE(builtIn.probeUrl, ConnectEndpoints::builtInProbeUrl());
    QVERIFY(builtIn.directoryUrl.startsWith("https://") && builtIn.probeUrl.endsWith("/generate_204"));

    await(prefs.prefs.write(QStringLiteral("kaldro.directoryUrl"), QStringLiteral(" http://127.0.0.1:4000/api/v1 ")));
    await(prefs.prefs.write(QStringLiteral("kaldro.connectivityCheckUrl"), QStringLiteral("  ")));
    const ConnectEndpoints moved = await(ConnectEndpoints::read(prefs.store));
    QCOMPARE(moved.directoryUrl, QStringLiteral("http://127.0.0.1:4000/api/v1"));
    QCOMPARE(moved.probeUrl, ConnectEndpoints::builtInProbeUrl());
}

void TestNetworkDirectory::serversOfReadsTheList() {
    FakeCore directory;
    QVERIFY(directory.listen());
    const QString a = QStringLiteral("https://a.sushi.kz/api/v1");
    const QString local = directory.url("/api/v1").toString();  // a development server
    directory.on(
        "POST", "/api/v1/directory/sign-in",
        FakeResponse::json(
            QJsonObject{{"servers", QJsonArray{QJsonObject{{"serverUrl", a}}, QJsonObject{{"serverUrl", a + "/"}},
                                               QJsonObject{{"serverUrl", 42}}, "https://b.sushi.kz",
                                               QJsonObject{{"serverUrl", local + "//"}},
                                               QJsonObject{{"serverUrl", "http://10.0.0.5/api/v1"}},
                                               QJsonObject{{"serverUrl", "https:///x"}},
                                               QJsonObject{{"serverUrl", "https://c.kz//"}}}}},
            201));
    const auto client = directoryAt(directory, closedUrl("/generate_204"));

    const QStringList servers = await(client->serversOf(QStringLiteral("+77071234567")));
    QCOMPARE(servers, (QStringList{a, local, QStringLiteral("https://c.kz")}));

    const auto sent = directory.requestsTo("POST", "/api/v1/directory/sign-in");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].json(), (QJsonObject{{"phone", "+77071234567"}}));
    QCOMPARE(sent[0].header("Accept"), QByteArray("application/json"));
    QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!sent[0].hasHeader("Authorization"));
}

void TestNetworkDirectory::serversOfOverHttpsDropsPlainServers() {
    tls_.clearScript();
    tls_.on("POST", "/api/v1/directory/sign-in",
            FakeResponse::json(
                QJsonObject{{"servers", QJsonArray{QJsonObject{{"serverUrl", "http://127.0.0.1:3000/api/v1"}},
                                                   QJsonObject{{"serverUrl", "https://a.sushi.kz/api/v1"}}}}}));
    const auto client = directoryAt(tls_, closedUrl("/generate_204"));
    QCOMPARE(await(client->serversOf(QStringLiteral("+77071234567"))), QStringList{"https://a.sushi.kz/api/v1"});
}

void TestNetworkDirectory::serversOfFailures_data() {
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<bool>("probeAnswers");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<std::optional<QString>>("message");
    QTest::addColumn<std::optional<qint64>>("retryAfter");
    QTest::addColumn<bool>("probed");
    const std::optional<QString> none;
    const std::optional<qint64> noWait;

    QTest::newRow("503") << FakeResponse::json(503, "{}") << true << Problem::directoryDown << none << noWait << false;
    QTest::newRow("404") << FakeResponse::json(404, "{}") << true << Problem::directoryDown << none << noWait << false;
    QTest::newRow("redirect") << withHeader(FakeResponse::empty(302), "Location", "https://elsewhere.kz/") << true
                              << Problem::badAnswer << none << noWait << false;
    QTest::newRow("no servers member") << FakeResponse::json(QJsonObject{{"items", QJsonArray()}}) << true
                                       << Problem::badAnswer << none << noWait << false;
    QTest::newRow("servers not a list") << FakeResponse::json(QJsonObject{{"servers", "a"}}) << true
                                        << Problem::badAnswer << none << noWait << false;
    QTest::newRow("array body") << FakeResponse::json(200, "[]") << true << Problem::badAnswer << none << noWait
                                << false;
    QTest::newRow("invalid JSON") << FakeResponse::json(200, "{\"servers\":") << true << Problem::badAnswer << none
                                  << noWait << false;
    QTest::newRow("429 with message and wait")
        << FakeResponse::json(
               QJsonObject{{"error", QJsonObject{{"message", "  Подождите немного  "},
                                                 {"details", QJsonObject{{"retryAfterSeconds", 12.2}}}}}},
               429)
        << true << Problem::tooManyTries << std::optional<QString>(QStringLiteral("Подождите немного"))
        << std::optional<qint64>(13) << false;
    QTest::newRow("429 with retry-after header")
        << withHeader(FakeResponse::json(429, "{\"error\":{\"message\":\"  \"}}"), "Retry-After", "30") << true
        << Problem::tooManyTries << none << std::optional<qint64>(30) << false;
    QTest::newRow("429 bare") << FakeResponse::json(429, "oops") << true << Problem::tooManyTries << none << noWait
                              << false;
    QTest::newRow("unreachable, internet works")
        << FakeResponse::dropped() << true << Problem::directoryDown << none << noWait << true;
    QTest::newRow("unreachable, no internet")
        << FakeResponse::dropped() << false << Problem::directoryUnavailable << none << noWait << true;
    QTest::newRow("head late") << headDelayed(1500) << true << Problem::directoryDown << none << noWait << true;
    QTest::newRow("body late") << bodyDelayed(1500) << true << Problem::directoryDown << none << noWait << true;
}

void TestNetworkDirectory::serversOfFailures() {
    QFETCH(FakeResponse, answer);
    QFETCH(bool, probeAnswers);
    QFETCH(Problem, problem);
    QFETCH(std::optional<QString>, message);
    QFETCH(std::optional<qint64>, retryAfter);
    QFETCH(bool, probed);

    FakeCore directory, probe;
    QVERIFY(directory.listen() && probe.listen());
    directory.on("POST", "/api/v1/directory/sign-in", answer);
    probe.on("GET", "/generate_204", FakeResponse::json(500, "{}"));  // any status proves the internet
    const QString probeUrl = probeAnswers ? probe.url("/generate_204").toString() : closedUrl("/generate_204");
    const auto client = directoryAt(directory, probeUrl, 400);

    const NetworkConnectError error = failureOf(client->serversOf(QStringLiteral("+77071234567")));
    QCOMPARE(error.problem(), problem);
    QCOMPARE(error.message(), message);
    QCOMPARE(error.retryAfter(), retryAfter);
    QCOMPARE(probe.requestsTo("GET", "/generate_204").size(), probed && probeAnswers ? 1 : 0);
}

void TestNetworkDirectory::noDirectoryAddressAsksOnlyTheProbe() {
    FakeCore probe;
    QVERIFY(probe.listen());
    NetworkDirectory up(ConnectEndpoints{QString(), probe.url("/generate_204").toString()});
    QCOMPARE(failureOf(up.serversOf(QStringLiteral("+77071234567"))).problem(), Problem::directoryDown);
    QCOMPARE(probe.requests().size(), 1);
    QCOMPARE(probe.requests()[0].path, QByteArray("/generate_204"));

    NetworkDirectory down(ConnectEndpoints{QString(), closedUrl("/generate_204")});
    QCOMPARE(failureOf(down.serversOf(QStringLiteral("+77071234567"))).problem(), Problem::directoryUnavailable);
}

void TestNetworkDirectory::failureTexts() {
    QCOMPARE(NetworkConnectError(Problem::codeFormat).messageIn(),
             QStringLiteral("В коде сети 6 знаков, буквы и цифры. Например, K7M 4PX"));
    QCOMPARE(NetworkConnectError(Problem::notFound).messageIn(),
             QStringLiteral("Сеть с таким кодом не найдена. Проверьте код у администратора"));
    QCOMPARE(NetworkConnectError(Problem::tooManyTries).messageIn(),
             QStringLiteral("Слишком много попыток. Подождите 10 минут и попробуйте снова"));
    QCOMPARE(NetworkConnectError(Problem::tooManyTries, std::nullopt, QStringLiteral("Ждите")).messageIn(),
             QStringLiteral("Ждите"));
    QCOMPARE(NetworkConnectError(Problem::directoryUnavailable).messageIn(),
             QStringLiteral("Для первого подключения нужен интернет. Подключите устройство к интернету или Wi-Fi и "
                            "нажмите «Повторить»"));
    QCOMPARE(NetworkConnectError(Problem::directoryDown).messageIn(),
             QStringLiteral("Не получилось связаться с Tolvu. Проверьте интернет и попробуйте ещё раз, или "
                            "обратитесь в поддержку"));
    QCOMPARE(NetworkConnectError(Problem::networkUnavailable, QStringLiteral("Суши")).messageIn(),
             QStringLiteral("Сеть «Суши» сейчас не отвечает. Попробуйте ещё раз через минуту"));
    QCOMPARE(NetworkConnectError(Problem::networkUnavailable).messageIn(),
             QStringLiteral("Сеть «» сейчас не отвечает. Попробуйте ещё раз через минуту"));
    QCOMPARE(NetworkConnectError(Problem::badAnswer).messageIn(),
             QStringLiteral("Не получилось проверить сеть. Попробуйте ещё раз"));
    QCOMPARE(QString::fromUtf8(NetworkConnectError(Problem::badAnswer).what()),
             QStringLiteral("Не получилось проверить сеть. Попробуйте ещё раз"));
}

void TestNetworkDirectory::recheckFollowsAConfirmedMove() {
    FakeCore directory;
    QVERIFY(directory.listen());
    tls_.clearScript();
    tls_.clearRequests();
    const QString newServer = tls_.url("/moved/api/v1").toString();
    directory.on("GET", "/api/v1/directory/networks/K7M4PX",
                 FakeResponse::json(QJsonObject{{"code", "K7M4PX"},
                                                {"name", "  Суши Мастер  "},
                                                {"serverUrl", newServer + "/"},
                                                {"logoUrl", tls_.url("/old-logo.png").toString()}}));
    tls_.on("GET", "/moved/api/v1/network-connect/K7M4PX",
            FakeResponse::json(QJsonObject{
                {"code", "K7M4PX"}, {"name", " Суши Мастер Астана "}, {"logoUrl", tls_.url("/logo.png").toString()}}));
    tls_.on("GET", "/logo.png", FakeResponse::json(200, "PNG-BYTES"));
    const auto client = directoryAt(directory, closedUrl("/generate_204"));

    NetworkLink old = linkAt(QStringLiteral("https://old.sushi.kz/api/v1"));
    old.networkId = QStringLiteral("net-1");
    old.logo = QByteArray("OLD");
    const std::optional<NetworkLink> moved = await(client->recheck(old));
    QVERIFY(moved);
    QCOMPARE(moved->code, std::optional<QString>("K7M4PX"));
    QCOMPARE(moved->networkId, std::optional<QString>());
    QCOMPARE(moved->name, QStringLiteral("Суши Мастер Астана"));
    QCOMPARE(moved->serverUrl, newServer);
    QCOMPARE(moved->logoUrl, std::optional<QString>(tls_.url("/logo.png").toString()));
    QCOMPARE(moved->logo, std::optional<QByteArray>("PNG-BYTES"));
    QVERIFY(moved->isValid());
}

void TestNetworkDirectory::recheckGivesNothing_data() {
    QTest::addColumn<QJsonObject>("found");  // the directory's answer, with "@" for the new server
    QTest::addColumn<int>("foundStatus");
    QTest::addColumn<FakeResponse>("confirmed");
    QTest::addColumn<bool>("confirmAsked");

    const QJsonObject found{{"code", "K7M4PX"}, {"name", "Суши"}, {"serverUrl", "@"}};
    const FakeResponse fine = FakeResponse::json(QJsonObject{{"code", "K7M4PX"}});
    auto with = [](QJsonObject object, const char *key, QJsonValue value) {
        object.insert(QLatin1StringView(key), value);
        return object;
    };
    QTest::newRow("same server") << with(found, "serverUrl", "https://old.sushi.kz/api/v1") << 200 << fine << false;
    QTest::newRow("not found") << found << 404 << fine << false;
    QTest::newRow("directory 503") << found << 503 << fine << false;
    QTest::newRow("directory 429") << found << 429 << fine << false;
    QTest::newRow("another code") << with(found, "code", "P9Q2RS") << 200 << fine << false;
    QTest::newRow("blank name") << with(found, "name", "  ") << 200 << fine << false;
    QTest::newRow("plain server") << with(found, "serverUrl", "http://127.0.0.1:1/api/v1") << 200 << fine << false;
    QTest::newRow("plain logo") << with(found, "logoUrl", "http://logo.kz/a.png") << 200 << fine << false;
    QTest::newRow("server 500") << found << 200 << FakeResponse::json(500, "{}") << true;
    QTest::newRow("server silent") << found << 200 << FakeResponse::dropped() << true;
    QTest::newRow("server 429") << found << 200 << FakeResponse::json(429, "{}") << true;
    QTest::newRow("server 404") << found << 200 << FakeResponse::json(404, "{}") << true;
    QTest::newRow("server names another code")
        << found << 200 << FakeResponse::json(QJsonObject{{"code", "P9Q2RS"}}) << true;
    QTest::newRow("server without body") << found << 200 << FakeResponse::empty(200) << true;
}

void TestNetworkDirectory::recheckGivesNothing() {
    QFETCH(QJsonObject, found);
    QFETCH(int, foundStatus);
    QFETCH(FakeResponse, confirmed);
    QFETCH(bool, confirmAsked);

    FakeCore directory;
    QVERIFY(directory.listen());
    tls_.clearScript();
    tls_.clearRequests();
    if (found.value("serverUrl") == QJsonValue("@")) found.insert("serverUrl", tls_.url("/api/v1").toString());
    directory.on("GET", "/api/v1/directory/networks/K7M4PX", FakeResponse::json(found, foundStatus));
    tls_.on("GET", "/api/v1/network-connect/K7M4PX", confirmed);
    const auto client = directoryAt(directory, closedUrl("/generate_204"));

    QCOMPARE(await(client->recheck(linkAt(QStringLiteral("https://old.sushi.kz/api/v1")))),
             std::optional<NetworkLink>());
    QCOMPARE(directory.requests().size(), 1);
    // (Qt sends a request again once when the connection drops before any answer.)
    QCOMPARE(!tls_.requestsTo("GET", "/api/v1/network-connect/K7M4PX").isEmpty(), confirmAsked);
}

void TestNetworkDirectory::recheckKeepsTheLogoOfAnUnchangedAddress() {
    FakeCore directory;
    QVERIFY(directory.listen());
    tls_.clearScript();
    const QString logoUrl = tls_.url("/logo.png").toString();
    directory.on("GET", "/api/v1/directory/networks/K7M4PX",
                 FakeResponse::json(
                     QJsonObject{{"code", "K7M4PX"}, {"name", "Суши"}, {"serverUrl", tls_.url("/api/v1").toString()}}));
    tls_.on("GET", "/api/v1/network-connect/K7M4PX",
            FakeResponse::json(QJsonObject{{"code", "K7M4PX"}, {"logoUrl", logoUrl}}));
    tls_.on("GET", "/logo.png", FakeResponse::json(503, "{}"));
    const auto client = directoryAt(directory, closedUrl("/generate_204"));

    NetworkLink old = linkAt(QStringLiteral("https://old.sushi.kz/api/v1"));
    old.logoUrl = logoUrl;
    old.logo = QByteArray("OLD");
    const std::optional<NetworkLink> moved = await(client->recheck(old));
    QVERIFY(moved);
    QCOMPARE(moved->name, QStringLiteral("Суши"));
    QCOMPARE(moved->logo, std::optional<QByteArray>("OLD"));

    // A bad logo address costs the logo, not the move.
    tls_.clearScript();
    tls_.on("GET", "/api/v1/network-connect/K7M4PX",
            FakeResponse::json(QJsonObject{{"code", "K7M4PX"}, {"logoUrl", "http://logo.kz/a.png"}}));
    const std::optional<NetworkLink> plain = await(client->recheck(old));
    QVERIFY(plain);
    QCOMPARE(plain->logoUrl, std::optional<QString>());
    QCOMPARE(plain->logo, std::optional<QByteArray>());
}

void TestNetworkDirectory::currentCode_data() {
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<std::optional<QString>>("code");
    QTest::newRow("new code") << FakeResponse::json(QJsonObject{{"code", "K7M4PX"}, {"currentCode", "p9q-2rs"}})
                              << std::optional<QString>("P9Q2RS");
    QTest::newRow("same code") << FakeResponse::json(QJsonObject{{"code", "K7M4PX"}, {"currentCode", "k7m 4px"}})
                               << std::optional<QString>();
    QTest::newRow("invalid code") << FakeResponse::json(QJsonObject{{"code", "K7M4PX"}, {"currentCode", "P9Q2R0"}})
                                  << std::optional<QString>();
    QTest::newRow("not a text") << FakeResponse::json(QJsonObject{{"code", "K7M4PX"}, {"currentCode", 7}})
                                << std::optional<QString>();
    QTest::newRow("another network") << FakeResponse::json(QJsonObject{{"code", "A2B3C4"}, {"currentCode", "P9Q2RS"}})
                                     << std::optional<QString>();
    QTest::newRow("201") << FakeResponse::json(QJsonObject{{"code", "K7M4PX"}, {"currentCode", "P9Q2RS"}}, 201)
                         << std::optional<QString>();
    QTest::newRow("silent") << FakeResponse::dropped() << std::optional<QString>();
}

void TestNetworkDirectory::currentCode() {
    QFETCH(FakeResponse, answer);
    QFETCH(std::optional<QString>, code);
    FakeCore server;
    QVERIFY(server.listen());
    server.on("GET", "/api/v1/network-connect/K7M4PX", answer);
    const NetworkDirectory directory(ConnectEndpoints{QString(), closedUrl("/generate_204")});
    QCOMPARE(await(directory.currentCode(linkAt(server.url("/api/v1").toString()))), code);
    const qsizetype asked = server.requests().size();
    QVERIFY(asked > 0);
    QCOMPARE(await(directory.currentCode(linkAt(server.url("/api/v1").toString(), std::nullopt))),
             std::optional<QString>());
    QCOMPARE(server.requests().size(), asked);
}

void TestNetworkDirectory::logoSizeCap_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("taken");
    QTest::newRow("1 MiB") << "/logo.png" << 200 << 1048576 << true;
    QTest::newRow("1 byte") << "/logo.png" << 200 << 1 << true;
    QTest::newRow("1 MiB and a byte") << "/logo.png" << 200 << 1048577 << false;
    QTest::newRow("empty") << "/logo.png" << 200 << 0 << false;
    QTest::newRow("404") << "/logo.png" << 404 << 10 << false;
}

void TestNetworkDirectory::logoSizeCap() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, size);
    QFETCH(bool, taken);
    tls_.clearScript();
    tls_.on("GET", path.toUtf8(), FakeResponse::json(status, QByteArray(size, 'x')));
    const NetworkDirectory directory(ConnectEndpoints{QString(), closedUrl("/generate_204")});
    const std::optional<QByteArray> logo = await(directory.logo(tls_.url(path).toString()));
    QCOMPARE(logo.has_value(), taken);
    if (taken) QCOMPARE(logo->size(), size);
}

void TestNetworkDirectory::storedFormKeepsItsMemberOrder() {
    NetworkLink bare;
    bare.networkId = QStringLiteral("net-1");
    bare.name = QStringLiteral("Суши \"Мастер\"");
    bare.serverUrl = QStringLiteral("https://core.sushi.kz/api/v1");
    QCOMPARE(bare.toJsonText(),
             QStringLiteral("{\"code\":null,\"networkId\":\"net-1\",\"name\":\"Суши \\\"Мастер\\\"\","
                            "\"serverUrl\":\"https://core.sushi.kz/api/v1\",\"logoUrl\":null,"
                            "\"logo\":null}"));

    NetworkLink full = bare.copyWith(QStringLiteral("K7M4PX"), QByteArray("\x89PNG\xff", 5));
    full.logoUrl = QStringLiteral("https://core.sushi.kz/logo.png");
    QCOMPARE(full.toJsonText(),
             QStringLiteral("{\"code\":\"K7M4PX\",\"networkId\":\"net-1\",\"name\":\"Суши \\\"Мастер\\\"\","
                            "\"serverUrl\":\"https://core.sushi.kz/api/v1\","
                            "\"logoUrl\":\"https://core.sushi.kz/logo.png\",\"logo\":\"iVBOR/8=\"}"));
    QCOMPARE(NetworkLink::fromJsonText(full.toJsonText()), std::optional<NetworkLink>(full));
    QCOMPARE(full.copyWith().code, full.code);
}

void TestNetworkDirectory::storedFormReadsBack_data() {
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<bool>("restores");
    QTest::addColumn<std::optional<QString>>("code");
    auto text = [](const char *json) { return std::optional<QString>(QString::fromUtf8(json)); };
    const std::optional<QString> none;

    QTest::newRow("nothing") << none << false << none;
    QTest::newRow("network id without code")
        << text(R"({"networkId":"n1","name":"Суши","serverUrl":"https://a.kz/api/v1"})") << true << none;
    QTest::newRow("code normalized")
        << text(R"({"code":"k7m-4px","name":"Суши","serverUrl":"https://a.kz/api/v1","logo":null})") << true
        << std::optional<QString>("K7M4PX");
    QTest::newRow("neither code nor id") << text(R"({"name":"Суши","serverUrl":"https://a.kz/api/v1"})") << false
                                         << none;
    QTest::newRow("code that does not normalize, with id")
        << text(R"({"code":"K7M40X","networkId":"n1","name":"Суши","serverUrl":"https://a.kz/api/v1"})") << false
        << none;
    QTest::newRow("no name") << text(R"({"networkId":"n1","serverUrl":"https://a.kz/api/v1"})") << false << none;
    QTest::newRow("no server") << text(R"({"networkId":"n1","name":"Суши"})") << false << none;
    QTest::newRow("plain LAN server") << text(
                                             R"({"networkId":"n1","name":"Суши","serverUrl":"http://10.0.2.2/api/v1"})")
                                      << false << none;
    QTest::newRow("a member of another type")
        << text(R"({"networkId":5,"code":"K7M4PX","name":"Суши","serverUrl":"https://a.kz/api/v1"})") << false << none;
    QTest::newRow("bad Base64")
        << text(R"({"networkId":"n1","name":"Суши","serverUrl":"https://a.kz/api/v1","logo":"**"})") << false << none;
    QTest::newRow("not JSON") << text("{\"networkId\":") << false << none;
    QTest::newRow("not an object") << text("[1]") << false << none;
}

void TestNetworkDirectory::storedFormReadsBack() {
    QFETCH(std::optional<QString>, text);
    QFETCH(bool, restores);
    QFETCH(std::optional<QString>, code);
    const std::optional<NetworkLink> link = NetworkLink::fromJsonText(text);
    QCOMPARE(link.has_value(), restores);
    if (link) QCOMPARE(link->code, code);
}

void TestNetworkDirectory::joinStoresAndForgets() {
    Prefs prefs;
    QCOMPARE(await(NetworkJoin::restore(prefs.store)), std::optional<NetworkLink>());
    await(prefs.prefs.write(NetworkJoin::linkKey(), QStringLiteral("{\"code\":1}")));
    QCOMPARE(await(NetworkJoin::restore(prefs.store)), std::optional<NetworkLink>());
    QCOMPARE(prefs.stored(), std::optional<QString>("{\"code\":1}"));  // nothing is repaired

    auto directory = std::make_shared<NetworkDirectory>(ConnectEndpoints{QString(), closedUrl("/generate_204")});
    NetworkJoin join(directory, prefs.store, std::nullopt);
    const NetworkLink link = linkAt(QStringLiteral("https://a.sushi.kz/api/v1"));
    await(join.joined(link));
    QCOMPARE(join.link(), std::optional<NetworkLink>(link));
    QCOMPARE(prefs.stored(), std::optional<QString>(link.toJsonText()));
    QCOMPARE(await(NetworkJoin::restore(prefs.store)), std::optional<NetworkLink>(link));

    join.left();  // the controller removes the keys itself
    QVERIFY(!join.link());
    QVERIFY(prefs.stored());

    await(join.joined(link));
    await(join.manual());
    QVERIFY(!join.link());
    QCOMPARE(prefs.stored(), std::optional<QString>());
}

void TestNetworkDirectory::followMoveAsksOncePerRun() {
    Prefs prefs;
    FakeCore directory;
    QVERIFY(directory.listen());
    directory.on("GET", "/api/v1/directory/networks/K7M4PX", FakeResponse::json(404, "{}"));
    auto client = std::shared_ptr<NetworkDirectory>(directoryAt(directory, closedUrl("/generate_204")));
    NetworkJoin join(client, prefs.store, linkAt(QStringLiteral("https://a.sushi.kz/api/v1")));

    // The second call comes while the first waits: the mark is set before the question.
    auto first = join.followMove();
    QVERIFY(join.moveChecked());
    QCOMPARE(await(join.followMove()), std::optional<QString>());
    QCOMPARE(await(std::move(first)), std::optional<QString>());
    QCOMPARE(await(join.followMove()), std::optional<QString>());
    QCOMPARE(directory.requests().size(), 1);

    // A newly joined link may be checked again.
    await(join.joined(linkAt(QStringLiteral("https://b.sushi.kz/api/v1"))));
    QVERIFY(!join.moveChecked());
    QCOMPARE(await(join.followMove()), std::optional<QString>());
    QCOMPARE(directory.requests().size(), 2);

    // Without a code there is nothing to ask.
    await(join.joined(linkAt(QStringLiteral("https://b.sushi.kz/api/v1"), std::nullopt)));
    QCOMPARE(await(join.followMove()), std::optional<QString>());
    QCOMPARE(directory.requests().size(), 2);
}

void TestNetworkDirectory::followMoveStoresTheMovedLink() {
    Prefs prefs;
    FakeCore directory;
    QVERIFY(directory.listen());
    tls_.clearScript();
    const QString newServer = tls_.url("/api/v1").toString();
    directory.on("GET", "/api/v1/directory/networks/K7M4PX",
                 FakeResponse::json(QJsonObject{{"code", "K7M4PX"}, {"name", "Суши"}, {"serverUrl", newServer}}));
    tls_.on("GET", "/api/v1/network-connect/K7M4PX", FakeResponse::json(QJsonObject{{"code", "K7M4PX"}}));
    auto client = std::shared_ptr<NetworkDirectory>(directoryAt(directory, closedUrl("/generate_204")));
    NetworkJoin join(client, prefs.store, linkAt(QStringLiteral("https://a.sushi.kz/api/v1")));

    QCOMPARE(await(join.followMove()), std::optional<QString>(newServer));
    QVERIFY(join.link());
    QCOMPARE(join.link()->serverUrl, newServer);
    QVERIFY(!join.moveChecked());
    QCOMPARE(await(NetworkJoin::restore(prefs.store)), join.link());
}

void TestNetworkDirectory::answersArrivingAfterTheLinkChangedAreDropped() {
    Prefs prefs;
    FakeCore directory;
    QVERIFY(directory.listen());
    tls_.clearScript();
    FakeResponse slow = FakeResponse::json(
        QJsonObject{{"code", "K7M4PX"}, {"name", "Суши"}, {"serverUrl", tls_.url("/api/v1").toString()}});
    slow.headDelayMs = 200;
    directory.on("GET", "/api/v1/directory/networks/K7M4PX", slow);
    FakeResponse slowCode = FakeResponse::json(QJsonObject{{"code", "K7M4PX"}, {"currentCode", "P9Q2RS"}});
    slowCode.headDelayMs = 200;
    tls_.on("GET", "/api/v1/network-connect/K7M4PX", slowCode);
    auto client = std::shared_ptr<NetworkDirectory>(directoryAt(directory, closedUrl("/generate_204")));

    // The user leaves the network while the move is checked: it is not joined again.
    NetworkJoin join(client, prefs.store, linkAt(QStringLiteral("https://a.sushi.kz/api/v1")));
    auto moving = join.followMove();
    join.left();
    QCOMPARE(await(std::move(moving)), std::optional<QString>());
    QVERIFY(!join.link());
    QCOMPARE(prefs.stored(), std::optional<QString>());

    // Another network is joined while the code is refreshed: the old one is not written back.
    const NetworkLink old = linkAt(tls_.url("/api/v1").toString());
    await(join.joined(old));
    auto refreshing = join.refreshCode();
    const NetworkLink other = linkAt(QStringLiteral("https://b.sushi.kz/api/v1"), QStringLiteral("A2B3C4"));
    await(join.joined(other));
    QCOMPARE(await(std::move(refreshing)), false);
    QCOMPARE(join.link(), std::optional<NetworkLink>(other));
    QCOMPARE(prefs.stored(), std::optional<QString>(other.toJsonText()));
}

void TestNetworkDirectory::refreshCodeStoresTheNewCode() {
    Prefs prefs;
    tls_.clearScript();
    tls_.on("GET", "/api/v1/network-connect/K7M4PX",
            FakeResponse::json(QJsonObject{{"code", "K7M4PX"}, {"currentCode", "P9Q 2RS"}}));
    auto client = std::make_shared<NetworkDirectory>(ConnectEndpoints{QString(), closedUrl("/generate_204")});
    NetworkLink link = linkAt(tls_.url("/api/v1").toString());
    link.logo = QByteArray("LOGO");
    NetworkJoin join(client, prefs.store, link);

    QCOMPARE(await(join.refreshCode()), true);
    QCOMPARE(join.link(), std::optional<NetworkLink>(link.copyWith(QStringLiteral("P9Q2RS"))));
    QCOMPARE(await(NetworkJoin::restore(prefs.store)), join.link());

    // The server now names the code the till holds: nothing to store.
    tls_.clearScript();
    tls_.on("GET", "/api/v1/network-connect/P9Q2RS", FakeResponse::json(QJsonObject{{"code", "P9Q2RS"}}));
    QCOMPARE(await(join.refreshCode()), false);

    NetworkJoin empty(client, prefs.store, std::nullopt);
    QCOMPARE(await(empty.refreshCode()), false);
}

QTEST_GUILESS_MAIN(TestNetworkDirectory)
#include "test_network_directory.moc"
