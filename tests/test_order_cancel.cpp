// Cancelling a placed order offscreen against a scripted server: the dialog's reason chips and
// what it gives, the line and consumed-food questions of an order being cooked, the items body,
// approval by PIN and by remote request, the consumed outcome the server asks for, and a cancel
// that is sent once however often it is pressed.

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/orders/cancel_dialog.h"
#include "till/ui/orders/cancel_flow.h"
#include "till/ui/orders/order_card.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using namespace tolvu::test;

namespace {

QJsonObject line(const char *id, const char *name, const char *status) {
    return QJsonObject{{"id", id},          {"productVariantId", "v-1"}, {"name", name},
                       {"quantity", 1},     {"unitPrice", "1000.00"},    {"lineTotal", "1000.00"},
                       {"productionStatus", status}};
}

// writeOff decides whether the reason is still offered once the kitchen has started: false hides
// it there, true keeps it.
QJsonObject reason(const char *id, const char *name, bool writeOff) {
    return QJsonObject{{"id", id}, {"name", name}, {"writeOff", writeOff}};
}

// A till signed in with the right to cancel, the server's order o-1 and a window to cancel it in.
struct CancelDesk {
    // The handlers below capture this and read members when a request arrives, so a desk must stay
    // where it was built for as long as its till can send.
    explicit CancelDesk(const char *status, QJsonArray lines = {}, QJsonArray reasons = {}) {
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, {"order.create", "order.cancel"});
        order = orderJson("o-1", 41, status, 3, QJsonObject{{"items", lines}, {"total", "3000.00"}});
        // The order is read at request time, not copied here, so a test may change fields such as
        // source or payment after construction and before it starts the flow.
        till.core.onHandler("GET", at("/orders/o-1"), [this](const RecordedRequest &) { return FakeResponse::json(order); });
        till.core.on("GET", at("/cancel-reasons"), FakeResponse::json(QJsonObject{{"items", reasons}}));
        till.core.onHandler("POST", at("/orders/o-1/cancel"), [this](const RecordedRequest &) {
            // The request being answered is already among the recorded ones, so the count less one
            // is its position. With one scripted answer, the first cancel gives 0 and takes it;
            // the second gives 1, which is past the end, and succeeds.
            const int served = int(cancels().size()) - 1;
            if (served < answers.size()) return answers.at(served);
            // Success changes the stored order itself, so a later read of o-1 also shows it
            // cancelled.
            order["status"] = "CANCELLED";
            order["cancel"] = QJsonObject{{"allowed", false}};
            return FakeResponse::json(order);
        });
        window = std::make_unique<QWidget>();
        testTheme(window.get());
        window->resize(1024, 768);
        // The window has to be shown: a child of a hidden window never reports isVisible, and
        // activeSoon would wait until it timed out.
        window->show();
    }
    ~CancelDesk() {
        // a dialog still open is closed first, so the flow waiting on it ends before its window goes
        kaldro::RouteStack::of(window.get())->closeAll();
        // Pending work runs once while the window still exists and again after it has gone, both
        // times with the till and the order alive.
        till.settle();
        window.reset();
        till.settle();
    }
    PosController &pos() { return *till.controller; }
    // The bodies are parsed afresh on each call, in the order they were sent, so first() is the
    // original attempt and last() the final retry. Clearing the core's requests empties this list
    // and also restarts the position used to pick scripted answers.
    QList<QJsonObject> cancels() const {
        QList<QJsonObject> out;
        for (const RecordedRequest &r : till.core.requestsTo("POST", at("/orders/o-1/cancel"))) out << r.json();
        return out;
    }
    QWidget *find(const QString &key) const { return kaldro::findByKey(window.get(), key); }
    // The key is looked up again on every poll, because the widget may not exist yet or may be
    // replaced while waiting. A missing, hidden, inactive or non-pressable widget gives false once
    // the wait runs out.
    bool activeSoon(const QString &key) const {
        return QTest::qWaitFor([&] {
            auto *p = qobject_cast<kaldro::KaldroPressable *>(find(key));
            return p && p->isVisible() && p->isActive();
        });
    }
    // QVERIFY2 returns from this helper only, so after a failure the calling test carries on with
    // the failure recorded. The macro's bare return is also why the helper must be void.
    void click(const QString &key) const {
        QVERIFY2(activeSoon(key), qPrintable(key));
        QTest::mouseClick(find(key), Qt::LeftButton);
    }
    // Replaces the whole text at once instead of sending keys, and works for one-line and
    // multi-line fields. It does not wait: the dialog must already be open, since a missing key
    // fails both casts and ends in QFAIL.
    void type(const QString &key, const QString &text) const {
        QWidget *w = find(key);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) edit->setText(text);
        else if (auto *lines = qobject_cast<QPlainTextEdit *>(w)) lines->setPlainText(text);
        else QFAIL(qPrintable(key));
    }
    // Having no note bar and having a bar with no note both read as an empty string.
    QString note() const {
        kaldro::KaldroNoteBar *bar = kaldro::KaldroNoteBar::of(window.get());
        return bar && bar->note() ? bar->note()->text : QString();
    }
    int openCount() const {
        kaldro::RouteStack *stack = kaldro::RouteStack::of(window.get());
        return stack ? stack->openCount() : 0;
    }
    // The whole flow from the card; reloads counted.
    QCoro::Task<void> cancel() {
        // The flow starts without being awaited, so a test can keep the task, answer the dialogs
        // and await it last. Awaiting before the final press would block on a dialog nobody
        // answers.
        return cancelFromCard(window.get(), pos(), QStringLiteral("o-1"), [this]() -> QCoro::Task<void> {
            ++reloads;
            co_return;
        }, [this] { ++boardReloads; });
    }

    // Declared first and so destroyed last, after the window, the answers and the order.
    PosTill till{1000};
    QJsonObject order;
    // Replies for successive cancel requests, matched by position. Requests past the end succeed,
    // so an empty list means the first cancel goes through.
    QList<FakeResponse> answers;
    // Held by pointer so that the destructor can drop the window between two rounds of settling
    // instead of at member destruction.
    std::unique_ptr<QWidget> window;
    // Counts runs of the flow's first callback, which is a coroutine; boardReloads counts the
    // second, a plain function. A completed cancel runs each once.
    int reloads = 0;
    int boardReloads = 0;
};

// The space before the number is a non-breaking one, and 41 is the order number given in
// CancelDesk. Both must match for the notes and the approval text to compare equal.
const QString kTitle = QStringLiteral("Заказ №\u00A041");

}  // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data supplies the
// rows for the slot of the same name. The class has no fields, so nothing passes from one test to
// the next.
class TestOrderCancel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choice_data() {
        QTest::addColumn<bool>("serverReasons");
        QTest::addColumn<bool>("kitchen");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reasonId");
        QTest::addColumn<QString>("reasonCode");
        QTest::addColumn<QString>("given");  // "-": no choice
        // Spaces at the ends do not count: " ab " is two characters after trimming, which is too
        // few for own words.
        QTest::newRow("own words too short") << false << false << "" << " ab " << "" << "" << "-";
        QTest::newRow("own words") << false << false << "" << "  ушёл гость " << "" << "" << "ушёл гость";
        // OTHER follows the rule for own words: "ab" is refused here, and in the next row longer
        // words pass with no reason code, so OTHER itself is never given as a code.
        QTest::newRow("other is own words") << false << false << "OTHER" << "ab" << "" << "" << "-";
        QTest::newRow("other with words") << false << false << "OTHER" << "без слов" << "" << "" << "без слов";
        // Without server reasons a started kitchen does not rule out the fixed codes, and a fixed
        // code needs no text.
        QTest::newRow("a fixed code needs no words") << false << true << "GUEST_REFUSED" << "" << "" << "GUEST_REFUSED" << "";
        // A lone space is trimmed to nothing, and the choice still stands because the chip is
        // enough.
        QTest::newRow("a server reason, no words") << true << false << "cr-guest" << " " << "cr-guest" << "" << "";
        // Once the server supplies reasons, words alone give no choice, however long they are.
        QTest::newRow("server reasons need a chip") << true << false << "" << "долго ждали" << "" << "" << "-";
        // cr-guest is not a write-off, so with the kitchen started it gives no choice even though
        // it is selected.
        QTest::newRow("the kitchen started: no plain reason") << true << true << "cr-guest" << "" << "" << "" << "-";
        // One character is accepted here: the minimum length applies to own words, not to text
        // added to a chosen reason.
        QTest::newRow("the kitchen started: a write-off") << true << true << "cr-spoiled" << "x" << "cr-spoiled" << "" << "x";
    }
    void choice() {
        QFETCH(bool, serverReasons);
        QFETCH(bool, kitchen);
        QFETCH(QString, selected);
        QFETCH(QString, text);
        QFETCH(QString, reasonId);
        QFETCH(QString, reasonCode);
        QFETCH(QString, given);
        QList<CancelReason> reasons;
        if (serverReasons) reasons = {{"cr-guest", "Гость передумал", false}, {"cr-spoiled", "Испорчено", true}};
        // An empty table cell stands for no chip selected, which the function takes as nullopt and
        // not as an empty id.
        const std::optional<CancelChoice> choice = cancelChoiceOf(
            reasons, kitchen, selected.isEmpty() ? std::nullopt : std::optional<QString>(selected), text);
        // The "-" marker is needed because an empty text is a valid result, as with GUEST_REFUSED,
        // and has to differ from no choice.
        QCOMPARE(choice.has_value(), given != u"-");
        if (!choice) return;
        // An id or code that is absent reads as empty, so the empty columns also check that the
        // other kind of reason was not filled in.
        QCOMPARE(choice->reasonId.value_or(QString()), reasonId);
        QCOMPARE(choice->reasonCode.value_or(QString()), reasonCode);
        QCOMPARE(choice->text, given);
    }

    // The subtitle names where the order came from, not the board's filter group.
    void subtitleNamesTheSource_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("channel");
        QTest::newRow("a call") << "OPERATOR" << "Звонок";
        QTest::newRow("an aggregator") << "AGGREGATOR" << "Агрегатор";
        QTest::newRow("a kiosk") << "KIOSK" << "Киоск";
        QTest::newRow("the till") << "POS" << "Касса";
    }
    void subtitleNamesTheSource() {
        QFETCH(QString, source);
        QFETCH(QString, channel);
        CancelDesk d("ACCEPTED", {line("i-1", "Плов", "PENDING")});
        // Set before the flow starts, so the order the server hands out already carries this
        // source.
        d.order["source"] = source;
        auto flow = d.cancel();
        QTRY_VERIFY(d.find("cancelDialog"));
        QStringList texts;
        for (QLabel *l : d.find("cancelDialog")->findChildren<QLabel *>()) texts << l->text();
        // The subtitle has no key, so it is found as the first label containing the spaced middle
        // dot. If there is none, value(0) is empty, the check fails and the message lists every
        // label's text.
        const QString subtitle = texts.filter(QStringLiteral(" \u00B7 ")).value(0);
        QVERIFY2(subtitle.startsWith(channel + QStringLiteral(" \u00B7 ")), qPrintable(texts.join(u'|')));
        // The flow waits for the dialog, so it has to be closed before the task is awaited.
        d.click("back");
        await(std::move(flow));
    }

    // No server reasons: the fixed chips, the field's label by the choice, and the body sent.
    void fixedReasonsWithoutCooking() {
        CancelDesk d("ACCEPTED", {line("i-1", "Плов", "PENDING")});
        auto flow = d.cancel();
        QTRY_VERIFY(d.find("cancelDialog"));
        // These chips are keyed by their code; chips made from server reasons are keyed by the
        // name shown.
        const QStringList codes{"GUEST_NO_SHOW", "GUEST_REFUSED", "ORDER_MISTAKE", "OTHER"};
        for (const QString &code : codes) QVERIFY2(d.find("cancelReason-" + code), qPrintable(code));
        QVERIFY(!d.find("cancelReadyConfirm"));
        QVERIFY(!qobject_cast<kaldro::KaldroPressable *>(d.find("confirmCancel"))->isActive());
        // Two characters and no chip leave confirm inactive, the same limit that the choice table
        // checks.
        d.type("reason", "ab");
        QVERIFY(!qobject_cast<kaldro::KaldroPressable *>(d.find("confirmCancel"))->isActive());
        d.click("cancelReason-GUEST_REFUSED");
        // The field still holds "ab", which would go along with the chosen code. Emptied, it
        // leaves the body with reasonCode alone and no reason key.
        d.type("reason", "");
        d.click("confirmCancel");
        await(std::move(flow));
        QCOMPARE(d.cancels().size(), 1);
        QCOMPARE(d.cancels().first(), (QJsonObject{{"reasonCode", "GUEST_REFUSED"}}));
        QCOMPARE(d.note(), kTitle + QStringLiteral(" отменён"));
        QCOMPARE(d.reloads, 1);
        QCOMPARE(d.boardReloads, 1);
    }

    // Server reasons with a line cooking: only the write-off reasons, under the kitchen notice.
    void kitchenStartedShowsWriteOffReasonsOnly() {
        // Both reasons come from the server, but the line is cooking, so only the one with
        // writeOff true may appear.
        CancelDesk d("COOKING", {line("i-1", "Плов", "COOKING")},
                     {reason("cr-guest", "Гость передумал", false), reason("cr-spoiled", "Блюдо испорчено", true)});
        auto flow = d.cancel();
        QTRY_VERIFY(d.find("cancelDialog"));
        QVERIFY(!d.find("cancelReason-Гость передумал"));
        QVERIFY(d.find("cancelReason-Блюдо испорчено"));
        bool noted = false;
        for (QLabel *l : d.find("cancelDialog")->findChildren<QLabel *>())
            noted = noted || l->text() == QStringLiteral("со списанием");
        QVERIFY(noted);
        d.click("cancelReason-Блюдо испорчено");
        // Confirm must be seen active first; otherwise the later check for an inactive button
        // would pass even if the first press had selected nothing.
        QVERIFY(d.activeSoon("confirmCancel"));
        // pressing the selected chip again clears the choice
        d.click("cancelReason-Блюдо испорчено");
        QTRY_VERIFY(!qobject_cast<kaldro::KaldroPressable *>(d.find("confirmCancel"))->isActive());
        d.click("back");
        await(std::move(flow));
        QVERIFY(d.cancels().isEmpty());
    }

    // Own words on an order being cooked: a question per cooking line in line order, the
    // consumed question for the prepared line, and one body with every answer.
    void cookingLinesAnswered() {
        // No server reasons are given, so own words suffice. The two cooking lines each get a
        // question; i-3 is ready and is covered by the consumed question.
        CancelDesk d("COOKING",
                     {line("i-1", "Плов", "COOKING"), line("i-2", "Лагман", "COOKING"), line("i-3", "Самса", "READY")});
        auto flow = d.cancel();
        QTRY_VERIFY(d.find("cancelDialog"));
        d.type("reason", "  гость ушёл ");
        d.click("confirmCancel");
        QTRY_VERIFY(d.find("lineCooking"));
        d.click("lineNotUsed");
        // Both line questions carry the same key, so finding it does not tell the second from the
        // first. The open count adds that exactly one route is open when the next answer is
        // clicked.
        QTRY_VERIFY(d.openCount() == 1 && d.find("lineCooking"));
        d.click("lineWaste");
        QTRY_VERIFY(d.find("consumedOutcome"));
        d.click("consumedWaste");
        await(std::move(flow));
        QCOMPARE(d.cancels().size(), 1);
        // The reason is trimmed, items lists only the two cooking lines, and the answer for i-3
        // travels as the top-level consumed value.
        const QJsonObject sent{{"reason", "гость ушёл"},
                               {"items", QJsonArray{QJsonObject{{"itemId", "i-1"}, {"outcome", "NOT_USED"}},
                                                    QJsonObject{{"itemId", "i-2"}, {"outcome", "WASTE"}}}},
                               {"consumed", "WASTE"}};
        QCOMPARE(d.cancels().first(), sent);
    }

    void closingALineQuestionCancelsNothing() {
        CancelDesk d("COOKING", {line("i-1", "Плов", "COOKING"), line("i-2", "Лагман", "COOKING")});
        auto flow = d.cancel();
        QTRY_VERIFY(d.find("cancelDialog"));
        d.type("reason", "гость ушёл");
        d.click("confirmCancel");
        QTRY_VERIFY(d.find("lineCooking"));
        d.click("lineNotUsed");
        QTRY_VERIFY(d.openCount() == 1 && d.find("lineCooking"));
        // The first line is already answered when Escape closes the second question. The whole
        // cancel is dropped: that answer is not sent and the card is not reloaded.
        QTest::keyClick(d.find("lineCooking"), Qt::Key_Escape);
        await(std::move(flow));
        QVERIFY(d.cancels().isEmpty());
        QCOMPARE(d.reloads, 0);
    }

    // The server wants the consumed outcome: asked once with the named lines, then sent again.
    void consumedOutcomeRequired() {
        CancelDesk d("ACCEPTED", {line("i-1", "Плов", "PENDING")});
        // The second item has no name on purpose, to check that the question copes with an
        // incomplete list.
        const QJsonObject refusal{
            {"error", QJsonObject{{"code", "BUSINESS_RULE_VIOLATED"},
                                  {"message", "Скажите, что сделать с продуктами"},
                                  {"details", QJsonObject{{"rule", "CONSUMED_OUTCOME_REQUIRED"},
                                                          {"items", QJsonArray{QJsonObject{{"name", "Плов"}}, QJsonObject{}}}}}}}};
        // Only the first cancel is refused; the repeat falls past the end of the list and
        // succeeds.
        d.answers = {FakeResponse::json(refusal, 422)};
        auto flow = d.cancel();
        QTRY_VERIFY(d.find("cancelDialog"));
        d.click("cancelReason-ORDER_MISTAKE");
        d.click("confirmCancel");
        QTRY_VERIFY(d.find("consumedOutcome"));
        bool listed = false;
        for (QLabel *l : d.find("consumedOutcome")->findChildren<QLabel *>())
            listed = listed || l->text().startsWith(QStringLiteral("Плов\n\n"));
        QVERIFY(listed);
        d.click("consumedReturn");
        await(std::move(flow));
        QCOMPARE(d.cancels().size(), 2);
        // The first body must lack consumed, since the flow asks for it only after the refusal.
        // The return button's answer is then sent as RETURN_TO_STOCK.
        QVERIFY(!d.cancels().first().contains("consumed"));
        QCOMPARE(d.cancels().last().value("consumed").toString(), QStringLiteral("RETURN_TO_STOCK"));
        QCOMPARE(d.note(), kTitle + QStringLiteral(" отменён"));
    }

    void approval_data() {
        QTest::addColumn<bool>("remote");
        QTest::newRow("by PIN") << false;
        QTest::newRow("by remote request") << true;
    }
    // A server reason refused for want of approval: the approval dialog, then the same cancel
    // with the approval, and the card read again.
    void approval() {
        QFETCH(bool, remote);
        CancelDesk d("COOKING", {line("i-1", "Плов", "COOKING")}, {reason("cr-spoiled", "Блюдо испорчено", true)});
        const QJsonObject refusal{{"error", QJsonObject{{"code", "FORBIDDEN"},
                                                        {"message", "Нужно подтверждение администратора"},
                                                        {"details", QJsonObject{{"rule", "APPROVAL_REQUIRED"}}}}}};
        // One refusal for want of approval, then success, so exactly two cancels are expected
        // whichever way approval is given.
        d.answers = {FakeResponse::json(refusal, 403)};
        d.till.core.on("POST", at("/orders/o-1/approval-requests"), FakeResponse::json(QJsonObject{{"id", "apr-1"}}, 201));
        // The request reads as approved from the first look, so the remote row goes on without any
        // further press.
        d.till.core.on("GET", at("/approval-requests/apr-1"), FakeResponse::json(QJsonObject{{"id", "apr-1"}, {"status", "APPROVED"}}));
        auto flow = d.cancel();
        QTRY_VERIFY(d.find("cancelDialog"));
        d.click("cancelReason-Блюдо испорчено");
        d.click("confirmCancel");
        QTRY_VERIFY(d.find("approvalDialog"));
        bool asked = false;
        for (QLabel *l : d.find("approvalDialog")->findChildren<QLabel *>())
            asked = asked || l->text() == QStringLiteral("Отмена заказа, который уже готовят: ") + kTitle;
        QVERIFY(asked);
        if (remote) {
            d.click("approvalAsk");
        } else {
            d.type("approvalPin", "123456");
            d.click("approvalConfirm");
        }
        await(std::move(flow));
        QCOMPARE(d.cancels().size(), 2);
        QCOMPARE(d.cancels().first(), (QJsonObject{{"reasonId", "cr-spoiled"}}));
        const QJsonObject approval = remote ? QJsonObject{{"requestId", "apr-1"}} : QJsonObject{{"pin", "123456"}};
        // The retry repeats the first body and adds only the approval: the request's id for the
        // remote way, the typed digits for the PIN.
        QCOMPARE(d.cancels().last(), (QJsonObject{{"reasonId", "cr-spoiled"}, {"approval", approval}}));
        if (remote) {
            const QJsonObject filed = d.till.core.requestsTo("POST", at("/orders/o-1/approval-requests")).first().json();
            // The approval request carries a reasonCode beside the reasonId, unlike the cancel
            // body, which names the server reason by id alone.
            QCOMPARE(filed, (QJsonObject{{"kind", "ORDER_CANCEL"}, {"reasonId", "cr-spoiled"}, {"reasonCode", "CANCEL_IN_KITCHEN"}}));
        }
        QCOMPARE(d.note(), kTitle + QStringLiteral(" отменён"));
        QCOMPARE(d.boardReloads, 1);
    }

    // A double press of confirm and a held Enter send one cancel; two callers of one order's
    // cancel share the one request and its answer.
    void sentOnce() {
        CancelDesk d("ACCEPTED", {line("i-1", "Плов", "PENDING")});
        auto flow = d.cancel();
        QTRY_VERIFY(d.find("cancelDialog"));
        d.click("cancelReason-GUEST_NO_SHOW");
        QVERIFY(d.activeSoon("confirmCancel"));
        // A press can close the dialog and destroy the button while events are still being sent.
        // The QPointer then turns null, and the later presses are skipped instead of reaching a
        // deleted widget.
        const QPointer<QWidget> confirm = d.find("confirmCancel");
        confirm->setFocus();
        QTest::mouseDClick(confirm, Qt::LeftButton);
        if (confirm) QTest::mouseClick(confirm, Qt::LeftButton);
        // Enter held: the first press and its repeats
        for (int i = 0; i < 5 && confirm; ++i) {
            // The last argument marks auto-repeat: false for i = 0, the real press, and true for
            // the four that follow.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), i > 0);
            QApplication::sendEvent(confirm, &press);
        }
        await(std::move(flow));
        QCOMPARE(d.cancels().size(), 1);

        // The first half left the order cancelled and one request on record. Both are reset so
        // that the count below covers only the two direct calls.
        d.order["status"] = "ACCEPTED";
        d.till.core.clearRequests();
        auto first = d.pos().cancellation().cancel("o-1", "гость ушёл", {});
        // The order counts as closing as soon as the call returns, before anything is awaited. The
        // second call is made in that state and joins the request already under way.
        QVERIFY(d.pos().cancellation().closing("o-1"));
        auto second = d.pos().cancellation().cancel("o-1", "гость ушёл", {});
        QCOMPARE(await(std::move(first)).status, QStringLiteral("CANCELLED"));
        QCOMPARE(await(std::move(second)).status, QStringLiteral("CANCELLED"));
        QCOMPARE(d.cancels().size(), 1);
        // The mark is cleared once the shared request has been answered, so it does not stay on
        // the order.
        QVERIFY(!d.pos().cancellation().closing("o-1"));
    }

    // A ready order: the dialog in its ready form, every line written off, "WASTE" sent.
    void readyOrderWritesOff() {
        CancelDesk d("READY_FOR_PICKUP", {line("i-1", "Плов", "READY")});
        // The permission and payment have to be in place before the flow starts, as the ready form
        // takes its money text from the order it reads.
        d.order["cancel"] = QJsonObject{{"allowed", true}};
        d.order["payment"] = QJsonObject{{"status", "PAID"}, {"paid", "3000.00"}, {"pending", "0.00"}, {"due", "0.00"}, {"refundDue", "0.00"}};
        auto flow = d.cancel();
        QTRY_VERIFY(d.find("cancelReadyConfirm"));
        QVERIFY(qobject_cast<QLabel *>(d.find("cancelMoney"))->text().contains(QStringLiteral("«Возврат денег»")));
        d.type("reason", "гость не пришёл");
        d.click("cancelReadyWaste");
        await(std::move(flow));
        QCOMPARE(d.cancels().size(), 1);
        // The write-off button answers for the whole order: consumed is sent with no items list,
        // and no separate consumed question is asked.
        QCOMPARE(d.cancels().first(), (QJsonObject{{"reason", "гость не пришёл"}, {"consumed", "WASTE"}}));
        QCOMPARE(d.note(), kTitle + QStringLiteral(" отменён, продукты списаны"));
    }
    // The card's cancel button runs this cancel and the card shows the order as the server has it.
    void fromTheCard() {
        CancelDesk d("ACCEPTED", {line("i-1", "Плов", "PENDING")});
        // Adding the card to the window's layout makes the window its parent, so it is destroyed
        // with the window.
        auto *card = new OrderCard(d.pos(), "o-1", true);
        auto *column = new QVBoxLayout(d.window.get());
        column->addWidget(card);
        d.click("cancelOrder");
        QTRY_VERIFY(d.find("cancelDialog"));
        d.click("cancelReason-GUEST_NO_SHOW");
        d.click("confirmCancel");
        // The card runs the flow itself and the test holds no task to await, so each result is
        // polled for.
        QTRY_COMPARE(d.cancels().size(), 1);
        QTRY_COMPARE(d.note(), kTitle + QStringLiteral(" отменён"));
        QTRY_COMPARE(card->order()->status, QStringLiteral("CANCELLED"));
    }

    // The stand-in's side: a cancel without and with lines in the kitchen, a branch reason that
    // wants approval, the history that tells the order's life, and an order of an earlier day.
    void standinCancellation() {
        standin::StandinServer server;
        QVERIFY(server.start());
        TempSettings settings;
        StandinParts parts(server, std::make_shared<PrefsStore>(settings.filePath()), std::make_shared<tolvu::MemoryStore>());
        PosController &pos = *parts.controller;
        QVERIFY(bindDemoTill(pos, QStringLiteral("Касса у окна")));
        await(pos.session().pinSignIn(standin::StandinServer::demo().staff[1].pin));
        CancellationArea &area = pos.cancellation();
        const QJsonArray two{QJsonObject{{"productVariantId", "v-espresso"}, {"quantity", 1}},
                             QJsonObject{{"productVariantId", "v-croissant"}, {"quantity", 1}}};
        // Gives the rule named by a refusal, or an empty string when the call succeeds or the
        // error names none. Comparing with a rule therefore also fails if the cancel went through.
        // Exceptions of other types pass on to the test.
        const auto ruleOf = [](QCoro::Task<Order> task) -> QString {
            try {
                await(std::move(task));
            } catch (const ApiException &e) {
                return e.rule().value_or(QString());
            }
            return QString();
        };

        const QString plain = server.addOrder({{"items", two}, {"status", "ACCEPTED"}});
        QCOMPARE(await(area.cancel(plain, "гость ушёл", {})).status, QStringLiteral("CANCELLED"));

        const QString cooking = server.addOrder({{"items", two}, {"status", "COOKING"}});
        QVERIFY(server.setLineStatus(cooking, 0, "COOKING"));
        QVERIFY(server.setLineStatus(cooking, 1, "READY"));
        const Order before = await(pos.order().getOrder(cooking));
        const CancellationArea::LineOutcomes outcomes{{before.items[0].id, "WASTE"}};
        QCOMPARE(ruleOf(area.cancel(cooking, "гость ушёл", outcomes)), QStringLiteral("CONSUMED_OUTCOME_REQUIRED"));
        const Order cancelled = await(area.cancel(cooking, "гость ушёл", outcomes, QStringLiteral("RETURN_TO_STOCK")));
        QCOMPARE(cancelled.status, QStringLiteral("CANCELLED"));
        QCOMPARE(cancelled.items[0].cancelOutcome.value_or(QString()), QStringLiteral("WASTE"));
        QCOMPARE(cancelled.items[1].cancelOutcome.value_or(QString()), QStringLiteral("RETURN_TO_STOCK"));

        const QString byReason = server.addOrder({{"items", two}, {"status", "COOKING"}});
        QCOMPARE(ruleOf(area.cancelByReason(byReason, "cr-spoiled", "")), QStringLiteral("APPROVAL_REQUIRED"));
        QVERIFY(!await(area.requestCancelApproval(byReason, QStringLiteral("cr-spoiled"), "")).isEmpty());
        // the approval dialog takes six digits: the administrator's approval PIN, not the sign-in one
        const standin::DemoStaff admin = standin::StandinServer::demo().staff[0];
        QCOMPARE(admin.approvalPin.size(), 6);
        // Each try goes to the same order. A refused approval must leave it open, or the correct
        // PIN further down would have nothing to cancel.
        const auto approvalRuleOf = [&](const QString &pin) {
            try {
                await(area.cancelByReason(byReason, "cr-spoiled", "", Approval::byPin(pin)));
            } catch (const ApiException &e) {
                return e.rule().value_or(QString());
            }
            return QString();
        };
        QCOMPARE(approvalRuleOf(admin.pin), QStringLiteral("APPROVAL_INVALID"));
        // A six-digit approval PIN is not enough in itself: the one belonging to the signed-in
        // member of staff is refused too.
        QCOMPARE(approvalRuleOf(standin::StandinServer::demo().staff[1].approvalPin), QStringLiteral("APPROVAL_INVALID"));
        QCOMPARE(await(area.cancelByReason(byReason, "cr-spoiled", "", Approval::byPin(admin.approvalPin))).status,
                 QStringLiteral("CANCELLED"));
        // an approval PIN the administrator sets is the one that approves from then on
        await(pos.session().lock());
        await(pos.session().pinSignIn(admin.pin));
        // The PIN is changed in the administrator's own session, hence the lock and sign-in on
        // each side; the cancels that follow run as the first cashier again.
        await(pos.session().setApprovalPin(QStringLiteral("246802"), standin::StandinServer::demo().adminPassword, {}));
        await(pos.session().lock());
        await(pos.session().pinSignIn(standin::StandinServer::demo().staff[1].pin));
        // A fresh order is needed because the previous one is already cancelled. The replaced PIN
        // is tried first, while the order is still open.
        const QString second = server.addOrder({{"items", two}, {"status", "COOKING"}});
        QCOMPARE(ruleOf(area.cancelByReason(second, "cr-spoiled", "", Approval::byPin(admin.approvalPin))),
                 QStringLiteral("APPROVAL_INVALID"));
        QCOMPARE(await(area.cancelByReason(second, "cr-spoiled", "", Approval::byPin(QStringLiteral("246802")))).status,
                 QStringLiteral("CANCELLED"));

        const OrderOperationHistory history = await(area.orderHistory(cooking));
        QStringList kinds;
        for (const OrderOperationEvent &e : history.items) kinds << e.kind;
        // Two items give two ITEM_ADDED entries. The line status changes and the refused cancel
        // leave no entry, so CANCELLED directly follows the single status change.
        QCOMPARE(kinds, (QStringList{"ORDER_CREATED", "ITEM_ADDED", "ITEM_ADDED", "STATUS_CHANGED", "CANCELLED"}));
        QCOMPARE(history.items.last().reason.value_or(QString()), QStringLiteral("гость ушёл"));
        QCOMPARE(history.items.last().was(Strings::of()).value_or(QString()), QStringLiteral("Готовится"));

        const QString old = server.addOrder({{"items", two}, {"status", "ACCEPTED"}, {"paid", true}});
        QVERIFY(server.ageOrder(old, 2));
        await(area.loadUnfinished());
        // The orders added earlier have been cancelled, so the aged one is the only one listed.
        QCOMPARE(area.unfinished()->size(), 1);
        const UnfinishedOrder left = area.unfinished()->first();
        QCOMPARE(left.orderId, old);
        // At least two days, not exactly two, so the check also holds if midnight passes during
        // the test.
        QVERIFY(QDate::fromString(left.day, Qt::ISODate).daysTo(QDate::currentDate()) >= 2);
        QVERIFY(left.canComplete && left.canCancel);
        QCOMPARE(await(area.settleDay(old, true, "закрыли день")).status, QStringLiteral("COMPLETED"));
        await(area.loadUnfinished());
        QVERIFY(area.unfinished()->isEmpty());

        // the program's demo: one order left cooking and unpaid, one paid and ready
        server.seedLeftOpen();
        await(area.loadUnfinished());
        QCOMPARE(area.unfinished()->size(), 2);
        // The order matters: the unpaid one comes first, with money due and no way to complete it,
        // and the paid one second.
        QVERIFY(!area.unfinished()->at(0).canComplete && area.unfinished()->at(0).due > Money(0));
        QVERIFY(area.unfinished()->at(1).canComplete);

        // the list belongs to whoever read it: gone at sign-out, and a failed read for the next
        // cashier shows nothing of it
        await(pos.session().logout());
        // After sign-out the list is unset, which differs from the loaded but empty list checked
        // above.
        QVERIFY(!area.unfinished());
        await(pos.session().pinSignIn(standin::StandinServer::demo().staff[0].pin));
        // Signing in does not load the list; it stays unset until loadUnfinished succeeds.
        QVERIFY(!area.unfinished());
        server.dropAnswers(QStringLiteral("/unfinished-orders"));
        bool failed = false;
        try {
            await(area.loadUnfinished());
        } catch (const TillException &) {
            failed = true;
        }
        QVERIFY(failed);
        // A failed read must leave the list unset, not empty, as an empty one would say that
        // nothing is left open.
        QVERIFY(!area.unfinished());
        server.dropAnswers(QString());
        await(area.loadUnfinished());
        QCOMPARE(area.unfinished()->size(), 2);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestOrderCancel)
#include "test_order_cancel.moc"
