// The till's realtime socket against a real WebSocket server: the auth frame first, events as
// JSON objects, one end, and nothing before start. And a bound till against the stand-in, which
// hears a change made there through its socket alone, also after the socket was cut.

#include "tests/support/await.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/memory_store.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "till/api/realtime_io.h"
#include "till/state/pos_controller.h"
#include "tools/standin/standin_server.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

using namespace tolvu;
using tolvu::test::FakeRealtime;

// Each slot is a test of its own: the first ones talk to a bare FakeRealtime that records frames
// and sends whatever it is told, while the last builds a whole till against StandinServer and
// leaves server_ idle.
class TestRealtime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void authenticatesThenHandsOnEvents();
    void frameThatIsNoObjectEndsIt_data();
    void frameThatIsNoObjectEndsIt();
    void nothingBeforeStartAndNoEndAfterStop();
    void refusedConnectionEndsWithAFailure();
    void standinChangesReachABoundTill();

private:
    // Made anew for every test and every data row, so the tests can compare frame and client
    // counts with absolute numbers.
    std::unique_ptr<FakeRealtime> server_;
};

// Runs before each test function and each data row; if listening fails here, Qt Test skips the
// test body.
void TestRealtime::init() {
    server_ = std::make_unique<FakeRealtime>();
    QVERIFY(server_->listen());
}

void TestRealtime::cleanup() {
    server_.reset();
}

void TestRealtime::authenticatesThenHandsOnEvents() {
    auto socket = tillRealtime(server_->url(QStringLiteral("/api/v1/realtime")), QStringLiteral("dev-1"), {});
    // Both spies are attached before start(), so no signal can slip past them.
    QSignalSpy events(socket.get(), &TillRealtime::received);
    QSignalSpy ended(socket.get(), &TillRealtime::ended);
    socket->start();

    // Nothing has been sent from the server yet, so this one frame is what the socket says on its
    // own after connecting.
    QTRY_COMPARE(server_->received().size(), 1);
    QCOMPARE(server_->received().first(), QStringLiteral(R"({"type":"auth","authorization":"Device dev-1"})"));
    QCOMPARE(server_->requestUrls().first().path(), QStringLiteral("/api/v1/realtime"));

    server_->send(QStringLiteral(R"({"type":"menu.updated","restaurantId":"r1"})"));
    server_->send(QStringLiteral(R"({"type":"settings.updated"})"));
    QTRY_COMPARE(events.size(), 2);
    QCOMPARE(events[0][0].toJsonObject().value(u"restaurantId").toString(), QStringLiteral("r1"));
    QCOMPARE(events[1][0].toJsonObject().value(u"type").toString(), QStringLiteral("settings.updated"));

    server_->closeAll();  // the server goes: a plain end, once
    QTRY_COMPARE(ended.size(), 1);
    // An empty reason marks a plain end; the failure tests below expect a text in the same
    // argument.
    QCOMPARE(ended[0][0].toString(), QString());
    QVERIFY(socket->isEnded());
    // The count was already one, so only some further time in the event loop can show a second
    // end.
    QTest::qWait(50);
    QCOMPARE(ended.size(), 1);
}

// The first two rows are valid JSON without being objects, the third does not parse at all; all
// three must end the socket in the same way.
void TestRealtime::frameThatIsNoObjectEndsIt_data() {
    QTest::addColumn<QString>("frame");
    QTest::newRow("an array") << "[1,2]";
    QTest::newRow("a number") << "42";
    QTest::newRow("not JSON") << "menu.updated";
}

void TestRealtime::frameThatIsNoObjectEndsIt() {
    QFETCH(QString, frame);
    auto socket = tillRealtime(server_->url(QStringLiteral("/realtime")), QStringLiteral("dev-1"), {});
    QSignalSpy events(socket.get(), &TillRealtime::received);
    QSignalSpy ended(socket.get(), &TillRealtime::ended);
    socket->start();
    // The frames need a connected client to go to, so the test waits for it before sending.
    QTRY_COMPARE(server_->clientCount(), 1);

    server_->send(frame);
    server_->send(QStringLiteral(R"({"type":"menu.updated"})"));  // nothing after the end
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(!ended[0][0].toString().isEmpty());
    QTRY_COMPARE(server_->clientCount(), 0);  // closed from this side
    // Zero covers both frames: the bad one is not handed on, and neither is the well-formed one
    // sent right behind it.
    QCOMPARE(events.size(), 0);
}

void TestRealtime::nothingBeforeStartAndNoEndAfterStop() {
    auto socket = tillRealtime(server_->url(QStringLiteral("/realtime")), QStringLiteral("dev-1"), {});
    QSignalSpy ended(socket.get(), &TillRealtime::ended);
    // Gives a connection opened too early, by construction alone, the time to show up at the
    // server.
    QTest::qWait(50);
    QCOMPARE(server_->clientCount(), 0);

    socket->start();
    QTRY_COMPARE(server_->clientCount(), 1);
    socket->stop();  // the listener is done: it hears no end
    QTRY_COMPARE(server_->clientCount(), 0);
    QTest::qWait(50);
    QCOMPARE(ended.size(), 0);
}

void TestRealtime::refusedConnectionEndsWithAFailure() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/realtime").arg(closed.serverPort()));
    closed.close();
    auto socket = tillRealtime(url, QStringLiteral("dev-1"), {});
    QSignalSpy ended(socket.get(), &TillRealtime::ended);
    socket->start();
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(!ended[0][0].toString().isEmpty());
}

namespace {

// A stop-list change made at the stand-in by someone else than this till (a second till, the
// back office): a plain request with a staff token of the branch.
int putStop(const tolvu::standin::StandinServer &server, const QString &token, const QString &variant, bool stop) {
    // Returns the HTTP status, or 0 if no answer came within ten seconds. The wait runs an event
    // loop, so the till's own signals are handled meanwhile. The manager owns the reply, which
    // therefore goes with it on the early return too.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server.apiUrl() + QStringLiteral("/product-variants/%1/availability").arg(variant)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // A new key for each call, so that setting and lifting the stop count as two separate
    // requests.
    request.setRawHeader("Idempotency-Key", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    const QJsonObject body{{"restaurantId", tolvu::standin::StandinServer::demo().branchId},
                           {"status", stop ? "STOP_LIST" : "ACTIVE"}};
    QNetworkReply *reply = manager.put(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000)) return 0;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

// False also stands for a menu not loaded yet or a variant that is not in it; only true proves
// that the menu was read.
bool stopped(const PosController &pos, const QString &variant) {
    const auto &menu = pos.catalogue().menu();
    if (!menu) return false;
    for (const MenuVariantRef &v : menu->variants())
        if (v->id == variant) return v->stopListed();
    return false;
}

// The log keeps growing during a test, so callers compare with a known total or with a count taken
// earlier.
int logged(const tolvu::standin::StandinServer &server, const QString &line) {
    return int(server.requestLog().count(line));
}

}  // namespace

void TestRealtime::standinChangesReachABoundTill() {
    using tolvu::standin::StandinServer;
    StandinServer server;
    QVERIFY(server.start());
    test::TempSettings settings;
    test::StandinParts parts(server, std::make_shared<PrefsStore>(settings.filePath()), std::make_shared<MemoryStore>());
    PosController &pos = *parts.controller;
    QVERIFY(test::bindDemoTill(pos, QStringLiteral("Касса у окна")));
    test::await(pos.session().pinSignIn(StandinServer::demo().staff[1].pin));
    QTRY_COMPARE(logged(server, QStringLiteral("WS auth ok")), 1);
    QVERIFY(!server.requestLog().contains(QStringLiteral("GET /api/v1/realtime -> 404")));

    const QString variant = QStringLiteral("v-espresso");
    QVERIFY(!stopped(pos, variant));
    // The till's own token is borrowed, but the request goes past its client, so no code in the
    // till learns of the change from the call itself.
    const QString token = parts.client->session()->accessToken;
    // Taken before the change: with 2 reads so far, exactly 3 are expected afterwards, so one
    // event may cause one read and no more.
    const int menuReads = logged(server, QStringLiteral("GET /api/v1/menu -> 200"));
    QCOMPARE(putStop(server, token, variant, true), 200);
    // nothing polls here: only the event makes the till read its menu again
    QTRY_VERIFY(stopped(pos, variant));
    QCOMPARE(logged(server, QStringLiteral("GET /api/v1/menu -> 200")), menuReads + 1);

    // the socket is cut: the till opens it again and hears the next change as well
    StandinServer::FaultPlan cut;
    // The full thousand takes chance out of the plan, and the limit of 1 keeps the reopened socket
    // from being cut again. The awaited refresh gives the plan a request to act on before the
    // faults are switched off.
    cut.perMille = 1000;
    cut.kinds = {StandinServer::Fault::realtimeCut};
    cut.reads = true;
    cut.limit = 1;
    server.switchFaults(cut);
    test::await(pos.catalogue().refreshSiteAccept());
    server.switchFaultsOff();
    // Seeing the reconnecting state first proves that the cut really reached the till.
    QTRY_VERIFY(pos.catalogue().eventsReconnecting());
    // Two is the first sign-on plus the one after the cut. Waiting for it before the next change
    // matters: a change made while the socket is down would not show that the new one delivers
    // events. Reopening may take longer than the usual five seconds of QTRY_VERIFY.
    QTRY_VERIFY_WITH_TIMEOUT(logged(server, QStringLiteral("WS auth ok")) == 2, 15000);
    QCOMPARE(putStop(server, token, variant, false), 200);
    QTRY_VERIFY(!stopped(pos, variant));
}

// Supplies a main() with a QCoreApplication, so the event loop is there for sockets and timers but
// no display is needed.
QTEST_GUILESS_MAIN(TestRealtime)
#include "test_realtime.moc"
