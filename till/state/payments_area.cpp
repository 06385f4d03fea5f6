// Payments and refunds: each under its persistent key, the change of the last payment kept to show.

#include "till/state/payments_area.h"

#include "till/api/operation_keys.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/core/ordered_json.h"
#include "till/i18n/strings.h"
#include "till/models/refund_plan.h"

#include <exception>

namespace tolvu {

namespace {

// The key book's name of one refund part; a part of no order line ends in the colon.
QString refundOperation(const QString &orderId, const RefundPart &part) {
    // Line "i3" of payment "p2" in order "o1" gives "refund:o1:p2:i3". The amount is not in the
    // name, so the same part with another amount keeps its name.
    return QStringLiteral("refund:") + orderId + u':' + part.paymentId + u':' + part.orderItemId.value_or(QString());
}

// Shared by the approval request and the refund batch, so both describe a part alike. A part of no
// order line omits orderItemId instead of sending it as null.
OrderedJsonObject partJson(const RefundPart &part) {
    OrderedJsonObject out;
    out.insert(QStringLiteral("paymentId"), part.paymentId).insert(QStringLiteral("amount"), part.amount.toApi());
    if (part.orderItemId) out.insert(QStringLiteral("orderItemId"), *part.orderItemId);
    return out;
}

}  // namespace

PaymentsArea::PaymentsArea(PosCore &core, QObject *parent) : QObject(parent), core_(core) {}

// Builds the request body here and leaves sending, and the bookkeeping of change, to payOnce,
// which runs under the core's busy guard. Optional values that are absent stay out of the body
// altogether.
QCoro::Task<Payment> PaymentsArea::pay(QString orderId, QString method, Money amount, std::optional<Approval> approval,
                                       std::optional<QString> employeeId, std::optional<QString> changeLabel,
                                       std::optional<QString> paymentTypeId, std::optional<QString> reason,
                                       QString externalRef, std::optional<Money> tendered) {
    OrderedJsonObject body;
    if (paymentTypeId) {
        body.insert(QStringLiteral("paymentTypeId"), *paymentTypeId);
    } else {
        body.insert(QStringLiteral("method"), method);
    }
    if (employeeId) body.insert(QStringLiteral("employeeId"), *employeeId);
    // A reason made only of spaces counts as none, as does such an externalRef below.
    if (reason && !reason->trimmed().isEmpty()) body.insert(QStringLiteral("reason"), reason->trimmed());
    body.insert(QStringLiteral("amount"), amount.toApi());
    if (tendered) body.insert(QStringLiteral("tendered"), tendered->toApi());
    if (!externalRef.trimmed().isEmpty()) body.insert(QStringLiteral("externalRef"), externalRef.trimmed());
    if (approval) body.insert(QStringLiteral("approval"), approval->toJson());
    // Read from the method even when a payment type id has replaced it in the body, so a caller
    // paying by a cash type must still pass "CASH" for cashMoved to run.
    const bool cash = method == u"CASH";
    co_return co_await core_.withBusy(payOnce(std::move(orderId), std::move(body), cash, std::move(changeLabel)));
}

// The answer is parsed before any member is touched, so a payment that throws leaves the change
// shown earlier as it was.
QCoro::Task<Payment> PaymentsArea::payOnce(QString orderId, OrderedJsonObject body, bool cash,
                                           std::optional<QString> changeLabel) {
    const QString path = PosCore::orderPath(orderId, "/payments");
    const QJsonValue answer = co_await core_.api().postOnce(path, std::move(body), QStringLiteral("payment:") + orderId,
                                                            QStringLiteral("clientPaymentId"));
    Payment payment = Payment::fromJson(json::answerObject(answer, "payment"));
    // Change below Money(1) is treated as no change. Say order A leaves 500 due: a card payment on
    // A without change keeps the 500, a payment on order B without change clears it, and one on B
    // with change of its own replaces amount, label and order together.
    if (payment.change && *payment.change >= Money(1)) {
        lastChange_ = payment.change;
        lastChangeLabel_ = std::move(changeLabel);
        lastChangeOrder_ = orderId;
    } else if (lastChangeOrder_ != orderId) {
        // another order's payment ends it; a later part of the same order (the card after the
        // cash of a split) leaves the guest still owed the change of the first
        lastChange_.reset();
        lastChangeLabel_.reset();
        lastChangeOrder_.reset();
    }
    // Runs after the change is stored, so the owner's hook can already read lastChange(). The hook
    // may be unset, and calling an empty std::function would throw.
    if (cash && cashMoved) cashMoved();
    co_return payment;
}

void PaymentsArea::changeGiven() {
    // With nothing shown there is nothing to clear, and no signal goes out.
    if (!lastChange_) return;
    lastChange_.reset();
    lastChangeLabel_.reset();
    // The order goes with the amount, since payOnce compares against it to decide whether change
    // is still owed.
    lastChangeOrder_.reset();
    notify();
}

// Not a coroutine itself: it hands back the guarded task. The arguments are moved into
// postPaymentStep's by-value parameters, so they outlive this call.
QCoro::Task<Payment> PaymentsArea::confirmPayment(QString paymentId, QString externalRef) {
    OrderedJsonObject body;
    if (!externalRef.trimmed().isEmpty()) body.insert(QStringLiteral("externalRef"), externalRef.trimmed());
    return core_.withBusy(postPaymentStep(std::move(paymentId), "/confirm", std::move(body)));
}

QCoro::Task<Payment> PaymentsArea::failPayment(QString paymentId, QString reason) {
    OrderedJsonObject body;
    // Sent even when empty and without trimming, unlike the reference in confirmPayment, which is
    // left out when blank.
    body.insert(QStringLiteral("reason"), reason);
    return core_.withBusy(postPaymentStep(std::move(paymentId), "/fail", std::move(body)));
}

// Common end of confirmPayment and failPayment. The step is kept as a bare pointer, so pass a
// string literal, as both callers do. The change due is not touched here.
QCoro::Task<Payment> PaymentsArea::postPaymentStep(QString paymentId, const char *step, OrderedJsonObject body) {
    // Payment "p2" with "/confirm" gives "/payments/p2/confirm"; the order id is not needed.
    const QString path = QStringLiteral("/payments/") + pathSegment(paymentId) + QLatin1StringView(step);
    const QJsonValue answer = co_await core_.api().post(path, JsonBody(body));
    co_return Payment::fromJson(json::answerObject(answer, "payment"));
}

// Files a request and moves no money, so it runs outside the busy guard and leaves the change due
// alone. The reason goes out as given, untrimmed.
QCoro::Task<QString> PaymentsArea::requestNoRevenueApproval(QString orderId, QString paymentTypeId, Money amount,
                                                            QString reason) {
    const QString path = PosCore::orderPath(orderId, "/payments/approval-requests");
    OrderedJsonObject body;
    body.insert(QStringLiteral("paymentTypeId"), paymentTypeId)
        .insert(QStringLiteral("amount"), amount.toApi())
        .insert(QStringLiteral("reason"), reason);
    const QJsonValue answer = co_await core_.api().post(path, JsonBody(body));
    co_return json::text(json::answerObject(answer, "approval request"), "id");
}

QCoro::Task<QString> PaymentsArea::requestRefundApproval(QString orderId, QString channel, QList<RefundPart> parts,
                                                         QString reason) {
    const QString path = PosCore::orderPath(orderId, "/approval-requests");
    OrderedJsonArray partList;
    // These parts carry no clientRefundId; sendRefund adds those ids when the refund itself is
    // sent.
    for (const RefundPart &part : parts) partList.append(partJson(part));
    OrderedJsonObject body;
    // The path is the order's general one for approval requests, so the kind is what marks this
    // one as a refund.
    body.insert(QStringLiteral("kind"), QStringLiteral("REFUND"))
        .insert(QStringLiteral("parts"), partList)
        .insert(QStringLiteral("channel"), channel)
        .insert(QStringLiteral("reason"), reason.trimmed());
    const QJsonValue answer = co_await core_.api().post(path, JsonBody(body));
    co_return json::text(json::answerObject(answer, "approval request"), "id");
}

QCoro::Task<Order> PaymentsArea::refundWithAdmin(QString orderId, RefundRequest refund) {
    return core_.withBusy(sendRefund(std::move(orderId), std::move(refund)));
}

// Names each part, then gives postOnce those names, a function that builds the body from the ids,
// and a check of the answer. The order is returned to the caller and no member is changed.
QCoro::Task<Order> PaymentsArea::sendRefund(QString orderId, RefundRequest refund) {
    // without a part there is no key to guard the batch by: refused here, as the planner would
    if (refund.parts.isEmpty()) throw RefundPlanException(core_.strings().nothingToRefund());
    QStringList names;
    // Same order as refund.parts; the body below pairs ids with parts by position alone.
    for (const RefundPart &part : refund.parts) names.append(refundOperation(orderId, part));
    // Needs one id per part, in the order of the names: for two parts, refundIds[0] goes into the
    // first as clientRefundId and refundIds[1] into the second. It holds its own copy of the
    // refund, so it does not depend on the parameter.
    const auto body = [refund](const QStringList &refundIds) {
        OrderedJsonArray parts;
        for (qsizetype i = 0; i < refund.parts.size(); ++i)
            parts.append(partJson(refund.parts[i]).insert(QStringLiteral("clientRefundId"), refundIds[i]));
        OrderedJsonObject out;
        out.insert(QStringLiteral("parts"), parts)
            .insert(QStringLiteral("channel"), refund.channel)
            .insert(QStringLiteral("reason"), refund.reason.trimmed());
        if (!refund.externalRef.trimmed().isEmpty())
            out.insert(QStringLiteral("externalRef"), refund.externalRef.trimmed());
        if (refund.login && refund.password) {
            OrderedJsonObject approver;
            // The login is trimmed, but the password goes as typed, since spaces can belong to it.
            approver.insert(QStringLiteral("login"), refund.login->trimmed())
                .insert(QStringLiteral("password"), *refund.password);
            out.insert(QStringLiteral("approver"), approver);
        }
        // Independent of the approver above: when the request holds both, both are sent.
        if (refund.approval) out.insert(QStringLiteral("approval"), refund.approval->toJson());
        return out;
    };
    // Used both to check the answer and to produce the result, so an answer that passes the check
    // can also be returned as an order.
    const auto readOrder = [](const QJsonValue &answer) {
        return Order::fromJson(json::answerObject(answer, "order"));
    };
    const CoreApi::BatchBody fill = body;
    // Reports an unusable answer by throwing; the order it reads is dropped.
    const CoreApi::AnswerCheck accept = [readOrder](const QJsonValue &answer) { readOrder(answer); };
    const QString path = PosCore::orderPath(orderId, "/refunds/batch");
    const QJsonValue answer = co_await core_.api().postOnce(path, names, fill, accept);
    co_return readOrder(answer);
}

}  // namespace tolvu
