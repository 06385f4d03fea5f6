// Money: the server's decimal text, the display form, typed input and the arithmetic.

#include "till/core/exceptions.h"
#include "till/core/money.h"

#include <QTest>

#include <concepts>
#include <limits>

using tolvu::FormatError;
using tolvu::Money;
using tolvu::TillException;

namespace {
// Drives Money through tables of texts and amounts counted in hundredths, so 12.5 is held as 1250.
// The strict reader, Money::parse, and the writer, toApi, are checked against each other, while
// format and tryInput cover what a person sees and types. The two readers differ on purpose: parse
// takes a minus and turns empty text into zero, whereas tryInput gives no value for either but
// accepts grouping blanks and a decimal comma. The remaining tests cover sums, comparisons and
// results just outside the qint64 range, which must throw.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// The magnitude of kMin is one more than kMax, so it cannot be negated in a qint64; the tests use
// it wherever a sign is split off or flipped.
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Expected display texts are written with plain blanks; the till uses U+00A0 for every one.
QString nb(const char16_t *text) {
    // The comparison is by code unit, so a plain blank left in an expected text would fail against
    // U+00A0 although both look alike. The text must end in a null, as fromUtf16 gets no length.
    return QString::fromUtf16(text).replace(u' ', QChar(0x00A0));
}
}  // namespace

// A plain number is never an amount, nor equal to one.
static_assert(!std::equality_comparable_with<Money, qint64>);
// Only the implicit conversion is ruled out: Money(150) still compiles, but a bare qint64 cannot
// slip in where a Money is expected.
static_assert(!std::is_convertible_v<qint64, Money>);

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row,
// so a new case needs only a new row.
class TestMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesTheServerForm_data();
    void parsesTheServerForm();
    void refusesWhatIsNotAnAmount_data();
    void refusesWhatIsNotAnAmount();
    void writesTheServerForm_data();
    void writesTheServerForm();
    void formatsForDisplay_data();
    void formatsForDisplay();
    void readsTypedInput_data();
    void readsTypedInput();
    void addsSubtractsAndCompares();
    void refusesSumsBeyondTheRange();
};

void TestMoney::parsesTheServerForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("tiyn");
    // A null QString and an empty one both mean zero here, unlike a text made of blanks, which
    // parse refuses.
    QTest::newRow("nothing") << QString() << qint64(0);
    QTest::newRow("empty") << QStringLiteral("") << qint64(0);
    QTest::newRow("blanks around") << QStringLiteral(" 12.5 ") << qint64(1250);
    QTest::newRow("no-break spaces around") << QStringLiteral("\u00A012.5\u00A0") << qint64(1250);
    QTest::newRow("two decimals") << QStringLiteral("1234.56") << qint64(123456);
    QTest::newRow("one decimal pads right") << QStringLiteral("0.5") << qint64(50);
    QTest::newRow("leading zero decimal") << QStringLiteral("0.05") << qint64(5);
    QTest::newRow("whole only") << QStringLiteral("1000") << qint64(100000);
    QTest::newRow("leading zeros") << QStringLiteral("007") << qint64(700);
    // The sign covers both parts: -1.5 is -(100 + 50) = -150. Negating only the whole part would
    // give -100 + 50 = -50.
    QTest::newRow("negative negates the whole") << QStringLiteral("-1.5") << qint64(-150);
    QTest::newRow("negative zero") << QStringLiteral("-0.00") << qint64(0);
    // 92233720368547758 * 100 + 7 is exactly kMax, so the last step of the conversion must not
    // overflow on its way there.
    QTest::newRow("largest") << QStringLiteral("92233720368547758.07") << kMax;
    // The accepted range is symmetric and ends at -kMax, one above kMin.
    QTest::newRow("most negative allowed") << QStringLiteral("-92233720368547758.07") << -kMax;
    // Twenty-four digits before the point still make 1.00, so a limit on the length of the text
    // would be wrong; the value decides.
    QTest::newRow("many leading zeros") << QStringLiteral("000000000000000000000001.00") << qint64(100);
}

void TestMoney::parsesTheServerForm() {
    QFETCH(QString, text);
    QFETCH(qint64, tiyn);
    QCOMPARE(Money::parse(text).tiyn(), tiyn);
}

void TestMoney::refusesWhatIsNotAnAmount_data() {
    QTest::addColumn<QString>("text");
    // Blanks are trimmed around an amount, yet blanks alone do not count as the empty text that
    // gives zero.
    QTest::newRow("three blanks") << QStringLiteral("   ");
    QTest::newRow("three decimals") << QStringLiteral("12.345");
    QTest::newRow("exponent") << QStringLiteral("1e3");
    QTest::newRow("plus sign") << QStringLiteral("+5");
    QTest::newRow("point without decimals") << QStringLiteral("5.");
    QTest::newRow("point first") << QStringLiteral(".5");
    QTest::newRow("decimal comma") << QStringLiteral("1,5");
    QTest::newRow("grouped") << QStringLiteral("1 000");
    QTest::newRow("minus alone") << QStringLiteral("-");
    QTest::newRow("double minus") << QStringLiteral("--1");
    QTest::newRow("unicode minus") << QStringLiteral("\u22121");
    // Only ASCII digits count. A Unicode-wide digit test such as QChar::isDigit would let this row
    // and the next one through.
    QTest::newRow("fullwidth digits") << QStringLiteral("\uFF11\uFF12");
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662");
    QTest::newRow("currency sign") << QStringLiteral("5 \u20B8");
    QTest::newRow("one past the largest") << QStringLiteral("92233720368547758.08");
    // This value would fit a qint64, but parse refuses it to keep its range symmetric.
    QTest::newRow("smallest qint64") << QStringLiteral("-92233720368547758.08");
    QTest::newRow("far too many digits") << QStringLiteral("123456789012345678901234567890");
}

void TestMoney::refusesWhatIsNotAnAmount() {
    QFETCH(QString, text);
    try {
        Money::parse(text);
        // Reached only when parse returns normally. The handler takes FormatError alone, so
        // another kind of exception does not pass as a refusal.
        QFAIL("parsed");
    } catch (const FormatError &e) {
        QCOMPARE(e.message(), QStringLiteral("Not an amount: ") + text);  // the untrimmed text
        // The rows with the currency sign and foreign digits make this a check that what() carries
        // UTF-8.
        QCOMPARE(QString::fromUtf8(e.what()), e.message());
    }
}

void TestMoney::writesTheServerForm_data() {
    QTest::addColumn<qint64>("tiyn");
    QTest::addColumn<QString>("api");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0.00");
    // Integer division gives -5 / 100 = 0, which has lost the sign, so the minus has to be written
    // separately from the whole part.
    QTest::newRow("minus five") << qint64(-5) << QStringLiteral("-0.05");
    QTest::newRow("minus one") << qint64(-1) << QStringLiteral("-0.01");
    QTest::newRow("one tenge") << qint64(100) << QStringLiteral("1.00");
    QTest::newRow("no grouping") << qint64(123456) << QStringLiteral("1234.56");
    QTest::newRow("largest") << kMax << QStringLiteral("92233720368547758.07");
    // The writer must cope with a magnitude that has no positive qint64, although parse does not
    // accept the result.
    QTest::newRow("smallest") << kMin << QStringLiteral("-92233720368547758.08");
}

void TestMoney::writesTheServerForm() {
    QFETCH(qint64, tiyn);
    QFETCH(QString, api);
    QCOMPARE(Money(tiyn).toApi(), api);
    // kMin is left out because its text lies outside the range that parse accepts.
    if (tiyn != kMin) QCOMPARE(Money::parse(api), Money(tiyn));  // the server's form reads back
}

void TestMoney::formatsForDisplay_data() {
    QTest::addColumn<qint64>("tiyn");
    QTest::addColumn<bool>("currency");
    QTest::addColumn<QString>("shown");
    QTest::newRow("groups and tiyn") << qint64(123456789) << true << nb(u"1 234 567,89 ₸");
    // The display form uses the true minus U+2212, while toApi writes a hyphen; neither reader
    // takes the display's sign.
    QTest::newRow("negative tiyn") << qint64(-5) << true << nb(u"\u22120,05 ₸");
    // The fraction is dropped only when it is zero; 10 still shows both digits, as 0,10.
    QTest::newRow("whole, no comma") << qint64(100000) << true << nb(u"1 000 ₸");
    QTest::newRow("zero") << qint64(0) << true << nb(u"0 ₸");
    QTest::newRow("without currency") << qint64(100000) << false << nb(u"1 000");
    QTest::newRow("just under a million") << qint64(99999999) << true << nb(u"999 999,99 ₸");
    QTest::newRow("negative thousand") << qint64(-100000) << true << nb(u"\u22121 000 ₸");
    QTest::newRow("one tiyn") << qint64(1) << true << nb(u"0,01 ₸");
    QTest::newRow("ten tiyn") << qint64(10) << true << nb(u"0,10 ₸");
    QTest::newRow("three digits") << qint64(99900) << true << nb(u"999 ₸");
    QTest::newRow("six digits") << qint64(12345600) << false << nb(u"123 456");
    QTest::newRow("smallest") << kMin << true << nb(u"\u221292 233 720 368 547 758,08 ₸");
}

void TestMoney::formatsForDisplay() {
    QFETCH(qint64, tiyn);
    QFETCH(bool, currency);
    QFETCH(QString, shown);
    QCOMPARE(Money(tiyn).format(currency), shown);
    // toString must equal format(true), so only the rows with the currency can be compared with
    // it.
    if (currency) QCOMPARE(Money(tiyn).toString(), shown);
}

void TestMoney::readsTypedInput_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("tiyn");
    QTest::newRow("grouped with comma and sign") << nb(u"1 000,50 ₸") << true << qint64(100050);
    QTest::newRow("plain blanks") << QStringLiteral("1 000,50 \u20B8") << true << qint64(100050);
    QTest::newRow("decimal comma") << QStringLiteral("1,5") << true << qint64(150);
    QTest::newRow("decimal point") << QStringLiteral("1.5") << true << qint64(150);
    QTest::newRow("zero is an amount") << QStringLiteral("0") << true << qint64(0);
    // Blanks of many kinds are removed even between digits and without regard to groups of three:
    // 12 and 345 join to 12345, which is 1234500.
    QTest::newRow("narrow no-break space") << QStringLiteral("12\u202F345") << true << qint64(1234500);
    QTest::newRow("thin and ideographic spaces") << QStringLiteral("1\u2009000\u3000") << true << qint64(100000);
    QTest::newRow("tabs and line breaks") << QStringLiteral("\t1\n000\r") << true << qint64(100000);
    // A typed minus is refused, although parse reads the same text as -500.
    QTest::newRow("negative") << QStringLiteral("-5") << false << qint64(0);
    QTest::newRow("plus") << QStringLiteral("+5") << false << qint64(0);
    QTest::newRow("point without decimals") << QStringLiteral("5.") << false << qint64(0);
    QTest::newRow("point first") << QStringLiteral(".5") << false << qint64(0);
    QTest::newRow("three decimals") << QStringLiteral("1.555") << false << qint64(0);
    QTest::newRow("point and comma") << QStringLiteral("1.234,5") << false << qint64(0);
    QTest::newRow("sign alone") << QStringLiteral("\u20B8") << false << qint64(0);
    // An empty field is no amount, which keeps it apart from a typed 0.
    QTest::newRow("empty") << QString() << false << qint64(0);
    QTest::newRow("blanks only") << QStringLiteral(" \u00A0 ") << false << qint64(0);
    QTest::newRow("letters") << QStringLiteral("12a") << false << qint64(0);
    QTest::newRow("fullwidth digits") << QStringLiteral("\uFF15") << false << qint64(0);
    QTest::newRow("beyond the range") << QStringLiteral("99999999999999999999") << false << qint64(0);
}

void TestMoney::readsTypedInput() {
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    QFETCH(qint64, tiyn);
    const auto value = Money::tryInput(typed);
    // A mismatch ends the row here, so value is dereferenced below only when it holds an amount.
    QCOMPARE(value.has_value(), valid);
    if (valid) QCOMPARE(value->tiyn(), tiyn);
}

void TestMoney::addsSubtractsAndCompares() {
    const Money a(150), b(-50);
    QCOMPARE((a + b).tiyn(), 100);
    QCOMPARE((a - b).tiyn(), 200);
    QCOMPARE((b - a).tiyn(), -200);
    QVERIFY(a > b);
    QVERIFY(!(b > a));
    QVERIFY(!(a > a));
    QCOMPARE(a.compareTo(b), 1);
    QCOMPARE(b.compareTo(a), -1);
    QCOMPARE(a.compareTo(Money(150)), 0);
    QVERIFY(a == Money(150));
    QVERIFY(a != b);
    QCOMPARE(Money::zero, Money());
    QCOMPARE(Money::zero.tiyn(), 0);
    QCOMPARE((Money(kMax) - Money(kMax)).tiyn(), 0);
    // -1 - kMin is exactly kMax and must succeed. Subtracting by adding the negated operand would
    // fail, since -kMin does not fit.
    QCOMPARE((Money(-1) - Money(kMin)).tiyn(), kMax);
}

void TestMoney::refusesSumsBeyondTheRange() {
    QVERIFY_THROWS_EXCEPTION(TillException, Money(kMax) + Money(1));
    QVERIFY_THROWS_EXCEPTION(TillException, Money(kMin) + Money(-1));
    QVERIFY_THROWS_EXCEPTION(TillException, Money(kMin) - Money(1));
    // The true result is kMax + 1. Together with -1 - kMin above, this pins the limit from both
    // sides.
    QVERIFY_THROWS_EXCEPTION(TillException, Money(0) - Money(kMin));
    QVERIFY_THROWS_EXCEPTION(TillException, Money(kMax) - Money(-1));
}

// Money needs no window system, so a QCoreApplication is enough. The moc include below supplies
// the meta-object code for the class declared in this source.
QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"
