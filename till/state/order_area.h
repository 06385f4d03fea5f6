#pragma once
// OrderArea: the order at the till. The optimistic cart and its coalescing sync, the one queue of
// operations on the current order, the explanation of "changed elsewhere" errors (order_area.cpp),
// and what the cashier sets beside the lines: comment, guest, timing, type, aggregator, delivery,
// discounts, promo codes, bonuses (order_attributes.cpp). `PosController` builds it on PosCore and
// the payments, and fills in what it needs of the areas built on it (`Neighbours`).

#include "till/core/async.h"
#include "till/core/ordered_json.h"
#include "till/models/approval.h"
#include "till/models/cart_line.h"
#include "till/models/delivery_details.h"
#include "till/models/order.h"
#include "till/models/order_loyalty.h"
#include "till/state/payments_area.h"
#include "till/state/pos_core.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvu {

class Strings;

class OrderArea : public QObject {
    Q_OBJECT
public:
    // A new order hides the change of the last payment.
    OrderArea(PosCore &core, PaymentsArea &payments, QObject *parent = nullptr);

    // What the order asks of the areas built on it; any of them may be left empty.
    struct Neighbours {
        // the catalogue: the aggregator's menu follows the order's aggregator
        std::function<QCoro::Task<void>()> loadAggregatorMenu;
        std::function<bool()> hasAggregators;
        std::function<void()> menuStale;
        std::function<void()> settingsStale;
        // placed orders: the kitchen send of an accepted order
        std::function<QCoro::Task<Order>(QString orderId)> sendToProduction;
        // drafts: the next order after a send
        std::function<void()> newOrder;
        // the order has been let go of: what was kept for it goes too
        std::function<void()> orderReset;
    };
    void setNeighbours(Neighbours neighbours) { neighbours_ = std::move(neighbours); }

    // The lines at the till, in the order shown: the till's own truth of them.
    const QList<CartLine> &cart() const { return cart_; }
    // The server's copy of the order at the till.
    const std::optional<Order> &current() const { return current_; }
    std::optional<QDateTime> ertAt() const { return ertAt_; }
    bool syncing() const { return syncing_; }
    QString orderType() const { return orderType_; }
    QString lastOrderType() const { return lastOrderType_; }
    std::optional<QString> pendingAggregator() const { return pendingAggregator_; }
    std::optional<QString> aggregatorOrderNo() const { return aggregatorOrderNo_; }

    // Set by the order screen: given the server's message, asks the cashier why the order is
    // taken outside opening hours; nothing when the cashier cancels or the screen is gone.
    std::function<QCoro::Task<std::optional<QString>>(QString message)> askOutsideHoursReason;

    // Cart changes show at once; on a draft they end when the server holds the cart.
    QCoro::Task<void> addLine(CartLine line);
    QCoro::Task<void> removeLine(int index);
    QCoro::Task<void> restoreLine(int index, CartLine line);
    QCoro::Task<void> changeQuantity(int index, int delta);
    // Never fails.
    QCoro::Task<void> syncCurrent(bool draftsToo = false);
    QCoro::Task<Order> refreshCurrent();
    QCoro::Task<Order> getOrder(QString id);
    QCoro::Task<Order> acceptCurrent();
    QCoro::Task<Order> sendCurrent();
    // The notice for an order that has left the till.
    static QString leftText(const Order &order, const Strings &texts);

    // Each attribute change waits its turn behind the cart's sync; most create the draft first.
    QCoro::Task<void> setComment(QString comment);
    QCoro::Task<void> setGuestPhone(QString phone);
    // Nothing: as soon as possible. Gives the order as it stands after the ready-time quote.
    QCoro::Task<Order> setTiming(std::optional<QDateTime> promisedAt);
    // "PREPAID" or "ON_RECEIPT"; without an order at the till nothing happens.
    QCoro::Task<void> setPaymentTiming(QString timing);
    // The type goes back to what it was when the server refuses it.
    QCoro::Task<void> setOrderType(QString type);
    // A placed order keeps its aggregator: nothing happens.
    QCoro::Task<void> setOrderAggregator(std::optional<QString> code);
    // Blank clears the number.
    QCoro::Task<void> setAggregatorOrderNo(QString number);
    QCoro::Task<void> setDelivery(DeliveryDetails details);
    QCoro::Task<void> setDeliveryZone(std::optional<QString> zoneId, std::optional<QString> reason = std::nullopt);
    // changeFrom: what the guest pays cash with; sent only with "CASH".
    QCoro::Task<void> setGuestPayment(QString method, std::optional<QString> changeFrom);
    QCoro::Task<void> setDeliveryFeeManual(std::optional<Money> fee, QString reason);

    // approval: what the approval dialog gives, sent as it is.
    QCoro::Task<void> addDiscount(std::optional<Money> amount, std::optional<QString> percent, QString reason,
                                  std::optional<Approval> approval = std::nullopt);
    // The id of the approval request filed; neither queued nor busy.
    QCoro::Task<QString> requestDiscountApproval(std::optional<Money> amount, std::optional<QString> percent,
                                                 QString reason);
    QCoro::Task<void> confirmDiscounts(std::optional<Approval> approval = std::nullopt);
    QCoro::Task<QString> requestConfirmDiscounts();
    QCoro::Task<void> removeDiscount(QString discountId);
    QCoro::Task<void> applyPromoCode(QString code);
    QCoro::Task<void> removePromoCode(QString code);
    QCoro::Task<void> spendBonus(Money amount);
    QCoro::Task<void> cancelBonusSpend();
    QCoro::Task<OrderLoyalty> loyalty();

    // What is still due on a placed order already partly paid (a line added after payment).
    std::optional<Money> extraDue() const;
    bool zonePicking() const;
    void setZonePicking(bool picking);
    bool canChooseAggregator() const;

    // ---- for the areas built on the order ----
    // Runs `make()` after every operation queued before it; its failures reach only its caller.
    template <typename Make>
    auto serial(Make make) -> decltype(make());
    // Runs an operation on the order at the till, its server errors explained.
    template <typename T>
    QCoro::Task<T> onCurrent(QCoro::Task<T> operation);
    // Lets go of the order at the till and of what was kept for it; the caller tells the change.
    void resetOrder();
    // A newer copy of the order at the till; one that has left the checkout resets it.
    void absorb(const Order &order);
    // A resumed draft becomes the order at the till, its lines the cart; the caller tells the change.
    void takeResumed(const Order &order, QList<CartLine> lines);
    // The aggregator's menu, as the catalogue loads it for the order's aggregator.
    QCoro::Task<void> loadAggregatorMenu();
    // The ready-time quote of the draft at the till.
    QCoro::Task<void> quote();
    // The id of the order at the till; fails without one.
    QString currentId() const;
    // The id of the approval request the server filed.
    QCoro::Task<QString> fileApproval(QString path, OrderedJsonObject body);

Q_SIGNALS:
    void changed();

private:
    void notify() { Q_EMIT changed(); }

    QCoro::Task<ApiException> explain(ApiException error);
    using OutsideHoursCall = std::function<QCoro::Task<QJsonValue>(std::optional<QString> reason)>;
    QCoro::Task<QJsonValue> withinHours(OutsideHoursCall call);
    QCoro::Task<void> mutate(std::function<void(QList<CartLine> &)> change);
    QCoro::Task<void> syncLoop();
    // lines: what to send; the cart as it stands when not given.
    QCoro::Task<void> syncItems(std::optional<QList<CartLine>> lines = std::nullopt);
    QCoro::Task<void> ensureOrder(std::optional<QList<CartLine>> lines = std::nullopt);
    QCoro::Task<void> patch(OrderedJsonObject fields);
    void assertAggregator(const std::optional<QString> &code) const;
    // The cart's rule on a delivery, held on the order as the server gave it back: without the
    // guest's phone and address it is not accepted, whatever was typed.
    void assertDeliveryDetails(const Order &order) const;
    QCoro::Task<void> addToPlaced(CartLine line);
    QCoro::Task<void> rereadCurrent(bool draftsToo);
    QCoro::Task<Order> acceptQueued();
    // An answer that carries an order, taken as the current one unless the till left that order.
    bool takeCurrent(const QJsonValue &answer, quint64 generation, const char *what);
    // Queued and busy: the draft first when `draftFirst`, then the fields patched.
    QCoro::Task<void> changeFields(OrderedJsonObject fields, bool draftFirst);
    QCoro::Task<void> patchFields(OrderedJsonObject fields, bool draftFirst);
    // A call on the order at the till whose answer is the order; queued and busy.
    using CurrentCall = std::function<QCoro::Task<QJsonValue>(QString orderId)>;
    QCoro::Task<void> onOrder(CurrentCall call, bool draftFirst, const char *what);
    QCoro::Task<void> orderCall(CurrentCall call, bool draftFirst, const char *what);
    QCoro::Task<void> typeQueued(QString type);
    QCoro::Task<void> aggregatorQueued(std::optional<QString> code);
    QCoro::Task<void> aggregatorNoQueued(std::optional<QString> number);
    QCoro::Task<Order> timingQueued(std::optional<QDateTime> promisedAt);
    QCoro::Task<void> paymentTimingQueued(QString timing);

    PosCore &core_;
    PaymentsArea &payments_;
    Neighbours neighbours_;

    QList<CartLine> cart_;
    std::optional<Order> current_;
    std::optional<QDateTime> ertAt_;
    std::optional<QList<CartLine>> syncedCart_;
    QString orderType_ = QStringLiteral("PICKUP");
    QString lastOrderType_ = QStringLiteral("PICKUP");
    bool syncAgain_ = false;
    bool syncing_ = false;
    std::optional<QString> pendingAggregator_;
    std::optional<QString> aggregatorOrderNo_;
    bool zonePicking_ = false;
    std::optional<Completion<void>> pendingSync_;
    // Counts the orders the till has let go of: an answer for an earlier one is not taken.
    quint64 orderGeneration_ = 0;
    // last: it closes first when the area goes, so no queued turn runs on the rest
    SerialQueue serialQueue_;
};

template <typename Make>
auto OrderArea::serial(Make make) -> decltype(make()) {
    using T = typename decltype(make())::value_type;
    // the queue keeps the closure until the operation ends
    return serialQueue_.run([this, make = std::move(make)]() { return onCurrent<T>(make()); });
}

template <typename T>
QCoro::Task<T> OrderArea::onCurrent(QCoro::Task<T> operation) {
    std::optional<ApiException> failed;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            co_return;
        } else {
            co_return co_await std::move(operation);
        }
    } catch (const ApiException &error) {
        failed.emplace(error);
    }
    ApiException explained = co_await explain(std::move(*failed));
    throw explained;
}

}  // namespace tolvu
