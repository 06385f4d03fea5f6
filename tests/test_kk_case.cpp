// Kazakh case endings after numbers, clock times and amounts, the minutes phrase and the
// no-break space after numbers.

#include "ui_kit/i18n/kk_case.h"

#include <QTest>

using kaldro::KkCase;

// Lets the enum travel through a test table column as a QVariant. The macro has to stand outside
// every namespace and before the first use of the type.
Q_DECLARE_METATYPE(kaldro::KkCase)

namespace {
// A hyphen followed by U+2060, the word joiner, which forbids a line break after the hyphen.
// Without it the ending could land alone on the next line.
const QString kJoin = QStringLiteral("-\u2060");
}  // namespace

// The endings follow the last word as it is spoken, so the tables go through number words, times
// and amounts. A second table holds texts that must come back untouched, because a wrong ending is
// worse than none. The other two helpers are checked on their own.
class TestKkCase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endings_data();
    void endings();
    void leavesOtherTextsUnchanged_data();
    void leavesOtherTextsUnchanged();
    void durations_data();
    void durations();
    void numberSpace();
};

void TestKkCase::endings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<KkCase>("grammaticalCase");
    QTest::addColumn<QString>("ending");

    QTest::newRow("5 dat") << "5" << KkCase::dat << "ке";
    QTest::newRow("5 abl") << "5" << KkCase::abl << "тен";
    QTest::newRow("5 loc") << "5" << KkCase::loc << "те";
    QTest::newRow("10 abl") << "10" << KkCase::abl << "нан";
    // Only the last spoken word counts: 128 ends in 8, so it takes the ending of 8.
    QTest::newRow("128 dat") << "128" << KkCase::dat << "ге";
    QTest::newRow("0 loc") << "0" << KkCase::loc << "де";
    // Every ones and tens word once, in the case whose ending shows the word's sound.
    QTest::newRow("1 бір") << "1" << KkCase::abl << "ден";
    QTest::newRow("2 екі") << "2" << KkCase::dat << "ге";
    QTest::newRow("3 үш") << "3" << KkCase::abl << "тен";
    QTest::newRow("4 төрт") << "4" << KkCase::loc << "те";
    QTest::newRow("6 алты") << "6" << KkCase::dat << "ға";
    QTest::newRow("7 жеті") << "7" << KkCase::abl << "ден";
    QTest::newRow("8 сегіз") << "8" << KkCase::loc << "де";
    QTest::newRow("9 тоғыз") << "9" << KkCase::abl << "дан";
    QTest::newRow("20 жиырма") << "20" << KkCase::abl << "дан";
    QTest::newRow("30 отыз") << "30" << KkCase::dat << "ға";
    QTest::newRow("40 қырық") << "40" << KkCase::abl << "тан";
    QTest::newRow("50 елу") << "50" << KkCase::dat << "ге";
    QTest::newRow("60 алпыс") << "60" << KkCase::loc << "та";
    QTest::newRow("70 жетпіс") << "70" << KkCase::abl << "тен";
    QTest::newRow("80 сексен") << "80" << KkCase::abl << "нен";
    QTest::newRow("90 тоқсан") << "90" << KkCase::abl << "нан";
    QTest::newRow("100 жүз") << "100" << KkCase::dat << "ге";
    QTest::newRow("1 100 жүз") << "1 100" << KkCase::abl << "ден";
    // Zeros are not spoken: 1 010 ends in the word for 10, while 1 100 above ends in the word for
    // 100.
    QTest::newRow("1 010 он") << "1 010" << KkCase::abl << "нан";
    QTest::newRow("1 500 жүз") << "1 500" << KkCase::abl << "ден";
    // Leading zeros do not change the value, so this reads as 7, but they stay in the text.
    QTest::newRow("007 жеті") << "007" << KkCase::dat << "ге";
    // Grouped digits may be separated by a plain, a no-break or a narrow no-break space. All three
    // must read as one number, here ending in the word for thousand.
    QTest::newRow("1 000 with U+00A0") << QStringLiteral("1\u00A0000") << KkCase::abl << "нан";
    QTest::newRow("1 000 with U+202F") << QStringLiteral("1\u202F000") << KkCase::dat << "ға";
    QTest::newRow("two million") << "2 000 000" << KkCase::abl << "нан";
    QTest::newRow("three thousand million") << "3000000000" << KkCase::dat << "қа";
    // Minutes other than 00 are spoken last, so 30 decides. With 00 the hours decide: 12:00
    // follows 2 and 24:00 follows 4.
    QTest::newRow("10:30 by its minutes") << "10:30" << KkCase::abl << "дан";
    QTest::newRow("12:00 by its hours") << "12:00" << KkCase::dat << "ге";
    QTest::newRow("0:00") << "0:00" << KkCase::loc << "де";
    QTest::newRow("24:00") << "24:00" << KkCase::dat << "ке";
    // The minutes 05 are read as 5, without the zero.
    QTest::newRow("9:05") << "9:05" << KkCase::dat << "ке";
    // The ending is not that of the 4 before the comma, which would take a form in т.
    QTest::newRow("amount in tenge") << QStringLiteral("1\u00A0234,50\u00A0₸") << KkCase::abl << "ден";
    QTest::newRow("amount 500") << QStringLiteral("500\u00A0₸") << KkCase::loc << "де";
    // The trailing blank stays where it was, between the number and the hyphen; blanks are skipped
    // only for reading the number.
    QTest::newRow("blanks around are kept") << "  15 " << KkCase::dat << "ке";
}

void TestKkCase::endings() {
    QFETCH(QString, text);
    QFETCH(KkCase, grammaticalCase);
    QFETCH(QString, ending);
    // The input must reappear unchanged at the front; only the joiner and the ending are added.
    QCOMPARE(kaldro::kkCase(text, grammaticalCase), text + kJoin + ending);
}

void TestKkCase::leavesOtherTextsUnchanged_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("letters") << "бес";
    // U+2212 and the plain hyphen are separate characters, so each needs its own row.
    QTest::newRow("minus sign") << QStringLiteral("\u22125");
    QTest::newRow("hyphen minus") << "-5";
    // A decimal without a currency sign is left alone, unlike the amount in tenge above.
    QTest::newRow("decimal comma") << "1,5";
    QTest::newRow("three digits before the colon") << "100:30";
    QTest::newRow("one digit after the colon") << "10:3";
    QTest::newRow("time with something after it") << "10:30 x";
    QTest::newRow("number with a line feed inside") << "1\n0x";
    // Qt's isDigit() accepts these characters and the fullwidth ones below, so a check built on it
    // would wrongly add an ending.
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0665");
    QTest::newRow("fullwidth digits") << QStringLiteral("\uFF15");
    // Twenty nines exceed even an unsigned 64-bit number, about 1.8 * 10^19, so the conversion
    // fails and the text must stay as it is.
    QTest::newRow("beyond 64 bits") << "99999999999999999999";
}

void TestKkCase::leavesOtherTextsUnchanged() {
    QFETCH(QString, text);
    for (KkCase c : {KkCase::dat, KkCase::abl, KkCase::loc}) QCOMPARE(kaldro::kkCase(text, c), text);
}

void TestKkCase::durations_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << QStringLiteral("0\u00A0минуттан");
    QTest::newRow("5") << 5 << QStringLiteral("5\u00A0минуттан");
    QTest::newRow("59") << 59 << QStringLiteral("59\u00A0минуттан");
    // Full hours drop the minutes and carry the ending on the full word for hour. With minutes
    // left over, as in 135 = 2 * 60 + 15, the hour is shortened and only the minutes take the
    // ending.
    QTest::newRow("60") << 60 << QStringLiteral("1\u00A0сағаттан");
    QTest::newRow("120") << 120 << QStringLiteral("2\u00A0сағаттан");
    QTest::newRow("61") << 61 << QStringLiteral("1\u00A0сағ 1\u00A0минуттан");
    QTest::newRow("90") << 90 << QStringLiteral("1\u00A0сағ 30\u00A0минуттан");
    QTest::newRow("135") << 135 << QStringLiteral("2\u00A0сағ 15\u00A0минуттан");
}

void TestKkCase::durations() {
    QFETCH(int, minutes);
    QFETCH(QString, expected);
    QCOMPARE(kaldro::kkDuration(minutes), expected);
}

void TestKkCase::numberSpace() {
    // Only a space right after a digit is replaced; the one between the unit and the next number
    // remains a place where the line may break.
    QCOMPARE(kaldro::numberSpace(QStringLiteral("1 ч 30 мин")), QStringLiteral("1\u00A0ч 30\u00A0мин"));
    QCOMPARE(kaldro::numberSpace(QStringLiteral("ч мин 5")), QStringLiteral("ч мин 5"));
    // Of two spaces only the first follows a digit, so the second stays plain.
    QCOMPARE(kaldro::numberSpace(QStringLiteral("12  3")), QStringLiteral("12\u00A0 3"));
}

QTEST_GUILESS_MAIN(TestKkCase)
#include "test_kk_case.moc"
