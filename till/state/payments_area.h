#pragma once
// PaymentsArea: payments of placed orders and their outside answers, the approval requests a
// payment or refund needs, refunds in one guarded batch, and the change due from the last payment
// (payments_area.cpp). Built by `PosController` on PosCore; each money operation goes under its
// persistent key, so a repeat after a lost answer is the same operation to the server.

#include "till/core/ordered_json.h"
#include "till/models/approval.h"
#include "till/models/order.h"
#include "till/models/payment_types.h"
#include "till/models/refund_plan.h"
#include "till/state/pos_core.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvu {

class PaymentsArea : public QObject {
    Q_OBJECT
public:
    explicit PaymentsArea(PosCore &core, QObject *parent = nullptr);

    // Given by the owner: a cash payment moves the till's cash.
    std::function<void()> cashMoved;

    // The change due from the last payment and the order's name shown with it; the main screen
    // shows them until the cashier has given the change. A later part of the same order paid
    // without change leaves them.
    std::optional<Money> lastChange() const { return lastChange_; }
    std::optional<QString> lastChangeLabel() const { return lastChangeLabel_; }
    // Clears the change shown after the last payment.
    void changeGiven();

    // A payment of a placed order under the order's persistent key, so that a repeat after a lost
    // answer is the same payment to the server. A payment type id stands in for the method in the
    // body; tendered: what the guest handed over, for cash. Fails with OperationRecorded when the
    // server already has it.
    QCoro::Task<Payment> pay(QString orderId, QString method, Money amount,
                             std::optional<Approval> approval = std::nullopt,
                             std::optional<QString> employeeId = std::nullopt,
                             std::optional<QString> changeLabel = std::nullopt,
                             std::optional<QString> paymentTypeId = std::nullopt,
                             std::optional<QString> reason = std::nullopt, QString externalRef = QString(),
                             std::optional<Money> tendered = std::nullopt);
    // The outside answer (terminal, transfer) to a pending payment.
    QCoro::Task<Payment> confirmPayment(QString paymentId, QString externalRef);
    QCoro::Task<Payment> failPayment(QString paymentId, QString reason);
    // Both give the id of the approval request filed.
    QCoro::Task<QString> requestNoRevenueApproval(QString orderId, QString paymentTypeId, Money amount, QString reason);
    QCoro::Task<QString> requestRefundApproval(QString orderId, QString channel, QList<RefundPart> parts,
                                               QString reason);

    struct RefundRequest {
        std::optional<Approval> approval;
        QString channel = QStringLiteral("SAME_METHOD");  // or "KASPI_TRANSFER"
        QString externalRef;
        // An approver signing the refund on this till: sent only with both.
        std::optional<QString> login;
        QList<RefundPart> parts;
        std::optional<QString> password;
        QString reason;
    };
    // The parts in one batch, each under its own persistent key, so that a repeat of a refund
    // whose answer was lost cannot pay back twice. Leaves the current order alone.
    QCoro::Task<Order> refundWithAdmin(QString orderId, RefundRequest refund);

Q_SIGNALS:
    void changed();

private:
    void notify() { Q_EMIT changed(); }

    QCoro::Task<Payment> payOnce(QString orderId, OrderedJsonObject body, bool cash,
                                 std::optional<QString> changeLabel);
    QCoro::Task<Payment> postPaymentStep(QString paymentId, const char *step, OrderedJsonObject body);
    QCoro::Task<Order> sendRefund(QString orderId, RefundRequest refund);

    PosCore &core_;
    std::optional<Money> lastChange_;
    std::optional<QString> lastChangeLabel_;
    std::optional<QString> lastChangeOrder_;  // the order the change is owed for
};

}  // namespace tolvu
