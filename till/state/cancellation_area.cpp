/*
 * Lets one cancel or day-close run per order at a time and leaves the requests themselves to the
 * two areas it is given. The closing calls pass through once(), which joins a call already running
 * for the order or starts one, and runOnce(), which drops the entry when the outcome is in.
 * Separately it holds the list of unfinished orders with the reader it was loaded for. changed()
 * fires when a list has loaded and when a running call starts or ends.
 */
#include "till/state/cancellation_area.h"

#include "till/state/order_lists_area.h"
#include "till/state/placed_orders_area.h"

#include <exception>

namespace tolvu {

CancellationArea::CancellationArea(PlacedOrdersArea &placed, OrderListsArea &lists, QObject *parent)
    : QObject(parent), placed_(placed), lists_(lists) {}

std::optional<QList<UnfinishedOrder>> CancellationArea::unfinished() const {
    // The reader is compared on each call, so a change of cashier or branch hides the list at
    // once, before any new load. An empty unfinishedFor_ means nothing is held, even if reader()
    // is empty too.
    if (unfinishedFor_.isEmpty() || unfinishedFor_ != lists_.reader()) return std::nullopt;
    return unfinished_;
}

QCoro::Task<void> CancellationArea::loadUnfinished() {
    const QString reader = lists_.reader();
    if (reader != unfinishedFor_) {
        // another cashier's or branch's list is never shown, not even while this one loads
        unfinished_.reset();
        unfinishedFor_.clear();
    }
    // A failed read leaves by exception here, before the fields below are touched, so an earlier
    // list for the same reader survives.
    QList<UnfinishedOrder> list = co_await lists_.unfinishedOrders();
    if (lists_.reader() != reader) co_return;  // read for whoever worked here before
    unfinished_ = std::move(list);
    unfinishedFor_ = reader;
    Q_EMIT changed();
}

QCoro::Task<QList<CancelReason>> CancellationArea::loadCancelReasons() { return placed_.loadCancelReasons(); }

QCoro::Task<Order> CancellationArea::cancel(QString orderId, QString reason, LineOutcomes outcomes,
                                            std::optional<QString> consumed, std::optional<QString> reasonCode) {
    PlacedOrdersArea *placed = &placed_;
    return once(orderId, [placed, orderId, reason, outcomes, consumed, reasonCode] {
        return placed->cancel(orderId, reason, outcomes, consumed, reasonCode);
    });
}

QCoro::Task<Order> CancellationArea::cancelByReason(QString orderId, QString reasonId, QString reason,
                                                    std::optional<Approval> approval) {
    PlacedOrdersArea *placed = &placed_;
    return once(orderId, [placed, orderId, reasonId, reason, approval] {
        return placed->cancelByReason(orderId, reasonId, reason, approval);
    });
}

QCoro::Task<QString> CancellationArea::requestCancelApproval(QString orderId, std::optional<QString> reasonId,
                                                             QString reason) {
    return placed_.requestCancelApproval(std::move(orderId), std::move(reasonId), std::move(reason));
}

QCoro::Task<Order> CancellationArea::settleDay(QString orderId, bool complete, QString reason,
                                               std::optional<Approval> approval) {
    PlacedOrdersArea *placed = &placed_;
    return once(orderId, [placed, orderId, complete, reason, approval] {
        return placed->settleDay(orderId, complete, reason, approval);
    });
}

QCoro::Task<OrderOperationHistory> CancellationArea::orderHistory(QString orderId) {
    return lists_.orderHistory(std::move(orderId));
}

QCoro::Task<Order> CancellationArea::once(QString orderId, std::function<QCoro::Task<Order>()> start) {
    // Only the order id is compared: a settleDay() during a running cancel() of the same order
    // gets that cancel's outcome, and its own arguments are not used.
    if (const auto it = running_.constFind(orderId); it != running_.cend()) return it->wait();
    Completion<Order> done = Completion<Order>::run(start());
    // Registered before the signal, so a listener that asks closing() already gets true.
    running_.insert(orderId, done);
    Q_EMIT changed();
    return runOnce(std::move(orderId), std::move(done));
}

QCoro::Task<Order> CancellationArea::runOnce(QString orderId, Completion<Order> done) {
    std::optional<Order> order;
    std::exception_ptr failure;
    try {
        order = co_await done.wait();
    } catch (...) {
        // Held rather than passed on at once, so that the entry is removed after a failure too;
        // otherwise later calls would keep joining the failed one.
        failure = std::current_exception();
    }
    // this wait came first, so it is the first to resume: a call after it starts afresh
    running_.remove(orderId);
    Q_EMIT changed();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*order);
}

}  // namespace tolvu
