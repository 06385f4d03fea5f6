// The data side of the self-update: version order, the manifest's rules, the installer's file
// name, and the kept installer in a temporary LOCALAPPDATA.

#include "tests/support/await.h"
#include "tests/support/update_support.h"
#include "ui_kit/update/app_version.h"
#include "ui_kit/update/windows_update_installer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kaldro;
using tolvu::test::await;
using tolvu::test::LocalAppData;

namespace {

// 64 lower-case hex digits, the length of a SHA-256 digest in text. The rules rows cut it to 63,
// extend it to 65 and turn it to capitals, so a change of its length or case changes what those
// rows test.
const QString kDigest = QStringLiteral("ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12");

// An entry that passes every rule, built anew on each call so that a test can alter its copy. The
// rows of manifestRules change one key of it, so a refusal can come from that key alone.
QJsonObject validVersion() {
    return QJsonObject{{"version", "0.2.0"}, {"build", 20}, {"url", "https://dl.example/pos/tolvu-0.2.0.exe"},
                       {"size", 1000}, {"sha256", kDigest}, {"date", "2026-03-01T10:00:00Z"}};
}

// The default url ends in setup-2.exe, and the disk tests below create, block or expect files of
// exactly that name. A new default needs the same change in them.
AppVersion versionFor(const QByteArray &bytes, const QString &url = QStringLiteral("https://dl.example/setup-2.exe")) {
    return tolvu::test::versionOf(bytes, url);
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Most disk tests hold a LocalAppData of their own, so no kept installer passes from
// one to the next.
class TestUpdateFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compareVersions_data();
    void compareVersions();
    void newerByBuild();
    void manifestRules_data();
    void manifestRules();
    void dates();
    void latestOf_data();
    void latestOf();
    void installerName_data();
    void installerName();
    void installerArgumentsLogUnderTheName();
    void keepWritesBesideAndReplaces();
    void keepFailureLeavesTheKeptInstaller();
    void keptReadsOnlyWhatIsWhole();
    void triedIsRecordedOrReported();
    void withoutLocalAppDataAPrivateFolder();
    void runRefusesOffWindows();
};

void TestUpdateFiles::compareVersions_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("missing part is 0") << "1.2" << "1.2.0" << 0;
    // Compared part by part as numbers, 10 is above 9. As text "1.10.0" would sort below "1.9.9",
    // because '1' comes before '9'.
    QTest::newRow("numbers, not text") << "1.10.0" << "1.9.9" << 1;
    QTest::newRow("shorter lower") << "0.1.0" << "0.2" << -1;
    // The "x" counts as 0, so "1.x" equals "1.0". The comparison takes text that the manifest
    // would refuse and still gives an order.
    QTest::newRow("unreadable part is 0") << "1.x" << "1.0" << 0;
    // The missing fourth part of "1.2" counts as 0, and 1 against 0 makes the longer version
    // higher.
    QTest::newRow("longer decides") << "1.2.0.1" << "1.2" << 1;
}

void TestUpdateFiles::compareVersions() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // The result is compared as an exact int, so it has to be -1, 0 or 1 and not just a value of
    // the right sign.
    QCOMPARE(compareAppVersions(a, b), order);
    // Swapping the two must turn the sign, which runs each row in both directions: "0.1.0" against
    // "0.2" gives -1, the reverse gives 1.
    QCOMPARE(compareAppVersions(b, a), -order);
}

void TestUpdateFiles::newerByBuild() {
    AppVersion v = *AppVersion::fromJson(validVersion());
    v.version = QStringLiteral("0.1.0");
    // Equal versions, so the build decides: 18 is above 17 and counts as newer, while 17 against
    // 17 does not. Without the strict comparison a till would be offered the build it already
    // runs.
    v.build = 18;
    QVERIFY(v.isNewerThan(QStringLiteral("0.1.0"), 17));
    v.build = 17;
    QVERIFY(!v.isNewerThan(QStringLiteral("0.1.0"), 17));
    // The version comes before the build: 0.1.0 is below 0.2, so build 17 against 1 does not help.
    QVERIFY(!v.isNewerThan(QStringLiteral("0.2"), 1));
}

// Each row gives one key a new value in an otherwise valid entry and says whether the whole entry
// is still accepted.
void TestUpdateFiles::manifestRules_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");  // undefined: the key removed
    QTest::addColumn<bool>("accepted");
    QTest::newRow("valid") << "version" << QJsonValue("0.2.0") << true;
    QTest::newRow("two parts") << "version" << QJsonValue("0.2") << true;
    QTest::newRow("one part") << "version" << QJsonValue("1") << false;
    QTest::newRow("four parts") << "version" << QJsonValue("1.2.3.4") << false;
    QTest::newRow("letter before") << "version" << QJsonValue("v1.2.3") << false;
    QTest::newRow("suffix") << "version" << QJsonValue("1.2.3-beta") << false;
    // A pattern that ends in $ would let this through, since $ also matches just before a final
    // line feed. The digest has a row for the same case.
    QTest::newRow("line feed after") << "version" << QJsonValue("1.2.3\n") << false;
    QTest::newRow("version a number") << "version" << QJsonValue(1.2) << false;
    QTest::newRow("size 0") << "size" << QJsonValue(0) << false;
    QTest::newRow("size as text") << "size" << QJsonValue("1000") << false;
    // A fraction must lead to a refusal. Cut down to 17 it would pass for a real build number.
    QTest::newRow("build with fraction") << "build" << QJsonValue(17.5) << false;
    QTest::newRow("build missing") << "build" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("relative url") << "url" << QJsonValue("setup.exe") << false;
    QTest::newRow("url with fragment") << "url" << QJsonValue("https://dl.example/setup.exe#x") << false;
    QTest::newRow("63 digits") << "sha256" << QJsonValue(kDigest.left(63)) << false;
    QTest::newRow("65 digits") << "sha256" << QJsonValue(kDigest + u'0') << false;
    QTest::newRow("digest, line feed after") << "sha256" << QJsonValue(kDigest + u'\n') << false;
    // QString::replace changes the string in place, so it works on a copy of the constant. The
    // length stays 64, which leaves the letter g as the one reason to refuse.
    QTest::newRow("not hex") << "sha256" << QJsonValue(QString(kDigest).replace(0, 1, u'g')) << false;
    // Capitals are accepted but not kept: manifestRules expects the digest back in lower case, so
    // later comparisons have one form to deal with.
    QTest::newRow("upper-case digest") << "sha256" << QJsonValue(kDigest.toUpper()) << true;
}

void TestUpdateFiles::manifestRules() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, accepted);
    QJsonObject o = validVersion();
    if (value.isUndefined()) o.remove(key);
    else o[key] = value;
    const auto read = AppVersion::fromJson(o);
    QCOMPARE(read.has_value(), accepted);
    // Rows that expect a refusal end here, because the checks below read through the optional.
    if (!read) return;
    QCOMPARE(read->sha256, kDigest);  // kept in lower case
    // what is written reads back the same
    const auto again = AppVersion::fromJson(read->toJson());
    QVERIFY(again);
    QCOMPARE(again->version, read->version);
    QCOMPARE(again->build, read->build);
    QCOMPARE(again->url, read->url);
    QCOMPARE(again->size, read->size);
    QCOMPARE(again->sha256, read->sha256);
    QCOMPARE(again->date, read->date);
    // The entry has to be a JSON object itself. An array is refused even when its one element is a
    // valid entry.
    QVERIFY(!AppVersion::fromJson(QJsonValue(QJsonArray{o})));
}

void TestUpdateFiles::dates() {
    QJsonObject o = validVersion();
    o["date"] = "2026-03-01";  // a calendar day: local midnight (the tests run at UTC+5)
    // Midnight on 1 March at UTC+5 is 19:00 UTC on the day before, and 2026 has no 29 February. In
    // another time zone this expected value would not hold.
    QCOMPARE(AppVersion::fromJson(o)->date, QDateTime(QDate(2026, 2, 28), QTime(19, 0), Qt::UTC));
    o["date"] = "2026-03-01T12:00:00+03:00";
    // An offset in the text wins over the local zone: 12:00 at +03:00 is 09:00 UTC.
    QCOMPARE(AppVersion::fromJson(o)->date, QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    // A date that is missing, of the wrong type or unreadable does not make the entry invalid,
    // unlike the other keys tested above. It becomes the epoch instead.
    for (const QJsonValue &bad : {QJsonValue(QJsonValue::Undefined), QJsonValue(5), QJsonValue("soon")}) {
        if (bad.isUndefined()) o.remove("date");
        else o["date"] = bad;
        const auto read = AppVersion::fromJson(o);
        QCOMPARE(read->date, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        // The fallback is written out as an ordinary UTC time with milliseconds, so an entry
        // without a usable date still produces a complete description.
        QCOMPARE(read->toJson().value("date").toString(), QStringLiteral("1970-01-01T00:00:00.000Z"));
    }
}

void TestUpdateFiles::latestOf_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("found");
    // Compact text that the rows paste into hand-written JSON. The outer levels can then be broken
    // or cut off while the entry itself stays valid.
    const QByteArray latest = QJsonDocument(validVersion()).toJson(QJsonDocument::Compact);
    QTest::newRow("the till's entry") << QByteArray(R"({"apps":{"pos":{"latest":)" + latest + "}}}") << true;
    QTest::newRow("other members ignored")
        << QByteArray(R"({"x":1,"apps":{"kds":{},"pos":{"notes":"","latest":)" + latest + "}}}") << true;
    QTest::newRow("not JSON") << QByteArray("<html>") << false;
    QTest::newRow("cut off") << QByteArray(R"({"apps":{"pos":)") << false;
    // The entry is valid but sits one level too high. It is looked up under "apps" and then the
    // app's name, not searched for.
    QTest::newRow("no apps") << QByteArray(R"({"pos":{"latest":)" + latest + "}}") << false;
    QTest::newRow("apps not an object") << QByteArray(R"({"apps":[]})") << false;
    // The test asks for "pos", and an entry for another app is not taken in its place.
    QTest::newRow("only another app") << QByteArray(R"({"apps":{"kds":{"latest":)" + latest + "}}}") << false;
    // The replacement hits each "0.2.0" in the text, the one inside the url too. The version
    // "0.2.0-rc" has a suffix and is refused, and with it the whole answer.
    QTest::newRow("latest breaks a rule")
        << QByteArray(R"({"apps":{"pos":{"latest":)" + QByteArray(latest).replace("0.2.0", "0.2.0-rc") + "}}}")
        << false;
}

void TestUpdateFiles::latestOf() {
    QFETCH(QByteArray, text);
    QFETCH(bool, found);
    const auto version = AppVersion::latestOf(text, QStringLiteral("pos"));
    QCOMPARE(version.has_value(), found);
    if (found) QCOMPARE(version->version, QStringLiteral("0.2.0"));
}

// The name comes from a downloaded manifest and becomes a file name on Windows. Whatever does not
// fit there falls back to setup.exe and raises no error.
void TestUpdateFiles::installerName_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("last segment") << "https://dl.example/a/tolvu-setup.exe" << "tolvu-setup.exe";
    QTest::newRow("escapes decoded") << "https://dl.example/Tolvu%20Setup%201.exe" << "Tolvu Setup 1.exe";
    // The .exe ending is matched without regard to case, and the name keeps its own capitals.
    QTest::newRow("ending in capitals") << "https://dl.example/SETUP.EXE" << "SETUP.EXE";
    QTest::newRow("query not part of it") << "https://dl.example/s.exe?x=../y" << "s.exe";
    QTest::newRow("no path") << "https://dl.example" << "setup.exe";
    QTest::newRow("path ends in /") << "https://dl.example/pos/" << "setup.exe";
    QTest::newRow("not an installer") << "https://dl.example/tolvu.msi" << "setup.exe";
    // Decoding first and then taking the last segment would give "evil.exe". The expected fallback
    // means that a slash which appears through decoding spoils the name and does not split it
    // again.
    QTest::newRow("escaped slash") << "https://dl.example/..%2F..%2Fevil.exe" << "setup.exe";
    QTest::newRow("escaped backslash") << "https://dl.example/..%5Cevil.exe" << "setup.exe";
    QTest::newRow("dot dot") << "https://dl.example/a/%2E%2E" << "setup.exe";
    QTest::newRow("drive colon") << "https://dl.example/C%3Aevil.exe" << "setup.exe";
    // Decodes to "a.exe:$DATA". On NTFS a colon after the file name addresses a stream of that
    // file.
    QTest::newRow("stream") << "https://dl.example/a.exe%3A%24DATA" << "setup.exe";
    QTest::newRow("wildcard") << "https://dl.example/a%2A.exe" << "setup.exe";
    QTest::newRow("quote") << "https://dl.example/a%22.exe" << "setup.exe";
    QTest::newRow("pipe") << "https://dl.example/a%7C.exe" << "setup.exe";
    QTest::newRow("angle") << "https://dl.example/a%3C.exe" << "setup.exe";
    QTest::newRow("control character") << "https://dl.example/a%0A.exe" << "setup.exe";
    // Windows drops dots and spaces at the end of a file name, so the file on disk would not carry
    // the name that was asked for.
    QTest::newRow("trailing dot") << "https://dl.example/setup.exe." << "setup.exe";
    QTest::newRow("trailing space") << "https://dl.example/setup.exe%20" << "setup.exe";
    // Windows reserves device names such as CON, NUL and COM1 in any case and also with an
    // extension. The part before the extension is what counts, with trailing spaces left off, as
    // in "nul .exe".
    QTest::newRow("device name") << "https://dl.example/CON.exe" << "setup.exe";
    QTest::newRow("device name, lower case") << "https://dl.example/com1.exe" << "setup.exe";
    QTest::newRow("device name with space") << "https://dl.example/nul%20.exe" << "setup.exe";
    // The reserved name has to match the whole stem: "console" merely begins with "con" and is
    // kept.
    QTest::newRow("like a device, is not") << "https://dl.example/console.exe" << "console.exe";
}

void TestUpdateFiles::installerName() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(versionFor("x", url).fileName(), name);
}

void TestUpdateFiles::installerArgumentsLogUnderTheName() {
    const QString logs = QDir::tempPath() + QStringLiteral("/logs");
    const QString log = QStringLiteral("/LOG=") + QDir::toNativeSeparators(logs);
    QCOMPARE(installerArguments(logs, QStringLiteral("setup.exe")),
             (QStringList{"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS",
                          log + QDir::separator() + "setup.log"}));
    // The .EXE ending is swapped for .log whatever its case, and the space in the name stays. The
    // test reads the log path as the last argument.
    QCOMPARE(installerArguments(logs, QStringLiteral("Tolvu Setup.EXE")).last(),
             log + QDir::separator() + "Tolvu Setup.log");
    // A name with a path in it is refused here as well, since "../x.exe" would put the log outside
    // the log folder.
    QVERIFY_THROWS_EXCEPTION(UpdateFileError, installerArguments(logs, QStringLiteral("../x.exe")));
}

void TestUpdateFiles::keepWritesBesideAndReplaces() {
    // Declared before the installer, so the temporary folder is there first and, as locals are
    // destroyed in reverse order, outlives it.
    LocalAppData local;
    WindowsUpdateInstaller installer;
    const QByteArray first = "first installer";
    await(installer.keep(QStringLiteral("pos"), versionFor(first, "https://dl.example/setup-1.exe"), first));
    // The name is the new installer's own name plus .part, so the next keep meets this leftover
    // and has to cope with it.
    QVERIFY(local.write(QStringLiteral("setup-2.exe.part"), "left by a crash"));
    const QByteArray second = "second installer";
    await(installer.keep(QStringLiteral("pos"), versionFor(second), second));
    // The earlier setup-1.exe and the leftover .part are both gone: the folder holds one installer
    // and its description.
    QCOMPARE(local.files(), (QStringList{"setup-2.exe", "update.json"}));

    QFile description(local.updates() + QStringLiteral("/update.json"));
    QVERIFY(description.open(QIODevice::ReadOnly));
    const QByteArray text = description.readAll();
    // The order of the keys is part of the check. QJsonObject sorts its keys, which would put
    // "build" first, so this text cannot be its plain output.
    QVERIFY2(text.startsWith(R"({"version":"0.2.0","build":20,"url":)") && text.endsWith(R"(,"tried":false})"), text);
    const auto kept = await(installer.kept(QStringLiteral("pos")));
    QVERIFY(kept);
    QCOMPARE(kept->bytes, second);
    QVERIFY(!kept->tried);
    QVERIFY(kept->version.matches(kept->bytes));
}

void TestUpdateFiles::keepFailureLeavesTheKeptInstaller() {
    LocalAppData local;
    WindowsUpdateInstaller installer;
    const QByteArray first = "first installer";
    await(installer.keep(QStringLiteral("pos"), versionFor(first, "https://dl.example/setup-1.exe"), first));
    // The new installer's name is taken by a folder: it cannot be written.
    QVERIFY(QDir().mkpath(local.updates() + QStringLiteral("/setup-2.exe")));
    const QByteArray second = "second installer";
    QVERIFY_THROWS_EXCEPTION(UpdateFileError,
                             await(installer.keep(QStringLiteral("pos"), versionFor(second), second)));
    // The first installer is still read back whole, so keep must not touch its file or its
    // description before the new installer is in place.
    const auto kept = await(installer.kept(QStringLiteral("pos")));
    QVERIFY(kept);
    QCOMPARE(kept->bytes, first);
}

void TestUpdateFiles::keptReadsOnlyWhatIsWhole() {
    LocalAppData local;
    WindowsUpdateInstaller installer;
    const QString app = QStringLiteral("pos");
    QVERIFY(!await(installer.kept(app)));  // no folder

    const QByteArray bytes = "installer";
    QJsonObject description = versionFor(bytes).toJson();
    // Replaces update.json as a whole, so the steps below try different descriptions against one
    // unchanged setup-2.exe.
    const auto writeDescription = [&](const QByteArray &text) { QVERIFY(local.write(QStringLiteral("update.json"), text)); };
    writeDescription(QJsonDocument(description).toJson());
    QVERIFY(!await(installer.kept(app)));  // described, but no installer file
    QVERIFY(local.write(QStringLiteral("setup-2.exe"), bytes));
    QVERIFY(await(installer.kept(app)));
    QVERIFY(!await(installer.kept(app))->tried);  // "tried" missing

    // The text "true" is not the JSON value true, and kept reads it as not tried.
    description["tried"] = "true";
    writeDescription(QJsonDocument(description).toJson());
    QVERIFY(!await(installer.kept(app))->tried);
    description["tried"] = true;
    writeDescription(QJsonDocument(description).toJson());
    QVERIFY(await(installer.kept(app))->tried);

    writeDescription("{not json");
    QVERIFY(!await(installer.kept(app)));
    // The installer file is still intact here. A description that breaks a manifest rule is enough
    // for kept to return nothing.
    description["sha256"] = "short";
    writeDescription(QJsonDocument(description).toJson());
    QVERIFY(!await(installer.kept(app)));

    // forget removes the whole folder, including the files this test wrote by hand.
    await(installer.forget(app));
    QVERIFY(!QDir(local.updates()).exists());
    await(installer.forget(app));  // nothing there: still nothing thrown
}

void TestUpdateFiles::triedIsRecordedOrReported() {
    LocalAppData local;
    WindowsUpdateInstaller installer;
    const QString app = QStringLiteral("pos");
    // tried answers whether the mark was stored. With no description, or one that cannot be
    // parsed, it returns false and does not throw.
    QVERIFY(!await(installer.tried(app)));  // nothing described
    QVERIFY(local.write(QStringLiteral("update.json"), "{broken"));
    QVERIFY(!await(installer.tried(app)));

    const QByteArray bytes = "installer";
    // The broken update.json from the step above does not stop keep, which replaces it.
    await(installer.keep(app, versionFor(bytes), bytes));
    QVERIFY(await(installer.tried(app)));
    const auto kept = await(installer.kept(app));
    QVERIFY(kept && kept->tried);
    QCOMPARE(kept->bytes, bytes);

}

void TestUpdateFiles::withoutLocalAppDataAPrivateFolder() {
    qunsetenv("LOCALAPPDATA");
    // A home of this run's own, inside the real one (never in the shared temporary folder):
    // copies of the suite side by side share no folder.
    QTemporaryDir home(QDir::homePath() + QStringLiteral("/.tolvu-test-home-XXXXXX"));
    QVERIFY(home.isValid());
    const QByteArray formerHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // In test mode QStandardPaths uses folders of its own below the home folder, so HOME has to
    // point to the temporary home before any path is asked for.
    QStandardPaths::setTestModeEnabled(true);
    const QString base = WindowsUpdateInstaller::baseFolder();
    QCOMPARE(base, QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
    QVERIFY(!base.startsWith(QDir::tempPath()));
    QCOMPARE(WindowsUpdateInstaller::updateFolder(QStringLiteral("pos")), base + QStringLiteral("/Tolvu/updates/pos"));
    QCOMPARE(WindowsUpdateInstaller::logFolder(), base + QStringLiteral("/Tolvu/logs"));

    // Clears the tree so that keep has to create each level itself. The permissions checked below
    // are then its own work.
    QDir(base + QStringLiteral("/Tolvu")).removeRecursively();
    WindowsUpdateInstaller installer;
    const QByteArray bytes = "installer";
    await(installer.keep(QStringLiteral("pos"), versionFor(bytes), bytes));
    // On Unix the User bits repeat the current user's rights next to the Owner bits, so they are
    // masked out. What is left must be read, write and enter for the owner, and a single group or
    // other bit fails the check.
    for (const QString &folder : {QStringLiteral("/Tolvu"), QStringLiteral("/Tolvu/updates"), QStringLiteral("/Tolvu/updates/pos")})
        QCOMPARE(QFile::permissions(base + folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(base + QStringLiteral("/Tolvu")).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);

    qputenv("LOCALAPPDATA", "relative/folder");  // not a place of its own: ignored
    // A relative LOCALAPPDATA would depend on the working directory, so the base folder must come
    // out absolute all the same.
    QVERIFY(QDir::isAbsolutePath(WindowsUpdateInstaller::baseFolder()));
    qunsetenv("LOCALAPPDATA");
    qputenv("HOME", formerHome);
}

void TestUpdateFiles::runRefusesOffWindows() {
    LocalAppData local;
    WindowsUpdateInstaller installer;
    QVERIFY(!installer.startsInstallers());
    // Listed before and after the refused run: equal lists show that the refusal leaves no new
    // tolvu-update folder in the temporary folder.
    const QStringList before = QDir::temp().entryList({QStringLiteral("tolvu-update-*")}, QDir::Dirs);
    QVERIFY_THROWS_EXCEPTION(UpdateFileError, await(installer.run("MZ", QStringLiteral("setup.exe"))));
    QCOMPARE(QDir::temp().entryList({QStringLiteral("tolvu-update-*")}, QDir::Dirs), before);
}

// A QCoreApplication is enough here, as no test in this class creates a widget.
QTEST_GUILESS_MAIN(TestUpdateFiles)
#include "test_update_files.moc"
