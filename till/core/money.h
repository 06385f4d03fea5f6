#pragma once
// The till's one amount type: a signed count of tiyn (hundredths of a tenge), never a double.

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

namespace tolvu {

class Money {
public:
    static const Money zero;

    constexpr Money() = default;
    // Explicit, so that a plain number is never taken for (or compared with) an amount.
    constexpr explicit Money(qint64 tiyn) : tiyn_(tiyn) {}

    constexpr qint64 tiyn() const { return tiyn_; }

    // The largest size of an amount the till takes from outside: a trillion tenge. No order, day
    // or account comes near it, and 64 bits of tiyn still hold the sum of 92 thousand such
    // amounts (more lines, payments or report rows than a reply carries), so no total of read
    // amounts can leave the range while a screen paints it.
    static constexpr qint64 kReadLimitTiyn = 100'000'000'000'000;
    constexpr bool withinReadLimit() const { return tiyn_ >= -kReadLimitTiyn && tiyn_ <= kReadLimitTiyn; }

    // The server's decimal text ("-1234.5", "0.05"); a null or empty text is zero.
    // Throws FormatError "Not an amount: <text>", also for amounts beyond the 64-bit range.
    static Money parse(const QString &text);
    // What a cashier typed ("1 000,50 ₸"): nothing when it is empty, not an amount or negative.
    static std::optional<Money> tryInput(const QString &text);

    // The server's form: "-" when negative, whole tenge, "." and exactly two digits.
    QString toApi() const;
    // The display form: "−1 234,56 ₸" with U+2212 and no-break spaces; ",dd" only when there are tiyn.
    QString format(bool currency = true) const;
    QString toString() const { return format(true); }

    // Throws TillException when the result leaves the 64-bit range.
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    // The same, nothing when the result leaves the 64-bit range: for a typed amount met with a
    // server one, where that is the cashier's input error rather than a fault.
    std::optional<Money> checkedPlus(Money other) const;
    std::optional<Money> checkedMinus(Money other) const;

    constexpr int compareTo(Money other) const { return tiyn_ < other.tiyn_ ? -1 : tiyn_ > other.tiyn_ ? 1 : 0; }
    constexpr bool operator==(const Money &) const = default;
    constexpr auto operator<=>(const Money &) const = default;

private:
    qint64 tiyn_ = 0;
};

inline constexpr Money Money::zero{};

}  // namespace tolvu
