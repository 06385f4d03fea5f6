#pragma once
// CancellationArea: cancelling placed orders and closing orders left over from an earlier
// business day, the approval requests a cancel may need, and an order's operation history.
// A cancel or a day-close of one order that is still on its way is joined by a second call for
// the same order, never sent again: a double press or a held Enter reaches the server once.

#include "till/core/async.h"
#include "till/models/approval.h"
#include "till/models/order.h"
#include "till/models/order_history.h"
#include "till/models/order_lists.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tolvu {

class OrderListsArea;
class PlacedOrdersArea;

class CancellationArea : public QObject {
    Q_OBJECT
public:
    // Order-line id and outcome ("NOT_USED", "WASTE"), sent in this order.
    using LineOutcomes = QList<std::pair<QString, QString>>;

    // The placed-order operations and the lists are their areas'; this one runs the cancels one
    // per order. Both areas outlive it.
    CancellationArea(PlacedOrdersArea &placed, OrderListsArea &lists, QObject *parent = nullptr);

    // The branch's orders left open after their business day, as last loaded for the cashier and
    // branch of now (nothing before, nor for another cashier or branch).
    std::optional<QList<UnfinishedOrder>> unfinished() const;
    // Fails as the read fails; the list loaded before for the same cashier and branch stays.
    QCoro::Task<void> loadUnfinished();

    // Never fails: the branch's reasons, or the last list read.
    QCoro::Task<QList<CancelReason>> loadCancelReasons();
    QCoro::Task<Order> cancel(QString orderId, QString reason, LineOutcomes outcomes,
                              std::optional<QString> consumed = std::nullopt,
                              std::optional<QString> reasonCode = std::nullopt);
    QCoro::Task<Order> cancelByReason(QString orderId, QString reasonId, QString reason,
                                      std::optional<Approval> approval = std::nullopt);
    // The id of the approval request filed.
    QCoro::Task<QString> requestCancelApproval(QString orderId, std::optional<QString> reasonId, QString reason);
    // complete: close the day by completing the order, else by cancelling it.
    QCoro::Task<Order> settleDay(QString orderId, bool complete, QString reason,
                                 std::optional<Approval> approval = std::nullopt);
    // A refusal of the right comes as an ApiException with status 403.
    QCoro::Task<OrderOperationHistory> orderHistory(QString orderId);

    // A cancel or day-close of the order is on its way.
    bool closing(const QString &orderId) const { return running_.contains(orderId); }

Q_SIGNALS:
    void changed();

private:
    // The running call for the order when there is one, else `start()` as the new one.
    QCoro::Task<Order> once(QString orderId, std::function<QCoro::Task<Order>()> start);
    QCoro::Task<Order> runOnce(QString orderId, Completion<Order> done);

    PlacedOrdersArea &placed_;
    OrderListsArea &lists_;
    std::optional<QList<UnfinishedOrder>> unfinished_;
    QString unfinishedFor_;  // the reader it was loaded for
    QMap<QString, Completion<Order>> running_;
};

}  // namespace tolvu
