// What an order allows and how it reads: pure functions of the record and the text table.

#include "till/models/order.h"

#include "ui_kit/i18n/guest_order_labels.h"

#include <algorithm>

namespace tolvu {

namespace {

// The comparison is exact and case-sensitive, so a code missing from the list simply gives false.
bool isOneOf(const QString &code, std::initializer_list<QStringView> codes) {
    return std::any_of(codes.begin(), codes.end(), [&](QStringView c) { return code == c; });
}

bool aboveZero(Money amount) {
    return amount > Money::zero;
}

// Nothing stays nothing, so the text table can tell an unknown distance from a distance of zero.
std::optional<int> asInt(const std::optional<qint64> &v) {
    if (!v) return std::nullopt;
    return int(*v);
}

}  // namespace

// The instant is converted to the till's local time zone first, then both parts are padded to two
// digits: five past nine gives "09:05".
QString clockText(const QDateTime &instant) {
    const QTime time = instant.toLocalTime().time();
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// ---- lines, payments and the other parts

QString OrderItem::title() const {
    // A name that already contains the size is left alone, so "Pizza 30 cm" with the label "30 cm"
    // does not get it twice.
    if (!sizeLabel || name.contains(*sizeLabel)) return name;
    QString size = *sizeLabel;
    // No-break spaces keep the size in one piece when the title wraps. Only the space between name
    // and size may break.
    size.replace(QLatin1Char(' '), QChar(0x00A0));
    return name + QLatin1Char(' ') + size;
}

bool Payment::pending() const {
    return status == u"PENDING";
}

bool Payment::succeeded() const {
    return status == u"SUCCEEDED";
}

Money Payment::refundable() const {
    // Only a succeeded payment can return money, and the second check keeps the result from going
    // below zero. With 5000 paid and 2000 already refunded, 3000 is left.
    if (!succeeded() || refunded >= amount) return Money::zero;
    return amount - refunded;
}

QString Payment::label(const Strings &texts) const {
    return paymentTypeName ? *paymentTypeName : texts.paymentMethod(method);
}

bool DeliveryZone::manual() const {
    return source == u"MANUAL_ZONE";
}

QString DeliveryZone::matchNote(const Strings &texts) const {
    if (match == u"TOLERANCE") return texts.zoneByTolerance(asInt(toleranceM));
    if (match == u"OVERLAP") return texts.zoneOverlap();
    return {};
}

QString OrderErt::summary(const Strings &texts) const {
    // The order of the checks matters: lateness hides everything else. Otherwise an order with no
    // release time, or one already released, shows when it will be ready. Only an order still held
    // back shows its release time.
    if (late) return texts.ertLate(int(lateMinutes), clockText(ertAt));
    if (!releaseAt || releasedAt) {
        std::optional<QString> atGuest;
        if (deliveryEtaAt) atGuest = clockText(*deliveryEtaAt);
        return texts.ertReady(clockText(ertAt), atGuest);
    }
    // Without a target of its own, the order is shown as ready at ertAt.
    return texts.ertRelease(clockText(*releaseAt), clockText(targetReadyAt.value_or(ertAt)));
}

bool PromotionHeld::waits() const {
    return reason == u"MANUAL_DISCOUNT_UNCONFIRMED";
}

QString PromotionHeld::line(const Strings &texts) const {
    return texts.promotionHeldLine(names, waits());
}

QString PromotionHeld::text(const Strings &texts) const {
    return texts.promotionHeldText(names, waits());
}

QString AggregatorOrder::label(const Strings &texts) const {
    return aggregatorOrderNo ? texts.aggregatorOrderLabel(title, *aggregatorOrderNo) : title;
}

// ---- the order's rules

bool Order::isDraft() const {
    return isOneOf(status, {u"DRAFT", u"NEW"});
}

bool Order::canSend() const {
    // An order still awaiting acceptance cannot be sent, even when its status alone would allow
    // it.
    return isOneOf(status, {u"ACCEPTED", u"SCHEDULED"}) && !awaitingAcceptSince;
}

bool Order::onCheckout() const {
    return isDraft() || canSend();
}

bool Order::canCancel() const {
    // The order's own cancel record decides when there is one, in either direction. The status
    // list is only the fallback for an order without it.
    if (cancel) return cancel->allowed;
    return isOneOf(status,
                   {u"DRAFT", u"NEW", u"ACCEPTED", u"SCHEDULED", u"SENT_TO_PRODUCTION", u"COOKING", u"ASSEMBLING"});
}

bool Order::canComplete() const {
    return status == u"READY_FOR_PICKUP" && handedAtTill;
}

bool Order::waitsForStart() const {
    if (training) return false;
    // A scheduled order counts as waiting once nobody has to accept it any more. A kitchen start
    // time counts under any status; only its presence is checked, not whether it has passed.
    return (status == u"SCHEDULED" && !awaitingAcceptSince) || kitchenStartAt.has_value();
}

bool Order::needsPaymentBeforeProduction() const {
    // Pending money counts as not yet paid, so a prepaid order with nothing due still needs
    // payment while a payment is unconfirmed.
    return paymentTiming == u"PREPAID" && (aboveZero(due) || aboveZero(pending));
}

bool Order::canPay() const {
    // Only the due amount counts here: a pending payment with nothing due leaves nothing more to
    // pay.
    return !isDraft() && aboveZero(due) && !isOneOf(status, {u"CANCELLED", u"COMPLETED", u"DELIVERED"});
}

bool Order::paidInFull() const {
    return !aboveZero(due) && !aboveZero(pending);
}

bool Order::canRefund() const {
    return !training && !isDraft() && aboveZero(refundable());
}

bool Order::kitchenStarted() const {
    // An order ready for pickup has been through the kitchen whatever its lines say, so they are
    // not consulted.
    if (status == u"READY_FOR_PICKUP") return true;
    return std::any_of(items.begin(), items.end(), [](const OrderItem &i) {
        return isOneOf(i.productionStatus, {u"COOKING", u"READY"});
    });
}

bool Order::hasConsumedLines() const {
    return std::any_of(items.begin(), items.end(), [](const OrderItem &i) { return i.productionStatus == u"READY"; });
}

bool Order::aggregatorCourier() const {
    if (orderType != u"DELIVERY") return false;
    // An explicit courier setting wins over the source: an aggregator's order with another courier
    // value gives false. The source decides only when the setting is absent.
    if (deliveryCourier) return *deliveryCourier == u"AGGREGATOR";
    return source == u"AGGREGATOR";
}

bool Order::needsDeliveryZone() const {
    // A zone is asked for only once an address is present, and a delivery fee set by hand makes it
    // unnecessary.
    return isDraft() && orderType == u"DELIVERY" && source != u"AGGREGATOR" && addressText && !deliveryZone &&
           !deliveryFeeManual;
}

bool Order::showsCashChange() const {
    // An absent payment method compares unequal to "CASH", so such an order shows no change even
    // if cashChangeFrom is set.
    return cashChangeFrom && intendedPaymentMethod == u"CASH" && aboveZero(due);
}

Money Order::refundable() const {
    Money sum = Money::zero;
    // Each payment gives zero or more, so a pending or fully refunded one never lowers what the
    // others can return.
    for (const Payment &p : payments) sum = sum + p.refundable();
    return sum;
}

std::optional<QString> Order::cancelBlockedReason() const {
    // A reason exists only with a cancel record that forbids cancelling. An order refused by its
    // status alone has none.
    if (!cancel || canCancel()) return std::nullopt;
    return cancel->reason;
}

// ---- the order's labels

QString Order::title(const Strings &texts) const {
    return texts.orderTitle(int(number), training);
}

QString Order::named(const Strings &texts) const {
    return texts.orderNamed(int(number), training);
}

QString Order::statusLabel(const Strings &texts) const {
    return orderStageLabel(status, orderType, stage, stations, texts);
}

QString Order::typeLabel(const Strings &texts) const {
    return texts.orderType(orderType);
}

QString Order::channelLabel(const Strings &texts) const {
    // The aggregator's own label replaces the whole channel text, so no payment part is added to
    // it.
    if (aggregatorOrder) return aggregatorOrder->label(texts);
    return guestChannelLabel(source, intendedPaymentMethod, orderType, paidInFull(), texts);
}

QString orderStageLabel(const QString &status, const QString &orderType, const std::optional<QString> &stage,
                        const QList<StationProgress> &stations, const Strings &texts) {
    // One part per station, ready over total: two stations could read "Grill 1/3 · Bar 0/2".
    QStringList parts;
    parts.reserve(stations.size());
    for (const StationProgress &s : stations)
        parts.append(s.name + QLatin1Char(' ') + QString::number(s.ready) + QLatin1Char('/') +
                     QString::number(s.total));
    const QString stationsText = parts.join(QStringLiteral(" \u00B7 "));

    // Without stations there is no progress to show, so a kitchen stage falls through to the plain
    // status label below.
    if (stage == u"IN_KITCHEN" && !stations.isEmpty()) return texts.stageCooking(stationsText);
    if (stage == u"WAITING_ASSEMBLY") return texts.stageWaitingAssembly(stationsText);
    // The stage overrides the status where it maps to a code. An absent or unlisted stage leaves
    // the status as it is.
    QString code = status;
    if (stage == u"ASSEMBLING") {
        code = QStringLiteral("ASSEMBLING");
    } else if (stage == u"READY_FOR_PICKUP") {
        code = QStringLiteral("READY_FOR_PICKUP");
    } else if (stage == u"ON_DELIVERY") {
        code = QStringLiteral("PICKED_UP");
    } else if (stage == u"HANDED_OUT") {
        // Handing out ends a delivery as delivered and any other order as completed.
        code = orderType == u"DELIVERY" ? QStringLiteral("DELIVERED") : QStringLiteral("COMPLETED");
    } else if (stage == u"RETURNED") {
        code = QStringLiteral("RETURNED");
    }
    return texts.orderStatus(code);
}

QString guestChannelLabel(const QString &source, const std::optional<QString> &paymentMethod, const QString &orderType,
                          bool paid, const Strings &texts) {
    const kaldro::KaldroStrings &common = texts.common();
    QString text = kaldro::orderSourceLabel(source, common);
    // The payment part is optional, and without it the source stands alone with no trailing
    // separator.
    if (const auto payment = kaldro::guestPaymentLabel(paymentMethod, orderType, paid, common))
        text += QStringLiteral(" \u00B7 ") + *payment;
    return text;
}

}  // namespace tolvu
