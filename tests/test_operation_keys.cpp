// The key book of money operations and postOnce: keys survive restarts, are kept or dropped by
// the server's answer, are marked recorded on "IDEMPOTENCY_KEY_REUSED", belong to one company,
// and a damaged stored book loses nothing readable. Ends with money operations against a server
// that fails at random: each must be recorded exactly once.

#include "tests/support/await.h"
#include "tests/support/chaos_core.h"
#include "tests/support/fake_core.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "till/api/operation_keys.h"
#include "till/api/uuid.h"
#include "till/core/settings_store.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

using namespace tolvu;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

// Makes the type usable as a data column with QFETCH. The macro specialises a template and
// therefore has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)

namespace {
// The whole book is one JSON text under this one key, so each change of a single operation writes
// the full text again.
const QString kBookKey = QStringLiteral("moneyOperationKeys");

// Looks at the stored text directly and not through OperationKeys, to see what a later start would
// find. A missing or unreadable text gives an empty object, so a check that something is absent
// also passes when nothing was stored at all.
QJsonObject storedBook(SettingsStore &store) {
    const auto text = await(store.read(kBookKey));
    return QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object();
}

// A store whose reads take a while, so that two first uses of a book overlap.
class SlowStore : public SettingsStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        QTimer wait;
        wait.setSingleShot(true);
        // The timer must be running before it is awaited, or there would be no timeout to wait
        // for. It lives in the coroutine's frame and so survives the suspension.
        wait.start(30);
        co_await wait;
        co_return co_await inner_.read(key);
    }
    QCoro::Task<void> write(QString key, std::optional<QString> value) override {
        // Writes are passed on without delay. The slow part is the load alone, which is where the
        // two first uses have to overlap.
        return inner_.write(std::move(key), std::move(value));
    }

private:
    MemoryStore inner_;
};

// A store that refuses every write after the first `writes`.
class TiringStore : public SettingsStore {
public:
    explicit TiringStore(int writes) : writesLeft_(writes) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { return inner_.read(std::move(key)); }
    QCoro::Task<void> write(QString key, std::optional<QString> value) override {
        // The count is compared first and lowered afterwards. With TiringStore(1) the first write
        // sees 1 and passes, the second sees 0 and throws, and later ones see negative numbers and
        // throw as well.
        if (writesLeft_-- <= 0) throw PrefsStoreUnavailable(QStringLiteral("disk full"));
        co_await inner_.write(std::move(key), std::move(value));
    }

private:
    int writesLeft_;
    MemoryStore inner_;
};

// A store that counts its writes.
class CountingStore : public SettingsStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { return inner_.read(std::move(key)); }
    QCoro::Task<void> write(QString key, std::optional<QString> value) override {
        // Counted at the call, before the inner store does its work, so the number tells how often
        // the book tried to write.
        ++writes;
        return inner_.write(std::move(key), std::move(value));
    }
    int writes = 0;

private:
    MemoryStore inner_;
};

class MovingClock : public Clock {
public:
    QDateTime now() const override { return at; }
    // A fixed start in UTC keeps the results apart from the real date and time zone. The tests
    // move this value after the book was made, and the book is expected to see the new time at its
    // next use, both for dating new keys and for letting old ones go.
    QDateTime at = QDateTime(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC);
};

// The stored text of a book with nothing left in it. All three parts are written even when empty,
// and the tests compare the exact text, so the order of the parts counts.
const QString kEmptyBook = QStringLiteral(R"({"owner":null,"keys":{},"recorded":[]})");

const QByteArray kError = R"({"error":{"code":"%1","message":"m"}})";
FakeResponse errorAnswer(int status, const char *code) {
    // kError is shared and constant, so the code is put into a temporary copy.
    return FakeResponse::json(status, QByteArray(kError).replace("%1", code));
}
}  // namespace

class TestOperationKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void keysSurviveARestart();
    void postOnceKeepsOrDropsTheKey_data();
    void postOnceKeepsOrDropsTheKey();
    void reusedKeyMarksTheOperationRecorded();
    void recordedOperationComesWithTheRefusal();
    void heldTextsSurviveARestart();
    void anotherCompanyStartsAFreshBook_data();
    void anotherCompanyStartsAFreshBook();
    void damagedBookKeepsWhatIsReadable_data();
    void damagedBookKeepsWhatIsReadable();
    void overlappingFirstUsesShareOneLoad();
    void recordedOperationIsNotReportedFailed();
    void moneyOperationsAreRecordedOnceUnderFailures();
    void settledOperationsLeaveTheBook();
    void unknownOutcomesOutliveARestartUntilTheWindowEnds();

private:
    std::unique_ptr<test::TempSettings> settings_;
    std::shared_ptr<PrefsStore> prefs_;
    std::unique_ptr<FakeCore> core_;
    std::unique_ptr<CoreApi> api_;
};

// Each test starts with its own settings file, store, server and client. The client's book and the
// tests' direct reads go through the same prefs_, so a test sees at once what the client has
// stored.
void TestOperationKeys::init() {
    settings_ = std::make_unique<test::TempSettings>();
    prefs_ = std::make_shared<PrefsStore>(settings_->filePath());
    core_ = std::make_unique<FakeCore>();
    QVERIFY(core_->listen());
    api_ = std::make_unique<CoreApi>(core_->url(QStringLiteral("/api/v1")).toString());
    api_->setOperationKeys(std::make_shared<OperationKeys>(prefs_));
}

void TestOperationKeys::cleanup() {
    // Taken down in the reverse order of init: the client goes before the server it talks to, and
    // the store before the file it writes.
    api_.reset();
    core_.reset();
    prefs_.reset();
    settings_.reset();
}

void TestOperationKeys::keysSurviveARestart() {
    auto book = std::make_shared<OperationKeys>(prefs_);
    const QString first = await(book->open(QStringLiteral("payment:o1")));
    // Opening the same name again answers the stored key and does not make a new one. This is what
    // lets a repeated payment reach the server as the same operation.
    QCOMPARE(await(book->open(QStringLiteral("payment:o1"))), first);
    const QString other = await(book->open(QStringLiteral("refund:o1:p1:")));
    QVERIFY(other != first);

    const QString text = await(prefs_->read(kBookKey)).value_or(QString());
    // The exact text is compared, so the names stay in the order in which they were first opened
    // and the parts in the order owner, keys, recorded.
    QCOMPARE(text, QStringLiteral(R"({"owner":null,"keys":{"payment:o1":"%1","refund:o1:p1:":"%2"},"recorded":[]})")
                       .arg(first, other));

    // the next start of the program reads the same keys
    auto again = std::make_shared<OperationKeys>(std::make_shared<PrefsStore>(settings_->filePath()));
    // The second book has a store of its own on the same file, so the key can only have come from
    // the disk and not from memory shared with the first book.
    QCOMPARE(await(again->open(QStringLiteral("payment:o1"))), first);
}

// The server's refusal of a reused key names what it recorded under it: the failure carries it.
void TestOperationKeys::recordedOperationComesWithTheRefusal() {
    core_->on("POST", "/api/v1/cash-operations",
              FakeResponse::json(409, R"({"error":{"code":"IDEMPOTENCY_KEY_REUSED","message":"Уже записана",)"
                                      R"("details":{"recorded":{"id":"co-7","amount":"1000.00"}}}})"));
    try {
        await(api_->postOnce(QStringLiteral("/cash-operations"), OrderedJsonObject(),
                             QStringLiteral("cash-operation:a1")));
        QFAIL("a recorded operation must not pass as done");
    } catch (const OperationRecorded &e) {
        // The answer is the object that the server put under details.recorded, handed on
        // unchanged: the amount remains the text "1000.00" and is not turned into a number.
        QCOMPARE(e.answer(), std::optional<QJsonObject>(QJsonObject{{"id", "co-7"}, {"amount", "1000.00"}}));
    }
    // a refusal that names nothing carries nothing: no guess is made
    core_->on("POST", "/api/v1/cash-operations", errorAnswer(409, "IDEMPOTENCY_KEY_REUSED"));
    try {
        // A new name is needed here. cash-operation:a1 is already marked as recorded, so a call
        // with that name would be refused from the book and this answer of the server would not be
        // reached.
        await(api_->postOnce(QStringLiteral("/cash-operations"), OrderedJsonObject(),
                             QStringLiteral("cash-operation:a2")));
        QFAIL("a recorded operation must not pass as done");
    } catch (const OperationRecorded &e) {
        QVERIFY(!e.answer());
    }
}

// What a dialog keeps by an operation's identity is read back after a restart, and goes with a close.
void TestOperationKeys::heldTextsSurviveARestart() {
    auto book = std::make_shared<OperationKeys>(prefs_);
    const QString name = QStringLiteral("attempt:cash-operation:ab12");
    // A name without a text answers nothing, unlike open, which makes a key for an unknown name
    // and stores it. A dialog can therefore look for an earlier attempt without leaving a trace in
    // the book.
    QCOMPARE(await(book->held(name)), std::nullopt);
    const QString attempt = uuidV7();
    await(book->hold(name, attempt));
    QCOMPARE(await(book->held(name)), std::optional<QString>(attempt));
    // looking makes no key
    QCOMPARE(await(book->held(QStringLiteral("cash-operation:other"))), std::nullopt);
    QVERIFY(!storedBook(*prefs_).value(u"keys").toObject().contains(u"cash-operation:other"));

    auto again = std::make_shared<OperationKeys>(std::make_shared<PrefsStore>(settings_->filePath()));
    QCOMPARE(await(again->held(name)), std::optional<QString>(attempt));
    // A held text leaves the book the same way as a key, by closing its name.
    await(again->close(name));
    QCOMPARE(await(again->held(name)), std::nullopt);
}

void TestOperationKeys::postOnceKeepsOrDropsTheKey_data() {
    QTest::addColumn<FakeResponse>("first");
    QTest::addColumn<bool>("kept");
    // These answers settle the matter: the server has refused the operation and recorded nothing.
    // The next attempt counts as a new operation and gets a new key. A 409 that says the key was
    // reused means the opposite and has its own test.
    QTest::newRow("409 conflict drops it") << errorAnswer(409, "CONFLICT") << false;
    QTest::newRow("422 drops it") << errorAnswer(422, "BUSINESS_RULE_VIOLATED") << false;
    // There is no error code in an empty body, so the status alone has to decide.
    QTest::newRow("404 empty drops it") << FakeResponse::empty(404) << false;
    QTest::newRow("success closes it") << FakeResponse::json(201, R"({"id":"p1"})") << false;
    // The statuses 401, 408 and 429 are refusals in form, but they do not judge the operation
    // itself. The same payment can go again later, after a sign-in or a pause, so its key has to
    // stay.
    QTest::newRow("401 keeps it") << errorAnswer(401, "UNAUTHORIZED") << true;
    QTest::newRow("408 keeps it") << errorAnswer(408, "REQUEST_TIMEOUT") << true;
    QTest::newRow("429 keeps it") << errorAnswer(429, "TOO_MANY_REQUESTS") << true;
    // From here on the outcome is unknown: the server may have recorded the payment before it
    // failed or the connection broke. If the key were dropped, a second attempt would look like
    // another payment and could be recorded twice.
    QTest::newRow("500 keeps it") << errorAnswer(500, "INTERNAL_ERROR") << true;
    QTest::newRow("gateway down keeps it") << FakeResponse::empty(502) << true;
    QTest::newRow("unreachable keeps it") << FakeResponse::dropped() << true;
}

void TestOperationKeys::postOnceKeepsOrDropsTheKey() {
    QFETCH(FakeResponse, first);
    QFETCH(bool, kept);
    auto second = std::make_shared<bool>(false);  // every send of the first call meets `first`
    // The handler stays in the server until cleanup, longer than the locals of this test, so it
    // captures the answer and the flag by value. The shared flag still lets the test switch the
    // answer later.
    core_->onHandler("POST", "/api/v1/orders/o1/payments", [first, second](const RecordedRequest &) {
        return *second ? FakeResponse::json(201, R"({"id":"p2"})") : first;
    });
    const OrderedJsonObject payment = OrderedJsonObject()
                                          .insert(QStringLiteral("amount"), QStringLiteral("1500.00"))
                                          .insert(QStringLiteral("method"), QStringLiteral("CASH"));
    const QString operation = QStringLiteral("payment:o1");
    const QString path = QStringLiteral("/orders/o1/payments");

    try {
        // The last argument names a field of the body that must carry the same key as the header.
        // The checks below compare the two and see that the amount was passed on untouched.
        await(api_->postOnce(path, payment, operation, QStringLiteral("clientPaymentId")));
    } catch (const ApiException &) {
    } catch (const OfflineException &) {
    }
    // The first call may send several times when the server cannot be reached, so the test takes
    // the first request and does not count them.
    const QByteArray firstKey = core_->requests().first().header("Idempotency-Key");
    QCOMPARE(core_->requests().first().json().value(u"clientPaymentId").toString().toLatin1(), firstKey);
    QCOMPARE(core_->requests().first().json().value(u"amount").toString(), QStringLiteral("1500.00"));
    QCOMPARE(storedBook(*prefs_).value(u"keys").toObject().contains(operation), kept);

    core_->clearRequests();
    *second = true;
    const QJsonValue answer = await(api_->postOnce(path, payment, operation, QStringLiteral("clientPaymentId")));
    QCOMPARE(answer.toObject().value(u"id").toString(), QStringLiteral("p2"));
    const QByteArray secondKey = core_->requests().first().header("Idempotency-Key");
    // With a kept key the second call repeats the first operation; with a dropped one it goes out
    // under a new key. The rows differ here, but they all end with an empty book, because the
    // second call succeeds.
    QCOMPARE(secondKey == firstKey, kept);
    QVERIFY(storedBook(*prefs_).value(u"keys").toObject().isEmpty());
}

void TestOperationKeys::reusedKeyMarksTheOperationRecorded() {
    const QString operation = QStringLiteral("cash-operation:a1");
    core_->on("POST", "/api/v1/cash-operations", errorAnswer(409, "IDEMPOTENCY_KEY_REUSED"));
    int told = 0;
    api_->onError = [&told](const ApiException &) { ++told; };

    try {
        await(api_->postOnce(QStringLiteral("/cash-operations"), OrderedJsonObject(), operation));
        QFAIL("a recorded operation must not pass as done");
    } catch (const OperationRecorded &e) {
        QCOMPARE(e.operation(), operation);
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("OperationRecorded(cash-operation:a1)"));
    }
    // The refusal still reaches the general error handler, and exactly once. It is also sent just
    // once: repeating a request whose key is already used could not change the answer.
    QCOMPARE(told, 1);
    QCOMPARE(core_->requests().size(), 1);

    // recorded even after a restart: no request until it is released
    auto restarted = std::make_shared<OperationKeys>(std::make_shared<PrefsStore>(settings_->filePath()));
    api_->setOperationKeys(restarted);
    // The release function is kept outside the handler because the exception object is gone once
    // the handler ends. It can then be called later, when the user has decided to go on.
    std::function<QCoro::Task<void>()> release;
    try {
        await(api_->postOnce(QStringLiteral("/cash-operations"), OrderedJsonObject(), operation));
        QFAIL("still recorded");
    } catch (const OperationRecorded &e) {
        release = e.releaser();
    }
    // The count has not moved: the mark read from the disk stops the operation before anything is
    // sent.
    QCOMPARE(core_->requests().size(), 1);

    await(release());
    core_->on("POST", "/api/v1/cash-operations", FakeResponse::json(201, "{}"));
    await(api_->postOnce(QStringLiteral("/cash-operations"), OrderedJsonObject(), operation));
    QCOMPARE(core_->requests().size(), 2);
    // After the release the name is free, and the next attempt carries a new key. With the old one
    // the server would answer again that it was already used.
    QVERIFY(core_->requests()[1].header("Idempotency-Key") != core_->requests()[0].header("Idempotency-Key"));
    QCOMPARE(storedBook(*prefs_).value(u"recorded").toArray(), QJsonArray());

    // a refund of several parts is released as a whole
    auto book = api_->operationKeys();
    const QString partA = await(book->open(QStringLiteral("refund:o1:p1:l1")));
    const QString partB = await(book->open(QStringLiteral("refund:o1:p1:l2")));
    await(book->recorded(QStringLiteral("refund:o1:p1:l1")));
    // One part is marked and the other is merely open, yet the release has to forget both: a kept
    // key for the second part would tie the new refund to the old one. The temporary exception
    // lives until the end of this statement, so it is still there while its task runs.
    await(OperationRecorded(QStringLiteral("refund:o1:p1:l1"), book, {QStringLiteral("refund:o1:p1:l2")}).release());
    QVERIFY(await(book->open(QStringLiteral("refund:o1:p1:l1"))) != partA);
    QVERIFY(await(book->open(QStringLiteral("refund:o1:p1:l2"))) != partB);
}

void TestOperationKeys::anotherCompanyStartsAFreshBook_data() {
    QTest::addColumn<QString>("before");  // null: nobody
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("kept");
    QTest::newRow("another cashier of the same company") << "co-1"
                                                         << "co-1" << true;
    QTest::newRow("another company") << "co-1"
                                     << "co-2" << false;
    // Keys made while nobody was signed in do not pass to the first company that signs in, and a
    // company's keys do not pass to nobody. The book is kept only when the owner before and after
    // is the same, which includes nobody twice.
    QTest::newRow("first sign-in") << QString() << "co-1" << false;
    QTest::newRow("company unknown now") << "co-1" << QString() << false;
    QTest::newRow("nobody, still nobody") << QString() << QString() << true;
}

void TestOperationKeys::anotherCompanyStartsAFreshBook() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, kept);
    // Nobody is a null text, not an empty one, and becomes an absent owner.
    const auto owner = [](const QString &id) { return id.isNull() ? std::nullopt : std::optional<QString>(id); };
    auto book = std::make_shared<OperationKeys>(prefs_);
    await(book->signedIn(owner(before)));
    const QString key = await(book->open(QStringLiteral("till-open:t1")));
    // The mark is set beside the open key so that the test covers both halves of the book. The
    // name was not opened before; marking works without a key.
    await(book->recorded(QStringLiteral("drawer:d1")));

    await(book->signedIn(owner(after)));
    QCOMPARE(await(book->open(QStringLiteral("till-open:t1"))) == key, kept);
    bool stillRecorded = false;
    try {
        await(book->open(QStringLiteral("drawer:d1")));
    } catch (const OperationRecorded &) {
        stillRecorded = true;
    }
    QCOMPARE(stillRecorded, kept);
    // The owner is written even when it is nobody, as an explicit null, so that the next start can
    // compare it with whoever signs in then.
    QCOMPARE(storedBook(*prefs_).value(u"owner"), after.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(after));
}

void TestOperationKeys::damagedBookKeepsWhatIsReadable_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("saved");  // after one more operation is recorded
    QTest::newRow("not JSON") << "{{{"
                              << R"({"owner":null,"keys":{},"recorded":["x"]})";
    QTest::newRow("not an object") << "[1,2]"
                                   << R"({"owner":null,"keys":{},"recorded":["x"]})";
    // The damage is dropped entry by entry: b has a number for a key and goes, while a and c stay
    // under the same owner. Losing a good key would be costly, as its operation would be sent
    // again under a new one.
    QTest::newRow("a key that is no text") << R"({"owner":"co-1","keys":{"a":"k-a","b":5,"c":"k-c"},"recorded":["r"]})"
                                           << R"({"owner":"co-1","keys":{"a":"k-a","c":"k-c"},"recorded":["r","x"]})";
    QTest::newRow("keys that are no object") << R"({"owner":"co-1","keys":["k-a"],"recorded":["r"]})"
                                             << R"({"owner":"co-1","keys":{},"recorded":["r","x"]})";
    // The text has no owner at all, which reads as nobody. The null mark is left out and the mark
    // r beside it stays.
    QTest::newRow("a recorded mark that is no text") << R"({"keys":{"a":"k-a"},"recorded":[null,"r"]})"
                                                     << R"({"owner":null,"keys":{"a":"k-a"},"recorded":["r","x"]})";
    // Keys such as k-a carry no time that could be read, and they stay in these rows. What cannot
    // be dated is not taken for old.
    QTest::newRow("an owner that is no text") << R"({"owner":7,"keys":{"a":"k-a"}})"
                                              << R"({"owner":null,"keys":{"a":"k-a"},"recorded":["x"]})";
}

void TestOperationKeys::damagedBookKeepsWhatIsReadable() {
    QFETCH(QString, stored);
    QFETCH(QString, saved);
    await(prefs_->write(kBookKey, stored));
    auto book = std::make_shared<OperationKeys>(prefs_);
    // The first use loads the damaged text, and recording one more operation makes the book write
    // itself again. The stored text then shows what the loading has kept.
    await(book->recorded(QStringLiteral("x")));
    QCOMPARE(await(prefs_->read(kBookKey)), std::optional<QString>(saved));
}

void TestOperationKeys::overlappingFirstUsesShareOneLoad() {
    auto store = std::make_shared<SlowStore>();
    auto book = std::make_shared<OperationKeys>(store);
    // Both calls start before either is awaited. The first one is inside the slow read of 30 ms
    // when the second arrives and finds a book that is still loading.
    auto a = book->open(QStringLiteral("payment:a"));
    auto b = book->open(QStringLiteral("payment:b"));
    const QString keyA = await(std::move(a));
    const QString keyB = await(std::move(b));
    // a second load finishing late would have wiped the key the first use made
    const QJsonObject keys = storedBook(*store).value(u"keys").toObject();
    QCOMPARE(keys.value(u"payment:a").toString(), keyA);
    QCOMPARE(keys.value(u"payment:b").toString(), keyB);
    QCOMPARE(await(book->open(QStringLiteral("payment:a"))), keyA);
}

void TestOperationKeys::recordedOperationIsNotReportedFailed() {
    // the key is stored, then the book can no longer be written when it is to be forgotten
    api_->setOperationKeys(std::make_shared<OperationKeys>(std::make_shared<TiringStore>(1)));
    core_->on("POST", "/api/v1/orders/o1/payments", FakeResponse::json(201, R"({"id":"p1"})"));
    // The store takes one write, the one that keeps the key before the payment is sent. Forgetting
    // the key after the 201 then fails, but the payment is recorded, so its answer must come back.
    // If the failure came through instead, the caller would take the payment for undone and might
    // make it again.
    const QJsonValue answer = await(api_->postOnce(QStringLiteral("/orders/o1/payments"),
                                                   OrderedJsonObject().insert(QStringLiteral("amount"), QStringLiteral("1500.00")),
                                                   QStringLiteral("payment:o1")));
    QCOMPARE(answer.toObject().value(u"id").toString(), QStringLiteral("p1"));
}

void TestOperationKeys::moneyOperationsAreRecordedOnceUnderFailures() {
    const ScaledTimerFactory fast(300);  // the 15 s bounds last 50 ms
    // The client from init is replaced to give it the faster timers. A new client has no book yet,
    // so it is set once more before the first operation.
    api_ = std::make_unique<CoreApi>(core_->url(QStringLiteral("/api/v1")).toString(), std::nullopt, fast);
    api_->setOperationKeys(std::make_shared<OperationKeys>(prefs_));
    test::ChaosLedger ledger(*core_, "/api/v1/payments", 20250301, 200);

    constexpr int kCount = 40;
    const test::MoneyRun run =
        await(test::runMoneyOperations(api_.get(), QStringLiteral("/payments"), kCount, 30), 60000);
    QCOMPARE(run.unfinished, 0);
    // An operation may end in two ways, both of which mean that the server has it: a success, or a
    // refusal saying that it was recorded earlier when the first answer got lost. Together they
    // must account for all forty.
    QCOMPARE(run.succeeded + run.reportedRecorded, kCount);
    QVERIFY(run.attempts > kCount);  // the fake did fail
    QCOMPARE(ledger.recorded().size(), kCount);
    // The size alone would not show a double entry, since one key recorded twice is still one
    // entry. So the count under each key is checked as well.
    for (auto it = ledger.recorded().cbegin(); it != ledger.recorded().cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key() + QStringLiteral(" recorded %1 times").arg(it.value())));
    api_.reset();  // before the stalled answers' timers fire
}

void TestOperationKeys::settledOperationsLeaveTheBook() {
    auto store = std::make_shared<CountingStore>();
    MovingClock clock;
    auto book = std::make_shared<OperationKeys>(store, clock);
    // a thousand operations over a week: done, refused, or recorded and never released
    constexpr int kCount = 1000;
    int recorded = 0;
    for (int i = 0; i < kCount; ++i) {
        // Ten minutes pass between operations and none before the first, so the last one starts
        // 999 times 600 seconds after it, a little under seven days.
        if (i > 0) clock.at = clock.at.addSecs(600);
        const QString name = QStringLiteral("cash-operation:%1").arg(i);
        await(book->open(name));
        // Even numbers are closed and leave the book at once. Odd ones are marked as recorded and
        // keep their key, so they can only go by age.
        if (i % 2 == 0) {
            await(book->close(name));  // a success or a refusal
        } else {
            await(book->recorded(name));
            ++recorded;
        }
    }
    // Old marks disappear during this loop, yet there are just two writes for each operation. The
    // clearing out travels with a write that is due anyway.
    QCOMPARE(store->writes, 2 * kCount);  // one to open, one to settle; nothing rewritten besides

    // only the recorded marks of the last day are left, each dated by its key
    const QJsonObject kept = storedBook(*store);
    const QJsonArray marks = kept.value(u"recorded").toArray();
    // A day is 144 steps of ten minutes, and 999 minus 144 is 855. The odd numbers from 855 to 999
    // are (999 - 855) / 2 + 1 = 73, so a mark exactly 24 hours old is still kept.
    QCOMPARE(marks.size(), 73);  // the odd ones from 855 (24 hours before the last) to 999
    QVERIFY(marks.size() < recorded);
    // Each mark needs its key beside it, because the time is read from the key. Equal sizes show
    // that no key of a closed operation has stayed behind.
    QCOMPARE(kept.value(u"keys").toObject().size(), marks.size());
    for (const QJsonValue &mark : marks) QVERIFY(kept.value(u"keys").toObject().contains(mark.toString()));
    QVERIFY(!kept.value(u"keys").toObject().contains(QStringLiteral("cash-operation:998")));
    // A mark within the last day still stops its operation, so opening the name throws instead of
    // giving a key.
    QVERIFY_THROWS_EXCEPTION(OperationRecorded, await(book->open(QStringLiteral("cash-operation:999"))));

    // marking again what is marked changes nothing and writes nothing
    const int writes = store->writes;
    await(book->recorded(QStringLiteral("cash-operation:999")));
    // Number 0 was closed at the very beginning. Closing a name that the book does not hold is
    // allowed and costs no write.
    await(book->close(QStringLiteral("cash-operation:0")));
    QCOMPARE(store->writes, writes);

    // more than a day on, the book is empty again
    clock.at = clock.at.addSecs(25 * 3600);
    // Using an unrelated name is enough to drop the old marks. Its own key goes with the close,
    // and the empty book is what remains.
    await(book->open(QStringLiteral("drawer:d1")));
    await(book->close(QStringLiteral("drawer:d1")));
    QCOMPARE(await(store->read(kBookKey)), std::optional<QString>(kEmptyBook));
}

void TestOperationKeys::unknownOutcomesOutliveARestartUntilTheWindowEnds() {
    MovingClock clock;
    api_->setOperationKeys(std::make_shared<OperationKeys>(prefs_, clock));
    const OrderedJsonObject payment = OrderedJsonObject().insert(QStringLiteral("amount"), QStringLiteral("1500.00"));
    const auto pay = [&](const QString &order, const FakeResponse &answer) {
        core_->on("POST", ("/api/v1/orders/" + order + "/payments").toLatin1(), answer);
        try {
            await(api_->postOnce("/orders/" + order + "/payments", payment, "payment:" + order));
        } catch (const TillException &) {
        }
        // This is the key of the last request that reached the server, so pay may be used only for
        // an order that is really sent. An operation stopped by the book would give the key of an
        // earlier order here, which is why o5 is opened directly below.
        return core_->requests().last().header("Idempotency-Key");
    };
    const QByteArray failed = pay(QStringLiteral("o1"), errorAnswer(500, "INTERNAL_ERROR"));
    const QByteArray lost = pay(QStringLiteral("o2"), FakeResponse::dropped());
    pay(QStringLiteral("o3"), FakeResponse::json(201, "{}"));
    pay(QStringLiteral("o4"), errorAnswer(422, "BUSINESS_RULE_VIOLATED"));
    pay(QStringLiteral("o5"), errorAnswer(409, "IDEMPOTENCY_KEY_REUSED"));
    const QJsonObject kept = storedBook(*prefs_).value(u"keys").toObject();
    // o3 succeeded and o4 was refused, so both are settled and gone. o1 and o2 are undecided, and
    // o5 keeps its key because the recorded mark is dated by it.
    QCOMPARE(kept.keys(), (QStringList{"payment:o1", "payment:o2", "payment:o5"}));

    // the next start of the program, nearly a day later: the same keys go again
    clock.at = clock.at.addSecs(23 * 3600);
    auto restarted = std::make_shared<OperationKeys>(std::make_shared<PrefsStore>(settings_->filePath()), clock);
    api_->setOperationKeys(restarted);
    // The order was answered with an error again, so it stays open. The equal key shows that an
    // attempt 23 hours later still counts as the first payment to the server.
    QCOMPARE(pay(QStringLiteral("o1"), errorAnswer(500, "INTERNAL_ERROR")), failed);
    QCOMPARE(pay(QStringLiteral("o2"), errorAnswer(500, "INTERNAL_ERROR")), lost);
    QVERIFY_THROWS_EXCEPTION(OperationRecorded, await(restarted->open(QStringLiteral("payment:o5"))));

    // past the day the server no longer knows those keys: the book lets them go
    clock.at = clock.at.addSecs(2 * 3600);
    // Now 25 hours have passed since the key was made, though just two since it was last sent. Its
    // age counts from the making, so a repeated attempt does not prolong its life.
    const QByteArray fresh = pay(QStringLiteral("o1"), FakeResponse::json(201, "{}"));
    QVERIFY(fresh != failed);
    // o1 was closed by its success, while o2 and o5 were not touched again and left by age alone,
    // the recorded mark of o5 included.
    QCOMPARE(await(prefs_->read(kBookKey)), std::optional<QString>(kEmptyBook));
}

// No widget is used here, so the tests run with a QCoreApplication, which gives the event loop
// that the timers and the network need.
QTEST_GUILESS_MAIN(TestOperationKeys)
#include "test_operation_keys.moc"
