/*
 * Puts Kazakh case endings on numbers, clock times and tenge amounts written in digits. kkCase()
 * finds the word a speaker would say last, looks up its endings and appends one; text it cannot
 * read comes back unchanged. kkDuration() carries its endings in fixed words instead, and
 * numberSpace() only swaps spaces. Nothing here keeps state between calls.
 */
#include "ui_kit/i18n/kk_case.h"

#include <QStringView>

#include <limits>
#include <optional>

namespace kaldro {

namespace {

// A spoken word with its dative, ablative and locative endings, stored without the hyphen that
// kkCase() adds.
struct Endings {
    QStringView word;
    QStringView dat;
    QStringView abl;
    QStringView loc;
};

// Every word that lastSpokenWord() can return needs a row here; without one, kkCase() leaves the
// text without an ending.
constexpr Endings kEndings[] = {
    {u"нөл", u"ге", u"ден", u"де"},           {u"бір", u"ге", u"ден", u"де"},
    {u"екі", u"ге", u"ден", u"де"},           {u"үш", u"ке", u"тен", u"те"},
    {u"төрт", u"ке", u"тен", u"те"},          {u"бес", u"ке", u"тен", u"те"},
    {u"алты", u"ға", u"дан", u"да"},          {u"жеті", u"ге", u"ден", u"де"},
    {u"сегіз", u"ге", u"ден", u"де"},         {u"тоғыз", u"ға", u"дан", u"да"},
    {u"он", u"ға", u"нан", u"да"},            {u"жиырма", u"ға", u"дан", u"да"},
    {u"отыз", u"ға", u"дан", u"да"},          {u"қырық", u"қа", u"тан", u"та"},
    {u"елу", u"ге", u"ден", u"де"},           {u"алпыс", u"қа", u"тан", u"та"},
    {u"жетпіс", u"ке", u"тен", u"те"},        {u"сексен", u"ге", u"нен", u"де"},
    {u"тоқсан", u"ға", u"нан", u"да"},        {u"жүз", u"ге", u"ден", u"де"},
    {u"мың", u"ға", u"нан", u"да"},           {u"миллион", u"ға", u"нан", u"да"},
    {u"миллиард", u"қа", u"тан", u"та"},      {u"теңге", u"ге", u"ден", u"де"},
};

// Index 0 is unused: digits 1 to 9.
constexpr QStringView kOnes[] = {u"", u"бір", u"екі", u"үш", u"төрт", u"бес", u"алты", u"жеті", u"сегіз", u"тоғыз"};
// Indexed by the tens digit, so 0 is unused here as well.
constexpr QStringView kTens[] = {u"", u"он", u"жиырма", u"отыз", u"қырық", u"елу", u"алпыс", u"жетпіс", u"сексен", u"тоқсан"};

// Numbers and amounts arrive with ordinary, no-break or narrow no-break spaces between
// digit groups; all three count as blanks here.
bool isBlank(QChar c) { return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F); }

// Narrower than QChar::isDigit(), which accepts digits of other scripts; readDigits() subtracts
// u'0' and needs this range.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Returns a view into the caller's text, valid only as long as that text; blanks alone give an
// empty view.
QStringView trimBlanks(QStringView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from])) ++from;
    while (to > from && isBlank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

// Digits 0 to 9 only; nothing that does not fit a signed 64-bit number.
std::optional<qint64> readDigits(QStringView digits) {
    // Empty text is no number, so it is not read as zero.
    if (digits.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        if (!isAsciiDigit(c)) return std::nullopt;
        const int d = c.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined.
        if (value > (std::numeric_limits<qint64>::max() - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

// The word a speaker ends the number with: the last part that is not zero decides.
QStringView lastWordOf(qint64 n) {
    // Zero must come first: it passes every remainder test below and would end as "миллиард".
    if (n == 0) return u"нөл";
    if (n % 10 != 0) return kOnes[n % 10];
    // The tests run from the smallest part up: 120 gives "жиырма", 1500 "жүз" and 25000 "мың".
    if (n % 100 != 0) return kTens[(n % 100) / 10];
    if (n % 1000 != 0) return u"жүз";
    if (n % 1000000 != 0) return u"мың";
    if (n % 1000000000 != 0) return u"миллион";
    return u"миллиард";
}

// One or two digits, a colon and exactly two digits, and nothing else.
std::optional<qint64> clockReading(QStringView text) {
    const qsizetype colon = text.indexOf(u':');
    // The colon's index equals the number of hour digits. Ranges are not checked, so "99:99" also
    // counts as a reading.
    if (colon < 1 || colon > 2 || text.size() != colon + 3) return std::nullopt;
    const auto hours = readDigits(text.left(colon));
    const auto minutes = readDigits(text.mid(colon + 1));
    if (!hours || !minutes) return std::nullopt;
    // Full hours end with the hour: "19:00" is read as 19, "19:30" as 30.
    return *minutes != 0 ? *minutes : *hours;
}

std::optional<QStringView> lastSpokenWord(QStringView text) {
    const QStringView trimmed = trimBlanks(text);
    // The currency sign decides alone, whatever stands before it.
    if (trimmed.endsWith(u'₸')) return QStringView(u"теңге");
    if (const auto reading = clockReading(trimmed)) return lastWordOf(*reading);
    // Joins digit groups, so "1 500" is read as 1500. A sign, comma or letter makes readDigits()
    // refuse the text.
    QString digits;
    digits.reserve(trimmed.size());
    for (QChar c : trimmed) {
        if (!isBlank(c)) digits.append(c);
    }
    if (const auto number = readDigits(digits)) return lastWordOf(*number);
    return std::nullopt;
}

}  // namespace

QString kkCase(const QString &text, KkCase grammaticalCase) {
    const auto word = lastSpokenWord(text);
    if (!word) return text;
    for (const Endings &row : kEndings) {
        if (row.word != *word) continue;
        const QStringView ending = grammaticalCase == KkCase::dat   ? row.dat
                                   : grammaticalCase == KkCase::abl ? row.abl
                                                                    : row.loc;
        QString result = text;
        // The ending goes on the original text, keeping its spacing: "25" in the dative becomes
        // "25-ке". The word joiner U+2060 prevents a line break after the hyphen.
        result.append(u'-').append(QChar(0x2060)).append(ending);
        return result;
    }
    return text;
}

// Only the last unit takes the ablative: 45 gives "45 минуттан", 120 "2 сағаттан", 75 "1 сағ 15
// минуттан".
QString kkDuration(int minutes) {
    const QChar nbsp(0x00A0);
    if (minutes < 60) return QString::number(minutes) + nbsp + QStringLiteral("минуттан");
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest == 0) return QString::number(hours) + nbsp + QStringLiteral("сағаттан");
    return QString::number(hours) + nbsp + QStringLiteral("сағ ") + QString::number(rest) + nbsp +
           QStringLiteral("минуттан");
}

QString numberSpace(QString text) {
    // Starts at 1 because each step looks at the character before. In "1 ч 15 мин" the space
    // before 15 follows a letter and stays ordinary.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == u' ' && isAsciiDigit(text[i - 1])) text[i] = QChar(0x00A0);
    }
    return text;
}

}  // namespace kaldro
