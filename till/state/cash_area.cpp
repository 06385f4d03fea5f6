/*
 * Carries the requests of the cash dialogs to the server: lookup lists, cash operations and their
 * photos, the drawer, supplier payments and courier cash. The writes build an ordered JSON body,
 * leave out optional fields that are not set, and turn the answer into a typed record. Requests
 * that create a cash operation, pay a supplier or accept courier cash run through moving(), which
 * emits cashMoved() once the request has ended. A photo can be sent before its operation, whose
 * draft then carries the photo's id, or attached to an existing operation afterwards.
 */
#include "till/state/cash_area.h"

#include "till/api/operation_keys.h"
#include "till/core/clock.h"
#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/core/ordered_json.h"
#include "till/state/pos_core.h"

#include <QPointer>
#include <QStringList>

#include <exception>
#include <optional>

namespace tolvu {

namespace {

// The tail brings its own leading slash: id "op1" with "/print" gives
// "/cash-operations/op1/print". Only the id goes through pathSegment(), as the tail is a fixed
// part of the path.
QString cashOperationPath(const QString &operationId, const char *tail) {
    return QStringLiteral("/cash-operations/") + pathSegment(operationId) + QLatin1StringView(tail);
}

QString settlementPath(const QString &settlementId, const char *tail) {
    return QStringLiteral("/courier-cash-settlements/") + pathSegment(settlementId) + QLatin1StringView(tail);
}

// "q" only when the typed text holds more than blanks.
std::optional<Query> searchQuery(const QString &text) {
    // " milk " searches for "milk", while a text of blanks gives no query at all, so the list is
    // requested without a filter.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return Query{{QStringLiteral("q"), trimmed}};
}

// Texts and bytes are taken by value because they must live in the coroutine's frame while it is
// suspended. The api is only a reference and has to outlive the request.
QCoro::Task<QString> postCashPhoto(CoreApi &api, QString restaurantId, QByteArray bytes, QByteArray contentType) {
    const QJsonValue answer = co_await api.postFile(PosCore::branchPath(restaurantId, "/cash-operation-photos"),
                                                    std::move(bytes), std::move(contentType));
    co_return json::text(json::answerObject(answer, QStringLiteral("cash photo")), "photoId");
}

QCoro::Task<CashOperation> postCashOperation(CoreApi &api, QString restaurantId, CashArea::CashOperationDraft draft) {
    OrderedJsonObject body = OrderedJsonObject()
                                 .insert(QStringLiteral("typeId"), draft.typeId)
                                 .insert(QStringLiteral("amount"), draft.amount.toApi());
    // A field that is not set is left out of the body, not sent as null or as an empty text. The
    // same holds for the optional fields below.
    if (draft.supplierId) body.insert(QStringLiteral("supplierId"), *draft.supplierId);
    if (draft.employeeId) body.insert(QStringLiteral("employeeId"), *draft.employeeId);
    if (draft.obligationId) body.insert(QStringLiteral("obligationId"), *draft.obligationId);
    // Trimmed before the check, so a comment of blanks counts as none and its key is not sent.
    const QString comment = draft.comment.trimmed();
    if (!comment.isEmpty()) body.insert(QStringLiteral("comment"), comment);
    if (draft.approval) body.insert(QStringLiteral("approval"), draft.approval->toJson());
    if (draft.photoId) body.insert(QStringLiteral("photoId"), *draft.photoId);
    if (draft.sourceAccountId) body.insert(QStringLiteral("sourceAccountId"), *draft.sourceAccountId);
    // The operation name is the fixed cash prefix followed by the draft's attempt. A repeat with
    // the same attempt therefore goes out under the same name, and a new attempt under a different
    // one; the caller has to keep the attempt unchanged when it means the same operation.
    const QJsonValue answer = co_await api.postOnce(PosCore::branchPath(restaurantId, "/cash-operations"), body,
                                                    QString::fromLatin1(moneyOperation::cash) + draft.attempt);
    co_return CashOperation::fromJson(json::answerObject(answer, QStringLiteral("cash operation")));
}

QCoro::Task<QStringList> postDrawerOpen(CoreApi &api, QString restaurantId, QString attempt, QString reason,
                                        std::optional<QString> reasonCode) {
    // Both the code and the words are optional, so the body may go out as an empty object.
    OrderedJsonObject body;
    if (reasonCode) body.insert(QStringLiteral("reasonCode"), *reasonCode);
    const QString words = reason.trimmed();
    if (!words.isEmpty()) body.insert(QStringLiteral("reason"), words);
    const QJsonValue answer = co_await api.postOnce(PosCore::branchPath(restaurantId, "/cash-drawer/open"), body,
                                                    QString::fromLatin1(moneyOperation::drawer) + attempt);
    // toObject() yields an empty object when the answer is not an object, so the texts are then
    // looked up in an empty object.
    co_return json::texts(answer.toObject(), "printers");
}

}  // namespace

CashArea::CashArea(PosCore &core, PrintOrPreview print, QObject *parent)
    : QObject(parent), core_(core), print_(std::move(print)) {}

// Awaits a request that moves cash, announces that it has ended, then hands on its result or its
// exception. The signal is sent after a failure too, since an error such as a lost answer does not
// prove that the server recorded nothing. Listeners hear of it before the awaiting caller resumes.
template <typename T>
QCoro::Task<T> CashArea::moving(QCoro::Task<T> operation) {
    // The area may be destroyed while the request is under way. After the wait, members are
    // reached only through this pointer; the result and the failure live in the coroutine's own
    // frame.
    const QPointer<CashArea> self(this);
    std::exception_ptr failure;
    // An optional lets T do without a default constructor. It is filled exactly when no exception
    // was caught, which is why it can be dereferenced at the end.
    std::optional<T> done;
    try {
        done.emplace(co_await std::move(operation));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) Q_EMIT cashMoved();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*done);
}

// ---- supplier records ----

SupplierOpenItem SupplierOpenItem::fromJson(const QJsonObject &o) {
    SupplierOpenItem r;
    r.kind = json::text(o, "kind");
    r.id = json::text(o, "id");
    r.title = json::text(o, "title");
    r.date = json::text(o, "date");
    r.externalNo = json::optText(o, "externalNo");
    json::amount(o, "amount");
    r.remaining = json::amount(o, "remaining");
    return r;
}

QString SupplierOpenItem::day() const {
    // Takes the day and month from a date written year-month-day: a year followed by "-03-07"
    // shows as "07.03". A text that does not split into three parts, an empty one included, is
    // returned unchanged.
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
    // The fields are read from the top level of the answer, except the number, which sits inside
    // "cashOperation". Without that object the number keeps its initial value.
    r.transactionId = json::text(o, "transactionId");
    r.supplierName = json::text(o, "supplierName");
    json::amount(o, "advance");
    r.balance = json::amount(o, "balance");
    r.training = json::flag(o, "training");
    if (const std::optional<json::Object> operation = json::optObject(o, "cashOperation"))
        r.number = json::optWholeNumber(*operation, "number");
    return r;
}

// ---- lookups of the cash dialogs ----

QCoro::Task<QList<CashOperationType>> CashArea::cashOperationTypes() {
    const Query query{{QStringLiteral("restaurantId"), core_.openBranchId()}};
    co_return co_await core_.api().getItems(QStringLiteral("/cash-operation-types"), query,
                                            CashOperationType::fromJson);
}

QCoro::Task<QList<CashOperation>> CashArea::cashOperationsToday() {
    // The day comes from the core's clock, and the same day is sent as both ends of the range, so
    // the list covers one day.
    const QString today = core_.clock().today().toString(QStringLiteral("yyyy-MM-dd"));
    const Query query{{QStringLiteral("restaurantId"), core_.openBranchId()},
                      {QStringLiteral("from"), today},
                      {QStringLiteral("to"), today}};
    co_return co_await core_.api().getItems(QStringLiteral("/cash-operations"), query, CashOperation::fromJson);
}

QCoro::Task<QList<QJsonObject>> CashArea::cashSources() {
    const QString restaurantId = core_.openBranchId();
    // These rows are passed on as raw JSON objects, without a fromJson step, so the caller reads
    // the fields itself.
    co_return co_await core_.api().getItems(PosCore::branchPath(restaurantId, "/cash-sources"), std::nullopt);
}

QCoro::Task<QList<TillEmployee>> CashArea::tillEmployees(QString text) {
    const QString restaurantId = core_.openBranchId();
    co_return co_await core_.api().getItems(PosCore::branchPath(restaurantId, "/till-employees"), searchQuery(text),
                                            TillEmployee::fromJson);
}

QCoro::Task<QList<TillSupplier>> CashArea::tillSuppliers(QString text) {
    const QString restaurantId = core_.openBranchId();
    co_return co_await core_.api().getItems(PosCore::branchPath(restaurantId, "/till-suppliers"), searchQuery(text),
                                            TillSupplier::fromJson);
}

QCoro::Task<QList<SupplierObligation>> CashArea::supplierObligations(QString supplierId) {
    // The branch and the supplier are both part of the path, so no query is sent. The supplier's
    // id is added through pathSegment(), after the part that branchPath() builds.
    const QString path = PosCore::branchPath(core_.openBranchId(), "/suppliers/") + pathSegment(supplierId) +
                         QStringLiteral("/obligations");
    co_return co_await core_.api().getItems(path, std::nullopt, SupplierObligation::fromJson);
}

// ---- cash operations ----

QCoro::Task<QString> CashArea::requestCashApproval(QString typeId, Money amount, QString reason) {
    const QString restaurantId = core_.openBranchId();
    // Type, amount and reason are all sent, the reason exactly as given, without the trimming that
    // an operation's comment gets. The result is the id of the request, not an approval.
    const OrderedJsonObject body = OrderedJsonObject()
                                       .insert(QStringLiteral("typeId"), typeId)
                                       .insert(QStringLiteral("amount"), amount.toApi())
                                       .insert(QStringLiteral("reason"), reason);
    const QJsonValue answer = co_await core_.api().post(
        PosCore::branchPath(restaurantId, "/cash-operations/approval-requests"), JsonBody(body));
    co_return json::text(json::answerObject(answer, "approval request"), "id");
}

// Uploads a photo for an operation that does not exist yet. The returned id belongs in the draft's
// photoId, through which createCashOperation() ties the two together. No cash moves here, so
// cashMoved() is not emitted.
QCoro::Task<QString> CashArea::sendCashPhotoFirst(QByteArray bytes, QByteArray contentType) {
    const QString restaurantId = core_.openBranchId();
    co_return co_await core_.withBusy(
        postCashPhoto(core_.api(), restaurantId, std::move(bytes), std::move(contentType)));
}

QCoro::Task<CashOperation> CashArea::createCashOperation(CashOperationDraft draft) {
    const QString restaurantId = core_.openBranchId();
    // withBusy() is the inner wrapper and moving() the outer one, so cashMoved() is emitted only
    // after the busy call has finished. The answer is parsed inside both, and an unreadable one
    // therefore still leads to the signal before its exception reaches the caller.
    co_return co_await moving(core_.withBusy(postCashOperation(core_.api(), restaurantId, std::move(draft))));
}

// For an operation that already exists: the photo goes to that operation's own path and the answer
// is the operation again, not a photo id.
QCoro::Task<CashOperation> CashArea::attachCashPhoto(QString operationId, QByteArray bytes, QByteArray contentType) {
    const QString path = cashOperationPath(operationId, "/photos");
    const QJsonValue answer = co_await core_.api().postFile(path, std::move(bytes), std::move(contentType));
    co_return CashOperation::fromJson(json::answerObject(answer, "cash operation"));
}

QCoro::Task<PrintResult> CashArea::printCashSlip(QString operationId) {
    const QString path = cashOperationPath(operationId, "/print");
    // Printing goes through the function given to the constructor, with an empty body, and not
    // directly through the api.
    co_return co_await print_(path, JsonBody(), QStringLiteral("cash-slip"));
}

QCoro::Task<QStringList> CashArea::openDrawer(QString attempt, QString reason, std::optional<QString> reasonCode) {
    const QString restaurantId = core_.openBranchId();
    // Runs as a busy call but outside moving(): opening the drawer does not by itself count as a
    // movement of cash.
    co_return co_await core_.withBusy(
        postDrawerOpen(core_.api(), restaurantId, std::move(attempt), std::move(reason), std::move(reasonCode)));
}

// ---- supplier payments ----

QCoro::Task<SupplierOpenItems> CashArea::supplierOpenItems(QString supplierId) {
    const QString path = PosCore::branchPath(core_.openBranchId(), "/till-suppliers/") + pathSegment(supplierId) +
                         QStringLiteral("/open-items");
    const QJsonValue answer = co_await core_.api().get(path);
    co_return SupplierOpenItems::fromJson(json::answerObject(answer, "supplier open items"));
}

QCoro::Task<SupplierPaid> CashArea::paySupplier(SupplierPayment payment) {
    // The path is built before the first wait, so the payment stays with the branch that was open
    // when it was asked for.
    const QString path = PosCore::branchPath(core_.openBranchId(), "/supplier-payments");
    OrderedJsonObject body = OrderedJsonObject()
                                 .insert(QStringLiteral("typeId"), payment.typeId)
                                 .insert(QStringLiteral("amount"), payment.amount.toApi());
    if (payment.supplierId) body.insert(QStringLiteral("supplierId"), *payment.supplierId);
    // A supplier not yet on record is described by name and phone inside the payment itself, so no
    // separate request creates it first.
    if (payment.newSupplier) {
        const OrderedJsonObject supplier = OrderedJsonObject()
                                               .insert(QStringLiteral("name"), payment.newSupplier->name)
                                               .insert(QStringLiteral("phone"), payment.newSupplier->phone);
        body.insert(QStringLiteral("newSupplier"), supplier);
    }
    // always sent, even empty: the whole payment is then an advance
    OrderedJsonArray allocations;
    for (const SupplierAllocation &allocation : payment.allocations) {
        // The key tells the server what the id refers to: an opening item is sent under
        // "openingLineId", any other under "documentId". An entry carries one of the two, with the
        // part of the payment meant for that item.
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
    // Only the request is inside moving(); the answer is parsed after the signal. An answer that
    // cannot be read still reaches the caller as an exception, but listeners have been told by
    // then.
    const QJsonValue answer = co_await moving(
        core_.api().postOnce(path, body, QString::fromLatin1(moneyOperation::supplierPayment) + payment.attempt));
    co_return SupplierPaid::fromJson(json::answerObject(answer, "supplier payment"));
}

// ---- courier cash ----

QCoro::Task<QList<CourierSettlement>> CashArea::pendingCourierTransfers() {
    // The status filter leaves the choice to the server: the rows are returned as they come, with
    // no second check here.
    const Query query{{QStringLiteral("restaurantId"), core_.openBranchId()},
                      {QStringLiteral("status"), QStringLiteral("PENDING")}};
    co_return co_await core_.api().getItems(QStringLiteral("/courier-cash-settlements"), query,
                                            CourierSettlement::fromJson);
}

QCoro::Task<CourierSettlement> CashArea::confirmCourierTransfer(QString settlementId) {
    const QString path = settlementPath(settlementId, "/confirm");
    // Confirming needs no body, as the settlement's id in the path says it all. The returned
    // settlement is the server's state after the call.
    co_return CourierSettlement::fromJson(json::answerObject(co_await core_.api().post(path), "courier settlement"));
}

QCoro::Task<CourierSettlement> CashArea::rejectCourierTransfer(QString settlementId, QString reason) {
    const QString path = settlementPath(settlementId, "/reject");
    const OrderedJsonObject body = OrderedJsonObject().insert(QStringLiteral("reason"), reason);
    co_return CourierSettlement::fromJson(
        json::answerObject(co_await core_.api().post(path, JsonBody(body)), "courier settlement"));
}

QCoro::Task<CourierSettlement> CashArea::acceptCourierCash(Money amount, QString courierUserId) {
    const QString restaurantId = core_.openBranchId();
    const OrderedJsonObject body = OrderedJsonObject()
                                       .insert(QStringLiteral("restaurantId"), restaurantId)
                                       .insert(QStringLiteral("courierUserId"), courierUserId)
                                       .insert(QStringLiteral("amount"), amount.toApi());
    // The name is made of branch and courier, for example "courier-cash:r1:u7", so requests for
    // two couriers, or for one courier in two branches, go out under different names.
    const QString operation = QStringLiteral("courier-cash:") + restaurantId + QLatin1Char(':') + courierUserId;
    const QJsonValue answer =
        co_await moving(core_.api().postOnce(QStringLiteral("/courier-cash-settlements"), body, operation));
    co_return CourierSettlement::fromJson(json::answerObject(answer, "courier settlement"));
}

}  // namespace tolvu
