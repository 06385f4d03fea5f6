// What the cashier sets on the order at the till beside its lines: comment, guest, timing, type,
// aggregator, delivery; and discounts, promo codes, bonuses and the loyalty read. Every change
// takes its turn behind the cart's sync, so it carries the version that sync produced.

#include "till/state/order_area.h"

#include "till/core/exceptions.h"
#include "till/core/instant.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"

namespace tolvu {

namespace {

// Missing text becomes an explicit JSON null, so the key still goes out in the body; leaving the
// key out would tell the server nothing about the field.
QJsonValue textOrNull(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

OrderedJsonObject field(const char *key, const QJsonValue &value) {
    return OrderedJsonObject().insert(QString::fromLatin1(key), value);
}

// The body of a manual discount and of its approval request.
OrderedJsonObject discountBody(const std::optional<Money> &amount, const std::optional<QString> &percent,
                               const QString &reason) {
    // Whatever is given goes in: a percent of "10" with no amount gives just percent and reason,
    // while both given would both be sent. The choice between them is the caller's.
    OrderedJsonObject body;
    if (percent) body.insert(QStringLiteral("percent"), *percent);
    if (amount) body.insert(QStringLiteral("amount"), amount->toApi());
    body.insert(QStringLiteral("reason"), reason);
    return body;
}

}  // namespace

// ---- the shared steps ----

QString OrderArea::currentId() const {
    // Inside a coroutine this throw lands in the returned task, so callers such as loyalty() see
    // it when they await, not at the call.
    if (!current_) throw StateError(core_.strings().noCurrentOrder());
    return current_->id;
}

QCoro::Task<void> OrderArea::changeFields(OrderedJsonObject fields, bool draftFirst) {
    // The closure holds its own copies because it may wait behind other operations long after the
    // caller has returned. Busy is entered inside it, so it covers the turn itself and not the
    // wait.
    const auto change = [this, fields, draftFirst] { return core_.withBusy(patchFields(fields, draftFirst)); };
    return serial(change);
}

QCoro::Task<void> OrderArea::patchFields(OrderedJsonObject fields, bool draftFirst) {
    // Runs inside the turn, so whether a draft is needed is decided after the operations queued
    // earlier have finished.
    if (draftFirst) co_await ensureOrder();
    co_await patch(std::move(fields));
}

QCoro::Task<void> OrderArea::onOrder(CurrentCall call, bool draftFirst, const char *what) {
    // `what` is kept as a bare pointer across the wait in the queue, so it must outlive the call;
    // callers pass string literals.
    const auto run = [this, call, draftFirst, what] { return core_.withBusy(orderCall(call, draftFirst, what)); };
    return serial(run);
}

QCoro::Task<void> OrderArea::orderCall(CurrentCall call, bool draftFirst, const char *what) {
    if (draftFirst) co_await ensureOrder();
    // Read only after ensureOrder, which may just have created the draft. With draftFirst false
    // and no order at the till, this throws before any request goes out.
    const QString id = currentId();
    // Taken before the request is awaited. If the till lets go of the order meanwhile, say 4 here
    // and 5 when the answer comes, takeCurrent sees the difference and does not put the old order
    // back.
    const quint64 generation = orderGeneration_;
    const QJsonValue answer = co_await call(id);
    takeCurrent(answer, generation, what);
}

QCoro::Task<QString> OrderArea::fileApproval(QString path, OrderedJsonObject body) {
    // Works outside the queue and outside onCurrent: the order at the till is not touched, and a
    // server error reaches the caller without passing through explain.
    const QJsonValue answer = co_await core_.api().post(path, JsonBody(body));
    co_return json::text(json::answerObject(answer, "approval request"), "id");
}

// ---- order attributes ----

QCoro::Task<void> OrderArea::setComment(QString comment) { return changeFields(field("comment", comment), true); }

QCoro::Task<void> OrderArea::setGuestPhone(QString phone) {
    // The phone is nested, giving {"customer": {"phone": ...}}, rather than being a field of the
    // order itself.
    const OrderedJsonObject customer = OrderedJsonObject().insert(QStringLiteral("phone"), phone);
    return changeFields(OrderedJsonObject().insert(QStringLiteral("customer"), customer), true);
}

QCoro::Task<void> OrderArea::setDelivery(DeliveryDetails details) { return changeFields(details.toPatch(), true); }

QCoro::Task<void> OrderArea::setDeliveryZone(std::optional<QString> zoneId, std::optional<QString> reason) {
    OrderedJsonObject fields = field("deliveryZoneId", textOrNull(zoneId));
    // Unlike the zone, which is sent as null when there is none, a missing reason is left out of
    // the patch altogether.
    if (reason) fields.insert(QStringLiteral("deliveryZoneReason"), *reason);
    return changeFields(fields, true);
}

QCoro::Task<void> OrderArea::setGuestPayment(QString method, std::optional<QString> changeFrom) {
    const bool cash = method == QLatin1StringView("CASH");
    OrderedJsonObject fields = field("intendedPaymentMethod", method);
    // The key is sent for every method. With "CASH" and "50" it carries "50"; with another method
    // the same "50" is dropped and null goes out, so an amount given earlier for cash is not left
    // unmentioned.
    fields.insert(QStringLiteral("cashChangeFrom"), cash ? textOrNull(changeFrom) : QJsonValue(QJsonValue::Null));
    return changeFields(fields, true);
}

QCoro::Task<void> OrderArea::setDeliveryFeeManual(std::optional<Money> fee, QString reason) {
    OrderedJsonObject fields =
        field("deliveryFeeManual", fee ? QJsonValue(fee->toApi()) : QJsonValue(QJsonValue::Null));
    // The reason goes along even when the fee is null, so withdrawing a manual fee carries one
    // too.
    fields.insert(QStringLiteral("deliveryFeeReason"), reason);
    return changeFields(fields, true);
}

QCoro::Task<Order> OrderArea::setTiming(std::optional<QDateTime> promisedAt) {
    const auto change = [this, promisedAt] { return core_.withBusy(timingQueued(promisedAt)); };
    return serial(change);
}

QCoro::Task<Order> OrderArea::timingQueued(std::optional<QDateTime> promisedAt) {
    co_await ensureOrder();
    OrderedJsonObject fields;
    if (promisedAt) {
        fields.insert(QStringLiteral("timing"), QStringLiteral("PREORDER"));
        fields.insert(QStringLiteral("promisedAt"), instantText(*promisedAt));
    } else {
        // No promisedAt is sent here; the timing alone marks the order as wanted as soon as
        // possible.
        fields.insert(QStringLiteral("timing"), QStringLiteral("ASAP"));
    }
    // The patch must end before the quote, which is made for the draft as the server holds it; the
    // other way round it would answer for the old timing.
    co_await patch(fields);
    co_await quote();
    // the order left the till meanwhile (sent from the orders board)
    if (!current_) throw StateError(core_.strings().noCurrentOrder());
    // The caller gets its own copy, since current_ may be replaced or reset by the next operation
    // in the queue.
    co_return Order(*current_);
}

QCoro::Task<void> OrderArea::setPaymentTiming(QString timing) {
    const auto change = [this, timing] { return core_.withBusy(paymentTimingQueued(timing)); };
    return serial(change);
}

QCoro::Task<void> OrderArea::paymentTimingQueued(QString timing) {
    // Checked when the turn comes, not when the cashier chose. No draft is created for this:
    // without an order the choice is dropped without an error.
    if (!current_) co_return;
    if (current_->isDraft()) {
        co_await patch(field("paymentTiming", timing));
        co_return;
    }
    // A placed order has its own endpoint instead of the patch, and its answer is guarded by the
    // generation as in orderCall.
    const quint64 generation = orderGeneration_;
    const QJsonValue answer = co_await core_.api().post(
        PosCore::orderPath(current_->id) + QStringLiteral("/payment-timing"), JsonBody(field("paymentTiming", timing)));
    takeCurrent(answer, generation, "/orders/{id}/payment-timing");
}

QCoro::Task<void> OrderArea::setOrderType(QString type) {
    const auto change = [this, type] { return core_.withBusy(typeQueued(type)); };
    return serial(change);
}

QCoro::Task<void> OrderArea::typeQueued(QString type) {
    // Read within the turn, so it is the type the previous queued change left. If DELIVERY is
    // refused and falls back to PICKUP, a change queued behind it starts from PICKUP.
    const QString previous = orderType_;
    orderType_ = type;
    // Without an order nothing is sent; the type is only remembered here.
    if (current_) {
        try {
            co_await patch(field("orderType", type));
        } catch (...) {
            // The rethrow also skips the update of lastOrderType_ below, so a refused type leaves
            // both fields as they were.
            orderType_ = previous;
            throw;
        }
    }
    // a delivery is chosen order by order: the next order starts with the type before it
    if (type != QLatin1StringView("DELIVERY")) lastOrderType_ = type;
}

QCoro::Task<void> OrderArea::setOrderAggregator(std::optional<QString> code) {
    const auto change = [this, code] { return core_.withBusy(aggregatorQueued(code)); };
    return serial(change);
}

QCoro::Task<void> OrderArea::aggregatorQueued(std::optional<QString> code) {
    // Tested inside the turn because an operation queued earlier may have placed the order since
    // the cashier chose.
    if (current_ && !current_->isDraft()) co_return;
    if (!current_) {
        // With no order the choice waits at the till and no draft is created. The aggregator's
        // order number is cleared with it, even when the same code is chosen again.
        pendingAggregator_ = code;
        aggregatorOrderNo_.reset();
        co_await loadAggregatorMenu();
        co_return;
    }
    co_await patch(field("aggregator", textOrNull(code)));
    // the menu follows what the server holds, taken or not
    co_await loadAggregatorMenu();
    // Comes after the menu load, so a failure here still leaves the menu matching the order.
    assertAggregator(code);
}

QCoro::Task<void> OrderArea::setAggregatorOrderNo(QString number) {
    // Spaces around the number are dropped before queueing: " 12 " becomes "12", and "   " becomes
    // no number, which is patched as null.
    const QString trimmed = number.trimmed();
    std::optional<QString> given;
    if (!trimmed.isEmpty()) given = trimmed;
    const auto change = [this, given] { return core_.withBusy(aggregatorNoQueued(given)); };
    return serial(change);
}

QCoro::Task<void> OrderArea::aggregatorNoQueued(std::optional<QString> number) {
    if (!current_) {
        aggregatorOrderNo_ = number;
        co_return;
    }
    co_await patch(field("aggregatorOrderNo", textOrNull(number)));
}

// ---- discounts, promo codes, bonuses, loyalty ----

QCoro::Task<void> OrderArea::addDiscount(std::optional<Money> amount, std::optional<QString> percent, QString reason,
                                         std::optional<Approval> approval) {
    OrderedJsonObject body = discountBody(amount, percent, reason);
    if (approval) body.insert(QStringLiteral("approval"), approval->toJson());
    // The id arrives as an argument when the turn comes; it cannot be captured now, as the draft
    // may not exist yet.
    const CurrentCall call = [this, body](QString id) {
        return core_.api().post(PosCore::orderPath(id) + QStringLiteral("/discounts"), JsonBody(body));
    };
    return onOrder(call, true, "/orders/{id}/discounts");
}

QCoro::Task<QString> OrderArea::requestDiscountApproval(std::optional<Money> amount, std::optional<QString> percent,
                                                        QString reason) {
    // Needs an order already at the till: unlike addDiscount, it creates no draft and does not
    // wait for queued changes.
    const QString path = PosCore::orderPath(currentId()) + QStringLiteral("/discounts/approval-requests");
    co_return co_await fileApproval(path, discountBody(amount, percent, reason));
}

QCoro::Task<void> OrderArea::confirmDiscounts(std::optional<Approval> approval) {
    OrderedJsonObject body;
    if (approval) body.insert(QStringLiteral("approval"), approval->toJson());
    const CurrentCall call = [this, body](QString id) {
        return core_.api().post(PosCore::orderPath(id) + QStringLiteral("/discounts/confirm"), JsonBody(body));
    };
    // No draft is created for a confirmation; without an order the call fails in currentId().
    return onOrder(call, false, "/orders/{id}/discounts/confirm");
}

QCoro::Task<QString> OrderArea::requestConfirmDiscounts() {
    const QString path = PosCore::orderPath(currentId()) + QStringLiteral("/discounts/confirm/approval-requests");
    co_return co_await fileApproval(path, OrderedJsonObject());
}

QCoro::Task<void> OrderArea::removeDiscount(QString discountId) {
    const CurrentCall call = [this, discountId](QString id) {
        return core_.api().del(PosCore::orderPath(id) + QStringLiteral("/discounts/") + pathSegment(discountId));
    };
    return onOrder(call, false, "/orders/{id}/discounts/{discountId}");
}

QCoro::Task<void> OrderArea::applyPromoCode(QString code) {
    const CurrentCall call = [this, code](QString id) {
        return core_.api().post(PosCore::orderPath(id) + QStringLiteral("/promo-codes"), JsonBody(field("code", code)));
    };
    return onOrder(call, true, "/orders/{id}/promo-codes");
}

QCoro::Task<void> OrderArea::removePromoCode(QString code) {
    const CurrentCall call = [this, code](QString id) {
        // The code is free text placed in the path, hence pathSegment; applyPromoCode sends it in
        // the body and needs none.
        return core_.api().del(PosCore::orderPath(id) + QStringLiteral("/promo-codes/") + pathSegment(code));
    };
    return onOrder(call, false, "/orders/{id}/promo-codes/{code}");
}

QCoro::Task<void> OrderArea::spendBonus(Money amount) {
    const CurrentCall call = [this, amount](QString id) {
        return core_.api().post(PosCore::orderPath(id) + QStringLiteral("/bonus-spend"),
                                JsonBody(field("amount", amount.toApi())));
    };
    return onOrder(call, false, "/orders/{id}/bonus-spend");
}

QCoro::Task<void> OrderArea::cancelBonusSpend() {
    const CurrentCall call = [this](QString id) {
        return core_.api().del(PosCore::orderPath(id) + QStringLiteral("/bonus-spend"));
    };
    return onOrder(call, false, "/orders/{id}/bonus-spend");
}

QCoro::Task<OrderLoyalty> OrderArea::loyalty() {
    // A plain read beside the queue: it does not wait for pending changes, and current_ stays as
    // it is.
    const QString path = PosCore::orderPath(currentId()) + QStringLiteral("/loyalty");
    co_return OrderLoyalty::fromJson(json::answerObject(co_await core_.api().get(path), "/orders/{id}/loyalty"));
}

// ---- getters ----

std::optional<Money> OrderArea::extraDue() const {
    // Both sums must be above zero. Paid 15 with 5 due gives 5; paid 0 with 20 due is an ordinary
    // unpaid order and gives nothing, as does a due of zero or less.
    if (!current_ || current_->isDraft() || current_->paid <= Money::zero || current_->due <= Money::zero)
        return std::nullopt;
    return current_->due;
}

bool OrderArea::zonePicking() const {
    // The stored flag is only a wish: it may stay true while this answers false, until the order
    // is a delivery draft with an address.
    return zonePicking_ && current_ && current_->isDraft() && current_->orderType == QLatin1StringView("DELIVERY") &&
           current_->addressText && !current_->addressText->isEmpty();
}

void OrderArea::setZonePicking(bool picking) {
    // Compares the stored flag, not zonePicking(), so a wish set before the address is known is
    // kept; an unchanged value sends no signal.
    if (zonePicking_ == picking) return;
    zonePicking_ = picking;
    notify();
}

bool OrderArea::canChooseAggregator() const {
    // The first test is for an unset neighbour: calling an empty std::function would throw.
    return neighbours_.hasAggregators && neighbours_.hasAggregators() && core_.linkUp() &&
           (!current_ || current_->isDraft());
}

}  // namespace tolvu
