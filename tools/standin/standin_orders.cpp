// Orders through their life, payments, refunds, discounts and approval requests.

#include "tools/standin/standin_network.h"

namespace tolvu::standin {

namespace {

// The comparison is exact and case-sensitive, so "draft" does not match "DRAFT", and an empty
// value matches none of the codes passed in this file.
bool isOneOf(const QString &value, std::initializer_list<const char *> codes) {
    for (const char *code : codes)
        if (value == QLatin1StringView(code)) return true;
    return false;
}

// The current status goes into both the message and the details, so the caller can see why the
// step was refused and redraw the order without asking for it again.
Reply wrongState(const OrderRec &order) {
    return failure(409, QStringLiteral("INVALID_TRANSITION"),
                   QStringLiteral("Заказ №%1 сейчас в статусе %2").arg(order.number).arg(order.status),
                   QJsonObject{{"status", order.status}});
}

Reply versionConflict() {
    return failure(409, QStringLiteral("VERSION_CONFLICT"), QStringLiteral("Заказ изменён на другой кассе"));
}

// A missing key and a value that is not a string both come back as an empty string. Text made only
// of spaces is trimmed to empty too, so callers need just one isEmpty() test for "not given".
QString opt(const QJsonObject &o, const char *key) { return o.value(QLatin1StringView(key)).toString().trimmed(); }

}  // namespace

// ---- amounts of an order ----

Tiyn Network::subtotal(const OrderRec &order) const {
    Tiyn sum = 0;
    // A line with a cancelOutcome stays in the order but costs nothing. Percent discounts are
    // worked out from this sum, so they shrink together with the goods when a line is cancelled.
    for (const ItemRec &i : order.items)
        if (i.cancelOutcome.isEmpty()) sum += i.total();
    return sum;
}

// Each percent is taken from the full subtotal and not from what earlier discounts left, so the
// order in which discounts were added does not matter: two of 10% on 100000 give 10000 + 10000 =
// 20000.
Tiyn Network::discountTotal(const OrderRec &order) const {
    const Tiyn base = subtotal(order);
    Tiyn sum = 0;
    for (const DiscountRec &d : order.discounts) {
        // A non-empty percent wins over the amount. It is turned into hundredths of a percent and
        // the result is rounded to the nearest whole hundred of tiyn, halves going up. With base
        // 123450 and "10": 123450 * 1000 / 10000 = 12345, plus 50 is 12395, and / 100 * 100 leaves
        // 12300. orderJson() repeats this formula, so change both together.
        if (!d.percent.isEmpty())
            sum += (base * Tiyn(d.percent.toDouble() * 100) / 10000 + 50) / 100 * 100;
        else
            sum += d.amount;
    }
    // The cap keeps the goods from going below zero: two fixed discounts of 60000 on a base of
    // 100000 count as 100000, not 120000.
    return std::min(sum, base);
}

// The delivery fee is added after the discounts, so no discount reduces it: goods fully discounted
// still leave the fee to pay.
Tiyn Network::total(const OrderRec &order) const { return subtotal(order) - discountTotal(order) + deliveryFee(order); }

// Refunds are not taken off here. Callers that want the money still held subtract refundedOf()
// themselves, and the rules that only ask whether anything was ever paid rely on this gross
// figure.
Tiyn Network::paidGross(const OrderRec &order) const {
    Tiyn sum = 0;
    for (const PaymentRec &p : order.payments)
        if (p.status == u"SUCCEEDED") sum += p.amount;
    return sum;
}

// This is money a terminal has been asked for but has not yet confirmed. paymentStep() moves it
// out of this sum, either into paidGross() or, on failure, into neither.
Tiyn Network::pendingOf(const OrderRec &order) const {
    Tiyn sum = 0;
    for (const PaymentRec &p : order.payments)
        if (p.status == u"PENDING") sum += p.amount;
    return sum;
}

// This counts the refund records of the order. refundBatch() also keeps running totals in each
// payment and item, and the three must go on agreeing.
Tiyn Network::refundedOf(const OrderRec &order) const {
    Tiyn sum = 0;
    for (const RefundRec &r : order.refunds) sum += r.amount;
    return sum;
}

// Pending payments count as covering the order, so a second till cannot charge the same money
// while a terminal is busy: total 500000, paid 300000 and pending 200000 give 0. A zero here
// therefore does not mean the money has arrived, and callers who need that must look at
// pendingOf() as well. Refunds do not make anything due again, because the paid sum is gross.
Tiyn Network::dueOf(const OrderRec &order) const {
    if (order.status == u"CANCELLED") return 0;
    // The lower bound of zero matters when the total drops below what was already taken, which
    // would otherwise give a negative amount due.
    return std::max<Tiyn>(0, total(order) - paidGross(order) - pendingOf(order));
}

// ---- the order as the till reads it ----

QJsonObject Network::paymentJson(const PaymentRec &p) const {
    QJsonObject o{{"id", p.id},
                  {"orderId", p.orderId},
                  {"method", p.method},
                  {"paymentTypeId", p.paymentTypeId},
                  {"paymentTypeName", p.paymentTypeName},
                  {"kind", p.kind},
                  {"status", p.status},
                  {"amount", amountText(p.amount)},
                  {"refunded", amountText(p.refunded)},
                  {"createdAt", instantText(p.at)}};
    // Change is present only when the cashier entered the cash received, so a missing key means
    // "not entered", while a zero amount means the guest paid exactly.
    if (p.change) o.insert("change", amountText(*p.change));
    if (!p.externalRef.isEmpty()) o.insert("externalRef", p.externalRef);
    // The instruction tells the cashier how to finish a payment, so it disappears from the answer
    // once the payment has succeeded or failed.
    if (!p.instruction.isEmpty() && p.status == u"PENDING") o.insert("instruction", p.instruction);
    if (!p.failureReason.isEmpty()) o.insert("failureReason", p.failureReason);
    if (!p.reason.isEmpty()) o.insert("reason", p.reason);
    return o;
}

// Sums and payment status are derived from the order's records each time it is read and are not
// stored, so handlers only have to change the records and then call this.
QJsonObject Network::orderJson(const OrderRec &order) const {
    const Tiyn paid = paidGross(order);
    const Tiyn refunded = refundedOf(order);
    const Tiyn due = dueOf(order);
    const Tiyn pending = pendingOf(order);
    // Nothing can be refunded on a draft, since pay() takes no money for one, and its lines show a
    // refundable amount of zero.
    const bool placed = order.status != u"DRAFT";
    QJsonArray items;
    // Cancelled lines are listed too, although subtotal() leaves them out, so the line totals need
    // not add up to the subtotal. The refundable cap is worked out for each line alone: a line of
    // 200000 with 50000 refunded, in an order with 180000 paid and 50000 refunded, gets
    // min(150000, 130000) = 130000. These figures may together exceed what the order still holds,
    // and refundBatch() checks the real limits.
    for (const ItemRec &i : order.items) {
        // what a line can still give back: its own total, and no more than the order has taken
        const Tiyn refundable = placed ? std::max<Tiyn>(0, std::min(i.total() - i.refunded, paid - refunded)) : 0;
        QJsonObject item{{"id", i.id},
                         {"productVariantId", i.variantId},
                         {"name", i.name},
                         {"quantity", i.quantity},
                         {"unitPrice", amountText(i.unitPrice)},
                         {"lineTotal", amountText(i.total())},
                         {"modifiers", i.modifiers},
                         {"components", i.components},
                         {"productionStatus", i.productionStatus},
                         {"refunded", amountText(i.refunded)},
                         {"refundable", amountText(refundable)}};
        if (!i.sizeLabel.isEmpty()) item.insert("sizeLabel", i.sizeLabel);
        if (!i.comment.isEmpty()) item.insert("comment", i.comment);
        if (!i.stopListOverrideReason.isEmpty()) item.insert("stopListOverrideReason", i.stopListOverrideReason);
        if (!i.cancelOutcome.isEmpty()) item.insert("cancelOutcome", i.cancelOutcome);
        items.append(item);
    }
    QJsonArray payments;
    for (const PaymentRec &p : order.payments) payments.append(paymentJson(p));
    QJsonArray refunds;
    for (const RefundRec &r : order.refunds) {
        QJsonObject refund{{"id", r.id},           {"paymentId", r.paymentId}, {"amount", amountText(r.amount)},
                           {"reason", r.reason},   {"status", "SUCCEEDED"},    {"channel", r.channel},
                           {"createdAt", instantText(r.at)}};
        if (!r.orderItemId.isEmpty()) refund.insert("orderItemId", r.orderItemId);
        refunds.append(refund);
    }
    QJsonArray discounts;
    const Tiyn base = subtotal(order);
    for (const DiscountRec &d : order.discounts) {
        // The same rounding as in discountTotal(), but for one discount and without the cap by
        // subtotal. When discounts exceed the goods, the amounts listed here add up to more than
        // the discountTotal in the same answer.
        const Tiyn amount =
            d.percent.isEmpty() ? d.amount : (base * Tiyn(d.percent.toDouble() * 100) / 10000 + 50) / 100 * 100;
        QJsonObject discount{{"id", d.id}, {"kind", d.kind}, {"amount", amountText(amount)}, {"reason", d.reason}};
        if (!d.percent.isEmpty()) discount.insert("percent", d.percent);
        if (!d.approvedByName.isEmpty()) discount.insert("approvedByName", d.approvedByName);
        discounts.append(discount);
    }
    QJsonArray history;
    for (const StatusRec &h : order.history) {
        QJsonObject change{{"to", h.to}, {"at", instantText(h.at)}};
        // The first row of a history has no earlier status, so the key is left out there.
        if (!h.from.isEmpty()) change.insert("from", h.from);
        if (!h.reason.isEmpty()) change.insert("reason", h.reason);
        history.append(change);
    }
    // The order of the tests matters, as refunds are looked at before payment. With 300000 paid of
    // 500000 and 100000 returned the answer is PARTIALLY_REFUNDED, although money is still due.
    // PAID needs pending to be zero, because due is already zero while a terminal is working:
    // 300000 paid and 200000 pending reads PARTIALLY_PAID. An order with a zero total and no
    // payment stays UNPAID.
    QString paymentStatus = QStringLiteral("UNPAID");
    if (refunded > 0 && refunded >= paid)
        paymentStatus = QStringLiteral("REFUNDED");
    else if (refunded > 0)
        paymentStatus = QStringLiteral("PARTIALLY_REFUNDED");
    else if (paid > 0 && due == 0 && pending == 0)
        paymentStatus = QStringLiteral("PAID");
    else if (paid > 0)
        paymentStatus = QStringLiteral("PARTIALLY_PAID");
    // The flag turns false from READY_FOR_PICKUP onwards. It is worked out from the status alone
    // and tells the till whether to offer cancelling.
    const bool cancellable = isOneOf(order.status, {"DRAFT", "ACCEPTED", "SCHEDULED", "SENT_TO_PRODUCTION", "COOKING"});
    // In the payment block "paid" is net of refunds, while due is computed from the gross sum.
    // refundDue is filled only for a cancelled order, where everything still held has to go back:
    // 500000 paid and 200000 returned leave 300000.
    QJsonObject o{
        {"id", order.id},
        {"number", order.number},
        {"restaurantId", order.restaurantId},
        {"status", order.status},
        {"orderType", order.orderType},
        {"source", order.source},
        {"timing", order.timing},
        {"paymentTiming", order.paymentTiming},
        {"handedAtTill", true},
        {"version", order.version},
        {"items", items},
        {"subtotal", amountText(base)},
        {"discountTotal", amountText(discountTotal(order))},
        {"deliveryFee", amountText(deliveryFee(order))},
        {"total", amountText(total(order))},
        {"payment", QJsonObject{{"status", paymentStatus},
                                {"paid", amountText(paid - refunded)},
                                {"pending", amountText(pending)},
                                {"due", amountText(due)},
                                {"refundDue", amountText(order.status == u"CANCELLED" ? paid - refunded : 0)}}},
        {"payments", payments},
        {"refunds", refunds},
        {"discounts", discounts},
        {"history", history},
        {"cancel", QJsonObject{{"allowed", cancellable}}},
        {"createdAt", instantText(order.createdAt)},
    };
    // These members are kept as raw JSON under the key they are answered with. An absent one is
    // left out and not sent as null, so a reader must treat a missing key as "not set".
    for (const char *key : {"comment", "customer", "intendedPaymentMethod", "cashChangeFrom", "aggregator",
                            "aggregatorTitle", "aggregatorOrderNo", "dueAt", "awaitingAcceptSince", "deliveryAddress"})
        if (order.fields.contains(QLatin1StringView(key))) o.insert(QLatin1StringView(key), order.fields.value(QLatin1StringView(key)));
    // The flag follows from the aggregator key being present and is not stored anywhere, so
    // clearing the aggregator in patchOrder() clears it too.
    if (order.fields.contains(u"aggregator")) o.insert("aggregatorManual", true);
    if (!order.deliveryZone.isEmpty()) o.insert("deliveryZone", order.deliveryZone);
    if (order.manualFee)
        o.insert("deliveryFeeManual", QJsonObject{{"amount", amountText(*order.manualFee)}, {"reason", order.manualFeeReason}});
    if (order.promisedAt) o.insert("promisedAt", instantText(*order.promisedAt));
    if (order.kitchenTicketAt) o.insert("kitchenTicketAt", instantText(*order.kitchenTicketAt));
    if (!order.cancelReason.isEmpty()) o.insert("cancelReason", order.cancelReason);
    // Only a draft with dishes gets this estimate. It is a flat twelve minutes from the moment of
    // reading, so it moves forward with every read and does not depend on the number of dishes as
    // kitchenReadyAt() does.
    if (order.status == u"DRAFT" && !order.items.isEmpty()) {
        const QDateTime ready = QDateTime::currentDateTimeUtc().addSecs(12 * 60);
        o.insert("ert", QJsonObject{{"ertAt", instantText(ready)}});
    }
    return o;
}

// The full order is built first, so that the total and payment status in a list are the same
// figures the order itself shows. This makes each listed order cost as much as reading it whole.
QJsonObject Network::summaryJson(const OrderRec &order) const {
    const QJsonObject full = orderJson(order);
    qint64 count = 0;
    // Quantities are added up, not lines: 3 of one dish and 1 of another make 4.
    for (const ItemRec &i : order.items) count += i.quantity;
    QJsonArray typeIds;
    // Each payment type appears once however many payments used it, in the order of first use.
    // Pending and failed payments are left out, so a filter by payment type sees only money
    // received.
    for (const PaymentRec &p : order.payments)
        if (p.status == u"SUCCEEDED" && !typeIds.contains(p.paymentTypeId)) typeIds.append(p.paymentTypeId);
    QJsonObject o{{"id", order.id},
                  {"number", order.number},
                  {"status", order.status},
                  {"orderType", order.orderType},
                  {"source", order.source},
                  {"total", full.value(u"total")},
                  {"paymentStatus", full.value(u"payment").toObject().value(u"status")},
                  {"itemCount", count},
                  {"timing", order.timing},
                  {"paymentTypeIds", typeIds},
                  {"createdAt", instantText(order.createdAt)}};
    if (order.openedAtTill) o.insert("openedAtTill", instantText(*order.openedAtTill));
    for (const char *key : {"comment", "intendedPaymentMethod", "cashChangeFrom", "dueAt", "awaitingAcceptSince"})
        if (order.fields.contains(QLatin1StringView(key))) o.insert(QLatin1StringView(key), order.fields.value(QLatin1StringView(key)));
    // A missing customer or phone falls through the chain as an empty object and then an empty
    // string, so no separate checks are needed on the way.
    const QString phone = order.fields.value(u"customer").toObject().value(u"phone").toString();
    if (!phone.isEmpty()) o.insert("customerPhone", phone);
    return o;
}

// Puts a ready-made order into the network from a JSON description, without a user or permission
// checks. Dishes go through the same readItems() as a till's request, and an empty string is
// returned if they are refused. It does not go through changed(), so tills are not told about the
// order and its version stays at the starting value.
QString Network::addOrder(const QString &restaurantId, const QJsonObject &given) {
    OrderRec order;
    // Dishes are read before the number is taken, so a refused description leaves no gap in the
    // branch's numbering.
    if (readItems(given.value(u"items"), order.items)) return QString();
    order.id = newId("o");
    // Numbers run separately for each branch. The map holds the last number given out, so it is
    // raised first and then used.
    order.number = ++orderNumbers[restaurantId];
    order.restaurantId = restaurantId;
    if (given.contains(u"source")) order.source = given.value(u"source").toString();
    if (given.contains(u"orderType")) order.orderType = given.value(u"orderType").toString();
    for (const char *key : {"comment", "customer", "intendedPaymentMethod", "cashChangeFrom", "dueAt",
                            "awaitingAcceptSince", "deliveryAddress"})
        if (given.contains(QLatin1StringView(key))) order.fields.insert(QLatin1StringView(key), given.value(QLatin1StringView(key)));
    if (given.contains(u"timing")) order.timing = given.value(u"timing").toString();
    // A missing or unreadable time gives an invalid date and leaves promisedAt unset, which the
    // rest of the code takes as "as soon as possible".
    const QDateTime promised = QDateTime::fromString(given.value(u"promisedAt").toString(), Qt::ISODateWithMs);
    if (promised.isValid()) order.promisedAt = promised;
    // Shifts the order into the past so that lists have orders of different age: 25 minutes gives
    // addSecs(-1500), and a missing value means now.
    order.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * given.value(u"placedMinutesAgo").toInt());
    // Two rows are written so the history looks like that of an order that went through a till:
    // from nothing to the record's starting status, then on to the status asked for. Both carry
    // the same time.
    order.history.append(StatusRec{QString(), order.status, QString(), order.createdAt});
    const QString status = given.value(u"status").toString(QStringLiteral("ACCEPTED"));
    order.history.append(StatusRec{order.status, status, QString(), order.createdAt});
    order.status = status;
    // One succeeded cash payment for the whole total is enough for dueOf() to be zero and the
    // payment status to read PAID. It comes after the dishes are read, as total() needs them.
    if (given.value(u"paid").toBool()) {
        const PaymentTypeRec *cash = paymentType(QStringLiteral("CASH"));
        PaymentRec p;
        p.id = newId("pay");
        p.orderId = order.id;
        p.method = cash->method;
        p.paymentTypeId = cash->id;
        p.paymentTypeName = cash->name;
        p.kind = cash->kind;
        p.status = QStringLiteral("SUCCEEDED");
        p.amount = total(order);
        p.at = order.createdAt;
        order.payments.append(p);
    }
    orders.insert(order.id, order);
    return order.id;
}

// The pointer leads into the stored order, so edits through it take effect at once and must come
// after all checks. It must not be used after the order is removed from the map. The refusal is
// filled only when nullptr is returned, so callers return it in that case alone.
OrderRec *Network::orderFor(Call &c, Reply &refusal) {
    const auto it = orders.find(c.arg(0));
    if (it == orders.end()) {
        refusal = notFound(QStringLiteral("заказ"));
        return nullptr;
    }
    return &*it;
}

// Handlers call this once their edits are complete. It raises the version, records the move if
// there is one, and tells the tills. An empty status, or the one the order already has, means an
// edit without a move and adds no history row. The version is what ifMatch is compared with: after
// an edit from 4 to 5, another till still sending 4 gets a conflict and has to reload.
void Network::changed(OrderRec &order, const QString &toStatus, const QString &reason) {
    ++order.version;
    if (!toStatus.isEmpty() && toStatus != order.status) {
        order.history.append(StatusRec{order.status, toStatus, reason, QDateTime::currentDateTimeUtc()});
        order.status = toStatus;
    }
    publishOrder(order);
}

// Drafts belong to the till that is filling them in, so other tills hear nothing until the order
// is placed. changed() sets the new status before calling this, so the step out of DRAFT is itself
// announced. Without a server attached nothing is sent.
void Network::publishOrder(const OrderRec &order) {
    if (server && order.status != u"DRAFT") server->publish(order.restaurantId, QStringLiteral("OrderUpdated"));
}

// An empty optional means success. Lines are appended as they pass, so after a refusal the list
// may hold the ones before the bad line; callers therefore read into a fresh list or a new order
// and drop it on refusal. Names and prices are copied from the menu and never taken from the
// request, so a later menu change does not alter lines already ordered.
std::optional<Reply> Network::readItems(const QJsonValue &value, QList<ItemRec> &out) {
    if (!value.isArray()) return invalidField("items", "isArray", "Ожидается список позиций");
    const QJsonArray lines = value.toArray();
    // The index goes into field names in refusals and counts from zero: a bad quantity on the
    // second line is reported as items.1.quantity.
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QJsonObject line = lines[n].toObject();
        const auto v = variants.constFind(line.value(u"productVariantId").toString());
        if (v == variants.cend())
            return ruleFailure(422, QStringLiteral("PRODUCT_UNAVAILABLE"), QStringLiteral("Блюдо не найдено в меню"));
        ItemRec item;
        item.id = newId("oi");
        item.variantId = v->id;
        item.name = v->name;
        item.sizeLabel = v->sizeLabel;
        item.comment = opt(line, "comment");
        item.stopListOverrideReason = opt(line, "stopListOverrideReason");
        // A stopped dish can still be sold if the cashier gives a reason, which is kept on the
        // line so that accept() lets it pass as well.
        if (v->availability != u"ACTIVE" && item.stopListOverrideReason.isEmpty())
            return ruleFailure(422, QStringLiteral("PRODUCT_UNAVAILABLE"),
                               QStringLiteral("«%1» сейчас в стоп-листе").arg(v->name),
                               QJsonObject{{"productVariantId", v->id}});
        const QJsonValue quantity = line.value(u"quantity");
        // JSON numbers arrive as doubles, so whole numbers have to be checked by hand: 2.5 becomes
        // 2 when cast and no longer equals itself, while 3.0 passes. The range is tested first,
        // which keeps the cast within what qint64 can hold. A quantity sent as text is refused.
        if (!quantity.isDouble() || quantity.toDouble() < 1 || quantity.toDouble() > 999 ||
            quantity.toDouble() != double(qint64(quantity.toDouble())))
            return invalidField(QStringLiteral("items.%1.quantity").arg(n), "isInt", "Количество — от 1 до 999");
        item.quantity = qint64(quantity.toDouble());
        // The price of one unit starts at the menu price and grows with modifiers and chosen
        // components: 150000 plus a modifier of 20000 plus a component of 5000 gives 175000. The
        // deltas are added before any quantity is applied.
        item.unitPrice = v->price;
        // Only modifiers of this very dish are looked up, so an id from another dish is refused.
        // An id sent twice is found twice, and its delta is added and its name recorded each time.
        for (const QJsonValue &id : line.value(u"modifierIds").toArray()) {
            const MenuModifierRec *found = nullptr;
            for (const MenuModifierRec &m : v->modifiers)
                if (m.id == id.toString()) found = &m;
            if (!found)
                return invalidField(QStringLiteral("items.%1.modifierIds").arg(n), "isIn", "Нет такого модификатора");
            // Unlike a stopped dish, a stopped modifier has no override: the reason on the line
            // does not help here.
            if (found->stopped)
                return ruleFailure(422, QStringLiteral("PRODUCT_UNAVAILABLE"),
                                   QStringLiteral("«%1» сейчас в стоп-листе").arg(found->name));
            item.unitPrice += found->delta;
            item.modifiers.append(QJsonObject{{"modifierId", found->id}, {"name", found->name}, {"kind", found->kind}});
        }
        const QJsonArray chosen = line.value(u"components").toArray();
        // The loop follows the slots of the dish and not what was sent, so every slot ends up
        // filled or the line is refused. Choices for slots the dish does not have are passed over,
        // and the last choice wins if a slot is named twice.
        for (const SlotRec &slot : v->slots) {
            QString pick;
            for (const QJsonValue &c : chosen)
                if (c.toObject().value(u"slotId").toString() == slot.id)
                    pick = c.toObject().value(u"productVariantId").toString();
            const SlotOptionRec *option = nullptr;
            // With nothing picked the slot takes its default option; with a pick only that variant
            // will do. A slot without a default must therefore be chosen explicitly, and a wrong
            // pick is refused and not replaced by the default.
            for (const SlotOptionRec &o : slot.options)
                if (pick.isEmpty() ? o.isDefault : o.variantId == pick) option = &o;
            if (!option)
                return invalidField(QStringLiteral("items.%1.components").arg(n), "isIn",
                                    QStringLiteral("Выберите: %1").arg(slot.name));
            const VariantRec &dish = variants[option->variantId];
            item.unitPrice += option->delta;
            const QString title = dish.sizeLabel.isEmpty() ? dish.name : dish.name + u' ' + dish.sizeLabel;
            item.components.append(QJsonObject{{"slotId", slot.id}, {"productVariantId", dish.id}, {"name", title}});
        }
        // The line joins the list only after its dish, quantity, modifiers and slots have all
        // passed.
        out.append(item);
    }
    return std::nullopt;
}

// ---- the order's life ----

Reply Network::createOrder(Call &c) {
    // All checks come before the order gets an id and number, so a refused request uses up neither
    // an order id nor a number.
    const Branch *b = branch(c.text("restaurantId"));
    if (!b || !b->active) return invalidField("restaurantId", "isIn", "Нет такого филиала");
    if (!c.user->permissions.contains(QStringLiteral("order.create"))) return forbidden(QStringLiteral("Нет права"));
    OrderRec order;
    // A body without items opens an empty draft, to be filled later by putItems() or addItems().
    // An explicit null is not the same as a missing key: it reaches readItems() and is refused as
    // not being a list.
    if (const auto refused = readItems(c.body.value(u"items").isUndefined() ? QJsonValue(QJsonArray()) : c.body.value(u"items"),
                                       order.items))
        return *refused;
    const QString type = c.text("orderType");
    if (!type.isEmpty() && !isOneOf(type, {"PICKUP", "DINE_IN", "DELIVERY"}))
        return invalidField("orderType", "isIn", "Тип заказа: PICKUP, DINE_IN или DELIVERY");
    order.id = newId("o");
    order.number = ++orderNumbers[b->id];
    order.restaurantId = b->id;
    if (!type.isEmpty()) order.orderType = type;
    if (!c.text("source").isEmpty()) order.source = c.text("source");
    order.createdBy = c.user->id;
    order.createdAt = QDateTime::currentDateTimeUtc();
    order.history.append(StatusRec{QString(), order.status, QString(), order.createdAt});
    // The order is stored without changed(): it is a new draft, so there is no earlier version to
    // raise and nobody to tell.
    orders.insert(order.id, order);
    return Reply{201, orderJson(order)};
}

// The status and source filters take comma-separated lists, and an order has to pass all the
// filters given. An empty filter lets every value through, apart from the rule for drafts below.
Reply Network::listOrders(Call &c) {
    const QString restaurantId = c.queryValue("restaurantId");
    const QStringList statuses = c.queryValue("status").split(u',', Qt::SkipEmptyParts);
    const QStringList sources = c.queryValue("source").split(u',', Qt::SkipEmptyParts);
    // Without a limit 200 orders are returned. Text that is not a number reads as 0, which gives
    // an empty list.
    const qint64 limit = c.queryValue("limit").isEmpty() ? 200 : c.queryValue("limit").toLongLong();
    QJsonArray items;
    // newest first
    QList<const OrderRec *> list;
    // Pointers are sorted instead of copies of whole orders. They stay valid because nothing adds
    // or removes orders before the answer is built.
    for (const OrderRec &o : orders) list.append(&o);
    std::sort(list.begin(), list.end(), [](const OrderRec *a, const OrderRec *b) { return a->createdAt > b->createdAt; });
    for (const OrderRec *o : list) {
        if (!restaurantId.isEmpty() && o->restaurantId != restaurantId) continue;
        if (!statuses.isEmpty() && !statuses.contains(o->status)) continue;
        // Drafts are shown only to a caller that names DRAFT in the status filter, so an
        // unfiltered list holds placed orders only.
        if (statuses.isEmpty() && o->status == u"DRAFT") continue;
        if (!sources.isEmpty() && !sources.contains(o->source)) continue;
        // The limit is tested after the filters, so it counts orders that match and not orders
        // looked at.
        if (items.size() >= limit) break;
        items.append(summaryJson(*o));
    }
    return ok(QJsonObject{{"items", items}});
}

Reply Network::getOrder(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    return order ? ok(orderJson(*order)) : refusal;
}

// A change is taken whole or not at all. The version, status, field names and permission are
// checked first, then the members are worked out on a copy, and any refusal on the way leaves the
// stored order and its version as they were.
Reply Network::patchOrder(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    // The version is checked only if the caller sent one; a request without it is applied over
    // whatever is there.
    if (c.ifMatch && *c.ifMatch != order->version) return versionConflict();
    if (!isOneOf(order->status, {"DRAFT", "ACCEPTED", "SCHEDULED"}))
        return ruleFailure(409, QStringLiteral("ORDER_FROZEN"), QStringLiteral("Заказ уже нельзя менять"));
    const QJsonObject &f = c.body;
    // every member is one the order keeps: nothing sent is let drop
    static const QStringList known{"orderType",       "paymentTiming",      "timing",
                                   "promisedAt",      "aggregator",         "aggregatorOrderNo",
                                   "comment",         "customer",           "intendedPaymentMethod",
                                   "cashChangeFrom",  "deliveryAddress",    "deliveryZoneId",
                                   "deliveryZoneReason", "deliveryFeeManual", "deliveryFeeReason",
                                   "outsideHoursReason"};
    // One unknown member refuses the whole request, so a misspelt field cannot look saved when it
    // was not. A new field has to be added to the list above and also handled below.
    for (const QString &key : f.keys())
        if (!known.contains(key)) return invalidField(key, "whitelistValidation", "Такого поля у заказа нет");
    // Null is let through because it clears the guest further down. Anything else must be an
    // object with the phone as a string; a bare string or number turns into an empty object here
    // and is refused.
    if (const QJsonValue guest = f.value(u"customer");
        !guest.isUndefined() && !guest.isNull() && !guest.toObject().value(u"phone").isString())
        return invalidField("customer.phone", "isString", "Укажите телефон гостя");
    if (f.contains(u"deliveryFeeManual") && !c.user->permissions.contains(QStringLiteral("delivery.price.manual")))
        return forbidden(QStringLiteral("Нет права менять цену доставки"));
    // the change is worked out on a copy and kept only when all of it holds
    OrderRec next = *order;
    if (f.contains(u"orderType")) {
        if (!isOneOf(f.value(u"orderType").toString(), {"PICKUP", "DINE_IN", "DELIVERY"}))
            return invalidField("orderType", "isIn", "Тип заказа: PICKUP, DINE_IN или DELIVERY");
        next.orderType = f.value(u"orderType").toString();
    }
    if (f.contains(u"paymentTiming")) {
        if (!isOneOf(f.value(u"paymentTiming").toString(), {"PREPAID", "ON_RECEIPT"}))
            return invalidField("paymentTiming", "isIn", "Оплата: PREPAID или ON_RECEIPT");
        next.paymentTiming = f.value(u"paymentTiming").toString();
    }
    if (f.contains(u"timing") && !isOneOf(f.value(u"timing").toString(), {"ASAP", "PREORDER"}))
        return invalidField("timing", "isIn", "Время: ASAP или PREORDER");
    // The time and its kind are settled together so they cannot disagree. ASAP drops any promised
    // time, and PREORDER requires a readable one. A promisedAt sent alone decides the kind itself:
    // a valid time makes a preorder, while null or unreadable text returns the order to ASAP.
    if (f.contains(u"promisedAt") || f.contains(u"timing")) {
        const QDateTime at = QDateTime::fromString(f.value(u"promisedAt").toString(), Qt::ISODateWithMs);
        if (f.value(u"timing").toString() == u"PREORDER" && !at.isValid())
            return invalidField("promisedAt", "isISO8601", "Укажите время предзаказа");
        const bool asap = f.value(u"timing").toString() == u"ASAP" || (!f.contains(u"timing") && !at.isValid());
        // When asap is false the time is known to be valid: either PREORDER was sent and the check
        // above passed, or no timing was sent and validity itself made asap false.
        next.promisedAt = asap ? std::nullopt : std::optional<QDateTime>(at);
        next.timing = asap ? QStringLiteral("ASAP") : QStringLiteral("PREORDER");
    }
    // The code, title and source are changed together, because lists filter by source while
    // orderJson() shows the other two. An empty or null code removes both keys and sets the source
    // to POS.
    if (f.contains(u"aggregator")) {
        const QString code = f.value(u"aggregator").toString();
        if (code.isEmpty()) {
            next.fields.remove("aggregator");
            next.fields.remove("aggregatorTitle");
            next.source = QStringLiteral("POS");
        } else if (code == u"FOODRUN" || code == u"TAPEAT") {
            next.fields.insert("aggregator", code);
            next.fields.insert("aggregatorTitle", code == u"FOODRUN" ? "FoodRun" : "TapEat");
            next.source = QStringLiteral("AGGREGATOR");
        } else {
            return invalidField("aggregator", "isIn", "Нет такого агрегатора");
        }
    }
    // An absent member leaves the old value alone, null or blank text removes it, and anything
    // else is stored as it was sent. This is how a till can clear a comment without resending the
    // rest of the order.
    for (const char *key : {"comment", "customer", "intendedPaymentMethod", "cashChangeFrom", "aggregatorOrderNo",
                            "outsideHoursReason"}) {
        const QJsonValue v = f.value(QLatin1StringView(key));
        if (v.isUndefined()) continue;
        if (v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
            next.fields.remove(QLatin1StringView(key));
        else
            next.fields.insert(QLatin1StringView(key), v);
    }
    // The delivery helpers work on the copy as well, so a refused address, zone or fee also
    // discards the type, time and comment changes made above.
    if (f.contains(u"deliveryAddress"))
        if (const auto refused = takeDeliveryAddress(next, f.value(u"deliveryAddress"))) return *refused;
    if (f.contains(u"deliveryZoneId"))
        if (const auto refused = takeDeliveryZone(next, f.value(u"deliveryZoneId"), f.value(u"deliveryZoneReason")))
            return *refused;
    if (f.contains(u"deliveryFeeManual"))
        if (const auto refused = takeManualFee(next, f.value(u"deliveryFeeManual"), f.value(u"deliveryFeeReason")))
            return *refused;
    *order = std::move(next);
    // The version is raised after the copy has replaced the order. The copy carries the old
    // number, so raising it earlier would be undone by the move.
    changed(*order);
    return ok(orderJson(*order));
}

// Replaces the whole list, and the new lines get new ids. Refunds point at item ids, which is why
// the draft check matters: pay() refuses drafts, so no refund can refer to a line replaced here.
Reply Network::putItems(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    if (c.ifMatch && *c.ifMatch != order->version) return versionConflict();
    if (order->status != u"DRAFT")
        return ruleFailure(409, QStringLiteral("ORDER_FROZEN"), QStringLiteral("Заказ уже принят: добавляйте позиции"));
    // The new lines are read into their own list, so a bad line leaves the old contents of the
    // order in place.
    QList<ItemRec> items;
    if (const auto refused = readItems(c.body.value(u"items"), items)) return *refused;
    order->items = items;
    changed(*order);
    return ok(orderJson(*order));
}

// Adds to the order and leaves the existing lines, their ids and refunded sums alone, which is
// what allows it after acceptance. If the order was already paid, the new lines become due: with
// 500000 paid and no discounts, a line of 100000 more leaves 100000 to pay.
Reply Network::addItems(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    if (c.ifMatch && *c.ifMatch != order->version) return versionConflict();
    if (!isOneOf(order->status, {"DRAFT", "ACCEPTED", "SCHEDULED"}))
        return ruleFailure(409, QStringLiteral("ORDER_IN_PRODUCTION"), QStringLiteral("Заказ уже готовится"));
    QList<ItemRec> items;
    if (const auto refused = readItems(c.body.value(u"items"), items)) return *refused;
    order->items.append(items);
    changed(*order);
    return ok(orderJson(*order));
}

Reply Network::ert(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    return ok(QJsonObject{{"ertAt", instantText(kitchenReadyAt(*order))}});
}

// Eight minutes plus two for each dish, with at most ten dishes counted: 3 dishes give 14 minutes,
// and 10 or 50 give 28. The time is counted from now, so the same order gets a later answer each
// time it is asked.
QDateTime Network::kitchenReadyAt(const OrderRec &order) const {
    qint64 count = 0;
    for (const ItemRec &i : order.items) count += i.quantity;
    return QDateTime::currentDateTimeUtc().addSecs(60 * (8 + 2 * std::min<qint64>(count, 10)));
}

Reply Network::accept(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    if (order->status != u"DRAFT") return wrongState(*order);
    // createOrder() allows an empty draft, so this is where an order without dishes is stopped.
    if (order->items.isEmpty())
        return ruleFailure(422, QStringLiteral("ORDER_EMPTY"), QStringLiteral("Добавьте позиции в заказ"));
    // The stop list is checked again because a dish may have been stopped while the draft was
    // open. A reason given when the line was added still counts.
    for (const ItemRec &i : order->items)
        if (variants[i.variantId].availability != u"ACTIVE" && i.stopListOverrideReason.isEmpty())
            return ruleFailure(422, QStringLiteral("PRODUCT_UNAVAILABLE"),
                               QStringLiteral("«%1» сейчас в стоп-листе").arg(i.name));
    if (order->promisedAt) {
        // the kitchen's time, on a whole minute
        QDateTime ready = kitchenReadyAt(*order);
        // Moves the time to the start of the next minute: 12:14:35.250 plus 25 seconds is
        // 12:15:00.250, and taking off 250 ms gives 12:15:00.000. A time already on a whole minute
        // moves a full minute ahead. A promise equal to the result is accepted, so the time
        // offered in the refusal can be sent back while the same minute lasts.
        ready = ready.addSecs(60 - ready.time().second()).addMSecs(-ready.time().msec());
        if (*order->promisedAt < ready)
            return ruleFailure(422, QStringLiteral("PREORDER_NOT_ACHIEVABLE"), QStringLiteral("К этому времени не успеть"),
                               QJsonObject{{"achievablePromisedAt", instantText(ready)}});
    }
    // A promised time makes the order wait as SCHEDULED; without one it is ACCEPTED right away.
    // Either way it leaves DRAFT, so this is the first moment other tills hear of it.
    changed(*order, order->promisedAt ? QStringLiteral("SCHEDULED") : QStringLiteral("ACCEPTED"));
    return ok(orderJson(*order));
}

// Builds the kitchen ticket and the guest's receipt from the same lines, so both list the same
// dishes, modifiers and comments. The kitchen gets no prices, address or totals.
QStringList Network::documentLines(const OrderRec &order, const QString &document) const {
    const Branch *b = branch(order.restaurantId);
    QStringList lines;
    // The case is ignored because callers use both "kitchen" and "KITCHEN". Any other name
    // produces the receipt, so callers check the name beforehand.
    const bool kitchen = document.compare(u"kitchen", Qt::CaseInsensitive) == 0;
    lines << (kitchen ? QStringLiteral("КУХНЯ — заказ №%1").arg(order.number)
                      : QStringLiteral("%1").arg(b ? b->name : networkName));
    if (!kitchen && b) lines << b->address;
    lines << QStringLiteral("Заказ №%1, %2").arg(order.number).arg(order.orderType);
    lines << QStringLiteral("--------------------------------");
    for (const ItemRec &i : order.items) {
        const QString title = i.sizeLabel.isEmpty() ? i.name : i.name + u' ' + i.sizeLabel;
        // The title and the sum are passed to one arg() call on the receipt. Qt fills both in a
        // single pass, so a percent sign with a digit inside a dish name is not taken for a place
        // to fill.
        lines << (kitchen ? QStringLiteral("%1 × %2").arg(i.quantity).arg(title)
                          : QStringLiteral("%1 × %2  %3").arg(i.quantity).arg(title, moneyText(i.total())));
        for (const QJsonValue &m : i.modifiers) lines << QStringLiteral("   + %1").arg(m.toObject().value(u"name").toString());
        for (const QJsonValue &m : i.components) lines << QStringLiteral("   • %1").arg(m.toObject().value(u"name").toString());
        if (!i.comment.isEmpty()) lines << QStringLiteral("   ! %1").arg(i.comment);
    }
    if (!kitchen) {
        lines << QStringLiteral("--------------------------------");
        if (discountTotal(order) > 0) lines << QStringLiteral("Скидка: %1").arg(moneyText(discountTotal(order)));
        // The address and the delivery line are printed only for DELIVERY, whereas the total below
        // takes in whatever deliveryFee() returns.
        if (order.orderType == u"DELIVERY") {
            const QString address = order.fields.value(u"deliveryAddress").toObject().value(u"text").toString();
            if (!address.isEmpty()) lines << QStringLiteral("Адрес: %1").arg(address);
            if (deliveryFee(order) > 0) lines << QStringLiteral("Доставка: %1").arg(moneyText(deliveryFee(order)));
        }
        lines << QStringLiteral("Итого: %1").arg(moneyText(total(order)));
        // Only money received is printed: a pending or failed payment would make the guest's
        // receipt show a sum that was not taken.
        for (const PaymentRec &p : order.payments)
            if (p.status == u"SUCCEEDED") lines << QStringLiteral("%1: %2").arg(p.paymentTypeName, moneyText(p.amount));
        lines << QStringLiteral("Спасибо!");
    }
    return lines;
}

Reply Network::sendToProduction(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    // Both kinds of accepted order may go to the kitchen. A repeated call finds SENT_TO_PRODUCTION
    // and is refused, so the ticket is not queued twice.
    if (!isOneOf(order->status, {"ACCEPTED", "SCHEDULED"})) return wrongState(*order);
    // Only PREPAID orders are held back here; an ON_RECEIPT order goes to the kitchen with its
    // full sum still due and is checked for payment on completion.
    if (order->paymentTiming == u"PREPAID" && dueOf(*order) > 0)
        return ruleFailure(422, QStringLiteral("PAYMENT_REQUIRED"), QStringLiteral("Сначала оплата: заказ предоплатный"));
    for (ItemRec &i : order->items) i.productionStatus = QStringLiteral("COOKING");
    order->kitchenTicketAt = QDateTime::currentDateTimeUtc();
    queuePrint(order->restaurantId, QStringLiteral("KITCHEN"), order->id, QStringLiteral("KITCHEN"),
               documentLines(*order, QStringLiteral("kitchen")));
    // The lines, the ticket time and the print job are all in place before this call, so a till
    // that reloads on the event sees the finished state.
    changed(*order, QStringLiteral("SENT_TO_PRODUCTION"));
    return ok(orderJson(*order));
}

// Runs the ordinary sending with all its checks and passes a refusal on unchanged. Only the shape
// of the answer differs: the order is wrapped, and "printed" is a fixed 1 and not a count of the
// jobs queued.
Reply Network::startNow(Call &c) {
    Reply answer = sendToProduction(c);
    if (answer.status != 200) return answer;
    return ok(QJsonObject{{"order", answer.body}, {"printed", 1}});
}

Reply Network::orderStep(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    // The step is the rest of the path after the order id, so a path ending in day-close/complete
    // gives "day-close/complete" and one handler can serve several routes.
    const QString step = c.segments.mid(2).join(u'/');
    if (step == u"ready-for-pickup") {
        if (!isOneOf(order->status, {"SENT_TO_PRODUCTION", "COOKING"})) return wrongState(*order);
        for (ItemRec &i : order->items) i.productionStatus = QStringLiteral("READY");
        changed(*order, QStringLiteral("READY_FOR_PICKUP"));
    } else if (step == u"complete" || step == u"day-close/complete") {
        // Ordinary completion is allowed only from READY_FOR_PICKUP. Closing the day has to deal
        // with orders left anywhere along the way, so it takes every status except DRAFT and the
        // two final ones.
        const bool dayClose = step != u"complete";
        if (dayClose ? isOneOf(order->status, {"DRAFT", "COMPLETED", "CANCELLED"}) : order->status != u"READY_FOR_PICKUP")
            return wrongState(*order);
        // Both sums are needed, as dueOf() already takes pending money off: an order of 500000
        // with all of it pending has nothing due, yet must not be completed until the terminal
        // confirms.
        if (dueOf(*order) > 0 || pendingOf(*order) > 0)
            return ruleFailure(422, QStringLiteral("PAYMENT_REQUIRED"), QStringLiteral("Заказ оплачен не полностью"));
        // The reason is recorded in the history only when closing the day; an ordinary completion
        // leaves it empty.
        changed(*order, QStringLiteral("COMPLETED"), dayClose ? c.text("reason") : QString());
    } else if (step == u"day-close/cancel") {
        return cancelOrder(c);
    } else if (step == u"site-accept") {
        if (order->source != u"WEB" && order->source != u"APP") return wrongState(*order);
        // The waiting mark is shown in both the order and the list, so it has to go once the order
        // is accepted or tills would keep showing it as waiting.
        order->fields.remove(QStringLiteral("awaitingAcceptSince"));
        changed(*order, QStringLiteral("ACCEPTED"));
    } else if (step == u"reschedule") {
        const QDateTime at = QDateTime::fromString(c.text("promisedAt"), Qt::ISODateWithMs);
        if (!at.isValid()) return invalidField("promisedAt", "isDateString", "Укажите время");
        if (c.text("reason").trimmed().isEmpty()) return invalidField("reason", "isNotEmpty", "Укажите причину");
        // The time and the PREORDER mark are set together, keeping the same pairing as
        // patchOrder(). The status does not change, so this adds no history row, only a new
        // version.
        order->promisedAt = at;
        order->timing = QStringLiteral("PREORDER");
        changed(*order);
    }
    return ok(orderJson(*order));
}

Reply Network::discardDraft(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    if (order->status != u"DRAFT") return wrongState(*order);
    // After this the order pointer no longer leads to anything, which is why the answer takes the
    // id from the request. No event is sent, since tills were not told about the draft.
    orders.remove(order->id);
    return ok(QJsonObject{{"id", c.arg(0)}, {"discarded", true}});
}

Reply Network::resume(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    if (order->status != u"DRAFT") return wrongState(*order);
    // Nothing but the version changes. A till that still holds the draft from before will get a
    // conflict on its next edit if it sends the old version.
    changed(*order);
    return ok(orderJson(*order));
}

Reply Network::paymentTiming(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    if (!isOneOf(c.text("paymentTiming"), {"PREPAID", "ON_RECEIPT"}))
        return invalidField("paymentTiming", "isIn", "Оплата: PREPAID или ON_RECEIPT");
    // These are the statuses before the kitchen. sendToProduction() is where PREPAID is enforced,
    // so changing the timing after that would come too late for the check.
    if (!isOneOf(order->status, {"DRAFT", "ACCEPTED", "SCHEDULED"})) return wrongState(*order);
    order->paymentTiming = c.text("paymentTiming");
    changed(*order);
    return ok(orderJson(*order));
}

// ---- discounts, promo codes, bonuses ----

Reply Network::addDiscount(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    if (!c.user->permissions.contains(QStringLiteral("discount.apply"))) return forbidden(QStringLiteral("Нет права на скидки"));
    // A discount lowers the total, so it is refused once any payment has succeeded; otherwise the
    // order could end up with more taken than it costs. The paid sum is gross, so refunding
    // everything does not open the order to discounts again.
    if (!isOneOf(order->status, {"DRAFT", "ACCEPTED", "SCHEDULED"}) || paidGross(*order) > 0) return wrongState(*order);
    if (c.text("reason").trimmed().isEmpty()) return invalidField("reason", "isNotEmpty", "Укажите причину скидки");
    // The percent is kept as text, and an empty one marks a discount by fixed amount. If both are
    // sent the percent is used and the amount stays 0.
    DiscountRec d{newId("d"), QStringLiteral("MANUAL"), c.text("percent"), 0, c.text("reason").trimmed(), {}, {}};
    const double percent = d.percent.toDouble();
    // Text that is not a number becomes 0 on conversion and is caught by the same test as a zero
    // or negative percent.
    if (!d.percent.isEmpty() && (percent <= 0 || percent > 100))
        return invalidField("percent", "isNumberString", "Процент — от 1 до 100");
    if (d.percent.isEmpty()) {
        const std::optional<Tiyn> amount = amountOf(c.body.value(u"amount"));
        if (!amount || *amount <= 0) return invalidField("amount", "isNumberString", "Укажите сумму скидки");
        d.amount = *amount;
    }
    // a large discount needs an administrator
    const bool large = percent > 20 || d.amount * 5 > subtotal(*order);
    // Large means more than 20 percent, or a fixed amount of more than a fifth of the goods. With
    // a subtotal of 500000 an amount of 100000 is not large, as 500000 is not greater than 500000,
    // but 100001 is. A percent discount has amount 0, so the second test does not touch it. A user
    // who may approve operations needs no separate approval.
    if (large && !c.user->permissions.contains(QStringLiteral("operation.approve"))) {
        if (const auto refused = checkApproval(c.body.value(u"approval"), order->id)) return *refused;
        d.approvedByName = staff.first().displayName;
    }
    order->discounts.append(d);
    changed(*order);
    return ok(orderJson(*order));
}

Reply Network::confirmDiscounts(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    return order ? ok(orderJson(*order)) : refusal;
}

Reply Network::removeDiscount(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    // Taking a discount away raises the total, which would make a paid order owe money again, so
    // it is refused after the first succeeded payment just as adding is.
    if (paidGross(*order) > 0) return wrongState(*order);
    const qsizetype removed = order->discounts.removeIf([&](const DiscountRec &d) { return d.id == c.arg(1); });
    // An unknown id ends here, before changed(), so the version does not move and other tills keep
    // their copy.
    if (removed == 0) return notFound(QStringLiteral("скидка"));
    changed(*order);
    return ok(orderJson(*order));
}

Reply Network::addPromo(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    // Spaces and letter case are evened out first, so " samal10 " is accepted and stored in the
    // one form that later comparisons use.
    const QString code = c.text("code").trimmed().toUpper();
    if (code != u"SAMAL10")
        return ruleFailure(422, QStringLiteral("PROMO_CODE_INVALID"), QStringLiteral("Промокод не найден или истёк"));
    // Entering the same code again is not an error: the order is returned as it is, with no second
    // discount and no new version.
    for (const DiscountRec &d : order->discounts)
        if (d.promoCode == code) return ok(orderJson(*order));
    // The promo code is stored as an ordinary 10 percent discount, so discountTotal() needs no
    // special case. Only the code in the last member sets it apart for removePromo() and
    // loyalty().
    order->discounts.append(DiscountRec{newId("d"), QStringLiteral("PROMO"), QStringLiteral("10"), 0,
                                        QStringLiteral("Промокод SAMAL10"), {}, code});
    changed(*order);
    return ok(orderJson(*order));
}

Reply Network::removePromo(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    // Removal goes by code and not by discount id. Unlike removeDiscount(), a code that is not on
    // the order is no error, and the version is raised all the same.
    order->discounts.removeIf([&](const DiscountRec &d) { return d.promoCode == c.arg(1).toUpper(); });
    changed(*order);
    return ok(orderJson(*order));
}

Reply Network::bonus(Call &) {
    return ruleFailure(422, QStringLiteral("LOYALTY_DISABLED"), QStringLiteral("Бонусная программа в сети не подключена"));
}

Reply Network::loyalty(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    QJsonArray codes;
    for (const DiscountRec &d : order->discounts)
        if (!d.promoCode.isEmpty()) codes.append(d.promoCode);
    return ok(QJsonObject{{"promotions", QJsonArray{}}, {"promoCodes", codes}, {"bonusSpent", amountText(0)}});
}

Reply Network::openedAtTill(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    // Only the first opening is recorded; later ones return the same time. changed() is
    // deliberately not part of this path: looking at an order raises no version and sends no
    // event, so it cannot cause a conflict on another till.
    if (!order->openedAtTill) order->openedAtTill = QDateTime::currentDateTimeUtc();
    return ok(QJsonObject{{"openedAtTill", instantText(*order->openedAtTill)}});
}

Reply Network::complaint(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    // The handler serves more than one route, and only the complaints one requires a text.
    if (c.segments.value(2) == u"complaints" && c.text("text").trimmed().isEmpty())
        return invalidField("text", "isNotEmpty", "Опишите жалобу");
    return ok(QJsonObject{{"id", newId("cmp")}, {"orderId", order->id}});
}

// ---- payments and refunds ----

Reply Network::pay(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    // A draft gets its own answer, separate from the finished statuses below, because the cashier
    // can put it right by accepting the order.
    if (order->status == u"DRAFT")
        return ruleFailure(422, QStringLiteral("ORDER_NOT_PLACED"), QStringLiteral("Сначала примите заказ"));
    if (isOneOf(order->status, {"CANCELLED", "COMPLETED"})) return wrongState(*order);
    // The payment type id wins when both are given; the method is a fallback for callers that name
    // only that. Either one goes through the same paymentType() lookup.
    const QString typeKey = c.text("paymentTypeId").isEmpty() ? c.text("method") : c.text("paymentTypeId");
    const PaymentTypeRec *type = paymentType(typeKey);
    if (!type)
        return ruleFailure(422, QStringLiteral("PAYMENT_METHOD_UNAVAILABLE"), QStringLiteral("Этот способ оплаты недоступен"));
    const std::optional<Tiyn> amount = amountOf(c.body.value(u"amount"));
    if (!amount || *amount <= 0) return invalidField("amount", "isNumberString", "Укажите сумму оплаты");
    const Tiyn due = dueOf(*order);
    // The amount due already leaves out pending money. With a total of 500000 and 300000 waiting
    // on a terminal only 200000 can be taken, so 250000 is refused and two tills cannot charge for
    // the same part.
    if (*amount > due)
        return ruleFailure(422, QStringLiteral("PAYMENT_EXCEEDS_DUE"),
                           QStringLiteral("К оплате осталось %1").arg(moneyText(due)),
                           QJsonObject{{"due", amountText(due)}});
    std::optional<Tiyn> change;
    // The cash received is only used to work out change: 500000 received for a payment of 430000
    // gives 70000. The payment itself stays at 430000, as recording the received sum would make
    // the order look overpaid.
    if (c.body.contains(u"tendered")) {
        const std::optional<Tiyn> tendered = amountOf(c.body.value(u"tendered"));
        if (type->kind != u"CASH") return invalidField("tendered", "whitelistValidation", "Сдача бывает только с наличных");
        if (!tendered || *tendered < *amount) return invalidField("tendered", "min", "Получено меньше суммы оплаты");
        change = *tendered - *amount;
    }
    if (type->kind == u"PAYROLL" && c.text("employeeId").isEmpty())
        return invalidField("employeeId", "isDefined", "Выберите сотрудника");
    if (type->approvalRequired && !c.user->permissions.contains(QStringLiteral("operation.approve"))) {
        if (const auto refused = checkApproval(c.body.value(u"approval"), order->id)) return *refused;
    }
    PaymentRec p;
    p.id = newId("pay");
    p.orderId = order->id;
    p.method = type->method;
    p.paymentTypeId = type->id;
    p.paymentTypeName = type->name;
    p.kind = type->kind;
    // A terminal payment starts as PENDING and waits for paymentStep(); every other kind counts as
    // received at once.
    p.status = type->mode == u"TERMINAL" ? QStringLiteral("PENDING") : QStringLiteral("SUCCEEDED");
    p.amount = *amount;
    p.change = change;
    p.externalRef = c.text("externalRef");
    p.instruction = type->instruction;
    p.reason = c.text("reason");
    p.byUserId = c.user->id;
    // Payment does not require an open till session. Without one the session id stays empty and
    // the payment is still taken.
    if (const TillSessionRec *till = openTill(order->restaurantId)) p.tillSessionId = till->id;
    p.at = QDateTime::currentDateTimeUtc();
    order->payments.append(p);
    changed(*order);
    return Reply{201, paymentJson(p)};
}

Reply Network::paymentStep(Call &c) {
    const bool confirm = c.segments.value(2) == u"confirm";
    // The path carries only the payment id, so every order is searched. The references lead into
    // the stored orders, which lets the payment be changed in place.
    for (OrderRec &order : orders)
        for (PaymentRec &p : order.payments) {
            if (p.id != c.arg(0)) continue;
            // A payment is finished once. A repeated confirmation gets a conflict, and a failed
            // payment cannot be turned into a succeeded one; the cashier has to start a new
            // payment.
            if (p.status != u"PENDING")
                return failure(409, QStringLiteral("INVALID_TRANSITION"), QStringLiteral("Оплата уже завершена"));
            if (confirm) {
                p.status = QStringLiteral("SUCCEEDED");
                if (!c.text("externalRef").isEmpty()) p.externalRef = c.text("externalRef");
            } else {
                // A failed amount drops out of the pending sum without joining the paid one, so it
                // becomes due again and can be charged by another method.
                p.status = QStringLiteral("FAILED");
                p.failureReason = c.text("reason");
            }
            changed(order);
            return ok(paymentJson(p));
        }
    return notFound(QStringLiteral("оплата"));
}

// Works in two passes: the first checks each part and collects the new refunds without touching
// the order, the second applies them. All refusals have to stay in the first pass, or a batch
// could stop half done.
Reply Network::refundBatch(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    const QJsonArray parts = c.body.value(u"parts").toArray();
    if (parts.isEmpty()) return invalidField("parts", "isNotEmpty", "Нечего возвращать");
    const QString reason = c.text("reason").trimmed();
    if (reason.isEmpty()) return invalidField("reason", "isNotEmpty", "Укажите причину возврата");
    const QString channel = c.text("channel").isEmpty() ? QStringLiteral("SAME_METHOD") : c.text("channel");
    if (!isOneOf(channel, {"SAME_METHOD", "KASPI_TRANSFER"}))
        return invalidField("channel", "isIn", "Способ возврата: SAME_METHOD или KASPI_TRANSFER");
    // There are three ways in: the user's own permission, an approver's login and password sent
    // with the request, or an approval checked by checkApproval(). Login details are looked at
    // first, and the approval counts only when they are absent.
    if (!c.user->permissions.contains(QStringLiteral("refund.create"))) {
        const QJsonObject approver = c.body.value(u"approver").toObject();
        if (!approver.isEmpty()) {
            const Staff *s = staffByLogin(approver.value(u"login").toString());
            // An unknown login, a wrong password and an approver without the permission all get
            // the same answer.
            if (!s || s->password != approver.value(u"password").toString() ||
                !s->permissions.contains(QStringLiteral("operation.approve")))
                return ruleFailure(403, QStringLiteral("APPROVAL_INVALID"), QStringLiteral("Неверный логин или пароль"));
        } else if (const auto refused = checkApproval(c.body.value(u"approval"), order->id)) {
            return *refused;
        }
    }
    // every part is checked before any is made: a batch is done whole or not at all
    QList<RefundRec> fresh;
    // Running sums for this batch, because the stored refunded amounts do not change until the
    // second pass. Two parts of 300000 from a payment of 500000 each fit alone, but the second
    // brings the sum to 600000 and is refused.
    QHash<QString, Tiyn> fromPayment;
    QHash<QString, Tiyn> fromItem;
    for (qsizetype n = 0; n < parts.size(); ++n) {
        const QJsonObject part = parts[n].toObject();
        RefundRec r;
        r.paymentId = part.value(u"paymentId").toString();
        r.orderItemId = part.value(u"orderItemId").toString();
        r.clientRefundId = part.value(u"clientRefundId").toString();
        const std::optional<Tiyn> amount = amountOf(part.value(u"amount"));
        if (!amount || *amount <= 0)
            return invalidField(QStringLiteral("parts.%1.amount").arg(n), "isNumberString", "Укажите сумму возврата");
        r.amount = *amount;
        // The client's refund id is looked for in the refunds of all orders, not just this one. A
        // part without such an id is always treated as new.
        const RefundRec *earlier = nullptr;
        for (const OrderRec &o : orders)
            for (const RefundRec &done : o.refunds)
                if (!r.clientRefundId.isEmpty() && done.clientRefundId == r.clientRefundId) earlier = &done;
        // A repeated part is skipped before it reaches the running sums. Its amount is already in
        // the payment's and the item's refunded totals, so counting it here would take it off
        // twice and refuse a harmless retry.
        if (earlier) {
            // the same part sent again after a lost answer is the refund already made
            if (earlier->paymentId == r.paymentId && earlier->orderItemId == r.orderItemId && earlier->amount == r.amount)
                continue;
            // The same id with another payment, item or amount cannot be a retry, so the whole
            // batch is refused instead of guessing which data is right.
            return failure(409, QStringLiteral("IDEMPOTENCY_KEY_REUSED"),
                           QStringLiteral("Этот возврат уже записан с другими данными"));
        }
        const PaymentRec *payment = nullptr;
        for (const PaymentRec &p : order->payments)
            if (p.id == r.paymentId) payment = &p;
        if (!payment || payment->status != u"SUCCEEDED")
            return invalidField(QStringLiteral("parts.%1.paymentId").arg(n), "isIn", "Нет такой оплаты");
        fromPayment[payment->id] += r.amount;
        // The limit is what is left of the payment after earlier batches: with 500000 paid and
        // 200000 returned, this batch may take 300000 from it.
        if (fromPayment[payment->id] > payment->amount - payment->refunded)
            return ruleFailure(422, QStringLiteral("REFUND_EXCEEDS_PAYMENT"),
                               QStringLiteral("С этой оплаты можно вернуть не больше %1")
                                   .arg(moneyText(payment->amount - payment->refunded)));
        // The item is optional. A part without one is limited by its payment alone, while a part
        // with one has to fit within both the payment and the line.
        if (!r.orderItemId.isEmpty()) {
            const ItemRec *item = nullptr;
            for (const ItemRec &i : order->items)
                if (i.id == r.orderItemId) item = &i;
            if (!item) return invalidField(QStringLiteral("parts.%1.orderItemId").arg(n), "isIn", "Нет такой позиции");
            fromItem[item->id] += r.amount;
            if (fromItem[item->id] > item->total() - item->refunded)
                return ruleFailure(422, QStringLiteral("REFUND_EXCEEDS_ITEM"),
                                   QStringLiteral("За «%1» можно вернуть не больше %2")
                                       .arg(item->name, moneyText(item->total() - item->refunded)));
        }
        r.id = newId("rf");
        r.reason = reason;
        r.channel = channel;
        r.byUserId = c.user->id;
        if (const TillSessionRec *till = openTill(order->restaurantId)) r.tillSessionId = till->id;
        r.at = QDateTime::currentDateTimeUtc();
        fresh.append(r);
    }
    // Each refund is written in three places: the payment, the line if there is one, and the
    // order's list. The limits above read the first two and refundedOf() reads the third, so
    // leaving one out would make them disagree. A part without an item matches no line.
    for (const RefundRec &r : fresh) {
        for (PaymentRec &p : order->payments)
            if (p.id == r.paymentId) p.refunded += r.amount;
        for (ItemRec &i : order->items)
            if (i.id == r.orderItemId) i.refunded += r.amount;
        order->refunds.append(r);
    }
    // If every part turned out to be a repeat, nothing has changed: the version stays, no event
    // goes out, and the caller still gets the order as it stands.
    if (!fresh.isEmpty()) changed(*order);
    return ok(orderJson(*order));
}

// ---- approval requests ----

Reply Network::fileApproval(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    ApprovalRec a;
    a.id = newId("apr");
    a.orderId = order->id;
    a.restaurantId = order->restaurantId;
    const QString tail = c.segments.mid(2).join(u'/');
    // Three routes fix the kind by their path, whatever the body says. Any other route has to name
    // it in the body, and an empty one is refused below.
    a.kind = tail == u"payments/approval-requests"           ? QStringLiteral("NO_REVENUE_PAYMENT")
             : tail == u"discounts/approval-requests"        ? QStringLiteral("DISCOUNT")
             : tail == u"discounts/confirm/approval-requests" ? QStringLiteral("DISCOUNT_CONFIRM")
                                                              : c.text("kind");
    if (a.kind.isEmpty()) return invalidField("kind", "isIn", "Укажите, что подтвердить");
    // The whole request is kept as it came, so the record shows exactly what was asked for.
    a.request = c.body;
    a.requestedBy = c.user->id;
    a.at = QDateTime::currentDateTimeUtc();
    approvals.insert(a.id, a);
    return Reply{201, QJsonObject{{"id", a.id}, {"kind", a.kind}, {"status", a.status}}};
}

Reply Network::getApproval(Call &c) {
    const auto it = approvals.constFind(c.arg(0));
    if (it == approvals.cend()) return notFound(QStringLiteral("запрос"));
    QJsonObject o{{"id", it->id}, {"kind", it->kind}, {"status", it->status}, {"orderId", it->orderId}};
    if (!it->decisionComment.isEmpty()) o.insert("decisionComment", it->decisionComment);
    return ok(o);
}

Reply Network::decideApproval(Call &c) {
    const auto it = approvals.find(c.arg(0));
    if (it == approvals.end()) return notFound(QStringLiteral("запрос"));
    const QString step = c.segments.value(2);
    // Withdrawing a request does not need the approval permission, so a cashier can cancel one;
    // approving and rejecting do need it.
    if (step != u"cancel" && !c.user->permissions.contains(QStringLiteral("operation.approve")))
        return forbidden(QStringLiteral("Нет права подтверждать операции"));
    // A request is decided once. After that neither a second decision nor a cancellation can
    // change the outcome.
    if (it->status != u"PENDING") return failure(409, QStringLiteral("INVALID_TRANSITION"), QStringLiteral("Запрос уже решён"));
    it->status = step == u"approve" ? QStringLiteral("APPROVED")
                 : step == u"reject" ? QStringLiteral("REJECTED")
                                     : QStringLiteral("CANCELLED");
    it->decisionComment = c.text("comment");
    // The path has the request id in the same place for both calls, so the answer is exactly what
    // a till reading the request would get.
    return getApproval(c);
}

Reply Network::cancelReasons(Call &) {
    // The list is fixed and the same for every branch. Only the reason for a spoiled dish is
    // marked as a write-off.
    return ok(QJsonObject{{"items", QJsonArray{
        QJsonObject{{"id", "cr-guest"}, {"name", "Гость передумал"}, {"writeOff", false}},
        QJsonObject{{"id", "cr-wait"}, {"name", "Долгое ожидание"}, {"writeOff", false}},
        QJsonObject{{"id", "cr-mistake"}, {"name", "Ошибка кассира"}, {"writeOff", false}},
        QJsonObject{{"id", "cr-spoiled"}, {"name", "Блюдо испорчено"}, {"writeOff", true}},
    }}});
}

// ---- documents and lists ----

Reply Network::orderDocument(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    const QString document = c.arg(1);
    // The name is checked here because documentLines() would turn an unknown one into a receipt.
    if (document != u"kitchen" && document != u"receipt") return notFound(QStringLiteral("документ"));
    return ok(QJsonObject{{"document", document}, {"lines", QJsonArray::fromStringList(documentLines(*order, document))}});
}

Reply Network::printOrder(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    const QString document = c.text("document");
    if (document != u"KITCHEN" && document != u"RECEIPT") return invalidField("document", "isIn", "KITCHEN или RECEIPT");
    bool printer = false;
    // The printer must belong to the order's branch, serve this very document and be active.
    // Without this check the cashier would not learn that there is nowhere to print.
    for (const PrinterRec &p : printers)
        if (p.restaurantId == order->restaurantId && p.purpose == document && p.active) printer = true;
    if (!printer) return ruleFailure(422, QStringLiteral("NO_PRINTER"), QStringLiteral("Нет принтера для этого документа"));
    // The length before queueing marks where the new jobs begin, so the answer lists only those
    // and not earlier prints of the same order. This relies on jobs being added at the end of the
    // list.
    const qsizetype before = printJobs.size();
    queuePrint(order->restaurantId, document, order->id, document, documentLines(*order, document.toLower()));
    QJsonArray items;
    for (qsizetype i = before; i < printJobs.size(); ++i) items.append(printJobJson(printJobs[i]));
    return ok(QJsonObject{{"items", items}});
}

// The order itself is not looked up, so an unknown id gives an empty list and not a "not found"
// answer.
Reply Network::orderPrintJobs(Call &c) {
    QJsonArray items;
    for (const PrintJobRec &j : printJobs)
        if (j.orderId == c.arg(0)) items.append(printJobJson(j));
    return ok(QJsonObject{{"items", items}});
}


}  // namespace tolvu::standin
