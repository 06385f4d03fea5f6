// The test harness itself: the scripted HTTP server, the realtime server, the task awaiter
// that every other test relies on, and the font world the tests see.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/temp_settings.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QWebSocket>

#include <fontconfig/fontconfig.h>

#include <algorithm>

using namespace tolvu::test;

namespace {
// Holds copies of what the tests check, so nothing here depends on the reply object, which fetch
// releases before it returns.
struct Reply {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// The request, verb and body come by value because the coroutine outlives the call expression: its
// frame needs its own copies across the co_await. The manager is only a pointer, so it must
// outlive the task.
QCoro::Task<Reply> fetch(QNetworkAccessManager *nam, QNetworkRequest request, QByteArray verb, QByteArray body) {
    QNetworkReply *reply = nam->sendCustomRequest(request, verb, body);
    co_await reply;
    // Without an HTTP status line the attribute is an invalid QVariant and toInt() gives 0, which
    // is how a dropped connection shows up in the tests. Everything is read here, before the reply
    // is released.
    Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(), reply->readAll()};
    // The coroutine resumes from the reply's own finished signal, so a direct delete would destroy
    // the object in the middle of its emission.
    reply->deleteLater();
    co_return out;
}

// Suspends before it throws, so the exception has to travel through a task that was already
// waiting, not out of the first call.
QCoro::Task<int> failLater() {
    QTimer t;
    t.start(5);
    co_await t;
    throw std::runtime_error("boom");
}

// Finishes only after ms milliseconds of a running event loop, so the same helper serves both the
// case that ends in time and the one that is given up.
QCoro::Task<int> answerLater(int value, int ms) {
    QTimer t;
    t.start(ms);
    co_await t;
    co_return value;
}
}  // namespace

// Each slot builds its servers and managers as locals, so no state passes from one test to the
// next.
class TestHarness : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordsRequestsAndAnswersFromTheScript();
    void delaysAndDropsAnswers();
    void servesTlsWithItsOwnCertificate();
    void realtimeRecordsAndSendsFrames();
    void awaitGivesResultsAndRethrows();
    void tempSettingsSurviveReopening();
    void fontsAreOnlyTheListedOnes();
};

void TestHarness::recordsRequestsAndAnswersFromTheScript() {
    FakeCore core;
    QVERIFY(core.listen());
    // Two answers under one method and path are used up in turn: the three POSTs below get 201,
    // 200 and 200.
    core.on("POST", "/api/v1/orders/a%2Bb", FakeResponse::json(201, R"({"n":1})"));
    core.on("POST", "/api/v1/orders/a%2Bb", FakeResponse::json(200, R"({"n":2})"));
    core.onPrefix("GET", "/api/v1/menu", FakeResponse::json(200, R"({"items":[]})"));
    QNetworkAccessManager nam;

    // fromEncoded takes the bytes as already escaped, so %2B is sent as written; the checks on
    // path and rawQuery below then show whether the server records them undecoded.
    QNetworkRequest post(QUrl::fromEncoded(core.url().toEncoded() + "/api/v1/orders/a%2Bb?q=1%2B2&x=y"));
    post.setRawHeader("X-Client", "kaldro-pos/0.1.0");
    post.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const auto first = await(fetch(&nam, post, "POST", R"({"amount":"1.00"})"));
    const auto second = await(fetch(&nam, post, "POST", "{}"));
    const auto third = await(fetch(&nam, post, "POST", "{}"));
    QCOMPARE(first.status, 201);
    QCOMPARE(first.body, QByteArray(R"({"n":1})"));
    QCOMPARE(second.body, QByteArray(R"({"n":2})"));
    QCOMPARE(third.body, QByteArray(R"({"n":2})"));  // the last answer repeats

    const auto prefixed = await(fetch(&nam, QNetworkRequest(core.url(QStringLiteral("/api/v1/menu/42"))), "GET", {}));
    QCOMPARE(prefixed.status, 200);
    // A path with no script is answered with 404 and still recorded, which makes 3 POSTs + 1 menu
    // request + this one = 5 requests.
    const auto unscripted = await(fetch(&nam, QNetworkRequest(core.url(QStringLiteral("/nowhere"))), "GET", {}));
    QCOMPARE(unscripted.status, 404);

    QCOMPARE(core.requests().size(), 5);
    const RecordedRequest &r = core.requests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/api/v1/orders/a%2Bb"));
    QCOMPARE(r.rawQuery, QByteArray("q=1%2B2&x=y"));
    // Sent as X-Client and asked for in lower case: the lookup must not depend on how the client
    // spelled the name.
    QCOMPARE(r.header("x-client"), QByteArray("kaldro-pos/0.1.0"));
    QCOMPARE(r.json().value(QStringLiteral("amount")).toString(), QStringLiteral("1.00"));
    QCOMPARE(core.requests().last().path, QByteArray("/nowhere"));
    QCOMPARE(core.requestsTo("POST", "/api/v1/orders/a%2Bb").size(), 3);
}

void TestHarness::delaysAndDropsAnswers() {
    FakeCore core;
    QVERIFY(core.listen());
    FakeResponse slowHead = FakeResponse::json(200, "{}");
    slowHead.headDelayMs = 150;
    core.on("GET", "/slow", slowHead);
    FakeResponse slowBody = FakeResponse::json(200, R"({"late":true})");
    slowBody.bodyDelayMs = 150;
    core.on("GET", "/late-body", slowBody);
    core.on("GET", "/drop", FakeResponse::dropped());
    QNetworkAccessManager nam;

    QElapsedTimer t;
    t.start();
    QCOMPARE(await(fetch(&nam, QNetworkRequest(core.url(QStringLiteral("/slow"))), "GET", {})).status, 200);
    // The bound is 140 for a delay of 150 ms, which leaves 10 ms for timers that fire a little
    // early.
    QVERIFY(t.elapsed() >= 140);
    t.restart();
    // fetch resumes only when the whole reply has finished, so a late body holds it up just as a
    // late head does.
    QCOMPARE(await(fetch(&nam, QNetworkRequest(core.url(QStringLiteral("/late-body"))), "GET", {})).body,
             QByteArray(R"({"late":true})"));
    QVERIFY(t.elapsed() >= 140);
    const auto dropped = await(fetch(&nam, QNetworkRequest(core.url(QStringLiteral("/drop"))), "GET", {}));
    // Which error is reported is left open; what matters is that there is one and that no status
    // came with it.
    QVERIFY(dropped.error != QNetworkReply::NoError);
    QCOMPARE(dropped.status, 0);
}

void TestHarness::servesTlsWithItsOwnCertificate() {
    FakeCore core;
    QVERIFY(core.listenTls());
    QVERIFY(core.url().toString().startsWith(QStringLiteral("https://127.0.0.1:")));
    // The digest is 32 raw bytes, not 64 hex digits, so it compares directly with what
    // QCryptographicHash returns.
    QCOMPARE(core.certificateSha256().size(), 32);
    core.on("GET", "/health", FakeResponse::json(200, R"({"ok":true})"));

    QNetworkAccessManager nam;
    QByteArray seen;
    // ignoreSslErrors works only if called while this signal is being handled, so the fingerprint
    // is compared right here. With any other certificate the errors stand and the request fails.
    connect(&nam, &QNetworkAccessManager::sslErrors, this, [&](QNetworkReply *reply, const QList<QSslError> &) {
        const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        seen = QCryptographicHash::hash(peer.toDer(), QCryptographicHash::Sha256);
        if (seen == core.certificateSha256()) reply->ignoreSslErrors();
    });
    const auto r = await(fetch(&nam, QNetworkRequest(core.url(QStringLiteral("/health"))), "GET", {}));
    // seen stays empty if the signal never fires, so this also proves that the handler ran.
    QCOMPARE(seen, core.certificateSha256());  // self-signed: the check is ours to make
    QCOMPARE(r.status, 200);
}

void TestHarness::realtimeRecordsAndSendsFrames() {
    FakeRealtime server;
    QVERIFY(server.listen());
    QWebSocket client;
    // The spies exist before open() so that no signal can come before anyone counts it.
    QSignalSpy got(&client, &QWebSocket::textMessageReceived);
    QSignalSpy connected(&client, &QWebSocket::connected);
    client.open(server.url(QStringLiteral("/api/v1/realtime")));
    QVERIFY(connected.wait(5000));
    // The client may learn of the connection before the server has registered it, so the count is
    // polled instead of read once.
    QTRY_COMPARE(server.clientCount(), 1);
    QCOMPARE(server.requestUrls().value(0).path(), QStringLiteral("/api/v1/realtime"));
    client.sendTextMessage(QStringLiteral(R"({"type":"auth"})"));
    QTRY_COMPARE(server.received(), QStringList{QStringLiteral(R"({"type":"auth"})")});
    server.send(QStringLiteral(R"({"type":"menu.updated"})"));
    QVERIFY(got.wait(5000));
    QCOMPARE(got.first().first().toString(), QStringLiteral(R"({"type":"menu.updated"})"));
    // Made before closeAll() so that the disconnect cannot slip by unseen.
    QSignalSpy gone(&client, &QWebSocket::disconnected);
    server.closeAll();
    QVERIFY(gone.wait(5000));
}

void TestHarness::awaitGivesResultsAndRethrows() {
    QCOMPARE(await(answerLater(7, 5)), 7);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(failLater()));
    // The task needs 100 ms and the wait is bounded at 10, so await gives up first and throws its
    // own exception type.
    QVERIFY_THROWS_EXCEPTION(TaskTimedOut, await(answerLater(1, 100), 10));
    QTest::qWait(200);  // the abandoned task still runs to its end and frees itself
}

void TestHarness::tempSettingsSurviveReopening() {
    TempSettings temp;
    temp.settings().setValue(QStringLiteral("coreUrl"), QStringLiteral("http://127.0.0.1/api/v1"));
    // The value is read through the object reopen() hands out, not through the one that set it.
    auto again = temp.reopen();
    QCOMPARE(again->value(QStringLiteral("coreUrl")).toString(), QStringLiteral("http://127.0.0.1/api/v1"));
    QVERIFY(temp.filePath().startsWith(temp.dirPath()));
}

// Whatever faces the machine has besides, a test sees only those of the folders its set-up names
// (ctest hands them over), and the generic families resolve inside them.
void TestHarness::fontsAreOnlyTheListedOnes() {
    // Skipping empty parts matters twice: an unset variable gives an empty list, which the next
    // check catches, and no empty folder gets in, whose "/" prefix would match every absolute
    // path.
    const QStringList folders = qEnvironmentVariable("TOLVU_TEST_FONT_FOLDERS").split(u'|', Qt::SkipEmptyParts);
    QVERIFY2(!folders.isEmpty(), "run under ctest: the font folders come from the test set-up");
    const auto inFolders = [&folders](const QString &file) {
        // The added slash keeps a sibling out: /a/fonts must not accept /a/fonts-extra/x.ttf.
        return std::any_of(folders.begin(), folders.end(),
                           [&file](const QString &folder) { return file.startsWith(folder + u'/'); });
    };

    FcConfig *config = FcInitLoadConfigAndFonts();
    QVERIFY(config);
    // An empty pattern matches every font of the configuration; the object set limits what comes
    // back to the file path.
    FcPattern *all = FcPatternCreate();
    FcObjectSet *fileOnly = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet *listed = FcFontList(config, all, fileOnly);
    QVERIFY(listed);
    QStringList seen;
    for (int i = 0; i < listed->nfont; ++i) {
        // The string belongs to the pattern, so it is copied into a QString before the font set is
        // destroyed.
        FcChar8 *file = nullptr;
        if (FcPatternGetString(listed->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            seen << QString::fromUtf8(reinterpret_cast<const char *>(file));
    }
    FcFontSetDestroy(listed);
    FcObjectSetDestroy(fileOnly);
    FcPatternDestroy(all);

    QStringList resolved;
    for (const char *family : {"monospace", "sans-serif", "serif", "Courier New"}) {
        FcPattern *asked = FcNameParse(reinterpret_cast<const FcChar8 *>(family));
        // Both substitutions must come before FcFontMatch: the first applies the configuration's
        // family rules, the second fills in defaults the pattern lacks.
        FcConfigSubstitute(config, asked, FcMatchPattern);
        FcDefaultSubstitute(asked);
        FcResult result = FcResultNoMatch;
        FcPattern *match = FcFontMatch(config, asked, &result);
        FcChar8 *file = nullptr;
        // A family without a match leaves a placeholder that lies in no folder, so the last loop
        // fails and prints the family's name.
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            resolved << QString::fromUtf8(reinterpret_cast<const char *>(file));
        else
            resolved << QStringLiteral("(none for %1)").arg(QLatin1StringView(family));
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(asked);
    }
    FcConfigDestroy(config);

    // Without this, an empty list would pass the loop below without a single check.
    QVERIFY(seen.size() > 1);
    for (const QString &file : std::as_const(seen)) QVERIFY2(inFolders(file), qPrintable(file));
    for (const QString &file : std::as_const(resolved)) QVERIFY2(inFolders(file), qPrintable(file));
}

// Gives the tests a QCoreApplication, whose event loop the sockets and timers need, without a
// display.
QTEST_GUILESS_MAIN(TestHarness)
#include "test_harness.moc"
