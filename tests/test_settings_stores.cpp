// The local settings stores (preferences over a real INI file, memory, the UI package's shape)
// and the screen-mode choice kept in them.

#include "runner/host_window.h"
#include "tests/support/await.h"
#include "tests/support/temp_settings.h"
#include "till/core/async.h"
#include "till/state/screen_mode.h"
#include "till/core/settings_keys.h"
#include "till/core/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace tolvu;
using tolvu::test::await;
using tolvu::test::TempSettings;

namespace {
const QString kScreenMode = QString(keys::prefs::screenMode);

// A store whose reads answer only once let go, as a slow disk would; writes land at once.
class HeldStore : public kaldro::KeyValueStore {
public:
    QHash<QString, QString> values;
    int readsDone = 0;
    bool failReads = false;

    void letGo() { gate_.complete(); }

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await gate_.wait();
        ++readsDone;
        if (failReads) throw std::runtime_error("disk gone");
        if (!values.contains(key)) co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<void> write(QString key, std::optional<QString> value) override {
        if (value)
            values.insert(key, *value);
        else
            values.remove(key);
        co_return;
    }

private:
    Completion<void> gate_;
};

// Puts the system's pointer detector back whatever a test did.
struct DetectorReset {
    ~DetectorReset() { setPointerDetector({}); }
};
}  // namespace

class TestSettingsStores : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void prefsKeepTextsAsTheyAre_data();
    void prefsKeepTextsAsTheyAre();
    void prefsWritingNothingDeletes();
    void prefsInstancesCacheNothing();
    void prefsRaiseWhenThePlaceIsUnusable();
    void platformPrefsNeedTheProgramsNames();
    void memoryStoreKeepsValuesForTheProcessOnly();
    void languageStoreForwardsToThePreferences();
    void screenModeRestoresOnlyExactNames_data();
    void screenModeRestoresOnlyExactNames();
    void screenModeChoiceWinsOverASlowRestore();
    void screenModeFailedRestoreStaysAutomatic();
    void screenModeChoiceIsSavedAndAutomaticRemovesIt();
    void automaticModeFollowsTheMouse();
};

void TestSettingsStores::prefsKeepTextsAsTheyAre_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("empty text is a text") << QStringLiteral("");
    QTest::newRow("plain") << QStringLiteral("https://core.example.kz/api/v1");
    QTest::newRow("commas") << QStringLiteral("a, b, c");
    QTest::newRow("Qt's variant marker") << QStringLiteral("@Variant(\\0\\0\\0\\x7f)");
    QTest::newRow("JSON") << QStringLiteral(R"({"owner":null,"keys":{"payment:1":"k"},"recorded":["a\\\"b"]})");
    QTest::newRow("line breaks and tabs") << QStringLiteral("one\ntwo\tthree\r\n");
    QTest::newRow("blanks around") << QStringLiteral("  padded  ");
    QTest::newRow("Kazakh and tenge") << QStringLiteral("Қазақ тілі ₸");
    QTest::newRow("semicolons and equals") << QStringLiteral("a=b; c=d # not a comment");
}

void TestSettingsStores::prefsKeepTextsAsTheyAre() {
    QFETCH(QString, value);
    TempSettings temp;
    await(PrefsStore(temp.filePath()).write(QStringLiteral("tillDevice"), value));
    // the next start of the program reads the same text, through the store and the file itself
    QCOMPARE(await(PrefsStore(temp.filePath()).read(QStringLiteral("tillDevice"))), std::optional<QString>(value));
    const auto reopened = temp.reopen();
    QCOMPARE(reopened->value(QStringLiteral("tillDevice")).toString(), value);
}

void TestSettingsStores::prefsWritingNothingDeletes() {
    TempSettings temp;
    PrefsStore prefs(temp.filePath());
    const QString key = QStringLiteral("branchEdgeUrl");
    QCOMPARE(await(prefs.read(key)), std::nullopt);
    await(prefs.write(key, std::nullopt));  // deleting what is not there is fine
    QCOMPARE(await(prefs.read(key)), std::nullopt);

    await(prefs.write(key, QStringLiteral("https://10.0.0.5:8443")));
    await(prefs.write(QStringLiteral("coreUrl"), QStringLiteral("https://core")));
    await(prefs.write(key, std::nullopt));
    QCOMPARE(await(prefs.read(key)), std::nullopt);
    const auto reopened = temp.reopen();
    QVERIFY(!reopened->contains(key));
    QCOMPARE(reopened->value(QStringLiteral("coreUrl")).toString(), QStringLiteral("https://core"));
}

void TestSettingsStores::prefsInstancesCacheNothing() {
    TempSettings temp;
    PrefsStore first(temp.filePath());
    PrefsStore second(temp.filePath());
    const QString key = QStringLiteral("sendAfterPayment");
    await(first.write(key, QStringLiteral("[\"o1\"]")));
    QCOMPARE(await(second.read(key)), std::optional<QString>(QStringLiteral("[\"o1\"]")));
    await(second.write(key, std::nullopt));
    QCOMPARE(await(first.read(key)), std::nullopt);
    // a change made to the file behind the stores' back is seen too
    temp.settings().setValue(key, QStringLiteral("[\"o2\"]"));
    temp.settings().sync();
    QCOMPARE(await(first.read(key)), std::optional<QString>(QStringLiteral("[\"o2\"]")));
}

void TestSettingsStores::prefsRaiseWhenThePlaceIsUnusable() {
    TempSettings temp;
    // a folder where the file should be: neither readable nor writable as settings, even for root
    const QString folder = QDir(temp.dirPath()).filePath(QStringLiteral("not-a-file"));
    QVERIFY(QDir().mkpath(folder));
    PrefsStore prefs(folder);
    QVERIFY_THROWS_EXCEPTION(PrefsStoreUnavailable, await(prefs.write(QStringLiteral("coreUrl"), QStringLiteral("x"))));
    QVERIFY_THROWS_EXCEPTION(PrefsStoreUnavailable, await(prefs.read(QStringLiteral("coreUrl"))));
}

// The real program's store: the default QSettings, in the platform's place for the names the
// host gives. Without them Qt refuses every call; the store says so instead of losing the write.
void TestSettingsStores::platformPrefsNeedTheProgramsNames() {
    QTemporaryDir home;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    const QString key = QStringLiteral("coreUrl");
    PrefsStore prefs;

    QCoreApplication::setOrganizationName(QString());
    try {
        await(prefs.write(key, QStringLiteral("https://a.example/api/v1")));
        QFAIL("a write without the program's names went nowhere without a word");
    } catch (const PrefsStoreUnavailable &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("company name")), e.what());
    }
    QVERIFY_THROWS_EXCEPTION(PrefsStoreUnavailable, await(prefs.read(key)));

    host::nameApplication();
    await(prefs.write(key, QStringLiteral("https://a.example/api/v1")));
    QCOMPARE(await(PrefsStore().read(key)), std::optional<QString>(QStringLiteral("https://a.example/api/v1")));
    // under the company's folder, in the product's file
    QSettings file(QDir(home.path()).filePath(QStringLiteral("Tolvu/Tolvu POS.conf")), QSettings::IniFormat);
    QCOMPARE(file.value(key).toString(), QStringLiteral("https://a.example/api/v1"));
}

void TestSettingsStores::memoryStoreKeepsValuesForTheProcessOnly() {
    auto store = std::make_unique<MemoryStore>();
    await(store->write(QStringLiteral("moneyOperationKeys"), QStringLiteral("{}")));
    await(store->write(QStringLiteral("empty"), QStringLiteral("")));
    for (int i = 0; i < 2; ++i)  // reading does not use the value up
        QCOMPARE(await(store->read(QStringLiteral("moneyOperationKeys"))),
                 std::optional<QString>(QStringLiteral("{}")));
    QCOMPARE(await(store->read(QStringLiteral("empty"))), std::optional<QString>(QStringLiteral("")));
    await(store->write(QStringLiteral("moneyOperationKeys"), std::nullopt));
    await(store->write(QStringLiteral("never"), std::nullopt));
    QCOMPARE(await(store->read(QStringLiteral("moneyOperationKeys"))), std::nullopt);
    QCOMPARE(await(store->read(QStringLiteral("never"))), std::nullopt);

    store = std::make_unique<MemoryStore>();  // a restart
    QCOMPARE(await(store->read(QStringLiteral("empty"))), std::nullopt);
}

void TestSettingsStores::languageStoreForwardsToThePreferences() {
    TempSettings temp;
    PrefsStore prefs(temp.filePath());
    LanguageStore language(prefs);
    kaldro::KeyValueStore &shape = language;  // what the shared UI package holds
    const QString key = QString(keys::prefs::language);

    await(shape.write(key, QStringLiteral("kk")));
    QCOMPARE(await(prefs.read(key)), std::optional<QString>(QStringLiteral("kk")));
    QCOMPARE(temp.reopen()->value(QStringLiteral("kaldro.lang")).toString(), QStringLiteral("kk"));
    await(prefs.write(QString(keys::prefs::theme), QStringLiteral("dark")));
    QCOMPARE(await(LanguageStore(prefs).read(QString(keys::prefs::theme))),
             std::optional<QString>(QStringLiteral("dark")));
    await(shape.write(key, std::nullopt));
    QCOMPARE(await(prefs.read(key)), std::nullopt);
}

void TestSettingsStores::screenModeRestoresOnlyExactNames_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");  // -1: automatic
    QTest::newRow("computer") << true << QStringLiteral("computer") << int(PosScreenMode::computer);
    QTest::newRow("tablet") << true << QStringLiteral("tablet") << int(PosScreenMode::tablet);
    QTest::newRow("another letter case") << true << QStringLiteral("Tablet") << -1;
    QTest::newRow("another word") << true << QStringLiteral("desktop") << -1;
    QTest::newRow("padded") << true << QStringLiteral(" computer") << -1;
    QTest::newRow("empty") << true << QStringLiteral("") << -1;
    QTest::newRow("absent") << false << QString() << -1;
}

void TestSettingsStores::screenModeRestoresOnlyExactNames() {
    QFETCH(bool, stored);
    QFETCH(QString, text);
    QFETCH(int, mode);
    HeldStore store;
    if (stored) store.values.insert(kScreenMode, text);
    PosScreenModeChoice choice(store);
    QSignalSpy changed(&choice, &PosScreenModeChoice::changed);
    store.letGo();
    QTRY_COMPARE(store.readsDone, 1);
    const std::optional<PosScreenMode> expected =
        mode < 0 ? std::nullopt : std::optional<PosScreenMode>(PosScreenMode(mode));
    QCOMPARE(choice.value(), expected);
    QCOMPARE(changed.count(), expected ? 1 : 0);
}

void TestSettingsStores::screenModeChoiceWinsOverASlowRestore() {
    HeldStore store;
    store.values.insert(kScreenMode, QStringLiteral("computer"));
    PosScreenModeChoice choice(store);
    QSignalSpy changed(&choice, &PosScreenModeChoice::changed);
    await(choice.choose(PosScreenMode::tablet));  // made while the restore still reads
    QCOMPARE(choice.value(), std::optional(PosScreenMode::tablet));
    store.letGo();
    QTRY_COMPARE(store.readsDone, 1);
    QCOMPARE(choice.value(), std::optional(PosScreenMode::tablet));
    QCOMPARE(store.values.value(kScreenMode), QStringLiteral("tablet"));
    QCOMPARE(changed.count(), 1);

    // a choice destroyed before its restore answers is left alone
    HeldStore late;
    late.values.insert(kScreenMode, QStringLiteral("computer"));
    { PosScreenModeChoice gone(late); }
    late.letGo();
    QTRY_COMPARE(late.readsDone, 1);
}

void TestSettingsStores::screenModeFailedRestoreStaysAutomatic() {
    HeldStore store;
    store.values.insert(kScreenMode, QStringLiteral("computer"));
    store.failReads = true;
    PosScreenModeChoice choice(store);
    store.letGo();
    QTRY_COMPARE(store.readsDone, 1);
    QCOMPARE(choice.value(), std::nullopt);
}

void TestSettingsStores::screenModeChoiceIsSavedAndAutomaticRemovesIt() {
    TempSettings temp;
    PrefsStore prefs(temp.filePath());
    LanguageStore store(prefs);
    {
        PosScreenModeChoice choice(store);
        QCOMPARE(choice.value(), std::nullopt);
        QSignalSpy changed(&choice, &PosScreenModeChoice::changed);
        await(choice.choose(PosScreenMode::computer));
        await(choice.choose(PosScreenMode::computer));
        QCOMPARE(changed.count(), 1);  // told only when the value changes
        QCOMPARE(temp.reopen()->value(kScreenMode).toString(), QStringLiteral("computer"));
    }
    {
        PosScreenModeChoice next(store);  // the next start
        QCOMPARE(next.value(), std::optional(PosScreenMode::computer));
        await(next.choose(std::nullopt));
        QCOMPARE(next.value(), std::nullopt);
        QVERIFY(!temp.reopen()->contains(kScreenMode));
    }
    PosScreenModeChoice third(store);
    QCOMPARE(third.value(), std::nullopt);
}

void TestSettingsStores::automaticModeFollowsTheMouse() {
    DetectorReset reset;
    // offscreen Qt knows no input devices: the system's answer is "no mouse"
    QCOMPARE(detectScreenMode(), PosScreenMode::tablet);

    bool mouse = true;
    int asked = 0;
    setPointerDetector([&] {
        ++asked;
        return mouse;
    });
    TempSettings temp;
    PrefsStore prefs(temp.filePath());
    LanguageStore store(prefs);
    PosScreenModeChoice choice(store);
    QCOMPARE(choice.mode(), PosScreenMode::computer);
    mouse = false;  // unplugged: the next read follows
    QCOMPARE(choice.mode(), PosScreenMode::tablet);
    QCOMPARE(asked, 2);

    await(choice.choose(PosScreenMode::computer));
    QCOMPARE(choice.mode(), PosScreenMode::computer);  // a choice is not overridden
    QCOMPARE(asked, 2);
    await(choice.choose(std::nullopt));
    QCOMPARE(choice.mode(), PosScreenMode::tablet);
}

QTEST_MAIN(TestSettingsStores)
#include "test_settings_stores.moc"
