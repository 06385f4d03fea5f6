/*
 * Turns an order line into the JSON the server takes and decides whether two lines are the same
 * dish and may be merged. The two sides agree on what counts as empty: a missing comment and an
 * empty one are sent alike and compare as equal.
 */
#include "till/models/cart_line.h"

#include <QSet>

namespace tolvu {

OrderedJsonObject CartLine::toJson() const {
    OrderedJsonObject o;
    o.insert(QStringLiteral("productVariantId"), productVariantId);
    o.insert(QStringLiteral("quantity"), quantity);
    // An empty list leaves the member out altogether, so the server gets no empty array.
    if (!modifierIds.isEmpty()) {
        OrderedJsonArray ids;
        for (const QString &id : modifierIds) ids.append(id);
        o.insert(QStringLiteral("modifierIds"), ids);
    }
    if (!components.isEmpty()) {
        OrderedJsonArray slots;
        for (const ComboComponent &c : components) {
            OrderedJsonObject slot;
            slot.insert(QStringLiteral("slotId"), c.slotId);
            slot.insert(QStringLiteral("productVariantId"), c.productVariantId);
            slots.append(slot);
        }
        o.insert(QStringLiteral("components"), slots);
    }
    if (comment && !comment->isEmpty()) o.insert(QStringLiteral("comment"), *comment);
    if (stopListOverrideReason) o.insert(QStringLiteral("stopListOverrideReason"), *stopListOverrideReason);
    return o;
}

// Modifiers are compared as sets, so A, B matches B, A. Quantity is ignored, as it is what merging
// adds up.
bool CartLine::sameChoice(const CartLine &other) const {
    if (productVariantId != other.productVariantId) return false;
    // A line that repeats a modifier is not a plain choice any more; only this side is checked.
    const QSet<QString> mine(modifierIds.cbegin(), modifierIds.cend());
    if (mine.size() != modifierIds.size()) return false;
    const QSet<QString> theirs(other.modifierIds.cbegin(), other.modifierIds.cend());
    if (mine != theirs) return false;
    // With equal sizes, finding each component on the other side is enough, whatever the order.
    if (components.size() != other.components.size()) return false;
    for (const ComboComponent &c : components)
        if (!other.components.contains(c)) return false;
    if (comment.value_or(QString()) != other.comment.value_or(QString())) return false;
    return !stopListOverrideReason && !other.stopListOverrideReason;
}

}  // namespace tolvu
