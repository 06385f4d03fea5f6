// The till's realtime socket against a real WebSocket server: the auth frame first, events as
// JSON objects, one end, and nothing before start.

#include "tests/support/fake_realtime.h"
#include "till/api/realtime_io.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace tolvu;
using tolvu::test::FakeRealtime;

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

private:
    std::unique_ptr<FakeRealtime> server_;
};

void TestRealtime::init() {
    server_ = std::make_unique<FakeRealtime>();
    QVERIFY(server_->listen());
}

void TestRealtime::cleanup() { server_.reset(); }

void TestRealtime::authenticatesThenHandsOnEvents() {
    auto socket = tillRealtime(server_->url(QStringLiteral("/api/v1/realtime")), QStringLiteral("dev-1"), {});
    QSignalSpy events(socket.get(), &TillRealtime::event);
    QSignalSpy ended(socket.get(), &TillRealtime::ended);
    socket->start();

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
    QCOMPARE(ended[0][0].toString(), QString());
    QVERIFY(socket->isEnded());
    QTest::qWait(50);
    QCOMPARE(ended.size(), 1);
}

void TestRealtime::frameThatIsNoObjectEndsIt_data() {
    QTest::addColumn<QString>("frame");
    QTest::newRow("an array") << "[1,2]";
    QTest::newRow("a number") << "42";
    QTest::newRow("not JSON") << "menu.updated";
}

void TestRealtime::frameThatIsNoObjectEndsIt() {
    QFETCH(QString, frame);
    auto socket = tillRealtime(server_->url(QStringLiteral("/realtime")), QStringLiteral("dev-1"), {});
    QSignalSpy events(socket.get(), &TillRealtime::event);
    QSignalSpy ended(socket.get(), &TillRealtime::ended);
    socket->start();
    QTRY_COMPARE(server_->clientCount(), 1);

    server_->send(frame);
    server_->send(QStringLiteral(R"({"type":"menu.updated"})"));  // nothing after the end
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(!ended[0][0].toString().isEmpty());
    QTRY_COMPARE(server_->clientCount(), 0);  // closed from this side
    QCOMPARE(events.size(), 0);
}

void TestRealtime::nothingBeforeStartAndNoEndAfterStop() {
    auto socket = tillRealtime(server_->url(QStringLiteral("/realtime")), QStringLiteral("dev-1"), {});
    QSignalSpy ended(socket.get(), &TillRealtime::ended);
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

QTEST_GUILESS_MAIN(TestRealtime)
#include "test_realtime.moc"
