/*
 * Turns the server's loyalty object into plain records, reading each listed promotion through
 * PromotionDecision::fromJson.
 */
#include "till/models/order_loyalty.h"

#include "till/core/json_read.h"

namespace tolvu {

PromotionDecision PromotionDecision::fromJson(const json::Object &o) {
    PromotionDecision p;
    p.name = json::text(o, "name");
    p.applied = json::boolean(o, "applied");
    p.reason = json::optText(o, "reason");
    p.amount = json::optAmount(o, "amount").value_or(Money::zero);
    return p;
}

OrderLoyalty OrderLoyalty::fromJson(const json::Object &o) {
    OrderLoyalty l;
    l.promotions = json::list(o, "promotions", PromotionDecision::fromJson);
    l.promoCodes = json::texts(o, "promoCodes");
    l.bonusSpent = json::optAmount(o, "bonusSpent").value_or(Money::zero);
    // Unlike bonusSpent, these two stay empty when no amount is read, so a missing balance is not
    // taken for a zero one.
    l.bonusAvailable = json::optAmount(o, "bonusAvailable");
    l.bonusMax = json::optAmount(o, "bonusMax");
    return l;
}

}  // namespace tolvu
