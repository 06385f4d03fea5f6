// Parked drafts on screen against a real HTTP server: the rows of empty and filled drafts, the
// deletion with and without its confirmation, continuing a draft, the controls held while the
// cart syncs, the sheet following the list live, and the bar of the draft left unplaced.

#include "tests/support/await.h"
#include "tests/support/cafe_menu.h"
#include "tests/support/order_desk.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "till/ui/order_entry/search_field.h"
#include "tools/standin/standin_server.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/order_entry/parked_drafts.h"
#include "till/ui/order_entry/pos_screen.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/kaldro_sheet.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using test::at;
using test::await;
using test::FakeResponse;

namespace {

// Works the parked-drafts sheet, its delete confirmation and the unplaced-draft bar through real
// widgets, from a click to the requests that follow. Parked keeps the branch's list in rows and
// answers from it, so a deletion shows in the next load. A test opens the sheet as a task, acts on
// it by widget key, and awaits the task once the sheet is closed or closes itself. unplacedBar
// gives a whole PosScreen its own window, and the final test uses a StandinServer instead of
// scripted answers.
constexpr int kSlow = 15000;

// The total follows the item count, 0.00 for none and 2500.00 for one or more, and the expected
// texts rely on that. extra goes in last, so it replaces a default with the same key.
QJsonObject row(const char *id, int number, qint64 items, const QJsonObject &extra = {}) {
    QJsonObject out{{"id", id},           {"number", number},         {"status", "DRAFT"},
                    {"orderType", "PICKUP"}, {"total", items ? "2500.00" : "0.00"}, {"paymentStatus", "UNPAID"},
                    {"itemCount", items}, {"createdAt", "2026-12-21T04:05:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

// A till whose branch keeps the given parked drafts: deleting one takes it off the list, and
// resuming answers with the draft as an order.
struct Parked {
    // The answers are scripted before signedIn(), so a list load during sign-in would already find
    // them. The handlers capture this, so a Parked has to stay where it was built.
    explicit Parked(QList<QJsonObject> drafts) : rows(std::move(drafts)), desk(till.core) {
        till.core.onHandler("GET", at("/orders"), [this](const test::RecordedRequest &) {
            QJsonArray items;
            // rows is read when a request arrives, not when the handler is set, so a later change
            // to it shows in the next answer.
            for (const QJsonObject &r : rows) items.append(r);
            return FakeResponse::json(QJsonObject{{"items", items}});
        });
        till.signedIn(test::cafeMenuJson());
        for (const QJsonObject &r : rows) {
            const QString id = r.value("id").toString();
            // id is captured by value because the loop variable is gone by the time the request
            // comes.
            till.core.onHandler("POST", at("/orders/" + id + "/discard-draft"), [this, id](const test::RecordedRequest &) {
                // The draft leaves the list before the answer goes out, so a reload that follows
                // the answer cannot bring it back.
                rows.removeIf([&](const QJsonObject &r) { return r.value("id").toString() == id; });
                return FakeResponse::json(QJsonObject{});
            });
            // The resumed order repeats the row's id and number, which lets a test recognise the
            // draft as the till's current order.
            const QJsonObject order = test::orderJson(qPrintable(id), r.value("number").toInt(), "DRAFT", 1,
                                                      {{"orderType", "PICKUP"}});
            till.core.on("POST", at("/orders/" + id + "/resume"), FakeResponse::json(order));
        }
        // Awaited so that the controller already holds the drafts when a test opens the sheet.
        await(pos().drafts().loadParked());
        window.resize(1280, 800);
        test::testTheme(&window);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // the desk's answers go before the desk does
    ~Parked() { till.core.clearScript(); }
    PosController &pos() { return *till.controller; }
    QWidget *find(const QString &key) const { return kaldro::findByKey(&window, key); }
    // Null means either that the key is absent or that the widget is not a KaldroPressable.
    kaldro::KaldroPressable *control(const QString &key) const {
        return qobject_cast<kaldro::KaldroPressable *>(find(key));
    }
    // Does not wait, so the control must already be there and active. When the check fails,
    // QVERIFY2 returns from this helper alone; the test is marked as failed but its next lines
    // still run.
    void click(const QString &key) const {
        kaldro::KaldroPressable *c = control(key);
        QVERIFY2(c && c->isActive(), qPrintable(key));
        QTest::mouseClick(c, Qt::LeftButton);
    }
    // A missing label also gives an empty string, so a comparison with a non-empty text fails
    // cleanly instead of crashing.
    QString text(const QString &key) const {
        auto *label = qobject_cast<QLabel *>(find(key));
        return label ? label->text() : QString();
    }
    // The task ends when the sheet closes, so tests hold it, act on the open sheet and await it
    // last. With computer true the sheet is a side panel; with false it is not.
    QCoro::Task<void> open(bool computer = true) { return showParkedDrafts(&window, &pos(), computer); }
    // The sheet counts as one route and the confirmation on top of it as another, so 1 means that
    // the sheet is alone and 0 that both are gone.
    qsizetype openCount() const { return kaldro::RouteStack::of(&window)->openCount(); }
    qsizetype discards(const char *id) const {
        return till.core.requestsTo("POST", at(QStringLiteral("/orders/%1/discard-draft").arg(id))).size();
    }
    // Compares label texts exactly and does not look at visibility, so a notice is recognised by
    // its words alone.
    bool noted(const QString &text) const {
        for (QLabel *label : window.findChildren<QLabel *>())
            if (label->text() == text) return true;
        return false;
    }

    // Stands for the server's list, and a test may edit it to imitate another till. Declared
    // first, it is destroyed last, after the till whose handlers read it.
    QList<QJsonObject> rows;
    test::PosTill till{1};
    test::OrderDesk desk;
    QWidget window;
};

// The rows carry 04:05 UTC, and the expected text is turned into local time so the test holds in
// whatever zone it runs: 09:05 at UTC+5, for example.
QString hhmmOfRows() { return QDateTime::fromString("2026-12-21T04:05:00Z", Qt::ISODate).toLocalTime().toString("HH:mm"); }

}  // namespace

class TestParkedDrafts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so the fonts are there before any widget is laid out.
    void initTestCase() { kaldro::loadKaldroFonts(); }

    // An empty draft: its own line, no continue, a short delete that asks nothing. A draft
    // with only a phone is not empty: it is confirmed first, its phone in the bold line.
    void rowsAndDeletion_data() {
        QTest::addColumn<QJsonObject>("draft");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("bold");
        QTest::addColumn<QString>("note");
        const Strings &s = Strings::of();
        const QString t = hhmmOfRows();
        // The bold text is left empty because no dialog opens for this draft, and the test reads
        // it just when asks is true.
        QTest::newRow("empty") << row("d-1", 12, 0) << s.parkedEmptyLine(12, t) << false << QString()
                               << s.emptyDraftDeleted(12);
        // There are no items and the total is zero, yet the phone alone makes the draft worth a
        // confirmation. Counting items is therefore not enough to call a draft empty.
        QTest::newRow("only a phone") << row("d-1", 12, 0, {{"customerPhone", "+77010000000"}})
                                      << s.parkedDraftLine(12, 0, noBreak(Money::zero.format()), t) << true
                                      << draftContentsText("PICKUP", 0, Money::zero) + QStringLiteral(" \u00B7 +77010000000")
                                      << s.draftDeleted(12);
        // 2500 matches the total that row() gives for a non-zero count. The amount is passed
        // through noBreak for the line, while draftContentsText takes the Money itself.
        QTest::newRow("two lines") << row("d-1", 12, 2) << s.parkedDraftLine(12, 2, noBreak(Money::parse("2500").format()), t)
                                   << true << draftContentsText("PICKUP", 2, Money::parse("2500")) << s.draftDeleted(12);
    }

    void rowsAndDeletion() {
        QFETCH(QJsonObject, draft);
        QFETCH(QString, line);
        QFETCH(bool, asks);
        QFETCH(QString, bold);
        QFETCH(QString, note);
        // d-2 keeps the list from running empty when d-1 is deleted; without it the sheet would
        // close and the later checks on it would fail.
        Parked p({draft, row("d-2", 13, 1)});
        QCoro::Task<void> sheet = p.open();
        QTRY_VERIFY(p.find(QStringLiteral("parkedList")));
        QCOMPARE(p.text(QStringLiteral("parkedLine-d-1")), line);
        // asks also tells whether the draft can be continued, because the parked- control is
        // missing for an empty one.
        QCOMPARE(bool(p.find(QStringLiteral("parked-d-1"))), asks);
        QVERIFY(p.find(QStringLiteral("parked-d-2")));
        const QString tip = p.control(QStringLiteral("deleteParked-d-1"))->toolTip();
        QCOMPARE(tip, asks ? Strings::of().deleteDraft() : QString());

        p.click(QStringLiteral("deleteParked-d-1"));
        if (asks) {
            QTRY_VERIFY(p.find(QStringLiteral("deleteDraftDialog")));
            QCOMPARE(p.text(QStringLiteral("deleteDraftContents")), bold);
            // Nothing may be sent while the dialog is open; the request waits for
            // confirmDeleteDraft.
            QCOMPARE(p.discards("d-1"), 0);
            p.click(QStringLiteral("confirmDeleteDraft"));
        }
        QTRY_COMPARE(p.discards("d-1"), 1);
        // The note and the removal of the row follow the server's answer, so both are polled
        // instead of being checked at once.
        QTRY_VERIFY(p.noted(note));
        QTRY_VERIFY(!p.find(QStringLiteral("parkedLine-d-1")));
        QVERIFY(p.find(QStringLiteral("parkedList")));  // one draft left: the sheet stays
        // Closing comes before awaiting. The task ends with the sheet, so the other order would
        // wait for a sheet that nothing closes.
        kaldro::RouteStack::of(&p.window)->closeAll();
        await(std::move(sheet));
    }

    // Keep and a tap outside the confirmation both keep the draft.
    void keepingKeeps_data() {
        QTest::addColumn<bool>("outside");
        QTest::newRow("keep") << false;
        QTest::newRow("tap outside") << true;
    }

    void keepingKeeps() {
        QFETCH(bool, outside);
        Parked p({row("d-1", 12, 2)});
        QCoro::Task<void> sheet = p.open();
        QTRY_VERIFY(p.find(QStringLiteral("parkedList")));
        p.click(QStringLiteral("deleteParked-d-1"));
        QTRY_VERIFY(p.find(QStringLiteral("deleteDraftDialog")));
        if (outside)
            QTest::mouseClick(kaldro::RouteStack::of(&p.window)->top(), Qt::LeftButton, {}, QPoint(4, 4));
        else
            p.click(QStringLiteral("keepDraft"));
        // Down to one route means that the confirmation has gone and the sheet under it is still
        // open. Waiting for this first makes the checks below speak of the final state.
        QTRY_COMPARE(p.openCount(), 1);
        QVERIFY(p.find(QStringLiteral("parkedLine-d-1")));
        QCOMPARE(p.discards("d-1"), 0);
        kaldro::RouteStack::of(&p.window)->closeAll();
        await(std::move(sheet));
    }

    // The last draft deleted: the note, then the sheet closes.
    void lastDeletedClosesTheSheet() {
        Parked p({row("d-1", 12, 0)});
        QCoro::Task<void> sheet = p.open(false);
        QTRY_VERIFY(p.find(QStringLiteral("parkedList")));
        auto *route = qobject_cast<kaldro::KaldroSheetRoute *>(kaldro::RouteStack::of(&p.window)->top());
        QVERIFY(route && !route->isSidePanel());
        p.click(QStringLiteral("deleteParked-d-1"));
        // There is no closeAll() here: the task has to end by itself once the last draft is gone,
        // so awaiting it is part of the check.
        await(std::move(sheet));
        QVERIFY(p.noted(Strings::of().emptyDraftDeleted(12)));
        QCOMPARE(p.openCount(), 0);
        QVERIFY(p.pos().drafts().parked().isEmpty());
    }

    // Continue closes the sheet and makes the draft the order at the till.
    void continueResumes() {
        Parked p({row("d-1", 12, 2), row("d-2", 13, 1)});
        QCoro::Task<void> sheet = p.open();
        QTRY_VERIFY(p.find(QStringLiteral("parkedList")));
        auto *route = qobject_cast<kaldro::KaldroSheetRoute *>(kaldro::RouteStack::of(&p.window)->top());
        // The default open() is the computer form, so a side panel is expected, unlike in
        // lastDeletedClosesTheSheet.
        QVERIFY(route && route->isSidePanel());
        p.click(QStringLiteral("parked-d-2"));
        await(std::move(sheet));
        // The sheet may close before the resume is answered, so the order is waited for
        // separately. current() is tested before its id is read, since there may be no order yet.
        QTRY_VERIFY_WITH_TIMEOUT(p.pos().order().current() && p.pos().order().current()->id == QStringLiteral("d-2"),
                                 kSlow);
        QCOMPARE(p.till.core.requestsTo("POST", at("/orders/d-2/resume")).size(), 1);
    }

    // While the cart syncs every control waits; a draft gone at another till leaves the open
    // sheet at the next reload.
    void heldWhileSyncingAndLive() {
        Parked p({row("d-1", 12, 2), row("d-2", 13, 0)});
        QCoro::Task<void> sheet = p.open();
        QTRY_VERIFY(p.find(QStringLiteral("parkedList")));
        FakeResponse slow = FakeResponse::json(QJsonObject{{"error", "x"}}, 500);
        // The 300 ms delay keeps the sync running long enough for the checks on the held controls
        // to catch it.
        slow.headDelayMs = 300;
        p.desk.failCreate = slow;
        CartLine line;
        line.productVariantId = QStringLiteral("espresso-1");
        line.quantity = 1;
        // Started without awaiting, because awaiting would return after the very state this test
        // has to observe. guard() wraps the call, whose order creation is scripted to fail.
        fireAndForget(guard(&p.window, p.pos().order().addLine(line)));
        // Either flag is enough to hold the controls, so the later wait needs both of them down
        // before it expects an active control.
        QTRY_VERIFY(p.pos().order().syncing() || p.pos().busy());
        for (const char *key : {"parked-d-1", "deleteParked-d-1", "deleteParked-d-2"})
            QVERIFY2(!p.control(QString::fromLatin1(key))->isActive(), key);
        QTRY_VERIFY_WITH_TIMEOUT(!p.pos().order().syncing() && !p.pos().busy(), kSlow);
        QVERIFY(p.control(QStringLiteral("parked-d-1"))->isActive());

        // The list changes on the server's side with no request from this till, so the open sheet
        // can learn of it only through the loadParked() below.
        p.rows.removeFirst();  // resumed at another till
        await(p.pos().drafts().loadParked());
        QTRY_VERIFY(!p.find(QStringLiteral("parkedLine-d-1")));
        QTRY_VERIFY(p.find(QStringLiteral("parkedLine-d-2")));
        kaldro::RouteStack::of(&p.window)->closeAll();
        await(std::move(sheet));
    }

    // Away from the order section the screen shows the draft at the till with its cart's lines;
    // the button goes back to the order.
    void unplacedBar() {
        Parked p({});
        // The fixture's own window is not needed here; the screen gets a window of its own.
        p.window.hide();
        // Parked scripts no answers for preorders and print jobs, so empty lists are supplied
        // before the screen is built.
        p.till.core.on("GET", at("/preorders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        p.till.core.on("GET", at("/print-jobs"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        QWidget window;
        test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *screen = new PosScreen(p.pos());
        column->addWidget(screen);
        window.resize(1280, 800);
        window.show();
        for (const char *v : {"espresso-1", "croissant-1", "syrniki-1"}) {
            CartLine line;
            line.productVariantId = QString::fromLatin1(v);
            line.quantity = 1;
            // Lines are added one after another, each awaited. The three different dishes are the
            // 3 in the expected contents text further down.
            await(p.pos().order().addLine(line));
        }
        // The draft's number and total are read from the order below, so the cart has to be in
        // step with the server first.
        QTRY_VERIFY_WITH_TIMEOUT(!p.pos().order().syncing() && p.pos().order().current(), kSlow);
        // In the order section the bar must be absent; it appears after goTo() leaves that
        // section.
        QVERIFY(!kaldro::findByKeyIn(screen, QStringLiteral("unplacedDraft")));
        await(screen->goTo(PosSection::orders));
        QTRY_VERIFY(kaldro::findByKeyIn(screen, QStringLiteral("unplacedDraft")));
        const Order &draft = *p.pos().order().current();
        const Strings &s = Strings::of();
        // Two flags gathered over the labels, so the order in which the bar holds its title and
        // text does not matter.
        bool title = false, text = false;
        for (QLabel *label : kaldro::findByKeyIn(screen, QStringLiteral("unplacedDraft"))->findChildren<QLabel *>()) {
            title = title || label->text() == s.draftNotPlaced(int(draft.number));
            text = text || label->text() == s.draftNotPlacedText(draftContentsText(draft.orderType, 3, draft.total));
        }
        QVERIFY(title && text);
        QTest::mouseClick(kaldro::findByKeyIn(screen, QStringLiteral("backToOrder")), Qt::LeftButton);
        QTRY_COMPARE(screen->section(), PosSection::order);
        QTRY_VERIFY(!kaldro::findByKeyIn(screen, QStringLiteral("unplacedDraft")));
        // Deleted while its controller and window still exist. Deleting a child takes it out of
        // its parent, so the window does not delete it again.
        delete screen;
    }

    // The road on the stand-in: a dish typed and added by its digit, the order parked by a new
    // one and continued from the sheet.
    void parkAndContinueOnStandin() {
        constexpr int kAnswered = 20000;
        // server and settings are declared before parts, so they outlive the controller that works
        // with them.
        standin::StandinServer server;
        QVERIFY(server.start());
        test::TempSettings settings;
        test::StandinParts parts(server, std::make_shared<PrefsStore>(settings.filePath()),
                                 std::make_shared<MemoryStore>());
        PosController &pos = *parts.controller;
        // The till has to be bound before the cashier signs in, and the sale menu is checked after
        // that, because the search below needs its dishes.
        QVERIFY(test::bindDemoTill(pos, QStringLiteral("Касса у окна")));
        await(pos.session().pinSignIn(QStringLiteral("2222")));
        QVERIFY(pos.catalogue().saleMenu());
        // Computer mode is chosen before the screen is built, so PosScreen starts out in it.
        await(pos.screenMode().choose(PosScreenMode::computer));
        QWidget window;
        test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *screen = new PosScreen(pos);
        column->addWidget(screen);
        window.resize(1280, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        QLineEdit *search = screen->searchField()->edit();
        // The search field has to take the focus by itself, with no click, so that a dish can be
        // typed straight away.
        QTRY_VERIFY(QApplication::focusWidget() == search);

        const MenuVariantRef espresso = [&] {
            for (const MenuVariantRef &v : pos.catalogue().saleMenu()->variants())
                if (v->id == u"v-espresso") return v;
            return MenuVariantRef();
        }();
        QVERIFY(espresso);
        // Finds the variant's place within its product, counted from 1, because the digit key
        // chooses by that place. If v-espresso came second, n would be 2 and the key would be 2.
        int n = 0;
        for (const MenuVariant &v : espresso->product().variants) {
            ++n;
            if (v.id == espresso->id) break;
        }
        // One digit key can name places 1 to 9, so a longer list would need a different test.
        QVERIFY(n >= 1 && n <= 9);
        search->setText(espresso->product().name);
        // Qt numbers Key_0 to Key_9 in a row, so adding n to Key_0 gives the key for that digit.
        QTest::keyClick(search, Qt::Key(Qt::Key_0 + n));
        QTRY_VERIFY_WITH_TIMEOUT(
            pos.order().current() && pos.order().current()->items.size() == 1 && !pos.order().syncing(), kAnswered);
        QCOMPARE(pos.order().cart().first().productVariantId, QStringLiteral("v-espresso"));
        // Kept now because newOrder takes this draft off the till, and the id is needed to find it
        // in the list and to recognise it on its return.
        const QString parkedId = pos.order().current()->id;

        // Looks the control up on each call and gives null when it is missing or inactive, so
        // press can poll it without keeping an old pointer.
        const auto live = [&](const QString &key) {
            auto *pressable = qobject_cast<kaldro::KaldroPressable *>(kaldro::findByKey(screen, key));
            return pressable && pressable->isActive() ? pressable : nullptr;
        };
        // waits until the control can be pressed, then presses it
        const auto press = [&](const QString &key) {
            QTRY_VERIFY_WITH_TIMEOUT(live(key), kAnswered);
            QTest::mouseClick(live(key), Qt::LeftButton);
        };
        press(QStringLiteral("newOrder"));
        // The empty check protects first(). The draft just parked has to lead the list, not merely
        // be somewhere in it.
        QTRY_VERIFY_WITH_TIMEOUT(!pos.drafts().parked().isEmpty() && pos.drafts().parked().first().id == parkedId,
                                 kAnswered);
        press(QStringLiteral("parkedDrafts"));
        press(QStringLiteral("parked-") + parkedId);
        // The same id shows that the parked draft itself came back and not a new one, and the cart
        // of one line shows that its dish came with it.
        QTRY_VERIFY_WITH_TIMEOUT(
            pos.order().current() && pos.order().current()->id == parkedId && pos.order().cart().size() == 1,
            kAnswered);
        // the screen has taken the resumed draft once its notice shows
        const QString resumed = Strings::of().draftResumed(int(pos.order().current()->number));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // QTRY_VERIFY evaluates its expression again in every round, so the lambda called
                // on the spot searches the labels afresh each time.
                for (QLabel *label : window.findChildren<QLabel *>())
                    if (label->text() == resumed) return true;
                return false;
            }(),
            kAnswered);
        // Continuing the draft has to close the sheet as well, so no route may remain over the
        // screen.
        QCOMPARE(kaldro::RouteStack::of(screen)->openCount(), 0);

        // The screen goes before the window, the controller and the server are unwound at the end
        // of the test.
        delete screen;
    }
};

QTEST_MAIN(TestParkedDrafts)
#include "test_parked_drafts.moc"
