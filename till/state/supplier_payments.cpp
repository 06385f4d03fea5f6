/*
 * Turns supplier payments into requests to the branch's server paths and reads the answers back
 * into plain structs. Both operations are static and keep no state: the controller passed in
 * supplies the open branch and the client. A dialog would first load the open items, then hand
 * some of them back as allocations, whose ids and kind decide how the payment body names them. The
 * answer gives the supplier's new balance and, where there is one, the cash operation's number.
 */
#include "till/state/supplier_payments.h"

#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/core/ordered_json.h"
#include "till/state/pos_controller.h"

#include <QStringList>

namespace tolvu {

SupplierOpenItem SupplierOpenItem::fromJson(const QJsonObject &o) {
    SupplierOpenItem r;
    r.kind = json::text(o, "kind");
    r.id = json::text(o, "id");
    r.title = json::text(o, "title");
    r.date = json::text(o, "date");
    r.externalNo = json::optText(o, "externalNo");
    // Read from the answer but not kept: the struct carries only what is still to be paid.
    json::amount(o, "amount");
    r.remaining = json::amount(o, "remaining");
    return r;
}

// The check counts the parts and does not look at the digits: "2024-03-07" gives "07.03", while
// "2024-03" has two parts and comes back whole.
QString SupplierOpenItem::day() const {
    const QStringList parts = date.split(QLatin1Char('-'));
    if (parts.size() != 3) return date;
    return parts.at(2) + QLatin1Char('.') + parts.at(1);
}

SupplierOpenItems SupplierOpenItems::fromJson(const QJsonObject &o) {
    SupplierOpenItems r;
    r.items = json::list(o, "items", SupplierOpenItem::fromJson);
    json::amount(o, "balance");
    return r;
}

SupplierPaid SupplierPaid::fromJson(const QJsonObject &o) {
    SupplierPaid r;
    r.transactionId = json::text(o, "transactionId");
    r.supplierName = json::text(o, "supplierName");
    json::amount(o, "advance");
    r.balance = json::amount(o, "balance");
    r.training = json::flag(o, "training");
    if (const std::optional<json::Object> operation = json::optObject(o, "cashOperation"))
        r.number = json::optWholeNumber(*operation, "number");
    return r;
}

// The id is taken by value because the coroutine outlives the call expression; the controller is
// held by reference and must stay alive until the answer is in.
QCoro::Task<SupplierOpenItems> SupplierPayments::supplierOpenItems(PosController &pos, QString supplierId) {
    const QString path = PosController::branchPath(pos.openBranchId(), "/till-suppliers/") + pathSegment(supplierId) +
                         QStringLiteral("/open-items");
    const QJsonValue answer = co_await pos.api().get(path);
    co_return SupplierOpenItems::fromJson(json::answerObject(answer, "supplier open items"));
}

QCoro::Task<SupplierPaid> SupplierPayments::paySupplier(PosController &pos, SupplierPayment payment) {
    const QString path = PosController::branchPath(pos.openBranchId(), "/supplier-payments");
    OrderedJsonObject body = OrderedJsonObject()
                                 .insert(QStringLiteral("typeId"), payment.typeId)
                                 .insert(QStringLiteral("amount"), payment.amount.toApi());
    // Nothing here chooses between the two supplier fields: if both were set both would be sent,
    // so the caller fills one.
    if (payment.supplierId) body.insert(QStringLiteral("supplierId"), *payment.supplierId);
    if (payment.newSupplier) {
        const OrderedJsonObject supplier = OrderedJsonObject()
                                               .insert(QStringLiteral("name"), payment.newSupplier->name)
                                               .insert(QStringLiteral("phone"), payment.newSupplier->phone);
        body.insert(QStringLiteral("newSupplier"), supplier);
    }
    // always sent, even empty: the whole payment is then an advance
    OrderedJsonArray allocations;
    // The advance is not sent as a figure: an amount of 1000 with shares of 600 and 250 leaves 150
    // for it.
    for (const SupplierAllocation &allocation : payment.allocations) {
        const QString idKey =
            allocation.item.opening() ? QStringLiteral("openingLineId") : QStringLiteral("documentId");
        allocations.append(OrderedJsonObject()
                               .insert(idKey, allocation.item.id)
                               .insert(QStringLiteral("amount"), allocation.amount.toApi()));
    }
    body.insert(QStringLiteral("allocations"), allocations);
    if (payment.photoId) body.insert(QStringLiteral("photoId"), *payment.photoId);
    const QString comment = payment.comment.trimmed();
    if (!comment.isEmpty()) body.insert(QStringLiteral("comment"), comment);
    if (payment.approval) body.insert(QStringLiteral("approval"), payment.approval->toJson());
    // The name is built from the attempt id, so a repeat of the same attempt goes out under the
    // same name.
    const QJsonValue answer =
        co_await pos.api().postOnce(path, body, QStringLiteral("supplier-payment:") + payment.attempt);
    co_return SupplierPaid::fromJson(json::answerObject(answer, "supplier payment"));
}

}  // namespace tolvu
