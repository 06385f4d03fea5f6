/*
 * Reads the till's cash records from JSON objects: each fromJson starts from a default-built
 * value, fills it member by member and returns it. Nested records are read by handing another
 * fromJson to a list or record helper, which is how a session brings in its report and mix-up
 * hints. Some members are read and the result dropped: the read is there for the check the helper
 * makes, and the struct has no field for the value. The remaining methods, lacksPhoto(), out() and
 * where(), work only on fields already read, so they mean something only on a filled record.
 */
#include "till/models/till_records.h"

#include "till/core/json_read.h"

namespace tolvu {

namespace {
// Stands in for a counterparty kind that was not given, so that users of the type compare one
// plain text and need no case for an unset value.
const QString kNone = QStringLiteral("NONE");
const QString kEmpty = QStringLiteral("");
}  // namespace

TillMixupHint TillMixupHint::fromJson(const json::Object &o) {
    TillMixupHint r;
    r.paymentId = json::text(o, "paymentId");
    r.orderId = json::text(o, "orderId");
    r.orderNo = json::integer(o, "orderNo");
    r.paymentTypeName = json::text(o, "paymentTypeName");
    r.amount = json::amount(o, "amount");
    r.surplus = json::amount(o, "surplus");
    r.at = json::instant(o, "at");
    return r;
}

TillSession TillSession::fromJson(const json::Object &o) {
    TillSession r;
    r.id = json::text(o, "id");
    r.status = json::text(o, "status");
    r.blind = json::optBoolean(o, "blind").value_or(false);
    // Read for its check only, like the opening figures, "previousClosingCounted" and
    // "closingReason" below; a session keeps none of them.
    json::optText(o, "cashierName");
    r.openedAt = json::instant(o, "openedAt");
    json::optAmount(o, "openingCounted");
    json::optAmount(o, "openingDifference");
    json::optAmount(o, "previousClosingCounted");
    r.closingCounted = json::optAmount(o, "closingCounted");
    r.closingDifference = json::optAmount(o, "closingDifference");
    json::optText(o, "closingReason");
    r.deductionId = json::optText(o, "deductionId");
    // Stays unset when the session carries no report, which keeps "no report" distinct from a
    // report whose figures are all zero.
    r.report = json::optRecord(o, "report", TillReport::fromJson);
    r.mixupHints = json::list(o, "mixupHints", TillMixupHint::fromJson);
    return r;
}

TillHandover TillHandover::fromJson(const json::Object &o) {
    TillHandover r;
    r.id = json::text(o, "id");
    // Neither this id nor "status" below has a field in the struct; both reads only check the
    // member.
    json::text(o, "fromSessionId");
    r.fromUserId = json::text(o, "fromUserId");
    r.fromName = json::text(o, "fromName");
    r.toUserId = json::text(o, "toUserId");
    r.toName = json::text(o, "toName");
    r.fromCounted = json::amount(o, "fromCounted");
    // Without a figure of its own the hand-over passes on all that was counted: "fromCounted"
    // 50000 and no "handedOver" give 50000 here. The line uses r.fromCounted, so it must stay
    // below the line that reads it.
    r.handedOver = json::optAmount(o, "handedOver").value_or(r.fromCounted);
    r.fromComment = json::optText(o, "fromComment");
    json::text(o, "status");
    return r;
}

HandoverReceiver HandoverReceiver::fromJson(const json::Object &o) {
    HandoverReceiver r;
    r.userId = json::text(o, "userId");
    r.name = json::text(o, "name");
    return r;
}

TillCustody TillCustody::fromJson(const json::Object &o) {
    TillCustody r;
    r.userId = json::text(o, "userId");
    r.name = json::text(o, "name");
    // An amount that is not given stays unset instead of becoming zero, so the screen can tell an
    // unknown sum from no cash.
    r.amount = json::optAmount(o, "amount");
    return r;
}

TillShiftState TillShiftState::fromJson(const json::Object &o) {
    TillShiftState state;
    state.checkInAt = json::optInstant(o, "checkInAt");
    // Only the id is taken from the nested session. The object itself is optional, but once it is
    // there its "id" is read as a required text.
    if (const std::optional<json::Object> session = json::optObject(o, "tillSession"))
        state.tillSessionId = json::text(*session, "id");
    state.floatAmount = json::optAmount(o, "floatAmount");
    state.custody = json::optRecord(o, "custody", TillCustody::fromJson);
    state.cashOverLimit = json::flag(o, "cashOverLimit");
    state.sendOnPayment = json::flag(o, "sendOnPayment");
    state.aggregatorPaymentOrdersOnly = json::flag(o, "aggregatorPaymentOrdersOnly");
    state.sessionRequired = json::flag(o, "sessionRequired");
    state.required = json::flag(o, "required");
    return state;
}

MyTillCash MyTillCash::fromJson(const json::Object &o) {
    MyTillCash r;
    r.accountId = json::text(o, "accountId");
    r.accountName = json::text(o, "accountName");
    r.amount = json::amount(o, "amount");
    json::text(o, "restaurantId");
    json::optBoolean(o, "responsible");
    return r;
}

CashAccount CashAccount::fromJson(const json::Object &o) {
    CashAccount r;
    r.id = json::text(o, "id");
    r.displayName = json::textOr(o, "displayName", "name");
    r.type = json::text(o, "type");
    r.holderUserId = json::optText(o, "holderUserId");
    const auto balance = json::optAmount(o, "balance");
    // An absent balance sets the flag and leaves zero in r.balance, so the figure counts only
    // while balanceHidden is false. A given balance of 0 yields false and 0; no balance yields
    // true and 0. Code that adds up or shows balances has to look at the flag first.
    r.balanceHidden = !balance;
    r.balance = balance.value_or(Money::zero);
    return r;
}

CashOperation CashOperation::fromJson(const json::Object &o) {
    CashOperation r;
    r.id = json::text(o, "id");
    r.typeName = json::text(o, "typeName");
    r.direction = json::text(o, "direction");
    r.amount = json::amount(o, "amount");
    r.status = json::text(o, "status");
    r.counterparty = json::optText(o, "counterparty");
    r.comment = json::optText(o, "comment");
    // The field is a plain text, so an operation without a named author gets an empty one.
    r.createdByName = json::optText(o, "createdByName").value_or(kEmpty);
    r.occurredAt = json::instant(o, "occurredAt");
    r.training = json::flag(o, "training");
    r.tillBalance = json::optAmount(o, "tillBalance");
    r.number = json::optWholeNumber(o, "number");
    r.photoRequired = json::flag(o, "photoRequired");
    // Only the number of entries is kept, not the photos themselves. A missing array counts as 0,
    // the value lacksPhoto() looks for.
    r.photoCount = json::optArray(o, "photos").value_or(json::Array()).size();
    return r;
}

// Training operations are exempt whatever the other fields say. With photoRequired true and
// training false, a photoCount of 0 gives true and 1 gives false.
bool CashOperation::lacksPhoto() const { return photoRequired && photoCount == 0 && !training; }

CashOperationType CashOperationType::fromJson(const json::Object &o) {
    CashOperationType r;
    r.id = json::text(o, "id");
    r.name = json::text(o, "name");
    r.sourceChoice = json::optBoolean(o, "sourceChoice").value_or(false);
    r.direction = json::text(o, "direction");
    r.counterpartyKind = json::optText(o, "counterpartyKind").value_or(kNone);
    r.categoryName = json::optText(o, "categoryName");
    r.accountName = json::optText(o, "accountDisplayName");
    // The plain account name is only the second choice; a display name found above is not
    // overwritten.
    if (!r.accountName) r.accountName = json::optText(o, "accountName");
    r.branchSafe = json::optBoolean(o, "branchSafe").value_or(false);
    r.amountLimit = json::optAmount(o, "amountLimit");
    r.commentRequired = json::optBoolean(o, "commentRequired").value_or(false);
    r.description = json::optText(o, "description");
    // Checked but not kept: for an operation type only "photoMandatory" below has a field.
    json::optBoolean(o, "photoRequired");
    r.photoMandatory = json::optBoolean(o, "photoMandatory").value_or(false);
    r.approvalRequired = json::optBoolean(o, "approvalRequired").value_or(false);
    return r;
}

// The match is exact, so every direction other than "OUT" counts as incoming and takes the "from"
// wordings in where().
bool CashOperationType::out() const { return direction == u"OUT"; }

// The first source that is set decides, in the order branch safe, category, account; a type with
// both branchSafe and a category therefore shows the safe. The category text does not depend on
// the direction, the other two do. For example, direction "OUT" with only the account name "Bank"
// set gives texts.toAccount("Bank"), and with "IN" it gives texts.fromAccount("Bank").
QString CashOperationType::where(const Strings &texts) const {
    if (branchSafe) return out() ? texts.toBranchSafe() : texts.fromBranchSafe();
    if (categoryName) return texts.cashCategory(*categoryName);
    if (!accountName) return {};
    return out() ? texts.toAccount(*accountName) : texts.fromAccount(*accountName);
}

CourierSettlement CourierSettlement::fromJson(const json::Object &o) {
    CourierSettlement r;
    r.id = json::text(o, "id");
    // Read for its check only, as are "transactionId", "status" and "rejectReason" below.
    json::text(o, "courierUserId");
    r.courierName = json::text(o, "courierName");
    r.method = json::text(o, "method");
    r.amount = json::amount(o, "amount");
    r.reference = json::optText(o, "reference");
    json::optText(o, "transactionId");
    json::text(o, "status");
    json::optText(o, "rejectReason");
    r.createdAt = json::instant(o, "createdAt");
    return r;
}

TillEmployee TillEmployee::fromJson(const json::Object &o) {
    TillEmployee r;
    r.id = json::text(o, "id");
    r.fullName = json::text(o, "fullName");
    r.position = json::optText(o, "position");
    return r;
}

TillSupplier TillSupplier::fromJson(const json::Object &o) {
    TillSupplier r;
    r.id = json::text(o, "id");
    r.name = json::text(o, "name");
    return r;
}

SupplierObligation SupplierObligation::fromJson(const json::Object &o) {
    SupplierObligation r;
    r.id = json::text(o, "id");
    r.title = json::text(o, "title");
    r.remaining = json::amount(o, "remaining");
    // The due date is checked as a text but not kept; the record holds only what is left to pay.
    json::text(o, "dueDate");
    return r;
}

}  // namespace tolvu
