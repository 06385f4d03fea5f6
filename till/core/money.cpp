/*
 * Reads decimal text into a signed count of hundredths, writes it back in two forms, and does sums
 * that refuse to wrap. parse is the strict reader; tryInput tidies typed text, hands it to parse
 * and turns its FormatError into nothing. Both writers split the unsigned magnitude into whole and
 * hundredths and fill a stack buffer, so no floating point enters.
 */
#include "till/core/money.h"

#include "till/core/exceptions.h"

#include <limits>

namespace tolvu {

namespace {
constexpr char16_t kMinusSign = u'\u2212';
constexpr char16_t kNoBreakSpace = u'\u00A0';
constexpr char16_t kTengeSign = u'\u20B8';
constexpr quint64 kMaxTiyn = quint64(std::numeric_limits<qint64>::max());

[[noreturn]] void notAnAmount(const QString &text) {
    throw FormatError(QStringLiteral("Not an amount: ") + text);
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// |tiyn| without overflow, also for the smallest qint64.
quint64 magnitude(qint64 tiyn) {
    // Unsigned subtraction wraps by definition: -5 gives 5, and the smallest qint64 gives 2^63,
    // which a signed negation could not hold.
    return tiyn < 0 ? quint64(0) - quint64(tiyn) : quint64(tiyn);
}

// The decimal digits of n, most significant first, into the end of buf; gives the count.
int digitsOf(quint64 n, char16_t *bufEnd) {
    int count = 0;
    // The body runs before the test, so that 0 still yields the one digit "0".
    do {
        *--bufEnd = char16_t(u'0' + n % 10);
        n /= 10;
        ++count;
    } while (n != 0);
    return count;
}

// a + b, refused when it leaves the 64-bit range
qint64 checkedSum(qint64 a, qint64 b) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    // The limit is moved to the other side before adding, because signed overflow is undefined and
    // could not be tested afterwards.
    if ((b > 0 && a > max - b) || (b < 0 && a < min - b)) throw TillException(QStringLiteral("Amount out of range"));
    return a + b;
}
}  // namespace

Money Money::parse(const QString &text) {
    if (text.isEmpty()) return Money();
    const QStringView v = QStringView(text).trimmed();
    qsizetype i = 0;
    const bool negative = i < v.size() && v[i] == u'-';
    if (negative) ++i;

    const qsizetype wholeStart = i;
    quint64 whole = 0;
    for (; i < v.size() && isAsciiDigit(v[i]); ++i) {
        whole = whole * 10 + quint64(v[i].unicode() - u'0');
        // Checked at each digit, so whole stays small enough that neither the next times ten nor
        // the times 100 below can wrap a quint64.
        if (whole > kMaxTiyn / 100) notAnAmount(text);
    }
    // Without a whole digit the text is refused: ".5", "-" and a text of spaces alone end here.
    if (i == wholeStart) notAnAmount(text);

    quint64 hundredths = 0;
    if (i < v.size()) {
        if (v[i] != u'.') notAnAmount(text);
        ++i;
        const qsizetype fractionStart = i;
        for (; i < v.size() && isAsciiDigit(v[i]) && i - fractionStart < 2; ++i)
            hundredths = hundredths * 10 + quint64(v[i].unicode() - u'0');
        const qsizetype fractionDigits = i - fractionStart;
        // The loop stops after two digits, so a third one leaves i short of the end: "1.234" is
        // refused, as is "1.".
        if (fractionDigits == 0 || i != v.size()) notAnAmount(text);
        // A single digit means tenths: "0.5" reads 5 and becomes 50.
        if (fractionDigits == 1) hundredths *= 10;
    }

    const quint64 count = whole * 100 + hundredths;
    // The whole part may pass its own check and still go over with the hundredths added. Bounding
    // the size before the sign is applied also keeps the negation in range.
    if (count > kMaxTiyn) notAnAmount(text);
    return Money(negative ? -qint64(count) : qint64(count));
}

std::optional<Money> Money::tryInput(const QString &text) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace() || c == kTengeSign) continue;
        cleaned.append(c == u',' ? QChar(u'.') : c);
    }
    // parse would take an empty text as zero, so a blank field has to be caught before it.
    if (cleaned.isEmpty()) return std::nullopt;
    try {
        const Money value = parse(cleaned);
        if (value.tiyn_ < 0) return std::nullopt;
        return value;
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

QString Money::toApi() const {
    const quint64 abs = magnitude(tiyn_);
    char16_t buf[32];
    char16_t *end = buf + std::size(buf);
    char16_t *p = end;
    *--p = char16_t(u'0' + abs % 10);
    *--p = char16_t(u'0' + abs / 10 % 10);
    *--p = u'.';
    // Written from the back, since the length is unknown until the digits are out: -5 becomes
    // "05", ".05", "0.05" and then "-0.05".
    p -= digitsOf(abs / 100, p);
    if (tiyn_ < 0) *--p = u'-';
    return QString(reinterpret_cast<const QChar *>(p), end - p);
}

QString Money::format(bool currency) const {
    const quint64 abs = magnitude(tiyn_);
    char16_t digits[24];
    char16_t *digitsEnd = digits + std::size(digits);
    const int count = digitsOf(abs / 100, digitsEnd);
    const char16_t *first = digitsEnd - count;

    char16_t buf[48];  // sign, 19 digits, 6 spaces, ",dd", " ₸"
    char16_t *p = buf;
    if (tiyn_ < 0) *p++ = kMinusSign;
    // With four digits, 1234, three remain at k = 1, so the space falls after the 1.
    for (int k = 0; k < count; ++k) {
        // a space before every complete group of three that runs to the end
        if (k > 0 && (count - k) % 3 == 0) *p++ = kNoBreakSpace;
        *p++ = first[k];
    }
    if (const quint64 hundredths = abs % 100; hundredths != 0) {
        *p++ = u',';
        *p++ = char16_t(u'0' + hundredths / 10);
        *p++ = char16_t(u'0' + hundredths % 10);
    }
    if (currency) {
        *p++ = kNoBreakSpace;
        *p++ = kTengeSign;
    }
    return QString(reinterpret_cast<const QChar *>(buf), p - buf);
}

Money Money::operator+(Money other) const {
    return Money(checkedSum(tiyn_, other.tiyn_));
}

Money Money::operator-(Money other) const {
    // Adding max first decides the range: -1 gives max - 1, then max, while 0 is refused at the
    // final 1.
    if (other.tiyn_ == std::numeric_limits<qint64>::min()) {
        // -min does not exist; a - min = (a + max) + 1
        return Money(checkedSum(checkedSum(tiyn_, std::numeric_limits<qint64>::max()), 1));
    }
    return Money(checkedSum(tiyn_, -other.tiyn_));
}

std::optional<Money> Money::checkedPlus(Money other) const {
    qint64 sum = 0;
    if (__builtin_add_overflow(tiyn_, other.tiyn_, &sum)) return std::nullopt;
    return Money(sum);
}

std::optional<Money> Money::checkedMinus(Money other) const {
    qint64 difference = 0;
    if (__builtin_sub_overflow(tiyn_, other.tiyn_, &difference)) return std::nullopt;
    return Money(difference);
}

}  // namespace tolvu
