// The guest-order helpers: reading an amount text into tiyn, the tenge text, the change and
// its note, the guest's way of payment, and the phone's display form.

#include "tests/support/test_theme.h"
#include "ui_kit/i18n/guest_order_labels.h"
#include "ui_kit/i18n/kaldro_format.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/cash_change_note.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace kaldro;

namespace {
constexpr QChar kNbsp(0x00A0);
// Expected texts are typed with ordinary spaces and converted here. The argument is a copy, so
// replace() edits it in place, and each space changes: "10 000 000 ₸" gets three no-break spaces.
QString nb(QString text) { return text.replace(u' ', kNbsp); }
}  // namespace

// Qt Test runs a slot once for each row that the _data slot of the same name adds, and QFETCH
// reads that row by column name and type. The text helpers are compared directly with the row,
// while the two change note tests build a real window, since the note's size and labels are part
// of what they check.
class TestGuestOrderHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("tiyn");  // -1: no amount
        QTest::newRow("whole") << "5" << qint64(500);
        QTest::newRow("one fraction digit") << "5.5" << qint64(550);
        // The fraction counts by place: "5.05" is 500 + 5 = 505, while "5.5" above is filled up on
        // the right to 550. Reading the digits after the point as a plain number would mix the two
        // up.
        QTest::newRow("two fraction digits") << "5.05" << qint64(505);
        QTest::newRow("0.1") << "0.1" << qint64(10);
        QTest::newRow("0.10") << "0.10" << qint64(10);
        QTest::newRow("blanks around") << " 42.50 " << qint64(4250);
        QTest::newRow("three fraction digits") << "0.123" << qint64(-1);
        QTest::newRow("minus sign") << "-5" << qint64(-1);
        QTest::newRow("plus sign") << "+5" << qint64(-1);
        QTest::newRow("decimal comma") << "5,50" << qint64(-1);
        QTest::newRow("thousands space") << "5 000" << qint64(-1);
        QTest::newRow("point alone") << "5." << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        // A Unicode digit, which QChar::isDigit() accepts as well. The reader has to take ASCII
        // digits alone, or this text would pass for 5.
        QTest::newRow("Arabic-Indic digits") << "\u0665" << qint64(-1);
        // 92233720368547758.07 times 100 is exactly the largest qint64. The next row is one tiyn
        // more and must give no amount instead of wrapping round to a negative one.
        QTest::newRow("largest") << "92233720368547758.07" << qint64(9223372036854775807);
        QTest::newRow("beyond 64 bits") << "92233720368547758.08" << qint64(-1);
        QTest::newRow("far beyond") << "99999999999999999999999" << qint64(-1);
    }
    void amountTexts() {
        QFETCH(QString, text);
        QFETCH(qint64, tiyn);
        // The qualified name is needed because QFETCH declares a local variable tiyn that hides
        // the function. The row's -1 becomes an empty optional here, so "no amount" stays distinct
        // from zero.
        QCOMPARE(kaldro::tiyn(text), tiyn < 0 ? std::nullopt : std::optional<qint64>(tiyn));
    }

    void tengeTexts_data() {
        QTest::addColumn<qint64>("tiyn");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << nb("0 ₸");
        QTest::newRow("1 tenge") << qint64(100) << nb("1 ₸");
        // Whole tenge are shown without a fraction. Otherwise two digits follow the comma, so 750
        // gives 7,50 and 5 gives 0,05.
        QTest::newRow("7,50") << qint64(750) << nb("7,50 ₸");
        QTest::newRow("5 tiyn") << qint64(5) << nb("0,05 ₸");
        QTest::newRow("999") << qint64(99900) << nb("999 ₸");
        QTest::newRow("5 000") << qint64(500000) << nb("5 000 ₸");
        QTest::newRow("1 234,56") << qint64(123456) << nb("1 234,56 ₸");
        QTest::newRow("10 000 000") << qint64(1000000000) << nb("10 000 000 ₸");
    }
    void tengeTexts() {
        QFETCH(qint64, tiyn);
        QFETCH(QString, text);
        QCOMPARE(tenge(tiyn), text);
        // Catches what the comparison above can miss: a row whose expected text was written
        // without nb() would match a result that has ordinary spaces too.
        QVERIFY(!tenge(tiyn).contains(u' '));
    }

    // The note's lines: empty (no amount to pay with), the main line alone, or both.
    void changeNote_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("due");
        QTest::addColumn<qint64>("change");  // -1: none
        QTest::addColumn<QString>("main");    // empty: the note is empty
        QTest::addColumn<QString>("second");  // empty: no second line
        const KaldroStrings &t = kaldroStringsFor(u"ru");
        // 50.00 less 42.50 is 7.50, that is 750 tiyn. In the rows below, an exact sum is a change
        // of 0 with its own second line, while too little money leaves the main line alone.
        QTest::newRow("change 7,50") << "50" << "42.5" << qint64(750) << t.changeFrom(nb("50 ₸"))
                                     << t.changeToTake(nb("7,50 ₸"));
        QTest::newRow("exact note") << "50" << "50.00" << qint64(0) << t.changeFrom(nb("50 ₸")) << t.noChange();
        QTest::newRow("not enough") << "50" << "60" << qint64(-1) << t.changeFrom(nb("50 ₸")) << QString();
        QTest::newRow("due no amount") << "5000" << "" << qint64(-1) << t.changeFrom(nb("5 000 ₸")) << QString();
        // The amount paid with cannot be read, so the whole note is empty although the amount due
        // is fine. The row above is the opposite case: an unreadable due drops just the second
        // line.
        QTest::newRow("thousands space") << "5 000" << "100" << qint64(-1) << QString() << QString();
        QTest::newRow("decimal comma") << "50,5" << "10" << qint64(-1) << QString() << QString();
    }
    void changeNote() {
        QFETCH(QString, from);
        QFETCH(QString, due);
        QFETCH(qint64, change);
        QFETCH(QString, main);
        QFETCH(QString, second);
        QCOMPARE(cashChangeTiyn(from, due), change < 0 ? std::nullopt : std::optional<qint64>(change));

        QWidget window;
        tolvu::test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        auto *note = new CashChangeNote(from, due);
        column->addWidget(note);
        // The stretch takes the spare height of the column, so the note keeps its own height and
        // the check for 0 below means something.
        column->addStretch();
        window.resize(480, 300);
        window.show();
        QCOMPARE(note->isEmpty(), main.isEmpty());
        auto *first = qobject_cast<QLabel *>(findByKeyIn(note, QStringLiteral("changeFrom")));
        auto *take = qobject_cast<QLabel *>(findByKeyIn(note, QStringLiteral("changeToTake")));
        if (main.isEmpty()) {
            QVERIFY(!first && !take);
            QCOMPARE(note->height(), 0);
            return;
        }
        QVERIFY(first);
        QCOMPARE(first->text(), main);
        // The second label must exist exactly when the row expects a second line; a label left in
        // place with empty text would fail here.
        QCOMPARE(bool(take), !second.isEmpty());
        if (take) QCOMPARE(take->text(), second);
        QCOMPARE(note->width(), window.width() - column->contentsMargins().left() - column->contentsMargins().right());
    }

    void changeNoteFollowsNewAmounts() {
        QWidget window;
        tolvu::test::testTheme(&window);
        // "5,0" has a decimal comma and is no amount, so the note starts empty. The new amounts
        // must then build both lines in the same widget: 20 less 10 is 10 tenge.
        auto *note = new CashChangeNote(QStringLiteral("5,0"), QStringLiteral("10"), &window);
        window.show();
        QVERIFY(note->isEmpty());
        note->setAmounts(QStringLiteral("20"), QStringLiteral("10"));
        QVERIFY(!note->isEmpty());
        QCOMPARE(qobject_cast<QLabel *>(findByKeyIn(note, QStringLiteral("changeToTake")))->text(),
                 KaldroStrings::of().changeToTake(nb("10 ₸")));
    }

    void guestPayment_data() {
        QTest::addColumn<QString>("method");  // empty: none named
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("label");  // empty: none
        const KaldroStrings &t = kaldroStringsFor(u"kk");
        QTest::newRow("none") << "" << "DELIVERY" << false << QString();
        QTest::newRow("online paid") << "ONLINE" << "PICKUP" << true << t.paidOnline();
        QTest::newRow("online waiting") << "ONLINE" << "DELIVERY" << false << t.awaitingOnline();
        QTest::newRow("cash delivered") << "CASH" << "DELIVERY" << false << t.cashTo(true);
        QTest::newRow("card delivered") << "CARD" << "DELIVERY" << false << t.cardTo(true);
        QTest::newRow("card picked up") << "CARD" << "PICKUP" << false << t.cardTo(false);
        // Paid or not makes no difference to this label, unlike the two online rows. HALYK is
        // worded as a card, and a table order takes the same form as a pickup.
        QTest::newRow("halyk at the till") << "HALYK" << "DINE_IN" << true << t.cardTo(false);
        QTest::newRow("kaspi delivered") << "KASPI" << "DELIVERY" << false << t.kaspiTo(true);
        QTest::newRow("code it does not list") << "BONUS" << "DELIVERY" << false << t.otherPayment();
        QTest::newRow("codes are case-sensitive") << "card" << "DELIVERY" << false << t.otherPayment();
    }
    void guestPayment() {
        QFETCH(QString, method);
        QFETCH(QString, type);
        QFETCH(bool, paid);
        QFETCH(QString, label);
        // An empty column stands for an absent method, so the helper receives no value here and
        // not an empty code.
        const auto got = guestPaymentLabel(method.isEmpty() ? std::nullopt : std::optional(method), type, paid,
                                           kaldroStringsFor(u"kk"));
        QCOMPARE(got, label.isEmpty() ? std::nullopt : std::optional(label));
    }

    void phone_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("written with brackets") << "+7 (701) 123-45-67" << nb("+7 701 123 45 67");
        QTest::newRow("eleven digits with 8") << "87011234567" << nb("+8 701 123 45 67");
        // Eleven digits are regrouped as 1-3-3-2-2 whatever stood between them, and a plus is put
        // in front. The leading 8 stays an 8.
        QTest::newRow("plain spaces and dashes") << "8 70-11 2345 6-7" << nb("+8 701 123 45 67");
        // With any other number of digits in these rows the text comes back as typed, ordinary
        // spaces included, which is why nb() is not applied.
        QTest::newRow("ten digits unchanged") << "701 123 45 67" << "701 123 45 67";
        QTest::newRow("twelve digits unchanged") << "+7 701 123 45 678" << "+7 701 123 45 678";
        QTest::newRow("no digits") << "нет" << "нет";
    }
    void phone() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(KaldroFormat::phone(text), shown);
    }
};

QTEST_MAIN(TestGuestOrderHelpers)
#include "test_guest_order_helpers.moc"
