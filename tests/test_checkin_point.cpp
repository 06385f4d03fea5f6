// The staff check-in point against a real HTTP server on loopback: the code refreshed on the
// server's schedule by the server's clock (from the answer's Date header), short losses ridden
// out, a refused token forgotten, late answers ignored, and pairing with a one-time code.

#include "tests/support/await.h"
#include "tests/support/dirty_heap.h"
#include "tests/support/fake_core.h"
#include "till/api/core_api.h"
#include "till/core/exceptions.h"
#include "till/core/instant.h"
#include "till/state/checkin_point.h"
#include "till/core/settings_keys.h"
#include "till/core/settings_store.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tolvu;
using namespace std::chrono_literals;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {

const QByteArray codePath = "/api/v1/shift-qr/current";
const QByteArray pairPath = "/api/v1/devices/pair";
const QString tokenKey = QString(keys::secure::checkinPointToken);

// "Now" stands still unless a test moves it.
class FixedClock : public Clock {
public:
    // The fixture's one FixedClock serves as the point's clock, so assigning `at` moves the
    // point's time while the wall clock and real timers run on regardless.
    QDateTime now() const override { return at; }
    // 10:00 UTC expressed in the machine's own zone. The handwritten refreshAt texts further down
    // (10:00:10Z) lie ten seconds after this instant, so changing one means changing the other.
    QDateTime at = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC).toLocalTime();
};

// Keeps every period asked for (the point's own timers only) and runs it `divisor` times faster.
class RecordingTimers : public TimerFactory {
public:
    explicit RecordingTimers(int divisor) : divisor_(divisor) {}
    std::chrono::milliseconds real(std::chrono::milliseconds interval) const override {
        // The undivided period is recorded, so expectations read in the point's own units at any
        // speed. With divisor 100, a 10300 ms request is logged as 10300 and runs for 103 ms; the
        // division drops any fraction.
        asked.append(interval);
        return interval / divisor_;
    }
    // Mutable because real() is const in the interface, yet has to log each request.
    mutable QList<std::chrono::milliseconds> asked;

private:
    int divisor_;
};

// A secure store that can refuse, and counts its reads.
class RefusingStore : public SettingsStore {
public:
    // Not a coroutine itself: a refusal is thrown by the call, before any task exists to await.
    // The read is counted first, so refused reads count too.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++reads;
        if (refuseReads) throw SecureStoreUnavailable(QStringLiteral("locked"));
        return memory.read(std::move(key));
    }
    QCoro::Task<void> write(QString key, std::optional<QString> value) override {
        if (refuseWrites) throw SecureStoreUnavailable(QStringLiteral("locked"));
        return memory.write(std::move(key), std::move(value));
    }
    // Goes straight to the memory store, so looking at the result neither adds to `reads` nor
    // trips over a refusal.
    std::optional<QString> stored(const QString &key) { return await(memory.read(key)); }

    MemoryStore memory;
    int reads = 0;
    bool refuseReads = false;
    bool refuseWrites = false;
};

QByteArray httpDate(const QDateTime &instant) {
    // The C locale keeps day and month names English on any machine. GMT is appended outside the
    // pattern, where its M would be taken for a month. The format has whole seconds only, which
    // loses nothing while the fixed clock stands on a whole second.
    return QLocale::c().toString(instant.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " GMT";
}

// A till wired to its own loopback server, fresh for each data row. Answers are scripted on
// `core`, the token is put in `secrets`, and only then is `point` driven; afterwards the tests
// read `timers.asked` and the requests the server recorded.
struct Point {
    explicit Point(int divisor = 1) : timers(divisor) {
        // Listening comes first because the client's base address is taken from the running
        // server.
        if (!core.listen()) qFatal("no port");
        client = std::make_unique<CoreApi>(core.url(QStringLiteral("/api/v1")).toString());
        point = std::make_unique<CheckinPoint>(*client, secrets, timers, clock);
    }
    // The point goes first, while the client, timers, clock and server it works with are still
    // alive.
    ~Point() { point.reset(); }

    // The server's clock `aheadS` seconds off the till's; nothing: no Date header at all.
    FakeResponse code(qint64 refreshInMs, std::optional<int> aheadS = 0, const char *mode = "ROTATING",
                      const char *qr = "QR-1") const {
        // Both instants in the answer derive from the server's clock. With aheadS 300 and
        // refreshInMs 10000, at 10:00:00 on the till, Date says 10:05:00 and refreshAt 10:05:10.
        // They are fixed when this is called, so moving the clock later does not change a scripted
        // answer.
        const QDateTime serverNow = clock.at.addSecs(aheadS.value_or(0));
        QJsonObject body{{"qr", qr}, {"restaurantId", "r-1"}, {"refreshAt", instantText(serverNow.addMSecs(refreshInMs))},
                         {"mode", mode}};
        FakeResponse response = FakeResponse::json(body);
        // An offset of 0 still sends the header; only an empty optional leaves it out.
        if (aheadS) response.headers.append({"Date", httpDate(serverNow)});
        return response;
    }

    // Writes behind the point's back, so it must come before the first show(): the point reads the
    // token once and does not notice later changes.
    void pairedAs(const char *token) { await(secrets->memory.write(tokenKey, QString::fromLatin1(token))); }
    qsizetype asked() const { return core.requestsTo("GET", codePath).size(); }

    FakeCore core;
    std::unique_ptr<CoreApi> client;
    std::shared_ptr<RefusingStore> secrets = std::make_shared<RefusingStore>();
    FixedClock clock;
    RecordingTimers timers;
    std::unique_ptr<CheckinPoint> point;
};

// The code and message are the same in every refusal, so the point can tell them apart only by
// HTTP status and details.rule.
FakeResponse refusal(int status, const char *rule = "OTHER") {
    const QJsonObject error{{"code", "REFUSED"}, {"message", "нет"}, {"details", QJsonObject{{"rule", rule}}}};
    return FakeResponse::json(QJsonObject{{"error", error}}, status);
}

}  // namespace

// Qt Test runs each slot once per row of its `_data` partner. Q_OBJECT in a .cpp file needs the
// .moc include at the end.
class TestCheckinPoint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondsLeft_data();
    void secondsLeft();
    void nextRefresh_data();
    void nextRefresh();
    void refreshedOnTime_data();
    void refreshedOnTime();
    void failuresKeepOrDrop_data();
    void failuresKeepOrDrop();
    void refusedTokenIsForgotten_data();
    void refusedTokenIsForgotten();
    void lateOutcomeAfterForgetIgnored_data();
    void lateOutcomeAfterForgetIgnored();
    void unreadableAnswerIsAFailedRefresh_data();
    void unreadableAnswerIsAFailedRefresh();
    void showReadsTheTokenOnce();
    void pairing_data();
    void pairing();
    void pairingWithoutSecureStoreKeepsFormerToken();
};

void TestCheckinPoint::secondsLeft_data() {
    QTest::addColumn<qint64>("offsetMs");
    QTest::addColumn<qint64>("refreshInMs");  // by the server's clock
    QTest::addColumn<int>("expected");
    QTest::newRow("45 s ahead: capped") << qint64(0) << qint64(45000) << 30;
    QTest::newRow("30 s ahead") << qint64(0) << qint64(30000) << 30;
    // A part of a second counts as a whole one, so the countdown reaches 0 only when the refresh
    // is really due.
    QTest::newRow("29.001 s ahead: rounded up") << qint64(0) << qint64(29001) << 30;
    QTest::newRow("1.001 s ahead") << qint64(0) << qint64(1001) << 2;
    QTest::newRow("1 s ahead") << qint64(0) << qint64(1000) << 1;
    QTest::newRow("0.2 s ahead") << qint64(0) << qint64(200) << 1;
    QTest::newRow("due now") << qint64(0) << qint64(0) << 0;
    QTest::newRow("3 s past") << qint64(0) << qint64(-3000) << 0;
    // Without the offset, this row would see 310 s and be capped at 30, and the next would see
    // -290 s and show 0.
    QTest::newRow("server 5 min ahead") << qint64(300000) << qint64(10000) << 10;
    QTest::newRow("server 5 min behind") << qint64(-300000) << qint64(10000) << 10;
}

void TestCheckinPoint::secondsLeft() {
    QFETCH(qint64, offsetMs);
    QFETCH(qint64, refreshInMs);
    QFETCH(int, expected);
    const QDateTime now = FixedClock().at;
    PointCode code;
    code.clockOffset = std::chrono::milliseconds(offsetMs);
    // refreshAt carries the offset, as a real server's would, so secondsLeft() has to take it off
    // again to get back to refreshInMs.
    code.refreshAt = now.addMSecs(offsetMs + refreshInMs);
    QCOMPARE(code.secondsLeft(now), expected);
}

void TestCheckinPoint::nextRefresh_data() {
    QTest::addColumn<std::optional<int>>("aheadS");
    QTest::addColumn<qint64>("refreshInMs");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<qint64>("delayMs");
    // The delay is the time left by the server's clock plus 300 ms, so the request lands just
    // after the code has changed: 10000 + 300 = 10300.
    QTest::newRow("10 s ahead") << std::optional<int>(0) << qint64(10000) << QByteArray("ROTATING") << qint64(10300);
    QTest::newRow("server 5 min ahead") << std::optional<int>(300) << qint64(10000) << QByteArray("ROTATING") << qint64(10300);
    QTest::newRow("server 5 min behind") << std::optional<int>(-300) << qint64(10000) << QByteArray("ROTATING")
                                         << qint64(10300);
    // The sum would be -1700 ms; the floor of 1000 ms keeps a server that sends overdue codes from
    // being asked in a tight loop.
    QTest::newRow("2 s past") << std::optional<int>(0) << qint64(-2000) << QByteArray("ROTATING") << qint64(1000);
    QTest::newRow("no Date header: the till's clock") << std::optional<int>() << qint64(10000) << QByteArray("ROTATING")
                                                      << qint64(10300);
    // A static code is asked for again after a flat minute, whatever its refreshAt says.
    QTest::newRow("static code") << std::optional<int>(120) << qint64(10000) << QByteArray("STATIC") << qint64(60000);
}

void TestCheckinPoint::nextRefresh() {
    QFETCH(std::optional<int>, aheadS);
    QFETCH(qint64, refreshInMs);
    QFETCH(QByteArray, mode);
    QFETCH(qint64, delayMs);

    Point p;
    p.pairedAs("pt-1");
    // Scripted before show(), which sends the first request itself and completes once the answer
    // has been handled.
    p.core.on("GET", codePath, p.code(refreshInMs, aheadS, mode.constData()));
    QSignalSpy changed(p.point.get(), &CheckinPoint::changed);
    await(p.point->show());

    QCOMPARE(p.asked(), 1);
    QCOMPARE(p.core.requestsTo("GET", codePath).first().header("Authorization"), QByteArray("Device pt-1"));
    QVERIFY(p.point->code());
    QCOMPARE(p.point->code()->qr, QStringLiteral("QR-1"));
    QCOMPARE(p.point->code()->isStatic, mode == "STATIC");
    QCOMPARE(p.point->code()->clockOffset, std::chrono::milliseconds(qint64(aheadS.value_or(0)) * 1000));
    QCOMPARE(p.point->code()->secondsLeft(p.clock.at), refreshInMs > 0 ? int(refreshInMs / 1000) : 0);
    QVERIFY(!p.point->offline());
    QCOMPARE(changed.size(), 2);  // shown, then the code
    // The whole list is compared, so this also proves that a single timer was started.
    QCOMPARE(p.timers.asked, QList<std::chrono::milliseconds>{std::chrono::milliseconds(delayMs)});
    QVERIFY(p.point->refreshPending());

    p.point->hide();
    QVERIFY(!p.point->refreshPending());
    QVERIFY(p.point->code());  // hiding keeps what it has
}

void TestCheckinPoint::refreshedOnTime_data() {
    QTest::addColumn<int>("aheadS");
    QTest::newRow("server 5 min ahead") << 300;
    QTest::newRow("server 5 min behind") << -300;
}

void TestCheckinPoint::refreshedOnTime() {
    // 10.3 s run 100 times faster: the next code is asked for about 103 ms later, by the server's
    // clock; by the till's it would come seconds late (ahead) or at once (behind)
    QFETCH(int, aheadS);
    Point p(100);
    p.pairedAs("pt-1");
    p.core.on("GET", codePath, p.code(10000, aheadS));
    p.core.on("GET", codePath, p.code(10000, aheadS, "ROTATING", "QR-2"));
    await(p.point->show());
    QElapsedTimer since;
    since.start();
    // By the till's clock, a server 5 min ahead would mean 310.3 s, or about 3.1 s at this speed,
    // beyond the 1500 ms limit.
    QTRY_VERIFY_WITH_TIMEOUT(p.asked() == 2, 1500);
    // Catches the server that is behind: by the till's clock its code is long overdue, and the
    // 1000 ms floor would run in 10 ms. The bound is 100 rather than 103 because the timer was
    // started slightly before `since`.
    QVERIFY2(since.elapsed() >= 100, qPrintable(QString::number(since.elapsed())));
    // The request is recorded before its answer has been handled, so the new code has to be waited
    // for.
    QTRY_COMPARE(p.point->code()->qr, QStringLiteral("QR-2"));
    p.point->hide();
}

void TestCheckinPoint::failuresKeepOrDrop_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("aheadS");
    QTest::addColumn<qint64>("refreshInMs");  // by the server's clock, when the refresh fails
    QTest::addColumn<FakeResponse>("failure");
    // The rows bracket the limit: a rotating code survives a failed refresh at 25 s past its
    // refreshAt and is gone at 31 s. A static one has no such limit.
    QTest::addColumn<bool>("kept");
    // the till's own clock would say otherwise in every row
    QTest::newRow("rotating, 25 s past, connection lost")
        << QByteArray("ROTATING") << -120 << qint64(-25000) << FakeResponse::dropped() << true;
    QTest::newRow("rotating, 31 s past, connection lost")
        << QByteArray("ROTATING") << 120 << qint64(-31000) << FakeResponse::dropped() << false;
    QTest::newRow("rotating, 31 s past, server error") << QByteArray("ROTATING") << 120 << qint64(-31000)
                                                       << refusal(500) << false;
    QTest::newRow("rotating, 25 s past, gateway down")
        << QByteArray("ROTATING") << -120 << qint64(-25000) << FakeResponse::json(503, "<html>down</html>") << true;
    // A 404 is treated as a passing failure: the token stays and the retry is scheduled.
    QTest::newRow("rotating, 25 s past, not found") << QByteArray("ROTATING") << -120 << qint64(-25000)
                                                    << refusal(404) << true;
    QTest::newRow("static, long past, connection lost")
        << QByteArray("STATIC") << 120 << qint64(-600000) << FakeResponse::dropped() << true;
}

void TestCheckinPoint::failuresKeepOrDrop() {
    QFETCH(QByteArray, mode);
    QFETCH(int, aheadS);
    QFETCH(qint64, refreshInMs);
    QFETCH(FakeResponse, failure);
    QFETCH(bool, kept);

    Point p;
    p.pairedAs("pt-1");
    p.core.on("GET", codePath, p.code(refreshInMs, aheadS, mode.constData()));
    p.core.on("GET", codePath, failure);
    await(p.point->show());
    QVERIFY(p.point->code());

    // Attached after show(), so it counts the failed refresh alone: going offline and losing the
    // code must arrive as one signal.
    QSignalSpy changed(p.point.get(), &CheckinPoint::changed);
    await(p.point->refresh());
    QVERIFY(p.point->offline());
    QCOMPARE(bool(p.point->code()), kept);
    QCOMPARE(changed.size(), 1);
    // last(), because the successful show() has already asked for a period of its own. Retries
    // come after 5 s whatever the failure was.
    QCOMPARE(p.timers.asked.last(), 5000ms);
    QVERIFY(p.point->refreshPending());
    QVERIFY(p.point->paired());

    // the next answer clears the mark
    p.core.clearScript();
    p.core.on("GET", codePath, p.code(10000, aheadS));
    await(p.point->refresh());
    QVERIFY(!p.point->offline());
    QVERIFY(p.point->code());
    p.point->hide();
}

void TestCheckinPoint::refusedTokenIsForgotten_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("401") << 401;
    QTest::newRow("403") << 403;
}

void TestCheckinPoint::refusedTokenIsForgotten() {
    QFETCH(int, status);
    Point p;
    p.pairedAs("pt-1");
    p.core.on("GET", codePath, p.code(10000));
    p.core.on("GET", codePath, refusal(status, "DEVICE_REVOKED"));
    await(p.point->show());
    await(p.point->refresh());
    QVERIFY(!p.point->paired());
    QVERIFY(!p.point->code());
    // A refusal is an answer, so the point is unpaired rather than offline.
    QVERIFY(!p.point->offline());
    QVERIFY(!p.point->refreshPending());
    // Polled because the stored token may be erased after refresh() has returned.
    QTRY_VERIFY(!p.secrets->stored(tokenKey));
    // nothing more is asked, not even when shown again
    await(p.point->show());
    QCOMPARE(p.asked(), 2);
}

void TestCheckinPoint::lateOutcomeAfterForgetIgnored_data() {
    QTest::addColumn<bool>("answered");
    QTest::newRow("a code") << true;
    QTest::newRow("a lost connection") << false;
}

void TestCheckinPoint::lateOutcomeAfterForgetIgnored() {
    QFETCH(bool, answered);
    Point p;
    p.pairedAs("pt-1");
    FakeResponse slow = answered ? p.code(10000) : FakeResponse::dropped();
    slow.headDelayMs = 150;
    p.core.on("GET", codePath, slow);
    QCoro::Task<void> showing = p.point->show();
    // Makes sure the request has reached the server before forget(); otherwise there would be no
    // late outcome to ignore.
    QTRY_COMPARE(p.asked(), 1);
    p.point->forget();
    // The delayed outcome must have arrived before the checks, or they would pass without testing
    // anything.
    await(std::move(showing));
    QVERIFY(!p.point->code());
    QVERIFY(!p.point->offline());
    QVERIFY(!p.point->refreshPending());
    QVERIFY(!p.point->paired());
}

void TestCheckinPoint::unreadableAnswerIsAFailedRefresh_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no qr") << QByteArray(R"({"restaurantId":"r-1","refreshAt":"2026-03-02T10:00:10Z"})");
    QTest::newRow("no branch") << QByteArray(R"({"qr":"Q","refreshAt":"2026-03-02T10:00:10Z"})");
    QTest::newRow("no refreshAt") << QByteArray(R"({"qr":"Q","restaurantId":"r-1"})");
    QTest::newRow("refreshAt not an instant") << QByteArray(R"({"qr":"Q","restaurantId":"r-1","refreshAt":"soon"})");
    QTest::newRow("not an object") << QByteArray(R"(["Q"])");
}

void TestCheckinPoint::unreadableAnswerIsAFailedRefresh() {
    QFETCH(QByteArray, body);
    Point p;
    p.pairedAs("pt-1");
    p.core.on("GET", codePath, p.code(10000));
    p.core.on("GET", codePath, FakeResponse::json(200, body));
    await(p.point->show());
    QVERIFY(p.point->code());
    // 31 s past its refreshAt, a code that no answer replaced must go
    p.clock.at = p.clock.at.addSecs(41);
    await(p.point->refresh());
    QVERIFY(!p.point->code());
    QVERIFY(p.point->offline());
    QVERIFY(p.point->paired());
    QVERIFY(p.point->refreshPending());
    QCOMPARE(p.timers.asked.last(), 5000ms);
    p.point->hide();
}

void TestCheckinPoint::showReadsTheTokenOnce() {
    Point p;
    // not paired: shown, nothing asked
    QSignalSpy changed(p.point.get(), &CheckinPoint::changed);
    await(p.point->show());
    QVERIFY(p.point->loaded());
    QVERIFY(!p.point->paired());
    QCOMPARE(changed.size(), 1);
    p.pairedAs("pt-late");
    await(p.point->show());
    // The second show() finds the token already looked up, even though the first lookup found
    // none.
    QCOMPARE(p.secrets->reads, 1);
    QVERIFY(!p.point->paired());
    QCOMPARE(p.asked(), 0);

    // an unreadable store reads as not paired
    Point locked;
    locked.pairedAs("pt-1");
    locked.secrets->refuseReads = true;
    await(locked.point->show());
    QVERIFY(locked.point->loaded());
    QVERIFY(!locked.point->paired());
    QCOMPARE(locked.asked(), 0);
}

void TestCheckinPoint::pairing_data() {
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<int>("outcome");  // -1: the failure reaches the caller
    QTest::addColumn<QString>("stored");
    const auto paired = [](const char *kind) {
        return FakeResponse::json(QJsonObject{{"deviceToken", "pt-new"}, {"device", QJsonObject{{"id", "d9"}, {"kind", kind}}}});
    };
    QTest::newRow("a check-in point code") << paired("CHECKIN_POINT") << int(PointPairing::paired) << QStringLiteral("pt-new");
    // Success by status is not enough: the device kind in the answer must match too, or the token
    // is not stored.
    QTest::newRow("answered as another kind") << paired("PRINT_AGENT") << int(PointPairing::notAPoint) << QString();
    QTest::newRow("refused as another kind")
        << refusal(409, "DEVICE_KIND_MISMATCH") << int(PointPairing::notAPoint) << QString();
    // Only the kind mismatch becomes an outcome; other refusals are thrown on as ApiException.
    QTest::newRow("code unknown") << refusal(404, "PAIRING_CODE_NOT_FOUND") << -1 << QString();
}

void TestCheckinPoint::pairing() {
    QFETCH(FakeResponse, answer);
    QFETCH(int, outcome);
    QFETCH(QString, stored);

    Point p;
    p.core.on("POST", pairPath, answer);
    p.core.on("GET", codePath, p.code(10000));
    // Shown before pairing: with no token nothing is asked yet, but it is what makes pair() fetch
    // a code at once.
    await(p.point->show());
    // the answer is moved into the pairing's own frame, which starts with junk: nothing of it may
    // be read from a slot the move never wrote
    tolvu::test::dirtyFreeBlocks();
    if (outcome < 0) {
        QVERIFY_THROWS_EXCEPTION(ApiException, await(p.point->pair(QStringLiteral("  ABC-123 \n"))));
    } else {
        QCOMPARE(int(await(p.point->pair(QStringLiteral("  ABC-123 \n")))), outcome);
    }
    const RecordedRequest sent = p.core.requestsTo("POST", pairPath).first();
    // The typed code is sent without its surrounding blanks and newline. The comparison is byte
    // for byte, so key order and compact form count.
    const QByteArray body = R"({"code":"ABC-123","kind":"CHECKIN_POINT"})";
    QCOMPARE(sent.body, body);
    QVERIFY(!sent.hasHeader("Authorization"));
    QCOMPARE(p.secrets->stored(tokenKey).value_or(QString()), stored);
    QCOMPARE(p.point->paired(), !stored.isEmpty());
    if (stored.isEmpty()) {
        QCOMPARE(p.asked(), 0);
        return;
    }
    // shown while paired: the first code is fetched at once, with the new token
    QCOMPARE(p.asked(), 1);
    QCOMPARE(p.core.requestsTo("GET", codePath).first().header("Authorization"), QByteArray("Device pt-new"));
    QVERIFY(p.point->code());
    p.point->hide();
}

void TestCheckinPoint::pairingWithoutSecureStoreKeepsFormerToken() {
    Point p;
    p.pairedAs("pt-old");
    p.core.on("GET", codePath, p.code(10000));
    p.core.on("POST", pairPath,
              FakeResponse::json(QJsonObject{{"deviceToken", "pt-new"}, {"device", QJsonObject{{"kind", "CHECKIN_POINT"}}}}));
    // Loads pt-old into the point, so there is a working pairing for the failed one to leave
    // untouched.
    await(p.point->show());
    p.secrets->refuseWrites = true;
    // The server has already issued pt-new, but a token that cannot be stored is not taken into
    // use either.
    QCOMPARE(await(p.point->pair(QStringLiteral("XYZ"))), PointPairing::noSecureStore);
    QVERIFY(p.point->paired());
    QVERIFY(p.point->code());
    await(p.point->refresh());
    // last() is the request made after the failed pairing; the first, from show(), would carry
    // pt-old in any case.
    QCOMPARE(p.core.requestsTo("GET", codePath).last().header("Authorization"), QByteArray("Device pt-old"));
    QCOMPARE(p.secrets->stored(tokenKey), std::optional<QString>(QStringLiteral("pt-old")));
    p.point->hide();
}

// No GUI is needed, but the sockets and timers do need the event loop of the core application this
// creates.
QTEST_GUILESS_MAIN(TestCheckinPoint)
#include "test_checkin_point.moc"
