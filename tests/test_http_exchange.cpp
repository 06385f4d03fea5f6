// The one HTTP exchange against a real server on loopback: how each way an exchange can end
// is told apart, whichever client sends through it.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "ui_kit/connect/connect_http.h"
#include "ui_kit/core/timer_factory.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>

#include <chrono>
#include <memory>

using namespace kaldro::connect;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

// Lets these types travel through QVariant as columns of the test table. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)
Q_DECLARE_METATYPE(kaldro::connect::Redirects)
Q_DECLARE_METATYPE(kaldro::connect::HttpFailure)

namespace {
using namespace std::chrono_literals;

// 600,000 ms, against a shortened bound of 50 ms: the client's timer is sure to end the exchange
// first.
constexpr int kNever = 10 * 60 * 1000;  // a delay no test waits out

// Takes the response by value and returns the changed copy, so a row can wrap a freshly made
// answer in place.
FakeResponse withHeader(FakeResponse r, QByteArray name, QByteArray value) {
    r.headers.append({std::move(name), std::move(value)});
    return r;
}

FakeResponse delayed(int headMs, int bodyMs) {
    FakeResponse r = FakeResponse::json(200, R"({"ok":true})");
    r.headDelayMs = headMs;
    r.bodyDelayMs = bodyMs;
    return r;
}

// bytes counts the two quotes as well: sized(1000) is 998 letters in quotes, exactly 1000 bytes of
// valid JSON. bytes must be at least 2.
FakeResponse sized(int bytes) { return FakeResponse::json(200, '"' + QByteArray(bytes - 2, 'x') + '"'); }
}  // namespace

class TestHttpExchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyEndIsToldApart_data();
    void everyEndIsToldApart();

private:
    std::unique_ptr<FakeCore> core_;
    std::unique_ptr<FakeCore> elsewhere_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

// Runs before each row, so the requests recorded in one row cannot count in the next. Two servers
// listening at once have different ports and so are different origins.
void TestHttpExchange::init() {
    core_ = std::make_unique<FakeCore>();
    elsewhere_ = std::make_unique<FakeCore>();
    QVERIFY(core_->listen());
    QVERIFY(elsewhere_->listen());
    manager_ = std::make_unique<QNetworkAccessManager>();
}

// The manager goes first, while the servers its connections lead to still exist.
void TestHttpExchange::cleanup() {
    manager_.reset();
    core_.reset();
    elsewhere_.reset();
}

// The table is built before init() has run, when there is no server and no port yet. That is why a
// Location holds the word "elsewhere", which the test replaces with a real address.
void TestHttpExchange::everyEndIsToldApart_data() {
    QTest::addColumn<FakeResponse>("answer");  // to POST /x; "elsewhere" is another origin
    QTest::addColumn<Redirects>("redirects");
    QTest::addColumn<qint64>("maxBody");
    QTest::addColumn<bool>("shortTimeout");  // the 10 s bounds last 50 ms (only where nothing ever comes)
    QTest::addColumn<bool>("nobodyListens");
    QTest::addColumn<QList<HttpFailure>>("kinds");  // any of these
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QString>("cause");  // part of it

    // An answer with any status, even 400 or 503, counts as no failure: only an exchange that
    // brings no usable answer is one.
    const QList<HttpFailure> answer{HttpFailure::none};
    const auto noError = QNetworkReply::NoError;
    const QByteArray error = R"({"error":{"code":"BAD","message":"Неверный логин"}})";
    QTest::newRow("ok") << FakeResponse::json(201, R"({"id":"o1"})") << Redirects::refused << qint64(-1) << false
                        << false << answer << 201 << QByteArray(R"({"id":"o1"})") << noError << "";
    // Qt names a 400 "invalid operation": with a status, it is an answer all the same
    QTest::newRow("400 with its body") << FakeResponse::json(400, error) << Redirects::refused << qint64(-1) << false
                                       << false << answer << 400 << error << noError << "";
    QTest::newRow("503 with its body") << FakeResponse::json(503, "<html>down</html>") << Redirects::refused
                                       << qint64(-1) << false << false << answer << 503
                                       << QByteArray("<html>down</html>") << noError << "";
    // With redirects refused the 302 is not followed but handed to the caller, status and all.
    QTest::newRow("redirect comes back as the answer")
        << withHeader(FakeResponse::empty(302), "Location", "elsewhere") << Redirects::refused << qint64(-1) << false
        << false << answer << 302 << QByteArray() << noError << "";
    // A 307 keeps the method and body, so following it would hand the login to the other origin.
    // The exchange must end as refused, with status 0.
    QTest::newRow("redirect to another origin refused")
        << withHeader(FakeResponse::empty(307), "Location", "elsewhere") << Redirects::sameOrigin << qint64(-1)
        << false << false << QList<HttpFailure>{HttpFailure::refused} << 0 << QByteArray()
        << QNetworkReply::InsecureRedirectError << "";
    // The cap is inclusive: 1000 bytes against a cap of 1000 pass whole, and the next row's 1001
    // fail.
    QTest::newRow("body at the cap") << sized(1000) << Redirects::refused << qint64(1000) << false << false << answer
                                     << 200 << QByteArray('"' + QByteArray(998, 'x') + '"') << noError << "";
    // Over the cap nothing is passed on: the body is empty, not cut to 1000 bytes, and the status
    // is 0 although the server sent 200.
    QTest::newRow("body over the cap") << sized(1001) << Redirects::refused << qint64(1000) << false << false
                                       << QList<HttpFailure>{HttpFailure::tooLarge} << 0 << QByteArray()
                                       << QNetworkReply::UnknownContentError << "longer than 1000 bytes";
    FakeResponse cut = FakeResponse::json(200, R"({"id":"o1"})");
    cut.dropAfterHead = true;
    // Qt reports this either as a closed connection or as a complete answer with an empty body
    QTest::newRow("closed after the head")
        << cut << Redirects::refused << qint64(-1) << false << false
        << QList<HttpFailure>{HttpFailure::unreachable, HttpFailure::cutShort} << 0 << QByteArray()
        << QNetworkReply::RemoteHostClosedError << "";
    // The default response is never served, because the test points the URL at a port where nobody
    // listens.
    QTest::newRow("connection refused") << FakeResponse() << Redirects::refused << qint64(-1) << false << true
                                        << QList<HttpFailure>{HttpFailure::unreachable} << 0 << QByteArray()
                                        << QNetworkReply::ConnectionRefusedError << "";
    // The cause names the nominal 10 s even though the scaled timer fires after 50 ms.
    QTest::newRow("no head in time") << delayed(kNever, 0) << Redirects::refused << qint64(-1) << true << false
                                     << QList<HttpFailure>{HttpFailure::timedOut} << 0 << QByteArray()
                                     << QNetworkReply::TimeoutError << "no response head within 10 s";
    // The head comes at once and only the body is held back, so the cause must name the body's
    // bound.
    QTest::newRow("no body in time") << delayed(0, kNever) << Redirects::refused << qint64(-1) << true << false
                                     << QList<HttpFailure>{HttpFailure::timedOut} << 0 << QByteArray()
                                     << QNetworkReply::TimeoutError << "no response body within 10 s";
}

void TestHttpExchange::everyEndIsToldApart() {
    QFETCH(FakeResponse, answer);
    QFETCH(Redirects, redirects);
    QFETCH(qint64, maxBody);
    QFETCH(bool, shortTimeout);
    QFETCH(bool, nobodyListens);
    QFETCH(QList<HttpFailure>, kinds);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QString, cause);

    // Changes this row's fetched copy only; the port is known now that init() has started the
    // server.
    for (auto &[name, value] : answer.headers)
        if (value == "elsewhere") value = elsewhere_->url(QStringLiteral("/steal")).toEncoded();
    core_->on("POST", "/x", answer);
    // The target is scripted to succeed, so a redirect followed by mistake would complete and
    // leave a record for the check near the end.
    elsewhere_->on("POST", "/steal", FakeResponse::json(200, "{}"));
    QUrl url = core_->url(QStringLiteral("/x"));
    if (nobodyListens) {
        // Port 0 lets the system pick a free port; once the listener is closed, a connection to it
        // is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        url.setPort(closed.serverPort());
    }  // closed here: nothing listens on that port any more

    // Divides waits by 200: 10 s becomes 50 ms. The call keeps a pointer to it, so it must outlive
    // every exchange below, repeats included.
    const kaldro::ScaledTimerFactory fast(200);
    HttpCall call;
    call.method = "POST";
    call.url = url;
    call.headers = {{"Content-Type", "application/json"}};
    call.body = QByteArray(R"({"login":"admin"})");
    call.timeout = 10s;
    call.maxBody = maxBody;
    call.redirects = redirects;
    if (shortTimeout) call.timers = &fast;
    HttpAnswer got = await(exchange(manager_.get(), call));
    // on a loaded machine the head itself may miss the short bound; the body's bound is what such
    // a row is about, so it is asked again
    for (int again = 0; again < 5 && cause.contains(u"body") && got.cause.contains(u"head within"); ++again)
        got = await(exchange(manager_.get(), call));

    QVERIFY2(kinds.contains(got.failure), qPrintable(QStringLiteral("%1: %2").arg(int(got.failure)).arg(got.cause)));
    // failed() must agree with the failure kind in every row, answers included.
    QCOMPARE(got.failed(), got.failure != HttpFailure::none);
    QCOMPARE(got.status, status);
    QCOMPARE(got.body, body);
    // For an answer the row's error and cause are not compared; they have meaning only for a
    // failure.
    if (got.failed()) {
        QCOMPARE(got.error, error);
        // Any text contains an empty one, so rows without an expected cause still need the check
        // that some cause was given.
        QVERIFY2(!got.cause.isEmpty() && got.cause.contains(cause), qPrintable(got.cause));
    }
    QVERIFY(elsewhere_->requests().isEmpty());  // nothing of the call went to another origin
    // a call ended by its own short bound may end before the server has read it
    const QList<RecordedRequest> sent = core_->requestsTo("POST", "/x");
    // Two cases may leave no record: a port nobody listens on, and a short bound that ran out
    // early. In the others the request must have arrived.
    if (!nobodyListens && !(shortTimeout && sent.isEmpty())) {
        QVERIFY(!sent.isEmpty());
        // Repeats can record several requests with the same body, so looking at the first is
        // enough.
        QCOMPARE(sent.first().body, *call.body);
    }
}

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "test_http_exchange.moc"
