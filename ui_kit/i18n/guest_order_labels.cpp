#include "ui_kit/i18n/guest_order_labels.h"

namespace kaldro {

QString orderSourceLabel(const QString &source, const KaldroStrings &texts) {
    return texts.orderSource(source);
}

std::optional<QString> guestPaymentLabel(const std::optional<QString> &method, const QString &orderType, bool paid,
                                         const KaldroStrings &texts) {
    if (!method) return std::nullopt;
    const bool delivered = orderType == u"DELIVERY";
    if (*method == u"ONLINE") return paid ? texts.paidOnline() : texts.awaitingOnline();
    if (*method == u"CASH") return texts.cashTo(delivered);
    if (*method == u"HALYK" || *method == u"CARD") return texts.cardTo(delivered);
    if (*method == u"KASPI") return texts.kaspiTo(delivered);
    return texts.otherPayment();
}

}  // namespace kaldro
