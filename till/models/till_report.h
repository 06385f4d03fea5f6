#pragma once
// The X report of a till session, the lines behind a report row, and the filter that narrows
// the report on the till tab.

#include "till/core/json_value.h"
#include "till/core/money.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tolvu {

// A row of the report's totals by payment type.
struct TillTypeTotal {
    std::optional<QString> paymentTypeId;  // without it the row is neither drilled into nor a filter
    QString displayName;
    qint64 payments = 0;
    Money atDoor;  // paid on delivery
    Money refunds;
    Money net;

    bool operator==(const TillTypeTotal &) const = default;
    static TillTypeTotal fromJson(const json::Object &o);
};

// A cash operation type's total; checked on reading, nothing of it is shown.
struct TillCashTypeTotal {
    static TillCashTypeTotal fromJson(const json::Object &o);
};

// A line of the drawer's movement.
struct TillCashLine {
    QString code;  // "OPENING" marks the opening float
    QString name;
    Money amount;  // signed

    bool operator==(const TillCashLine &) const = default;
    static TillCashLine fromJson(const json::Object &o);
};

struct TillCategoryTotal {
    QString categoryId;
    QString name;
    qint64 quantity = 0;  // pieces sold
    std::optional<Money> amount;

    bool operator==(const TillCategoryTotal &) const = default;
    static TillCategoryTotal fromJson(const json::Object &o);
};

struct ReportCashier {
    QString id;
    QString name;

    bool operator==(const ReportCashier &) const = default;
};

struct TillReport {
    QList<TillTypeTotal> byType;
    std::optional<Money> salesNet;
    std::optional<Money> kaspiTransfersAmount;
    qint64 noRevenueOrders = 0;
    std::optional<Money> noRevenueCost;
    QList<TillCashLine> cashLines;
    std::optional<Money> cashExpected;  // none when the session counts blind
    std::optional<Money> openingLeft;
    QList<TillCategoryTotal> byCategory;
    QList<ReportCashier> cashiers;  // what the filter offers
    bool filtered = false;          // the server computed the report under a filter

    bool operator==(const TillReport &) const = default;
    static TillReport fromJson(const json::Object &o);
};

// One line behind a report row.
struct TillOperation {
    QString id;
    QString kind;  // "ORDER" stands for a whole order
    QDateTime at;
    QString title;
    std::optional<QString> detail;
    Money amount;  // signed
    std::optional<QString> orderId;
    std::optional<QString> byName;
    std::optional<QString> comment;

    static TillOperation fromJson(const json::Object &o);
};

// The narrowing of a till-session report; a field left empty does not filter. The names are
// for display only and never reach the server.
struct TillReportFilter {
    std::optional<QString> orderType;  // "DINE_IN", "PICKUP", "DELIVERY" or "AGGREGATOR"
    std::optional<QString> paymentType;
    std::optional<QString> paymentTypeName;
    std::optional<QString> cashierUserId;
    std::optional<QString> cashierName;
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;

    // The set fields as query parameters, in a fixed order; instants in UTC with milliseconds
    // and "Z". Also the body of the report's print request.
    QList<QPair<QString, QString>> query() const;

    // Copies with only the named fields replaced (none clears them).
    TillReportFilter withCashier(const std::optional<QString> &userId, const std::optional<QString> &name) const;
    TillReportFilter withTime(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to) const;
    TillReportFilter withPaymentType(const std::optional<QString> &id, const std::optional<QString> &name) const;
    TillReportFilter withOrderType(const std::optional<QString> &type) const;

    bool operator==(const TillReportFilter &) const = default;
};

}  // namespace tolvu
