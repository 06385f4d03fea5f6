#include "till/models/refund_plan.h"

#include "till/i18n/strings.h"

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
    return qHashMulti(seed, part.paymentId, part.amount.tiyn(), part.orderItemId.has_value(),
                      part.orderItemId.value_or(QString()));
}

}  // namespace tolvu
