// The cash dialogs on a till signed in at the stand-in: the cash in/out rules in their order,
// a post repeated after a lost answer (as it was, and with the amount retyped) and an approval,
// the photo's size and kind, the drawer's answer, a courier's cash taken in, a supplier paid and
// the payment dialog's payroll road, counted by what the server did.

#include "tests/support/await.h"
#include "tests/support/branch_till.h"
#include "tests/support/memory_store.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "till/api/uuid.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/payments/payment_dialog.h"
#include "till/ui/till_desk/cash_dialogs.h"
#include "till/ui/till_desk/cash_operation_dialog.h"
#include "till/ui/till_desk/cash_photo.h"
#include "till/ui/till_desk/cash_pickers.h"
#include "till/ui/till_desk/courier_cash_screen.h"
#include "till/ui/till_desk/drawer_dialog.h"
#include "till/ui/till_desk/supplier_payment_dialog.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tolvu;
using namespace tolvu::test;
using kaldro::findByKeyIn;
using kaldro::KaldroButton;
using kaldro::KaldroNoteBar;
using kaldro::RouteStack;
using tolvu::standin::StandinServer;

namespace {

// Expected notes are read from the Russian string table, not written out, so rewording a text
// there does not break the comparisons below.
const Strings &ru() { return stringsFor(u"ru"); }

// The length is given because the data holds NUL bytes: without it QByteArray would stop at the
// first one and keep 8 bytes of the 16.
const QByteArray kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Cashier 2222 at a till bound to the demo branch, the till opened with 20 000 ₸, and a window
// over which the dialogs open.
struct Till {
    // The steps depend on each other: the server listens before the parts are built on it, the
    // till is bound before the PIN is entered, and the cash session opens only after a branch is
    // there. Failures end the program with qFatal, since a QVERIFY in a constructor would only
    // leave the constructor and let the test run on. The sign-in result itself is not looked at;
    // the restaurant() check below it catches a failed one.
    Till() {
        if (!server.start()) qFatal("the stand-in cannot listen");
        parts = std::make_unique<StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()), secrets);
        if (!bindDemoTill(pos(), QStringLiteral("Касса у окна"))) qFatal("the till is not bound");
        await(pos().session().pinSignIn(StandinServer::demo().staff[1].pin));
        if (!pos().restaurant()) qFatal("the branch did not open");
        // Money counts tiyn, so 2000000 is 20 000,00 ₸. Tests that empty or overdraw the drawer
        // rely on this sum, so changing it changes their arithmetic.
        await(pos().till().openTill(uuidV7(), Money(2000000)));
        testTheme(&window);
        window.resize(1280, 860);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) qFatal("the window is not shown");
        // The lambda reads photoPath when the chooser is called, so a test may set the path after
        // the Till is built. It is not a coroutine itself: it passes the path by value to
        // chosen(), whose frame owns the copy for as long as the task lives.
        setCashPhotoChooser([this](QWidget *) -> QCoro::Task<std::optional<QString>> { return chosen(photoPath); });
    }
    // The chooser goes first because it captures this. Dialogs are then closed and their deferred
    // deletes carried out at once, while the controller they were opened with still exists; the
    // members are destroyed only after this body ends.
    ~Till() {
        setCashPhotoChooser({});
        RouteStack::of(&window)->closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QCoro::Task<std::optional<QString>> chosen(std::optional<QString> path) { co_return path; }

    // The till program ends and starts again on the same stores; cashier 2222 signs in again.
    void restart() {
        // Teardown runs from the outside in: dialogs, their pending deletes, the dialog's task,
        // then the controller they all point to. The server, the settings file and the secrets are
        // left alone, and they are what the new parts start from.
        RouteStack::of(&window)->closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cash.reset();
        parts.reset();
        parts = std::make_unique<StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()), secrets);
        // Neither the binding nor openTill is repeated here. The new controller has to find both
        // again from the kept stores and the server, and the check below stops the run if the cash
        // session was not recovered.
        await(pos().session().pinSignIn(StandinServer::demo().staff[1].pin));
        if (!pos().till().tillSessionId()) qFatal("the till session is not read again");
    }

    PosController &pos() const { return *parts->controller; }
    QWidget *top() const { return RouteStack::of(&window)->top(); }
    int openCount() const { return RouteStack::of(&window)->openCount(); }
    // Looks only inside the topmost route, so a widget of a dialog covered by another one is not
    // found, and null comes back when no route is open.
    QWidget *key(const QString &name) const { return top() ? findByKeyIn(top(), name) : nullptr; }
    // Visibility is judged relative to the top route, so a hidden page inside a dialog counts as
    // not shown even though its widgets exist.
    bool shows(const QString &name) const {
        QWidget *w = key(name);
        return w && w->isVisibleTo(top());
    }
    // The text replaces what the field held, in one step and without key presses, so an empty
    // string clears it. The wait lets a field appear after a page change. A failed wait leaves
    // this helper only; the calling test goes on with the failure recorded.
    void type(const QString &name, const QString &text) {
        QTRY_VERIFY2(key(name), qPrintable(name));
        QWidget *w = key(name);
        if (auto *line = qobject_cast<QLineEdit *>(w)) line->setText(text);
        if (auto *lines = qobject_cast<QPlainTextEdit *>(w)) lines->setPlainText(text);
    }
    // once laid out and, for a pressable, ready for a tap
    void click(const QString &name) {
        // The widget is looked up again at every use instead of being kept, as the dialog may
        // rebuild it while the wait runs. A size is demanded because the click is aimed at the
        // widget's centre, which means nothing before layout.
        QTRY_VERIFY2(key(name) && key(name)->isVisibleTo(top()) && !key(name)->size().isEmpty(), qPrintable(name));
        if (auto *pressable = qobject_cast<kaldro::KaldroPressable *>(key(name))) QTRY_VERIFY(pressable->isActive());
        QTest::mouseClick(key(name), Qt::LeftButton);
    }
    // Empty text stands for no bar, a hidden bar and a bar without a note alike, so tests can wait
    // for any note with a plain isEmpty() check.
    QString note() const {
        KaldroNoteBar *bar = KaldroNoteBar::of(&window);
        return bar && bar->isShowing() && bar->note() ? bar->note()->text : QString();
    }
    // Called between two attempts, so that a wait for the second note is not satisfied by the one
    // left from the first.
    void clearNote() {
        if (KaldroNoteBar *bar = KaldroNoteBar::of(&window)) bar->hideNote();
    }
    // Searches below the top route. While an approval or a picker lies over the dialog this gives
    // null, so a test that must watch the dialog meanwhile keeps its own QPointer.
    template <typename Dialog>
    Dialog *dialog() const {
        return top() ? top()->findChild<Dialog *>() : nullptr;
    }
    // Operations the server did on requests to the path's end, not counting replays of kept ones.
    int done(const QString &pathEnd) const {
        // A log line is read as method, path, then " -> " and the status, and any status from 200
        // to 209 counts. Matching the end of the path keeps neighbours apart: "/cash-operations"
        // does not count "/cash-operations/approval-requests" or "/cash-operation-photos".
        int n = 0;
        for (const QString &line : server.requestLog())
            if (line.startsWith(u"POST ") && line.section(u' ', 1, 1).endsWith(pathEnd) && line.contains(u" -> 20") &&
                !line.contains(u"(replayed)"))
                ++n;
        return n;
    }

    // The cash dialog open with its types loaded and the type chosen.
    void openCash(const QString &typeId, const QString &direction = QStringLiteral("OUT")) {
        // The task is stored in the fixture so that the dialog's coroutine outlives this call and
        // a test can await its result later. Opening a second dialog replaces the stored task.
        cash.emplace(runCashInOut(&window, &pos()));
        QTRY_VERIFY(dialog<CashOperationDialog>());
        // OUT needs no click, being the direction the dialog starts with. Any other is chosen
        // before the type, since the types offered depend on it.
        if (direction != u"OUT") click(QStringLiteral("cashDirection-") + direction);
        click(QStringLiteral("cashType-") + typeId);
        QTRY_VERIFY(dialog<CashOperationDialog>()->type());
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // dialog's task, then the window with its widgets, then the controller, and at the end the
    // stores and the server that the controller works with.
    StandinServer server;
    TempSettings settings;
    // Shared and held here, not inside parts, so that restart() can hand the same secrets to the
    // next controller.
    std::shared_ptr<test::MemoryStore> secrets = std::make_shared<test::MemoryStore>();
    std::unique_ptr<StandinParts> parts;
    QWidget window;
    // Without a value the chooser answers with no file; a test that needs a photo sets the path
    // before it clicks the pick button.
    std::optional<QString> photoPath;
    std::optional<QCoro::Task<std::optional<CashOperation>>> cash;
};

// A negative size keeps the file as long as its bytes. Otherwise the file is stretched or cut to
// exactly that size, which is how a photo one byte over the limit is made cheaply. The path is
// good only while dir lives, as QTemporaryDir removes its contents when destroyed.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes, qint64 size = -1) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    if (size >= 0) file.resize(size);  // sparse: nothing of it is written
    return path;
}

}  // namespace

class TestCashDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixed for the whole run so that number formatting and parsing do not follow the machine's
    // locale. Qt Test runs this before the _data functions, which already format money for their
    // rows.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian)); }

    // every check in its order; a refused post sends nothing, an accepted one sends once
    void cashRules_data() {
        QTest::addColumn<QString>("typeId");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("refusal");  // empty: posted
        // The limit of this type is 2 000 000 tiyn, or 20 000 ₸, the same sum the till is opened
        // with. The row that posts the limit itself therefore takes out everything the drawer
        // holds.
        const QString limit = ru().typeLimit(QStringLiteral("Покупка расходников"), Money(2000000).format());
        QTest::newRow("empty amount") << "ct-collection"
                                      << ""
                                      << "" << ru().enterAmount();
        QTest::newRow("letters") << "ct-collection"
                                 << "сто"
                                 << "" << ru().enterAmount();
        QTest::newRow("zero") << "ct-collection"
                              << "0"
                              << "" << ru().enterAmount();
        QTest::newRow("negative") << "ct-collection"
                                  << "-50"
                                  << "" << ru().enterAmount();
        // A tiyn is a hundredth, so a third decimal is refused as a bad amount and not rounded to
        // 10,56 or 10,55.
        QTest::newRow("more decimals than tiyn") << "ct-collection"
                                                 << "10,555"
                                                 << "" << ru().enterAmount();
        // Twenty nines are about 10^20, above the 9.2 × 10^18 a signed 64-bit integer can hold.
        // The row expects the ordinary amount refusal, not a wrapped number going out.
        QTest::newRow("beyond the money range") << "ct-collection"
                                                << "99999999999999999999"
                                                << "" << ru().enterAmount();
        // 2 000 001 tiyn against a limit of 2 000 000. The comment is long enough, so only the
        // limit can refuse this row; the next row, one tiyn lower, must pass.
        QTest::newRow("one tiyn over the limit") << "ct-supplies"
                                                 << "20 000,01"
                                                 << "губки" << limit;
        QTest::newRow("the limit itself") << "ct-supplies"
                                          << "20 000"
                                          << "губки" << QString();
        // Amount and comment are both good here, which leaves the missing employee as the only
        // thing to refuse.
        QTest::newRow("no employee") << "ct-salary"
                                     << "100"
                                     << "аванс" << ru().chooseEmployeeError();
        // The spaces make this four characters long, yet only the two letters count. The comment
        // is measured after trimming, and the next row shows that three letters are enough.
        QTest::newRow("comment of two letters") << "ct-supplies"
                                                << "100"
                                                << " аб " << ru().commentNeededFor("Покупка расходников");
        QTest::newRow("comment of three letters") << "ct-supplies"
                                                  << "100"
                                                  << " абв " << QString();
        QTest::newRow("no photo") << "ct-receipt"
                                  << "100"
                                  << "" << ru().photoFirst();
    }
    void cashRules() {
        QFETCH(QString, typeId);
        QFETCH(QString, amount);
        QFETCH(QString, comment);
        QFETCH(QString, refusal);
        Till t;
        t.openCash(typeId);
        t.type(QStringLiteral("cashAmount"), amount);
        t.type(QStringLiteral("cashComment"), comment);
        t.click(QStringLiteral("postCashOperation"));
        if (refusal.isEmpty()) {
            QTRY_VERIFY(t.shows(QStringLiteral("cashOperationDone")));
            QCOMPARE(t.done(QStringLiteral("/cash-operations")), 1);
            return;
        }
        // The note is awaited before the requests are counted. It proves the press has been
        // handled, so the zero below means nothing was sent, not that nothing was sent yet. The
        // post button still being shown means the form stayed open for a correction.
        QTRY_COMPARE(t.note(), refusal);
        QVERIFY(t.shows(QStringLiteral("postCashOperation")));
        QCOMPARE(t.done(QStringLiteral("/cash-operations")), 0);
    }

    // the answer of the first post is lost; the repeat, as it was or with the amount retyped,
    // is the same operation: one payout, and the dialog ends with the one the server made
    void cashRetryAfterLostAnswer_data() {
        QTest::addColumn<QString>("retyped");
        QTest::newRow("as it was") << QString();
        QTest::newRow("amount retyped") << QStringLiteral("1 500");
        // The word "type" is a marker read by the test, not an amount: it switches the operation
        // type and adds the comment that type demands. An empty value leaves the form untouched.
        QTest::newRow("type changed") << QStringLiteral("type");
    }
    void cashRetryAfterLostAnswer() {
        QFETCH(QString, retyped);
        Till t;
        t.openCash(QStringLiteral("ct-collection"));
        const QPointer<CashOperationDialog> dialog = t.dialog<CashOperationDialog>();
        // Taken before the first send, to be compared after the edits. This id is what lets the
        // server recognise the repeat as the operation it has already made.
        const QString attempt = dialog->attemptId();
        t.type(QStringLiteral("cashAmount"), QStringLiteral("1 000"));
        // The server still carries out the request and only its answer is withheld, so from the
        // till's side success and failure look the same. An empty path, set further down, restores
        // normal answers.
        t.server.dropAnswers(QStringLiteral("/cash-operations"));
        t.click(QStringLiteral("postCashOperation"));
        QTRY_VERIFY(!t.note().isEmpty());
        // The note can appear before the dialog has finished its send, so both are awaited before
        // the state is read and the form is edited.
        QTRY_VERIFY(!dialog->posting());
        QVERIFY(dialog->outcomeUnknown());
        QVERIFY(!dialog->result());
        t.server.dropAnswers(QString());
        t.clearNote();
        if (retyped == u"type") {
            t.click(QStringLiteral("cashType-ct-supplies"));
            t.type(QStringLiteral("cashComment"), QStringLiteral("губки"));
        } else if (!retyped.isEmpty()) {
            t.type(QStringLiteral("cashAmount"), retyped);
        }
        // Edits must not bring a new id while the outcome is unknown. With a new one, the retyped
        // 1 500 would be a second payout on top of the 1 000 already recorded.
        QCOMPARE(dialog->attemptId(), attempt);
        t.click(QStringLiteral("postCashOperation"));
        QTRY_VERIFY(t.shows(QStringLiteral("cashOperationDone")));
        // The recorded operation wins over the form: 100000 tiyn is the first 1 000 ₸ and the type
        // is the first one chosen, also in the rows where the amount or type was changed before
        // the repeat.
        QCOMPARE(dialog->result()->amount, Money(100000));
        QCOMPARE(dialog->result()->typeName, QStringLiteral("Инкассация"));
        t.click(QStringLiteral("cashOperationOk"));
        const std::optional<CashOperation> closed = await(std::move(*t.cash));
        QVERIFY(closed.has_value());
        QCOMPARE(t.done(QStringLiteral("/cash-operations")), 1);
        // The day's list is asked for separately, so the single payout is confirmed by what is
        // stored and not only by the dialog's own result.
        const QList<CashOperation> today = await(t.pos().cash().cashOperationsToday());
        QCOMPARE(today.size(), 1);
        QCOMPARE(today.first().amount, Money(100000));
    }

    // A send whose answer was lost, the till restarted, the same operation entered again: one
    // operation on the stand-in, and the cashier is told the earlier attempt's outcome is unknown.
    void restartBetweenALostSendAndItsRepeat_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("cash in") << "cash"
                                 << "/cash-operations";
        QTest::newRow("supplier payment") << "supplier"
                                          << "/supplier-payments";
        QTest::newRow("drawer opening") << "drawer"
                                        << "/cash-drawer/open";
    }
    void restartBetweenALostSendAndItsRepeat() {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        Till t;
        // Every note is collected as it changes, because the one about the earlier attempt may be
        // replaced by a later note before a polling check would see it.
        QStringList notes;
        KaldroNoteBar *bar = KaldroNoteBar::of(&t.window);
        QVERIFY(bar);
        QObject::connect(bar, &KaldroNoteBar::noteChanged, bar, [bar, &notes] {
            if (bar->note()) notes << bar->note()->text;
        });
        // Holds the supplier or drawer task so its coroutine stays alive after the lambda returns.
        // The cash dialog's task is kept by openCash() in the fixture instead.
        std::optional<QCoro::Task<bool>> running;
        // the same operation entered, then sent
        const auto enterAndSend = [&t, &kind, &running] {
            if (kind == u"cash") {
                t.openCash(QStringLiteral("ct-change-in"), QStringLiteral("IN"));
                t.type(QStringLiteral("cashAmount"), QStringLiteral("2 500"));
                t.type(QStringLiteral("cashComment"), QStringLiteral("размен из банка"));
                t.click(QStringLiteral("postCashOperation"));
            } else if (kind == u"supplier") {
                running.emplace(runSupplierPayment(&t.window, &t.pos()));
                t.click(QStringLiteral("supplierPick"));
                t.click(QStringLiteral("supplier-sp-milk"));
                t.type(QStringLiteral("supplierAmount"), QStringLiteral("1000"));
                t.click(QStringLiteral("postSupplierPayment"));
            } else {
                running.emplace(runOpenDrawer(&t.window, &t.pos()));
                t.click(QStringLiteral("drawerReason-CHANGE"));
                t.click(QStringLiteral("drawerOpen"));
            }
        };
        t.server.dropAnswers(path);
        enterAndSend();
        QTRY_VERIFY(!t.note().isEmpty());
        // The restart must not cut the first send short: the controller has to be idle first, so
        // that what it leaves in its stores is the state after a lost answer.
        QTRY_VERIFY(!t.pos().busy());
        t.server.dropAnswers(QString());
        t.restart();
        // Notes from the first send are dropped, so the check below can be met only by one shown
        // after the restart.
        notes.clear();
        enterAndSend();
        if (kind == u"cash") {
            QTRY_VERIFY(t.shows(QStringLiteral("cashOperationDone")));
            // 2 500 ₸ as 250000 tiyn.
            QCOMPARE(t.dialog<CashOperationDialog>()->result()->amount, Money(250000));
        } else if (kind == u"supplier") {
            QTRY_VERIFY(t.dialog<SupplierPaymentDialog>() && t.dialog<SupplierPaymentDialog>()->result());
        } else {
            QCOMPARE(await(std::move(*running)), true);
        }
        QVERIFY2(notes.contains(ru().earlierAttemptUnknown()), qPrintable(notes.join(u'|')));
        QCOMPARE(t.done(path), 1);
        // Opening the drawer moves no money, so the ledger is checked only for the two kinds that
        // do. One entry there means the repeat was matched to the first send although the
        // controller that sent it is gone.
        if (kind != u"drawer") QCOMPARE(t.server.ledger().value(u"cashOperations").toArray().size(), 1);
    }

    // a refused post is definite: the next edit is a new operation
    void cashRefusalEndsAttempt() {
        Till t;
        t.openCash(QStringLiteral("ct-collection"));
        const QPointer<CashOperationDialog> dialog = t.dialog<CashOperationDialog>();
        t.type(QStringLiteral("cashAmount"), QStringLiteral("3 000"));
        // more than the drawer holds after a first withdrawal: the server refuses the second
        CashArea::CashOperationDraft first;
        // Made straight through the cash area with its own id, behind the open dialog's back. It
        // leaves 20 000 - 19 000 = 1 000 ₸, so the 3 000 typed in the dialog is within its own
        // checks but more than the drawer holds.
        first.attempt = uuidV7();
        first.typeId = QStringLiteral("ct-collection");
        first.amount = Money(1900000);
        await(t.pos().cash().createCashOperation(first));
        t.click(QStringLiteral("postCashOperation"));
        QTRY_VERIFY(!t.note().isEmpty());
        QTRY_VERIFY(!dialog->posting());
        // A refusal is a known outcome, unlike a lost answer: nothing was recorded, so there is no
        // earlier operation to be matched with.
        QVERIFY(!dialog->outcomeUnknown());
        const QString attempt = dialog->attemptId();
        t.click(QStringLiteral("cashDirection-IN"));
        // The opposite of the lost answer tests, where an edit keeps the id. Keeping it here would
        // tie a different operation to one already refused.
        QVERIFY(dialog->attemptId() != attempt);
    }

    // a type that asks for approval: the refused post opens the approval, whose remote request
    // carries the trimmed comment as its reason; nothing is recorded meanwhile
    void cashApproval() {
        Till t;
        t.openCash(QStringLiteral("ct-salary"));
        const QPointer<CashOperationDialog> dialog = t.dialog<CashOperationDialog>();
        t.type(QStringLiteral("cashAmount"), QStringLiteral("2 000"));
        t.type(QStringLiteral("cashComment"), QStringLiteral("  аванс за март "));
        t.click(QStringLiteral("cashEmployee"));
        t.click(QStringLiteral("employee-u-cashier2"));
        // The label changes once the picker has handed over its choice, so waiting for it ensures
        // that the employee is set and the form is on top before the post.
        QTRY_COMPARE(qobject_cast<KaldroButton *>(t.key(QStringLiteral("cashEmployee")))->label(),
                     ru().employeeIs(QStringLiteral("Мадина Ержанова")));
        t.click(QStringLiteral("postCashOperation"));
        QTRY_VERIFY(t.key(QStringLiteral("approvalDialog")));
        t.click(QStringLiteral("approvalAsk"));
        QTRY_COMPARE(t.done(QStringLiteral("/cash-operations/approval-requests")), 1);
        QCOMPARE(t.done(QStringLiteral("/cash-operations")), 0);
        // Closes the approval but leaves the form beneath it. The pointer comparison then shows it
        // is the same dialog, still without a result and ready to post, not a freshly opened one.
        RouteStack::of(&t.window)->closeAbove(dialog);
        QTRY_COMPARE(t.dialog<CashOperationDialog>(), dialog.data());
        QVERIFY(!dialog->result());
        QVERIFY(t.shows(QStringLiteral("postCashOperation")));
    }

    // a mandatory photo goes up first, once, and the operation carries it
    void cashPhotoFirst() {
        Till t;
        QTemporaryDir dir;
        // The capital extension also checks that the kind of photo is recognised whatever the case
        // of the file name.
        t.photoPath = writeFile(dir, QStringLiteral("receipt.PNG"), kPng);
        t.openCash(QStringLiteral("ct-receipt"));
        t.type(QStringLiteral("cashAmount"), QStringLiteral("700"));
        t.click(QStringLiteral("pickCashPhoto"));
        QTRY_COMPARE(qobject_cast<QLabel *>(t.key(QStringLiteral("cashPhotoFirstHint")))->text(), ru().photoChosen());
        t.click(QStringLiteral("postCashOperation"));
        QTRY_VERIFY(t.shows(QStringLiteral("cashOperationDone")));
        // One upload is counted apart from the operation, and the photo count in the result shows
        // that the operation was linked to it.
        QCOMPARE(t.done(QStringLiteral("/cash-operation-photos")), 1);
        QCOMPARE(t.dialog<CashOperationDialog>()->result()->photoCount, 1);
    }

    void photoRead_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("contentType");  // empty: refused
        QTest::addColumn<QString>("refusal");
        QTest::newRow("png in capitals") << "A.PNG" << kPng << qint64(-1) << QByteArray("image/png") << QString();
        // For gif and bmp the expected content type is image/jpeg, while the byte count must still
        // equal the file's.
        QTest::newRow("gif") << "a.gif" << QByteArray("GIF89a....") << qint64(-1) << QByteArray("image/jpeg")
                             << QString();
        QTest::newRow("bmp") << "a.bmp" << QByteArray("BM......") << qint64(-1) << QByteArray("image/jpeg")
                             << QString();
        QTest::newRow("webp") << "a.webp" << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << qint64(-1)
                              << QByteArray("image/webp") << QString();
        // the bytes are not inspected: the server judges them
        QTest::newRow("text named jpg") << "a.jpg" << QByteArray("not a picture") << qint64(-1)
                                        << QByteArray("image/jpeg") << QString();
        // The limit is inclusive: a file of exactly kCashPhotoMaxBytes is read, and the next row,
        // one byte longer, is refused.
        QTest::newRow("exactly 20 MB") << "big.png" << kPng << kCashPhotoMaxBytes << QByteArray("image/png")
                                       << QString();
        QTest::newRow("one byte over 20 MB")
            << "big.png" << kPng << kCashPhotoMaxBytes + 1 << QByteArray() << ru().photoTooBig();
    }
    void photoRead() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const CashPhotoRead read = readCashPhoto(writeFile(dir, name, bytes, size));
        // A read gives either a photo or a refusal. The expected content type doubles as the flag
        // for which of the two a row wants.
        QCOMPARE(read.photo.has_value(), !contentType.isEmpty());
        QCOMPARE(read.refusal.value_or(QString()), refusal);
        if (read.photo) {
            QCOMPARE(read.photo->contentType, contentType);
            // For a stretched file the whole length must be read, padding included, so the row's
            // size is compared and not that of the few bytes written.
            QCOMPARE(read.photo->bytes.size(), size >= 0 ? size : bytes.size());
        }
    }

    // a refused photo is told and nothing goes up
    void photoRefusedInDialog() {
        Till t;
        QTemporaryDir dir;
        t.photoPath = writeFile(dir, QStringLiteral("big.jpg"), kPng, kCashPhotoMaxBytes + 1);
        t.openCash(QStringLiteral("ct-receipt"));
        t.click(QStringLiteral("pickCashPhoto"));
        QTRY_COMPARE(t.note(), ru().photoTooBig());
        // The hint still asks for a photo, which shows that the oversized file was not kept as the
        // chosen one.
        QCOMPARE(qobject_cast<QLabel *>(t.key(QStringLiteral("cashPhotoFirstHint")))->text(), ru().photoFirstHint());
    }

    // the demo branch's receipt printer holds the drawer: the stand-in tells it to open (the note
    // for a branch without one is checked against a scripted server below)
    void drawerAtTheDemoBranch() {
        Till t;
        std::optional<QCoro::Task<bool>> opened(runOpenDrawer(&t.window, &t.pos()));
        QTRY_VERIFY(t.dialog<DrawerDialog>());
        // The button's state follows the reason: inactive with none chosen, inactive for OTHER
        // while the details have fewer than three letters after trimming (" аб " has two), and
        // active for CHANGE, which needs no details.
        QVERIFY(!qobject_cast<KaldroButton *>(t.key(QStringLiteral("drawerOpen")))->isActive());
        t.click(QStringLiteral("drawerReason-OTHER"));
        t.type(QStringLiteral("drawerDetails"), QStringLiteral(" аб "));
        QVERIFY(!qobject_cast<KaldroButton *>(t.key(QStringLiteral("drawerOpen")))->isActive());
        t.click(QStringLiteral("drawerReason-CHANGE"));
        QTRY_VERIFY(qobject_cast<KaldroButton *>(t.key(QStringLiteral("drawerOpen")))->isActive());
        t.click(QStringLiteral("drawerOpen"));
        // The dialog closes by itself once the server has answered, so no further click is needed
        // for the task to finish.
        QCOMPARE(await(std::move(*opened)), true);
        QTRY_COMPARE(t.note(), ru().drawerOpened());
        QCOMPARE(t.done(QStringLiteral("/cash-drawer/open")), 1);
    }

    // the drawer's note follows the printers the server told: none is never "opened"
    void drawerNote_data() {
        QTest::addColumn<QJsonArray>("printers");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a printer") << QJsonArray{"Касса"} << ru().drawerOpened() << true;
        QTest::newRow("no printer") << QJsonArray{} << ru().drawerNoPrinter() << false;
    }
    void drawerNote() {
        QFETCH(QJsonArray, printers);
        QFETCH(QString, note);
        QFETCH(bool, opened);
        // A scripted server is used here because the printer list in the answer has to be chosen
        // row by row, including an empty one.
        BranchTill till;
        till.signIn();
        till.core.on("POST", at("/restaurants/r-1/cash-drawer/open"),
                     FakeResponse::json(QJsonObject{{"printers", printers}}));
        QWidget window;
        testTheme(&window);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::optional<QCoro::Task<bool>> run(runOpenDrawer(&window, till.controller.get()));
        QTRY_VERIFY(window.findChild<DrawerDialog *>());
        window.findChild<DrawerDialog *>()->choose(QStringLiteral("CASH_CHECK"));
        // The dialog is driven by its methods, not by clicks. Its own task is let go, as the
        // outcome is read from runOpenDrawer's result just below.
        fireAndForget(window.findChild<DrawerDialog *>()->open());
        QCOMPARE(await(std::move(*run)), opened);
        KaldroNoteBar *bar = KaldroNoteBar::of(&window);
        QTRY_VERIFY(bar && bar->isShowing() && bar->note());
        QCOMPARE(bar->note()->text, note);
        const QJsonObject sent = till.core.requestsTo("POST", at("/restaurants/r-1/cash-drawer/open")).first().json();
        // The whole body is compared, so an added field, such as empty details for a reason that
        // has none, fails the test.
        QCOMPARE(sent, (QJsonObject{{"reasonCode", "CASH_CHECK"}}));
        // Closed while both the window and the controller still exist; they go out of scope right
        // after this.
        RouteStack::of(&window)->closeAll();
    }

    // the prefilled amount is the server's form, "12500.00", and taking it in works as it stands
    void courierCashAccepted() {
        Till t;
        // The screen is a plain child of the window and not a route, so the fixture's key() and
        // click() cannot see into it. Its button is found and clicked directly, while the handover
        // dialog it opens is a route and is handled through the fixture.
        auto *panel = new CourierCashScreen(&t.pos(), false, &t.window);
        panel->resize(800, 700);
        panel->show();
        const QString account = QStringLiteral("fa-r-abay-courier-erlan");
        QTRY_VERIFY(findByKeyIn(panel, QStringLiteral("acceptCourierCash-") + account));
        QTest::mouseClick(findByKeyIn(panel, QStringLiteral("acceptCourierCash-") + account), Qt::LeftButton);
        QTRY_VERIFY(t.key(QStringLiteral("handoverAmount")));
        // The amount has a point as its decimal mark and no grouping, unlike the typed amounts
        // with a comma elsewhere. It is confirmed untouched and must be read as 1250000 tiyn, not
        // rejected or scaled.
        QCOMPARE(qobject_cast<QLineEdit *>(t.key(QStringLiteral("handoverAmount")))->text(),
                 QStringLiteral("12500.00"));
        t.click(QStringLiteral("confirmHandover"));
        QTRY_COMPARE(t.note(), ru().acceptedAmount(Money(1250000).format()));
        QCOMPARE(t.done(QStringLiteral("/courier-cash-settlements")), 1);
        // The courier's accept button disappears after the handover, so the screen has taken in
        // the new balance and the same cash cannot be accepted twice from it.
        QTRY_VERIFY(!findByKeyIn(panel, QStringLiteral("acceptCourierCash-") + account));
        delete panel;
    }

    // Each refused row has one thing wrong and the fields judged before it in order, so the
    // expected text names the check that fired.
    void supplierRules_data() {
        QTest::addColumn<QString>("supplier");  // "new" or a supplier id
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("part");  // typed into the first ticked item; empty: none ticked
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("one-letter name") << "new"
                                         << "Ы"
                                         << "+7 701 555 01 01"
                                         << ""
                                         << "100" << true << ru().spNameNeeded();
        // Ten digits are a full number without its country code, and it is still refused: the code
        // is not filled in for the cashier.
        QTest::newRow("ten digits without +7") << "new"
                                               << "Вода"
                                               << "7015550101"
                                               << ""
                                               << "100" << true << ru().spPhoneFormat();
        QTest::newRow("+7 and nine digits") << "new"
                                            << "Вода"
                                            << "+7 701 555 01 0"
                                            << ""
                                            << "100" << true << ru().spPhoneFormat();
        QTest::newRow("new without a photo") << "new"
                                             << "Вода"
                                             << "+7 (701) 555-01-01"
                                             << ""
                                             << "100" << false << ru().spPhotoNeeded();
        // The same number as with plain spaces; brackets and dashes do not count against the
        // format.
        QTest::newRow("new, phone with brackets") << "new"
                                                  << "Вода"
                                                  << "+7 (701) 555-01-01"
                                                  << ""
                                                  << "100" << true << QString();
        // The total is left empty in this row and the next, yet the refusal is about the part, so
        // parts are judged before the total.
        QTest::newRow("part of zero") << "sp-water"
                                      << ""
                                      << ""
                                      << "0"
                                      << "" << false << ru().spPartTooBig();
        // The open item is 4 000 ₸, and 4000,01 is one tiyn more than can be paid on it. The last
        // row pays exactly 4000 and passes.
        QTest::newRow("part a tiyn over") << "sp-water"
                                          << ""
                                          << ""
                                          << "4000,01"
                                          << "" << false << ru().spPartTooBig();
        QTest::newRow("total under the parts") << "sp-water"
                                               << ""
                                               << ""
                                               << "4000"
                                               << "3000" << false << ru().spLessThanChosen();
        // 30 000 001 tiyn against a limit of 30 000 000. The sum is also far above the 20 000 ₸ in
        // the drawer, but the type's limit answers first and nothing is sent.
        QTest::newRow("over the type's limit")
            << "sp-water"
            << ""
            << ""
            << ""
            << "300 000,01" << false << ru().typeLimit("Оплата поставщику", Money(30000000).format());
        // Of the 5000, 4000 goes to the ticked item and the remaining 1000 is an advance, so a
        // total above the parts is allowed while one below them is not.
        QTest::newRow("parts and an advance") << "sp-water"
                                              << ""
                                              << ""
                                              << "4000"
                                              << "5000" << false << QString();
    }
    void supplierRules() {
        QFETCH(QString, supplier);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, part);
        QFETCH(QString, total);
        QFETCH(bool, photo);
        QFETCH(QString, refusal);
        Till t;
        QTemporaryDir dir;
        t.photoPath = writeFile(dir, QStringLiteral("check.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4));
        // The task is held for the whole test; the dialog's coroutine runs on while the form is
        // filled in.
        std::optional<QCoro::Task<bool>> paid(runSupplierPayment(&t.window, &t.pos()));
        t.click(QStringLiteral("supplierPick"));
        if (supplier == u"new") {
            // The name of a new supplier is the text typed in the search field; the new supplier
            // button takes it from there, so only the phone is entered afterwards.
            t.type(QStringLiteral("supplierSearch"), name);
            t.click(QStringLiteral("newSupplier"));
            t.type(QStringLiteral("newSupplierPhone"), phone);
        } else {
            t.click(QStringLiteral("supplier-") + supplier);
            if (!part.isEmpty()) {
                t.click(QStringLiteral("invoice-sd-open-water"));
                t.type(QStringLiteral("invoicePart-sd-open-water"), part);
            }
        }
        t.type(QStringLiteral("supplierAmount"), total);
        if (photo) {
            t.click(QStringLiteral("supplierPhoto"));
            // Waits until the payment form is the top route again before the post button is looked
            // for.
            QTRY_VERIFY(t.dialog<SupplierPaymentDialog>());
        }
        t.click(QStringLiteral("postSupplierPayment"));
        if (refusal.isEmpty()) {
            QTRY_VERIFY(t.shows(QStringLiteral("supplierPaymentDone")));
            QCOMPARE(t.done(QStringLiteral("/supplier-payments")), 1);
            return;
        }
        QTRY_COMPARE(t.note(), refusal);
        QCOMPARE(t.done(QStringLiteral("/supplier-payments")), 0);
    }

    // a supplier payment whose answer was lost, repeated with the total retyped: one payment, and
    // the dialog shows the one the server recorded
    void supplierRetryAfterLostAnswer() {
        Till t;
        std::optional<QCoro::Task<bool>> paid(runSupplierPayment(&t.window, &t.pos()));
        t.click(QStringLiteral("supplierPick"));
        t.click(QStringLiteral("supplier-sp-milk"));
        t.type(QStringLiteral("supplierAmount"), QStringLiteral("1000"));
        const QPointer<SupplierPaymentDialog> dialog = t.dialog<SupplierPaymentDialog>();
        const QString attempt = dialog->attemptId();
        t.server.dropAnswers(QStringLiteral("/supplier-payments"));
        t.click(QStringLiteral("postSupplierPayment"));
        QTRY_VERIFY(!t.note().isEmpty());
        QTRY_VERIFY(dialog->outcomeUnknown());
        t.server.dropAnswers(QString());
        t.clearNote();
        t.type(QStringLiteral("supplierAmount"), QStringLiteral("1200"));
        // As in the cash dialog, the id outlives an edit while the outcome is unknown, so 1200
        // does not become a second payment beside the recorded 1000.
        QCOMPARE(dialog->attemptId(), attempt);
        t.click(QStringLiteral("postSupplierPayment"));
        QTRY_VERIFY(dialog->result());
        QTRY_COMPARE(t.note(), ru().operationRecorded());
        const QJsonArray moved = t.server.ledger().value(u"cashOperations").toArray();
        QCOMPARE(moved.size(), 1);
        // Matching ids show that the dialog presents the payment from the first send and not one
        // put together from the retyped form.
        QCOMPARE(dialog->result()->transactionId, moved.first().toObject().value(u"id").toString());
        t.click(QStringLiteral("supplierPaymentOk"));
        QCOMPARE(await(std::move(*paid)), true);
        QCOMPARE(t.done(QStringLiteral("/supplier-payments")), 1);
    }

    // the payment dialog's payroll road picks its employee and the order closes against a salary
    void payrollEndToEnd() {
        Till t;
        // The payment dialog reaches the employee list through an installed picker, and the
        // fixture does not install it, so this has to come before the dialog is used.
        installPayrollPicker();
        // The order is placed directly on the server, so the test covers only the payment and not
        // the building of an order.
        const QString orderId = t.server.addOrder(
            QJsonObject{{"items", QJsonArray{QJsonObject{{"productVariantId", "v-espresso"}, {"quantity", 1}}}}});
        QVERIFY(!orderId.isEmpty());
        std::optional<QCoro::Task<std::optional<Order>>> paying(PaymentDialog::show(&t.window, &t.pos(), orderId));
        // a payroll type is among the other types
        t.click(QStringLiteral("otherTypes"));
        t.click(QStringLiteral("type-pt-staff"));
        t.click(QStringLiteral("payrollEmployee"));
        t.click(QStringLiteral("employee-u-cashier2"));
        QTRY_VERIFY(
            t.key(QStringLiteral("payrollEmployee")) &&
            qobject_cast<KaldroButton *>(t.key(QStringLiteral("payrollEmployee")))->label().contains(u"Мадина"));
        t.click(QStringLiteral("takePayment"));
        // Either outcome ends the wait: a recorded payment or a note. A refusal then fails at once
        // on the next line, which prints its text, instead of running into a silent timeout.
        QTRY_VERIFY2(t.done(QStringLiteral("/payments")) == 1 || !t.note().isEmpty(), "nothing happened");
        QCOMPARE(t.note(), QString());
        // The dialog's task yields an order only when the payment has gone through, and a salary
        // payment has to cover it in full like any other type.
        const std::optional<Order> closed = await(std::move(*paying));
        QVERIFY(closed.has_value());
        QVERIFY(closed->paidInFull());
    }
};

QTEST_MAIN(TestCashDialogs)
#include "test_cash_dialogs.moc"
