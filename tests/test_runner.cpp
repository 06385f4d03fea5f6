// The host program: start-up as a process, the window it opens, its platform rules.

#include "runner/engine_host.h"
#include "runner/host_window.h"
#include "runner/platform/platform.h"
#include "runner/platform/wide_text.h"
#include "tests/support/host_process.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tolvu;

// Checks the host program at two levels. Start-up, failure and exit are tested on the built
// program, run as a child process from an install folder, where only its exit code, error output
// and report file can be seen. The window, its placement, text conversion and the named lock are
// called directly in this process. Child runs share one prepared environment, and cases that
// differ only in values come from data tables. The declaration here lets such a table hold UTF-16
// strings in a column.
Q_DECLARE_METATYPE(std::u16string)

class TestRunner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handsArgumentsAndPluginsToTheApplication();
    // Qt Test doesn't run a slot ending in _data as a test: it calls it first, then runs the slot
    // of the same name once for each row.
    void failsWithoutAnApplication_data();
    void failsWithoutAnApplication();
    void opensTheTitledMaximizedWindow();
    void placesTheWindowWhollyOnItsScreen_data();
    void placesTheWindowWhollyOnItsScreen();
    void survivesAFailureInAnEventHandler_data();
    void survivesAFailureInAnEventHandler();
    void convertsWideText_data();
    void convertsWideText();
    void holdsTheNamedLockForTheProcess();
};

// Offscreen, with a runtime folder of its own so Qt has nothing to warn about.
static QProcessEnvironment offscreenEnv(const test::HostInstall &install) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString runtime = QDir(install.dir()).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // Qt expects the runtime folder to be open to its owner alone, and mkpath leaves whatever
    // access the umask allows.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

void TestRunner::handsArgumentsAndPluginsToTheApplication() {
    test::HostInstall install(QStringLiteral(TOLVU_POS_PATH), QStringLiteral(TOLVU_TEST_HOST_APP));
    QVERIFY(install.isValid());
    const QString report = QDir(install.dir()).filePath(QStringLiteral("report.txt"));
    auto env = offscreenEnv(install);
    env.insert(QStringLiteral("TOLVU_TEST_REPORT"), report);

    // Three arguments that are easily damaged on the way: one with Cyrillic letters, one with a
    // space, and an empty one that must still count, which makes argc 4 without the program's
    // name.
    const auto outcome = install.run({QStringLiteral("--first"), QStringLiteral("Привет, касса"),
                                      QStringLiteral("with space"), QString()},
                                     env);
    QVERIFY2(outcome.finished, outcome.err.constData());
    QCOMPARE(outcome.exitCode, 0);  // the window was closed: the loop ends with 0

    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The report ends with a newline, so the split leaves an empty last item. Comparing whole
    // lists also fixes the order and rules out extra lines.
    const QList<QByteArray> expected{"argc=4",
                                     "arg=--first",
                                     QStringLiteral("arg=Привет, касса").toUtf8(),
                                     "arg=with space",
                                     "arg=",
                                     "plugin=secureStorage",
                                     "plugin=urlLauncher",
                                     ""};
    QCOMPARE(lines, expected);
}

void TestRunner::failsWithoutAnApplication_data() {
    QTest::addColumn<QByteArray>("library");  // what data/app.so holds; "-" for no file
    QTest::newRow("no data/app.so") << QByteArray("-");
    QTest::newRow("not a library") << QByteArray("this is not a shared object");
}

void TestRunner::failsWithoutAnApplication() {
    QFETCH(QByteArray, library);
    test::HostInstall install(QStringLiteral(TOLVU_POS_PATH), QString());
    QVERIFY(install.isValid());
    if (library != "-") {
        QVERIFY(QDir(install.dir()).mkpath(QStringLiteral("data")));
        // The file lives only in this block: its destructor flushes and closes it, so the program
        // finds the whole text on disk.
        QFile f(QDir(install.dir()).filePath(QStringLiteral("data/app.so")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(library);
    }
    const auto outcome = install.run({}, offscreenEnv(install));
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 1);
    // The error output must match to the byte, so even a stray Qt warning fails the test; the
    // private runtime folder keeps that one out. Both rows expect the same message.
    QCOMPARE(outcome.err, QByteArray("Failed to create view controller.\n"));
}

void TestRunner::opensTheTitledMaximizedWindow() {
    QTemporaryDir dir;
    // Here app.so lies directly in the project folder, with no data folder between. The folder is
    // declared before the engine, so it is removed only after the engine is gone.
    QVERIFY(QFile::copy(QStringLiteral(TOLVU_TEST_HOST_APP), dir.filePath(QStringLiteral("app.so"))));
    host::EngineHost engine(host::Project{dir.path(), {}});
    host::HostWindow window(engine);
    window.setMinimumClientSize(1024, 700);
    window.setStartMaximized(true);
    QSignalSpy revealed(&window, &host::HostWindow::revealed);

    QVERIFY(window.openWindow(host::windowTitle(), QPoint(10, 10), QSize(1280, 720)));
    QVERIFY(!window.isVisible());  // hidden until the root view is laid out
    // asked at (10, 10) on a screen of 1280 × 720 (the test's set-up): wholly on it, not 10 px off
    QCOMPARE(window.screen()->availableGeometry(), QRect(0, 0, 1280, 720));
    // Checked before the event loop runs: once maximized, the window would fill the screen
    // wherever it had been placed.
    QCOMPARE(window.geometry(), QRect(0, 0, 1280, 720));
    // The wait counts only signals that arrive while it runs, so the reveal must come from the
    // event loop and not from inside openWindow.
    QVERIFY(revealed.wait(5000));

    QCOMPARE(window.windowTitle(), QStringLiteral("Tolvu \u00B7 Касса"));
    QCOMPARE(window.minimumSize(), QSize(1024, 700));
    QVERIFY(window.isVisible());
    QVERIFY(window.isMaximized());
    QCOMPARE(engine.plugins().names(), QList<QString>({QStringLiteral("secureStorage"), QStringLiteral("urlLauncher")}));
    QWidget *content = window.childContent();
    QVERIFY(content);
    QCOMPARE(content->objectName(), QStringLiteral("testRoot"));
    // Polled, as the content may get its final size in a later event than the reveal.
    QTRY_COMPARE(content->geometry(), window.rect());  // fills the client area
}

void TestRunner::placesTheWindowWhollyOnItsScreen_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    const QRect asked(10, 10, 1280, 720);
    QTest::newRow("a larger screen: as asked") << QRect(0, 0, 1920, 1080) << asked;
    QTest::newRow("the same size: moved to the corner") << QRect(0, 0, 1280, 720) << QRect(0, 0, 1280, 720);
    // The height of 720 is cut to the 680 available, then raised to the minimum of 700, so the
    // minimum wins and 20 px run past the area.
    QTest::newRow("a taskbar: cut to the area") << QRect(0, 0, 1280, 680) << QRect(0, 0, 1280, 700);
    // Only x moves, from 10 to 1920; y stays at 10, since 10 + 720 = 730 fits in 768.
    QTest::newRow("a second screen to the right") << QRect(1920, 0, 1366, 768) << QRect(1920, 10, 1280, 720);
    // The bottom edge of this screen is at y = 0, so the lowest place for a height of 720 is y =
    // -720.
    QTest::newRow("a screen above the first") << QRect(0, -800, 1280, 800) << QRect(0, -720, 1280, 720);
    QTest::newRow("smaller than the minimum: its corner") << QRect(0, 0, 800, 600) << QRect(0, 0, 1024, 700);
    // A null rectangle stands for no screen and leaves the request unchanged.
    QTest::newRow("no screen: as asked") << QRect() << asked;
}

void TestRunner::placesTheWindowWhollyOnItsScreen() {
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    // The request must stay equal to the one the rows were worked out from, and the minimum of
    // 1024 × 700 decides the two small-screen rows.
    QCOMPARE(host::placedOnScreen(QRect(10, 10, 1280, 720), available, QSize(1024, 700)), placed);
}

void TestRunner::survivesAFailureInAnEventHandler_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("report");
    // The expected text starts at the closing bracket, so the rows leave open which event is named
    // inside it.
    QTest::newRow("std::exception from a paint") << "paint" << QByteArray("): thrown while painting\n");
    QTest::newRow("anything else from a timer's slot") << "timer" << QByteArray("): unknown failure\n");
}

// The failure is reported and the event loop goes on: the window still closes, and the process
// ends as after any close.
void TestRunner::survivesAFailureInAnEventHandler() {
    QFETCH(QString, where);
    QFETCH(QByteArray, report);
    test::HostInstall install(QStringLiteral(TOLVU_POS_PATH), QStringLiteral(TOLVU_TEST_HOST_APP));
    QVERIFY(install.isValid());
    auto env = offscreenEnv(install);
    env.insert(QStringLiteral("TOLVU_TEST_THROW"), where);
    const auto outcome = install.run({}, env);
    QVERIFY2(outcome.finished, outcome.err.constData());
    QCOMPARE(outcome.exitCode, 0);
    // Exactly one report: a failure repeated on later events would raise the count.
    QCOMPARE(outcome.err.count("Event handler failed (event "), 1);
    QVERIFY2(outcome.err.contains(report), outcome.err.constData());
}

void TestRunner::convertsWideText_data() {
    QTest::addColumn<std::u16string>("wide");
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("empty") << std::u16string() << QByteArray();
    QTest::newRow("ascii") << std::u16string(u"abc") << QByteArray("abc");
    QTest::newRow("cyrillic") << std::u16string(u"Касса") << QStringLiteral("Касса").toUtf8();
    // The literal is split before the b, which would otherwise be read as one more hex digit of
    // \x80.
    QTest::newRow("surrogate pair") << std::u16string(u"a\U0001F600b") << QByteArray("a\xF0\x9F\x98\x80" "b");
    // One unpaired surrogate empties the whole result; the valid letters around it are not kept.
    QTest::newRow("lone high surrogate") << std::u16string{u'a', char16_t(0xD800), u'b'} << QByteArray();
    QTest::newRow("lone low surrogate") << std::u16string{u'a', char16_t(0xDC00)} << QByteArray();
    QTest::newRow("high surrogate at the end") << std::u16string{u'a', char16_t(0xDBFF)} << QByteArray();
    QTest::newRow("cut at 32767 units") << std::u16string(32768, u'x') << QByteArray(32767, 'x');
    // 32766 letters and a pair make 32768 units. The cut at 32767 keeps the pair's first half
    // alone, which is invalid, so the result is empty and not 32766 letters.
    std::u16string splitPair(32766, u'x');
    splitPair += u"\U0001F600";
    QTest::newRow("cut through a pair") << splitPair << QByteArray();
}

void TestRunner::convertsWideText() {
    QFETCH(std::u16string, wide);
    QFETCH(QByteArray, utf8);
    QCOMPARE(QByteArray::fromStdString(platform::ToUtf8(wide)), utf8);
}

void TestRunner::holdsTheNamedLockForTheProcess() {
    QTemporaryDir dir;
    // Set before the lock is taken, so that the lock file lands in the temporary folder.
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    platform::holdNamedMutex(host::kMutexName);
    const QByteArray path = dir.filePath(QStringLiteral("TolvuApp-pos.lock")).toLocal8Bit();
    QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));
    // flock locks belong to an open file description, so a second open conflicts with the first
    // even within one process.
    const int fd = ::open(path.constData(), O_RDWR);
    QVERIFY(fd >= 0);
    // Without LOCK_NB this call would wait forever for a lock its own process holds.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);  // still held by the first open
    ::close(fd);
    platform::holdNamedMutex(host::kMutexName);  // a second holder runs on regardless
}

QTEST_MAIN(TestRunner)
#include "test_runner.moc"
