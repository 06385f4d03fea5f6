// The network's own theme: its reading and stored form, restore, refresh, apply and reset with
// their logo rules, a fetch overtaken by a sign-out, the real logo download, the builder on
// the sign-in edges, and the light/dark/system choice with its switch.

#include "tests/support/await.h"
#include "tests/support/connect_support.h"
#include "tests/support/fake_core.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "ui_kit/brand/color_math.h"
#include "ui_kit/connect/connect_http.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/network_theme.h"
#include "ui_kit/theme/theme_choice.h"
#include "ui_kit/widgets/kaldro_theme_switch.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kaldro;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;
using tolvu::test::MemoryStore;

namespace {

// MemoryStore that records every write and can refuse reads or the writes of one key.
class RecordingStore : public MemoryStore {
public:
    // The tests compare this log with exact texts, so the order of the writes counts. Values put
    // straight into the values map of MemoryStore do not appear here, which lets a test seed the
    // store and still check that the code wrote nothing.
    QStringList writes;  // "key=value" or "key-" for a removal
    QString failWritesOf;
    bool failReads = false;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        // The throw happens inside the coroutine body, so the caller meets it when it awaits the
        // task and not at the call itself.
        if (failReads) throw std::runtime_error("preferences not readable");
        co_return co_await MemoryStore::read(std::move(key));
    }
    QCoro::Task<void> write(QString key, std::optional<QString> value) override {
        // A refused write throws before it is logged or stored, so it shows up neither in writes
        // nor in the values. resetForgetsEverythingAndAlwaysTells relies on this to tell a removal
        // that was refused from one that went through.
        if (key == failWritesOf) throw std::runtime_error("preferences not writable");
        writes << (value ? key + QLatin1Char('=') + *value : key + QLatin1Char('-'));
        co_await MemoryStore::write(std::move(key), std::move(value));
    }
};

// Logo downloads answered from a table, counted.
struct Logos {
    QMap<QString, QByteArray> bytes;
    QStringList asked;
};

// Both parameters are taken by value because a coroutine keeps copies of them in its frame, while
// references could dangle after a suspension. The address is logged before the lookup, so failed
// downloads are counted too. An address that is not in the table plays the part of a logo that
// cannot be had.
QCoro::Task<std::optional<QByteArray>> fakeDownload(std::shared_ptr<Logos> logos, QString url) {
    logos->asked << url;
    if (!logos->bytes.contains(url)) co_return std::nullopt;
    co_return logos->bytes.value(url);
}

// The parsed colour is dereferenced unchecked, so callers must pass a text that parseHexColor
// accepts.
QJsonObject paletteOf(const QString &colour) { return BrandPalette::compute(*parseHexColor(colour)).toJson(); }

// The palette is computed from the same colour as brandColor, so the two agree. An empty logo
// address becomes JSON null, but an empty company stays an empty text, which the tests use for a
// theme that names no company.
QJsonObject themeJson(const QString &company, const QString &version = QStringLiteral("v1"),
                      const QString &logoUrl = {}, const QString &colour = QStringLiteral("#1D4ED8")) {
    return QJsonObject{{"companyId", company},
                       {"brandColor", colour},
                       {"palette", paletteOf(colour)},
                       {"logoUrl", logoUrl.isEmpty() ? QJsonValue() : QJsonValue(logoUrl)},
                       {"version", version}};
}

QCoro::Task<QJsonValue> answer(QJsonValue value) { co_return value; }
QCoro::Task<QJsonValue> failing() {
    throw std::runtime_error("offline");
    // This line is never reached, but it makes the function a coroutine. Without it the exception
    // would leave the call directly instead of travelling in the task that refresh awaits.
    co_return QJsonValue();
}

// Holds the fetch's answer until the test opens it.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

QCoro::Task<QJsonValue> gated(Gate *gate, QJsonValue value) {
    // The signal is heard only while the coroutine is already waiting here. A test therefore has
    // to start the refresh first and emit opened() afterwards; an earlier emission would be lost
    // and the wait would not end.
    co_await qCoro(gate, &Gate::opened);
    co_return value;
}

QCoro::Task<std::optional<QByteArray>> gatedLogo(Gate *gate) {
    co_await qCoro(gate, &Gate::opened);
    co_return QByteArray("LATE");
}

// Gives really encoded image bytes, because logoImage has to decode them. The other tests get by
// with single letters, as the controller stores and hands out the bytes without looking at what
// they hold.
QByteArray png() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Fixture {
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
    std::shared_ptr<Logos> logos = std::make_shared<Logos>();
    // The controller is declared last because its initialiser uses the two members above, and so
    // that it is destroyed before the fixture lets go of them. The closure holds its own share of
    // the table, so a download still running keeps the table alive.
    std::unique_ptr<NetworkThemeController> controller = std::make_unique<NetworkThemeController>(
        store, [logos = logos](QString url) { return fakeDownload(logos, std::move(url)); });
};

// The sign-in source of the builder: a changed() signal and a flag.
class SignIn : public QObject {
    Q_OBJECT
public:
    bool in = false;
    void set(bool signedIn) {
        in = signedIn;
        // The signal goes out even when the flag has not changed. That is what lets
        // builderFollowsTheSignInEdges send the same answer twice and see that the builder reacts
        // to a change of the flag and not to each signal.
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

}  // namespace

class TestNetworkTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void reading_data();
    void reading();
    void storedFormWritesEveryKey();

    void restore_data();
    void restore();
    void restoreRefusesAnOversizedLogo();

    void refreshForTheSignedInCompany_data();
    void refreshForTheSignedInCompany();
    void refreshOfAnotherCompanyResetsFirst();
    void sameThemeAgainDownloadsNothingAndTellsNobody();
    void newLogoAddressDownloadsAndTells();
    void failedDownloadKeepsTheLogoOfAnUnchangedAddress();
    void resetForgetsEverythingAndAlwaysTells();
    void fetchFinishingAfterSignOutIsDropped();
    void downloadFinishingAfterSignOutIsDropped();

    void downloadTakesHttpsOnly_data();
    void downloadTakesHttpsOnly();
    void logoImageDecodes();

    void builderFollowsTheSignInEdges();

    void choiceRestore_data();
    void choiceRestore();
    void choiceKeepsAndTells();
    void switchShowsAndChooses();

private:
    // One TLS server serves the whole class, so a test that uses it must first clear the script
    // and the requests left by the row before it.
    FakeCore tls_;
};

void TestNetworkTheme::initTestCase() {
    // Runs once before the tests. If the server cannot listen, Qt Test skips the test functions,
    // so the https rows are not run against a dead server.
    QVERIFY(tls_.listenTls());
    tolvu::test::trustFakeCoreTls(tls_);
}

void TestNetworkTheme::reading_data() {
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<std::optional<QString>>("company");
    QTest::addColumn<std::optional<QString>>("brand");
    QTest::addColumn<std::optional<QString>>("logo");
    const QJsonObject full = themeJson("c-1", "v7", "https://cdn.kz/logo.png");
    // The object comes in by value, so each row changes its own copy and `full` stays whole for
    // the next rows. Calls can be nested to change several keys, and an undefined value takes the
    // key out.
    const auto with = [](QJsonObject o, const char *key, QJsonValue v) {
        if (v.isUndefined())
            o.remove(QLatin1String(key));
        else
            o.insert(QLatin1String(key), v);
        return o;
    };
    const std::optional<QString> none;
    QTest::newRow("full") << QJsonValue(full) << true << std::optional<QString>("c-1")
                          << std::optional<QString>("#1D4ED8") << std::optional<QString>("https://cdn.kz/logo.png");
    // A version has to be present and a text, but it may be empty. The rows without a version and
    // with a number as version show the other side: there the whole theme is refused.
    QTest::newRow("empty version") << QJsonValue(with(full, "version", "")) << true << std::optional<QString>("c-1")
                                   << std::optional<QString>("#1D4ED8")
                                   << std::optional<QString>("https://cdn.kz/logo.png");
    // Empty texts are not treated alike: an empty company or logo address reads as absent, while
    // an empty brand colour is kept as an empty text.
    QTest::newRow("empty company, brand, logo")
        << QJsonValue(with(with(with(full, "companyId", ""), "brandColor", ""), "logoUrl", "")) << true << none
        << std::optional<QString>("") << none;
    // A wrong type in one of the three optional fields makes that field absent but does not spoil
    // the theme. The palette and the version are stricter, as the rows below show.
    QTest::newRow("numbers instead of texts")
        << QJsonValue(with(with(with(full, "companyId", 5), "brandColor", 5), "logoUrl", 5)) << true << none << none
        << none;
    QJsonObject fiveDigits = paletteOf("#1D4ED8");
    // Spoils one colour of an otherwise valid palette. A single unreadable colour is enough to
    // refuse the theme, so no half-read palette can reach the screen.
    fiveDigits.insert("soft", "#1D4ED");
    QTest::newRow("palette colour of five digits") << QJsonValue(with(full, "palette", fiveDigits)) << false << none
                                                   << none << none;
    QTest::newRow("no version") << QJsonValue(with(full, "version", QJsonValue::Undefined)) << false << none << none
                                << none;
    QTest::newRow("version a number") << QJsonValue(with(full, "version", 3)) << false << none << none << none;
    QTest::newRow("not an object") << QJsonValue(QJsonArray{full}) << false << none << none << none;
}

void TestNetworkTheme::reading() {
    QFETCH(QJsonValue, json);
    QFETCH(bool, reads);
    const std::optional<NetworkTheme> theme = NetworkTheme::fromJson(json);
    QCOMPARE(theme.has_value(), reads);
    // The refused rows stop here: there is no theme to dereference, and their remaining columns
    // are just fillers.
    if (!reads) return;
    QTEST(theme->companyId, "company");
    QTEST(theme->brandColor, "brand");
    QTEST(theme->logoUrl, "logo");
    // Reading the stored form back must give an equal theme, also where reading has changed
    // something. An empty company, for example, reads as none, is written as null and reads as
    // none again.
    QCOMPARE(NetworkTheme::fromJson(theme->toJson()), theme);
}

void TestNetworkTheme::storedFormWritesEveryKey() {
    const QJsonObject json = NetworkTheme::kaldro().toJson();
    // QJsonObject::keys() answers in sorted order, so the list is alphabetical whatever order the
    // keys were inserted in.
    QCOMPARE(json.keys(), (QStringList{"brandColor", "companyId", "logoUrl", "palette", "version"}));
    // isNull() is false for a key that is missing, because value() then gives an undefined value.
    // The check therefore proves that the absent fields are written as explicit nulls.
    QVERIFY(json.value("companyId").isNull() && json.value("brandColor").isNull() && json.value("logoUrl").isNull());
    QCOMPARE(json.value("version").toString(), QStringLiteral("kaldro|no-logo"));
    // This green is the mark of the built-in theme in the tests below, as against the blue #1D4ED8
    // that themeJson uses unless told otherwise. A look at the palette colour tells which of the
    // two is in effect.
    QCOMPARE(NetworkTheme::kaldro().palette.color, QColor(0x15, 0x80, 0x3D));
    QCOMPARE(NetworkTheme::kaldro().dark().brightness, Brightness::dark);
}

void TestNetworkTheme::restore_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<std::optional<QString>>("logo");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<std::optional<QByteArray>>("bytes");
    const auto text = [](const QJsonObject &o) {
        return std::optional<QString>(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    };
    const QJsonObject withLogo = themeJson("c-1", "v1", "https://cdn.kz/l.png");
    const std::optional<QByteArray> none;
    // UE5H is the Base64 form of the three bytes "PNG". They are no real image, and restore does
    // not mind: it hands back the decoded bytes and leaves turning them into a picture to
    // logoImage.
    QTest::newRow("theme and logo") << text(withLogo) << std::optional<QString>("UE5H") << true
                                    << std::optional<QByteArray>("PNG");
    // One foreign character after valid Base64 costs the whole logo, not just the tail. The theme
    // itself is still restored, because a logo that cannot be read is no reason to lose the
    // colours.
    QTest::newRow("logo not clean Base64") << text(withLogo) << std::optional<QString>("UE5H*") << true << none;
    QTest::newRow("no logo address: stored logo ignored")
        << text(themeJson("c-1")) << std::optional<QString>("UE5H") << true << none;
    // This theme reads without trouble, since an empty company simply means none. restore refuses
    // it all the same: a stored theme has to belong to a company.
    QTest::newRow("no company") << text(themeJson("")) << std::optional<QString>() << false << none;
    QTest::newRow("not JSON") << std::optional<QString>("{palette") << std::optional<QString>() << false << none;
    QTest::newRow("nothing stored") << std::optional<QString>() << std::optional<QString>() << false << none;
}

void TestNetworkTheme::restore() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(std::optional<QString>, logo);
    QFETCH(bool, restored);
    QFETCH(std::optional<QByteArray>, bytes);
    Fixture f;
    // The values go into the map directly and not through write(), so the log stays empty and the
    // last check of this test sees just what restore itself does.
    if (stored) f.store->values.insert(NetworkThemeController::themeKey(), *stored);
    if (logo) f.store->values.insert(NetworkThemeController::logoKey(), *logo);
    QSignalSpy told(f.controller.get(), &NetworkThemeController::changed);
    await(f.controller->restore());
    QCOMPARE(f.controller->theme().companyId.has_value(), restored);
    // Listeners are told once for a restored theme and not at all when nothing usable was stored,
    // since the built-in theme then simply stays in effect.
    QCOMPARE(told.count(), restored ? 1 : 0);
    QCOMPARE(f.controller->logo(), bytes);
    // An unreadable theme stays where it is.
    QCOMPARE(f.store->values.contains(NetworkThemeController::themeKey()), stored.has_value());
    QVERIFY(f.store->writes.isEmpty());
}

void TestNetworkTheme::restoreRefusesAnOversizedLogo() {
    Fixture f;
    f.store->values.insert(NetworkThemeController::themeKey(),
                           QString::fromUtf8(QJsonDocument(themeJson("c-1", "v1", "https://cdn.kz/l.png")).toJson()));
    const QByteArray limit(connect::kMaxLogoBytes, 'x');
    // One byte over the limit, counted in decoded bytes and not in the longer Base64 text. The
    // last line of the test shows that the limit itself is still accepted, so the bound is
    // inclusive.
    f.store->values.insert(NetworkThemeController::logoKey(), QString::fromLatin1((limit + "x").toBase64()));
    await(f.controller->restore());
    QCOMPARE(f.controller->theme().companyId, std::optional<QString>("c-1"));
    QVERIFY(!f.controller->logo());
    QCOMPARE(connect::logoFromBase64(QString::fromLatin1(limit.toBase64())), std::optional<QByteArray>(limit));
}

void TestNetworkTheme::refreshForTheSignedInCompany_data() {
    QTest::addColumn<QJsonValue>("fetched");
    QTest::addColumn<std::optional<QString>>("signedInCompany");
    QTest::addColumn<bool>("applied");
    const std::optional<QString> c1(QStringLiteral("c-1"));
    // The theme's company is compared with the signed-in one: equal applies, different does not,
    // and a theme without a company does not match c-1 either. When the signed-in company is
    // unknown there is nothing to compare, and even a theme without a company is applied.
    QTest::newRow("same company") << QJsonValue(themeJson("c-1")) << c1 << true;
    QTest::newRow("other company") << QJsonValue(themeJson("c-2")) << c1 << false;
    QTest::newRow("empty company") << QJsonValue(themeJson("")) << c1 << false;
    QTest::newRow("no company known: any theme") << QJsonValue(themeJson("")) << std::optional<QString>() << true;
    QTest::newRow("unreadable") << QJsonValue(QJsonObject{{"version", "v1"}}) << c1 << false;
}

void TestNetworkTheme::refreshForTheSignedInCompany() {
    QFETCH(QJsonValue, fetched);
    QFETCH(std::optional<QString>, signedInCompany);
    QFETCH(bool, applied);
    Fixture f;
    QSignalSpy told(f.controller.get(), &NetworkThemeController::changed);
    // refresh takes a function and not a ready task, so the fetch starts when refresh calls it.
    // bind stores a copy of the answer and passes it to the coroutine by value, so nothing refers
    // back to the row's data.
    await(f.controller->refresh(std::bind(answer, fetched), signedInCompany));
    QCOMPARE(told.count(), applied ? 1 : 0);
    // Compares two truths: the blue must be shown exactly when the row expects the theme to be
    // applied. A refused theme leaves the built-in green and stores nothing.
    QCOMPARE(f.controller->theme().palette.color == QColor(0x1D, 0x4E, 0xD8), applied);
    QCOMPARE(f.store->values.contains(NetworkThemeController::themeKey()), applied);

    // A failing fetch keeps what is shown.
    await(f.controller->refresh(failing, signedInCompany));
    QCOMPARE(told.count(), applied ? 1 : 0);
}

void TestNetworkTheme::refreshOfAnotherCompanyResetsFirst() {
    Fixture f;
    await(f.controller->apply(*NetworkTheme::fromJson(themeJson("c-1"))));
    QSignalSpy told(f.controller.get(), &NetworkThemeController::changed);
    // The fetch fails, yet the theme of c-1 is gone afterwards. The reset for a different company
    // comes before the fetch and does not depend on it, so an offline user of c-2 does not go on
    // seeing the colours of c-1.
    await(f.controller->refresh(failing, QStringLiteral("c-2")));
    QCOMPARE(f.controller->theme(), NetworkTheme::kaldro());
    QCOMPARE(told.count(), 1);
    QVERIFY(!f.store->values.contains(NetworkThemeController::themeKey()));
}

void TestNetworkTheme::sameThemeAgainDownloadsNothingAndTellsNobody() {
    Fixture f;
    const QString url = QStringLiteral("https://cdn.kz/a.png");
    f.logos->bytes.insert(url, "A");
    const QJsonValue json = themeJson("c-1", "v1", url);
    await(f.controller->refresh(std::bind(answer, json), QStringLiteral("c-1")));
    QCOMPARE(f.controller->logo(), std::optional<QByteArray>("A"));
    // QQ== is the Base64 form of the single byte "A", the shape in which restore expects the logo.
    QCOMPARE(f.store->values.value(NetworkThemeController::logoKey()), QStringLiteral("QQ=="));
    f.store->writes.clear();

    QSignalSpy told(f.controller.get(), &NetworkThemeController::changed);
    await(f.controller->refresh(std::bind(answer, json), QStringLiteral("c-1")));
    // The list still holds the one address of the first refresh. With the address unchanged and
    // the bytes at hand, the second refresh reuses them.
    QCOMPARE(f.logos->asked, QStringList{url});
    QCOMPARE(told.count(), 0);
    QCOMPARE(f.store->writes.size(), 2);  // written again all the same
}

void TestNetworkTheme::newLogoAddressDownloadsAndTells() {
    Fixture f;
    f.logos->bytes.insert("https://cdn.kz/a.png", "A");
    f.logos->bytes.insert("https://cdn.kz/b.png", "B");
    await(f.controller->apply(*NetworkTheme::fromJson(themeJson("c-1", "v1", "https://cdn.kz/a.png"))));
    QSignalSpy told(f.controller.get(), &NetworkThemeController::changed);
    // The version stays v1 and just the logo address differs. Comparing versions alone would miss
    // this change, so the address has to be part of the decision.
    await(f.controller->apply(*NetworkTheme::fromJson(themeJson("c-1", "v1", "https://cdn.kz/b.png"))));
    QCOMPARE(told.count(), 1);
    QCOMPARE(f.controller->logo(), std::optional<QByteArray>("B"));

    // The logo dropped from the theme: no bytes, the stored logo removed.
    await(f.controller->apply(*NetworkTheme::fromJson(themeJson("c-1", "v1"))));
    QVERIFY(!f.controller->logo());
    QVERIFY(!f.store->values.contains(NetworkThemeController::logoKey()));
    QCOMPARE(told.count(), 2);  // B was held: no bytes now is a change
}

void TestNetworkTheme::failedDownloadKeepsTheLogoOfAnUnchangedAddress() {
    Fixture f;
    const QString url = QStringLiteral("https://cdn.kz/a.png");
    f.store->values.insert(NetworkThemeController::themeKey(),
                           QString::fromUtf8(QJsonDocument(themeJson("c-1", "v1", url)).toJson()));
    f.store->values.insert(NetworkThemeController::logoKey(), QStringLiteral("QQ=="));
    await(f.controller->restore());
    QCOMPARE(f.controller->logo(), std::optional<QByteArray>("A"));
    // New version, same address, server logo unreachable: the held logo stays.
    await(f.controller->apply(*NetworkTheme::fromJson(themeJson("c-1", "v2", url))));
    // The held bytes are reused without even trying the address, although the version went from v1
    // to v2. The table is empty, so a download would have answered nothing.
    QVERIFY(f.logos->asked.isEmpty());
    QCOMPARE(f.controller->logo(), std::optional<QByteArray>("A"));
    // Another address that cannot be had: no logo at all.
    await(f.controller->apply(*NetworkTheme::fromJson(themeJson("c-1", "v2", "https://cdn.kz/gone.png"))));
    QCOMPARE(f.logos->asked, QStringList{"https://cdn.kz/gone.png"});
    // The old logo belongs to another address and must not stand in for the new one, so a failed
    // download after a change of address leaves no logo.
    QVERIFY(!f.controller->logo());
}

void TestNetworkTheme::resetForgetsEverythingAndAlwaysTells() {
    Fixture f;
    f.logos->bytes.insert("https://cdn.kz/a.png", "A");
    await(f.controller->apply(*NetworkTheme::fromJson(themeJson("c-1", "v1", "https://cdn.kz/a.png"))));
    QSignalSpy told(f.controller.get(), &NetworkThemeController::changed);
    f.store->writes.clear();
    await(f.controller->reset());
    QCOMPARE(f.controller->theme().palette, BrandPalette::kaldro());
    QVERIFY(!f.controller->logo());
    // The theme is removed before the logo. The order matters in the second half of the test: when
    // the first removal throws, the logo's removal is not reached and the log stays empty.
    QCOMPARE(f.store->writes, (QStringList{"kaldro.networkTheme.v2-", "kaldro.networkTheme.logo.v2-"}));
    QCOMPARE(told.count(), 1);

    // The first removal fails: the second is not tried, the listeners are told all the same.
    f.store->writes.clear();
    f.store->failWritesOf = NetworkThemeController::themeKey();
    await(f.controller->reset());
    QVERIFY(f.store->writes.isEmpty());
    // The theme was already the built-in one before this second reset, and the store refused the
    // removal, yet listeners hear of it. A reset tells them without asking whether anything
    // changed.
    QCOMPARE(told.count(), 2);
}

void TestNetworkTheme::fetchFinishingAfterSignOutIsDropped() {
    Fixture f;
    Gate gate;
    QSignalSpy told(f.controller.get(), &NetworkThemeController::changed);
    // A QCoro task starts running at the call, so at this point the refresh has called the fetch
    // and waits at the gate. The order is the point of the test: start, reset, open the gate, and
    // then let the refresh finish with an answer that came too late.
    auto refresh = f.controller->refresh(std::bind(gated, &gate, QJsonValue(themeJson("c-1"))), QStringLiteral("c-1"));
    await(f.controller->reset());
    Q_EMIT gate.opened();
    await(std::move(refresh));
    QCOMPARE(f.controller->theme(), NetworkTheme::kaldro());
    QVERIFY(!f.store->values.contains(NetworkThemeController::themeKey()));
    QCOMPARE(told.count(), 1);  // the reset only
}

void TestNetworkTheme::downloadFinishingAfterSignOutIsDropped() {
    auto store = std::make_shared<RecordingStore>();
    Gate gate;
    // Here the fetch answers without waiting and the logo download is what hangs. The reset thus
    // falls into the second wait of a refresh, after the theme has been read, and that wait needs
    // its own check that the sign-in still holds.
    NetworkThemeController controller(store, [&gate](QString) { return gatedLogo(&gate); });
    auto refresh = controller.refresh(std::bind(answer, QJsonValue(themeJson("c-1", "v1", "https://cdn.kz/a.png"))),
                                      QStringLiteral("c-1"));
    await(controller.reset());
    Q_EMIT gate.opened();
    await(std::move(refresh));
    QCOMPARE(controller.theme(), NetworkTheme::kaldro());
    QVERIFY(!controller.logo());
    // Neither the theme nor the logo may be in the store: a late write would bring the old
    // company's look back at the next start.
    QVERIFY(store->values.isEmpty());
}

void TestNetworkTheme::downloadTakesHttpsOnly_data() {
    QTest::addColumn<bool>("https");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("taken");
    QTest::newRow("https") << true << 100 << true;
    // 1048576 is 1024 times 1024, and a body of exactly that size is taken; the next row is a
    // single byte longer and is refused.
    QTest::newRow("https, 1 MiB") << true << 1048576 << true;
    QTest::newRow("https, over 1 MiB") << true << 1048577 << false;
    QTest::newRow("plain http") << false << 100 << false;
}

void TestNetworkTheme::downloadTakesHttpsOnly() {
    QFETCH(bool, https);
    QFETCH(int, size);
    QFETCH(bool, taken);
    FakeCore plain;
    QVERIFY(plain.listen());
    FakeCore &server = https ? tls_ : plain;
    // The TLS server is the same object for the https rows, so without clearing, the request of
    // one row would be counted in the next.
    server.clearScript();
    server.clearRequests();
    // The body is a run of x, not an image, and is still taken: download judges the scheme and the
    // size and leaves decoding to logoImage.
    server.on("GET", "/logo.png", FakeResponse::json(200, QByteArray(size, 'x')));
    const std::optional<QByteArray> logo = await(NetworkThemeController::download(server.url("/logo.png").toString()));
    QCOMPARE(logo.has_value(), taken);
    if (taken) QCOMPARE(logo->size(), size);
    // Its own client: none of the REST client's headers, no request at all over plain HTTP.
    QCOMPARE(server.requests().size(), https ? 1 : 0);
    if (https) QVERIFY(!server.requests().first().hasHeader("Authorization"));
}

void TestNetworkTheme::logoImageDecodes() {
    Fixture f;
    f.logos->bytes.insert("https://cdn.kz/a.png", png());
    await(f.controller->apply(*NetworkTheme::fromJson(themeJson("c-1", "v1", "https://cdn.kz/a.png"))));
    QCOMPARE(f.controller->logoImage().size(), QSize(4, 4));
    f.logos->bytes.insert("https://cdn.kz/b.png", "not an image");
    await(f.controller->apply(*NetworkTheme::fromJson(themeJson("c-1", "v1", "https://cdn.kz/b.png"))));
    // Bytes that do not decode give a null image instead of an error, so a caller has to ask
    // isNull() before drawing.
    QVERIFY(f.controller->logoImage().isNull());
}

void TestNetworkTheme::builderFollowsTheSignInEdges() {
    Fixture f;
    // Declared before the builder because the builder's functions refer to these locals. They are
    // destroyed in reverse order, so the builder goes first.
    SignIn signIn;
    QList<QColor> shown;
    int fetches = 0;
    NetworkThemeBuilder builder(f.controller.get(), &signIn,
                                {.signedIn = [&signIn] { return signIn.in; },
                                 .fetch =
                                     [&fetches] {
                                         ++fetches;
                                         return answer(themeJson("c-1"));
                                     },
                                 .companyId = [] { return std::optional<QString>("c-1"); },
                                 .show = [&shown](const NetworkTheme &t) { shown << t.palette.color; }});
    // The user is signed out at the start, so the builder shows the controller's current theme and
    // asks the server for nothing.
    QCOMPARE(shown, QList<QColor>{QColor(0x15, 0x80, 0x3D)});  // built once at start
    QCOMPARE(fetches, 0);

    signIn.set(true);
    // The builder starts the refresh itself and gives the test no task to await, so the check has
    // to be repeated while the event loop runs.
    QTRY_COMPARE(shown.size(), 2);
    QCOMPARE(shown.last(), QColor(0x1D, 0x4E, 0xD8));
    signIn.set(true);  // the same answer again: nothing
    QCOMPARE(fetches, 1);

    signIn.set(false);
    // The change to signed out resets the controller, which shows the built-in theme as the third
    // entry and empties the store.
    QTRY_COMPARE(shown.size(), 3);
    QCOMPARE(shown.last(), QColor(0x15, 0x80, 0x3D));
    QVERIFY(!f.store->values.contains(NetworkThemeController::themeKey()));

    // Moved to another controller: the old one is no longer heard.
    Fixture other;
    builder.setController(other.controller.get());
    // The fourth entry comes from the move itself: the builder shows the new controller's theme at
    // once. A reset always tells its listeners, so a fifth entry after the next line would prove
    // that the old connection still stands.
    QCOMPARE(shown.size(), 4);
    await(f.controller->reset());
    QCOMPARE(shown.size(), 4);
}

void TestNetworkTheme::choiceRestore_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<std::optional<KaldroThemeMode>>("value");
    QTest::addColumn<std::optional<Brightness>>("themeMode");
    const std::optional<KaldroThemeMode> none;
    QTest::newRow("light") << std::optional<QString>("light") << false
                           << std::optional<KaldroThemeMode>(KaldroThemeMode::light)
                           << std::optional<Brightness>(Brightness::light);
    QTest::newRow("dark") << std::optional<QString>("dark") << false
                          << std::optional<KaldroThemeMode>(KaldroThemeMode::dark)
                          << std::optional<Brightness>(Brightness::dark);
    // The system choice is a real choice, so value is set, but it names no brightness: themeMode
    // stays empty and the platform decides. The three rows below have no value at all and end with
    // the same empty themeMode.
    QTest::newRow("system") << std::optional<QString>("system") << false
                            << std::optional<KaldroThemeMode>(KaldroThemeMode::system) << std::optional<Brightness>();
    QTest::newRow("capital letter") << std::optional<QString>("Dark") << false << none << std::optional<Brightness>();
    QTest::newRow("nothing") << std::optional<QString>() << false << none << std::optional<Brightness>();
    // A readable "dark" lies in the store, so the empty result can only come from the failing
    // read. restore takes that as nothing stored instead of throwing, and the program can still
    // start.
    QTest::newRow("read fails") << std::optional<QString>("dark") << true << none << std::optional<Brightness>();
}

void TestNetworkTheme::choiceRestore() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(bool, failing);
    auto store = std::make_shared<RecordingStore>();
    if (stored) store->values.insert(KaldroThemeChoice::key(), *stored);
    store->failReads = failing;
    const auto choice = await(KaldroThemeChoice::restore(store));
    QTEST(choice->value(), "value");
    QTEST(choice->themeMode(), "themeMode");
}

void TestNetworkTheme::choiceKeepsAndTells() {
    auto store = std::make_shared<RecordingStore>();
    const auto choice = await(KaldroThemeChoice::restore(store));
    QSignalSpy told(choice.get(), &KaldroThemeChoice::changed);
    await(choice->choose(KaldroThemeMode::dark));
    QCOMPARE(store->values.value(KaldroThemeChoice::key()), QStringLiteral("dark"));
    await(choice->choose(KaldroThemeMode::dark));
    // Two calls but one signal: choosing what is already chosen tells nobody.
    QCOMPARE(told.count(), 1);
    // A write that fails leaves the choice in effect.
    store->failWritesOf = KaldroThemeChoice::key();
    // await would rethrow, so this line also shows that choose keeps the store's failure to
    // itself. The new mode holds for this run, while the store still says dark and the next start
    // would read that.
    await(choice->choose(KaldroThemeMode::light));
    QCOMPARE(choice->mode(), KaldroThemeMode::light);
    QCOMPARE(store->values.value(KaldroThemeChoice::key()), QStringLiteral("dark"));
}

void TestNetworkTheme::switchShowsAndChooses() {
    auto store = std::make_shared<RecordingStore>();
    // With the capital letter the stored text is not recognised, so no choice is set. The switch
    // must still mark one segment, and the check below shows that it marks the system one.
    store->values.insert(KaldroThemeChoice::key(), QStringLiteral("Light"));
    const auto choice = await(KaldroThemeChoice::restore(store));
    QWidget root;
    tolvu::test::testTheme(&root);
    // The root owns the switch and is declared after the choice, so the switch is destroyed while
    // the choice it points to still exists.
    auto *switcher = new KaldroThemeSwitch(choice.get(), &root);
    root.resize(600, 200);
    switcher->resize(560, 60);
    root.show();
    QCOMPARE(switcher->objectName(), QStringLiteral("themeSwitch"));
    QCOMPARE(switcher->selected().toInt(), int(KaldroThemeMode::system));
    QCOMPARE(switcher->accessibleName(), KaldroStrings::of().theme());
    QStringList labels;
    for (KaldroSegmentButton *b : switcher->buttons()) labels << b->segment().key + QLatin1Char(':') + b->segment().label;
    QCOMPARE(labels, (QStringList{"theme.light:Светлая", "theme.dark:Тёмная", "theme.system:Как в системе"}));

    QTest::mouseClick(findByKeyIn(&root, "theme.dark"), Qt::LeftButton);
    // The click starts the write without giving the test a task, hence the repeated check. Once
    // the store has the new text, the selection can be compared directly.
    QTRY_COMPARE(store->values.value(KaldroThemeChoice::key()), QStringLiteral("dark"));
    QCOMPARE(switcher->selected().toInt(), int(KaldroThemeMode::dark));
    // Changed elsewhere: the switch follows.
    await(choice->choose(KaldroThemeMode::light));
    QCOMPARE(switcher->selected().toInt(), int(KaldroThemeMode::light));
}

// The switch is a widget and needs a QApplication, which this macro sets up. The moc include
// belongs at the end because the classes with Q_OBJECT are defined in this source file itself.
QTEST_MAIN(TestNetworkTheme)
#include "test_network_theme.moc"
