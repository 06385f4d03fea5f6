// The REST client against a real HTTP server on loopback: what goes over the wire, the retry
// with the same key, the shared token refresh, the gateway-down rule, error answers and their
// user texts, and the sign-in and device calls.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "till/api/core_api.h"
#include "till/api/http_date.h"
#include "till/core/clock.h"
#include "till/i18n/strings.h"
#include "till/core/settings_store.h"
#include "ui_kit/connect/connect_http.h"
#include "ui_kit/i18n/kaldro_language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace tolvu;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {
// What Qt's HTTP stack adds on its own; everything else on the wire is the client's.
bool isTransportHeader(const QByteArray &name) {
    // Names are compared in lower case, so Accept-Encoding and accept-encoding both count as
    // transport. A header that Qt adds but this list lacks would show up as a client header and
    // break the exact list comparisons below.
    static const QList<QByteArray> names{"host", "connection", "accept-encoding", "user-agent", "content-length"};
    return names.contains(name.toLower());
}

// Gives "name: value" lines in the order they came over the wire, so a comparison with the result
// checks the order and any extra header as well as the values.
QStringList clientHeaders(const RecordedRequest &r) {
    QStringList out;
    for (const auto &[name, value] : r.headerList)
        if (!isTransportHeader(name)) out.append(QString::fromUtf8(name + ": " + value));
    return out;
}

// The third group must start with 7, the version, and the fourth with 8, 9, a or b, the variant.
// Only lower-case digits match, and an empty text, as from a missing header, does not.
bool isUuidV7(const QByteArray &text) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return form.match(QString::fromLatin1(text)).hasMatch();
}

// E is named by the caller and T is deduced from the task. The exception comes back as a copy, so
// a test can check its members afterwards. An exception of another type passes through and fails
// the test with its own text.
template <typename E, typename T>
E failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const E &e) {
        return e;
    }
    // Reached only when the awaited call succeeded. It stands outside the try block, so the catch
    // above cannot take it for the expected failure, even if E were a base of std::runtime_error.
    throw std::runtime_error("the call did not fail as expected");
}

// Works on its own copy of the response, so calls can be nested inside a table row without
// changing a response that other rows share.
FakeResponse withHeader(FakeResponse r, QByteArray name, QByteArray value) {
    r.headers.append({std::move(name), std::move(value)});
    return r;
}

// An HTML answer such as a proxy or web server gives by itself. The error tables use it to tell
// such pages from the JSON error objects of the API.
FakeResponse page(int status, QByteArray html) {
    FakeResponse r;
    r.status = status;
    r.body = std::move(html);
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
    return r;
}

// A caller that lets its client go as soon as the answer is in; it notes whether every slot of
// the reply's finished() had run by then (a late one is connected while the call is under way).
struct LeavingCaller {
    // Exactly one of api and manager is set by the test. The empty one picks the branch in
    // callThenLeave, and resetting it there does nothing.
    std::unique_ptr<CoreApi> api;
    std::unique_ptr<QNetworkAccessManager> manager;
    bool replyHandled = false;
    // Empty until the coroutine got past its call, so "never got there" differs from "got there
    // too early", which is false.
    std::optional<bool> replyHandledFirst;
};

// The caller and the url are taken by value because a coroutine keeps its parameters in its frame.
// References could dangle once the call is suspended.
QCoro::Task<void> callThenLeave(std::shared_ptr<LeavingCaller> caller, QString url) {
    if (caller->api) {
        co_await caller->api->get(QStringLiteral("/ping"));
    } else {
        kaldro::connect::HttpCall call;
        call.method = "GET";
        call.url = QUrl(url + QStringLiteral("/ping"));
        const kaldro::connect::HttpAnswer answer = co_await kaldro::connect::exchange(caller->manager.get(), call);
        // Unlike the REST client, this exchange reports a failure in its answer, so it is turned
        // into an exception here. Otherwise a failed request would look like a good one to the
        // test.
        if (answer.failed()) throw std::runtime_error("no answer");
    }
    // The flag is copied before anything is destroyed. What counts is whether the reply's slots
    // had run at the moment the caller continued, not at the end of the test.
    caller->replyHandledFirst = caller->replyHandled;
    // Destroys the client inside the very continuation that its answer resumed. If Qt still had
    // work to do on the reply at this point, that work would touch freed memory.
    caller->api.reset();
    caller->manager.reset();
}

// Holds the time still, so a lock that ends at a given moment yields the same number of minutes on
// each run.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime now() const override { return now_; }

private:
    QDateTime now_;
};

// Appends when the answer arrives, so the log is in order of completion, not of the calls. A
// failed call throws out of the co_await and logs nothing.
QCoro::Task<void> getInto(CoreApi *api, QString path, std::shared_ptr<QStringList> log) {
    const QJsonValue v = co_await api->get(path);
    log->append(v.toObject().value(u"who").toString());
}

// The fixed message stands for the server's own text, which the userMessage rows expect when no
// better text can be made. With strings left null, those rows expect Russian texts.
ApiException apiError(QString code, QJsonObject details, const Strings *strings = nullptr) {
    return ApiException(400, std::move(code), QStringLiteral("Сообщение сервера"), std::move(details), std::nullopt,
                        strings);
}

// Builds the details of a validation failure with one field and one reason:
// {"fields":[{"field":F,"reasons":[{"message":M,"rule":R}]}]}.
QJsonObject validation(QString field, QString rule, QString message) {
    return QJsonObject{
        {"fields", QJsonArray{QJsonObject{
                       {"field", field}, {"reasons", QJsonArray{QJsonObject{{"message", message}, {"rule", rule}}}}}}}};
}

// Answers every request with the announced body cut short, and closes the connection a moment
// later (a close that comes apart from the data is what Qt misreads).
class CutShortServer : public QTcpServer {
public:
    // The body is the whole one, whose size goes into Content-Length. Only the first sent bytes of
    // it are written: 0 gives a head alone, 10 gives the start of the JSON.
    CutShortServer(int status, QByteArray body, int sent) : status_(status), body_(std::move(body)), sent_(sent) {}
    int answered() const { return answered_; }

protected:
    void incomingConnection(qintptr handle) override {
        // The socket is a child of the server, so one that is still open when the test ends is
        // destroyed together with the server.
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const QByteArray request = socket->readAll();
            // The blank line ends the request head. Nothing is answered before it has come.
            if (!request.contains("\r\n\r\n")) return;
            // Counts answers, not connections, so a request that is sent again raises it once
            // more.
            ++answered_;
            socket->write("HTTP/1.1 " + QByteArray::number(status_) + " Created\r\nContent-Type: application/json\r\n" +
                          "Content-Length: " + QByteArray::number(body_.size()) + "\r\n\r\n" + body_.left(sent_));
            socket->flush();
            // The socket is also the timer's context object, so the close is dropped if the socket
            // is destroyed within the 20 ms.
            QTimer::singleShot(20, socket, [socket] { socket->disconnectFromHost(); });
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    int status_;
    QByteArray body_;
    int sent_;
    int answered_ = 0;
};

// Lets the language code use the till's in-memory store: both calls are handed straight on to the
// MemoryStore inside. A new one holds no language.
class MemoryLanguageStore : public kaldro::KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { return store_.read(std::move(key)); }
    QCoro::Task<void> write(QString key, std::optional<QString> value) override {
        return store_.write(std::move(key), std::move(value));
    }

private:
    MemoryStore store_;
};

// The present moment for the userMessage rows. The row locked until 12:02:05 is measured from this
// noon.
const QDateTime kNow = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
}  // namespace

// Lets a FakeResponse travel through QVariant, which addColumn and QFETCH need. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)

class TestCoreApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init and cleanup around each test function, and for a function with a _data
    // table around each of its rows. No row sees the requests, session or counters of another.
    void init();
    void cleanup();

    void callerMayLeaveWithTheAnswer_data();
    void callerMayLeaveWithTheAnswer();
    void headersOnTheWire_data();
    void headersOnTheWire();
    void languageOfTheTillReachesTheServer();
    void queryAndPathSegmentsCannotChangeTheEndpoint();
    void lostConnectionIsRetriedOnceWithTheSameKey();
    void transportFailuresAreOffline_data();
    void transportFailuresAreOffline();
    void answerCutShortIsNeverASuccess_data();
    void answerCutShortIsNeverASuccess();
    void resetConnectionIsSentAgainOnlyByTheClient_data();
    void resetConnectionIsSentAgainOnlyByTheClient();
    void headAndBodyHaveTimeOutsOfTheirOwn();
    void redirectsStayOnTheirOrigin();
    void concurrentExpiredTokensShareOneRefresh();
    void refusedRefreshEndsTheSession();
    void callsWithoutAuthAreNeverRefreshed();
    void errorAnswers_data();
    void errorAnswers();
    void successBodies_data();
    void successBodies();
    void moduleDisabledIsToldAfterTheCall();
    void userMessage_data();
    void userMessage();

    void logoutSignsOutWhateverTheServerDoes();
    void deviceCallsGoOutsideThePipeline();
    void deviceGetReadsTheServerClock_data();
    void deviceGetReadsTheServerClock();
    void pairingSendsTheTrimmedCode();
    void probesNeverFail();
    void httpDates_data();
    void httpDates();

private:
    std::unique_ptr<CoreApi> makeApi(const TimerFactory &timers = TimerFactory::system());
    // The defaults "old" and "r1" are values that tests look for on the wire, such as "Bearer old"
    // in the PATCH row.
    Session signIn(QString access = QStringLiteral("old"), QString refresh = QStringLiteral("r1"));

    // 15000 ms divided by 50 is 300 ms. The delays in the tests are chosen around it: 200 ms fits
    // within one bound, while 400 ms in all or 1200 ms does not. Change the factor and those
    // delays must change with it.
    const ScaledTimerFactory fast_{50};  // the 15 s bounds last 300 ms
    // Declared after fast_ and before api_. Members are destroyed in reverse order, so the client
    // goes before the server and before the timer factory.
    std::unique_ptr<FakeCore> core_;
    std::unique_ptr<CoreApi> api_;
    // What the client's hooks reported during the current row. The tests compare exact counts, so
    // a notice given twice fails as surely as a missing one.
    QList<ApiException> errors_;
    int offline_ = 0;
    int sessionEnded_ = 0;
    int moduleDisabled_ = 0;
};

// Needs core_ to be listening already, because the base address is taken from it. The hooks are
// set on each client made here, so a test that swaps in a client with short bounds keeps counting
// in the same members.
std::unique_ptr<CoreApi> TestCoreApi::makeApi(const TimerFactory &timers) {
    auto api = std::make_unique<CoreApi>(core_->url(QStringLiteral("/api/v1")).toString(), std::nullopt, timers);
    api->onError = [this](const ApiException &e) { errors_.append(e); };
    api->onOffline = [this] { ++offline_; };
    api->onSessionEnded = [this] { ++sessionEnded_; };
    api->onModuleDisabled = [this] { ++moduleDisabled_; };
    return api;
}

// Hands the client a token answer directly, without a request, so the session is open while the
// server's request list stays empty. The tests that then expect exactly one request rely on that.
Session TestCoreApi::signIn(QString access, QString refresh) {
    return api_->accept(QJsonObject{{"accessToken", access}, {"refreshToken", refresh}});
}

void TestCoreApi::init() {
    core_ = std::make_unique<FakeCore>();
    // The server has to listen before makeApi asks it for its address.
    QVERIFY(core_->listen());
    api_ = makeApi();
    errors_.clear();
    offline_ = sessionEnded_ = moduleDisabled_ = 0;
}

void TestCoreApi::cleanup() {
    // The client goes first, while the server it may still be connected to exists.
    api_.reset();
    core_.reset();
}

void TestCoreApi::headersOnTheWire_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QStringList>("headers");  // in order; "<key>" stands for a new UUID v7
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("GET: no body, no type, no key")
        << "get" << QByteArray("GET")
        << QStringList{"Accept: application/json", "Accept-Language: ru", "X-Client: kaldro-pos/0.1.0"} << QByteArray();
    // A POST called without a body still sends an empty JSON object, and with it the JSON content
    // type. It also carries a key, which the GET above does not.
    QTest::newRow("POST without a body sends {}")
        << "post" << QByteArray("POST")
        << QStringList{"Accept: application/json", "Accept-Language: ru", "X-Client: kaldro-pos/0.1.0",
                       "Content-Type: application/json; charset=utf-8", "Idempotency-Key: <key>"}
        << QByteArray("{}");
    // The version 12 goes out as If-Match: "12". The quotes are part of the value, since HTTP
    // entity tags are quoted strings.
    QTest::newRow("signed-in PATCH with its version") << "patch" << QByteArray("PATCH")
                                                      << QStringList{"Accept: application/json",
                                                                     "Accept-Language: ru",
                                                                     "X-Client: kaldro-pos/0.1.0",
                                                                     "Content-Type: application/json; charset=utf-8",
                                                                     "Authorization: Bearer old",
                                                                     "Idempotency-Key: <key>",
                                                                     "If-Match: \"12\""}
                                                      << QByteArray(R"({"comment":"без лука"})");
    QTest::newRow("DELETE sends {} as JSON")
        << "delete" << QByteArray("DELETE")
        << QStringList{"Accept: application/json", "Accept-Language: ru", "X-Client: kaldro-pos/0.1.0",
                       "Content-Type: application/json; charset=utf-8", "Idempotency-Key: <key>"}
        << QByteArray("{}");
    // The image type takes the place of the JSON one, and the bytes must arrive unchanged. The key
    // is sent all the same.
    QTest::newRow("file body keeps its own type")
        << "file" << QByteArray("POST")
        << QStringList{"Accept: application/json", "Accept-Language: ru", "X-Client: kaldro-pos/0.1.0",
                       "Content-Type: image/jpeg", "Idempotency-Key: <key>"}
        << QByteArray("\xff\xd8\xff", 3);
}

void TestCoreApi::headersOnTheWire() {
    QFETCH(QString, call);
    QFETCH(QByteArray, method);
    QFETCH(QStringList, headers);
    QFETCH(QByteArray, body);
    // Only the row's own method is scripted under this prefix, so a call that went out with
    // another method would not get this answer.
    core_->onPrefix(method, "/api/v1/", FakeResponse::json(200, "{}"));

    if (call == u"get") await(api_->get(QStringLiteral("/menu")));
    if (call == u"post") await(api_->post(QStringLiteral("/orders")));
    if (call == u"patch") {
        signIn();
        await(api_->patch(QStringLiteral("/orders/1"), QJsonObject{{"comment", "без лука"}}, 12));
    }
    if (call == u"delete") await(api_->del(QStringLiteral("/orders/1")));
    if (call == u"file") await(api_->postFile(QStringLiteral("/photos"), body, "image/jpeg"));

    // Checked before first() is used, because first() on an empty list is not allowed.
    QCOMPARE(core_->requests().size(), 1);
    const RecordedRequest &r = core_->requests().first();
    QCOMPARE(r.method, method);
    QStringList sent = clientHeaders(r);
    // "Idempotency-Key: " is 17 characters long, so mid(17) is the bare key. Only a valid UUID v7
    // is replaced by the mark. A malformed key stays as it is and fails the comparison with the
    // expected list.
    for (QString &h : sent)
        if (h.startsWith(u"Idempotency-Key: ") && isUuidV7(h.mid(17).toLatin1()))
            h = QStringLiteral("Idempotency-Key: <key>");
    QCOMPARE(sent, headers);
    QCOMPARE(r.body, body);
}

void TestCoreApi::languageOfTheTillReachesTheServer() {
    // The store is empty, so the "kk" given to restore is the only source for the language.
    auto store = std::make_shared<MemoryLanguageStore>();
    const std::unique_ptr<kaldro::KaldroLanguage> kazakh =
        await(kaldro::KaldroLanguage::restore(store, QStringLiteral("kk")));
    api_->setLanguage(kazakh.get());
    // An empty 500 has no message of its own, so the text of the exception must come from the
    // client's strings. That is how the chosen language becomes visible.
    core_->on("GET", "/api/v1/menu", FakeResponse::empty(500));
    const auto e = failureOf<ApiException>(api_->get(QStringLiteral("/menu")));
    // Russian goes along with a lower weight, as second choice. A till without a language set
    // sends plain "ru", as the header tables show.
    QCOMPARE(core_->requests().first().header("Accept-Language"), QByteArray("kk, ru;q=0.5"));
    QCOMPARE(e.message(), QStringLiteral("Бірдеңе дұрыс болмады. Бір минуттан кейін қайталаңыз"));
    // Compares addresses: the exception must point at the shared Kazakh strings, not hold a copy
    // or another set.
    QCOMPARE(&e.strings(), &stringsFor(u"kk"));
    // The language object dies when this function returns, while the client lives on until
    // cleanup. The pointer is taken back so that the client does not keep a dangling one.
    api_->setLanguage(nullptr);
}

void TestCoreApi::queryAndPathSegmentsCannotChangeTheEndpoint() {
    core_->onPrefix("GET", "/api/v1/", FakeResponse::json(200, "{}"));
    // The value holds the characters that would break a query: + is often read as a space, & would
    // start a new parameter and = would split name from value. The empty value must still be sent,
    // as "empty=".
    await(api_->get(QStringLiteral("/guests"), Query{{"phone", "+7 701 & 2=3"}, {"empty", ""}}));
    await(api_->get(QStringLiteral("/orders?status=NEW"), Query{}));
    // Without a Query argument the query written in the path is kept. With one, even an empty one,
    // it is replaced, as the call before this shows.
    await(api_->get(QStringLiteral("/orders?status=NEW")));
    // Unescaped, this id would climb out of /orders through "..", start a query at ? and a
    // fragment at #. Encoded, / becomes %2F, ? %3F, # %23 and % %25, so it stays one segment.
    await(api_->get(QStringLiteral("/orders/") + pathSegment(u"a/../b?c#d%")));

    const auto &sent = core_->requests();
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent[0].target, QByteArray("/api/v1/guests?phone=%2B7%20701%20%26%202%3D3&empty="));
    QCOMPARE(sent[0].query().queryItemValue(QStringLiteral("phone"), QUrl::FullyDecoded),
             QStringLiteral("+7 701 & 2=3"));
    QCOMPARE(sent[1].target, QByteArray("/api/v1/orders"));  // an empty map replaces, and gives no "?"
    QCOMPARE(sent[2].target, QByteArray("/api/v1/orders?status=NEW"));
    QCOMPARE(sent[3].target, QByteArray("/api/v1/orders/a%2F..%2Fb%3Fc%23d%25"));

    // Escaping cannot help with these three: dots need no escape, so "." and ".." would still be
    // resolved as path steps, and an empty id would name the collection itself. They are refused
    // with FormatError.
    for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral("..")})
        QVERIFY_THROWS_EXCEPTION(FormatError, pathSegment(bad));
}

void TestCoreApi::lostConnectionIsRetriedOnceWithTheSameKey() {
    // cut after the head: Qt's stack resends nothing once answer bytes came, so what follows is ours
    FakeResponse cut = FakeResponse::json(201, R"({"id":"lost"})");
    cut.dropAfterHead = true;
    // Two answers for the same method and path are given in the order they were scripted: the
    // first POST is cut off, the second one succeeds.
    core_->on("POST", "/api/v1/orders", cut);
    core_->on("POST", "/api/v1/orders", FakeResponse::json(201, R"({"id":"o1"})"));

    // The caller sees only the second answer. The loss in between must neither throw nor return
    // "lost".
    const QJsonValue answer = await(api_->post(QStringLiteral("/orders"), QJsonObject{{"type", "PICKUP"}}));
    QCOMPARE(answer.toObject().value(u"id").toString(), QStringLiteral("o1"));

    const auto sent = core_->requestsTo("POST", "/api/v1/orders");
    QCOMPARE(sent.size(), 2);
    QVERIFY(isUuidV7(sent[0].header("Idempotency-Key")));
    // The first POST may have been carried out although its answer was lost. The same key lets a
    // server recognise the second as the same operation, so no second order is made. The body has
    // to match for the same reason.
    QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    QCOMPARE(sent[1].body, sent[0].body);
    // The retry succeeded, so nobody is told that the till is offline.
    QCOMPARE(offline_, 0);

    // a new call is a new operation: a new key
    await(api_->post(QStringLiteral("/orders"), QJsonObject{{"type", "PICKUP"}}));
    QVERIFY(core_->requests().last().header("Idempotency-Key") != sent[0].header("Idempotency-Key"));
}

void TestCoreApi::transportFailuresAreOffline_data() {
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("cause");  // part of the cause
    QTest::addColumn<int>("onWire");     // at most; Qt itself resends a request whose connection closed silently
    FakeResponse headStall = FakeResponse::json(200, "{}");
    // Four times the scaled bound of 300 ms, so the wait ends by the client's timer, well before
    // the server answers.
    headStall.headDelayMs = 1200;
    FakeResponse bodyStall = FakeResponse::json(200, "{}");
    bodyStall.bodyDelayMs = 1200;
    FakeResponse cut = FakeResponse::json(200, "{}");
    cut.dropAfterHead = true;
    // Up to 4 on the wire: the client tries twice, and Qt may silently repeat each try once. In
    // the rows with 2 only the client's own two tries are allowed.
    QTest::newRow("connection dropped") << FakeResponse::dropped() << "closed" << 4;
    QTest::newRow("closed after the head") << cut << "closed" << 2;
    QTest::newRow("no head in time") << headStall << "no response head" << 2;
    QTest::newRow("no body in time") << bodyStall << "no response body" << 2;
}

void TestCoreApi::transportFailuresAreOffline() {
    QFETCH(FakeResponse, answer);
    QFETCH(QString, cause);
    QFETCH(int, onWire);
    // Replaces the client from init by one with the short bounds. With the real ones, each of the
    // two waits in a stalled row would take 15 s.
    api_ = makeApi(fast_);
    core_->on("POST", "/api/v1/pay", answer);

    const auto e = failureOf<OfflineException>(api_->post(QStringLiteral("/pay")));
    QVERIFY2(e.cause().contains(cause, Qt::CaseInsensitive), qPrintable(e.cause()));
    const auto sent = core_->requestsTo("POST", "/api/v1/pay");
    // At least 2 proves the client's own retry, and the upper limit catches one retry too many.
    // The number seen is printed on failure.
    QVERIFY2(sent.size() >= 2 && sent.size() <= onWire, qPrintable(QString::number(sent.size())));
    for (const RecordedRequest &r : sent) QCOMPARE(r.header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    // One notice for the whole call, not one per try. The error hook stays silent, because no
    // answer came that could be an error.
    QCOMPARE(offline_, 1);
    QVERIFY(errors_.isEmpty());
}

void TestCoreApi::answerCutShortIsNeverASuccess_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("bodyBytes");  // of the 31 the head announces
    QTest::newRow("POST, head only") << QByteArray("POST") << 0;
    QTest::newRow("GET, part of the body") << QByteArray("GET") << 10;
}

void TestCoreApi::answerCutShortIsNeverASuccess() {
    QFETCH(QByteArray, method);
    QFETCH(int, bodyBytes);
    // Qt's stack reports such an answer (seen with 201) as complete: an empty or half body
    CutShortServer server(201, R"({"id":"p1","amount":"1500.00"})", bodyBytes);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // Points the client of init at the raw server, so the scripted FakeCore plays no part in this
    // test.
    api_->setServerUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(server.serverPort()));
    // Eight separate calls, each of which has to fail with OfflineException and give one notice.
    // With two sends per call, that makes the 8 notices and at least 16 answers checked below.
    for (int i = 0; i < 8; ++i) {
        auto call =
            method == "GET" ? api_->get(QStringLiteral("/payments/p1")) : api_->post(QStringLiteral("/payments"));
        QVERIFY_THROWS_EXCEPTION(OfflineException, await(std::move(call)));
    }
    QCOMPARE(offline_, 8);
    QVERIFY(server.answered() >= 16);  // each call sent twice
}

// The rows tell apart calls that the client repeats once, payment and GET, from those it sends a
// single time, PIN sign-in and refresh. A count above sends would mean that somebody below the
// client had repeated the request.
void TestCoreApi::resetConnectionIsSentAgainOnlyByTheClient_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("path");  // where the resets happen
    QTest::addColumn<int>("resets");       // before the server answers
    QTest::addColumn<int>("sends");        // what the server sees there
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("offline");  // notices
    // Qt's own stack would send each of these again after the reset, unseen by the client
    QTest::newRow("payment, one reset") << "payment" << QByteArray("/api/v1/orders/o1/payments") << 1 << 2 << true << 0;
    // 9 resets are more than any of these calls sends, so the server gets to no answer at all in
    // the rows that use it.
    QTest::newRow("payment, two resets") << "payment" << QByteArray("/api/v1/orders/o1/payments") << 9 << 2 << false
                                         << 1;
    QTest::newRow("GET, two resets") << "get" << QByteArray("/api/v1/orders") << 9 << 2 << false << 1;
    // Fails with OfflineException, yet no offline notice is expected. The refresh row is the same.
    QTest::newRow("PIN sign-in: no retry") << "pin" << QByteArray("/api/v1/auth/pin-login") << 9 << 1 << false << 0;
    QTest::newRow("token refresh: no retry") << "refresh" << QByteArray("/api/v1/auth/refresh") << 9 << 1 << false
                                             << 0;
}

void TestCoreApi::resetConnectionIsSentAgainOnlyByTheClient() {
    QFETCH(QString, call);
    QFETCH(QByteArray, path);
    QFETCH(int, resets);
    QFETCH(int, sends);
    QFETCH(bool, succeeds);
    QFETCH(int, offline);
    // after a success on the connection, when Qt's stack is keenest to send again
    core_->on("GET", "/api/v1/warm", FakeResponse::json(200, "{}"));
    await(api_->get(QStringLiteral("/warm")));
    // Drops the warm-up request from the record, while the connection it used may stay open for
    // the call under test.
    core_->clearRequests();

    // Shared, because the handler stays in the server until cleanup, after the locals of this
    // function are gone.
    auto seen = std::make_shared<int>(0);
    const QByteArray method = call == u"get" ? "GET" : "POST";
    core_->onHandler(method, path, [seen, resets](const RecordedRequest &) {
        // Counts first, then compares. With resets = 1 the first request gives 1 <= 1 and is
        // reset, the second gives 2 <= 1 and is answered. The answer holds an id and both tokens,
        // so one body serves the rows.
        return ++*seen <= resets ? FakeResponse::resetAfterRequest()
                                 : FakeResponse::json(200, R"({"id":"p1","accessToken":"a","refreshToken":"r"})");
    });
    core_->on("GET", "/api/v1/me", FakeResponse::json(401, R"({"error":{"code":"UNAUTHORIZED"}})"));
    signIn();

    // The outer lambda has no co_await: it runs at once and only hands on a task. Its captures by
    // reference are therefore not used after it returns.
    QCoro::Task<QJsonValue> task = [&]() -> QCoro::Task<QJsonValue> {
        if (call == u"payment")
            return api_->postOnce(QStringLiteral("/orders/o1/payments"),
                                  OrderedJsonObject().insert(QStringLiteral("amount"), QStringLiteral("1500.00")),
                                  QStringLiteral("payment:o1"), QStringLiteral("clientPaymentId"));
        if (call == u"get") return api_->get(QStringLiteral("/orders"));
        if (call == u"pin") {
            // This inner lambda is a coroutine, and its closure is a temporary that dies while the
            // call is suspended. The client is therefore passed as a parameter, which lives in the
            // coroutine frame. As a capture it would dangle.
            return [](CoreApi *api) -> QCoro::Task<QJsonValue> {
                co_await api->pinLogin(QStringLiteral("dev-1"), QStringLiteral("0420"));
                co_return QJsonValue();
            }(api_.get());
        }
        return api_->get(QStringLiteral("/me"));  // its 401 sends the refresh
    }();
    bool lost = false;
    // Only a lost connection counts as the expected failure. Anything else thrown here ends the
    // test as an error.
    try {
        await(std::move(task));
    } catch (const OfflineException &) {
        lost = true;
    }
    QCOMPARE(!lost, succeeds);
    const auto sent = core_->requestsTo(method, path);
    QCOMPARE(sent.size(), sends);
    // The handler's own count must agree with the server's record, so no request was reset without
    // being recorded.
    QCOMPARE(*seen, sends);
    for (const RecordedRequest &r : sent) QCOMPARE(r.header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    // Two lost tries of a payment or GET give one notice. A try that was lost but made good by the
    // retry gives none.
    QCOMPARE(offline_, offline);
}

void TestCoreApi::headAndBodyHaveTimeOutsOfTheirOwn() {
    api_ = makeApi(fast_);
    FakeResponse slow = FakeResponse::json(200, R"({"ok":true})");
    // 200 ms for the head and 200 ms for the body are each under 300 ms, but 400 ms in all. A
    // single bound over the whole exchange would cut this answer off.
    slow.headDelayMs = 200;  // head and body each in time, together longer than one bound
    slow.bodyDelayMs = 200;
    core_->on("GET", "/api/v1/report", slow);
    QCOMPARE(await(api_->get(QStringLiteral("/report"))).toObject().value(u"ok"), QJsonValue(true));
    // One request means that no bound ran out and set off a retry on the way to the good answer.
    QCOMPARE(core_->requests().size(), 1);

    // nothing listens: refused at once, twice
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the server after reading the number leaves
    // an address where connections are refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    api_->setServerUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
    QVERIFY_THROWS_EXCEPTION(OfflineException, await(api_->get(QStringLiteral("/report"))));
    QCOMPARE(offline_, 1);
}

void TestCoreApi::redirectsStayOnTheirOrigin() {
    signIn(QStringLiteral("tok"));
    // A second server on another port, and thus another origin, although the host is the same.
    FakeCore elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.on("GET", "/steal", FakeResponse::json(200, "{}"));
    core_->on("GET", "/api/v1/moved", withHeader(FakeResponse::empty(302), "Location", "/api/v1/here"));
    core_->on("GET", "/api/v1/here", FakeResponse::json(200, R"({"ok":true})"));
    core_->on("GET", "/api/v1/away",
              withHeader(FakeResponse::empty(302), "Location", elsewhere.url(QStringLiteral("/steal")).toEncoded()));

    QCOMPARE(await(api_->get(QStringLiteral("/moved"))).toObject().value(u"ok"), QJsonValue(true));
    // A redirect within the origin is followed, and the second request still carries the token.
    QCOMPARE(core_->requestsTo("GET", "/api/v1/here").first().header("Authorization"), QByteArray("Bearer tok"));

    // The redirect to the other origin fails with TransportError, not OfflineException: the server
    // did answer, so the till is not offline and no notice is given.
    const auto e = failureOf<TransportError>(api_->get(QStringLiteral("/away")));
    QCOMPARE(e.error(), QNetworkReply::InsecureRedirectError);
    QVERIFY(elsewhere.requests().isEmpty());  // the token never went there
    QCOMPARE(offline_, 0);
}

void TestCoreApi::concurrentExpiredTokensShareOneRefresh() {
    signIn(QStringLiteral("old"), QStringLiteral("r1"));
    for (const QByteArray who : {"a", "b", "c"}) {
        // The name is captured by value, because the handler outlives this turn of the loop. Its
        // answer depends on the token alone: the old one gets 401, the new one 200.
        core_->onHandler("GET", "/api/v1/" + who, [who](const RecordedRequest &r) {
            if (r.header("Authorization") == "Bearer new")
                return FakeResponse::json(200, R"({"who":")" + who + R"("})");
            return FakeResponse::json(401, R"({"error":{"code":"UNAUTHORIZED","message":"expired"}})");
        });
    }
    FakeResponse renewed = FakeResponse::json(200, R"({"accessToken":"new","refreshToken":"r2"})");
    renewed.headDelayMs = 100;  // every caller meets its 401 while the refresh is out
    core_->on("POST", "/api/v1/auth/refresh", renewed);

    auto log = std::make_shared<QStringList>();
    // QCoro tasks start running when they are created, so all three calls are under way before the
    // first await. Awaiting each one before starting the next would not test the sharing.
    auto a = getInto(api_.get(), QStringLiteral("/a"), log);
    auto b = getInto(api_.get(), QStringLiteral("/b"), log);
    auto c = getInto(api_.get(), QStringLiteral("/c"), log);
    await(std::move(a));
    await(std::move(b));
    await(std::move(c));

    // The three calls may finish in any order, so the log is sorted before it is compared.
    log->sort();
    QCOMPARE(*log, (QStringList{"a", "b", "c"}));
    const auto refreshes = core_->requestsTo("POST", "/api/v1/auth/refresh");
    QCOMPARE(refreshes.size(), 1);
    // Exactly the refresh token and nothing else. The expired access token does not go along, nor
    // does an idempotency key.
    QCOMPARE(refreshes[0].json(), (QJsonObject{{"refreshToken", "r1"}}));
    QVERIFY(!refreshes[0].hasHeader("Authorization"));
    QVERIFY(!refreshes[0].hasHeader("Idempotency-Key"));
    // Two requests for each path: the one refused with the old token and its repeat with the new
    // one.
    for (const QByteArray who : {"a", "b", "c"}) {
        const auto sent = core_->requestsTo("GET", "/api/v1/" + who);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer old"));
        QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer new"));
    }
    QCOMPARE(api_->session()->accessToken, QStringLiteral("new"));
    // The refresh token is replaced too. Keeping "r1" would make the next refresh send an outdated
    // token.
    QCOMPARE(api_->session()->refreshToken, QStringLiteral("r2"));
    QVERIFY(errors_.isEmpty());

    // the slot is free again: a later expiry refreshes anew
    core_->on("POST", "/api/v1/auth/refresh",
              FakeResponse::json(200, R"({"accessToken":"newer","refreshToken":"r3"})"));
    // Accepts only the third token, so "new" counts as expired here. The 401 has an empty body,
    // which shows that the status alone is enough to set off a refresh.
    core_->onHandler("GET", "/api/v1/d", [](const RecordedRequest &r) {
        if (r.header("Authorization") == "Bearer newer") return FakeResponse::json(200, R"({"who":"d"})");
        return FakeResponse::json(401, "");
    });
    await(getInto(api_.get(), QStringLiteral("/d"), log));
    // Counts over the whole test: the shared refresh from before and the new one.
    QCOMPARE(core_->requestsTo("POST", "/api/v1/auth/refresh").size(), 2);
}

void TestCoreApi::refusedRefreshEndsTheSession() {
    signIn();
    core_->on("GET", "/api/v1/menu",
              FakeResponse::json(401, R"({"error":{"code":"UNAUTHORIZED","message":"expired"}})"));
    // A refresh answered with 401 means that the session cannot be renewed, so the client drops it
    // and tells the session hook once.
    core_->on("POST", "/api/v1/auth/refresh", FakeResponse::json(401, R"({"error":{"code":"REFRESH_REVOKED"}})"));

    const auto e = failureOf<ApiException>(api_->get(QStringLiteral("/menu")));
    QCOMPARE(e.statusCode(), 401);
    // The caller gets the code of its own request, UNAUTHORIZED. The refresh's REFRESH_REVOKED
    // does not reach it.
    QCOMPARE(e.code(), QStringLiteral("UNAUTHORIZED"));
    QCOMPARE(sessionEnded_, 1);
    QVERIFY(!api_->session());
    // Without a new token there is no point in repeating the call, so the menu is asked for once.
    QCOMPARE(core_->requestsTo("GET", "/api/v1/menu").size(), 1);
    QCOMPARE(errors_.size(), 1);  // the call's own 401, not the refresh's

    // a refresh that fails otherwise reaches every waiting caller, and keeps the session
    signIn();
    // Clears the earlier answers, so the refresh meets the 503 below and not the refusal from the
    // first half.
    core_->clearScript();
    core_->on("GET", "/api/v1/menu", FakeResponse::json(401, ""));
    core_->on("POST", "/api/v1/auth/refresh", page(503, "<html>down</html>"));
    // A 503 page says nothing about the token, so the call fails as offline and the session stays
    // open for a later try.
    const auto down = failureOf<OfflineException>(api_->get(QStringLiteral("/menu")));
    QCOMPARE(down.cause(), QStringLiteral("HTTP 503"));
    QCOMPARE(offline_, 1);
    QVERIFY(api_->session());
    // Still the 1 from the first half: this failure did not end the session.
    QCOMPARE(sessionEnded_, 1);
}

void TestCoreApi::callsWithoutAuthAreNeverRefreshed() {
    // A session is open on purpose. The call must leave out its token, and its 401 must not be
    // taken for an expired one: it means a wrong code, and a refresh could not change that.
    signIn();
    core_->on("POST", "/api/v1/auth/login/second-factor",
              FakeResponse::json(401, R"({"error":{"code":"BAD_CODE","message":"Неверный код"}})"));
    const auto e = failureOf<ApiException>(api_->loginWithCode(QStringLiteral("ch"), QStringLiteral("123456")));
    QCOMPARE(e.statusCode(), 401);
    QCOMPARE(e.userMessage(), QStringLiteral("Неверный код"));
    QCOMPARE(core_->requests().size(), 1);
    const RecordedRequest &r = core_->requests().first();
    QVERIFY(!r.hasHeader("Authorization"));
    QVERIFY(isUuidV7(r.header("Idempotency-Key")));
    QCOMPARE(r.body, QByteArray(R"({"challenge":"ch","code":"123456"})"));
    QCOMPARE(errors_.size(), 1);
}

void TestCoreApi::errorAnswers_data() {
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<bool>("offline");
    // In the offline rows this column holds the cause, such as "HTTP 503", and the message and id
    // columns are not read.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("correlationId");
    QTest::addColumn<int>("told");  // onError calls

    const QString serverError = QStringLiteral("Что-то пошло не так. Повторите через минуту");
    const QByteArray full =
        R"({"error":{"code":"TILL_HAS_DRAFTS","message":"Есть черновики","details":{"rule":"R"},"correlationId":"c-body"}})";
    // The id is given both in the header and in the body, and the one in the body wins.
    QTest::newRow("error object") << withHeader(FakeResponse::json(409, full), "x-correlation-id", "c-head") << false
                                  << "TILL_HAS_DRAFTS"
                                  << "Есть черновики"
                                  << "c-body" << 1;
    QTest::newRow("400 validation failure is an answer")
        << FakeResponse::json(400, R"({"error":{"code":"VALIDATION_FAILED","message":"Проверьте поля"}})") << false
        << "VALIDATION_FAILED"
        << "Проверьте поля"
        << "" << 1;
    // An error object without members still counts as an error answer: code and message take the
    // client's defaults, and the id comes from the header.
    QTest::newRow("error object without members")
        << withHeader(FakeResponse::json(422, R"({"error":{}})"), "x-correlation-id", "c-head") << false
        << "INTERNAL_ERROR" << serverError << "c-head" << 1;
    QTest::newRow("404 with an empty body is told")
        << FakeResponse::empty(404) << false << "INTERNAL_ERROR" << serverError << "" << 1;
    // Differs from the empty 404 only in its HTML page, yet the hook is not told. The call itself
    // still throws ApiException.
    QTest::newRow("404 with an HTML page is not told")
        << page(404, "<html>nope</html>") << false << "INTERNAL_ERROR" << serverError << "" << 0;
    // The error object decides, not the status: with one, a 503 comes from the API itself and is
    // passed on as an answer.
    QTest::newRow("503 with an error object is an answer")
        << FakeResponse::json(503, R"({"error":{"code":"SERVICE_UNAVAILABLE","message":"Позже"}})") << false
        << "SERVICE_UNAVAILABLE"
        << "Позже"
        << "" << 1;
    QTest::newRow("503 with an HTML page: gateway down") << page(503, "<html>maintenance</html>") << true << "HTTP 503"
                                                         << ""
                                                         << "" << 0;
    QTest::newRow("502 empty: gateway down") << FakeResponse::empty(502) << true << "HTTP 502"
                                             << ""
                                             << "" << 0;
    // Being JSON is not enough. Without an "error" member, a 502, 503 or 504 in these rows counts
    // as a gateway that cannot reach the server.
    QTest::newRow("504 object without error: gateway down")
        << FakeResponse::json(504, R"({"message":"timeout"})") << true << "HTTP 504"
        << ""
        << "" << 0;
    // The same kind of body with status 500 stays an error answer, so the gateway rule does not
    // cover every 5xx.
    QTest::newRow("500 object without error is an answer")
        << FakeResponse::json(500, R"({"message":"boom"})") << false << "INTERNAL_ERROR" << serverError << "" << 1;
}

void TestCoreApi::errorAnswers() {
    QFETCH(FakeResponse, answer);
    QFETCH(bool, offline);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, correlationId);
    QFETCH(int, told);
    core_->on("POST", "/api/v1/x", answer);

    if (offline) {
        const auto e = failureOf<OfflineException>(api_->post(QStringLiteral("/x")));
        QCOMPARE(e.cause(), code);
        QCOMPARE(offline_, 1);
    } else {
        const auto e = failureOf<ApiException>(api_->post(QStringLiteral("/x")));
        QCOMPARE(e.statusCode(), answer.status);
        QCOMPARE(e.code(), code);
        QCOMPARE(e.message(), message);
        QCOMPARE(e.correlationId().value_or(QString()), correlationId);
        QCOMPARE(offline_, 0);
    }
    QCOMPARE(core_->requests().size(), 1);  // an answer is never sent again
    // Also checked in the offline rows, where told is 0: those go to the offline hook alone.
    QCOMPARE(errors_.size(), told);
}

void TestCoreApi::successBodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("valid");
    QTest::newRow("object") << QByteArray(R"({"a":1})") << QJsonValue(QJsonObject{{"a", 1}}) << true;
    QTest::newRow("array") << QByteArray("[1]") << QJsonValue(QJsonArray{1}) << true;
    QTest::newRow("number") << QByteArray("42") << QJsonValue(42) << true;
    QTest::newRow("text") << QByteArray(R"("готово")") << QJsonValue(QStringLiteral("готово")) << true;
    // A JSON null is a value and differs from the missing body two rows below, which reads as
    // Undefined.
    QTest::newRow("null") << QByteArray("null") << QJsonValue(QJsonValue::Null) << true;
    QTest::newRow("true") << QByteArray(" true ") << QJsonValue(true) << true;
    QTest::newRow("empty is nothing") << QByteArray() << QJsonValue(QJsonValue::Undefined) << true;
    QTest::newRow("cut object") << QByteArray(R"({"a":)") << QJsonValue() << false;
    // Put between brackets, this text would be the valid array [1,2]. A reader that wraps bare
    // values that way has to check that it got exactly one.
    QTest::newRow("two values") << QByteArray("1,2") << QJsonValue() << false;
    // Between brackets this becomes [1],[2], which closes the array early and goes on after it. It
    // has to be refused as well.
    QTest::newRow("a closing bracket") << QByteArray("1],[2") << QJsonValue() << false;
    QTest::newRow("HTML") << QByteArray("<html></html>") << QJsonValue() << false;
}

void TestCoreApi::successBodies() {
    QFETCH(QByteArray, body);
    QFETCH(QJsonValue, value);
    QFETCH(bool, valid);
    core_->on("GET", "/api/v1/x", body.isEmpty() ? FakeResponse::empty(200) : FakeResponse::json(200, body));
    if (valid) {
        QCOMPARE(await(api_->get(QStringLiteral("/x"))), value);
    } else {
        // A broken body under status 200 is neither an error answer nor a lost connection: it
        // throws FormatError, and the error hook stays silent.
        QVERIFY_THROWS_EXCEPTION(FormatError, await(api_->get(QStringLiteral("/x"))));
        QVERIFY(errors_.isEmpty());
    }
}

void TestCoreApi::moduleDisabledIsToldAfterTheCall() {
    const QByteArray disabled = R"({"error":{"code":"FORBIDDEN","details":{"rule":"MODULE_DISABLED"}}})";
    core_->on("GET", "/api/v1/delivery", FakeResponse::json(403, disabled));
    core_->on("GET", "/api/v1/devices/me", FakeResponse::json(403, disabled));

    const auto e = failureOf<ApiException>(api_->get(QStringLiteral("/delivery")));
    QCOMPARE(e.rule(), std::optional<QString>(QStringLiteral("MODULE_DISABLED")));
    // Checked before the event loop runs again. The hook may then replace or close things that the
    // failing call still uses, without pulling them from under it.
    QCOMPARE(moduleDisabled_, 0);  // not from inside the failing call
    // QTRY_COMPARE keeps the event loop running until the value fits or its time is up, which
    // gives the delayed hook the chance to come.
    QTRY_COMPARE(moduleDisabled_, 1);

    // device calls too, though they tell nobody else
    QVERIFY_THROWS_EXCEPTION(ApiException, await(api_->deviceMe(QStringLiteral("dev"), false)));
    QTRY_COMPARE(moduleDisabled_, 2);
    // Only the /delivery call reached the error hook. The device call failed with the same body
    // but added nothing.
    QCOMPARE(errors_.size(), 1);
}

void TestCoreApi::userMessage_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QJsonObject>("details");
    QTest::addColumn<bool>("kazakh");
    QTest::addColumn<QString>("text");

    const QJsonObject locked{{"rule", "ACCOUNT_LOCKED"}};
    // Copies the lock details and adds one member, so the rows differ only in how the length of
    // the lock is given.
    auto lock = [&](const char *key, QJsonValue v) {
        QJsonObject d = locked;
        d.insert(QLatin1StringView(key), v);
        return d;
    };
    // The label of the field is put before the server's reason, whose first letter becomes small:
    // "Номер в формате +7" turns into "Телефон гостя: номер в формате +7".
    QTest::newRow("labelled field") << "VALIDATION_FAILED"
                                    << validation("customer.phone", "matches", "Номер в формате +7") << false
                                    << "Телефон гостя: номер в формате +7";
    QTest::newRow("labelled field, Kazakh")
        << "VALIDATION_FAILED" << validation("deliveryAddress.floor", "isInt", "Бүтін сан") << true
        << "Қабат: бүтін сан";
    // The field has a label, but the rule is not one of the validator's, so the message stands
    // alone and keeps its capital letter.
    QTest::newRow("rule outside the validator rules")
        << "VALIDATION_FAILED" << validation("customer.phone", "phoneBlocked", "Номер заблокирован") << false
        << "Номер заблокирован";
    QTest::newRow("field without a label")
        << "VALIDATION_FAILED" << validation("items[0].quantity", "isInt", "Должно быть числом") << false
        << "Должно быть числом";
    QTest::newRow("validation without reasons")
        << "VALIDATION_FAILED" << QJsonObject{{"fields", QJsonArray{}}} << false << "Сообщение сервера";
    // The details name a field here too, but only VALIDATION_FAILED makes use of them. Any other
    // code shown here keeps the server's message.
    QTest::newRow("other code") << "ORDER_FROZEN" << validation("comment", "isString", "x") << false
                                << "Сообщение сервера";
    // Minutes are rounded up: 61 s is more than one minute, so the text says 2. Rounding down
    // would send the guest back a second too early. The code is empty, so the lock is known by its
    // rule alone.
    QTest::newRow("lock of 61 s") << "" << lock("retryAfterSeconds", 61) << false
                                  << "Слишком много попыток, попробуйте через 2 минуты";
    QTest::newRow("lock of 60 s") << "" << lock("retryAfterSeconds", 60) << false
                                  << "Слишком много попыток, попробуйте через 1 минуту";
    QTest::newRow("lock of 61.9 s cut to 61")
        << "" << lock("retryAfterSeconds", 61.9) << false << "Слишком много попыток, попробуйте через 2 минуты";
    // A wait of less than a minute, even a negative one, is told as 1 minute, so the text does not
    // show zero or a negative number.
    QTest::newRow("lock already over") << "" << lock("retryAfterSeconds", -5) << false
                                       << "Слишком много попыток, попробуйте через 1 минуту";
    // Russian needs three forms of the word: 1 минуту, 2 минуты, 5 минут. The rows for 60, 61 and
    // 300 s each use a different one.
    QTest::newRow("lock of 300 s") << "" << lock("retryAfterSeconds", 300) << false
                                   << "Слишком много попыток, попробуйте через 5 минут";
    // 3600 s is shown in hours instead of 60 minutes, with a no-break space between number and
    // unit.
    QTest::newRow("lock of an hour") << "" << lock("retryAfterSeconds", 3600) << false
                                     << "Слишком много попыток, попробуйте через 1\u00A0ч";
    // From 12:00:00 to 12:02:05 are 125 s, which rounds up to 3 minutes. This is the row that
    // depends on the fixed clock.
    QTest::newRow("lock until a time") << "" << lock("lockedUntil", "2025-03-01T12:02:05Z") << false
                                       << "Слишком много попыток, попробуйте через 3 минуты";
    QTest::newRow("lock, Kazakh") << "" << lock("retryAfterSeconds", 120) << true
                                  << "Әрекет тым көп, 2 минуттан кейін қайталап көріңіз";
    // "soon" cannot be read as a time, so the text asks to try later and names no length.
    QTest::newRow("lock of unknown length")
        << "" << lock("lockedUntil", "soon") << false << "Слишком много попыток, попробуйте позже";
}

void TestCoreApi::userMessage() {
    QFETCH(QString, code);
    QFETCH(QJsonObject, details);
    QFETCH(bool, kazakh);
    QFETCH(QString, text);
    const FixedClock clock(kNow);
    const ApiException e = apiError(code, details, kazakh ? &stringsFor(u"kk") : nullptr);
    QCOMPARE(e.userMessage(clock), text);
}

void TestCoreApi::logoutSignsOutWhateverTheServerDoes() {
    await(api_->logout());  // nobody signed in: nothing sent
    QVERIFY(core_->requests().isEmpty());

    signIn(QStringLiteral("tok"));
    // The server takes the request but its answer is lost. That would make an ordinary POST go out
    // a second time, whereas the logout is sent once and closes the session anyway.
    FakeResponse cut = FakeResponse::json(200, "{}");
    cut.dropAfterHead = true;
    core_->on("POST", "/api/v1/auth/logout", cut);
    await(api_->logout());
    QVERIFY(!api_->session());
    QCOMPARE(core_->requests().size(), 1);  // not retried
    const RecordedRequest &r = core_->requests().first();
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
    QVERIFY(!r.hasHeader("Idempotency-Key"));
    QCOMPARE(r.body, QByteArray("{}"));

    // nobody there at all
    signIn(QStringLiteral("tok2"));
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    api_->setServerUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closed.serverPort()));
    closed.close();
    await(api_->logout());
    QVERIFY(!api_->session());
    // A failed logout is kept from the user: the call does not throw and no offline notice is
    // given.
    QCOMPARE(offline_, 0);
}

void TestCoreApi::deviceCallsGoOutsideThePipeline() {
    // With a staff session open, the Device header below proves that the device calls use the
    // token they are given and not the session's.
    signIn(QStringLiteral("staff"));
    core_->on("POST", "/api/v1/auth/pin-login",
              FakeResponse::json(401, R"({"error":{"code":"UNAUTHORIZED","details":{"rule":"DEVICE_REVOKED"}}})"));
    const auto refused = failureOf<ApiException>(api_->pinLogin(QStringLiteral("dev-1"), QStringLiteral("0420")));
    QCOMPARE(refused.rule(), std::optional<QString>(QStringLiteral("DEVICE_REVOKED")));
    QCOMPARE(core_->requests().size(), 1);  // no refresh, no retry
    // A copy, because more requests are recorded further down and a reference into the list could
    // become invalid.
    const RecordedRequest pin = core_->requests().first();
    QCOMPARE(pin.header("Authorization"), QByteArray("Device dev-1"));
    QVERIFY(!pin.hasHeader("Idempotency-Key"));
    QCOMPARE(pin.body, QByteArray(R"({"pin":"0420"})"));

    core_->on("GET", "/api/v1/devices/me", FakeResponse::empty(503));
    QVERIFY_THROWS_EXCEPTION(OfflineException, await(api_->deviceMe(QStringLiteral("dev-1"), false)));
    // Sent once, although a GET through the pipeline would be repeated after a lost connection.
    // None of the hooks hears of either failure.
    QCOMPARE(core_->requestsTo("GET", "/api/v1/devices/me").size(), 1);
    QVERIFY(errors_.isEmpty());
    QCOMPARE(offline_, 0);

    // the PIN sign-in at another address opens the session
    FakeCore edge;
    QVERIFY(edge.listen());
    edge.on("POST", "/edge/auth/pin-login", FakeResponse::json(200, R"({"accessToken":"a2","refreshToken":"r2"})"));
    edge.on("GET", "/edge/devices/me", FakeResponse::json(200, R"({"companyId":"co-1"})"));
    // The third argument replaces the base address for this call only; the session it opens is the
    // client's own, as the next lines check.
    const Session s =
        await(api_->pinLogin(QStringLiteral("dev-1"), QStringLiteral("0420"), edge.url("/edge").toString()));
    QCOMPARE(s.accessToken, QStringLiteral("a2"));
    QCOMPARE(api_->session()->accessToken, QStringLiteral("a2"));
    // The answer leaves this member out, which must read as false.
    QVERIFY(!api_->session()->mustChangePassword);
    // The true adds the X-Kaldro-Route header seen below. The new staff session is open by now,
    // and the call still goes out with the device token.
    const QJsonObject profile = await(api_->deviceMe(QStringLiteral("dev-1"), true, edge.url("/edge").toString()));
    QCOMPARE(profile.value(u"companyId").toString(), QStringLiteral("co-1"));
    const RecordedRequest me = edge.requestsTo("GET", "/edge/devices/me").first();
    QCOMPARE(clientHeaders(me),
             (QStringList{"Accept: application/json", "Accept-Language: ru", "X-Client: kaldro-pos/0.1.0",
                          "Authorization: Device dev-1", "X-Kaldro-Route: EDGE"}));
}

void TestCoreApi::deviceGetReadsTheServerClock_data() {
    QTest::addColumn<QByteArray>("date");  // empty: no header
    QTest::addColumn<QDateTime>("serverTime");
    const QDateTime at(QDate(2025, 3, 1), QTime(6, 30, 5), Qt::UTC);
    QTest::newRow("a date") << QByteArray("Sat, 01 Mar 2025 06:30:05 GMT") << at.toLocalTime();
    QTest::newRow("no date") << QByteArray() << QDateTime();
    // A date that cannot be read counts as none at all, and the answer itself is still good.
    QTest::newRow("an unreadable date") << QByteArray("yesterday") << QDateTime();
}

void TestCoreApi::deviceGetReadsTheServerClock() {
    QFETCH(QByteArray, date);
    QFETCH(QDateTime, serverTime);
    FakeResponse qr = FakeResponse::json(200, R"({"code":"QR-1"})");
    if (!date.isEmpty()) qr.headers.append(qMakePair(QByteArray("Date"), date));
    core_->on("GET", "/api/v1/shift-qr/current", qr);
    const DeviceAnswer answer = await(api_->deviceGet(QStringLiteral("point")));
    QCOMPARE(answer.body.toObject().value(u"code").toString(), QStringLiteral("QR-1"));
    // A missing time is mapped to an invalid QDateTime, which is what the rows without a readable
    // date expect.
    QCOMPARE(answer.serverTime.value_or(QDateTime()), serverTime);
    QCOMPARE(core_->requests().first().header("Authorization"), QByteArray("Device point"));
}

void TestCoreApi::pairingSendsTheTrimmedCode() {
    core_->on("POST", "/api/v1/devices/pair",
              FakeResponse::json(201, R"({"deviceToken":"pt-1","device":{"id":"d1","kind":"CHECKIN_POINT"}})"));
    // The spaces and the line break around the typed code are cut off, so "  AB12 \n" is sent as
    // "AB12".
    const DevicePairing pairing = await(api_->pairDevice(QStringLiteral("  AB12 \n")));
    QCOMPARE(pairing.token, QStringLiteral("pt-1"));
    QCOMPARE(pairing.device.value(u"id").toString(), QStringLiteral("d1"));
    const RecordedRequest &r = core_->requests().first();
    QCOMPARE(r.body, QByteArray(R"({"code":"AB12","kind":"CHECKIN_POINT"})"));
    QVERIFY(isUuidV7(r.header("Idempotency-Key")));

    // This answer has a device but no deviceToken. A pairing without its token is of no use, so
    // reading it throws JsonReadError even though the status is 201.
    core_->on("POST", "/api/v1/devices/pair", FakeResponse::json(201, R"({"device":{}})"));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, await(api_->pairDevice(QStringLiteral("AB12"))));
}

void TestCoreApi::probesNeverFail() {
    const QString base = core_->url(QStringLiteral("/api/v1")).toString();
    QCOMPARE(await(api_->userAt(base)), std::nullopt);  // no session: nothing asked
    QVERIFY(core_->requests().isEmpty());

    core_->on("GET", "/api/v1/health", FakeResponse::json(500, "{}"));
    // A 500 counts as "answers": the probe asks whether a server is there, not whether it is well.
    QVERIFY(await(api_->answers(base)));
    QCOMPARE(clientHeaders(core_->requests().last()),
             (QStringList{"Accept: application/json", "Accept-Language: ru", "X-Client: kaldro-pos/0.1.0"}));

    signIn(QStringLiteral("tok"));
    // Three answers, used in this order by the calls below: no user object gives nothing, the user
    // object gives "u1", and the same body under 403 gives nothing.
    core_->on("GET", "/api/v1/me", FakeResponse::json(200, R"({"id":"u1"})"));
    core_->on("GET", "/api/v1/me", FakeResponse::json(200, R"({"user":{"id":"u1"}})"));
    core_->on("GET", "/api/v1/me", FakeResponse::json(403, R"({"user":{"id":"u1"}})"));
    QCOMPARE(await(api_->userAt(base)), std::nullopt);
    QCOMPARE(await(api_->userAt(base)), std::optional<QString>(QStringLiteral("u1")));
    QCOMPARE(await(api_->userAt(base)), std::nullopt);
    QCOMPARE(clientHeaders(core_->requests().last()),
             (QStringList{"Accept: application/json", "Accept-Language: ru", "X-Client: kaldro-pos/0.1.0",
                          "Authorization: Bearer tok"}));

    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QString gone = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closed.serverPort());
    closed.close();
    // A refused connection becomes false here and an empty result in the next line. Neither probe
    // throws, so a caller can try addresses one after another.
    QVERIFY(!await(api_->answers(gone)));
    QCOMPARE(await(api_->userAt(gone)), std::nullopt);

    // one bound for the whole exchange
    api_ = makeApi(fast_);
    FakeResponse slow = FakeResponse::json(200, "{}");
    // The same 200 + 200 ms that an ordinary GET survives. Here the 400 ms run past the single 300
    // ms bound, so the probe says no.
    slow.headDelayMs = 200;
    slow.bodyDelayMs = 200;
    core_->on("GET", "/api/v1/health", slow);
    QVERIFY(!await(api_->answers(base)));
    QCOMPARE(offline_, 0);
}

void TestCoreApi::httpDates_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("utc");  // invalid: nothing
    const QDateTime nov94(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    // This row and the next two write the same moment in the three forms that HTTP allows, so they
    // share one expected value.
    QTest::newRow("IMF-fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << nov94;
    QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << nov94;
    // A one-digit day is padded with a space in this form, so there are two spaces after the
    // month.
    QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << nov94;
    QTest::newRow("asctime, two-digit day")
        << QByteArray("Wed Nov 26 08:49:37 2025") << QDateTime(QDate(2025, 11, 26), QTime(8, 49, 37), Qt::UTC);
    // The year has two digits only. Read in 2025, 25 means 2025, while 94 in the row above means
    // 1994, since 2094 would lie 69 years ahead.
    QTest::newRow("RFC 850, this century")
        << QByteArray("Saturday, 01-Mar-25 06:30:05 GMT") << QDateTime(QDate(2025, 3, 1), QTime(6, 30, 5), Qt::UTC);
    // The form is right but the day does not exist. It must give nothing instead of rolling over
    // into March.
    QTest::newRow("no such day") << QByteArray("Thu, 30 Feb 2025 08:49:37 GMT") << QDateTime();
    QTest::newRow("no such month") << QByteArray("Sun, 06 Nox 1994 08:49:37 GMT") << QDateTime();
    // HTTP dates end in GMT, so another zone name is refused even when it means the same time.
    QTest::newRow("not GMT") << QByteArray("Sun, 06 Nov 1994 08:49:37 UTC") << QDateTime();
    QTest::newRow("ISO form") << QByteArray("1994-11-06T08:49:37Z") << QDateTime();
    QTest::newRow("empty") << QByteArray() << QDateTime();
}

void TestCoreApi::httpDates() {
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, utc);
    // The year 2025 is passed in as the present one, so the two-digit years read the same whenever
    // the test is run.
    const auto read = parseHttpDate(text, 2025);
    QCOMPARE(read.has_value(), utc.isValid());
    if (read) {
        QCOMPARE(read->toUTC(), utc);
        // The result is handed out in local time, so the comparison above converts it back first.
        QCOMPARE(read->timeSpec(), Qt::LocalTime);
    }
}

void TestCoreApi::callerMayLeaveWithTheAnswer_data() {
    QTest::addColumn<bool>("restClient");
    QTest::newRow("the REST client") << true;
    QTest::newRow("the way-in exchange") << false;
}

// A caller goes on only once Qt is done with the reply: when it then drops the client (and with
// it the manager that owns the reply), nothing of the reply is used afterwards.
void TestCoreApi::callerMayLeaveWithTheAnswer() {
    QFETCH(bool, restClient);
    core_->on("GET", "/api/v1/ping", FakeResponse::json(QJsonObject{{"ok", true}}));
    const QString url = core_->url(QStringLiteral("/api/v1")).toString();
    auto caller = std::make_shared<LeavingCaller>();
    if (restClient) {
        caller->api = std::make_unique<CoreApi>(url);
    } else {
        caller->manager = std::make_unique<QNetworkAccessManager>();
    }
    QNetworkAccessManager *manager = restClient ? caller->api->client() : caller->manager.get();
    // A plain pointer is enough: the shared one in this function keeps the caller alive past the
    // last signal.
    LeavingCaller *raw = caller.get();
    // Connected when the request reaches the server, after the client has connected its own slots.
    // Qt runs slots in the order of connection, so this one comes last. A client that resumed its
    // caller straight from its own slot would do so before this ran, and replyHandled would still
    // be false.
    connect(core_.get(), &FakeCore::requestReceived, manager, [manager, raw] {
        // Replies are children of the manager that made them, which is how the one under way is
        // found. It is also why they die with the manager.
        for (QNetworkReply *reply : manager->findChildren<QNetworkReply *>())
            connect(reply, &QNetworkReply::finished, reply, [raw] { raw->replyHandled = true; });
    });
    await(callThenLeave(caller, url));
    QCOMPARE(caller->replyHandledFirst, std::optional<bool>(true));
    // Both are gone, so the caller really did drop its client inside the continuation and the
    // check above was made under that condition.
    QVERIFY(!caller->api && !caller->manager);
}

// Gives the test a main with a QCoreApplication, so there is an event loop for the sockets and
// timers but no display is needed.
QTEST_GUILESS_MAIN(TestCoreApi)
#include "test_core_api.moc"
