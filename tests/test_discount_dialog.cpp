// The discount dialog offscreen and the cart's discount flow against a real HTTP server: what
// the Apply button accepts and what it hands back, the switch between percent and tenge with
// its quick values, closing without a result, and the refusal that calls the administrator.

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/order_entry/discount_dialog.h"
#include "till/ui/common/till_field.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace tolvu;
using test::at;
using test::await;
using test::FakeResponse;

namespace {

// Puts the given details into a 403 FORBIDDEN answer under error.details. Code, message and status
// stay fixed, so the rows of approvalRoad differ only in the rule and kind they pass here.
FakeResponse refusal(const QJsonObject &details) {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", "FORBIDDEN"}, {"message", "Нужно подтверждение"}, {"details", details}}}},
        403);
}

// A themed window, and the draft o-1 at the till for the flow.
struct Desk {
    // The draft is made before the window, so runDiscount has an order to work on from the first
    // line of a test. The window is made active because Qt gives keyboard focus only inside the
    // active window, and approvalRoad presses a key.
    Desk() {
        desk.draft();
        window.resize(1024, 768);
        test::testTheme(&window);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // the scripted answers go before what they read
    ~Desk() { desk.till.core.clearScript(); }
    PosController &pos() { return desk.pos(); }
    // Null means either that no widget has the key or that the widget is not a T, since
    // qobject_cast gives null for both. That lets tests poll with QTRY_VERIFY until a dialog is
    // built, and check with a plain ! that a widget is gone.
    template <typename T = QWidget>
    T *find(const QString &key) const {
        return qobject_cast<T *>(kaldro::findByKey(&window, key));
    }
    QLineEdit *field(const char *key) const { return find<QLineEdit>(QString::fromLatin1(key)); }
    // A missing button reads as false, the same as an inactive one, so wait for the dialog before
    // asking.
    bool applyLive() const {
        auto *apply = find<kaldro::KaldroPressable>(QStringLiteral("applyDiscount"));
        return apply && apply->isActive();
    }
    // QVERIFY2 returns from this helper only. When the key is not found the failure is recorded,
    // but the calling test carries on with its next line.
    void click(const char *key) const {
        QWidget *w = find(QString::fromLatin1(key));
        QVERIFY2(w, key);
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // Looks only at the topmost route and wants the whole label text, so a no-break space in the
    // expected string counts. isVisibleTo(top) judges visibility relative to that route, which
    // leaves out labels hidden inside the dialog.
    bool shownText(const QString &text) const {
        const kaldro::RouteStack *stack = kaldro::RouteStack::of(&window);
        QWidget *top = stack ? stack->top() : nullptr;
        if (!top) return false;
        for (QLabel *label : top->findChildren<QLabel *>())
            if (label->text() == text && label->isVisibleTo(top)) return true;
        return false;
    }
    // Needs a route stack on the window, so it is called after a dialog has been shown; 0 then
    // means that every dialog has closed.
    qsizetype openCount() const { return kaldro::RouteStack::of(&window)->openCount(); }
    // a note at the foot says it
    bool noted(const QString &text) const {
        // Searches the whole window, not just the top route, and accepts a label that merely
        // contains the text, so a note may wrap the server's message in words of its own.
        for (QLabel *label : window.findChildren<QLabel *>())
            if (label->text().contains(text)) return true;
        return false;
    }

    // Declared before the window so that it is destroyed after it: widgets still on the window go
    // while the controller they were given exists.
    test::OrderTill desk;
    QWidget window;
};

}  // namespace

// Each test builds its own Desk, so server, till, order and window start fresh and the tests can
// run in any order.
class TestDiscountDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { kaldro::loadKaldroFonts(); }

    // What Apply accepts, and the values it hands back.
    void validity_data() {
        // The value is typed exactly as written in the row. For a row that is not valid, sent
        // stays empty and is not compared, because validity() returns before reaching it.
        QTest::addColumn<bool>("amount");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("sent");  // the percent text, or the amount in the server's form
        QTest::newRow("12,5 %") << false << "12,5" << "Гость" << true << "12.5";
        QTest::newRow(" 7 % with blanks around") << false << " 7 " << "  Гость  " << true << "7";
        // A percent is checked for its form, not its range: 0 and 150 pass and are left to the
        // server, while a third decimal, a fourth digit before the point, a minus sign or a point
        // with nothing after it keeps Apply inactive.
        QTest::newRow("0 %: the server judges") << false << "0" << "Гость" << true << "0";
        QTest::newRow("150 %: the server judges") << false << "150" << "Гость" << true << "150";
        QTest::newRow("5.555 %") << false << "5.555" << "Гость" << false << "";
        QTest::newRow("1000 %") << false << "1000" << "Гость" << false << "";
        QTest::newRow("-5 %") << false << "-5" << "Гость" << false << "";
        QTest::newRow("12. %") << false << "12." << "Гость" << false << "";
        // These are the Arabic-Indic digits for 12. Unicode counts them as digits, so a check
        // built on QChar::isDigit would let them through; the field must not.
        QTest::newRow("other digits %") << false << QString::fromUtf8("\u0661\u0662") << "Гость" << false << "";
        // Amounts may carry a blank between thousands and a comma for the decimals, and go out
        // with a point and two decimals: "1 000" becomes "1000.00".
        QTest::newRow("1 000 ₸") << true << "1 000" << "Гость" << true << "1000.00";
        QTest::newRow("12,50 ₸") << true << "12,50" << "Гость" << true << "12.50";
        // Unlike a percent of 0, an amount of zero is refused in the dialog itself, however it is
        // written.
        QTest::newRow("0 ₸") << true << "0" << "Гость" << false << "";
        QTest::newRow("0,00 ₸") << true << "0,00" << "Гость" << false << "";
        QTest::newRow("-100 ₸") << true << "-100" << "Гость" << false << "";
        // The reason is measured without its outer blanks: six characters are typed here, but only
        // two letters count, which is too short although the value 10 is fine.
        QTest::newRow("two letters in blanks") << false << "10" << "  аб  " << false << "";
        QTest::newRow("no reason") << true << "500" << "" << false << "";
    }

    void validity() {
        QFETCH(bool, amount);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        QFETCH(bool, valid);
        QFETCH(QString, sent);
        Desk d;
        // The task is held, not awaited, while the test works the dialog. Awaiting it here would
        // block, since the result comes only from the clicks further down.
        QCoro::Task<std::optional<DiscountInput>> shown = DiscountDialog::show(&d.window);
        QTRY_VERIFY(d.field("discountValue"));
        // The mode is switched before anything is typed, because switching empties the value
        // field.
        if (amount) d.click("discountMode-amount");
        d.field("discountValue")->setText(value);
        d.field("discountReason")->setText(reason);
        QCOMPARE(d.applyLive(), valid);
        if (!valid) {
            // Cancel is what ends the task in these rows; without it the await would have no
            // result to wait for.
            d.click("cancelDiscount");
            QCOMPARE(await(std::move(shown)), std::nullopt);
            return;
        }
        d.click("applyDiscount");
        const std::optional<DiscountInput> got = await(std::move(shown));
        QVERIFY(got);
        QCOMPARE(got->reason, reason.trimmed());
        // Exactly one of percent and amount is set, matching the mode. These two checks also guard
        // the dereference in the last comparison, which reads whichever one the mode calls for.
        QCOMPARE(got->percent.has_value(), !amount);
        QCOMPARE(got->amount.has_value(), amount);
        QCOMPARE(amount ? got->amount->toApi() : *got->percent, sent);
    }

    // A mode starts empty and keeps the reason; a quick value fills the field and shows as
    // chosen only while the field holds exactly its text.
    void modesAndQuickValues() {
        Desk d;
        QCoro::Task<std::optional<DiscountInput>> shown = DiscountDialog::show(&d.window);
        QTRY_VERIFY(d.field("discountValue"));
        QVERIFY(d.shownText(Strings::of().discountPercent()));
        QVERIFY(d.find(QStringLiteral("discountQuick-15")));
        d.click("discountQuick-15");
        QCOMPARE(d.field("discountValue")->text(), QStringLiteral("15"));
        QVERIFY(d.find<TillChip>(QStringLiteral("discountQuick-15"))->isSelected());
        d.field("discountReason")->setText(QStringLiteral("Постоянный"));
        QVERIFY(d.applyLive());

        // The value is dropped because the same digits mean something else in the other mode: a 15
        // left over from 15 % would now read as 15 ₸. The reason does not depend on the mode and
        // stays.
        d.click("discountMode-amount");
        QCOMPARE(d.field("discountValue")->text(), QString());
        QCOMPARE(d.field("discountReason")->text(), QStringLiteral("Постоянный"));
        QVERIFY(d.shownText(Strings::of().discountTenge()));
        QVERIFY(!d.find(QStringLiteral("discountQuick-15")));
        // The chips are replaced along with the mode, so the pointer is taken only after the
        // switch. It is then used across typing and clicking, which therefore must not rebuild the
        // chips.
        QTRY_VERIFY(d.find<TillChip>(QStringLiteral("discountQuick-1000")));
        auto *thousand = d.find<TillChip>(QStringLiteral("discountQuick-1000"));
        QCOMPARE(thousand->label(), Money::parse("1000").format());
        d.field("discountValue")->setText(QStringLiteral("1 000"));
        QVERIFY(d.applyLive());
        QVERIFY(!thousand->isSelected());  // the same amount, not the same text
        // The click overwrites "1 000" with the chip's own text, and that exact match is what
        // turns the chip on.
        d.click("discountQuick-1000");
        QVERIFY(thousand->isSelected());
        d.click("applyDiscount");
        const std::optional<DiscountInput> got = await(std::move(shown));
        QVERIFY(got && got->amount);
        QCOMPARE(*got->amount, Money::parse("1000"));
    }

    // Cancel, the close button and a tap outside all leave the order alone.
    void closingCallsNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancelDiscount";
        QTest::newRow("close") << "kaldroClose";
        // An empty key stands for the tap outside, which has no widget of its own to look up.
        QTest::newRow("outside") << "";
    }

    void closingCallsNothing() {
        QFETCH(QString, how);
        Desk d;
        QCoro::Task<void> flow = runDiscount(&d.window, &d.pos());
        QTRY_VERIFY(d.field("discountValue"));
        // Both fields are filled validly first, so that Apply could have sent the discount and
        // only the way of closing keeps the request from going out.
        d.field("discountValue")->setText(QStringLiteral("10"));
        d.field("discountReason")->setText(QStringLiteral("Гость ждал"));
        // The top route is clicked at (4, 4), close to its corner and away from the dialog's panel
        // in a 1024 by 768 window.
        if (how.isEmpty())
            QTest::mouseClick(kaldro::RouteStack::of(&d.window)->top(), Qt::LeftButton, {}, QPoint(4, 4));
        else
            d.click(qPrintable(how));
        await(std::move(flow));
        QCOMPARE(d.openCount(), 0);
        // the realtime link may knock at any time; nothing that changes the order may go out
        QStringList changes;
        for (const test::RecordedRequest &r : d.desk.till.core.requests())
            if (r.method != "GET") changes << QString::fromLatin1(r.method + ' ' + r.path);
        QVERIFY2(changes.isEmpty(), qPrintable(changes.join(u", ")));
    }

    // The server wants an administrator: the approval dialog says what is approved, the PIN
    // repeats the same discount with the approval, and the draft takes the answer.
    void approvalRoad_data() {
        QTest::addColumn<bool>("amount");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QJsonObject>("details");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("body");
        const QJsonObject manual{{"rule", "DISCOUNT_APPROVAL_REQUIRED"}, {"kind", "MANUAL_DISCOUNT"}};
        // The flag given to discountToConfirm is false only for the row whose kind is
        // MANUAL_DISCOUNT. The no-break space before the percent sign is part of the text, as
        // shownText compares whole labels.
        QTest::newRow("manual, 10 %") << false << "10" << manual << Strings::of().discountToConfirm(false, "10\u00A0%")
                                      << QByteArray(R"({"percent":"10","reason":"Гость ждал","approval":{"pin":"123456"}})");
        QTest::newRow("with a promotion") << false << "10"
                                          << QJsonObject{{"rule", "DISCOUNT_APPROVAL_REQUIRED"}, {"kind", "PROMOTION"}}
                                          << Strings::of().discountToConfirm(true, "10\u00A0%")
                                          << QByteArray(R"({"percent":"10","reason":"Гость ждал","approval":{"pin":"123456"}})");
        // Without a kind the dialog uses the same wording as for a promotion. The amount typed as
        // 1500 appears formatted in that text and as "1500.00" in the body.
        QTest::newRow("no kind, 1 500 ₸") << true << "1500" << QJsonObject{{"rule", "DISCOUNT_APPROVAL_REQUIRED"}}
                                          << Strings::of().discountToConfirm(true, Money::parse("1500").format())
                                          << QByteArray(R"({"amount":"1500.00","reason":"Гость ждал","approval":{"pin":"123456"}})");
    }

    void approvalRoad() {
        QFETCH(bool, amount);
        QFETCH(QString, value);
        QFETCH(QJsonObject, details);
        QFETCH(QString, text);
        QFETCH(QByteArray, body);
        Desk d;
        int adds = 0;
        // The first POST is refused and the next one succeeds. The answer is built on a copy, and
        // the server's own order keeps its old version and no discount, so the discount found on
        // the draft at the end must come from this answer and not from reading the order again.
        d.desk.till.core.onHandler("POST", at("/orders/o-1/discounts"), [&](const test::RecordedRequest &) {
            if (adds++ == 0) return refusal(details);
            QJsonObject order = d.desk.server.order;
            order["version"] = order.value("version").toInt() + 1;
            order["discounts"] = QJsonArray{QJsonObject{{"id", "dc-1"}, {"kind", "MANUAL"}, {"reason", "Гость ждал"},
                                                        {"amount", "150.00"}}};
            return FakeResponse::json(order);
        });
        QCoro::Task<void> flow = runDiscount(&d.window, &d.pos());
        QTRY_VERIFY(d.field("discountValue"));
        if (amount) d.click("discountMode-amount");
        d.field("discountValue")->setText(value);
        d.field("discountReason")->setText(QStringLiteral("Гость ждал"));
        d.click("applyDiscount");

        // This dialog opens only after the refusal has travelled back over HTTP, so it has to be
        // polled for.
        QTRY_VERIFY(d.find(QStringLiteral("approvalPin")));
        QVERIFY2(d.shownText(Strings::of().adminConfirmsDiscount()), "the title");
        QVERIFY2(d.shownText(text), qPrintable(text));
        auto *pin = d.find<QLineEdit>(QStringLiteral("approvalPin"));
        pin->setText(QStringLiteral("123456"));
        QTest::keyClick(pin, Qt::Key_Return);
        await(std::move(flow));
        // One refused request and one with the approval. A third would mean the flow sent the
        // discount again after it was accepted.
        QCOMPARE(adds, 2);
        QCOMPARE(d.desk.server.lastBody("POST", "/orders/o-1/discounts"), body);
        QCOMPARE(d.pos().order().current()->discounts.size(), 1);
        QCOMPARE(d.openCount(), 0);
    }

    // Any other refusal is a note at the foot; no dialog opens again.
    void otherRefusalIsShown() {
        Desk d;
        // The fixed answer is given to every POST on this path, and it carries no details with an
        // approval rule, so the flow has nothing to call the administrator for.
        d.desk.till.core.on("POST", at("/orders/o-1/discounts"),
                            FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "VALIDATION_FAILED"},
                                                                                 {"message", "Слишком большая скидка"}}}},
                                               422));
        QCoro::Task<void> flow = runDiscount(&d.window, &d.pos());
        QTRY_VERIFY(d.field("discountValue"));
        d.field("discountValue")->setText(QStringLiteral("90"));
        d.field("discountReason")->setText(QStringLiteral("Гость ждал"));
        d.click("applyDiscount");
        await(std::move(flow));
        // The flow finishes by itself: the test enters no PIN and closes no dialog after Apply.
        QCOMPARE(d.openCount(), 0);
        QVERIFY(kaldro::KaldroNoteBar::of(&d.window));
        QVERIFY(d.noted(QStringLiteral("Слишком большая скидка")));
        QVERIFY(d.pos().order().current()->discounts.isEmpty());
    }

    // A discount the server took while its answer failed shows on the cart once the failure is
    // shown: the order is read again, so the cashier is not led to give a second one.
    void takenDespiteFailureShows() {
        Desk d;
        // Here the server's own order is changed before the 500 goes out, the opposite of
        // approvalRoad. The error body holds no order, so the till can learn of dc-1 only by
        // reading the order afterwards.
        d.desk.till.core.onHandler("POST", at("/orders/o-1/discounts"), [&](const test::RecordedRequest &) {
            d.desk.server.order["version"] = d.desk.server.order.value("version").toInt() + 1;
            d.desk.server.order["discounts"] = QJsonArray{QJsonObject{
                {"id", "dc-1"}, {"kind", "MANUAL"}, {"reason", "Гость ждал"}, {"amount", "150.00"}}};
            return FakeResponse::json(
                QJsonObject{{"error", QJsonObject{{"code", "INTERNAL_ERROR"}, {"message", "Сбой сервера"}}}}, 500);
        });
        QCoro::Task<void> flow = runDiscount(&d.window, &d.pos());
        QTRY_VERIFY(d.field("discountValue"));
        d.field("discountValue")->setText(QStringLiteral("10"));
        d.field("discountReason")->setText(QStringLiteral("Гость ждал"));
        d.click("applyDiscount");
        await(std::move(flow));
        QVERIFY(d.noted(QStringLiteral("Сбой сервера")));
        // By the time the flow has ended the order has been read again, so the draft is checked
        // directly, without polling.
        QCOMPARE(d.pos().order().current()->discounts.size(), 1);
        QCOMPARE(d.pos().order().current()->discounts.first().id, QStringLiteral("dc-1"));
    }
};

// QTEST_MAIN creates the QApplication that the widgets in these tests need.
QTEST_MAIN(TestDiscountDialog)
#include "test_discount_dialog.moc"
