// The UI language: restoring the stored choice, choosing, taking the server's language at
// sign-in, and sending choices to the server one after another.

#include "ui_kit/i18n/kaldro_language.h"

#include "tests/support/await.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

using kaldro::KaldroLanguage;
using tolvu::test::await;

namespace {

// In-memory store whose reads and writes can be made to fail. The tests look straight into its map
// to see what was persisted.
class MemoryStore : public kaldro::KeyValueStore {
public:
    QMap<QString, QString> values;
    // Reading one of these keys throws even when a value is stored under it.
    QSet<QString> failingReads;
    bool failWrites = false;
    // Counts attempts, including removals and writes that then fail.
    int writes = 0;

    // The key is taken by value because a coroutine's parameters live in its frame, where a
    // reference could outlast its target. The exception is stored in the task and surfaces when it
    // is awaited. A missing key gives nullopt, which differs from a stored empty string.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (failingReads.contains(key)) throw std::runtime_error("read failed");
        if (!values.contains(key)) co_return std::nullopt;
        co_return values.value(key);
    }
    // An empty optional removes the key. A failing write throws before it touches the map, so the
    // old contents remain.
    QCoro::Task<void> write(QString key, std::optional<QString> value) override {
        ++writes;
        if (failWrites) throw std::runtime_error("write failed");
        if (value) {
            values.insert(key, *value);
        } else {
            values.remove(key);
        }
        // Nothing else here makes this function a coroutine; without this statement there would be
        // no task to return and the exception above would leave the call directly.
        co_return;
    }
};

// Opened by the test to finish one send: true when the server took it.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened(bool taken);
};

// A server whose answers the test gives, one send at a time and in any order.
class FakeServer {
public:
    // Codes in the order they arrived, refused ones included.
    QStringList received;
    QString holds;  // the language the server keeps after the sends it took
    int inFlight = 0;
    // High-water mark of sends waiting at the same time; 1 at the end proves that they never
    // overlapped.
    int mostInFlight = 0;
    // The gate at index i belongs to the i-th send. Each gate is held by pointer so its address
    // stays the same when the vector grows while a send is waiting on it.
    std::vector<std::unique_ptr<Gate>> gates;

    // The returned function keeps a pointer to this server, so the server must outlive every call
    // and every send still waiting.
    KaldroLanguage::SendToServer sender() {
        return [this](QString code) { return send(this, std::move(code)); };
    }
    // The send must already have started: at() throws for an index without a gate. A signal is not
    // remembered either, but send() runs up to its co_await before returning to the caller, so by
    // then the gate is being listened to.
    void answer(int index, bool taken) { Q_EMIT gates.at(index)->opened(taken); }

private:
    // Static, with the server and the code as parameters, so that all it needs lies in the
    // coroutine frame and nothing depends on the lambda that started it.
    static QCoro::Task<void> send(FakeServer *server, QString code) {
        server->received.append(code);
        server->gates.push_back(std::make_unique<Gate>());
        Gate *gate = server->gates.back().get();
        // The increment happens while the arguments are evaluated, so the maximum already includes
        // this send.
        server->mostInFlight = std::max(server->mostInFlight, ++server->inFlight);
        const bool taken = co_await qCoro(gate, &Gate::opened);
        // Done before the possible throw, so a refused send also stops counting as in flight.
        --server->inFlight;
        if (!taken) throw std::runtime_error("server did not take it");
        server->holds = code;
    }
};

// Answers at once.
KaldroLanguage::SendToServer answering(bool taken, QStringList *received) {
    return [taken, received](QString code) -> QCoro::Task<void> {
        received->append(code);
        // The outer lambda is not a coroutine, so this exception leaves the call itself and not an
        // awaited task. FakeServer fails in the other way, during the await, so the two fakes
        // cover both paths.
        if (!taken) throw std::runtime_error("offline");
        // The inner coroutine captures nothing, so its task stays valid after the temporary lambda
        // is gone.
        return []() -> QCoro::Task<void> { co_return; }();
    };
}

std::unique_ptr<KaldroLanguage> restored(std::shared_ptr<MemoryStore> store, QString system = QStringLiteral("ru")) {
    return await(KaldroLanguage::restore(std::move(store), std::move(system)));
}

const QString kLang = KaldroLanguage::langKey();
const QString kPending = KaldroLanguage::pendingKey();

}  // namespace

// Every test builds its own store and language, so neither the order of the tests nor an earlier
// row can influence a result.
class TestKaldroLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void restore_data();
    void restore();
    void headerLocaleAndDefaults();
    void chooseWithoutAnybodySignedIn();
    void chooseWhileSignedIn_data();
    void chooseWhileSignedIn();
    void failedWritesAreIgnored();
    void signedIn_data();
    void signedIn();
    void quickChoicesReachTheServerInOrder_data();
    void quickChoicesReachTheServerInOrder();
    void choiceBackToTheSentValueSendsNothingMore();
    void signOutDuringASendLeavesTheNewChoicePending();
    void signInDuringAnOldSessionsSendSendsAgain();
};

void TestKaldroLanguage::restore_data() {
    QTest::addColumn<QString>("stored");  // null: no key
    QTest::addColumn<bool>("pendingStored");
    QTest::addColumn<QString>("failingRead");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("pending");

    QTest::newRow("first start, Kazakh system") << QString() << false << "" << "kk" << "kk" << false;
    // Any system language other than "kk" leads to "ru".
    QTest::newRow("first start, other system") << QString() << false << "" << "en" << "ru" << false;
    QTest::newRow("stored kk") << "kk" << false << "" << "ru" << "kk" << false;
    QTest::newRow("stored ru, pending") << "ru" << true << "" << "kk" << "ru" << true;
    // A stored code outside the two supported ones is dropped together with its pending mark, and
    // the system language decides.
    QTest::newRow("stored other code, pending") << "en" << true << "" << "kk" << "kk" << false;
    // Codes are matched exactly: "KK" is not "kk", so the value comes from the system's "ru".
    QTest::newRow("stored upper case") << "KK" << false << "" << "ru" << "ru" << false;
    // When the language cannot be read, the pending mark is ignored too, since there is no known
    // choice it could belong to.
    QTest::newRow("language read fails") << "kk" << true << kLang << "kk" << "kk" << false;
    // An unreadable mark counts as not pending, while the stored "kk" still wins over the system's
    // "ru".
    QTest::newRow("pending read fails, code kept") << "kk" << true << kPending << "ru" << "kk" << false;
}

void TestKaldroLanguage::restore() {
    QFETCH(QString, stored);
    QFETCH(bool, pendingStored);
    QFETCH(QString, failingRead);
    QFETCH(QString, system);
    QFETCH(QString, value);
    QFETCH(bool, pending);

    auto store = std::make_shared<MemoryStore>();
    // A null string means the key is absent. The null check keeps that case apart from an empty
    // string, which would be inserted.
    if (!stored.isNull()) store->values.insert(kLang, stored);
    // Its presence counts, not its text.
    if (pendingStored) store->values.insert(kPending, QStringLiteral("yes"));
    if (!failingRead.isEmpty()) store->failingReads.insert(failingRead);

    const auto language = restored(store, system);
    QCOMPARE(language->value(), value);
    QCOMPARE(language->pending(), pending);
    QVERIFY(!language->hasSendToServer());
    // Restoring must not write, even when it rejects the stored code or ignores the mark.
    QCOMPARE(store->writes, 0);
}

void TestKaldroLanguage::headerLocaleAndDefaults() {
    auto store = std::make_shared<MemoryStore>();
    const auto language = restored(store);
    QCOMPARE(language->acceptLanguage(), QStringLiteral("ru"));
    // Compares the language part alone, so a territory in the locale does not matter.
    QCOMPARE(QLocale::languageToCode(language->locale().language()), QStringLiteral("ru"));
    await(language->choose(QStringLiteral("kk")));
    // Kazakh names Russian as its fallback at a lower weight; Russian, checked above, stands
    // alone.
    QCOMPARE(language->acceptLanguage(), QStringLiteral("kk, ru;q=0.5"));
    QCOMPARE(QLocale::languageToCode(language->locale().language()), QStringLiteral("kk"));

    QCOMPARE(KaldroLanguage::defaultFor("kk"), QStringLiteral("kk"));
    // The match is exact here too: an empty code, upper case and a code with a territory all give
    // "ru".
    for (const QString code : {"ru", "en", "", "KK", "kk_KZ"}) QCOMPARE(KaldroLanguage::defaultFor(code), "ru");
    QCOMPARE(KaldroLanguage::deviceLanguageCode(), QLocale::languageToCode(QLocale::system().language()));
}

// With no send operation installed, a choice takes effect at once, is stored, and is marked
// pending for a later sign-in.
void TestKaldroLanguage::chooseWithoutAnybodySignedIn() {
    auto store = std::make_shared<MemoryStore>();
    const auto language = restored(store);
    QSignalSpy changed(language.get(), &KaldroLanguage::changed);

    await(language->choose(QStringLiteral("kk")));
    QCOMPARE(language->value(), QStringLiteral("kk"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(language->pending());
    QCOMPARE(store->values.value(kLang), QStringLiteral("kk"));
    QCOMPARE(store->values.value(kPending), QStringLiteral("1"));

    // The same value again tells nobody; a code outside the two changes and writes nothing.
    await(language->choose(QStringLiteral("kk")));
    QCOMPARE(changed.count(), 1);
    // Counted after the repeated choice, because this test leaves open whether choosing the same
    // value writes again.
    const int writes = store->writes;
    for (const QString code : {"en", "KK", "", "kk "}) await(language->choose(code));
    QCOMPARE(store->writes, writes);
    QCOMPARE(language->value(), QStringLiteral("kk"));
    QCOMPARE(changed.count(), 1);
}

void TestKaldroLanguage::chooseWhileSignedIn_data() {
    QTest::addColumn<bool>("taken");
    QTest::newRow("server takes it") << true;
    QTest::newRow("server unreachable") << false;
}

void TestKaldroLanguage::chooseWhileSignedIn() {
    QFETCH(bool, taken);
    auto store = std::make_shared<MemoryStore>();
    // Starting with the mark set shows that a successful send removes an existing mark, not merely
    // that none is added.
    store->values.insert(kPending, QStringLiteral("1"));
    store->values.insert(kLang, QStringLiteral("ru"));
    const auto language = restored(store);
    QStringList received;
    language->setSendToServer(answering(taken, &received));
    QSignalSpy changed(language.get(), &KaldroLanguage::changed);

    await(language->choose(QStringLiteral("kk")));
    QCOMPARE(received, QStringList{"kk"});
    QCOMPARE(changed.count(), 1);  // the texts switch whatever the server says
    QCOMPARE(language->value(), QStringLiteral("kk"));
    QCOMPARE(store->values.value(kLang), QStringLiteral("kk"));
    // The mark outlives a failed send and goes after a successful one, in memory and in the store
    // alike.
    QCOMPARE(language->pending(), !taken);
    QCOMPARE(store->values.contains(kPending), !taken);

    // An empty operation stands for nobody being signed in: the next choice is not sent, so
    // received stays at one entry and the choice becomes pending.
    language->setSendToServer({});
    QVERIFY(!language->hasSendToServer());
    await(language->choose(QStringLiteral("ru")));
    QCOMPARE(received.size(), 1);
    QVERIFY(language->pending());
}

// A store that refuses writes must not block the change: value and mark still move in memory, and
// no exception reaches the caller.
void TestKaldroLanguage::failedWritesAreIgnored() {
    auto store = std::make_shared<MemoryStore>();
    const auto language = restored(store);
    store->failWrites = true;
    await(language->choose(QStringLiteral("kk")));
    QCOMPARE(language->value(), QStringLiteral("kk"));
    QVERIFY(language->pending());
    // Applying a user's language also clears the pending mark, which the choice before it had set.
    await(language->applyUser(QStringLiteral("ru")));
    QCOMPARE(language->value(), QStringLiteral("ru"));
    QVERIFY(!language->pending());
    QVERIFY(store->values.isEmpty());
}

void TestKaldroLanguage::signedIn_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("pendingBefore");
    QTest::addColumn<QString>("profile");  // null: the profile has no language
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("pending");

    // With nothing pending, the profile's "kk" replaces the till's "ru" and is not sent back.
    QTest::newRow("server's language wins") << "ru" << false << "kk" << true << QStringList{} << "kk" << false;
    QTest::newRow("profile without language") << "kk" << false << QString() << true << QStringList{} << "kk"
                                              << false;
    // An unsupported profile language is treated like a missing one: the till keeps "kk".
    QTest::newRow("profile with another language") << "kk" << false << "en" << true << QStringList{} << "kk"
                                                   << false;
    // A pending choice beats the profile: "kk" stays, is sent once, and the mark is cleared.
    QTest::newRow("till's pending choice wins") << "kk" << true << "ru" << true << QStringList{"kk"} << "kk"
                                                << false;
    // The failed send keeps "kk" on the till and leaves it pending for another attempt.
    QTest::newRow("pending choice, send fails") << "kk" << true << "ru" << false << QStringList{"kk"} << "kk"
                                                << true;
}

void TestKaldroLanguage::signedIn() {
    QFETCH(QString, before);
    QFETCH(bool, pendingBefore);
    QFETCH(QString, profile);
    QFETCH(bool, taken);
    QFETCH(QStringList, sent);
    QFETCH(QString, value);
    QFETCH(bool, pending);

    auto store = std::make_shared<MemoryStore>();
    store->values.insert(kLang, before);
    if (pendingBefore) store->values.insert(kPending, QStringLiteral("1"));
    const auto language = restored(store);
    QStringList received;
    // The operation is passed for this call alone; a pending choice goes through it.
    await(language->signedIn(profile, answering(taken, &received)));
    QCOMPARE(received, sent);
    QCOMPARE(language->value(), value);
    QCOMPARE(store->values.value(kLang), value);
    QCOMPARE(language->pending(), pending);
    QCOMPARE(store->values.contains(kPending), pending);
    // The controller installs the operation itself afterwards.
    QVERIFY(!language->hasSendToServer());
}

void TestKaldroLanguage::quickChoicesReachTheServerInOrder_data() {
    QTest::addColumn<bool>("firstTaken");
    QTest::addColumn<bool>("secondTaken");
    QTest::newRow("both taken") << true << true;
    QTest::newRow("first fails, second taken") << false << true;
    QTest::newRow("first taken, second fails") << true << false;
}

// Two quick choices: the second is sent only after the first has been answered, so the
// server never ends with the older language while the till shows the newer one.
void TestKaldroLanguage::quickChoicesReachTheServerInOrder() {
    QFETCH(bool, firstTaken);
    QFETCH(bool, secondTaken);
    auto store = std::make_shared<MemoryStore>();
    const auto language = restored(store);
    FakeServer server;
    language->setSendToServer(server.sender());

    // Left unawaited on purpose: the send of "kk" now waits at its gate, and awaiting here would
    // block before the gate could be opened.
    auto first = language->choose(QStringLiteral("kk"));
    QCOMPARE(server.received, QStringList{"kk"});
    // Returns while "kk" is still in flight. The task of the first choice sends "ru" later, so
    // this one does not wait for the server.
    await(language->choose(QStringLiteral("ru")));
    QCOMPARE(language->value(), QStringLiteral("ru"));
    QCOMPARE(server.received, QStringList{"kk"});

    server.answer(0, firstTaken);
    // The second send starts after the first answer is handled, so the check retries while events
    // are processed. Gate 1 does not exist before that, which is why answer(1) has to come after
    // it.
    QTRY_COMPARE(server.received, (QStringList{"kk", "ru"}));
    server.answer(1, secondTaken);
    await(std::move(first));

    QCOMPARE(server.mostInFlight, 1);
    // If the first is taken and the second fails, the server keeps "kk" while the till shows "ru";
    // the pending mark records that difference. If the first fails and the second is taken, both
    // hold "ru".
    QCOMPARE(server.holds, secondTaken ? QStringLiteral("ru") : (firstTaken ? QStringLiteral("kk") : QString()));
    QCOMPARE(language->pending(), !secondTaken);
    QCOMPARE(store->values.contains(kPending), !secondTaken);
    QCOMPARE(store->values.value(kLang), QStringLiteral("ru"));
}

// Chooses "kk", "ru" and "kk" again while the first send waits. When it is answered, the current
// value equals the one just sent, so "ru" is skipped and nothing remains pending.
void TestKaldroLanguage::choiceBackToTheSentValueSendsNothingMore() {
    auto store = std::make_shared<MemoryStore>();
    const auto language = restored(store);
    FakeServer server;
    language->setSendToServer(server.sender());

    auto first = language->choose(QStringLiteral("kk"));
    await(language->choose(QStringLiteral("ru")));
    await(language->choose(QStringLiteral("kk")));
    server.answer(0, true);
    await(std::move(first));
    QCOMPARE(server.received, QStringList{"kk"});
    QCOMPARE(server.holds, QStringLiteral("kk"));
    QVERIFY(!language->pending());
}

void TestKaldroLanguage::signOutDuringASendLeavesTheNewChoicePending() {
    auto store = std::make_shared<MemoryStore>();
    const auto language = restored(store);
    FakeServer server;
    language->setSendToServer(server.sender());

    auto first = language->choose(QStringLiteral("kk"));
    // Removing the operation does not cancel the send already waiting; it can still be answered
    // below.
    language->setSendToServer({});
    await(language->choose(QStringLiteral("ru")));
    server.answer(0, true);
    await(std::move(first));
    QCOMPARE(server.received, QStringList{"kk"});
    // The server took "kk", but the till has moved on to "ru", so that success must not clear the
    // mark.
    QVERIFY(language->pending());
    QCOMPARE(store->values.value(kPending), QStringLiteral("1"));

    // The next sign-in sends the choice the server has not seen.
    QStringList received;
    await(language->signedIn(QStringLiteral("kk"), answering(true, &received)));
    QCOMPARE(received, QStringList{"ru"});
    QCOMPARE(language->value(), QStringLiteral("ru"));
    QVERIFY(!language->pending());
}

// The counterpart to choosing back the sent value: here the value is still the one just sent, yet
// it goes out again because the send operation has changed in between.
void TestKaldroLanguage::signInDuringAnOldSessionsSendSendsAgain() {
    auto store = std::make_shared<MemoryStore>();
    store->values.insert(kLang, QStringLiteral("ru"));
    store->values.insert(kPending, QStringLiteral("1"));
    const auto language = restored(store);
    FakeServer oldSession;
    language->setSendToServer(oldSession.sender());
    auto first = language->choose(QStringLiteral("kk"));
    language->setSendToServer({});

    // The old session's send may end without reaching the new user: the new one gets it too.
    QStringList received;
    await(language->signedIn(QStringLiteral("ru"), answering(true, &received)));
    // Signing in returns without sending, because the old session's send is still in flight and
    // sends never overlap.
    QVERIFY(received.isEmpty());
    oldSession.answer(0, true);
    await(std::move(first));
    // Once the old send ends, the task of the first choice carries on and delivers "kk" through
    // the new session's operation, which then clears the mark.
    QCOMPARE(received, QStringList{"kk"});
    QCOMPARE(language->value(), QStringLiteral("kk"));
    QVERIFY(!language->pending());
}

// No widgets are used, so a core application is enough; it still provides the event loop that the
// retried checks depend on.
QTEST_GUILESS_MAIN(TestKaldroLanguage)
#include "test_kaldro_language.moc"
