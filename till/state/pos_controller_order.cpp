// The order at the till: the optimistic cart and its coalescing sync, the one queue of
// operations on the current order, and the explanation of "changed elsewhere" errors.

#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"

#include <QJsonArray>

namespace tolvu {

namespace {

// Sends the cashier's changes to the server and takes its answers back as the current order. A
// cart change shows at once, then one sync loop sends the whole cart, asks for the ready time and,
// on failure, puts back the last cart the server took. orderGeneration_ ties the steps together:
// resetOrder raises it, and an answer asked for under an older value is not taken as current.
// Accepting, sending and adding to a placed order wait for the server before the till shows them.
// Re-read orders pass through absorb, which either updates the order or lets it go.
OrderedJsonArray linesJson(const QList<CartLine> &lines) {
    OrderedJsonArray items;
    for (const CartLine &line : lines) items.append(line.toJson());
    return items;
}

// These refusals suggest that the till's copy is behind the server's, and explain re-reads the
// order for them. An error without a rule simply fails the rule comparisons.
bool isStale(const ApiException &error) {
    const std::optional<QString> rule = error.rule();
    return error.statusCode() == 409 || error.code() == QLatin1StringView("INVALID_TRANSITION") ||
           rule == QLatin1StringView("ORDER_FROZEN") || rule == QLatin1StringView("ORDER_IN_PRODUCTION");
}

// The same refusal, told in the till's words.
ApiException reworded(const ApiException &error, const QString &message, const Strings &texts) {
    // Code and details are carried over so that callers can still recognise the case; only the
    // text differs.
    return ApiException(error.statusCode(), error.code(), message, error.details(), error.correlationId(), &texts);
}

}  // namespace

// ---- steps ----

QCoro::Task<ApiException> PosController::explain(ApiException error) {
    const std::optional<QString> rule = error.rule();
    // The refusal shows that the till's menu is out of date. The refresh runs in the background
    // and does not delay the message.
    if (rule == QLatin1StringView("PRODUCT_UNAVAILABLE")) fireAndForget(refreshMenu());
    if (rule == QLatin1StringView("PAYMENT_METHOD_UNAVAILABLE") ||
        rule == QLatin1StringView("PAYMENT_TYPE_NOT_IN_BRANCH"))
        fireAndForget(refreshSettings());
    if (!isStale(error) || !current_) co_return error;

    // A copy, since current_ may change or be cleared during the read and the title is still
    // needed afterwards.
    const Order held = *current_;
    std::optional<Order> fresh;
    try {
        fresh = co_await getOrder(held.id);
    } catch (...) {
        // told below: the cashier has to check the link and try again
    }
    const Strings &texts = strings();
    if (!fresh) co_return reworded(error, texts.staleNoFresh(held.title(texts)), texts);
    absorb(*fresh);
    QString message;
    if (!current_) {
        // absorb has just set a notice that the order left; the error says the same, so the
        // cashier is told once.
        notice_.reset();
        message = texts.cantChangeHere(leftText(*fresh, texts));
    } else {
        message = texts.changedElsewhere(fresh->title(texts));
    }
    notify();
    co_return reworded(error, message, texts);
}

// Makes the call without a reason first. If the server answers RESTAURANT_CLOSED with canOverride
// true and the screen has set a hook, it asks the cashier and calls once more with the reason. A
// second refusal goes straight to the caller.
QCoro::Task<QJsonValue> PosController::withinHours(OutsideHoursCall call) {
    std::optional<ApiException> closed;
    try {
        co_return co_await call(std::nullopt);
    } catch (const ApiException &error) {
        const bool overridable = error.rule() == QLatin1StringView("RESTAURANT_CLOSED") &&
                                 error.details().value(QLatin1StringView("canOverride")).toBool();
        if (!overridable || !askOutsideHoursReason) throw;
        // Kept for later because C++ does not allow co_await inside a catch block, and the
        // question has to be awaited.
        closed.emplace(error);
    }
    // a copy: the screen may drop its hook while the question is open
    const auto ask = askOutsideHoursReason;
    const std::optional<QString> reason = co_await ask(closed->message());
    // No reason means the cashier declined, so the first refusal stands. An empty text still
    // counts as a reason.
    if (!reason) throw *closed;
    co_return co_await call(reason);
}

// Callers read the generation before they send. If it was 7 then and a reset has made it 8, the
// answer is dropped and false comes back. The answer is parsed first, so a malformed one throws
// even when it would have been dropped.
bool PosController::takeCurrent(const QJsonValue &answer, quint64 generation, const char *what) {
    Order order = Order::fromJson(json::answerObject(answer, what));
    if (generation != orderGeneration_) return false;
    current_ = std::move(order);
    return true;
}

QCoro::Task<void> PosController::ensureOrder(std::optional<QList<CartLine>> lines) {
    if (current_) co_return;
    const QString restaurantId = openBranchId();
    const quint64 generation = orderGeneration_;
    const OrderedJsonObject base = OrderedJsonObject()
                                       .insert(QStringLiteral("restaurantId"), restaurantId)
                                       .insert(QStringLiteral("source"), QStringLiteral("POS"))
                                       .insert(QStringLiteral("orderType"), orderType_)
                                       .insert(QStringLiteral("items"), linesJson(lines.value_or(cart_)));
    // withinHours may call this twice. Each call starts from a fresh copy of base, so the reason
    // appears only in the second body.
    const OutsideHoursCall create = [this, base](std::optional<QString> reason) {
        OrderedJsonObject body = base;
        if (reason) body.insert(QStringLiteral("outsideHoursReason"), *reason);
        return api_->post(QStringLiteral("/orders"), JsonBody(body));
    };
    const QJsonValue answer = co_await withinHours(create);
    // The order was reset while the answer travelled, so the aggregator fields below must not be
    // applied to whatever is current now.
    if (!takeCurrent(answer, generation, "/orders")) co_return;

    if (!pendingAggregator_) co_return;
    // Copied because the pending value is cleared before the final check needs it.
    const QString code = *pendingAggregator_;
    OrderedJsonObject fields;
    fields.insert(QStringLiteral("aggregator"), code);
    if (aggregatorOrderNo_) fields.insert(QStringLiteral("aggregatorOrderNo"), *aggregatorOrderNo_);
    co_await patch(fields);
    // Cleared after the patch has gone through; if it throws, both values stay.
    pendingAggregator_.reset();
    aggregatorOrderNo_.reset();
    assertAggregator(code);
}

// Needs a current order and throws without one. Path, version and generation are read together
// before the wait, so they describe the same order even if the till moves on.
QCoro::Task<void> PosController::patch(OrderedJsonObject fields) {
    if (!current_) throw StateError(strings().noCurrentOrder());
    const quint64 generation = orderGeneration_;
    const QString path = orderPath(current_->id);
    const int version = int(current_->version);
    const OutsideHoursCall change = [this, path, fields, version](std::optional<QString> reason) {
        OrderedJsonObject body = fields;
        if (reason) body.insert(QStringLiteral("outsideHoursReason"), *reason);
        return api_->patch(path, JsonBody(body), version);
    };
    const QJsonValue answer = co_await withinHours(change);
    takeCurrent(answer, generation, "/orders/{id}");
}

// Checks that the server really kept the aggregator. An order without one passes when code is
// empty too; any difference throws, so the cashier does not carry on with an order that lost its
// aggregator.
void PosController::assertAggregator(const std::optional<QString> &code) const {
    std::optional<QString> held;
    if (current_ && current_->aggregatorOrder) held = current_->aggregatorOrder->aggregator;
    if (held == code) return;
    const Strings &texts = strings();
    throw ApiException(503, QStringLiteral("SERVICE_UNAVAILABLE"), texts.aggregatorNeedsCore(), QJsonObject(),
                       std::nullopt, &texts);
}

// Sends the full list, not the difference, so sending the same cart again is harmless;
// acceptQueued relies on that. Without an order it creates one holding these lines.
QCoro::Task<void> PosController::syncItems(std::optional<QList<CartLine>> lines) {
    if (!current_) {
        co_await ensureOrder(std::move(lines));
        co_return;
    }
    const quint64 generation = orderGeneration_;
    const QString path = orderPath(current_->id) + QStringLiteral("/items");
    const int version = int(current_->version);
    const OrderedJsonObject body =
        OrderedJsonObject().insert(QStringLiteral("items"), linesJson(lines.value_or(cart_)));
    const QJsonValue answer = co_await api_->put(path, JsonBody(body), version);
    // the cart stays as the cashier made it; only the server's copy is replaced
    takeCurrent(answer, generation, "/orders/{id}/items");
}

// Clears the estimate for anything that is not a real draft with items. A failed read also clears
// it and does not throw, so a missing estimate does not roll back the cart.
QCoro::Task<void> PosController::quote() {
    if (!current_ || !current_->isDraft() || current_->items.isEmpty() || current_->training) {
        ertAt_.reset();
        co_return;
    }
    const quint64 generation = orderGeneration_;
    const QString id = current_->id;
    std::optional<QDateTime> at;
    try {
        const QJsonObject answer =
            json::answerObject(co_await api_->get(orderPath(id) + QStringLiteral("/ert")), "/ert");
        at = json::instant(answer, "ertAt").toLocalTime();
    } catch (...) {
        // no estimate is shown rather than a wrong one
    }
    // resumeQueued replaces current_ without raising the generation, so the id is compared as
    // well.
    if (generation != orderGeneration_ || !current_ || current_->id != id) co_return;
    ertAt_ = at;
}

// ---- the optimistic cart ----

QCoro::Task<void> PosController::mutate(std::function<void(QList<CartLine> &)> change) {
    // while nothing is pending the cart is what the server holds: the rollback target
    if (!syncedCart_) syncedCart_ = cart_;
    // Applied before any request. With cart [A] and a tap on B, syncedCart_ holds [A] and cart_
    // becomes [A, B]; if the server refuses, the cart returns to [A].
    change(cart_);
    syncAgain_ = true;
    notify();
    // A loop is already queued or running and will see syncAgain_. This caller waits for the same
    // completion and gets the same error if it fails.
    if (pendingSync_) return pendingSync_->wait();
    // in place before the loop starts: it may end before this returns
    const Completion<void> loop;
    pendingSync_ = loop;
    const auto run = [this] { return syncLoop(); };
    // serial gets a function and not a task, because a QCoro task starts running as soon as it is
    // created and would not wait its turn.
    loop.follow(serial(run));
    return loop.wait();
}

QCoro::Task<void> PosController::syncLoop() {
    // the tap returns to the screen first; taps of the same moment travel together
    co_await NextTurn{this};
    syncing_ = true;
    notify();
    std::exception_ptr failure;
    quint64 generation = orderGeneration_;
    for (;;) {
        try {
            while (syncAgain_) {
                // Cleared before sending, so a tap during the wait sets it again. Two taps before
                // the loop starts make one request; a third during that request makes a second.
                syncAgain_ = false;
                generation = orderGeneration_;
                // cart_ can change during the wait, and the rollback target has to be exactly what
                // the server received.
                const QList<CartLine> sent = cart_;
                co_await syncItems(sent);
                // After a reset, syncedCart_ belongs to the next order and must not take the old
                // order's lines.
                if (generation == orderGeneration_) syncedCart_ = sent;
            }
            generation = orderGeneration_;
            co_await quote();
        } catch (...) {
            failure = std::current_exception();
        }
        // a pass for an order the till has let go of fails for nobody; the new order's
        // changes still go out
        if (failure && generation != orderGeneration_) failure = nullptr;
        // a change made during the quote is sent too, never left behind
        if (failure || !syncAgain_) break;
    }
    if (failure) {
        // Goes back to the last cart that got through. If [A, B] was stored and [A, B, C] is
        // refused, the cart becomes [A, B]. Changes tapped during the failed request go with it.
        cart_ = syncedCart_.value_or(QList<CartLine>());
        syncAgain_ = false;
    }
    syncedCart_.reset();
    syncing_ = false;
    // Reset before notify, so a change made in response starts a new loop and does not join one
    // that has ended.
    pendingSync_.reset();
    notify();
    // Thrown last, when the cart and flags are already in order for whoever handles it.
    if (failure) std::rethrow_exception(failure);
}

// Lines for a draft, or for no order yet, go through the optimistic cart. A placed order gets them
// through the queue instead and shows them after the server agrees.
QCoro::Task<void> PosController::addLine(CartLine line) {
    if (!current_ && cart_.isEmpty()) changeGiven();
    if (current_ && !current_->isDraft()) {
        const auto add = [this, line] { return withBusy(addToPlaced(line)); };
        return serial(add);
    }
    return mutate([line](QList<CartLine> &cart) { cart.append(line); });
}

// Looks at the order again because it may have changed since the tap. For a placed order it posts
// just the new line, unlike syncItems, which puts the whole list.
QCoro::Task<void> PosController::addToPlaced(CartLine line) {
    if (current_ && !current_->isDraft()) {
        const quint64 generation = orderGeneration_;
        const QString path = orderPath(current_->id) + QStringLiteral("/items");
        const int version = int(current_->version);
        const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("items"), linesJson({line}));
        QJsonValue answer;
        std::optional<ApiException> late;
        try {
            answer = co_await api_->post(path, JsonBody(body), version);
        } catch (const ApiException &error) {
            if (error.rule() != QLatin1StringView("PREORDER_NOT_ACHIEVABLE")) throw;
            late.emplace(error);
        }
        if (late) {
            const Strings &texts = strings();
            throw reworded(*late, texts.preorderNotAchievable(), texts);
        }
        // If the till has moved to another order, the line must not land in that order's cart.
        if (takeCurrent(answer, generation, "/orders/{id}/items")) {
            cart_.append(line);
            notify();
        }
        co_return;
    }
    // the order became a draft again, or has gone, while this waited its turn
    const quint64 generation = orderGeneration_;
    // Remembers where the new line goes so that a failure can take out this line alone. In a cart
    // of two lines it is index 2.
    const qsizetype index = cart_.size();
    cart_.append(line);
    notify();
    std::exception_ptr failure;
    try {
        co_await syncItems();
        co_await quote();
    } catch (...) {
        failure = std::current_exception();
    }
    // Leaves the cart alone after a reset, since the same index would then point into a different
    // order.
    if (failure && generation == orderGeneration_ && index < cart_.size()) cart_.removeAt(index);
    notify();
    if (failure) std::rethrow_exception(failure);
}

// The index is checked against the cart as it is now. mutate applies the change with no wait in
// between, so it still fits.
QCoro::Task<void> PosController::removeLine(int index) {
    if (index < 0 || index >= cart_.size()) throw StateError(QStringLiteral("no cart line %1").arg(index));
    const auto change = [index](QList<CartLine> &cart) { cart.removeAt(index); };
    co_await mutate(change);
}

QCoro::Task<void> PosController::restoreLine(int index, CartLine line) {
    const auto change = [index, line](QList<CartLine> &cart) {
        // The cart may have become shorter since, so the index is clamped and not refused: index 5
        // in a cart of three lines inserts at the end.
        cart.insert(std::clamp<qsizetype>(index, 0, cart.size()), line);
    };
    co_await mutate(change);
}

QCoro::Task<void> PosController::changeQuantity(int index, int delta) {
    if (index < 0 || index >= cart_.size()) throw StateError(QStringLiteral("no cart line %1").arg(index));
    const auto change = [index, delta](QList<CartLine> &cart) {
        CartLine &line = cart[index];
        // Quantity 1 with delta -1 stays 1, and 998 with +5 becomes 999. This does not remove a
        // line; removeLine does.
        line.quantity = std::clamp<qint64>(line.quantity + delta, 1, 999);
    };
    co_await mutate(change);
}

void PosController::changeGiven() {
    if (!lastChange_) return;
    lastChange_.reset();
    lastChangeLabel_.reset();
    notify();
}

// ---- re-reading, accepting, sending ----

QCoro::Task<Order> PosController::getOrder(QString id) {
    co_return Order::fromJson(json::answerObject(co_await api_->get(orderPath(id)), "/orders/{id}"));
}

void PosController::absorb(const Order &order) {
    // Another order, or version 6 when 7 is held, is ignored. The same version is accepted.
    if (!current_ || order.id != current_->id || order.version < current_->version) return;
    if (order.onCheckout()) {
        current_ = order;
        return;
    }
    // Clears current_, so order must not be a reference to it. The notice is set after the reset
    // and survives it.
    resetOrder();
    notice_ = leftText(order, strings());
}

QCoro::Task<void> PosController::syncCurrent(bool draftsToo) {
    const auto reread = [this, draftsToo] { return rereadCurrent(draftsToo); };
    return serial(reread);
}

QCoro::Task<void> PosController::rereadCurrent(bool draftsToo) {
    // Drafts are skipped unless asked for.
    if (!current_ || (current_->isDraft() && !draftsToo)) co_return;
    const QString id = current_->id;
    try {
        const Order fresh = co_await getOrder(id);
        if (!current_ || current_->id != id) co_return;
        absorb(fresh);
        notify();
    } catch (...) {
        // the next tick tries again
    }
}

// Runs outside the queue and lets errors through, unlike rereadCurrent. The fresh order is
// returned even if absorb has just let it go.
QCoro::Task<Order> PosController::refreshCurrent() {
    if (!current_) throw StateError(strings().noCurrentOrder());
    const Order fresh = co_await getOrder(current_->id);
    absorb(fresh);
    notify();
    co_return fresh;
}

QCoro::Task<Order> PosController::acceptCurrent() {
    const auto accept = [this] { return withBusy(acceptQueued()); };
    return serial(accept);
}

QCoro::Task<Order> PosController::acceptQueued() {
    if (!current_ || cart_.isEmpty()) {
        const Strings &texts = strings();
        throw ApiException(422, QStringLiteral("BUSINESS_RULE_VIOLATED"), texts.addItems(), QJsonObject(), std::nullopt,
                           &texts);
    }
    // An order accepted earlier is returned as it is, so sending again after a failed send does
    // not accept it twice.
    if (!current_->isDraft()) co_return Order(*current_);
    const quint64 generation = orderGeneration_;
    std::optional<ApiException> repriced;
    try {
        const QJsonValue answer = co_await api_->post(orderPath(current_->id) + QStringLiteral("/accept"));
        Order accepted = Order::fromJson(json::answerObject(answer, "/accept"));
        // If the till has moved on, the accepted order still goes to the caller but does not
        // become current.
        if (generation == orderGeneration_) current_ = accepted;
        co_return accepted;
    } catch (const ApiException &error) {
        if (error.rule() != QLatin1StringView("PRICE_CHANGED")) throw;
        repriced.emplace(error);
    }
    // the same cart once more: the server prices it anew and the order takes the new total
    co_await syncItems();
    // Without an order there is no new total to show, so the first refusal is passed on.
    if (!current_) throw *repriced;
    const Strings &texts = strings();
    // Throws even though the repricing worked: the order is still unaccepted, and the cashier has
    // to see the new total and accept again.
    throw reworded(*repriced, texts.pricesChanged(current_->total.format()), texts);
}

QCoro::Task<Order> PosController::sendCurrent() {
    const Order accepted = co_await acceptCurrent();
    // If this or the accept throws, newOrder is not reached and the order stays on screen.
    const Order sent = co_await onCurrent(placed_->sendToProduction(accepted.id));
    // the send's own notice (when the kitchen ticket prints) stays for the cashier
    newOrder();
    co_return sent;
}

// ---- forgetting the order ----

void PosController::resetOrder() {
    // Makes answers still on their way count as old for takeCurrent and the sync loop. The reset
    // is local; discarding the draft at the server is left to the caller.
    ++orderGeneration_;
    cart_.clear();
    current_.reset();
    clearGuestNotes();
    ertAt_.reset();
    orderType_ = lastOrderType_;
    // With no rollback target left, the old cart cannot come back into the new order.
    syncedCart_.reset();
    syncAgain_ = false;
    pendingAggregator_.reset();
    aggregatorOrderNo_.reset();
    aggregatorMenu_.reset();
}

// A cancelled order has its own wording; other orders are described by their status label in lower
// case.
QString PosController::leftText(const Order &order, const Strings &texts) {
    const QString title = order.title(texts);
    if (order.status == QLatin1StringView("CANCELLED")) return texts.orderCancelledLeft(title);
    return texts.orderLeft(title, order.statusLabel(texts).toLower(), order.training);
}

}  // namespace tolvu
