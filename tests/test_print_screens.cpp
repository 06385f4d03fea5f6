// The print queue, the job actions and history, the order's print-jobs block and the printers
// and agents page: against the stand-in's demo branch (jobs in every state, printers, agents)
// and, where the wire must be read exactly, against a scripted server.

#include "tests/support/await.h"
#include "tests/support/branch_till.h"
#include "tests/support/memory_store.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/printing/print_jobs.h"
#include "till/ui/printing/print_parts.h"
#include "till/ui/printing/print_queue_screen.h"
#include "till/ui/printing/print_rules.h"
#include "till/ui/printing/printers_screen.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace tolvu;
using namespace tolvu::test;
using kaldro::KaldroNoteBar;
using kaldro::RouteStack;
using tolvu::standin::StandinServer;

namespace {

const Strings &ru() { return stringsFor(u"ru"); }

// A themed window holding the screen under test; the dialogs open over it.
struct Screen {
    // The fixed size bounds how many rows fit in view, which longQueueMakesRowsInView() relies on.
    // Without margins the screen under test fills the window.
    Screen() {
        testTheme(&window);
        window.resize(1100, 800);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    // Closed dialogs may be waiting for deleteLater(). Sending those events here deletes them
    // while the window still exists, instead of leaving them to a later test's event loop.
    ~Screen() {
        RouteStack::of(&window)->closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The layout makes the window the parent, so the window owns the widget and the caller must
    // not delete it. The wait for exposure matters because click() refuses widgets that are not
    // visible; qFatal() stands in for QVERIFY, which cannot be used in a function returning a
    // value.
    template <typename W>
    W *put(W *widget) {
        window.layout()->addWidget(widget);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) qFatal("the window is not shown");
        return widget;
    }
    QWidget *top() const { return RouteStack::of(&window)->top(); }
    // The topmost dialog is searched first, so its widget wins over one of the same key on the
    // page. If it has none, the whole window is searched, which means a page widget is still found
    // while a dialog is open.
    QWidget *key(const QString &name) const {
        QWidget *w = top() ? kaldro::findByKeyIn(top(), name) : nullptr;
        return w ? w : kaldro::findByKeyIn(const_cast<QWidget *>(&window), name);
    }
    // Null both when the key is missing and when the widget is of another class.
    template <typename W>
    W *as(const QString &name) const {
        return qobject_cast<W *>(key(name));
    }
    // False means the widget is missing or hidden, so callers wrap this in QVERIFY. The press
    // lands 8 pixels from the left edge at half height, not in the centre of a wide row.
    bool click(const QString &name) {
        QWidget *w = key(name);
        if (!w || !w->isVisible()) return false;
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
        return true;
    }
    // The text is replaced in one go, without key presses. A missing field is passed over
    // silently, so the tests wait for its key before they type.
    void type(const QString &name, const QString &text) {
        if (auto *line = as<QLineEdit>(name)) line->setText(text);
    }
    // False also covers a missing widget and one that is not pressable. A test that means "there
    // but switched off" has to check key() as well.
    bool active(const QString &name) const {
        auto *pressable = as<kaldro::KaldroPressable>(name);
        return pressable && pressable->isActive();
    }
    // Empty when there is no bar, when it is not showing and when it holds no note, so a test can
    // compare against an empty string to say that nothing was announced.
    QString note() const {
        KaldroNoteBar *bar = KaldroNoteBar::of(&window);
        return bar && bar->isShowing() && bar->note() ? bar->note()->text : QString();
    }
    int open() const { return RouteStack::of(&window)->openCount(); }

    QWidget window;
};

// The demo administrator (every right) at a till of the stand-in's demo branch.
struct StandinDesk : Screen {
    // The order matters: the server must listen before the parts are built on it, and the till is
    // bound to a branch before anyone signs in by PIN. A step that fails ends the run, since no
    // test could go on without it.
    StandinDesk() {
        if (!server.start()) qFatal("the stand-in cannot listen");
        parts = std::make_unique<StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()),
                                               std::make_shared<test::MemoryStore>());
        if (!bindDemoTill(pos(), QStringLiteral("Касса у окна"))) qFatal("the till is not bound");
        await(pos().session().pinSignIn(StandinServer::demo().staff[0].pin));
        if (!pos().restaurant()) qFatal("the branch did not open");
    }
    // The base destructor runs after this class's members are gone. The dialogs are therefore
    // closed here first, while the controller they may use is still alive.
    ~StandinDesk() {
        RouteStack::of(&window)->closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PosController &pos() const { return *parts->controller; }

    // Members are destroyed in reverse order, so parts goes first, while the server and the
    // settings it was built on still exist. Keep it declared last.
    StandinServer server;
    TempSettings settings;
    std::unique_ptr<StandinParts> parts;
};

// The first job of the list in that status.
std::optional<PrintJob> jobIn(const QList<PrintJob> &jobs, const char *status) {
    // The job is handed out as a copy, so it stays usable after the queue has reloaded and
    // replaced its list.
    for (const PrintJob &job : jobs)
        if (job.status == QLatin1StringView(status)) return job;
    return std::nullopt;
}

// Holds the members a job cannot do without, plus the order number when given. Error, reason,
// print time and training flag are left out, so rows built from it show none of them.
QJsonObject job(const char *id, const char *status, std::optional<int> orderNumber = std::nullopt) {
    QJsonObject o{{"id", id},        {"printerId", "p1"}, {"printerName", "Кухня"}, {"document", "KITCHEN"},
                  {"status", status}, {"attempts", 0},    {"maxAttempts", 5},       {"source", "AUTO"},
                  {"reprintNo", 0},   {"createdAt", "2026-12-21T07:00:00Z"}};
    if (orderNumber) o.insert("orderNumber", *orderNumber);
    return o;
}

// Copies 7 and version 4 are values a form would hardly start with. printerDialogSends() finds
// them again in the request, which proves that they came from this record.
QJsonObject printer(const char *agent, qint64 width) {
    return QJsonObject{{"id", "p1"},          {"name", "Бар"},        {"purpose", "KITCHEN"},
                       {"connection", "NETWORK"}, {"address", "10.0.0.5:9100"}, {"paperWidth", width},
                       {"copies", 7},         {"agentDeviceId", agent}, {"active", true},
                       {"status", "ONLINE"},  {"version", 4}};
}

QJsonObject agent(const char *id, bool active) {
    return QJsonObject{{"id", id}, {"name", id}, {"active", active}, {"paired", true}, {"online", false}};
}

}  // namespace

// The slots build their till and window as locals, so nothing carries over from one to the next
// and any of them can be run alone.
class TestPrintScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pairingCodes_data();
    void pairingCodes();
    void addressRules_data();
    void addressRules();
    void devicePathSentNormalised();
    void queueStatesAndActions();
    void queueReloadsOnItsTimer();
    void lateAnswerOfTheOtherSwitch();
    void longQueueMakesRowsInView();
    void orderBlock();
    void printersAndPairing();
    void versionConflictOnUpdate();
    void printerDialogSends_data();
    void printerDialogSends();
    void withoutDeviceRights();
};

// The expected texts are indexed by length, 0 to 12. The hyphen comes with the fifth character,
// not with the fourth: 4829 stays as it is and 48291 becomes 4829-1. There is no second hyphen,
// however long the rest.
void TestPrintScreens::pairingCodes_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    const QString all = QStringLiteral("482917365012");
    const QStringList expected{"",          "4",          "48",          "482",          "4829",
                               "4829-1",    "4829-17",    "4829-173",    "4829-1736",    "4829-17365",
                               "4829-173650", "4829-1736501", "4829-17365012"};
    for (int n = 0; n <= 12; ++n)
        QTest::addRow("%d characters", n) << all.left(n) << expected[n];
}

// Every code length, written on its own and in the code dialog; a short code is shown whole.
void TestPrintScreens::pairingCodes() {
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QCOMPARE(pairingCodeText(code), shown);
    // The dialog is opened for four lengths: nothing, a code short of the hyphen, one just past it
    // and a full one. The other lengths are covered by the function alone.
    if (code.size() != 0 && code.size() != 3 && code.size() != 5 && code.size() != 12) return;
    Screen screen;
    screen.put(new QWidget);
    // The dialog's task is not awaited: waiting for it here would hold up the click on pairDone
    // further down that closes the dialog.
    fireAndForget(showPairingCode(&screen.window, code));
    QTRY_VERIFY(screen.as<QLabel>("pairingCode"));
    QCOMPARE(screen.as<QLabel>("pairingCode")->text(), shown);
    QCOMPARE(screen.as<QLabel>("pairCommand")->text(), ru().pairCommand());
    QVERIFY(screen.click("pairDone"));
    QTRY_COMPARE(screen.open(), 0);
}

void TestPrintScreens::addressRules_data() {
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    // "C:\" is three characters, so 257 more make 260, the longest folder accepted; the row with
    // one more letter is refused.
    const QString longPath = QStringLiteral("C:\\") + QString(257, u'a');  // 260 in all
    QTest::newRow("ip and port") << "NETWORK" << "192.168.1.50:9100" << true;
    QTest::newRow("host name, spaces round") << "NETWORK" << "  kitchen-1.local:9100 " << true;
    QTest::newRow("no port") << "NETWORK" << "192.168.1.50" << false;
    QTest::newRow("one-digit port") << "NETWORK" << "192.168.1.50:9" << false;
    QTest::newRow("six-digit port") << "NETWORK" << "192.168.1.50:910000" << false;
    // A line feed inside an address is refused. One at its end, as in the later USB row, is
    // trimmed away before the check like any other space.
    QTest::newRow("a second line after the port") << "NETWORK" << "10.0.0.1:9100\n10.0.0.2:9100" << false;
    QTest::newRow("a path after the port") << "NETWORK" << "10.0.0.1:9100/x" << false;
    QTest::newRow("usb device") << "USB" << "/dev/usb/lp0" << true;
    QTest::newRow("share") << "USB" << "\\\\KASSA\\XP-H200N" << true;
    QTest::newRow("device without /dev/") << "USB" << "usb/lp0" << false;
    QTest::newRow("one leading backslash") << "USB" << "\\KASSA\\XP-H200N" << false;
    QTest::newRow("share name with a tab") << "USB" << "\\\\KASSA\\XP\tH200N" << false;
    QTest::newRow("share name over lines") << "USB" << "\\\\KASSA\\XP\nH200N" << false;
    QTest::newRow("device, line feed trimmed") << "USB" << "/dev/usb/lp0\n" << true;
    QTest::newRow("folder") << "FILE" << "C:\\Kaldro\\prints" << true;
    QTest::newRow("blank folder") << "FILE" << "   " << false;
    QTest::newRow("folder with a bell") << "FILE" << QStringLiteral("C:\\Kaldro\u0007\\prints") << false;
    QTest::newRow("folder of 260") << "FILE" << longPath << true;
    QTest::newRow("folder of 261") << "FILE" << longPath + u'b' << false;
    // stricter than the bare patterns: what an agent is handed stays where it is named
    QTest::newRow("port 65535") << "NETWORK" << "10.0.0.1:65535" << true;
    // The port is judged by its value as well as by its digits: 99999 has as many digits as 65535
    // but lies above it, and 00 has two digits but is zero.
    QTest::newRow("port 99999") << "NETWORK" << "10.0.0.1:99999" << false;
    QTest::newRow("port 00") << "NETWORK" << "10.0.0.1:00" << false;
    QTest::newRow("host a hyphen") << "NETWORK" << "-:9100" << false;
    QTest::newRow("host two dots") << "NETWORK" << "..:9100" << false;
    QTest::newRow("label edged with a hyphen") << "NETWORK" << "kitchen-.local:9100" << false;
    QTest::newRow("empty label") << "NETWORK" << "kitchen..local:9100" << false;
    // A host made of numbers must be a full IPv4 address. Neither 256 as a part nor 10.0.1 with
    // three parts gets through as a host name.
    QTest::newRow("IPv4 part over 255") << "NETWORK" << "192.168.1.256:9100" << false;
    QTest::newRow("three numbers") << "NETWORK" << "10.0.1:9100" << false;
    // Device paths are judged after the dots are resolved. This one becomes /etc/cron.d/x and has
    // left /dev; the next becomes /dev/lp0 and passes; "/dev/." becomes /dev itself, which is no
    // device.
    QTest::newRow("device climbing out of /dev") << "USB" << "/dev/../etc/cron.d/x" << false;
    QTest::newRow("device climbing back in") << "USB" << "/dev/usb/../lp0" << true;
    QTest::newRow("/dev itself") << "USB" << "/dev/." << false;
    // Shares and folders are refused for a ".." step, with either slash as separator. The last row
    // shows that the dots must be a whole step: "v1..2" is an ordinary name.
    QTest::newRow("share climbing") << "USB" << "\\\\KASSA\\XP/../../x" << false;
    QTest::newRow("folder climbing") << "FILE" << "C:\\Kaldro\\..\\Windows" << false;
    QTest::newRow("share folder climbing") << "FILE" << "//server/prints/../../etc" << false;
    QTest::newRow("dots inside a name") << "FILE" << "C:\\Kaldro\\v1..2" << true;
}

// A device path goes to the agent normalised, as it was judged.
void TestPrintScreens::devicePathSentNormalised() {
    PrinterForm form;
    form.name = QStringLiteral("Кухня");
    form.connection = QStringLiteral("USB");
    // The spaces go, "./" drops out and "../usb" steps up to /dev and back down, which leaves
    // /dev/usb/lp0.
    form.address = QStringLiteral(" /dev/usb/./../usb/lp0 ");
    QVERIFY(form.valid());
    QCOMPARE(form.sentAddress(), QStringLiteral("/dev/usb/lp0"));
    // A share is not rewritten as a device path would be: its backslashes go out as they were
    // typed.
    form.address = QStringLiteral("\\\\KASSA\\XP-H200N");
    QCOMPARE(form.sentAddress(), QStringLiteral("\\\\KASSA\\XP-H200N"));
}

void TestPrintScreens::addressRules() {
    QFETCH(QString, connection);
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(printerAddressValid(connection, address), valid);
}

// The demo's jobs in every state: the failed count, each state's menu, retry, reprint, a
// cancel given up, the history, and the switch.
void TestPrintScreens::queueStatesAndActions() {
    StandinDesk desk;
    auto *queue = desk.put(new PrintQueueScreen(desk.pos().print(), desk.pos()));
    QTRY_VERIFY(queue->jobs());
    // A copy taken before any action. The later steps pick their jobs from it and measure the
    // growth of the queue against its size.
    const QList<PrintJob> jobs = *queue->jobs();
    QVERIFY(!desk.key("noPrintJobs"));
    QCOMPARE(desk.as<SwitchRow>("problemsOnly")->subtitle(), ru().withErrors(2));

    // a job being printed offers only the hint
    const std::optional<PrintJob> claimed = jobIn(jobs, "CLAIMED");
    QVERIFY(claimed);
    QVERIFY(desk.click(QStringLiteral("jobMenu-") + claimed->id));
    QTRY_VERIFY(desk.key("jobMenu"));
    QVERIFY(desk.key("jobAction-history"));
    // The history entry is shown but cannot be pressed; here it carries the hint. The key check
    // before it is needed because active() is false for a missing entry too.
    QVERIFY(!desk.active("jobAction-history"));
    QVERIFY(!desk.key("jobAction-retry") && !desk.key("jobAction-reprint") && !desk.key("jobAction-cancel"));
    RouteStack::of(&desk.window)->closeAll();

    // a failed job is queued again
    const std::optional<PrintJob> failed = jobIn(jobs, "FAILED");
    QVERIFY(desk.click(QStringLiteral("jobMenu-") + failed->id));
    QTRY_VERIFY(desk.key("jobAction-retry"));
    QVERIFY(desk.key("jobAction-cancel") && !desk.key("jobAction-reprint"));
    QVERIFY(desk.click("jobAction-retry"));
    QTRY_COMPARE(desk.note(), ru().jobQueuedAgain());
    // The demo starts with two failed jobs. Once the first is queued again the other one must come
    // up in its place, so the optional still holds a job when it is dereferenced.
    QTRY_COMPARE(jobIn(*queue->jobs(), "FAILED")->id == failed->id, false);
    QCOMPARE(desk.as<SwitchRow>("problemsOnly")->subtitle(), ru().withErrors(1));

    // a printed job is printed again, with its reason
    const std::optional<PrintJob> done = jobIn(jobs, "SUCCEEDED");
    QVERIFY(desk.click(QStringLiteral("jobMenu-") + done->id));
    QTRY_VERIFY(desk.key("jobAction-reprint"));
    QVERIFY(desk.click("jobAction-reprint"));
    QTRY_VERIFY(desk.key("reason"));
    desk.type("reason", QStringLiteral("Гость попросил ещё"));
    QVERIFY(desk.click("confirm"));
    QTRY_VERIFY(desk.note().startsWith(QStringLiteral("Повтор №")));
    // A reprint is a new job at the head of the list, hence one more than at the start. The retry
    // before it reused its job and added none.
    QTRY_COMPARE(queue->jobs()->size(), jobs.size() + 1);
    const PrintJob repeat = queue->jobs()->first();
    QVERIFY(repeat.reprintNo >= 1);
    // The note could be checked by its beginning alone until the reload told the reprint's number.
    // Now the whole text is rebuilt from the job and compared.
    QCOMPARE(desk.note(), ru().reprintSent(int(repeat.reprintNo), repeat.printerName));
    QVERIFY(desk.as<PrintRow>(QStringLiteral("job-") + repeat.id)->title().contains(ru().printJobDocument(repeat.document, int(repeat.reprintNo))));

    // a cancel given up at its reason sends nothing
    const std::optional<PrintJob> pending = jobIn(jobs, "PENDING");
    QVERIFY(desk.click(QStringLiteral("jobMenu-") + pending->id));
    QTRY_VERIFY(desk.key("jobAction-cancel"));
    QVERIFY(desk.click("jobAction-cancel"));
    QTRY_VERIFY(desk.key("reason"));
    QVERIFY(desk.click("back"));
    QTRY_COMPARE(desk.open(), 0);
    // The server is asked directly, because a screen that had not reloaded would show PENDING in
    // either case.
    QCOMPARE(await(desk.pos().print().printJob(pending->id)).job.status, QStringLiteral("PENDING"));

    // the history of a job that failed for good: its events with the agent's words, its text
    const std::optional<PrintJob> stillFailed = jobIn(*queue->jobs(), "FAILED");
    // Taken from the present list, not from the first copy, whose first failed job has been queued
    // again by now.
    QVERIFY(stillFailed);
    QVERIFY(desk.click(QStringLiteral("job-") + stillFailed->id));
    QTRY_VERIFY(desk.key("historyPayload"));
    // Event labels are keyed by status and attempt, so the job's attempt count leads to its final
    // failure. That line must end with the same cashier's text that printerErrorText() gives for
    // the job's error.
    const QString lastEvent = QStringLiteral("event-FAILED-") + QString::number(stillFailed->attempts);
    QVERIFY(desk.as<QLabel>(lastEvent)->text().endsWith(printerErrorText(*stillFailed->lastError, ru())));
    QVERIFY(desk.as<QLabel>("historyPayload")->text().startsWith(QStringLiteral("ЗАКАЗ №")));
    QVERIFY(desk.click("historyClose"));
    QTRY_COMPARE(desk.open(), 0);
}

// The queue asks again every 10 s of the till's timers, with no one touching it.
void TestPrintScreens::queueReloadsOnItsTimer() {
    BranchTill till;
    till.signIn();
    till.core.on("GET", BranchTill::at("/print-jobs"), items({job("j1", "PENDING")}));
    Screen screen;
    auto *queue = screen.put(new PrintQueueScreen(till.controller->print(), *till.controller));
    QTimer *timer = queue->findChild<QTimer *>();
    QVERIFY(timer && timer->isActive());
    // The interval is compared with ten seconds as the till's timers convert them, not with 10000
    // ms, because this till runs its timers at another pace.
    QCOMPARE(qint64(timer->interval()), qint64(till.timers.real(std::chrono::seconds(10)).count()));
    // The load on opening and at least two ticks. Seeing three requests rules out a timer that
    // fires just once.
    QTRY_VERIFY(till.core.requestsTo("GET", BranchTill::at("/print-jobs")).size() >= 3);
    QVERIFY(!queue->problemsOnly());
}

// The switch asks for the unprinted jobs at once; the whole queue, asked before it went on and
// answered after the switch's own load, does not replace what the switch asked for.
void TestPrintScreens::lateAnswerOfTheOtherSwitch() {
    BranchTill till(1);  // the queue's own tick stays 10 s away
    till.signIn();
    // The two kinds of request are told apart by the status filter: the filtered one is answered
    // at once with j2, the whole queue 300 ms later with j1. That delay makes the older answer
    // arrive last.
    till.core.onHandler("GET", BranchTill::at("/print-jobs"), [](const RecordedRequest &request) {
        if (request.query().hasQueryItem(QStringLiteral("status"))) return items({job("j2", "FAILED")});
        FakeResponse slow = items({job("j1", "SUCCEEDED")});
        slow.headDelayMs = 300;
        return slow;
    });
    Screen screen;
    auto *queue = screen.put(new PrintQueueScreen(till.controller->print(), *till.controller));
    QCoro::Task<void> whole = queue->load();
    QVERIFY(screen.click("problemsOnly"));
    QVERIFY(queue->problemsOnly());
    // The page's own load on opening, the explicit one above and the switch's. The last must name
    // the three unprinted states; it is read fully decoded because the commas may be escaped on
    // the wire.
    QTRY_COMPARE(till.core.requestsTo("GET", BranchTill::at("/print-jobs")).size(), 3);
    QCOMPARE(till.core.requestsTo("GET", BranchTill::at("/print-jobs")).last().query().queryItemValue("status", QUrl::FullyDecoded),
             QStringLiteral("PENDING,CLAIMED,FAILED"));
    // Waiting for the older load to end makes sure its late answer has come in before the list is
    // checked. Had it been taken, the queue would hold j1.
    await(std::move(whole));
    QTRY_VERIFY(queue->jobs());
    QCOMPARE(queue->jobs()->size(), 1);
    QCOMPARE(queue->jobs()->first().id, QStringLiteral("j2"));
}

// The most the till asks for: tiles only for what is in view, each with its key; a reload
// keeps the tiles of the jobs it still has and gives them the new state; scrolling down makes
// the tiles that come into view, and a tap on one still opens its history.
void TestPrintScreens::longQueueMakesRowsInView() {
    BranchTill till(1);
    till.signIn();
    // Scripts 200 jobs, j0 to j199, with order numbers from 100. Called again, it gives the next
    // load the same jobs with a new status for j0, which tells a refreshed tile from a rebuilt
    // one.
    const auto answer = [&](const char *firstStatus) {
        QJsonArray jobs;
        for (int i = 0; i < 200; ++i)
            jobs.append(job(qPrintable(QStringLiteral("j%1").arg(i)), i == 0 ? firstStatus : "PENDING", 100 + i));
        till.core.on("GET", BranchTill::at("/print-jobs"), items(jobs));
    };
    answer("PENDING");
    Screen screen;
    auto *queue = screen.put(new PrintQueueScreen(till.controller->print(), *till.controller));
    QTRY_VERIFY(queue->jobs());
    auto *list = queue->findChild<JobList *>(QStringLiteral("printJobs"));
    QVERIFY(list);
    QCOMPARE(list->count(), 200);
    QTRY_VERIFY(screen.key("job-j0"));
    QVERIFY(screen.key("jobMenu-j0"));
    // count() tells the jobs in the list, madeCount() the tiles built so far. The bounds below are
    // loose because the exact number depends on row height and on the window's 800 pixels.
    const int made = list->madeCount();
    QVERIFY2(made > 3 && made < 60, qPrintable(QString::number(made)));
    QVERIFY(!screen.key("job-j199"));

    JobTile *first = list->tile(QStringLiteral("j0"));
    answer("FAILED");
    await(queue->load());
    // The same pointer means that the tile was kept and given the new job, not deleted and made
    // again; the unchanged madeCount() below says so for the list as a whole.
    QCOMPARE(list->tile(QStringLiteral("j0")), first);
    QCOMPARE(first->job().status, QStringLiteral("FAILED"));
    QCOMPARE(list->madeCount(), made);

    QScrollBar *bar = queue->findChild<QScrollArea *>()->verticalScrollBar();
    // The bar jumps to the end in one step, so the middle of the list is never shown. tile() gives
    // null for j100 because no tile was made for it.
    bar->setValue(bar->maximum());
    QTRY_VERIFY(screen.key("job-j199"));
    QVERIFY(list->madeCount() > made);
    QVERIFY(!list->tile(QStringLiteral("j100")));  // passed over, never in view
    QVERIFY(screen.click("job-j199"));
    QTRY_VERIFY(screen.key("printHistory"));
}

// The block of an order: its jobs without the order's title, a failed load shown even after a
// good one, an order with nothing printed.
void TestPrintScreens::orderBlock() {
    BranchTill till;
    till.signIn();
    const QByteArray path = BranchTill::at("/orders/o1/print-jobs");
    QJsonObject printed = job("j1", "SUCCEEDED", 12);
    printed.insert("printerName", "<b>Кухня</b>");  // an agent's or the server's text is never markup
    // The three answers registered for this path are served in turn: a job to the first load, an
    // error to the reload, and an empty list to the refresh button.
    till.core.on("GET", path, items({printed}));
    till.core.on("GET", path, failed(500, "INTERNAL"));
    till.core.on("GET", path, items({}));
    Screen screen;
    auto *block = screen.put(new OrderPrintJobs(till.controller->print(), QStringLiteral("o1")));
    QTRY_VERIFY(block->state().jobs);
    auto *row = screen.as<PrintRow>("job-j1");
    QVERIFY(row && row->isVisible());
    // The job carries order number 12, yet the title has just the document and the printer: the
    // block already belongs to one order.
    QCOMPARE(row->title(), ru().printJobDocument("KITCHEN", 0) + QStringLiteral(" · <b>Кухня</b>"));
    QCOMPARE(row->findChild<QLabel *>("rowTitle")->textFormat(), Qt::PlainText);

    await(block->reload());
    QVERIFY(block->state().error);
    QVERIFY(screen.key("printStatusUnavailable"));
    // After a failed load the old row is hidden but not deleted, so what it said is not taken for
    // the present state. The failure is told inside the block, and no note is raised.
    QVERIFY(!row->isVisible());
    QCOMPARE(screen.note(), QString());

    QVERIFY(screen.click("refreshPrintJobs"));
    // A good answer clears the error even when it is empty; "nothing printed" and "status
    // unavailable" must not show together.
    QTRY_VERIFY(!block->state().error);
    QVERIFY(screen.key("nothingPrinted"));
    QVERIFY(!screen.key("printStatusUnavailable"));
}

// The demo's printers and agents as rows, and a new agent paired: a blank name asks for
// nothing, a named one gets its code once and is then listed as waiting for it.
void TestPrintScreens::printersAndPairing() {
    StandinDesk desk;
    auto *page = desk.put(new PrintersScreen(desk.pos().print(), desk.pos()));
    QTRY_VERIFY(page->printers());
    auto *receipt = desk.as<PrintRow>("printer-pr-abay-receipt");
    QVERIFY(receipt);
    QVERIFY(receipt->subtitle().startsWith(ru().printerStatus("PAPER_OUT") + QStringLiteral(": ") + ru().printerError("PAPER_OUT")));
    QVERIFY(desk.as<PrintRow>("printer-pr-abay-bar")->title().endsWith(ru().printerOff()));
    // Remembered so that the two pairings can be measured: the blank name must leave this count as
    // it is, the named one must raise it by one.
    const qsizetype agents = page->agents().size();
    bool waiting = false;
    for (const PrintAgentInfo &a : page->agents())
        if (desk.as<PrintRow>(QStringLiteral("agent-") + a.id)->subtitle() == ru().printAgentState(true, false, false))
            waiting = true;
    QVERIFY(waiting);

    QVERIFY(desk.click("addAgent"));
    QTRY_VERIFY(desk.key("agentName"));
    QCOMPARE(desk.as<QLineEdit>("agentName")->text(), ru().defaultAgentName());
    desk.type("agentName", QStringLiteral("   "));
    QVERIFY(desk.click("getCode"));
    QTRY_COMPARE(desk.open(), 0);
    // Loaded by hand, because after a blank name the page has no reason to ask again, and an agent
    // made by mistake would go unseen.
    await(page->load());
    QCOMPARE(page->agents().size(), agents);

    QVERIFY(desk.click("addAgent"));
    QTRY_VERIFY(desk.key("agentName"));
    desk.type("agentName", QStringLiteral(" Бар "));
    QVERIFY(desk.click("getCode"));
    QTRY_VERIFY(desk.key("pairingCode"));
    const QString code = desk.as<QLabel>("pairingCode")->text();
    // The dialog shows the code grouped as pairingCodes() expects, with four characters before the
    // hyphen.
    QCOMPARE(code.indexOf(u'-'), 4);
    QVERIFY(desk.click("pairDone"));
    QTRY_COMPARE(page->agents().size(), agents + 1);
    // The spaces typed around the name are gone, and the new agent stands last in the list. It
    // stays unpaired because no agent has used the code.
    QCOMPARE(page->agents().last().name, QStringLiteral("Бар"));
    QVERIFY(!page->agents().last().paired);
}

// A printer changed elsewhere after the page loaded: the save is refused, the note says so,
// and the page keeps what it showed.
void TestPrintScreens::versionConflictOnUpdate() {
    StandinDesk desk;
    auto *page = desk.put(new PrintersScreen(desk.pos().print(), desk.pos()));
    QTRY_VERIFY(page->printers());
    const PrinterInfo seen = page->printers()->first();
    // Changed through the service and not through the page, so the server's version moves on by
    // one while the page still holds the old one.
    await(desk.pos().print().updatePrinter(seen, {{QStringLiteral("copies"), 2}}));

    QVERIFY(desk.click(QStringLiteral("printer-") + seen.id));
    QTRY_VERIFY(desk.key("printerName"));
    desk.type("printerName", QStringLiteral("Кухня 2"));
    QVERIFY(desk.click("savePrinter"));
    QTRY_VERIFY(!desk.note().isEmpty());
    // The refused save closes the dialog all the same and leaves the page unread: it still shows
    // the old version, which the next line checks.
    QCOMPARE(desk.open(), 0);
    QCOMPARE(page->printers()->first().version, seen.version);
    const QList<PrinterInfo> now = await(desk.pos().print().printers());
    QCOMPARE(now.first().name, seen.name);
    // One step up, from the change made behind the page's back. The refused save altered neither
    // the name nor the version.
    QCOMPARE(now.first().version, seen.version + 1);

    // with the page read again the same change goes through
    await(page->load());
    QVERIFY(desk.click(QStringLiteral("printer-") + seen.id));
    QTRY_VERIFY(desk.key("printerName"));
    desk.type("printerName", QStringLiteral("Кухня 2"));
    QVERIFY(desk.click("savePrinter"));
    QTRY_COMPARE(page->printers()->first().name, QStringLiteral("Кухня 2"));
}

void TestPrintScreens::printerDialogSends_data() {
    QTest::addColumn<bool>("changing");
    QTest::addColumn<QString>("pick");  // the agent entry chosen, or nothing
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("new, any agent") << false << QString() << "10.0.0.9:9100"
                                    << QByteArray(R"({"restaurantId":"r-1","name":"Кухня","purpose":"KITCHEN","connection":"NETWORK","address":"10.0.0.9:9100","paperWidth":48,"copies":1})");
    // The spaces round the address are trimmed before it is sent. A new printer bound to an agent
    // has the agentDeviceId key, while the row above, for any agent, leaves it out.
    QTest::newRow("new, an agent") << false << "pickAgent-a-on" << " 10.0.0.9:9100 "
                                   << QByteArray(R"({"restaurantId":"r-1","name":"Кухня","purpose":"KITCHEN","connection":"NETWORK","address":"10.0.0.9:9100","paperWidth":48,"copies":1,"agentDeviceId":"a-on"})");
    // the width, copies and switched-off agent it came with are kept untouched
    QTest::newRow("changed, untouched") << true << QString() << QString()
                                        << QByteArray(R"({"name":"Бар","purpose":"KITCHEN","connection":"NETWORK","address":"10.0.0.5:9100","paperWidth":56,"copies":7,"agentDeviceId":"a-off","active":true})");
    // On a change, "any agent" has to be sent as an explicit null to release the old one; leaving
    // the key out is the form for a new printer.
    QTest::newRow("changed to any agent") << true << "pickAgent-any" << QString()
                                          << QByteArray(R"({"name":"Бар","purpose":"KITCHEN","connection":"NETWORK","address":"10.0.0.5:9100","paperWidth":56,"copies":7,"agentDeviceId":null,"active":true})");
}

// What the dialog sends, read off the wire; an address its connection refuses cannot be saved.
void TestPrintScreens::printerDialogSends() {
    QFETCH(bool, changing);
    QFETCH(QString, pick);
    QFETCH(QString, address);
    QFETCH(QByteArray, sent);
    BranchTill till;
    // This sign-in names device.manage, the right that withoutDeviceRights() does without; the add
    // button and the printer dialog depend on it.
    till.PosTill::signedIn(QJsonObject{{"categories", QJsonArray{}}}, {QStringLiteral("order.create"), QStringLiteral("device.manage")});
    till.core.on("GET", BranchTill::at("/printers"), items({printer("a-off", 56)}));
    till.core.on("GET", BranchTill::at("/print-agents"), items({agent("a-off", false), agent("a-on", true)}));
    till.core.on("POST", BranchTill::at("/printers"), FakeResponse::json(printer("a-on", 48), 201));
    till.core.on("PATCH", BranchTill::at("/printers/p1"), FakeResponse::json(printer("a-on", 48)));
    Screen screen;
    auto *page = screen.put(new PrintersScreen(till.controller->print(), *till.controller));
    QTRY_VERIFY(page->printers());

    QVERIFY(screen.click(changing ? "printer-p1" : "addPrinter"));
    QTRY_VERIFY(screen.key("printerAddress"));
    // The agent select has no value for the switched-off a-off, although the printer is still
    // bound to it. The body sent must carry a-off all the same when nobody touches the field.
    if (changing) {
        QCOMPARE(screen.as<kaldro::KaldroSelectButton>("paperWidth")->value(), QStringLiteral("56"));
        QCOMPARE(screen.as<kaldro::KaldroSelectButton>("printerAgent")->value(), QString());
    }
    // A new form has no address yet and cannot be saved, while a loaded printer is valid from the
    // start. Nothing here types a name: the "Кухня" in the expected bodies is the dialog's own.
    QCOMPARE(screen.active("savePrinter"), changing);
    // An address without a port breaks the NETWORK rule, so the save button must switch off,
    // whichever way the dialog was opened.
    screen.type("printerAddress", QStringLiteral("10.0.0.9"));
    QVERIFY(!screen.active("savePrinter"));
    screen.type("printerAddress", address.isEmpty() ? QStringLiteral("10.0.0.5:9100") : address);
    if (!pick.isEmpty()) {
        // The old value is kept so that the wait below can tell when the choice has landed. For
        // "any agent" too the value must change, so that entry cannot share the empty value of a
        // switched-off agent.
        const QString before = screen.as<kaldro::KaldroSelectButton>("printerAgent")->value();
        QVERIFY(screen.click("printerAgent"));
        QTRY_VERIFY(screen.key(pick));
        QVERIFY(screen.click(pick));
        QTRY_VERIFY(screen.key("printerAgent") &&
                    screen.as<kaldro::KaldroSelectButton>("printerAgent")->value() != before);
    }
    QTRY_VERIFY(screen.active("savePrinter"));
    QVERIFY(screen.click("savePrinter"));
    const QByteArray method = changing ? "PATCH" : "POST";
    const QByteArray path = BranchTill::at(changing ? "/printers/p1" : "/printers");
    QTRY_COMPARE(till.core.requestsTo(method, path).size(), 1);
    QCOMPARE(till.core.requestsTo(method, path)[0].body, sent);
    // The version from the loaded printer, 4, goes back in quotes as an entity tag. This is what
    // lets the server refuse a save made from an outdated page.
    if (changing) QCOMPARE(till.core.requestsTo(method, path)[0].header("If-Match"), QByteArray("\"4\""));
    // saved: the page reads both lists again
    QTRY_COMPARE(till.core.requestsTo("GET", BranchTill::at("/print-agents")).size(), 2);
}

void TestPrintScreens::withoutDeviceRights() {
    BranchTill till;
    till.signIn();
    till.core.on("GET", BranchTill::at("/printers"), items({printer("a-on", 48)}));
    till.core.on("GET", BranchTill::at("/print-agents"), items({agent("a-on", true)}));
    Screen screen;
    auto *page = screen.put(new PrintersScreen(till.controller->print(), *till.controller));
    QTRY_VERIFY(page->printers());
    QVERIFY(screen.key("printer-p1"));
    QVERIFY(!screen.key("addPrinter"));
    QVERIFY(!screen.key("addAgent"));
    // The row is on the page, as checked above, so this says that it cannot be pressed, not that
    // it is missing.
    QVERIFY(!screen.active("printer-p1"));
    QTest::mouseClick(screen.key("printer-p1"), Qt::LeftButton);
    // Gives a dialog the chance to open before the count is taken; without it the check could pass
    // too early.
    QCoreApplication::processEvents();
    QCOMPARE(screen.open(), 0);
}

// Widgets need a full QApplication, so the variant without a GUI would not do here.
QTEST_MAIN(TestPrintScreens)
#include "test_print_screens.moc"
