#pragma once
// The cashier's choice for one dish while it is put together: variant, modifiers, the dish of
// each combo slot, quantity and the wish for the kitchen, with the dish's defaults and its
// completeness rules. It talks to nothing; the screen that builds the dish owns it.

#include "till/models/cart_line.h"
#include "till/models/menu.h"
#include "till/core/money.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvu {

class Strings;

// The modifiers of one variant that belong to one group.
struct ChoiceGroup {
    std::optional<ModifierGroup> group;  // nothing: modifiers whose group the menu does not know
    QList<MenuModifier> modifiers;       // in the variant's order; never empty

    // The modifiers not on the stop list, in order.
    QList<MenuModifier> available() const;
    // The cashier has to pick: a minimum above 0 and below the number available.
    bool asks() const;
    // Exactly as many available as the minimum asks: all of them go on the dish, unshown.
    bool forced() const;
    bool holds(const QString &modifierId) const;
};

// The variant's modifiers by group: groups in the menu's order, then the loose ones as one
// group without limits.
QList<ChoiceGroup> groupsOfVariant(const MenuVariant &variant, const ModifierGroups &groups);
// The slot's options that can be chosen now, in order.
QList<SlotOption> sellableOptions(const MenuSlot &slot);
// The product's first sellable variant, else its first. Throws StateError for a product
// without variants (a menu never holds one).
const MenuVariant &defaultVariant(const MenuProduct &product);

class DishChoice {
public:
    // A choice of quantity 1 without comment, with the variant's defaults applied.
    DishChoice(const MenuVariant &variant, ModifierGroups groups);

    const ModifierGroups &groups() const { return groups_; }
    const MenuVariant &variant() const { return *variant_; }
    // Switches to another variant (another size of the dish): the defaults of the new one, with
    // each group keeping the modifiers chosen before that it also offers; slots go back to their
    // defaults. The same variant id changes nothing.
    void setVariant(const MenuVariant &variant);

    const QSet<QString> &selected() const { return selected_; }
    // The dish chosen for each combo slot, in the order the slots were first filled.
    const QList<ComboComponent> &slotChoices() const { return slotChoices_; }
    std::optional<QString> slotChoice(const QString &slotId) const;

    qint64 quantity() const { return quantity_; }
    void setQuantity(qint64 quantity) { quantity_ = quantity; }
    const QString &comment() const { return comment_; }
    void setComment(const QString &comment) { comment_ = comment; }

    // The variant's modifiers by group, worked out once per variant.
    const QList<ChoiceGroup> &choiceGroups() const;

    // Selects or clears a modifier within its group's limits; a stop-listed one does nothing.
    void toggle(const MenuModifier &modifier);
    // Puts the option's dish in the slot when the option can be sold now.
    void choose(const MenuSlot &slot, const SlotOption &option);

    // The dish must go through the choice panel: a group asks, or a slot offers a choice.
    bool needsChoice() const;
    // The groups the panel shows: all but the forced ones.
    QList<ChoiceGroup> shownGroups() const;
    // What is still missing, in the words of `strings`; nothing when the choice is complete.
    std::optional<QString> missing(const Strings &strings) const;
    // The price of the choice, times the quantity.
    Money hint() const;
    // The chosen modifiers' names, then the dishes of the slots that offered a choice.
    QStringList chosenNames() const;
    // The names of the chosen "EXCLUDE" modifiers.
    QSet<QString> removals() const;
    // The line for the cart, complete or not (the panel checks missing() first).
    CartLine toLine(const std::optional<QString> &stopListOverrideReason) const;

private:
    void reset();
    const ChoiceGroup *groupOf(const QString &modifierId) const;
    qsizetype selectedIn(const ChoiceGroup &group) const;

    ModifierGroups groups_;
    MenuVariantRef variant_;
    QSet<QString> selected_;
    QList<ComboComponent> slotChoices_;
    qint64 quantity_ = 1;
    QString comment_;
    mutable std::optional<QList<ChoiceGroup>> choiceGroups_;
};

}  // namespace tolvu
