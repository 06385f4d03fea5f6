/*
 * Reads a branch's ways of payment and its daily payment report from JSON, and answers questions
 * about a payment type. A type comes either from its own JSON or from a plain method through
 * ofMethod. Both paths fill kind and mode, which the yes-or-no methods and
 * aggregatorPaymentDefault rely on. The report reads its branch totals and each cashier's totals
 * with the same MethodTotal reader.
 */
#include "till/models/payment_types.h"

#include "till/core/json_read.h"

namespace tolvu {

namespace {

const QString kImmediate = QStringLiteral("IMMEDIATE");

CashierMethods readCashier(const json::Object &o) {
    CashierMethods r;
    r.name = json::text(o, "name");
    r.methods = json::list(o, "methods", MethodTotal::fromJson);
    return r;
}

}  // namespace

PaymentMethod PaymentMethod::fromJson(const json::Object &o) {
    PaymentMethod r;
    r.method = json::text(o, "method");
    r.mode = json::text(o, "mode");
    r.instruction = json::optText(o, "instruction");
    return r;
}

QString PaymentMethod::label(const Strings &texts) const {
    return texts.paymentMethod(method);
}

PaymentType PaymentType::fromJson(const json::Object &o) {
    PaymentType r;
    r.id = json::optText(o, "id");
    r.displayName = json::textOr(o, "displayName", "name");
    r.kind = json::text(o, "kind");
    r.method = json::text(o, "method");
    r.mode = json::optText(o, "mode").value_or(kImmediate);
    r.instruction = json::optText(o, "instruction");
    r.categoryName = json::optText(o, "categoryName");
    r.orderLimit = json::optAmount(o, "orderLimit");
    // A type that says nothing about these flags can be combined with others and needs no
    // approval.
    r.combinable = json::optBoolean(o, "combinable").value_or(true);
    r.approvalRequired = json::optBoolean(o, "approvalRequired").value_or(false);
    return r;
}

PaymentType PaymentType::ofMethod(const PaymentMethod &method, const Strings &texts) {
    PaymentType r;
    // This one method gets its own card wording instead of the general method label.
    r.displayName = method.method == u"HALYK" ? texts.halykCard() : method.label(texts);
    if (method.method == u"CASH") {
        r.kind = QStringLiteral("CASH");
    } else if (method.method == u"ONLINE") {
        r.kind = QStringLiteral("ONLINE");
    } else {
        // Every method other than cash and online becomes a card, including one the till does not
        // know.
        r.kind = QStringLiteral("CARD");
    }
    r.method = method.method;
    r.mode = method.mode;
    r.instruction = method.instruction;
    return r;
}

bool PaymentType::cash() const {
    return kind == u"CASH";
}
bool PaymentType::noRevenue() const {
    return kind == u"NO_REVENUE";
}
bool PaymentType::payroll() const {
    return kind == u"PAYROLL";
}
bool PaymentType::aggregator() const {
    return kind == u"AGGREGATOR";
}
// Defined by exclusion, so aggregator types and unknown kinds count as money too.
bool PaymentType::money() const {
    return !noRevenue() && !payroll();
}
bool PaymentType::terminal() const {
    return mode == u"TERMINAL";
}

std::optional<PaymentType> aggregatorPaymentDefault(const QList<PaymentType> &types) {
    const PaymentType *found = nullptr;
    for (const PaymentType &t : types) {
        if (!t.aggregator()) continue;
        // A second aggregator type makes the choice ambiguous, so the search stops with nothing
        // instead of preferring the first.
        if (found) return std::nullopt;
        found = &t;
    }
    if (!found) return std::nullopt;
    // The pointer refers into the caller's list, so the type is copied out for the result.
    return *found;
}

TillAggregator TillAggregator::fromJson(const json::Object &o) {
    TillAggregator r;
    r.code = json::text(o, "code");
    // The code has to be read first, since it stands in for a missing title.
    r.title = json::optText(o, "title").value_or(r.code);
    return r;
}

MethodTotal MethodTotal::fromJson(const json::Object &o) {
    MethodTotal r;
    r.method = json::text(o, "method");
    r.payments = json::integer(o, "payments");
    r.amount = json::amount(o, "amount");
    r.refunds = json::amount(o, "refunds");
    r.net = json::amount(o, "net");
    return r;
}

PaymentReport PaymentReport::fromJson(const json::Object &o) {
    PaymentReport r;
    r.businessDate = json::text(o, "businessDate");
    r.methods = json::list(o, "methods", MethodTotal::fromJson);
    r.kaspiTransfers = json::amount(o, "kaspiTransfers");
    r.amount = json::amount(o, "amount");
    r.net = json::amount(o, "net");
    r.cashiers = json::list(o, "cashiers", readCashier);
    return r;
}

}  // namespace tolvu
