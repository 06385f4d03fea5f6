// Reading an order and its parts. Members are read in the order the server's form lists them,
// so the first faulty member is the one a failure names; members read only for their kind are
// read all the same, since a reply that lacks them is not an order.

#include "till/models/order.h"

#include "till/core/instant.h"
#include "till/core/json_read.h"

namespace tolvu {

namespace {

const QString kAsap = QStringLiteral("ASAP");
const QString kOnReceipt = QStringLiteral("ON_RECEIPT");
const QString kPending = QStringLiteral("PENDING");
const QString kSameMethod = QStringLiteral("SAME_METHOD");
const QString kManual = QStringLiteral("MANUAL");
const QString kEmpty = QStringLiteral("");

// "modifiers": every name; excluded names; the ids that are given (others are skipped).
void readModifiers(const json::Object &o, OrderItem &item) {
    const QList<json::Object> modifiers = json::objects(o, "modifiers");
    item.modifierNames.reserve(modifiers.size());
    for (qsizetype i = 0; i < modifiers.size(); ++i) {
        const json::Fields m(modifiers[i]);
        try {
            const QString name = json::text(m, "name");
            if (json::optTextBytes(m, "kind") == "EXCLUDE" && !item.excludedNames.contains(name))
                item.excludedNames.append(name);
            const json::Value id = m.value(QLatin1StringView("modifierId"));
            if (id.isString()) item.modifierIds.append(id.toString());
            item.modifierNames.append(name);
        } catch (const JsonReadError &e) {
            throw e.under(json::detail::elementKey("modifiers", i));
        }
    }
}

// "components": every name; the (slot, dish) pairs whose two ids are both texts.
void readComponents(const json::Object &o, OrderItem &item) {
    const QList<json::Object> components = json::objects(o, "components");
    item.componentNames.reserve(components.size());
    for (qsizetype i = 0; i < components.size(); ++i) {
        const json::Fields c(components[i]);
        try {
            item.componentNames.append(json::text(c, "name"));
        } catch (const JsonReadError &e) {
            throw e.under(json::detail::elementKey("components", i));
        }
        const json::Value slot = c.value(QLatin1StringView("slotId"));
        const json::Value variant = c.value(QLatin1StringView("productVariantId"));
        if (slot.isString() && variant.isString()) item.components.append({slot.toString(), variant.toString()});
    }
}

OrderCancel readCancel(const json::Object &object) {
    const json::Fields o(object);
    return {json::boolean(o, "allowed"), json::optText(o, "reason")};
}

ManualDeliveryFee readManualFee(const json::Object &object) {
    const json::Fields o(object);
    return {json::amount(o, "amount"), json::text(o, "reason")};
}

struct Customer {
    std::optional<QString> id, phone, name;
};
Customer readCustomer(const json::Object &object) {
    const json::Fields o(object);
    return {json::optText(o, "id"), json::optText(o, "phone"), json::optText(o, "name")};
}

struct Address {
    std::optional<QString> text, intercomStatus;
};
Address readAddress(const json::Object &object) {
    const json::Fields o(object);
    return {json::optText(o, "text"), json::optText(o, "intercomStatus")};
}

struct PaymentState {
    QString status;
    Money paid, pending, due, refundDue;
};
PaymentState readPaymentState(const json::Object &object) {
    const json::Fields o(object);
    PaymentState p;
    p.status = json::text(o, "status");
    p.paid = json::amount(o, "paid");
    p.pending = json::amount(o, "pending");
    p.due = json::amount(o, "due");
    p.refundDue = json::amount(o, "refundDue");
    return p;
}

}  // namespace

OrderItem OrderItem::fromJson(const json::Object &object) {
    const json::Fields o(object);
    OrderItem r;
    r.id = json::text(o, "id");
    r.productVariantId = json::text(o, "productVariantId");
    r.name = json::text(o, "name");
    r.sizeLabel = json::optText(o, "sizeLabel");
    r.quantity = json::integer(o, "quantity");
    json::amount(o, "unitPrice");
    r.lineTotal = json::amount(o, "lineTotal");
    readModifiers(o, r);
    readComponents(o, r);
    r.stopListOverrideReason = json::optText(o, "stopListOverrideReason");
    r.aggregatorPriceMissing = json::flag(o, "aggregatorPriceMissing");
    r.comment = json::optText(o, "comment");
    json::optBoolean(o, "kitchen");
    r.productionStatus = json::optText(o, "productionStatus").value_or(kPending);
    r.cancelOutcome = json::optText(o, "cancelOutcome");
    r.paidTotal = json::optAmount(o, "paidTotal");
    json::optAmount(o, "refunded");
    r.refundable = json::optAmount(o, "refundable").value_or(Money::zero);
    return r;
}

Payment Payment::fromJson(const json::Object &object) {
    const json::Fields o(object);
    Payment r;
    r.id = json::text(o, "id");
    r.method = json::text(o, "method");
    r.paymentTypeName = json::optText(o, "paymentTypeName");
    json::optTextBytes(o, "kind");
    r.reason = json::optText(o, "reason");
    r.status = json::text(o, "status");
    r.amount = json::amount(o, "amount");
    r.change = json::optAmount(o, "change");
    r.externalRef = json::optText(o, "externalRef");
    r.instruction = json::optText(o, "instruction");
    json::optTextBytes(o, "failureReason");
    r.refunded = json::optAmount(o, "refunded").value_or(Money::zero);
    return r;
}

Refund Refund::fromJson(const json::Object &object) {
    const json::Fields o(object);
    Refund r;
    r.id = json::text(o, "id");
    json::textBytes(o, "paymentId");
    r.orderItemId = json::optText(o, "orderItemId");
    r.amount = json::amount(o, "amount");
    r.reason = json::optText(o, "reason").value_or(kEmpty);
    json::optTextBytes(o, "status");
    r.channel = json::optText(o, "channel").value_or(kSameMethod);
    json::optInstant(o, "createdAt");
    return r;
}

OrderDiscount OrderDiscount::fromJson(const json::Object &object) {
    const json::Fields o(object);
    OrderDiscount r;
    r.id = json::text(o, "id");
    r.kind = json::optText(o, "kind").value_or(kManual);
    r.percent = json::optText(o, "percent");
    r.amount = json::amount(o, "amount");
    r.reason = json::optText(o, "reason").value_or(kEmpty);
    r.approvedByName = json::optText(o, "approvedByName");
    return r;
}

DeliveryZone DeliveryZone::fromJson(const json::Object &object) {
    const json::Fields o(object);
    DeliveryZone r;
    r.id = json::text(o, "id");
    json::optTextBytes(o, "code");
    r.name = json::text(o, "name");
    r.color = json::optText(o, "color");
    r.fee = json::amount(o, "fee");
    r.source = json::optText(o, "source");
    r.reason = json::optText(o, "reason");
    r.match = json::optText(o, "match");
    r.toleranceM = json::optInteger(o, "toleranceM");
    if (!r.toleranceM) r.toleranceM = json::optInteger(o, "distanceM");
    return r;
}

StatusChange StatusChange::fromJson(const json::Object &object) {
    const json::Fields o(object);
    StatusChange r;
    r.from = json::optText(o, "from");
    r.to = json::text(o, "to");
    r.reason = json::optText(o, "reason");
    r.at = json::instant(o, "at");
    return r;
}

RenumberedFrom RenumberedFrom::fromJson(const json::Object &object) {
    const json::Fields o(object);
    RenumberedFrom r;
    r.number = json::integer(o, "number");
    json::instant(o, "businessDate");
    r.offline = json::optTextBytes(o, "reason") == "OFFLINE";
    return r;
}

OrderErt OrderErt::fromJson(const json::Object &object) {
    const json::Fields o(object);
    OrderErt r;
    r.ertAt = json::instant(o, "ertAt");
    json::optInstant(o, "promisedReadyAt");
    r.targetReadyAt = json::optInstant(o, "targetReadyAt");
    r.releaseAt = json::optInstant(o, "releaseAt");
    r.releasedAt = json::optInstant(o, "releasedAt");
    r.deliveryEtaAt = json::optInstant(o, "deliveryEtaAt");
    r.late = json::optBoolean(o, "late").value_or(false);
    r.lateMinutes = json::optInteger(o, "lateMinutes").value_or(0);
    return r;
}

PromotionHeld PromotionHeld::fromJson(const json::Object &object) {
    const json::Fields o(object);
    PromotionHeld r;
    r.reason = json::optText(o, "reason").value_or(kEmpty);
    r.names = json::texts(o, "names");
    return r;
}

std::optional<AggregatorOrder> AggregatorOrder::fromJson(const json::Object &object) {
    const json::Fields o(object);
    if (!json::flag(o, "aggregatorManual")) return std::nullopt;
    const json::Value code = o.value(QLatin1StringView("aggregator"));
    if (!code.isString()) return std::nullopt;
    AggregatorOrder r;
    r.aggregator = code.toString();
    r.title = json::optText(o, "aggregatorTitle").value_or(r.aggregator);
    r.aggregatorOrderNo = json::optText(o, "aggregatorOrderNo");
    return r;
}

StationProgress StationProgress::fromJson(const json::Object &object) {
    const json::Fields o(object);
    StationProgress r;
    r.name = json::text(o, "name");
    r.ready = json::integer(o, "ready");
    r.total = json::integer(o, "total");
    return r;
}

Order Order::fromJson(const json::Object &object) {
    const json::Fields o(object);
    Order r;
    r.id = json::text(o, "id");
    r.number = json::integer(o, "number");
    r.status = json::text(o, "status");
    r.orderType = json::text(o, "orderType");
    r.source = json::text(o, "source");
    r.aggregatorOrder = AggregatorOrder::fromJson(o);
    r.awaitingAcceptSince = json::optInstant(o, "awaitingAcceptSince");
    r.kitchenStartAt = json::optInstant(o, "kitchenStartAt");
    r.dueAt = json::optInstant(o, "dueAt");
    // the ticket's time is printed and shown as it stands: in local time
    if (const auto ticketAt = json::optInstant(o, "kitchenTicketAt")) r.kitchenTicketAt = ticketAt->toLocalTime();
    // Anything but an object here carries no earlier number and is let be.
    if (o.value(QLatin1StringView("renumberedFrom")).isObject())
        r.renumberedFrom = json::record(o, "renumberedFrom", RenumberedFrom::fromJson);
    r.timing = json::optText(o, "timing").value_or(kAsap);
    r.paymentTiming = json::optText(o, "paymentTiming").value_or(kOnReceipt);
    r.training = json::flag(o, "training");
    // Without the server's word: handed out at the till unless our own courier delivers it.
    r.handedAtTill = json::optBoolean(o, "handedAtTill")
                         .value_or(r.orderType != u"DELIVERY" || r.source == u"AGGREGATOR" || r.training);
    r.version = json::integer(o, "version");
    r.items = json::list(o, "items", OrderItem::fromJson);
    r.subtotal = json::amount(o, "subtotal");
    r.discountTotal = json::amount(o, "discountTotal");
    r.deliveryFee = json::amount(o, "deliveryFee");
    r.deliveryCourier = json::optText(o, "deliveryCourier");
    r.total = json::amount(o, "total");
    const PaymentState payment = json::record(o, "payment", readPaymentState);
    r.paymentStatus = payment.status;
    r.paid = payment.paid;
    r.pending = payment.pending;
    r.due = payment.due;
    r.refundDue = payment.refundDue;
    r.payments = json::list(o, "payments", Payment::fromJson);
    r.refunds = json::list(o, "refunds", Refund::fromJson);
    r.cancel = json::optRecord(o, "cancel", readCancel);
    r.discounts = json::list(o, "discounts", OrderDiscount::fromJson);
    r.deliveryZone = json::optRecord(o, "deliveryZone", DeliveryZone::fromJson);
    r.deliveryFeeManual = json::optRecord(o, "deliveryFeeManual", readManualFee);
    r.history = json::list(o, "history", StatusChange::fromJson);
    if (const auto customer = json::optRecord(o, "customer", readCustomer)) {
        r.customerId = customer->id;
        r.customerPhone = customer->phone;
        r.customerName = customer->name;
    }
    if (const auto address = json::optRecord(o, "deliveryAddress", readAddress)) {
        r.addressText = address->text;
        r.intercomStatus = address->intercomStatus;
    }
    r.comment = json::optText(o, "comment");
    r.menuScheduleNote = json::optText(o, "menuScheduleNote");
    r.intendedPaymentMethod = json::optText(o, "intendedPaymentMethod");
    r.cashChangeFrom = json::optText(o, "cashChangeFrom");
    r.cancelReason = json::optText(o, "cancelReason");
    r.promotionHeld = json::optRecord(o, "promotionHeld", PromotionHeld::fromJson);
    r.returnReason = json::optText(o, "returnReason");
    r.returnOutcome = json::optText(o, "returnOutcome");
    r.returnOutcomeReason = json::optText(o, "returnOutcomeReason");
    r.promisedAt = json::optInstant(o, "promisedAt");
    // A training order's estimate is not the kitchen's: it is not even looked at.
    if (!r.training) r.ert = json::optRecord(o, "ert", OrderErt::fromJson);
    r.createdAt = json::instant(o, "createdAt");
    r.stage = json::optText(o, "stage");
    r.stations = json::list(o, "stations", StationProgress::fromJson);
    return r;
}

}  // namespace tolvu
