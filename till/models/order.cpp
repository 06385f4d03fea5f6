// Reading an order and its parts. Members are read in the order the server's form lists them,
// so the first faulty member is the one a failure names; members read only for their kind are
// read all the same, since a reply that lacks them is not an order.

#include "till/models/order.h"

#include "till/core/instant.h"
#include "till/core/json_read.h"

#include <QSet>

namespace tolvu {

namespace {

// These texts stand in for optional members the reply leaves out: a line without
// "productionStatus" counts as PENDING, a discount without "kind" as MANUAL, a refund without
// "channel" as SAME_METHOD. Copying a QString shares its data, so filling in a default allocates
// nothing.
const QString kAsap = QStringLiteral("ASAP");
const QString kOnReceipt = QStringLiteral("ON_RECEIPT");
const QString kPending = QStringLiteral("PENDING");
const QString kSameMethod = QStringLiteral("SAME_METHOD");
const QString kManual = QStringLiteral("MANUAL");
const QString kEmpty = QStringLiteral("");

// The codes an order's members mostly hold.
const json::KnownCodes kCodes{
    QStringLiteral("DRAFT"),
    QStringLiteral("NEW"),
    QStringLiteral("ACCEPTED"),
    QStringLiteral("SENT_TO_PRODUCTION"),
    QStringLiteral("COOKING"),
    QStringLiteral("ASSEMBLING"),
    QStringLiteral("WAITING_ASSEMBLY"),
    QStringLiteral("READY"),
    QStringLiteral("READY_FOR_PICKUP"),
    QStringLiteral("ON_DELIVERY"),
    QStringLiteral("DELIVERED"),
    QStringLiteral("PICKED_UP"),
    QStringLiteral("HANDED_OUT"),
    QStringLiteral("COMPLETED"),
    QStringLiteral("CANCELLED"),
    QStringLiteral("RETURNED"),
    QStringLiteral("IN_KITCHEN"),
    QStringLiteral("PENDING"),
    QStringLiteral("DINE_IN"),
    QStringLiteral("PICKUP"),
    QStringLiteral("DELIVERY"),
    QStringLiteral("POS"),
    QStringLiteral("WEB"),
    QStringLiteral("KIOSK"),
    QStringLiteral("AGGREGATOR"),
    QStringLiteral("ASAP"),
    QStringLiteral("SCHEDULED"),
    QStringLiteral("ON_RECEIPT"),
    QStringLiteral("PREPAID"),
    QStringLiteral("OWN"),
    QStringLiteral("PAID"),
    QStringLiteral("UNPAID"),
    QStringLiteral("PARTIALLY_PAID"),
    QStringLiteral("PARTIALLY_REFUNDED"),
    QStringLiteral("REFUNDED"),
    QStringLiteral("SUCCEEDED"),
    QStringLiteral("FAILED"),
    QStringLiteral("CASH"),
    QStringLiteral("CARD"),
    QStringLiteral("KASPI"),
    QStringLiteral("HALYK"),
    QStringLiteral("ONLINE"),
    QStringLiteral("SAME_METHOD"),
    QStringLiteral("KASPI_TRANSFER"),
    QStringLiteral("MANUAL"),
    QStringLiteral("PROMOTION"),
    QStringLiteral("TOLERANCE"),
    QStringLiteral("WORKS"),
};

// "modifiers": every name; excluded names; the ids that are given (others are skipped).
void readModifiers(const json::Array &modifiers, OrderItem &item) {
    // There is one name per modifier, so this size is exact unless a read fails. The excluded
    // names and the ids may come out shorter and are left to grow.
    item.modifierNames.reserve(modifiers.size());
    // The set starts from the names the item already holds, so the list stays free of repeats even
    // if it was not empty on entry. It also spares a scan of the list for each modifier.
    QSet<QString> excluded(item.excludedNames.cbegin(), item.excludedNames.cend());
    qsizetype i = 0;
    for (const json::Value &modifier : modifiers) {
        const json::Members<"name", "kind", "modifierId"> m(modifier.toObject());
        // Member readers throw without knowing which element they were in. The try covers one
        // element, so the catch can add its place in the array.
        try {
            const QString name = json::text<"name">(m);
            // The kind is the left operand, so it is read for every modifier, whether or not its
            // name is excluded already. Two EXCLUDE entries named "onion" give one excluded name
            // but two modifier names.
            if (json::optTextBytes<"kind">(m) == "EXCLUDE" && !excluded.contains(name)) {
                excluded.insert(name);
                item.excludedNames.append(name);
            }
            // An id that is missing or not a text is no failure. The ids can therefore be fewer
            // than the names: of three modifiers where the second has no id, the third one's id
            // stands at index 1. Do not pair the two lists by index.
            const json::Value id = m.get<"modifierId">();
            if (id.isString()) item.modifierIds.append(id.toString());
            item.modifierNames.append(name);
        } catch (const JsonReadError &e) {
            // The key is made of the list's name and the zero-based index, so a fault in the third
            // modifier is reported under "modifiers" with 2.
            throw e.under(json::detail::elementKey("modifiers", i));
        }
        // This is reached only when the element was read whole, so during a failure i still names
        // the faulty element.
        ++i;
    }
}

// "components": every name; the (slot, dish) pairs whose two ids are both texts.
void readComponents(const json::Array &components, OrderItem &item) {
    item.componentNames.reserve(components.size());
    qsizetype i = 0;
    for (const json::Value &component : components) {
        const json::Members<"name", "slotId", "productVariantId"> c(component.toObject());
        try {
            // The name is the only member here whose absence fails the read, and so the only one
            // inside the try. The two ids below are merely tested for being texts.
            item.componentNames.append(json::text<"name">(c));
        } catch (const JsonReadError &e) {
            throw e.under(json::detail::elementKey("components", i));
        }
        const json::Value slot = c.get<"slotId">();
        const json::Value variant = c.get<"productVariantId">();
        // A component with just one of its ids keeps its name but adds no pair, so the pairs may
        // be fewer than the names and their indexes need not agree.
        if (slot.isString() && variant.isString()) item.components.append({slot.toString(), variant.toString()});
        ++i;
    }
}

// The modifier and component lists of the line read last, with what they were read from: the
// lines of an order are often written alike there, and a line written as the one before takes
// its lists (the same content reads the same, so it could not fail either).
struct LineLists {
    // Each value belongs with the lists read from it: "modifiers" with the first three lists,
    // "components" with the component names and the pairs. Replace a value and its lists together,
    // or a later line would take lists that do not match its content.
    json::Value modifiers, components;  // as the lists below were read from (absent at first)
    QStringList modifierNames, excludedNames, modifierIds, componentNames;
    QList<ComboComponent> pairs;
};

OrderCancel readCancel(const json::Object &object) {
    const json::Members<"allowed", "reason"> o(object);
    // The parts of a braced list are evaluated from left to right, so "allowed" is read before
    // "reason". Function arguments in plain parentheses would not promise that order, and the
    // first fault named could change.
    return {json::boolean<"allowed">(o), json::optText<"reason">(o)};
}

// Both members are required once the order carries a manual fee: the fee without its reason fails
// the read, unlike the cancel record, whose reason may be missing.
ManualDeliveryFee readManualFee(const json::Object &object) {
    const json::Members<"amount", "reason"> o(object);
    return {json::amount<"amount">(o), json::text<"reason">(o)};
}

// A holder used only while reading: Order::fromJson spreads it over the order's own customerId,
// customerPhone and customerName.
struct Customer {
    std::optional<QString> id, phone, name;
};
Customer readCustomer(const json::Object &object) {
    const json::Members<"id", "phone", "name"> o(object);
    return {json::optText<"id">(o), json::optText<"phone">(o), json::optText<"name">(o)};
}

struct Address {
    std::optional<QString> text, intercomStatus;
};
Address readAddress(const json::Object &object) {
    const json::Members<"text", "intercomStatus"> o(object);
    return {json::optText<"text">(o), json::optText<"intercomStatus">(o)};
}

// The nested "payment" object as read, before Order::fromJson spreads it over the order's own
// paymentStatus, paid, pending, due and refundDue.
struct PaymentState {
    QString status;
    Money paid, pending, due, refundDue;
};
PaymentState readPaymentState(const json::Object &object) {
    const json::Members<"status", "paid", "pending", "due", "refundDue"> o(object);
    PaymentState p;
    p.status = json::code<"status">(o, kCodes);
    p.paid = json::amount<"paid">(o);
    p.pending = json::amount<"pending">(o);
    p.due = json::amount<"due">(o);
    p.refundDue = json::amount<"refundDue">(o);
    return p;
}

// An order's own members, read from the order's walk as well as on their own.
template <typename Members>
std::optional<AggregatorOrder> readAggregator(const Members &o) {
    // The flag decides first. Without it the result is empty even if "aggregator" holds a code,
    // and the other aggregator members are not read.
    if (!json::flag<"aggregatorManual">(o)) return std::nullopt;
    // The type of o depends on the template parameter, so the word "template" is needed for the
    // compiler to take the angle bracket after get as the start of an argument list.
    const json::Value code = o.template get<"aggregator">();
    // A flagged order whose aggregator is not a text is treated as having none rather than as
    // faulty. The return comes before the title and the order number are read, so those cannot
    // fail it either.
    if (!code.isString()) return std::nullopt;
    AggregatorOrder r;
    r.aggregator = code.toString();
    // The title falls back to the aggregator's code, so there is something to show even when the
    // reply gives no title.
    r.title = json::optText<"aggregatorTitle">(o).value_or(r.aggregator);
    r.aggregatorOrderNo = json::optText<"aggregatorOrderNo">(o);
    return r;
}

}  // namespace

namespace {
// With `before`, the line may take the previous line's lists and leaves its own there for the next
// one. A null `before` means a line read on its own, with nothing to compare and nothing to keep.
OrderItem readItem(const json::Object &object, LineLists *before) {
    const json::Members<"id", "productVariantId", "name", "sizeLabel", "quantity", "unitPrice", "lineTotal",
                        "modifiers", "components", "stopListOverrideReason", "aggregatorPriceMissing", "comment",
                        "kitchen", "productionStatus", "cancelOutcome", "paidTotal", "refunded", "refundable">
        o(object);
    OrderItem r;
    r.id = json::ownText<"id">(o);
    r.productVariantId = json::text<"productVariantId">(o);
    r.name = json::text<"name">(o);
    r.sizeLabel = json::optText<"sizeLabel">(o);
    r.quantity = json::integer<"quantity">(o);
    json::amount<"unitPrice">(o);
    r.lineTotal = json::amount<"lineTotal">(o);
    const json::Value modifiers = o.get<"modifiers">();
    // Only the line read last is remembered. For lines whose modifiers run A, A, B, A, the second
    // takes the lists of the first, while the third and the fourth are read afresh.
    if (before && json::sameContent(before->modifiers, modifiers)) {
        r.modifierNames = before->modifierNames;
        r.excludedNames = before->excludedNames;
        r.modifierIds = before->modifierIds;
    } else {
        // The item's lists are still empty here, so the excluded names gathered are this line's
        // alone.
        readModifiers(json::objectArray<"modifiers">(o), r);
        // The lists are stored after the read has succeeded. A failure leaves by exception before
        // this point, so the remembered value and its lists still belong together.
        if (before) {
            before->modifiers = modifiers;
            before->modifierNames = r.modifierNames;
            before->excludedNames = r.excludedNames;
            before->modifierIds = r.modifierIds;
        }
    }
    const json::Value components = o.get<"components">();
    // Components are compared apart from modifiers, so a line may take one of the two from its
    // predecessor and read the other itself. The same dish with a different extra reuses its
    // component lists.
    if (before && json::sameContent(before->components, components)) {
        r.componentNames = before->componentNames;
        r.components = before->pairs;
    } else {
        readComponents(json::objectArray<"components">(o), r);
        if (before) {
            before->components = components;
            before->componentNames = r.componentNames;
            before->pairs = r.components;
        }
    }
    r.stopListOverrideReason = json::optText<"stopListOverrideReason">(o);
    r.aggregatorPriceMissing = json::flag<"aggregatorPriceMissing">(o);
    r.comment = json::optText<"comment">(o);
    json::optBoolean<"kitchen">(o);
    r.productionStatus = json::optCode<"productionStatus">(o, kCodes).value_or(kPending);
    r.cancelOutcome = json::optCode<"cancelOutcome">(o, kCodes);
    // A missing "paidTotal" stays distinct from a total of zero, whereas a missing "refundable"
    // below becomes zero, meaning there is nothing to give back.
    r.paidTotal = json::optAmount<"paidTotal">(o);
    json::optAmount<"refunded">(o);
    r.refundable = json::optAmount<"refundable">(o).value_or(Money::zero);
    return r;
}
}  // namespace

// A line read alone goes through the same reader as the lines of an order, so a change to readItem
// reaches both.
OrderItem OrderItem::fromJson(const json::Object &object) { return readItem(object, nullptr); }

Payment Payment::fromJson(const json::Object &object) {
    const json::Members<"id", "method", "paymentTypeName", "kind", "reason", "status", "amount", "change",
                        "externalRef", "instruction", "failureReason", "refunded">
        o(object);
    Payment r;
    r.id = json::ownText<"id">(o);
    r.method = json::code<"method">(o, kCodes);
    r.paymentTypeName = json::optText<"paymentTypeName">(o);
    json::optTextBytes<"kind">(o);
    r.reason = json::optText<"reason">(o);
    r.status = json::code<"status">(o, kCodes);
    r.amount = json::amount<"amount">(o);
    // Change stays empty when the reply gives none, but the refunded sum further down turns into
    // zero, so it can be used in sums without a check.
    r.change = json::optAmount<"change">(o);
    r.externalRef = json::optText<"externalRef">(o);
    r.instruction = json::optText<"instruction">(o);
    json::optTextBytes<"failureReason">(o);
    r.refunded = json::optAmount<"refunded">(o).value_or(Money::zero);
    return r;
}

Refund Refund::fromJson(const json::Object &object) {
    const json::Members<"id", "paymentId", "orderItemId", "amount", "reason", "status", "channel", "createdAt"> o(
        object);
    Refund r;
    r.id = json::ownText<"id">(o);
    // The payment's id must be there although the refund does not keep it. Status and creation
    // time below are read and dropped in the same way, but may be missing.
    json::textBytes<"paymentId">(o);
    r.orderItemId = json::optText<"orderItemId">(o);
    r.amount = json::amount<"amount">(o);
    r.reason = json::optText<"reason">(o).value_or(kEmpty);
    json::optTextBytes<"status">(o);
    r.channel = json::optCode<"channel">(o, kCodes).value_or(kSameMethod);
    json::optInstant<"createdAt">(o);
    return r;
}

OrderDiscount OrderDiscount::fromJson(const json::Object &object) {
    const json::Members<"id", "kind", "percent", "amount", "reason", "approvedByName"> o(object);
    OrderDiscount r;
    r.id = json::ownText<"id">(o);
    r.kind = json::optCode<"kind">(o, kCodes).value_or(kManual);
    // The percentage is kept as the text the server sent, and nothing is calculated from it here.
    // The money taken off is the required "amount".
    r.percent = json::optText<"percent">(o);
    r.amount = json::amount<"amount">(o);
    r.reason = json::optText<"reason">(o).value_or(kEmpty);
    r.approvedByName = json::optText<"approvedByName">(o);
    return r;
}

DeliveryZone DeliveryZone::fromJson(const json::Object &object) {
    const json::Members<"id", "code", "name", "color", "fee", "source", "reason", "match", "toleranceM", "distanceM"> o(
        object);
    DeliveryZone r;
    r.id = json::text<"id">(o);
    json::optTextBytes<"code">(o);
    r.name = json::text<"name">(o);
    r.color = json::optText<"color">(o);
    r.fee = json::amount<"fee">(o);
    r.source = json::optText<"source">(o);
    r.reason = json::optText<"reason">(o);
    r.match = json::optText<"match">(o);
    r.toleranceM = json::optInteger<"toleranceM">(o);
    // The distance is a fallback, read only when there is no tolerance: 150 with a distance of 90
    // gives 150, and 90 alone gives 90. A tolerance of 0 is a value too, so it is kept and the
    // distance is not looked at.
    if (!r.toleranceM) r.toleranceM = json::optInteger<"distanceM">(o);
    return r;
}

StatusChange StatusChange::fromJson(const json::Object &object) {
    const json::Members<"from", "to", "reason", "at"> o(object);
    StatusChange r;
    // The earlier status may be missing, while the new status and the time of the change are
    // required.
    r.from = json::optCode<"from">(o, kCodes);
    r.to = json::code<"to">(o, kCodes);
    r.reason = json::optText<"reason">(o);
    r.at = json::instant<"at">(o);
    return r;
}

RenumberedFrom RenumberedFrom::fromJson(const json::Object &object) {
    const json::Members<"number", "businessDate", "reason"> o(object);
    RenumberedFrom r;
    r.number = json::integer<"number">(o);
    json::instant<"businessDate">(o);
    // Only this exact reason sets the mark. Another reason, or none, leaves it false and is not a
    // failure.
    r.offline = json::optTextBytes<"reason">(o) == "OFFLINE";
    return r;
}

OrderErt OrderErt::fromJson(const json::Object &object) {
    const json::Members<"ertAt", "promisedReadyAt", "targetReadyAt", "releaseAt", "releasedAt", "deliveryEtaAt", "late",
                        "lateMinutes">
        o(object);
    OrderErt r;
    // Once the reply has an "ert" object this instant is required. The other times may be missing,
    // and without the server's word the order counts as not late, by 0 minutes.
    r.ertAt = json::instant<"ertAt">(o);
    json::optInstant<"promisedReadyAt">(o);
    r.targetReadyAt = json::optInstant<"targetReadyAt">(o);
    r.releaseAt = json::optInstant<"releaseAt">(o);
    r.releasedAt = json::optInstant<"releasedAt">(o);
    r.deliveryEtaAt = json::optInstant<"deliveryEtaAt">(o);
    r.late = json::optBoolean<"late">(o).value_or(false);
    r.lateMinutes = json::optInteger<"lateMinutes">(o).value_or(0);
    return r;
}

PromotionHeld PromotionHeld::fromJson(const json::Object &object) {
    const json::Members<"reason", "names"> o(object);
    PromotionHeld r;
    r.reason = json::optText<"reason">(o).value_or(kEmpty);
    r.names = json::texts<"names">(o);
    return r;
}

std::optional<AggregatorOrder> AggregatorOrder::fromJson(const json::Object &object) {
    // These are the four members readAggregator asks for. If it comes to read another, that name
    // has to be added both here and to the list in Order::fromJson.
    return readAggregator(
        json::Members<"aggregatorManual", "aggregator", "aggregatorTitle", "aggregatorOrderNo">(object));
}

StationProgress StationProgress::fromJson(const json::Object &object) {
    const json::Members<"name", "ready", "total"> o(object);
    StationProgress r;
    r.name = json::text<"name">(o);
    r.ready = json::integer<"ready">(o);
    r.total = json::integer<"total">(o);
    return r;
}

// The order is filled top to bottom from one set of members, the nested records and lists going to
// the readers above. No failure is caught here, so a caller gets either a whole order or an
// exception, not a half-filled one.
Order Order::fromJson(const json::Object &object) {
    const json::Members<"id", "number", "status", "orderType", "source", "aggregatorManual", "aggregator",
                        "aggregatorTitle", "aggregatorOrderNo", "awaitingAcceptSince", "kitchenStartAt", "dueAt",
                        "kitchenTicketAt", "renumberedFrom", "timing", "paymentTiming", "training", "handedAtTill",
                        "version", "items", "subtotal", "discountTotal", "deliveryFee", "deliveryCourier", "total",
                        "payment", "payments", "refunds", "cancel", "discounts", "deliveryZone", "deliveryFeeManual",
                        "history", "customer", "deliveryAddress", "comment", "menuScheduleNote",
                        "intendedPaymentMethod", "cashChangeFrom", "cancelReason", "promotionHeld", "returnReason",
                        "returnOutcome", "returnOutcomeReason", "promisedAt", "ert", "createdAt", "stage", "stations">
        o(object);
    Order r;
    r.id = json::ownText<"id">(o);
    r.number = json::integer<"number">(o);
    r.status = json::code<"status">(o, kCodes);
    r.orderType = json::code<"orderType">(o, kCodes);
    r.source = json::code<"source">(o, kCodes);
    // The order's own members are passed on, so the aggregator's part is taken without going
    // through the object again. For an order without the manual flag it stays empty, whatever its
    // source.
    r.aggregatorOrder = readAggregator(o);
    r.awaitingAcceptSince = json::optInstant<"awaitingAcceptSince">(o);
    r.kitchenStartAt = json::optInstant<"kitchenStartAt">(o);
    r.dueAt = json::optInstant<"dueAt">(o);
    // the ticket's time is printed and shown as it stands: in local time
    if (const auto ticketAt = json::optInstant<"kitchenTicketAt">(o)) r.kitchenTicketAt = ticketAt->toLocalTime();
    // Anything but an object here carries no earlier number and is let be.
    if (o.get<"renumberedFrom">().isObject())
        r.renumberedFrom = json::record<"renumberedFrom">(o, RenumberedFrom::fromJson);
    r.timing = json::optCode<"timing">(o, kCodes).value_or(kAsap);
    r.paymentTiming = json::optCode<"paymentTiming">(o, kCodes).value_or(kOnReceipt);
    // This has to be set before the handed-at-till fallback and the estimate, which both depend on
    // it, as must the type and source above. With no word from the server, DELIVERY from WEB gives
    // false, DELIVERY from AGGREGATOR gives true, PICKUP gives true, and a training order gives
    // true whatever its type.
    r.training = json::flag<"training">(o);
    // Without the server's word: handed out at the till unless our own courier delivers it.
    r.handedAtTill = json::optBoolean<"handedAtTill">(o).value_or(r.orderType != u"DELIVERY" ||
                                                                  r.source == u"AGGREGATOR" || r.training);
    r.version = json::integer<"version">(o);
    // The memory of the last line lives for this one order, so its first line does not take lists
    // from another order. The reader below holds it by reference: a copy per call would forget the
    // line before.
    LineLists before;
    r.items = json::list<"items">(o, [&before](const json::Object &item) { return readItem(item, &before); });
    r.subtotal = json::amount<"subtotal">(o);
    r.discountTotal = json::amount<"discountTotal">(o);
    r.deliveryFee = json::amount<"deliveryFee">(o);
    r.deliveryCourier = json::optCode<"deliveryCourier">(o, kCodes);
    r.total = json::amount<"total">(o);
    // The payment state is required, whereas the cancel, zone, manual fee, customer, address and
    // promotion records below may be missing.
    const PaymentState payment = json::record<"payment">(o, readPaymentState);
    r.paymentStatus = payment.status;
    r.paid = payment.paid;
    r.pending = payment.pending;
    r.due = payment.due;
    r.refundDue = payment.refundDue;
    r.payments = json::list<"payments">(o, Payment::fromJson);
    r.refunds = json::list<"refunds">(o, Refund::fromJson);
    r.cancel = json::optRecord<"cancel">(o, readCancel);
    r.discounts = json::list<"discounts">(o, OrderDiscount::fromJson);
    r.deliveryZone = json::optRecord<"deliveryZone">(o, DeliveryZone::fromJson);
    r.deliveryFeeManual = json::optRecord<"deliveryFeeManual">(o, readManualFee);
    r.history = json::list<"history">(o, StatusChange::fromJson);
    // Without a customer the three fields keep their initial state. A customer object that gives
    // none of the three members leaves them empty as well, so the order does not tell the two
    // cases apart.
    if (const auto customer = json::optRecord<"customer">(o, readCustomer)) {
        r.customerId = customer->id;
        r.customerPhone = customer->phone;
        r.customerName = customer->name;
    }
    if (const auto address = json::optRecord<"deliveryAddress">(o, readAddress)) {
        r.addressText = address->text;
        r.intercomStatus = address->intercomStatus;
    }
    r.comment = json::optText<"comment">(o);
    r.menuScheduleNote = json::optText<"menuScheduleNote">(o);
    r.intendedPaymentMethod = json::optCode<"intendedPaymentMethod">(o, kCodes);
    // Kept as text, unlike the sums above, which are read as money; code that calculates with it
    // has to convert it first.
    r.cashChangeFrom = json::optText<"cashChangeFrom">(o);
    r.cancelReason = json::optText<"cancelReason">(o);
    r.promotionHeld = json::optRecord<"promotionHeld">(o, PromotionHeld::fromJson);
    r.returnReason = json::optText<"returnReason">(o);
    r.returnOutcome = json::optText<"returnOutcome">(o);
    r.returnOutcomeReason = json::optText<"returnOutcomeReason">(o);
    r.promisedAt = json::optInstant<"promisedAt">(o);
    // A training order's estimate is not the kitchen's: it is not even looked at.
    if (!r.training) r.ert = json::optRecord<"ert">(o, OrderErt::fromJson);
    // This one is required, so a reply without it is refused even though everything before it was
    // read well.
    r.createdAt = json::instant<"createdAt">(o);
    r.stage = json::optCode<"stage">(o, kCodes);
    r.stations = json::list<"stations">(o, StationProgress::fromJson);
    return r;
}

}  // namespace tolvu
