// The order at the till: the optimistic cart and its coalescing sync, the one queue of
// operations on the current order, and the explanation of "changed elsewhere" errors.

#include "till/state/order_area.h"

#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"

#include <QJsonArray>

namespace tolvu {

namespace {

OrderedJsonArray linesJson(const QList<CartLine> &lines) {
    OrderedJsonArray items;
    for (const CartLine &line : lines) items.append(line.toJson());
    return items;
}

bool isStale(const ApiException &error) {
    const std::optional<QString> rule = error.rule();
    return error.statusCode() == 409 || error.code() == QLatin1StringView("INVALID_TRANSITION") ||
           rule == QLatin1StringView("ORDER_FROZEN") || rule == QLatin1StringView("ORDER_IN_PRODUCTION");
}

// The same refusal, told in the till's words.
ApiException reworded(const ApiException &error, const QString &message, const Strings &texts) {
    return ApiException(error.statusCode(), error.code(), message, error.details(), error.correlationId(), &texts);
}

}  // namespace

OrderArea::OrderArea(PosCore &core, PaymentsArea &payments, QObject *parent)
    : QObject(parent), core_(core), payments_(payments) {}

// ---- steps ----

QCoro::Task<ApiException> OrderArea::explain(ApiException error) {
    const std::optional<QString> rule = error.rule();
    if (rule == QLatin1StringView("PRODUCT_UNAVAILABLE"))
        if (neighbours_.menuStale) neighbours_.menuStale();
    if (rule == QLatin1StringView("PAYMENT_METHOD_UNAVAILABLE") ||
        rule == QLatin1StringView("PAYMENT_TYPE_NOT_IN_BRANCH"))
        if (neighbours_.settingsStale) neighbours_.settingsStale();
    if (!isStale(error) || !current_) co_return error;

    const Order held = *current_;
    std::optional<Order> fresh;
    try {
        fresh = co_await getOrder(held.id);
    } catch (...) {
        // told below: the cashier has to check the link and try again
    }
    const Strings &texts = core_.strings();
    if (!fresh) co_return reworded(error, texts.staleNoFresh(held.title(texts)), texts);
    absorb(*fresh);
    QString message;
    if (!current_) {
        core_.setNotice(std::nullopt);
        message = texts.cantChangeHere(leftText(*fresh, texts));
    } else {
        message = texts.changedElsewhere(fresh->title(texts));
    }
    notify();
    co_return reworded(error, message, texts);
}

QCoro::Task<QJsonValue> OrderArea::withinHours(OutsideHoursCall call) {
    std::optional<ApiException> closed;
    try {
        co_return co_await call(std::nullopt);
    } catch (const ApiException &error) {
        const bool overridable = error.rule() == QLatin1StringView("RESTAURANT_CLOSED") &&
                                 error.details().value(QLatin1StringView("canOverride")).toBool();
        if (!overridable || !askOutsideHoursReason) throw;
        closed.emplace(error);
    }
    // a copy: the screen may drop its hook while the question is open
    const auto ask = askOutsideHoursReason;
    const std::optional<QString> reason = co_await ask(closed->message());
    if (!reason) throw *closed;
    co_return co_await call(reason);
}

bool OrderArea::takeCurrent(const QJsonValue &answer, quint64 generation, const char *what) {
    Order order = Order::fromJson(json::answerObject(answer, what));
    if (generation != orderGeneration_) return false;
    current_ = std::move(order);
    return true;
}

QCoro::Task<void> OrderArea::ensureOrder(std::optional<QList<CartLine>> lines) {
    if (current_) co_return;
    const QString restaurantId = core_.openBranchId();
    const quint64 generation = orderGeneration_;
    const OrderedJsonObject base = OrderedJsonObject()
                                       .insert(QStringLiteral("restaurantId"), restaurantId)
                                       .insert(QStringLiteral("source"), QStringLiteral("POS"))
                                       .insert(QStringLiteral("orderType"), orderType_)
                                       .insert(QStringLiteral("items"), linesJson(lines.value_or(cart_)));
    const OutsideHoursCall create = [this, base](std::optional<QString> reason) {
        OrderedJsonObject body = base;
        if (reason) body.insert(QStringLiteral("outsideHoursReason"), *reason);
        return core_.api().post(QStringLiteral("/orders"), JsonBody(body));
    };
    const QJsonValue answer = co_await withinHours(create);
    if (!takeCurrent(answer, generation, "/orders")) co_return;

    if (!pendingAggregator_) co_return;
    const QString code = *pendingAggregator_;
    OrderedJsonObject fields;
    fields.insert(QStringLiteral("aggregator"), code);
    if (aggregatorOrderNo_) fields.insert(QStringLiteral("aggregatorOrderNo"), *aggregatorOrderNo_);
    co_await patch(fields);
    pendingAggregator_.reset();
    aggregatorOrderNo_.reset();
    assertAggregator(code);
}

QCoro::Task<void> OrderArea::patch(OrderedJsonObject fields) {
    if (!current_) throw StateError(core_.strings().noCurrentOrder());
    const quint64 generation = orderGeneration_;
    const QString path = PosCore::orderPath(current_->id);
    const int version = int(current_->version);
    const OutsideHoursCall change = [this, path, fields, version](std::optional<QString> reason) {
        OrderedJsonObject body = fields;
        if (reason) body.insert(QStringLiteral("outsideHoursReason"), *reason);
        return core_.api().patch(path, JsonBody(body), version);
    };
    const QJsonValue answer = co_await withinHours(change);
    takeCurrent(answer, generation, "/orders/{id}");
}

void OrderArea::assertAggregator(const std::optional<QString> &code) const {
    std::optional<QString> held;
    if (current_ && current_->aggregatorOrder) held = current_->aggregatorOrder->aggregator;
    if (held == code) return;
    const Strings &texts = core_.strings();
    throw ApiException(503, QStringLiteral("SERVICE_UNAVAILABLE"), texts.aggregatorNeedsCore(), QJsonObject(),
                       std::nullopt, &texts);
}

void OrderArea::assertDeliveryDetails(const Order &order) const {
    if (order.orderType != QLatin1StringView("DELIVERY")) return;
    const auto given = [](const std::optional<QString> &text) { return text && !text->trimmed().isEmpty(); };
    if (given(order.customerPhone) && given(order.addressText)) return;
    throw UserTextError(core_.strings().deliveryNeedsDetails());
}

QCoro::Task<void> OrderArea::syncItems(std::optional<QList<CartLine>> lines) {
    if (!current_) {
        co_await ensureOrder(std::move(lines));
        co_return;
    }
    const quint64 generation = orderGeneration_;
    const QString path = PosCore::orderPath(current_->id) + QStringLiteral("/items");
    const int version = int(current_->version);
    const OrderedJsonObject body =
        OrderedJsonObject().insert(QStringLiteral("items"), linesJson(lines.value_or(cart_)));
    const QJsonValue answer = co_await core_.api().put(path, JsonBody(body), version);
    // the cart stays as the cashier made it; only the server's copy is replaced
    takeCurrent(answer, generation, "/orders/{id}/items");
}

QCoro::Task<void> OrderArea::quote() {
    if (!current_ || !current_->isDraft() || current_->items.isEmpty() || current_->training) {
        ertAt_.reset();
        co_return;
    }
    const quint64 generation = orderGeneration_;
    const QString id = current_->id;
    std::optional<QDateTime> at;
    try {
        const QJsonObject answer =
            json::answerObject(co_await core_.api().get(PosCore::orderPath(id) + QStringLiteral("/ert")), "/ert");
        at = json::instant(answer, "ertAt").toLocalTime();
    } catch (...) {
        // no estimate is shown rather than a wrong one
    }
    if (generation != orderGeneration_ || !current_ || current_->id != id) co_return;
    ertAt_ = at;
}

// ---- the optimistic cart ----

QCoro::Task<void> OrderArea::mutate(std::function<void(QList<CartLine> &)> change) {
    // while nothing is pending the cart is what the server holds: the rollback target
    if (!syncedCart_) syncedCart_ = cart_;
    change(cart_);
    syncAgain_ = true;
    notify();
    if (pendingSync_) return pendingSync_->wait();
    // in place before the loop starts: it may end before this returns
    const Completion<void> loop;
    pendingSync_ = loop;
    const auto run = [this] { return syncLoop(); };
    loop.follow(serial(run));
    return loop.wait();
}

QCoro::Task<void> OrderArea::syncLoop() {
    // the tap returns to the screen first; taps of the same moment travel together
    co_await NextTurn{this};
    syncing_ = true;
    notify();
    std::exception_ptr failure;
    quint64 generation = orderGeneration_;
    for (;;) {
        try {
            while (syncAgain_) {
                syncAgain_ = false;
                generation = orderGeneration_;
                const QList<CartLine> sent = cart_;
                co_await syncItems(sent);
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
        cart_ = syncedCart_.value_or(QList<CartLine>());
        syncAgain_ = false;
    }
    syncedCart_.reset();
    syncing_ = false;
    pendingSync_.reset();
    notify();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> OrderArea::addLine(CartLine line) {
    if (!current_ && cart_.isEmpty()) payments_.changeGiven();
    if (current_ && !current_->isDraft()) {
        const auto add = [this, line] { return core_.withBusy(addToPlaced(line)); };
        return serial(add);
    }
    return mutate([line](QList<CartLine> &cart) { cart.append(line); });
}

QCoro::Task<void> OrderArea::addToPlaced(CartLine line) {
    if (current_ && !current_->isDraft()) {
        const quint64 generation = orderGeneration_;
        const QString path = PosCore::orderPath(current_->id) + QStringLiteral("/items");
        const int version = int(current_->version);
        const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("items"), linesJson({line}));
        QJsonValue answer;
        std::optional<ApiException> late;
        try {
            answer = co_await core_.api().post(path, JsonBody(body), version);
        } catch (const ApiException &error) {
            if (error.rule() != QLatin1StringView("PREORDER_NOT_ACHIEVABLE")) throw;
            late.emplace(error);
        }
        if (late) {
            const Strings &texts = core_.strings();
            throw reworded(*late, texts.preorderNotAchievable(), texts);
        }
        if (takeCurrent(answer, generation, "/orders/{id}/items")) {
            cart_.append(line);
            notify();
        }
        co_return;
    }
    // the order became a draft again, or has gone, while this waited its turn
    const quint64 generation = orderGeneration_;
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
    if (failure && generation == orderGeneration_ && index < cart_.size()) cart_.removeAt(index);
    notify();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> OrderArea::removeLine(int index) {
    if (index < 0 || index >= cart_.size()) throw StateError(QStringLiteral("no cart line %1").arg(index));
    const auto change = [index](QList<CartLine> &cart) { cart.removeAt(index); };
    co_await mutate(change);
}

QCoro::Task<void> OrderArea::restoreLine(int index, CartLine line) {
    const auto change = [index, line](QList<CartLine> &cart) {
        cart.insert(std::clamp<qsizetype>(index, 0, cart.size()), line);
    };
    co_await mutate(change);
}

QCoro::Task<void> OrderArea::changeQuantity(int index, int delta) {
    if (index < 0 || index >= cart_.size()) throw StateError(QStringLiteral("no cart line %1").arg(index));
    const auto change = [index, delta](QList<CartLine> &cart) {
        CartLine &line = cart[index];
        line.quantity = std::clamp<qint64>(line.quantity + delta, 1, 999);
    };
    co_await mutate(change);
}

// ---- re-reading, accepting, sending ----

QCoro::Task<Order> OrderArea::getOrder(QString id) {
    co_return Order::fromJson(json::answerObject(co_await core_.api().get(PosCore::orderPath(id)), "/orders/{id}"));
}

void OrderArea::absorb(const Order &order) {
    if (!current_ || order.id != current_->id || order.version < current_->version) return;
    if (order.onCheckout()) {
        current_ = order;
        return;
    }
    resetOrder();
    core_.setNotice(leftText(order, core_.strings()));
}

QCoro::Task<void> OrderArea::syncCurrent(bool draftsToo) {
    const auto reread = [this, draftsToo] { return rereadCurrent(draftsToo); };
    return serial(reread);
}

QCoro::Task<void> OrderArea::rereadCurrent(bool draftsToo) {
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

QCoro::Task<Order> OrderArea::refreshCurrent() {
    if (!current_) throw StateError(core_.strings().noCurrentOrder());
    const Order fresh = co_await getOrder(current_->id);
    absorb(fresh);
    notify();
    co_return fresh;
}

QCoro::Task<Order> OrderArea::acceptCurrent() {
    const auto accept = [this] { return core_.withBusy(acceptQueued()); };
    return serial(accept);
}

QCoro::Task<Order> OrderArea::acceptQueued() {
    if (!current_ || cart_.isEmpty()) {
        const Strings &texts = core_.strings();
        throw ApiException(422, QStringLiteral("BUSINESS_RULE_VIOLATED"), texts.addItems(), QJsonObject(), std::nullopt,
                           &texts);
    }
    assertDeliveryDetails(*current_);
    if (!current_->isDraft()) co_return Order(*current_);
    const quint64 generation = orderGeneration_;
    std::optional<ApiException> repriced;
    try {
        const QJsonValue answer =
            co_await core_.api().post(PosCore::orderPath(current_->id) + QStringLiteral("/accept"));
        Order accepted = Order::fromJson(json::answerObject(answer, "/accept"));
        if (generation == orderGeneration_) current_ = accepted;
        // what the kitchen would get is the accepted copy: it must still carry them
        assertDeliveryDetails(accepted);
        co_return accepted;
    } catch (const ApiException &error) {
        if (error.rule() != QLatin1StringView("PRICE_CHANGED")) throw;
        repriced.emplace(error);
    }
    // the same cart once more: the server prices it anew and the order takes the new total
    co_await syncItems();
    if (!current_) throw *repriced;
    const Strings &texts = core_.strings();
    throw reworded(*repriced, texts.pricesChanged(current_->total.format()), texts);
}

QCoro::Task<Order> OrderArea::sendCurrent() {
    const Order accepted = co_await acceptCurrent();
    if (!neighbours_.sendToProduction) throw StateError(QStringLiteral("no kitchen send"));
    const Order sent = co_await onCurrent(neighbours_.sendToProduction(accepted.id));
    // the send's own notice (when the kitchen ticket prints) stays for the cashier
    if (neighbours_.newOrder) neighbours_.newOrder();
    co_return sent;
}

// ---- forgetting the order ----

void OrderArea::resetOrder() {
    ++orderGeneration_;
    cart_.clear();
    current_.reset();
    ertAt_.reset();
    orderType_ = lastOrderType_;
    syncedCart_.reset();
    syncAgain_ = false;
    pendingAggregator_.reset();
    aggregatorOrderNo_.reset();
    if (neighbours_.orderReset) neighbours_.orderReset();
}

void OrderArea::takeResumed(const Order &order, QList<CartLine> lines) {
    cart_ = std::move(lines);
    current_ = order;
    orderType_ = order.orderType;
    ertAt_.reset();
    syncedCart_.reset();
    syncAgain_ = false;
}

QCoro::Task<void> OrderArea::loadAggregatorMenu() {
    if (neighbours_.loadAggregatorMenu) co_await neighbours_.loadAggregatorMenu();
}

QString OrderArea::leftText(const Order &order, const Strings &texts) {
    const QString title = order.title(texts);
    if (order.status == QLatin1StringView("CANCELLED")) return texts.orderCancelledLeft(title);
    return texts.orderLeft(title, order.statusLabel(texts).toLower(), order.training);
}

}  // namespace tolvu
