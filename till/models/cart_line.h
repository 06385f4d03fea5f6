#pragma once
// A line of the order as the till composes it and sends it to the server.

#include "till/core/ordered_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvu {

// The dish chosen for one slot of a combo.
struct ComboComponent {
    QString slotId;
    QString productVariantId;

    bool operator==(const ComboComponent &) const = default;
};

struct CartLine {
    QString productVariantId;
    qint64 quantity = 1;      // the one field the cart changes in place
    QStringList modifierIds;  // in the order chosen
    QList<ComboComponent> components;
    std::optional<QString> comment;
    std::optional<QString> stopListOverrideReason;

    // The server's form, members in a fixed order; empty lists and an empty comment are left
    // out, while an override reason is sent whenever there is one, even an empty one.
    OrderedJsonObject toJson() const;

    // Whether `other`, about to be added, is the same dish made the same way, so that this line
    // takes its quantity instead. A line sold over the stop list never merges: each override
    // carries its own reason.
    bool sameChoice(const CartLine &other) const;
};

}  // namespace tolvu
