// SecureStore over the host's qtkeychain plug-in and a real Secret Service (ctest starts this test
// inside its own D-Bus session with an unlocked gnome-keyring: tests/support/with_keyring.sh).

#include "runner/plugins/keychain_storage.h"
#include "tests/support/await.h"
#include "till/secure_store.h"

#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace tolvu;
using tolvu::test::await;
using Plugin = host::SecureStoragePlugin;

namespace {
const QString kService = QStringLiteral("tolvu_pos_test");

// What the Secret Service itself holds for the key, asked past the till's code.
std::optional<QString> inKeyring(const QString &key) {
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"), {"lookup", "user", key, "server", kService});
    if (!lookup.waitForFinished(5000) || lookup.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

// A plug-in that gives one fixed answer, at once or from the event loop.
class AnsweringPlugin : public Plugin {
public:
    AnsweringPlugin(Result answer, bool later) : answer_(std::move(answer)), later_(later) {}
    int calls = 0;
    void read(const QString &, Done done) override { answer(std::move(done)); }
    void write(const QString &, const QString &, Done done) override { answer(std::move(done)); }
    void remove(const QString &, Done done) override { answer(std::move(done)); }

private:
    void answer(Done done) {
        ++calls;
        if (!later_) return done(answer_);
        QTimer::singleShot(1, [done = std::move(done), a = answer_] { done(a); });
    }
    Result answer_;
    bool later_;
};
}  // namespace

class TestSecureStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void keepsSecretsInTheKeyring_data();
    void keepsSecretsInTheKeyring();
    void absentIsNothingAndWritingNothingDeletes();
    void failuresRaiseSecureStoreUnavailable_data();
    void failuresRaiseSecureStoreUnavailable();
    void notFoundFromThePluginIsNothing();
    void theNextReadTakesTheAnswerReadAhead_data();
    void theNextReadTakesTheAnswerReadAhead();
    void aWriteDropsTheAnswerReadAhead();
    void keychainAnswersOnTheApplicationsThreadForEveryStorage();

private:
    host::KeychainStorage keychain_{kService};
};

void TestSecureStore::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QFAIL("no session bus: run this test through tests/support/with_keyring.sh (ctest does)");
}

void TestSecureStore::keepsSecretsInTheKeyring_data() {
    QTest::addColumn<QString>("secret");
    // texts on the heap (not literals), so that a count dropped twice below shows
    QTest::newRow("device token") << QString::fromUtf8("dvc_7Hq2-kP9.xZ_3fA");
    QTest::newRow("Cyrillic and signs") << QString::fromUtf8("ключ ₸ Қ \"quoted\" \\ back");
    QTest::newRow("line breaks") << QString::fromUtf8("line one\nline two");
    QTest::newRow("long") << QString(4096, u'z');
}

void TestSecureStore::keepsSecretsInTheKeyring() {
    QFETCH(QString, secret);
    SecureStore store(&keychain_);
    const QString key = QStringLiteral("tillDeviceToken");
    await(store.write(key, QStringLiteral("an older token")));
    await(store.write(key, secret));  // overwrites
    QCOMPARE(await(store.read(key)), std::optional<QString>(secret));
    QCOMPARE(inKeyring(key), std::optional<QString>(secret));
    // a second store over the same plug-in (the next start) reads it too
    QCOMPARE(await(SecureStore(&keychain_).read(key)), std::optional<QString>(secret));
    // the table and this copy still share the text: nothing on the way released it twice
    QVERIFY(!secret.isDetached());
}

void TestSecureStore::absentIsNothingAndWritingNothingDeletes() {
    SecureStore store(&keychain_);
    const QString key = QStringLiteral("checkinPointToken");
    QCOMPARE(await(store.read(key)), std::nullopt);
    await(store.write(key, std::nullopt));  // deleting what is not there succeeds
    QCOMPARE(await(store.read(key)), std::nullopt);

    await(store.write(key, QStringLiteral("chk_1")));
    await(store.write(QStringLiteral("tillDeviceToken"), QStringLiteral("dvc_2")));
    QCOMPARE(inKeyring(key), std::optional<QString>(QStringLiteral("chk_1")));
    await(store.write(key, std::nullopt));
    QCOMPARE(await(store.read(key)), std::nullopt);
    QCOMPARE(inKeyring(key), std::nullopt);
    QCOMPARE(await(store.read(QStringLiteral("tillDeviceToken"))), std::optional<QString>(QStringLiteral("dvc_2")));
}

void TestSecureStore::failuresRaiseSecureStoreUnavailable_data() {
    QTest::addColumn<bool>("later");
    QTest::newRow("answered at once") << false;
    QTest::newRow("answered later") << true;
}

void TestSecureStore::failuresRaiseSecureStoreUnavailable() {
    QFETCH(bool, later);
    AnsweringPlugin refusing({Plugin::Status::Failed, {}, QStringLiteral("locked collection")}, later);
    SecureStore store(&refusing);
    const QString key = QStringLiteral("tillDeviceToken");
    for (int op = 0; op < 3; ++op) {
        try {
            if (op == 0) await(store.read(key));
            if (op == 1) await(store.write(key, QStringLiteral("dvc")));
            if (op == 2) await(store.write(key, std::nullopt));
            QFAIL("no failure");
        } catch (const SecureStoreUnavailable &e) {
            QVERIFY2(e.message().contains(QLatin1String("locked collection")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QLatin1String("dvc")));
        }
    }
    QCOMPARE(refusing.calls, 3);

    SecureStore none(nullptr);  // the host registered no secure storage
    QVERIFY_THROWS_EXCEPTION(SecureStoreUnavailable, await(none.read(key)));
    QVERIFY_THROWS_EXCEPTION(SecureStoreUnavailable, await(none.write(key, QStringLiteral("dvc"))));
}

void TestSecureStore::notFoundFromThePluginIsNothing() {
    AnsweringPlugin empty({Plugin::Status::NotFound, {}, {}}, true);
    SecureStore store(&empty);
    QCOMPARE(await(store.read(QStringLiteral("tillDeviceToken"))), std::nullopt);
    await(store.write(QStringLiteral("tillDeviceToken"), std::nullopt));
    QCOMPARE(empty.calls, 2);
}

void TestSecureStore::theNextReadTakesTheAnswerReadAhead_data() {
    QTest::addColumn<bool>("later");
    QTest::newRow("answered at once") << false;
    QTest::newRow("answered later") << true;
}

// One call to the plug-in for the read ahead and the read that takes it; a failure reaches the
// read as it would have; the read after that asks the plug-in again.
void TestSecureStore::theNextReadTakesTheAnswerReadAhead() {
    QFETCH(bool, later);
    const QString key = QStringLiteral("tillDeviceToken");
    AnsweringPlugin answering({Plugin::Status::Ok, QStringLiteral("dvc_1"), {}}, later);
    SecureStore store(&answering);
    store.readAhead(key);
    QCOMPARE(answering.calls, 1);
    // waiting only while the answer has not come, and only for that key
    QCOMPARE(store.awaitingAhead(key), later);
    QVERIFY(!store.awaitingAhead(QStringLiteral("checkinPointToken")));
    // a read that takes the answer before it has come still leaves the keychain out
    auto taking = store.read(key);
    QCOMPARE(store.awaitingAhead(key), later);
    QTRY_VERIFY(!store.awaitingAhead(key));
    QCOMPARE(await(std::move(taking)), std::optional<QString>(QStringLiteral("dvc_1")));
    QCOMPARE(answering.calls, 1);
    QCOMPARE(await(store.read(key)), std::optional<QString>(QStringLiteral("dvc_1")));
    QCOMPARE(answering.calls, 2);
    // another key is read afresh
    store.readAhead(key);
    QCOMPARE(await(store.read(QStringLiteral("checkinPointToken"))), std::optional<QString>(QStringLiteral("dvc_1")));
    QCOMPARE(answering.calls, 4);

    AnsweringPlugin refusing({Plugin::Status::Failed, {}, QStringLiteral("locked collection")}, later);
    SecureStore locked(&refusing);
    locked.readAhead(key);
    QVERIFY_THROWS_EXCEPTION(SecureStoreUnavailable, await(locked.read(key)));
    QCOMPARE(refusing.calls, 1);
    SecureStore none(nullptr);
    none.readAhead(key);
    QVERIFY_THROWS_EXCEPTION(SecureStoreUnavailable, await(none.read(key)));
}

// The keychain answers in order: a read begun before a write would give the old secret.
void TestSecureStore::aWriteDropsTheAnswerReadAhead() {
    SecureStore store(&keychain_);
    const QString key = QStringLiteral("tillDeviceToken");
    await(store.write(key, QStringLiteral("dvc_old")));
    store.readAhead(key);
    await(store.write(key, QStringLiteral("dvc_new")));
    QCOMPARE(await(store.read(key)), std::optional<QString>(QStringLiteral("dvc_new")));
    store.readAhead(key);
    await(store.write(key, std::nullopt));
    QCOMPARE(await(store.read(key)), std::nullopt);
}

// The keychain's jobs run on a thread of their own and answer through the event loop, on the
// application's thread; storages made and dropped one after another (each test, each start in
// the start-up benchmark) all keep working over the one connection to the keyring.
void TestSecureStore::keychainAnswersOnTheApplicationsThreadForEveryStorage() {
    const QString key = QStringLiteral("tillDeviceToken");
    for (int round = 0; round < 3; ++round) {
        host::KeychainStorage storage(kService);
        const QString secret = QStringLiteral("dvc_%1").arg(round);
        await(SecureStore(&storage).write(key, secret));
        bool answered = false;
        QThread *answeredOn = nullptr;
        QString value;
        storage.read(key, [&](Plugin::Result result) {
            answered = true;
            answeredOn = QThread::currentThread();
            value = result.value;
        });
        QVERIFY(!answered);  // never from inside the call
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QCOMPARE(answeredOn, QCoreApplication::instance()->thread());
        QCOMPARE(value, secret);
    }
}

QTEST_GUILESS_MAIN(TestSecureStore)
#include "test_secure_store.moc"
