// What the cashier sets on the order at the till beside its lines: comment, guest, timing, type,
// aggregator, delivery; and discounts, promo codes, bonuses and the loyalty read. Every change
// takes its turn behind the cart's sync, so it carries the version that sync produced.

#include "till/core/exceptions.h"
#include "till/core/instant.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"

namespace tolvu {

namespace {

// An absent value becomes an explicit JSON null instead of a missing key, so the patch still names
// the field. For example, setDeliveryZone without a zone sends "deliveryZoneId": null.
QJsonValue textOrNull(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

OrderedJsonObject field(const char *key, const QJsonValue &value) {
    return OrderedJsonObject().insert(QString::fromLatin1(key), value);
}

// The body of a manual discount and of its approval request.
OrderedJsonObject discountBody(const std::optional<Money> &amount, const std::optional<QString> &percent,
                               const QString &reason) {
    // The keys follow the arguments: a percent alone gives "percent" and "reason", an amount alone
    // gives "amount" and "reason". The reason goes in even when it is empty. addDiscount and
    // requestDiscountApproval both build their body here, so the same arguments describe the same
    // discount in both requests.
    OrderedJsonObject body;
    if (percent) body.insert(QStringLiteral("percent"), *percent);
    if (amount) body.insert(QStringLiteral("amount"), amount->toApi());
    body.insert(QStringLiteral("reason"), reason);
    return body;
}

}  // namespace

// ---- the shared steps ----

QString PosController::currentId() const {
    // Methods that need an existing order take its id through here, so without one they fail with
    // a StateError before any request is sent.
    if (!current_) throw StateError(strings().noCurrentOrder());
    return current_->id;
}

// The closure holds its own copy of the fields because the step may run after this function has
// returned. patchFields then takes them by value into its coroutine frame. The order of the
// wrapping matters: withBusy is inside the step, so it is entered when the step runs and not while
// it waits its turn.
QCoro::Task<void> PosController::changeFields(OrderedJsonObject fields, bool draftFirst) {
    const auto change = [this, fields, draftFirst] { return withBusy(patchFields(fields, draftFirst)); };
    return serial(change);
}

QCoro::Task<void> PosController::patchFields(OrderedJsonObject fields, bool draftFirst) {
    // The order is ensured inside the queued step, just ahead of the patch, so no other queued
    // change can come between the two.
    if (draftFirst) co_await ensureOrder();
    co_await patch(std::move(fields));
}

// The counterpart of changeFields for changes that have an endpoint of their own. `what` is kept
// as a bare pointer until the step has run, so it must outlive the call; the callers pass string
// literals.
QCoro::Task<void> PosController::onOrder(CurrentCall call, bool draftFirst, const char *what) {
    const auto run = [this, call, draftFirst, what] { return withBusy(orderCall(call, draftFirst, what)); };
    return serial(run);
}

QCoro::Task<void> PosController::orderCall(CurrentCall call, bool draftFirst, const char *what) {
    if (draftFirst) co_await ensureOrder();
    // The id is read after ensureOrder, as a draft made there has none before it. The generation
    // is noted before the request leaves, so takeCurrent gets the one the request was sent under
    // and not the one in force when the answer arrives.
    const QString id = currentId();
    const quint64 generation = orderGeneration_;
    const QJsonValue answer = co_await call(id);
    takeCurrent(answer, generation, what);
}

// Only the id of the filed request comes back. This runs outside serial and withBusy and does not
// touch current_, so the order stays as it was until the change itself is sent.
QCoro::Task<QString> PosController::fileApproval(QString path, OrderedJsonObject body) {
    const QJsonValue answer = co_await api_->post(path, JsonBody(body));
    co_return json::text(json::answerObject(answer, "approval request"), "id");
}

// ---- order attributes ----

QCoro::Task<void> PosController::setComment(QString comment) { return changeFields(field("comment", comment), true); }

// The phone is nested: the patch is {"customer": {"phone": ...}}, not a field of the order itself.
QCoro::Task<void> PosController::setGuestPhone(QString phone) {
    const OrderedJsonObject customer = OrderedJsonObject().insert(QStringLiteral("phone"), phone);
    return changeFields(OrderedJsonObject().insert(QStringLiteral("customer"), customer), true);
}

QCoro::Task<void> PosController::setDelivery(DeliveryDetails details) { return changeFields(details.toPatch(), true); }

QCoro::Task<void> PosController::setDeliveryZone(std::optional<QString> zoneId, std::optional<QString> reason) {
    OrderedJsonObject fields = field("deliveryZoneId", textOrNull(zoneId));
    // The reason key is left out when there is none, unlike the zone id, which is sent as null.
    if (reason) fields.insert(QStringLiteral("deliveryZoneReason"), *reason);
    return changeFields(fields, true);
}

QCoro::Task<void> PosController::setGuestPayment(QString method, std::optional<QString> changeFrom) {
    // cashChangeFrom is part of the patch for every method. Only CASH lets the given amount
    // through; any other method sends null even if changeFrom holds a value, so an amount given
    // for cash does not travel with another method.
    const bool cash = method == QLatin1StringView("CASH");
    OrderedJsonObject fields = field("intendedPaymentMethod", method);
    fields.insert(QStringLiteral("cashChangeFrom"), cash ? textOrNull(changeFrom) : QJsonValue(QJsonValue::Null));
    return changeFields(fields, true);
}

// No fee sends an explicit null for deliveryFeeManual, and the reason accompanies it in both
// cases.
QCoro::Task<void> PosController::setDeliveryFeeManual(std::optional<Money> fee, QString reason) {
    OrderedJsonObject fields =
        field("deliveryFeeManual", fee ? QJsonValue(fee->toApi()) : QJsonValue(QJsonValue::Null));
    fields.insert(QStringLiteral("deliveryFeeReason"), reason);
    return changeFields(fields, true);
}

// Builds its own step instead of using changeFields because it has to hand back the order as it
// stands after the patch and the quote.
QCoro::Task<Order> PosController::setTiming(std::optional<QDateTime> promisedAt) {
    const auto change = [this, promisedAt] { return withBusy(timingQueued(promisedAt)); };
    return serial(change);
}

QCoro::Task<Order> PosController::timingQueued(std::optional<QDateTime> promisedAt) {
    co_await ensureOrder();
    OrderedJsonObject fields;
    // The presence of a time decides the type: with promisedAt the order becomes PREORDER and
    // carries the time, without it the patch holds "timing": "ASAP" and no promisedAt key.
    if (promisedAt) {
        fields.insert(QStringLiteral("timing"), QStringLiteral("PREORDER"));
        fields.insert(QStringLiteral("promisedAt"), instantText(*promisedAt));
    } else {
        fields.insert(QStringLiteral("timing"), QStringLiteral("ASAP"));
    }
    co_await patch(fields);
    // The quote follows the patch within the same step, so it is asked for with the new timing
    // already on the order.
    co_await quote();
    // the order left the till meanwhile (sent from the orders board)
    if (!current_) throw StateError(strings().noCurrentOrder());
    // A copy is returned, so the caller's order does not change when current_ is replaced later.
    co_return Order(*current_);
}

QCoro::Task<void> PosController::setPaymentTiming(QString timing) {
    const auto change = [this, timing] { return withBusy(paymentTimingQueued(timing)); };
    return serial(change);
}

QCoro::Task<void> PosController::paymentTimingQueued(QString timing) {
    // With no order there is nothing to change, and unlike the fields above no draft is made for
    // it. A draft takes the value as an ordinary field patch; an order past the draft stage goes
    // through its own endpoint, with the generation noted before the request as in orderCall.
    if (!current_) co_return;
    if (current_->isDraft()) {
        co_await patch(field("paymentTiming", timing));
        co_return;
    }
    const quint64 generation = orderGeneration_;
    const QJsonValue answer = co_await api_->post(orderPath(current_->id) + QStringLiteral("/payment-timing"),
                                                  JsonBody(field("paymentTiming", timing)));
    takeCurrent(answer, generation, "/orders/{id}/payment-timing");
}

QCoro::Task<void> PosController::setOrderType(QString type) {
    const auto change = [this, type] { return withBusy(typeQueued(type)); };
    return serial(change);
}

QCoro::Task<void> PosController::typeQueued(QString type) {
    const QString previous = orderType_;
    // The new type is in force before the server answers. If the patch throws, the former type is
    // put back and the error passed on, so lastOrderType_ below is not reached. Without an order
    // the choice stays local. Choosing DELIVERY sets orderType_ but leaves lastOrderType_ at the
    // type before it.
    orderType_ = type;
    if (current_) {
        try {
            co_await patch(field("orderType", type));
        } catch (...) {
            orderType_ = previous;
            throw;
        }
    }
    // a delivery is chosen order by order: the next order starts with the type before it
    if (type != QLatin1StringView("DELIVERY")) lastOrderType_ = type;
}

QCoro::Task<void> PosController::setOrderAggregator(std::optional<QString> code) {
    const auto change = [this, code] { return withBusy(aggregatorQueued(code)); };
    return serial(change);
}

QCoro::Task<void> PosController::aggregatorQueued(std::optional<QString> code) {
    // An order that is no longer a draft keeps its aggregator: the call ends without a request or
    // an error. canChooseAggregator applies the same condition.
    if (current_ && !current_->isDraft()) co_return;
    if (!current_) {
        // The choice waits here until there is an order. It is set before the menu load because
        // loadAggregatorMenu works from aggregatorCode(), which falls back to the pending choice.
        // The order number is dropped, as it was given for the earlier choice.
        pendingAggregator_ = code;
        aggregatorOrderNo_.reset();
        co_await loadAggregatorMenu();
        co_return;
    }
    co_await patch(field("aggregator", textOrNull(code)));
    // the menu follows what the server holds, taken or not
    co_await loadAggregatorMenu();
    // The check against the asked code comes last, so the menu already matches the order if it
    // throws.
    assertAggregator(code);
}

QCoro::Task<void> PosController::setAggregatorOrderNo(QString number) {
    // Blanks around the number are cut, and a number of blanks alone counts as none: " 17 "
    // becomes "17", while "  " becomes nullopt and later a null in the patch.
    const QString trimmed = number.trimmed();
    std::optional<QString> given;
    if (!trimmed.isEmpty()) given = trimmed;
    const auto change = [this, given] { return withBusy(aggregatorNoQueued(given)); };
    return serial(change);
}

QCoro::Task<void> PosController::aggregatorNoQueued(std::optional<QString> number) {
    if (!current_) {
        // Kept at the till while there is no order; a new aggregator choice in that state clears
        // it again.
        aggregatorOrderNo_ = number;
        co_return;
    }
    co_await patch(field("aggregatorOrderNo", textOrNull(number)));
}

// ---- discounts, promo codes, bonuses, loyalty ----

QCoro::Task<void> PosController::addDiscount(std::optional<Money> amount, std::optional<QString> percent,
                                             QString reason, std::optional<Approval> approval) {
    OrderedJsonObject body = discountBody(amount, percent, reason);
    if (approval) body.insert(QStringLiteral("approval"), approval->toJson());
    // The id is a parameter because orderCall supplies it when the step's turn comes. The path is
    // thus built for the order current at that moment, including a draft just made, and not for
    // the one current when the cashier pressed the button.
    const CurrentCall call = [this, body](QString id) {
        return api_->post(orderPath(id) + QStringLiteral("/discounts"), JsonBody(body));
    };
    return onOrder(call, true, "/orders/{id}/discounts");
}

QCoro::Task<QString> PosController::requestDiscountApproval(std::optional<Money> amount, std::optional<QString> percent,
                                                            QString reason) {
    // Needs an order that already exists: currentId throws without one, whereas addDiscount would
    // have a draft made first.
    const QString path = orderPath(currentId()) + QStringLiteral("/discounts/approval-requests");
    co_return co_await fileApproval(path, discountBody(amount, percent, reason));
}

QCoro::Task<void> PosController::confirmDiscounts(std::optional<Approval> approval) {
    // Without an approval the body goes out as an empty object.
    OrderedJsonObject body;
    if (approval) body.insert(QStringLiteral("approval"), approval->toJson());
    const CurrentCall call = [this, body](QString id) {
        return api_->post(orderPath(id) + QStringLiteral("/discounts/confirm"), JsonBody(body));
    };
    // No draft is made here: confirming, removing and bonus calls make sense only for an existing
    // order, and orderCall throws through currentId when there is none.
    return onOrder(call, false, "/orders/{id}/discounts/confirm");
}

QCoro::Task<QString> PosController::requestConfirmDiscounts() {
    const QString path = orderPath(currentId()) + QStringLiteral("/discounts/confirm/approval-requests");
    co_return co_await fileApproval(path, OrderedJsonObject());
}

QCoro::Task<void> PosController::removeDiscount(QString discountId) {
    const CurrentCall call = [this, discountId](QString id) {
        return api_->del(orderPath(id) + QStringLiteral("/discounts/") + pathSegment(discountId));
    };
    return onOrder(call, false, "/orders/{id}/discounts/{discountId}");
}

QCoro::Task<void> PosController::applyPromoCode(QString code) {
    const CurrentCall call = [this, code](QString id) {
        return api_->post(orderPath(id) + QStringLiteral("/promo-codes"), JsonBody(field("code", code)));
    };
    return onOrder(call, true, "/orders/{id}/promo-codes");
}

QCoro::Task<void> PosController::removePromoCode(QString code) {
    const CurrentCall call = [this, code](QString id) {
        // When applied, the code travels in the body; here it is part of the path, so it has to
        // pass through pathSegment.
        return api_->del(orderPath(id) + QStringLiteral("/promo-codes/") + pathSegment(code));
    };
    return onOrder(call, false, "/orders/{id}/promo-codes/{code}");
}

QCoro::Task<void> PosController::spendBonus(Money amount) {
    const CurrentCall call = [this, amount](QString id) {
        return api_->post(orderPath(id) + QStringLiteral("/bonus-spend"), JsonBody(field("amount", amount.toApi())));
    };
    return onOrder(call, false, "/orders/{id}/bonus-spend");
}

QCoro::Task<void> PosController::cancelBonusSpend() {
    const CurrentCall call = [this](QString id) { return api_->del(orderPath(id) + QStringLiteral("/bonus-spend")); };
    return onOrder(call, false, "/orders/{id}/bonus-spend");
}

QCoro::Task<OrderLoyalty> PosController::loyalty() {
    // A plain read: it does not wait its turn in the queue, does not mark the till busy and leaves
    // current_ as it is.
    const QString path = orderPath(currentId()) + QStringLiteral("/loyalty");
    co_return OrderLoyalty::fromJson(json::answerObject(co_await api_->get(path), "/orders/{id}/loyalty"));
}

// ---- getters ----

std::optional<Money> PosController::extraDue() const {
    // There is an extra sum only when a placed order has been paid in part. With 500 paid and 120
    // due the result is 120; with nothing paid and 620 due it is nullopt, because that is the
    // whole bill and not an addition.
    if (!current_ || current_->isDraft() || current_->paid <= Money::zero || current_->due <= Money::zero)
        return std::nullopt;
    return current_->due;
}

bool PosController::zonePicking() const {
    // The stored flag counts only while the current order is a delivery draft with an address. The
    // flag is not cleared when the order stops fitting, so the answer can turn true again without
    // another setZonePicking call.
    return zonePicking_ && current_ && current_->isDraft() && current_->orderType == QLatin1StringView("DELIVERY") &&
           current_->addressText && !current_->addressText->isEmpty();
}

void PosController::setZonePicking(bool picking) {
    // Setting the same value again does not notify, so the listeners are not woken for nothing.
    if (zonePicking_ == picking) return;
    zonePicking_ = picking;
    notify();
}

bool PosController::canChooseAggregator() const {
    return !aggregators_.isEmpty() && linkUp_ && (!current_ || current_->isDraft());
}

}  // namespace tolvu
