// Money in and out of the drawer: cash operations with their lookups, photos and approval
// requests, the slip, the drawer, and couriers' cash.

#include "till/core/clock.h"
#include "till/core/json_read.h"
#include "till/state/pos_controller.h"

namespace tolvu {

namespace {

// Only the id is passed through pathSegment. The tail is appended as it stands, so it must bring
// its own slash: id "7" with "/print" gives /cash-operations/7/print.
QString cashOperationPath(const QString &operationId, const char *tail) {
    return QStringLiteral("/cash-operations/") + pathSegment(operationId) + QLatin1StringView(tail);
}

QString settlementPath(const QString &settlementId, const char *tail) {
    return QStringLiteral("/courier-cash-settlements/") + pathSegment(settlementId) + QLatin1StringView(tail);
}

// "q" only when the typed text holds more than blanks.
std::optional<Query> searchQuery(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return Query{{QStringLiteral("q"), trimmed}};
}

// A free coroutine, so that its task can be handed to withBusy. Everything but the api is taken by
// value, which keeps the data in the coroutine frame across the request; the api is a reference
// and must outlive the task.
QCoro::Task<QString> postCashPhoto(CoreApi &api, QString restaurantId, QByteArray bytes, QByteArray contentType) {
    const QJsonValue answer = co_await api.postFile(PosController::branchPath(restaurantId, "/cash-operation-photos"),
                                                    std::move(bytes), std::move(contentType));
    co_return json::text(json::answerObject(answer, QStringLiteral("cash photo")), "photoId");
}

QCoro::Task<CashOperation> postCashOperation(CoreApi &api, QString restaurantId,
                                             PosController::CashOperationDraft draft) {
    OrderedJsonObject body = OrderedJsonObject()
                                 .insert(QStringLiteral("typeId"), draft.typeId)
                                 .insert(QStringLiteral("amount"), draft.amount.toApi());
    // Optional parts are left out of the body entirely when they are not set, never sent as null.
    // The same goes for a comment that is empty once trimmed.
    if (draft.supplierId) body.insert(QStringLiteral("supplierId"), *draft.supplierId);
    if (draft.employeeId) body.insert(QStringLiteral("employeeId"), *draft.employeeId);
    if (draft.obligationId) body.insert(QStringLiteral("obligationId"), *draft.obligationId);
    const QString comment = draft.comment.trimmed();
    if (!comment.isEmpty()) body.insert(QStringLiteral("comment"), comment);
    if (draft.approval) body.insert(QStringLiteral("approval"), draft.approval->toJson());
    if (draft.photoId) body.insert(QStringLiteral("photoId"), *draft.photoId);
    if (draft.sourceAccountId) body.insert(QStringLiteral("sourceAccountId"), *draft.sourceAccountId);
    // The caller's attempt names the operation for postOnce: attempt "a1" becomes
    // "cash-operation:a1". Sending the draft again with the same attempt repeats the name, so a
    // new operation needs a new attempt, and a retry must keep the old one.
    const QJsonValue answer = co_await api.postOnce(PosController::branchPath(restaurantId, "/cash-operations"), body,
                                                    QStringLiteral("cash-operation:") + draft.attempt);
    co_return CashOperation::fromJson(json::answerObject(answer, QStringLiteral("cash operation")));
}

QCoro::Task<QStringList> postDrawerOpen(CoreApi &api, QString restaurantId, QString attempt, QString reason,
                                        std::optional<QString> reasonCode) {
    // The code and the free words are independent: either, both or neither may be in the body, and
    // blank words count as none.
    OrderedJsonObject body;
    if (reasonCode) body.insert(QStringLiteral("reasonCode"), *reasonCode);
    const QString words = reason.trimmed();
    if (!words.isEmpty()) body.insert(QStringLiteral("reason"), words);
    const QJsonValue answer = co_await api.postOnce(PosController::branchPath(restaurantId, "/cash-drawer/open"), body,
                                                    QStringLiteral("drawer:") + attempt);
    // toObject turns an answer that is not an object into an empty one, so the answer's kind is
    // not checked here as answerObject does for the other calls.
    co_return json::texts(answer.toObject(), "printers");
}

}  // namespace

// ---- lookups of the cash dialogs ----

QCoro::Task<QList<CashOperationType>> PosController::cashOperationTypes() {
    // openBranchId fails when no branch is open, so the error comes before any request is made.
    // The other branch lookups rely on it in the same way.
    const Query query{{QStringLiteral("restaurantId"), openBranchId()}};
    co_return co_await api_->getItems(QStringLiteral("/cash-operation-types"), query, CashOperationType::fromJson);
}

QCoro::Task<QList<CashOperation>> PosController::cashOperationsToday() {
    // One day's range is asked for by sending the same text as both "from" and "to". The day comes
    // from clock_, so it is the till's idea of today.
    const QString today = clock_->today().toString(QStringLiteral("yyyy-MM-dd"));
    const Query query{{QStringLiteral("restaurantId"), openBranchId()},
                      {QStringLiteral("from"), today},
                      {QStringLiteral("to"), today}};
    co_return co_await api_->getItems(QStringLiteral("/cash-operations"), query, CashOperation::fromJson);
}

QCoro::Task<QList<QJsonObject>> PosController::cashSources() {
    const QString restaurantId = openBranchId();
    // The sources are returned as raw JSON objects; the caller reads the fields itself.
    co_return co_await api_->getItems(branchPath(restaurantId, "/cash-sources"), std::nullopt);
}

QCoro::Task<QList<TillEmployee>> PosController::tillEmployees(QString text) {
    const QString restaurantId = openBranchId();
    // Text that is blank after trimming gives no query at all, which asks for the list unfiltered,
    // so an empty search box still shows entries.
    co_return co_await api_->getItems(branchPath(restaurantId, "/till-employees"), searchQuery(text),
                                      TillEmployee::fromJson);
}

QCoro::Task<QList<TillSupplier>> PosController::tillSuppliers(QString text) {
    const QString restaurantId = openBranchId();
    co_return co_await api_->getItems(branchPath(restaurantId, "/till-suppliers"), searchQuery(text),
                                      TillSupplier::fromJson);
}

QCoro::Task<QList<SupplierObligation>> PosController::supplierObligations(QString supplierId) {
    // The supplier id stands in the middle of the path, so it is encoded on its own and the fixed
    // parts are added around it.
    const QString path =
        branchPath(openBranchId(), "/suppliers/") + pathSegment(supplierId) + QStringLiteral("/obligations");
    co_return co_await api_->getItems(path, std::nullopt, SupplierObligation::fromJson);
}

// ---- cash operations ----

QCoro::Task<QString> PosController::requestCashApproval(QString typeId, Money amount, QString reason) {
    const QString restaurantId = openBranchId();
    const OrderedJsonObject body = OrderedJsonObject()
                                       .insert(QStringLiteral("typeId"), typeId)
                                       .insert(QStringLiteral("amount"), amount.toApi())
                                       .insert(QStringLiteral("reason"), reason);
    // This only files the request and returns its id; the money is not booked here. That is left
    // to createCashOperation, whose draft has an approval field of its own.
    const QJsonValue answer =
        co_await api_->post(branchPath(restaurantId, "/cash-operations/approval-requests"), JsonBody(body));
    co_return json::text(json::answerObject(answer, "approval request"), "id");
}

QCoro::Task<QString> PosController::sendCashPhotoFirst(QByteArray bytes, QByteArray contentType) {
    // For a photo taken before the operation exists: the returned id goes into the draft's
    // photoId, and createCashOperation then sends it along. A photo for an operation already
    // booked goes through attachCashPhoto instead.
    const QString restaurantId = openBranchId();
    co_return co_await withBusy(postCashPhoto(*api_, restaurantId, std::move(bytes), std::move(contentType)));
}

QCoro::Task<CashOperation> PosController::createCashOperation(CashOperationDraft draft) {
    // The branch is read before withBusy, so a till without an open branch fails without ever
    // being marked busy. The id is also fixed at this point, and the request goes to that branch
    // even if another is opened meanwhile.
    const QString restaurantId = openBranchId();
    co_return co_await withBusy(postCashOperation(*api_, restaurantId, std::move(draft)));
}

QCoro::Task<CashOperation> PosController::attachCashPhoto(QString operationId, QByteArray bytes,
                                                          QByteArray contentType) {
    // The operation's id is enough for the path, so no open branch is needed. The answer is the
    // operation itself, read anew, and the caller should replace the one it holds with it.
    const QString path = cashOperationPath(operationId, "/photos");
    const QJsonValue answer = co_await api_->postFile(path, std::move(bytes), std::move(contentType));
    co_return CashOperation::fromJson(json::answerObject(answer, "cash operation"));
}

QCoro::Task<PrintResult> PosController::printCashSlip(QString operationId) {
    const QString path = cashOperationPath(operationId, "/print");
    // The slip is asked for with an empty body; "cash-slip" names the document for printOrPreview.
    co_return co_await printOrPreview(path, JsonBody(), QStringLiteral("cash-slip"));
}

QCoro::Task<QStringList> PosController::openDrawer(QString attempt, QString reason, std::optional<QString> reasonCode) {
    const QString restaurantId = openBranchId();
    // The attempt plays the same part as in a cash operation: it goes into the name "drawer:" plus
    // attempt, so a repeated press meant as a retry must reuse it. The list that comes back holds
    // the answer's "printers".
    co_return co_await withBusy(
        postDrawerOpen(*api_, restaurantId, std::move(attempt), std::move(reason), std::move(reasonCode)));
}

// ---- courier cash ----

QCoro::Task<QList<CourierSettlement>> PosController::pendingCourierTransfers() {
    // Only transfers still PENDING in the open branch are listed, that is, those waiting to be
    // confirmed or rejected by the two calls below.
    const Query query{{QStringLiteral("restaurantId"), openBranchId()},
                      {QStringLiteral("status"), QStringLiteral("PENDING")}};
    co_return co_await api_->getItems(QStringLiteral("/courier-cash-settlements"), query, CourierSettlement::fromJson);
}

QCoro::Task<CourierSettlement> PosController::confirmCourierTransfer(QString settlementId) {
    const QString path = settlementPath(settlementId, "/confirm");
    // Confirming needs no body, as the settlement is named in the path. The settlement in the
    // answer is returned, so the caller sees the state the server gave it.
    co_return CourierSettlement::fromJson(json::answerObject(co_await api_->post(path), "courier settlement"));
}

QCoro::Task<CourierSettlement> PosController::rejectCourierTransfer(QString settlementId, QString reason) {
    const QString path = settlementPath(settlementId, "/reject");
    // Unlike a confirmation, a rejection carries its reason, and it is sent as given, even when
    // empty.
    const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("reason"), reason);
    co_return CourierSettlement::fromJson(
        json::answerObject(co_await api_->post(path, JsonBody(body)), "courier settlement"));
}

QCoro::Task<CourierSettlement> PosController::acceptCourierCash(Money amount, QString courierUserId) {
    const QString restaurantId = openBranchId();
    const OrderedJsonObject body = OrderedJsonObject()
                                       .insert(QStringLiteral("restaurantId"), restaurantId)
                                       .insert(QStringLiteral("courierUserId"), courierUserId)
                                       .insert(QStringLiteral("amount"), amount.toApi());
    // The operation is named by branch and courier: branch "7" and courier "42" give
    // "courier-cash:7:42". The amount is not part of the name, so sending again with another
    // amount still uses the same name.
    const QString operation = QStringLiteral("courier-cash:") + restaurantId + QLatin1Char(':') + courierUserId;
    const QJsonValue answer = co_await api_->postOnce(QStringLiteral("/courier-cash-settlements"), body, operation);
    co_return CourierSettlement::fromJson(json::answerObject(answer, "courier settlement"));
}

}  // namespace tolvu
