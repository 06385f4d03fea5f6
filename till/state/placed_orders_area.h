#pragma once
// Orders that have left the cart: the kitchen send and early start, the status steps after it,
// cancellation with its reasons, approval requests, and the orders to send once paid. None of
// these waits for the current order's queue: they act on any order by its id.

#include "till/core/async.h"
#include "till/core/json_read.h"
#include "till/models/approval.h"
#include "till/models/order.h"
#include "till/models/order_lists.h"
#include "till/state/pos_core.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace tolvu {

class Strings;

class PlacedOrdersArea : public QObject {
    Q_OBJECT
public:
    // What the area needs of the order at the till and of its other neighbours; the owner fills
    // it once and outlives the area.
    struct Neighbours {
        std::function<QCoro::Task<Order>(QString orderId)> getOrder;
        // The order at the till takes a newer copy of itself (or leaves when it is done).
        std::function<void(const Order &order)> absorb;
        // The order at the till leaves when it is this one; true when it left.
        std::function<bool(const QString &orderId)> leaveIfCurrent;
        // Shown once the till has let go of the order it sent.
        std::function<void(QString notice)> tell;
        // Shows the kitchen document on screen when no kitchen print job exists; never fails.
        std::function<QCoro::Task<void>(Order order)> previewIfUnprinted;
        std::function<bool()> printOnly;
        std::function<void(const QString &customerId)> dropGuestNotes;
    };

    PlacedOrdersArea(PosCore &core, Neighbours neighbours, QObject *parent = nullptr);

    // The notice for an order sent to the kitchen.
    static QString sentText(const Order &order, const Strings &texts);
    // Sends a placed order to the kitchen; the order at the till, when it is that one, leaves.
    QCoro::Task<Order> sendToProduction(QString orderId);
    QCoro::Task<Order> startNow(QString orderId);
    // The orders to send to the kitchen once paid, kept over restarts.
    QCoro::Task<void> sendAfterPayment(QString orderId);
    QCoro::Task<void> noSendAfterPayment(QString orderId);
    // Paid in full and still waiting for the kitchen; filled by checkPaidNotSent.
    const QList<Order> &paidNotSentOrders() const { return paidNotSentOrders_; }
    // Never fails.
    QCoro::Task<void> checkPaidNotSent();

    QCoro::Task<Order> markReady(QString orderId);
    QCoro::Task<Order> complete(QString orderId);
    QCoro::Task<Order> siteAccept(QString orderId);
    QCoro::Task<Order> reschedule(QString orderId, QDateTime promisedAt, QString reason);
    // complete: close the day by completing the order, else by cancelling it.
    QCoro::Task<Order> settleDay(QString orderId, bool complete, QString reason,
                                 std::optional<Approval> approval = std::nullopt);
    QCoro::Task<bool> complaint(Order order, QString text);
    QCoro::Task<bool> markNoShow(Order order);

    const QList<CancelReason> &cancelReasons() const { return cancelReasons_; }
    // Never fails: the list as last read (empty until one read succeeds).
    QCoro::Task<QList<CancelReason>> loadCancelReasons();
    // Order-line id and outcome ("NOT_USED", "WASTE"), sent in this order.
    using LineOutcomes = QList<std::pair<QString, QString>>;
    QCoro::Task<Order> cancel(QString orderId, QString reason, LineOutcomes outcomes,
                              std::optional<QString> consumed = std::nullopt,
                              std::optional<QString> reasonCode = std::nullopt);
    QCoro::Task<Order> cancelByReason(QString orderId, QString reasonId, QString reason,
                                      std::optional<Approval> approval = std::nullopt);
    // The id of the approval request filed.
    QCoro::Task<QString> requestCancelApproval(QString orderId, std::optional<QString> reasonId, QString reason);

    struct ApprovalState {
        QString status;  // "PENDING", "APPROVED", "REJECTED", "CANCELLED"
        std::optional<QString> comment;
    };
    QCoro::Task<ApprovalState> approvalRequest(QString requestId);
    // Never fails: a request left open simply expires at the server.
    QCoro::Task<void> cancelApprovalRequest(QString requestId);

Q_SIGNALS:
    // The paid-not-sent list or the cancel reasons moved.
    void changed();

private:
    QCoro::Task<Order> sendSteps(QString orderId);
    QCoro::Task<Order> startSteps(QString orderId);
    // POST "/orders/{id}/<step>", the answer absorbed and given back.
    QCoro::Task<Order> orderStep(QString orderId, QString step, OrderedJsonObject body);
    QCoro::Task<QStringList> sendAfterPaymentSet();
    QCoro::Task<void> keepSendAfterPayment(QString orderId, bool keep);
    QCoro::Task<void> keepQueued(QString orderId, bool keep);

    PosCore &core_;
    Neighbours neighbours_;
    QList<Order> paidNotSentOrders_;
    QList<CancelReason> cancelReasons_;
    // one change of the send-after-payment set at a time: each rewrites the whole preference
    SerialQueue sendAfterPaymentQueue_;
};

}  // namespace tolvu
