#pragma once
// An order's loyalty state as the server reports it: the promotions considered, the promo codes
// entered and the guest's bonuses.

#include "till/core/json_value.h"
#include "till/core/money.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvu {

struct PromotionDecision {
    QString name;
    bool applied = false;
    // Why it was not applied ("MIN_CHECK", "NEEDS_CODE", ...); the text tables word the codes.
    std::optional<QString> reason;
    Money amount;  // the discount it gave

    static PromotionDecision fromJson(const json::Object &o);
};

struct OrderLoyalty {
    QList<PromotionDecision> promotions;
    QStringList promoCodes;
    Money bonusSpent;
    // Nothing when the order has no guest: then bonuses cannot be spent.
    std::optional<Money> bonusAvailable;
    // The most the order may be paid with bonuses.
    std::optional<Money> bonusMax;

    static OrderLoyalty fromJson(const json::Object &o);
};

}  // namespace tolvu
