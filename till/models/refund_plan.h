#pragma once
// Splitting a refund of a paid order over the order's payments: everything, a typed amount
// from one payment, or the marked order lines. The refund dialog plans on every change of its
// inputs; the controller sends the parts.

#include "till/core/exceptions.h"
#include "till/core/money.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace tolvu {

struct Order;
class Strings;

// What a refund covers.
enum class RefundScope {
    whole,  // every refundable payment in full
    part,   // a typed amount from one payment
    items,  // the marked order lines
};

// "RefundScope.whole", "RefundScope.part", "RefundScope.items"
QString toString(RefundScope scope);

// One share of a refund.
struct RefundPart {
    QString paymentId;
    Money amount;
    std::optional<QString> orderItemId;  // the line it pays back; nothing for whole and part refunds

    bool operator==(const RefundPart &) const = default;
    // "RefundPart(<payment>, <amount with the currency sign>, <line or null>)"
    QString toString() const;
};

size_t qHash(const RefundPart &part, size_t seed = 0) noexcept;

// Why no refund can be planned, worded for the cashier.
class RefundPlanException : public UserTextError {
public:
    using UserTextError::UserTextError;
};

// The parts of a refund of `order`, worded failures in `texts`: from the payments that can
// still return something, the chosen one first. `amount` is what the cashier typed (nothing
// when the field is empty or not an amount), `itemIds` the lines marked. Changes nothing, and
// the same inputs give equal plans. Throws RefundPlanException when no refund can be made.
QList<RefundPart> planRefund(const Order &order, const Strings &texts, const std::optional<Money> &amount,
                             const QSet<QString> &itemIds, const std::optional<QString> &preferredPaymentId,
                             RefundScope scope);

}  // namespace tolvu

template <>
struct std::hash<tolvu::RefundPart> {
    size_t operator()(const tolvu::RefundPart &part) const noexcept { return tolvu::qHash(part); }
};
