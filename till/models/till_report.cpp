/*
 * Reads the X report and the operations behind its rows from JSON, and builds the filter that
 * narrows the report. TillReport::fromJson is the centre: it passes the row readers to the list
 * and record helpers and flattens two small nested records into its own fields. Reads whose result
 * is dropped only check a member. A filter is handled as a value: the "with" methods return
 * changed copies, and query() turns the set fields into parameters, leaving out the display names.
 */
#include "till/models/till_report.h"

#include "till/core/instant.h"
#include "till/core/json_read.h"

namespace tolvu {

namespace {

// The id comes from "userId", so a cashier listed in the report can be given to withCashier() as
// it is.
ReportCashier readCashier(const json::Object &o) {
    ReportCashier r;
    r.id = json::text(o, "userId");
    r.name = json::text(o, "name");
    return r;
}

// A member read only when it is an amount text; anything else is taken as not given.
std::optional<Money> amountIfText(const json::Object &o, json::Key k) {
    // The type is tested first, so a number, a null or a missing member gives nothing and never
    // reaches json::amount. A text that is no amount still goes there.
    if (!o.value(k.view()).isString()) return std::nullopt;
    return json::amount(o, k);
}

std::optional<Money> readKaspiTransfers(const json::Object &o) {
    return amountIfText(o, "amount");
}

// Carries the two values of "noRevenue" until TillReport::fromJson copies them into its own
// fields.
struct NoRevenue {
    qint64 orders = 0;
    std::optional<Money> cost;
};
NoRevenue readNoRevenue(const json::Object &o) {
    // The braces fill the members in the order they are declared, so this line and NoRevenue must
    // change together.
    return {json::optInteger(o, "orders").value_or(0), amountIfText(o, "cost")};
}

}  // namespace

TillTypeTotal TillTypeTotal::fromJson(const json::Object &o) {
    TillTypeTotal r;
    r.paymentTypeId = json::optText(o, "paymentTypeId");
    r.displayName = json::textOr(o, "displayName", "name");
    json::text(o, "kind");
    r.payments = json::integer(o, "payments");
    // Checked but not kept; the row holds the refunds and the net figure instead.
    json::amount(o, "amount");
    r.atDoor = json::optAmount(o, "atDoor").value_or(Money::zero);
    r.refunds = json::amount(o, "refunds");
    r.net = json::amount(o, "net");
    return r;
}

TillCashTypeTotal TillCashTypeTotal::fromJson(const json::Object &o) {
    json::optText(o, "typeId");
    json::text(o, "name");
    json::text(o, "direction");
    json::integer(o, "operations");
    json::amount(o, "amount");
    return {};
}

TillCashLine TillCashLine::fromJson(const json::Object &o) {
    TillCashLine r;
    r.code = json::text(o, "code");
    r.name = json::text(o, "name");
    r.amount = json::amount(o, "amount");
    return r;
}

TillCategoryTotal TillCategoryTotal::fromJson(const json::Object &o) {
    TillCategoryTotal r;
    r.categoryId = json::text(o, "categoryId");
    r.name = json::text(o, "name");
    r.quantity = json::integer(o, "quantity");
    r.amount = json::optAmount(o, "amount");
    return r;
}

TillReport TillReport::fromJson(const json::Object &o) {
    TillReport r;
    json::text(o, "kind");
    r.byType = json::requiredList(o, "byType", TillTypeTotal::fromJson);
    r.salesNet = json::optAmount(o, "salesNet");
    // Two optionals are nested here: the outer is empty without the record, the inner without an
    // amount text. The star removes the outer one, so a record lacking its amount leaves the field
    // unset, just as a missing record does.
    if (auto kaspi = json::optRecord(o, "kaspiTransfers", readKaspiTransfers)) r.kaspiTransfersAmount = *kaspi;
    if (auto noRevenue = json::optRecord(o, "noRevenue", readNoRevenue)) {
        r.noRevenueOrders = noRevenue->orders;
        r.noRevenueCost = noRevenue->cost;
    }
    // The resulting list is dropped: the member has to be there and its rows readable, but no
    // field of the report is filled from it.
    json::requiredList(o, "cashOperations", TillCashTypeTotal::fromJson);
    r.cashLines = json::requiredList(o, "cashLines", TillCashLine::fromJson);
    r.cashExpected = json::optAmount(o, "cashExpected");
    r.openingLeft = json::optAmount(o, "openingLeft");
    r.byCategory = json::list(o, "byCategory", TillCategoryTotal::fromJson);
    r.cashiers = json::list(o, "cashiers", readCashier);
    const json::Value filters = o.value(QLatin1StringView("filters"));
    // Whatever is neither missing nor null counts, so even an empty object marks the report as
    // filtered.
    r.filtered = !filters.isUndefined() && !filters.isNull();
    return r;
}

TillOperation TillOperation::fromJson(const json::Object &o) {
    TillOperation r;
    r.id = json::text(o, "id");
    r.kind = json::text(o, "kind");
    r.at = json::instant(o, "at");
    r.title = json::text(o, "title");
    r.detail = json::optText(o, "detail");
    r.amount = json::amount(o, "amount");
    r.orderId = json::optText(o, "orderId");
    r.byName = json::optText(o, "byName");
    r.comment = json::optText(o, "comment");
    return r;
}

// Whether a field is set decides, not what it holds: an optional with an empty text is still sent.
// A filter with orderType "PICKUP" and cashierUserId "u1" gives exactly these two pairs, in that
// order.
QList<QPair<QString, QString>> TillReportFilter::query() const {
    QList<QPair<QString, QString>> q;
    if (orderType) q.append({QStringLiteral("orderType"), *orderType});
    if (paymentType) q.append({QStringLiteral("paymentType"), *paymentType});
    if (cashierUserId) q.append({QStringLiteral("cashierUserId"), *cashierUserId});
    if (from) q.append({QStringLiteral("from"), instantText(*from)});
    if (to) q.append({QStringLiteral("to"), instantText(*to)});
    return q;
}

// The id and its display name change together, so the name on screen cannot lag behind the id that
// query() sends.
TillReportFilter TillReportFilter::withCashier(const std::optional<QString> &userId,
                                               const std::optional<QString> &name) const {
    TillReportFilter f = *this;
    f.cashierUserId = userId;
    f.cashierName = name;
    return f;
}

// Both ends are replaced at once. To move only one, pass the present value of the other, or it is
// cleared.
TillReportFilter TillReportFilter::withTime(const std::optional<QDateTime> &from,
                                            const std::optional<QDateTime> &to) const {
    TillReportFilter f = *this;
    f.from = from;
    f.to = to;
    return f;
}

TillReportFilter TillReportFilter::withPaymentType(const std::optional<QString> &id,
                                                   const std::optional<QString> &name) const {
    TillReportFilter f = *this;
    f.paymentType = id;
    f.paymentTypeName = name;
    return f;
}

TillReportFilter TillReportFilter::withOrderType(const std::optional<QString> &type) const {
    TillReportFilter f = *this;
    f.orderType = type;
    return f;
}

}  // namespace tolvu
