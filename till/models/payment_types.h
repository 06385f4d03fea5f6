#pragma once
// The ways of payment a branch offers, the aggregators it takes orders from at the till, and
// the day's payments by method.

#include "till/core/json_value.h"
#include "till/i18n/strings.h"
#include "till/core/money.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tolvu {

// A plain payment method of the branch.
struct PaymentMethod {
    QString method;
    QString mode;
    std::optional<QString> instruction;

    static PaymentMethod fromJson(const json::Object &o);

    QString label(const Strings &texts = Strings::of()) const;
};

struct PaymentType {
    std::optional<QString> id;  // none for a type made from a plain method
    QString displayName;
    QString kind;  // "CASH", "CARD", "ONLINE", "NO_REVENUE", "PAYROLL", "AGGREGATOR"
    QString method;
    QString mode;  // "IMMEDIATE" when the server gives none
    std::optional<QString> instruction;
    std::optional<QString> categoryName;
    std::optional<Money> orderLimit;  // the most payments of this type may cover of one order
    bool combinable = true;           // false: only while the order has no succeeded payment
    bool approvalRequired = false;

    static PaymentType fromJson(const json::Object &o);
    // One type per method, for a branch that lists no types of its own.
    static PaymentType ofMethod(const PaymentMethod &method, const Strings &texts = Strings::of());

    bool cash() const;
    bool noRevenue() const;
    bool payroll() const;
    bool aggregator() const;
    bool money() const;  // brings revenue
    bool terminal() const;
};

// The aggregator type to preselect: only when the branch has exactly one.
std::optional<PaymentType> aggregatorPaymentDefault(const QList<PaymentType> &types);

struct TillAggregator {
    QString code;
    QString title;  // the code when the server gives no title

    static TillAggregator fromJson(const json::Object &o);
};

struct MethodTotal {
    QString method;
    qint64 payments = 0;  // how many
    Money amount;
    Money refunds;
    Money net;

    bool operator==(const MethodTotal &) const = default;
    static MethodTotal fromJson(const json::Object &o);
};

struct CashierMethods {
    QString name;
    QList<MethodTotal> methods;

    bool operator==(const CashierMethods &) const = default;
};

// The branch's payments of one business day by method.
struct PaymentReport {
    QString businessDate;
    QList<MethodTotal> methods;
    Money kaspiTransfers;  // refunded by Kaspi transfer instead of the payment's own method
    Money amount;
    Money net;
    QList<CashierMethods> cashiers;

    bool operator==(const PaymentReport &) const = default;
    static PaymentReport fromJson(const json::Object &o);
};

}  // namespace tolvu
