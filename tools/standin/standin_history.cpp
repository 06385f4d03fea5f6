// Cancelling orders with the fate of their food, closing orders left from an earlier business
// day, and an order's operation history told from everything the stand-in keeps of it.

#include "tools/standin/standin_network.h"

#include <QJsonArray>

#include <algorithm>

namespace tolvu::standin {

namespace {

// Cancels orders, lists those left open from earlier days, and rebuilds an order's history from
// its stored records. cancelOrder makes its checks before it changes the order, then passes the
// new status to changed. orderHistory keeps no log of its own: it gathers events from the order,
// the print jobs and the approvals, and sorts them by time. ageOrder and setLineStatus put an
// order into the state that unfinished and cancelOrder respond to.
bool among(const QString &value, std::initializer_list<const char *> codes) {
    return std::any_of(codes.begin(), codes.end(), [&](const char *code) { return value == QLatin1StringView(code); });
}

// A draft counts as closed here, so unfinished doesn't report orders that were started and never
// placed. cancelOrder has its own list, in which a draft can be cancelled.
bool closedStatus(const QString &status) { return among(status, {"DRAFT", "COMPLETED", "CANCELLED", "RETURNED"}); }

QJsonObject lineOf(const ItemRec &item) {
    QJsonObject line{{"name", item.name}};
    if (!item.sizeLabel.isEmpty()) line.insert("sizeLabel", item.sizeLabel);
    QJsonArray modifiers;
    // Just the names of the modifiers are kept; their prices are already part of the line's state
    // in lineState.
    for (const QJsonValue &m : item.modifiers) modifiers.append(m.toObject().value(u"name").toString());
    if (!modifiers.isEmpty()) line.insert("modifiers", modifiers);
    return line;
}

QJsonObject lineState(const ItemRec &item) {
    return QJsonObject{{"quantity", item.quantity}, {"unitPrice", amountText(item.unitPrice)}, {"lineTotal", amountText(item.total())}};
}

// The time is kept beside the JSON as a real date, because the events are sorted by it and the
// JSON holds it as text.
struct Event {
    QDateTime at;
    QJsonObject json;
};

}  // namespace

// The checks run from the order's state through the reason and the right to the approval and the
// prepared food. Nothing on the order is changed until they have passed, so a refusal leaves it as
// it was.
Reply Network::cancelOrder(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    if (!among(order->status, {"DRAFT", "ACCEPTED", "SCHEDULED", "SENT_TO_PRODUCTION", "COOKING", "READY_FOR_PICKUP"}))
        return failure(409, QStringLiteral("INVALID_TRANSITION"),
                       QStringLiteral("Заказ №%1 сейчас в статусе %2").arg(order->number).arg(order->status),
                       QJsonObject{{"status", order->status}});
    const QString reason = c.text("reason").trimmed();
    const QString reasonId = c.text("reasonId");
    // Compares the path from its third segment on: a, b, day-close, cancel counts as the day
    // close.
    const bool dayClose = c.segments.mid(2).join(u'/') == u"day-close/cancel";
    if (reason.isEmpty() && reasonId.isEmpty() && c.text("reasonCode").isEmpty())
        return invalidField("reason", "isNotEmpty", "Укажите причину отмены");
    if (!c.user->permissions.contains(QStringLiteral("order.cancel"))) return forbidden(QStringLiteral("Нет права отменять заказы"));
    const bool inKitchen = among(order->status, {"SENT_TO_PRODUCTION", "COOKING", "READY_FOR_PICKUP"});
    // the branch's reasons and the day close leave the food to an administrator; the cashier's
    // own words answer for each line instead
    if (inKitchen && (dayClose || !reasonId.isEmpty()) && !c.user->permissions.contains(QStringLiteral("operation.approve"))) {
        // Acceptance may use up an approval request. That is not wasted, since the one refusal
        // further down applies neither to the day close nor to a reason given by id.
        if (const auto refused = checkApproval(c.body.value(u"approval"), order->id)) return *refused;
    }
    const QString consumed = c.text("consumed");
    // Asks about the food when some of it is ready and the caller hasn't said what becomes of it.
    // The refusal names those lines, so the client can put the question and send the request
    // again.
    if (!dayClose && reasonId.isEmpty() && consumed.isEmpty()) {
        QJsonArray prepared;
        for (const ItemRec &i : order->items)
            if (i.productionStatus == u"READY") prepared.append(QJsonObject{{"itemId", i.id}, {"name", i.name}});
        if (!prepared.isEmpty())
            return ruleFailure(422, QStringLiteral("CONSUMED_OUTCOME_REQUIRED"),
                               QStringLiteral("Скажите, что сделать с уже приготовленным"), QJsonObject{{"items", prepared}});
    }
    // Outcomes given line by line are stored first; ids that don't belong to the order are passed
    // over.
    for (const QJsonValue &line : c.body.value(u"items").toArray())
        for (ItemRec &i : order->items)
            if (i.id == line.toObject().value(u"itemId").toString())
                i.cancelOutcome = line.toObject().value(u"outcome").toString();
    // The general answer fills the gaps: with two ready lines and an outcome sent for one, that
    // one keeps its own and the other gets consumed. Lines that aren't ready are left alone.
    for (ItemRec &i : order->items)
        if (i.productionStatus == u"READY" && i.cancelOutcome.isEmpty() && !consumed.isEmpty()) i.cancelOutcome = consumed;
    // A payment still waiting can't go through for a cancelled order. Payments that succeeded are
    // not touched or refunded here.
    for (PaymentRec &p : order->payments)
        if (p.status == u"PENDING") p.status = QStringLiteral("FAILED");
    order->cancelReason = reason.isEmpty() ? reasonId : reason;
    // orderHistory takes the name on the cancellation event from this field.
    order->cancelledBy = c.user->id;
    changed(*order, QStringLiteral("CANCELLED"), order->cancelReason);
    return ok(orderJson(*order));
}

Reply Network::orderHistory(Call &c) {
    Reply refusal;
    OrderRec *order = orderFor(c, refusal);
    if (!order) return refusal;
    if (!c.user->permissions.contains(QStringLiteral("order.history.view")))
        return forbidden(QStringLiteral("Нет права смотреть историю заказа"));
    // Gives an empty name for a user who isn't in the staff list, so old records can't break the
    // history.
    const auto nameOf = [this](const QString &userId) {
        const Staff *by = staffById(userId);
        return by ? by->displayName : QString();
    };
    QList<Event> events;
    // The fields are taken by value, so adding the kind and the time doesn't alter the caller's
    // object.
    const auto add = [&](const QDateTime &at, const char *kind, QJsonObject fields) {
        fields.insert("kind", QLatin1StringView(kind));
        fields.insert("occurredAt", instantText(at));
        events.append(Event{at, fields});
    };
    add(order->createdAt, "ORDER_CREATED", QJsonObject{{"userName", nameOf(order->createdBy)}});
    // The lines are dated with the order's own creation time, and so are the discounts below.
    for (const ItemRec &i : order->items)
        add(order->createdAt, "ITEM_ADDED", QJsonObject{{"item", lineOf(i)}, {"after", lineState(i)}});
    for (const StatusRec &h : order->history) {
        // A record with no earlier status is skipped, since ORDER_CREATED already stands for the
        // start.
        if (h.from.isEmpty()) continue;
        const bool cancelled = h.to == u"CANCELLED";
        QJsonObject change{{"before", QJsonObject{{"status", h.from}}}, {"after", QJsonObject{{"status", h.to}}}};
        if (!h.reason.isEmpty()) change.insert("reason", h.reason);
        if (cancelled) change.insert("userName", nameOf(order->cancelledBy));
        add(h.at, cancelled ? "CANCELLED" : "STATUS_CHANGED", change);
    }
    for (const DiscountRec &d : order->discounts) {
        QJsonObject details{{"action", "ADDED"}, {"kind", d.kind}, {"amount", amountText(d.amount)}};
        if (!d.promoCode.isEmpty()) details.insert("code", d.promoCode);
        if (!d.percent.isEmpty()) details.insert("percent", d.percent);
        QJsonObject e{{"details", details}};
        if (!d.reason.isEmpty()) e.insert("reason", d.reason);
        add(order->createdAt, "DISCOUNT_CHANGED", e);
    }
    Tiyn paidSoFar = 0;
    for (const PaymentRec &p : order->payments) {
        // The running sum follows the order of the list and counts succeeded payments. For a total
        // of 3000, payments of 1000 and 2000 become PARTIAL_PAYMENT with 1000 paid and then
        // PAYMENT with 3000. A failed one adds nothing and carries no totals.
        if (p.status == u"SUCCEEDED") paidSoFar += p.amount;
        const bool failed = p.status == u"FAILED";
        const char *kind = failed ? "PAYMENT_FAILED" : paidSoFar < total(*order) ? "PARTIAL_PAYMENT" : "PAYMENT";
        QJsonObject after{{"amount", amountText(p.amount)}, {"method", p.method}, {"paymentType", p.paymentTypeName}};
        if (!failed) {
            after.insert("paidTotal", amountText(paidSoFar));
            after.insert("orderTotal", amountText(total(*order)));
        }
        QJsonObject e{{"userName", nameOf(p.byUserId)}, {"after", after}};
        if (!p.reason.isEmpty()) e.insert("reason", p.reason);
        add(p.at, kind, e);
    }
    for (const RefundRec &r : order->refunds) {
        QJsonObject e{{"userName", nameOf(r.byUserId)},
                      {"after", QJsonObject{{"amount", amountText(r.amount)}, {"channel", r.channel}, {"status", "SUCCEEDED"}}}};
        if (!r.reason.isEmpty()) e.insert("reason", r.reason);
        add(r.at, "REFUND", e);
    }
    for (const PrintJobRec &j : printJobs) {
        // Receipts alone belong in the history; other documents printed for the order are passed
        // over.
        if (j.orderId != order->id || j.document != u"RECEIPT") continue;
        QString printer;
        for (const PrinterRec &p : printers)
            if (p.id == j.printerId) printer = p.name;
        QJsonObject after{{"printer", printer}, {"status", j.status}};
        if (j.reprintNo > 0) after.insert("reprintNo", j.reprintNo);
        QJsonObject e{{"after", after}};
        if (!j.reason.isEmpty()) e.insert("reason", j.reason);
        add(j.createdAt, j.reprintNo > 0 ? "RECEIPT_REPRINTED" : "RECEIPT_PRINTED", e);
    }
    for (const ApprovalRec &a : approvals) {
        // Requests that were refused or are still open leave no trace here. Approval by PIN
        // doesn't show either, as checkApproval records nothing for it.
        if (a.orderId != order->id || a.status != u"APPROVED") continue;
        add(a.at, "RISK_EVENT",
            QJsonObject{{"userName", nameOf(a.requestedBy)},
                        {"details", QJsonObject{{"riskKind", a.kind == u"ORDER_CANCEL" ? QStringLiteral("CANCEL") : a.kind},
                                                {"approvedBy", true}}}});
    }
    // Has to be stable: the creation, the lines and the discounts share one time, and this keeps
    // them in the order they were added, with the creation first among them.
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
    QJsonArray items;
    for (Event &e : events) {
        // Ids are handed out after sorting, so they follow the final order. They are made anew on
        // each call, so a client can't use them to recognise an event later.
        e.json.insert("id", newId("ev"));
        items.append(e.json);
    }
    return ok(QJsonObject{{"orderId", order->id}, {"orderNumber", order->number}, {"items", items}});
}

// Compares local calendar dates, not hours: an order made at 23:50 is listed twenty minutes later,
// at 00:10.
Reply Network::unfinished(Call &c) {
    const QString restaurantId = c.arg(0);
    const QDate today = QDateTime::currentDateTime().date();
    // Holds pointers into orders to avoid copying them, which works because orders isn't changed
    // before the reply is built.
    QList<const OrderRec *> left;
    for (const OrderRec &o : orders)
        if (o.restaurantId == restaurantId && !closedStatus(o.status) && o.createdAt.toLocalTime().date() < today)
            left.append(&o);
    // Oldest first.
    std::sort(left.begin(), left.end(), [](const OrderRec *a, const OrderRec *b) { return a->createdAt < b->createdAt; });
    QJsonArray items;
    for (const OrderRec *o : left) {
        // An order can be completed when nothing is owed and no payment is still waiting; a due of
        // 0 with a pending payment isn't enough.
        const Tiyn due = dueOf(*o);
        items.append(QJsonObject{{"orderId", o->id},
                                 {"number", o->number},
                                 {"training", false},
                                 {"day", o->createdAt.toLocalTime().date().toString(Qt::ISODate)},
                                 {"orderType", o->orderType},
                                 {"status", o->status},
                                 {"total", amountText(total(*o))},
                                 {"due", amountText(due)},
                                 {"canComplete", due == 0 && pendingOf(*o) == 0},
                                 {"canCancel", true}});
    }
    return ok(QJsonObject{{"items", items}});
}

// Moves the creation, the status records and the payments back by the same number of days, so
// their order in the history holds. One day is enough to bring an open order into unfinished.
bool Network::ageOrder(const QString &orderId, int days) {
    const auto it = orders.find(orderId);
    if (it == orders.end()) return false;
    it->createdAt = it->createdAt.addDays(-days);
    for (StatusRec &h : it->history) h.at = h.at.addDays(-days);
    for (PaymentRec &p : it->payments) p.at = p.at.addDays(-days);
    return true;
}

// Lines count from 0, and a number outside the order gives false. The status is written directly,
// without a call to changed; setting READY is what makes cancelOrder ask about the food.
bool Network::setLineStatus(const QString &orderId, int line, const QString &productionStatus) {
    const auto it = orders.find(orderId);
    if (it == orders.end() || line < 0 || line >= it->items.size()) return false;
    it->items[line].productionStatus = productionStatus;
    return true;
}

}  // namespace tolvu::standin
