/*
 * Splits a refund into parts, each naming a payment, an amount and, for refunds by line, the order
 * line. planRefund gathers the payments that can still return money, the preferred one first. It
 * then empties all of them, takes one sum from the first, or covers the marked lines from each in
 * turn. A request that cannot be met throws RefundPlanException with text for the cashier, so a
 * partial plan is never returned.
 */
#include "till/models/refund_plan.h"

#include "till/i18n/strings.h"
#include "till/models/order.h"

#include <algorithm>

namespace tolvu {

QString toString(RefundScope scope) {
    switch (scope) {
        case RefundScope::whole:
            return QStringLiteral("RefundScope.whole");
        case RefundScope::part:
            return QStringLiteral("RefundScope.part");
        case RefundScope::items:
            return QStringLiteral("RefundScope.items");
    }
    return {};
}

QString RefundPart::toString() const {
    return QStringLiteral("RefundPart(") + paymentId + QStringLiteral(", ") + amount.toString() + QStringLiteral(", ") +
           orderItemId.value_or(QStringLiteral("null")) + u')';
}

size_t qHash(const RefundPart &part, size_t seed) noexcept {
    // Hashing whether a line id is present keeps a part without one distinct from a part whose id
    // is empty, as value_or turns both into the same string.
    return qHashMulti(seed, part.paymentId, part.amount.tiyn(), part.orderItemId.has_value(),
                      part.orderItemId.value_or(QString()));
}

namespace {

// The payments that can still return something, in the order's order, the preferred one first.
QList<const Payment *> candidatesOf(const Order &order, const std::optional<QString> &preferredPaymentId) {
    // These pointers refer into order.payments, so the order must outlive them and its payments
    // must not change meanwhile.
    QList<const Payment *> candidates;
    for (const Payment &p : order.payments) {
        if (p.refundable() > Money::zero) candidates.append(&p);
    }
    if (preferredPaymentId) {
        const auto preferred = std::find_if(candidates.begin(), candidates.end(),
                                            [&](const Payment *p) { return p->id == *preferredPaymentId; });
        // The rotation moves only the preferred payment: A, B, C with C preferred becomes C, A, B.
        // An id that is not among the candidates changes nothing.
        if (preferred != candidates.end()) std::rotate(candidates.begin(), preferred, std::next(preferred));
    }
    return candidates;
}

// Each marked line from the payments in turn, as far as each still reaches.
QList<RefundPart> partsOfLines(const Order &order, const Strings &texts, const QList<const Payment *> &candidates,
                               const QSet<QString> &itemIds) {
    if (itemIds.isEmpty()) throw RefundPlanException(texts.markItems());
    // Matches candidates index by index and is shared by all lines, so a later line sees what
    // earlier ones took.
    QList<Money> left;  // what each candidate can still return
    for (const Payment *p : candidates) left.append(p->refundable());
    QList<RefundPart> parts;
    for (const OrderItem &line : order.items) {
        if (!itemIds.contains(line.id)) continue;
        Money need = line.refundable;
        // With payments of 3000 and 2000 and lines of 2500 and 1500, the first line takes 2500
        // from the first payment. The second takes the remaining 500 there and 1000 from the next,
        // making three parts in all.
        for (qsizetype i = 0; i < candidates.size() && need > Money::zero; ++i) {
            if (left[i] <= Money::zero) continue;
            const Money share = std::min(need, left[i]);
            parts.append({candidates[i]->id, share, line.id});
            left[i] = left[i] - share;
            need = need - share;
        }
        if (need > Money::zero) throw RefundPlanException(texts.itemNotCovered(line.title()));
    }
    // No part arises when the marked lines have nothing left to refund or are not in this order.
    if (parts.isEmpty()) throw RefundPlanException(texts.itemsRefunded());
    return parts;
}

}  // namespace

QList<RefundPart> planRefund(const Order &order, const Strings &texts, const std::optional<Money> &amount,
                             const QSet<QString> &itemIds, const std::optional<QString> &preferredPaymentId,
                             RefundScope scope) {
    const QList<const Payment *> candidates = candidatesOf(order, preferredPaymentId);
    if (candidates.isEmpty()) throw RefundPlanException(texts.nothingToRefund());
    switch (scope) {
        case RefundScope::whole: {
            QList<RefundPart> parts;
            for (const Payment *p : candidates) parts.append({p->id, p->refundable(), std::nullopt});
            return parts;
        }
        case RefundScope::part: {
            if (!amount || *amount < Money(1)) throw RefundPlanException(texts.enterRefundAmount());
            // An amount of 150050 tiyn has a remainder of 50 and is refused, while 150000 passes.
            if (amount->tiyn() % 100 != 0) throw RefundPlanException(texts.refundWholeTenge());
            // from one payment only: the amount is never spread over a second one
            const Payment &from = *candidates.front();
            if (*amount > from.refundable()) throw RefundPlanException(texts.refundMax(from.refundable().toString()));
            return {RefundPart{from.id, *amount, std::nullopt}};
        }
        case RefundScope::items:
            // Leaves the switch for the shared return below, which needs the marked line ids.
            break;
    }
    return partsOfLines(order, texts, candidates, itemIds);
}

}  // namespace tolvu
