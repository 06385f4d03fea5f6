#pragma once
// An order's operation history as the server records it, and the lines the history dialog
// shows for each event: its facts and the state before and after it.

#include "till/core/json_value.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvu {

class Strings;

// The order line an event concerns.
struct OperationItem {
    QString name;
    std::optional<QString> sizeLabel;
    QStringList modifiers;

    static OperationItem fromJson(const json::Object &o);

    // The name, then the size label (its blanks made no-break) unless the name already holds it.
    QString title() const;
};

struct OrderOperationEvent {
    QString id;
    // "ITEM_ADDED", "PAYMENT", "RISK_EVENT", ...; another kind gives no facts and no state.
    QString kind;
    QDateTime occurredAt;
    std::optional<QString> userName;
    std::optional<OperationItem> item;
    std::optional<QJsonObject> before;
    std::optional<QJsonObject> after;
    std::optional<QJsonObject> details;
    std::optional<QString> reason;
    std::optional<QString> comment;

    static OrderOperationEvent fromJson(const json::Object &o);

    // The detail lines of the event in the words of `texts`, possibly none. These and the
    // states below fail with FormatError only for an amount that is present but is not one.
    QStringList facts(const Strings &texts) const;
    // The state after the event, for the kinds that change one.
    std::optional<QString> became(const Strings &texts) const;
    // The state before the event.
    std::optional<QString> was(const Strings &texts) const;
};

struct OrderOperationHistory {
    // Changes of lines before this moment were not recorded.
    std::optional<QDateTime> itemsRecordedSince;
    QList<OrderOperationEvent> items;  // in the server's order

    static OrderOperationHistory fromJson(const json::Object &o);
};

}  // namespace tolvu
