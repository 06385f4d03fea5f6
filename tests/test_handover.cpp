// The till hand-over through its dialogs: offered on one till and taken, declined or withdrawn
// on another against one stand-in, a send whose answers were lost and then repeated, what the
// take sends for each count, the refusals of bad input in the field, and the banner's rows.

#include "tests/support/await.h"
#include "tests/support/branch_till.h"
#include "tests/support/memory_store.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "till/api/operation_keys.h"
#include "till/api/uuid.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/count_field.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/money_attempt.h"
#include "till/ui/till_desk/handover_dialog.h"
#include "till/ui/till_desk/take_till_dialog.h"
#include "till/ui/till_desk/till_components.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

// Expected notes come from the same string table as the program's own, so rewording a text does
// not break the tests. They do depend on the dialogs being shown in Russian.
const Strings &ru() { return stringsFor(u"ru"); }

// A themed window over which the dialogs open, and what a cashier does in it.
struct Screen {
    Screen() {
        testTheme(&window);
        window.resize(1280, 800);
        window.show();
        // qFatal ends the whole run. A QVERIFY here would just return from the constructor, and
        // the test would go on with a window that is not ready.
        if (!QTest::qWaitForWindowExposed(&window)) qFatal("the window is not shown");
    }

    QWidget *top() const { return RouteStack::of(&window)->top(); }
    int openCount() const { return RouteStack::of(&window)->openCount(); }
    // Looks in the topmost dialog alone, so once a second dialog opens over the first, the names
    // of the first are no longer found. With no dialog open the result is null.
    QWidget *key(const QString &name) const { return top() ? findByKeyIn(top(), name) : nullptr; }
    // Sets the whole text at once, replacing what was there, without key events. A failed QVERIFY2
    // leaves just this helper, so the calling test runs on unless it checks for the failure
    // itself.
    void type(const QString &name, const QString &text) {
        QWidget *w = key(name);
        QVERIFY2(w, qPrintable(name));
        if (auto *line = qobject_cast<QLineEdit *>(w)) line->setText(text);
        if (auto *lines = qobject_cast<QPlainTextEdit *>(w)) lines->setPlainText(text);
    }
    QString typed(const QString &name) const {
        auto *line = qobject_cast<QLineEdit *>(key(name));
        return line ? line->text() : QString();
    }
    void click(const QString &name) {
        QWidget *w = key(name);
        QVERIFY2(w, qPrintable(name));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // False both for a disabled button and for one that is not there, so a false result does not
    // prove that the button exists.
    bool active(const QString &name) const {
        auto *button = qobject_cast<KaldroButton *>(key(name));
        return button && button->isActive();
    }
    // isVisibleTo() asks whether the widget would show if the dialog did, so the answer reflects
    // what the dialog itself hides, not the state of the window around it.
    bool shows(const QString &name) const {
        QWidget *w = key(name);
        return w && w->isVisibleTo(top());
    }
    // Empty when there is no bar, when it is hidden and when it holds no note. Tests therefore
    // wait for a text that is not empty, and must clear an old one before waiting for the next.
    QString note() const {
        KaldroNoteBar *bar = KaldroNoteBar::of(&window);
        return bar && bar->isShowing() && bar->note() ? bar->note()->text : QString();
    }
    void clearNote() {
        if (KaldroNoteBar *bar = KaldroNoteBar::of(&window)) bar->hideNote();
    }
    template <typename Dialog>
    Dialog *dialog() const {
        return top() ? top()->findChild<Dialog *>() : nullptr;
    }

    // As a member of the base, the window outlives the members of Cashier and Receiving,
    // controllers included. Its dialogs would then outlive what they use, so the destructors of
    // both close them first.
    QWidget window;
};

// One cashier signed in by PIN at a till of its own, on the stand-in the test shares.
struct Cashier : Screen {
    // The till is bound before the PIN sign-in, and the open restaurant is checked last as proof
    // that both worked. The staff index picks the PIN from the demo data and is kept for signing
    // in again after a restart.
    Cashier(StandinServer &server, int staffIndex, const QString &tillName) : server_(&server), staff_(staffIndex) {
        parts = std::make_unique<StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()), secrets);
        if (!bindDemoTill(pos(), tillName)) qFatal("the till is not bound");
        await(pos().session().pinSignIn(StandinServer::demo().staff[staffIndex].pin));
        if (!pos().restaurant()) qFatal("the branch did not open");
    }
    // The till program ends and starts again on the same stores; the cashier signs in again.
    void restart() {
        RouteStack::of(&window)->closeAll();
        // Runs the deletions that deleteLater() has put off, which would otherwise wait for an
        // event loop. The closed dialogs must be gone before the next line destroys their
        // controller.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The old parts go before the new ones are built. A plain assignment would build the new
        // ones first, and two controllers would share the same stores for a moment.
        parts.reset();
        // The same settings file and the same secrets are handed on, so whatever was stored
        // survives and whatever was held in memory is lost. The till is not bound again: the
        // binding has to come from the stores.
        parts = std::make_unique<StandinParts>(*server_, std::make_shared<PrefsStore>(settings.filePath()), secrets);
        await(pos().session().pinSignIn(StandinServer::demo().staff[staff_].pin));
    }
    ~Cashier() {
        // the dialogs go before the controller they hold
        RouteStack::of(&window)->closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    PosController &pos() const { return *parts->controller; }
    // Reads the optional without a check, so it may be called only while a cashier is signed in.
    QString userId() const { return *pos().userId(); }

    StandinServer *server_;
    int staff_;
    // The settings and secrets are declared before the parts, so they are destroyed after them and
    // the controller has its stores to the end.
    TempSettings settings;
    std::shared_ptr<test::MemoryStore> secrets = std::make_shared<test::MemoryStore>();
    std::unique_ptr<StandinParts> parts;
};

// Members are destroyed in reverse order, and the order here matters: the running dialog task goes
// first, then both cashiers, and last the server they talk to.
struct TwoTills {
    TwoTills() {
        if (!server.start()) qFatal("the stand-in cannot listen");
        from = std::make_unique<Cashier>(server, 1, QStringLiteral("Касса у окна"));
        to = std::make_unique<Cashier>(server, 2, QStringLiteral("Касса у входа"));
        // Money counts hundredths: 1500000 is 15 000.00, the sum that offer() later types as
        // counted. The shift must be open before its session id can be read on the next line.
        await(from->pos().till().openTill(uuidV7(), Money(1500000)));
        session = *from->pos().till().tillSessionId();
    }

    // The hand-over dialog open on the handing till, its receivers loaded, 15 000 counted and
    // the second cashier chosen.
    void offer() {
        // The dialog's result arrives later, so its task is kept in the struct. A test presses the
        // buttons first and then moves the task out to await it, which can be done once for each
        // offer.
        offered.emplace(HandoverDialog::show(&from->window, &from->pos(), session));
        // The dialog is tested before its receivers are asked for, since dialog() is null until it
        // opens.
        QTRY_VERIFY(from->dialog<HandoverDialog>() && from->dialog<HandoverDialog>()->receivers());
        from->type(QStringLiteral("handoverCounted"), QStringLiteral("15 000"));
        // a chip made under a shown dialog is shown by the next turn of the event loop
        QTRY_VERIFY(from->key(QStringLiteral("handoverTo-") + to->userId()));
        from->click(QStringLiteral("handoverTo-") + to->userId());
        from->type(QStringLiteral("handoverComment"), QStringLiteral("Размен в левом отсеке"));
    }

    // The receiving till learns of the hand-over and opens the take from its banner.
    void openTake() {
        await(to->pos().till().refreshTillShift());
        QVERIFY(to->pos().till().handoverToMe());
        banner = new TakeTillBanner(to->pos(), &to->window);
        banner->setGeometry(0, 0, 900, 60);
        banner->show();
        // The click goes straight to the banner's button, because click() searches the top dialog
        // and the banner lies in the window itself.
        QTest::mouseClick(findByKeyIn(banner, QStringLiteral("takeTillOpen")), Qt::LeftButton);
        QTRY_VERIFY(to->dialog<TakeTillDialog>());
    }

    // Lines of the stand-in's log for POSTs to a path ending so: done, and repeated by key.
    int done(const QString &pathEnd) const { return logged(pathEnd, false); }
    int replayed(const QString &pathEnd) const { return logged(pathEnd, true); }
    // Counts POST lines whose second word ends with the path and whose status begins with 20, so a
    // refusal such as 409 is in neither count. A line like "POST /x/confirm -> 200 (replayed)"
    // adds to replayed() and not to done().
    int logged(const QString &pathEnd, bool replay) const {
        int n = 0;
        for (const QString &line : server.requestLog())
            if (line.startsWith(u"POST ") && line.section(u' ', 1, 1).endsWith(pathEnd) && line.contains(u" -> 20") &&
                line.contains(u"(replayed)") == replay)
                ++n;
        return n;
    }

    StandinServer server;
    std::unique_ptr<Cashier> from;
    std::unique_ptr<Cashier> to;
    QString session;
    // The outer optional tells whether offer() has opened a dialog. The inner one is the dialog's
    // result, and it is empty when no hand-over was made.
    std::optional<QCoro::Task<std::optional<TillHandover>>> offered;
    QPointer<TakeTillBanner> banner;
};

// The id is part of the confirm path that takeSends() answers, and the counted 5000.00 is the sum
// the takes are compared with. Arguments left null add no field at all, not an empty one.
QJsonObject pendingTo(const char *toUserId, const char *handedOver = nullptr, const char *comment = nullptr) {
    QJsonObject o{{"id", "h-1"},        {"fromSessionId", "s-1"}, {"fromUserId", "u2"},
                  {"fromName", "Ерлан"}, {"toUserId", toUserId},   {"toName", "Айгерим"},
                  {"fromCounted", "5000.00"}, {"status", "PENDING"}};
    if (handedOver) o.insert("handedOver", handedOver);
    if (comment) o.insert("fromComment", comment);
    return o;
}

// The cashier u1 at branch r-1 with session s-1 open and a hand-over from Ерлан waiting for them.
struct Receiving : Screen {
    explicit Receiving(const QJsonObject &pending = pendingTo("u1")) {
        // Set before the sign-in, because that is when the till loads the waiting hand-over:
        // openTake() expects it to be there without a refresh.
        till.pendingAnswer = items({pending});
        till.signedIn(QJsonObject{{"tillSession", QJsonObject{{"id", "s-1"}}}});
        // Forgets the requests of the sign-in, so that what a test finds recorded later comes from
        // its own steps.
        till.core.clearRequests();
        till.core.on("GET", BranchTill::at("/restaurants/r-1/till-handovers/receivers"),
                     items({QJsonObject{{"userId", "u2"}, {"name", "Ерлан"}}}));
        // Takes and declines succeed by default; a test that needs another outcome sets an answer
        // for the exact path.
        till.core.onPrefix("POST", BranchTill::at("/till-handovers/"), FakeResponse::json(QJsonObject{}));
    }
    // The dialogs hold the controller inside till, which is destroyed before the window in the
    // base, so they are closed and deleted here.
    ~Receiving() {
        RouteStack::of(&window)->closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PosController &pos() { return *till.controller; }
    void openTake() {
        QVERIFY(pos().till().pendingHandover());
        // The take works from the hand-over already loaded and is open at once, so a plain check
        // follows. The offer below has to wait for its list of receivers.
        taken.emplace(TakeTillDialog::show(&window, &pos(), *pos().till().pendingHandover()));
        QVERIFY(dialog<TakeTillDialog>());
    }
    void openOffer() {
        offered.emplace(HandoverDialog::show(&window, &pos(), QStringLiteral("s-1")));
        QTRY_VERIFY(dialog<HandoverDialog>() && dialog<HandoverDialog>()->receivers());
    }
    // Gathers the POSTs that would move a hand-over: takes and declines lie under
    // /till-handovers/, offers end in /handovers. Fetching the receivers is a GET and does not
    // count.
    QList<RecordedRequest> moneySent() const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : till.core.requests())
            if (r.method == "POST" && (r.path.contains("/till-handovers/") || r.path.endsWith("/handovers")))
                out.append(r);
        return out;
    }

    BranchTill till{1};
    std::optional<QCoro::Task<std::optional<bool>>> taken;
    std::optional<QCoro::Task<std::optional<TillHandover>>> offered;
};

}  // namespace

class TestHandover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // one till offers, the other takes, declines, or the offer is withdrawn
    void acrossTwoTills_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("taken with the same count") << "take";
        QTest::newRow("taken with a surplus and its reason") << "take more";
        QTest::newRow("declined") << "decline";
        QTest::newRow("withdrawn by the handing cashier") << "cancel";
    }
    void acrossTwoTills() {
        QFETCH(QString, answer);
        TwoTills t;
        t.offer();
        // A failed check inside offer() returns from offer() alone. Without this line the test
        // would go on to press buttons in a dialog that may not be there.
        if (QTest::currentTestFailed()) return;
        QVERIFY(t.from->active(QStringLiteral("handoverSend")));
        t.from->click(QStringLiteral("handoverSend"));
        const std::optional<TillHandover> made = await(std::move(*t.offered));
        QVERIFY(made.has_value());
        QCOMPARE(made->toUserId, t.to->userId());
        QCOMPARE(made->fromCounted, Money(1500000));
        // The handing till knows of its own hand-over without a refresh. It is pending there, yet
        // not addressed to this cashier, which is what the next line checks.
        QCOMPARE(t.from->pos().till().pendingHandover()->id, made->id);
        QVERIFY(!t.from->pos().till().handoverToMe());

        if (answer == u"cancel") {
            HandoverCancel cancel;
            const QString first = cancel.attemptId();
            QVERIFY(await(cancel.run(&t.from->window, &t.from->pos())));
            QCOMPARE(t.from->note(), ru().handoverCancelled());
            // A cancel that went through uses up its id. Were the id kept, the next cancel would
            // look to the server like a repeat of this one.
            QVERIFY(cancel.attemptId() != first);
            await(t.to->pos().till().refreshTillShift());
            QVERIFY(!t.to->pos().till().pendingHandover());
            QCOMPARE(t.done(QStringLiteral("/cancel")), 1);
            return;
        }

        t.openTake();
        if (QTest::currentTestFailed()) return;
        Cashier &to = *t.to;
        QCOMPARE(to.dialog<TakeTillDialog>()->findChild<QWidget *>(QStringLiteral("takeFromComment")) != nullptr, true);
        QVERIFY(!to.key(QStringLiteral("takeFromCounted")));  // nothing arrived after the count
        if (answer == u"decline") {
            to.click(QStringLiteral("declineTill"));
            // The reason is asked for in a dialog over the take, so the field can be found only
            // once that dialog is on top.
            QTRY_VERIFY(to.key(QStringLiteral("declineReason")));
            to.type(QStringLiteral("declineReason"), QStringLiteral("Не моя смена"));
            to.click(QStringLiteral("declineConfirm"));
            QTRY_COMPARE(to.openCount(), 0);
            QCOMPARE(to.note(), ru().handoverDeclined(QStringLiteral("Данияр Ахметов")));
            await(t.from->pos().till().refreshTillShift());
            QVERIFY(!t.from->pos().till().pendingHandover());
            // After a decline the till stays with the cashier who offered it; the hand-over is
            // gone, but custody has not moved.
            QCOMPARE(t.from->pos().till().custody()->userId, t.from->userId());
            return;
        }

        to.type(QStringLiteral("takeCounted"), answer == u"take more" ? QStringLiteral("16 000") : QStringLiteral("15000"));
        QCOMPARE(to.shows(QStringLiteral("takeDifference")), answer == u"take more");
        QCOMPARE(to.shows(QStringLiteral("takeReason")), answer == u"take more");
        if (answer == u"take more") {
            // 16 000 against the 15 000 handed over leaves a surplus of 1 000.00, which is 100000
            // in hundredths.
            QCOMPARE(to.dialog<TakeTillDialog>()->findChild<DifferenceBox *>()->difference(), Money(100000));
            to.click(QStringLiteral("takeTill"));
            QTRY_COMPARE(to.note(), ru().countMismatch());
            QCOMPARE(t.done(QStringLiteral("/confirm")), 0);
            to.type(QStringLiteral("takeReason"), QStringLiteral("Нашлась купюра под лотком"));
        }
        to.click(QStringLiteral("takeTill"));
        QTRY_COMPARE(to.openCount(), 0);
        QTRY_COMPARE(to.note(), ru().tillTaken());
        QVERIFY(!to.pos().till().pendingHandover());
        // The shift goes on under the same session id. The take changes who holds the till and
        // does not open a new session.
        QCOMPARE(to.pos().till().tillSessionId(), std::optional<QString>(t.session));
        QCOMPARE(to.pos().till().custody()->userId, to.userId());
        await(t.from->pos().till().refreshTillShift());
        QVERIFY(!t.from->pos().till().pendingHandover());
        QCOMPARE(t.from->pos().till().custody()->userId, to.userId());
        QCOMPARE(t.done(QStringLiteral("/confirm")), 1);
    }

    // both sends of a press lose their answers: the press fails, the repeat is the same operation
    void retryAfterLostAnswers_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("retyped");  // the count or reason changed before the repeat
        QTest::newRow("offer repeated as it was") << "offer" << false;
        QTest::newRow("offer repeated with the count retyped") << "offer" << true;
        QTest::newRow("take repeated as it was") << "take" << false;
        QTest::newRow("decline repeated as it was") << "decline" << false;
    }
    void retryAfterLostAnswers() {
        QFETCH(QString, step);
        QFETCH(bool, retyped);
        TwoTills t;
        t.offer();
        if (QTest::currentTestFailed()) return;
        const QString handovers = QStringLiteral("/till-sessions/") + t.session + QStringLiteral("/handovers");

        if (step == u"offer") {
            const QPointer<HandoverDialog> dialog = t.from->dialog<HandoverDialog>();
            // Read before the press. The id has to survive a press whose outcome is unknown,
            // because the server recognises the repeat by it.
            const QString attempt = dialog->attemptId();
            t.server.dropAnswers(handovers);
            t.from->click(QStringLiteral("handoverSend"));
            QTRY_VERIFY(!t.from->note().isEmpty());
            QTRY_VERIFY(!dialog->sending());
            QCOMPARE(dialog->attemptId(), attempt);
            QCOMPARE(t.done(handovers), 1);
            // The press may already have been repeated once by the till itself, so the replays are
            // compared with this number and not with zero.
            const int replayedBefore = t.replayed(handovers);
            t.server.dropAnswers(QString());
            // The retyped case waits for a note again. With the old one still showing, that wait
            // would end before the new answer came.
            t.from->clearNote();
            if (retyped) t.from->type(QStringLiteral("handoverCounted"), QStringLiteral("15 500"));
            t.from->click(QStringLiteral("handoverSend"));
            if (retyped) {
                // a new operation, which the server refuses: this till's hand-over already waits
                QTRY_VERIFY(!t.from->note().isEmpty());
                QVERIFY(t.from->dialog<HandoverDialog>());
                QCOMPARE(t.done(handovers), 1);
                // No further replay was logged, so the changed count went out under a new id. With
                // the old id the server would have answered for 15 000 while the cashier had typed
                // 15 500.
                QCOMPARE(t.replayed(handovers), replayedBefore);
            } else {
                const std::optional<TillHandover> made = await(std::move(*t.offered));
                QVERIFY(made.has_value());
                QCOMPARE(t.done(handovers), 1);
                QCOMPARE(t.replayed(handovers), replayedBefore + 1);
            }
            await(t.to->pos().till().refreshTillShift());
            // The first offer stands in both cases: the receiver sees 15 000, not the refused 15
            // 500.
            QCOMPARE(t.to->pos().till().pendingHandover()->fromCounted, Money(1500000));
            return;
        }

        t.from->click(QStringLiteral("handoverSend"));
        QVERIFY(await(std::move(*t.offered)).has_value());
        t.openTake();
        if (QTest::currentTestFailed()) return;
        Cashier &to = *t.to;
        const QPointer<TakeTillDialog> dialog = to.dialog<TakeTillDialog>();
        const QString path = step == u"take" ? QStringLiteral("/confirm") : QStringLiteral("/decline");
        // Set after the offer has gone through, so just the take or the decline loses its answers.
        t.server.dropAnswers(path);
        if (step == u"take") {
            const QString attempt = dialog->takeAttemptId();
            to.type(QStringLiteral("takeCounted"), QStringLiteral("15 000"));
            to.click(QStringLiteral("takeTill"));
            QTRY_VERIFY(!to.note().isEmpty());
            QTRY_VERIFY(!dialog->running());
            QCOMPARE(dialog->takeAttemptId(), attempt);
            t.server.dropAnswers(QString());
            to.click(QStringLiteral("takeTill"));
            QTRY_COMPARE(to.openCount(), 0);
        } else {
            const QString attempt = dialog->declineAttemptId();
            to.click(QStringLiteral("declineTill"));
            QTRY_VERIFY(to.key(QStringLiteral("declineReason")));
            to.type(QStringLiteral("declineReason"), QStringLiteral("Не моя смена"));
            to.click(QStringLiteral("declineConfirm"));
            // After the failed decline the take dialog is on top again. All three conditions are
            // waited for together, since the note and the end of the run need not come in the same
            // turn of the event loop.
            QTRY_VERIFY(to.dialog<TakeTillDialog>() && !dialog->running() && !to.note().isEmpty());
            QCOMPARE(dialog->declineAttemptId(), attempt);
            t.server.dropAnswers(QString());
            // the repeat starts with the reason that may have gone
            to.click(QStringLiteral("declineTill"));
            QTRY_VERIFY(to.key(QStringLiteral("declineReason")));
            QCOMPARE(qobject_cast<QPlainTextEdit *>(to.key(QStringLiteral("declineReason")))->toPlainText(),
                     QStringLiteral("Не моя смена"));
            to.click(QStringLiteral("declineConfirm"));
            QTRY_COMPARE(to.openCount(), 0);
        }
        QCOMPARE(t.done(path), 1);
        // At least one and not exactly one, because the first press may have been repeated by the
        // till before the cashier's own repeat.
        QVERIFY(t.replayed(path) >= 1);
    }

    // what the take sends for the count, and how a reason the server asks for stays asked
    void takeSends_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("serverAsks");  // the first take is refused for want of a reason
        QTest::addColumn<bool>("difference");
        QTest::addColumn<QByteArray>("body");
        // An equal count sends no reason field. In the rows below, a typed "5 100" goes out as
        // 5100.00 and the reason loses its outer spaces.
        QTest::newRow("the count handed over") << "5000" << "" << false << false
                                               << QByteArray(R"({"countedAmount":"5000.00"})");
        QTest::newRow("100 more, with a reason") << "5 100" << "  лишняя купюра " << false << true
                                                 << QByteArray(R"({"countedAmount":"5100.00","reason":"лишняя купюра"})");
        QTest::newRow("the server asks for a reason") << "5000" << "пересчитали дважды" << true << false
                                                      << QByteArray(R"({"countedAmount":"5000.00","reason":"пересчитали дважды"})");
    }
    void takeSends() {
        QFETCH(QString, count);
        QFETCH(QString, reason);
        QFETCH(bool, serverAsks);
        QFETCH(bool, difference);
        QFETCH(QByteArray, body);
        Receiving r;
        const QByteArray confirm = BranchTill::at("/till-handovers/h-1/confirm");
        if (serverAsks)
            r.till.core.on("POST", confirm,
                           failed(422, "VALIDATION_FAILED",
                                  {{"fields", QJsonArray{QJsonObject{{"field", "reason"}, {"message", "Укажите причину"}}}}}));
        // Answers set for the same path are used in turn, so with serverAsks the first take is
        // refused and the second succeeds.
        r.till.core.on("POST", confirm, FakeResponse::json(QJsonObject{}));
        r.openTake();
        if (QTest::currentTestFailed()) return;
        TakeTillDialog *dialog = r.dialog<TakeTillDialog>();
        r.type(QStringLiteral("takeCounted"), count);
        QCOMPARE(r.shows(QStringLiteral("takeDifference")), difference);
        QCOMPARE(r.shows(QStringLiteral("takeReason")), difference);
        if (serverAsks) {
            const QString attempt = dialog->takeAttemptId();
            r.click(QStringLiteral("takeTill"));
            // Waiting for the server's words shows that the refusal was read down to its "reason"
            // field, and not treated as a general failure.
            QTRY_VERIFY(dialog->serverReason().has_value());
            QCOMPARE(r.note(), *dialog->serverReason());
            // the count matches, yet the reason stays asked for, with the server's words
            QVERIFY(r.shows(QStringLiteral("takeReason")));
            QVERIFY(dialog->takeAttemptId() != attempt);  // refused: the key went
        }
        if (!reason.isEmpty()) r.type(QStringLiteral("takeReason"), reason);
        r.click(QStringLiteral("takeTill"));
        QCOMPARE(await(std::move(*r.taken)), std::optional<bool>(true));
        const QList<RecordedRequest> sent = r.till.core.requestsTo("POST", confirm);
        QCOMPARE(sent.size(), serverAsks ? 2 : 1);
        // Compared byte for byte, so the order of the fields and the two decimals count as well.
        QCOMPARE(sent.last().body, body);
        // The dialog holds off the auto-lock while it is open. The hold may be released just after
        // the result arrives, hence the wait.
        QTRY_COMPARE(r.pos().session().lockHolds(), 0);
    }

    // bad input is refused before anything is sent; a bad count in its field, as typed
    void badInput_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("inField");
        const QString beyond = QStringLiteral("99999999999999999999");
        QTest::newRow("offer: not a number") << "offer" << "12а0" << "" << ru().enterCounted() << true;
        QTest::newRow("offer: negative") << "offer" << "-500" << "" << ru().enterCounted() << true;
        QTest::newRow("offer: beyond the money range") << "offer" << beyond << "" << ru().enterCounted() << true;
        QTest::newRow("offer: empty") << "offer" << "" << "" << ru().enterCounted() << true;
        // The count is good here, so the refusal comes from the missing receiver. It appears in
        // the note bar and not in the count field.
        QTest::newRow("offer: nobody chosen") << "offer" << "5000" << "" << ru().chooseReceiver() << false;
        QTest::newRow("take: not a number") << "take" << "5 000,5,5" << "" << ru().enterCounted() << true;
        QTest::newRow("take: negative") << "take" << "-5000" << "" << ru().enterCounted() << true;
        QTest::newRow("take: beyond the money range") << "take" << beyond << "" << ru().enterCounted() << true;
        // 4000 against 5000 is 1 000 short, so a reason is needed. The spaces are trimmed before
        // the check and leave nothing; in the next row they leave two letters, which is still too
        // short.
        QTest::newRow("take: a reason of spaces") << "take" << "4000" << "      " << ru().countMismatch() << false;
        QTest::newRow("take: a reason of two letters") << "take" << "4000" << "  ок  " << ru().countMismatch() << false;
        QTest::newRow("decline: a reason of spaces") << "decline" << "" << "     " << ru().declineHandoverReason()
                                                     << false;
    }
    void badInput() {
        QFETCH(QString, dialog);
        QFETCH(QString, count);
        QFETCH(QString, reason);
        QFETCH(QString, note);
        QFETCH(bool, inField);
        Receiving r;
        const QString field = dialog == u"offer" ? QStringLiteral("handoverCounted") : QStringLiteral("takeCounted");
        if (dialog == u"offer") {
            r.openOffer();
            if (QTest::currentTestFailed()) return;
            r.type(field, count);
            r.click(QStringLiteral("handoverSend"));
        } else if (dialog == u"take") {
            r.openTake();
            if (QTest::currentTestFailed()) return;
            r.type(field, count);
            if (!reason.isEmpty()) r.type(QStringLiteral("takeReason"), reason);
            r.click(QStringLiteral("takeTill"));
        } else {
            r.openTake();
            if (QTest::currentTestFailed()) return;
            r.click(QStringLiteral("declineTill"));
            QTRY_VERIFY(r.key(QStringLiteral("declineReason")));
            r.type(QStringLiteral("declineReason"), reason);
            r.click(QStringLiteral("declineConfirm"));
            // A refused reason leads back to the take dialog, so one dialog is open afterwards, as
            // the shared check below expects.
            QTRY_VERIFY(r.dialog<TakeTillDialog>());
        }
        QTRY_COMPARE(r.note(), note);
        QVERIFY(r.moneySent().isEmpty());
        QCOMPARE(r.openCount(), 1);
        QCOMPARE(r.pos().session().lockHolds(), 1);  // the money dialog keeps the auto-lock off
        if (dialog == u"decline") return;
        auto *countField = r.top()->findChild<CountField *>();
        // A bad count is marked in its field with the same words as the note. A missing receiver
        // or reason must leave the field unmarked, since the count in it is right.
        QCOMPARE(countField->refusal(), inField ? std::optional<QString>(note) : std::nullopt);
        QCOMPARE(r.typed(field), groupAmount(count));  // as typed, grouped by the field
        if (inField) {
            // typing again lifts the refusal
            r.type(field, QStringLiteral("5000"));
            // The mark has to go as soon as the text changes, without another press of the button.
            QVERIFY(!countField->refusal());
        }
    }

    // A hand-over whose answer was lost, the till restarted, the same hand-over entered again:
    // one hand-over on the stand-in, and the cashier is told the earlier outcome is unknown.
    void restartBetweenALostOfferAndItsRepeat() {
        TwoTills t;
        const QString handovers = QStringLiteral("/till-sessions/") + t.session + QStringLiteral("/handovers");
        t.offer();
        if (QTest::currentTestFailed()) return;
        t.server.dropAnswers(handovers);
        t.from->click(QStringLiteral("handoverSend"));
        QTRY_VERIFY(!t.from->note().isEmpty());
        QTRY_VERIFY(!t.from->dialog<HandoverDialog>()->sending());
        t.server.dropAnswers(QString());
        t.from->restart();
        // This task belongs to the dialog that closed with the restart, and its result is not
        // wanted. The offer below starts a new one.
        t.offered.reset();
        QStringList notes;
        KaldroNoteBar *bar = KaldroNoteBar::of(&t.from->window);
        // The notes are gathered as they change, because the bar holds one at a time and the
        // message about the earlier attempt may be replaced before the test can read it.
        QObject::connect(bar, &KaldroNoteBar::noteChanged, bar, [bar, &notes] {
            if (bar->note()) notes << bar->note()->text;
        });
        // Session, receiver, count and comment are all the same as before. The restarted till can
        // therefore match the entry with the stored attempt, and the server does it once.
        t.offer();
        if (QTest::currentTestFailed()) return;
        t.from->click(QStringLiteral("handoverSend"));
        const std::optional<TillHandover> made = await(std::move(*t.offered));
        QVERIFY(made.has_value());
        QVERIFY2(notes.contains(ru().earlierAttemptUnknown()), qPrintable(notes.join(u'|')));
        QCOMPARE(t.done(handovers), 1);
        QCOMPARE(t.server.ledger().value(u"handovers").toArray().size(), 1);
    }

    // the outcomes that keep an attempt, and those that end it
    void attemptOutcomes_data() {
        // With 500, 408 and 429 the till cannot count the operation as settled, so the id stays
        // for a repeat. 409 and 422 are definite refusals, and the next press is a new operation.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("server error") << 500 << true;
        QTest::newRow("time-out at the server") << 408 << true;
        QTest::newRow("too many requests") << 429 << true;
        QTest::newRow("refused") << 409 << false;
        QTest::newRow("invalid") << 422 << false;
    }
    void attemptOutcomes() {
        QFETCH(int, status);
        QFETCH(bool, kept);
        Receiving r;
        r.till.core.on("POST", BranchTill::at("/till-sessions/s-1/handovers"), failed(status, "SOMETHING"));
        r.openOffer();
        if (QTest::currentTestFailed()) return;
        HandoverDialog *dialog = r.dialog<HandoverDialog>();
        const QString attempt = dialog->attemptId();
        r.type(QStringLiteral("handoverCounted"), QStringLiteral("7000"));
        QTRY_VERIFY(r.key(QStringLiteral("handoverTo-u2")));
        r.click(QStringLiteral("handoverTo-u2"));
        r.click(QStringLiteral("handoverSend"));
        QTRY_VERIFY(!r.note().isEmpty());
        QTRY_VERIFY(!dialog->sending());
        // Compared only after sending has ended, because the id is kept or replaced once the
        // answer has been dealt with.
        QCOMPARE(dialog->attemptId() == attempt, kept);
        // No error at all is not an unknown outcome; otherwise a send that succeeded would keep
        // its id.
        QCOMPARE(outcomeUnknown(nullptr), false);
    }

    // the banner's button stands beside the text from 560 wide, below it when narrower
    void bannerRows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("500 wide") << 500 << false;
        // The limit itself belongs to the wide form: at exactly 560 the button already stands
        // beside the text.
        QTest::newRow("560 wide") << 560 << true;
        QTest::newRow("900 wide") << 900 << true;
    }
    void bannerRows() {
        QFETCH(int, width);
        QFETCH(bool, oneRow);
        Receiving r;
        auto *banner = new TakeTillBanner(r.pos(), &r.window);
        banner->resize(width, 90);
        banner->show();
        QTRY_COMPARE(banner->oneRow(), oneRow);
        QWidget *text = banner->findChild<QLabel *>();
        QWidget *button = findByKeyIn(banner, QStringLiteral("takeTillOpen"));
        QTRY_VERIFY(button->geometry().isValid());
        // Both points are mapped to the banner, since the two widgets may have different parents.
        // The button counts as below when its top edge is at or under the bottom edge of the text.
        const bool below = button->mapTo(banner, QPoint(0, 0)).y() >= text->mapTo(banner, QPoint(0, text->height())).y();
        QCOMPARE(below, !oneRow);
        QCOMPARE(qobject_cast<QLabel *>(text)->text(), ru().takeTillFrom(QStringLiteral("Ерлан")));
    }
};

QTEST_MAIN(TestHandover)
#include "test_handover.moc"
