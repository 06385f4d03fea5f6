/*
 * Holds the state of composing one dish: the size, the modifiers, the combo slots, the quantity
 * and the comment. The variant's modifiers are sorted into choice groups, reset fills in the
 * defaults, and toggle, choose and setVariant change the selection. From that shared state missing
 * tells what still blocks the order, hint gives the price and toLine makes the cart line. The
 * groups are cached per variant, so reset has to run whenever the variant changes.
 */
#include "till/models/dish_choice.h"

#include "till/core/exceptions.h"
#include "till/i18n/strings.h"

#include <algorithm>

namespace tolvu {

namespace {

// False for loose modifiers, which have no group, and for a group without a maximum.
bool maxIsOne(const ChoiceGroup &g) { return g.group && g.group->maxSelect == 1; }

// price × quantity, refused like Money's own sums when it leaves the 64-bit range
Money times(Money price, qint64 quantity) {
    // Multiplies whole tiyn, so nothing is rounded: 150000 × 3 = 450000. The built-in reports
    // overflow, which plain signed multiplication would leave undefined.
    qint64 product = 0;
    if (__builtin_mul_overflow(price.tiyn(), quantity, &product))
        throw TillException(QStringLiteral("Amount out of range"));
    return Money(product);
}

}  // namespace

QList<MenuModifier> ChoiceGroup::available() const {
    QList<MenuModifier> out;
    out.reserve(modifiers.size());
    for (const MenuModifier &m : modifiers) {
        if (!m.stopListed) out.append(m);
    }
    return out;
}

namespace {
qsizetype availableCount(const ChoiceGroup &g) {
    return std::count_if(g.modifiers.cbegin(), g.modifiers.cend(), [](const MenuModifier &m) { return !m.stopListed; });
}
}  // namespace

// With a minimum of 1 and three modifiers available the guest must decide. With exactly as many as
// the minimum the group is forced; with fewer it is neither, and missing reports it as stopped.
bool ChoiceGroup::asks() const { return group && group->minSelect > 0 && group->minSelect < availableCount(*this); }

bool ChoiceGroup::forced() const { return group && group->minSelect > 0 && group->minSelect == availableCount(*this); }

bool ChoiceGroup::holds(const QString &modifierId) const {
    return std::any_of(modifiers.cbegin(), modifiers.cend(), [&](const MenuModifier &m) { return m.id == modifierId; });
}

// The result follows the order of the groups, not of the variant's modifiers. Groups the variant
// does not use are left out, and modifiers with no group or an unknown one go last, in a group
// without rules.
QList<ChoiceGroup> groupsOfVariant(const MenuVariant &variant, const ModifierGroups &groups) {
    QHash<QString, QList<MenuModifier>> buckets;
    QList<MenuModifier> loose;
    for (const MenuModifier &m : variant.modifiers) {
        if (m.groupId && groups.contains(*m.groupId)) {
            buckets[*m.groupId].append(m);
        } else {
            loose.append(m);
        }
    }
    QList<ChoiceGroup> out;
    for (const ModifierGroup &g : groups) {
        const auto bucket = buckets.constFind(g.id);
        if (bucket != buckets.cend()) out.append(ChoiceGroup{g, *bucket});
    }
    if (!loose.isEmpty()) out.append(ChoiceGroup{std::nullopt, loose});
    return out;
}

QList<SlotOption> sellableOptions(const MenuSlot &slot) {
    QList<SlotOption> out;
    for (const SlotOption &o : slot.options) {
        if (o.sellable) out.append(o);
    }
    return out;
}

// Prefers the first sellable variant but falls back to the first one, so a fully stopped product
// can still be opened. The reference points into the product, which must outlive it.
const MenuVariant &defaultVariant(const MenuProduct &product) {
    if (product.variants.empty()) throw StateError(QStringLiteral("Product %1 has no variants").arg(product.id));
    const auto sellable = std::find_if(product.variants.cbegin(), product.variants.cend(),
                                       [](const MenuVariant &v) { return v.sellable; });
    return sellable != product.variants.cend() ? *sellable : product.variants.front();
}

DishChoice::DishChoice(const MenuVariant &variant, ModifierGroups groups)
    : groups_(std::move(groups)), variant_(variant.ref()) {
    reset();
}

// Built on first use and kept until reset. Pointers from groupOf lead into this list, so they must
// not be held across a reset.
const QList<ChoiceGroup> &DishChoice::choiceGroups() const {
    if (!choiceGroups_) choiceGroups_ = groupsOfVariant(*variant_, groups_);
    return *choiceGroups_;
}

void DishChoice::reset() {
    // The cache goes first; otherwise the loop below would walk the groups of the previous
    // variant.
    choiceGroups_.reset();
    selected_.clear();
    for (const ChoiceGroup &g : choiceGroups()) {
        if (g.forced()) {
            for (const MenuModifier &m : g.modifiers) {
                if (!m.stopListed) selected_.insert(m.id);
            }
            continue;
        }
        // more defaults than the maximum stay, unless the group is a single choice
        for (const MenuModifier &m : g.modifiers) {
            if (m.stopListed || !m.isDefault) continue;
            selected_.insert(m.id);
            if (maxIsOne(g)) break;
        }
    }
    slotChoices_.clear();
    for (const MenuSlot &slot : variant_->slots) {
        const QList<SlotOption> options = sellableOptions(slot);
        // A slot with nothing to sell gets no entry, which missing later reports by the slot's
        // name.
        if (options.isEmpty()) continue;
        const auto preset =
            std::find_if(options.cbegin(), options.cend(), [](const SlotOption &o) { return o.isDefault; });
        slotChoices_.append({slot.id, (preset != options.cend() ? *preset : options.front()).productVariantId});
    }
}

void DishChoice::setVariant(const MenuVariant &variant) {
    if (variant.id == variant_->id) return;
    // Copied before reset, which clears the selection and puts in the new variant's defaults.
    const QSet<QString> previous = selected_;
    variant_ = variant.ref();
    reset();
    // Modifiers carry over by id, so one offered with both sizes stays chosen.
    for (const ChoiceGroup &g : choiceGroups()) {
        if (g.forced()) continue;
        QStringList kept;
        for (const MenuModifier &m : g.modifiers) {
            if (!m.stopListed && previous.contains(m.id)) kept.append(m.id);
        }
        // Nothing from the old size fits this group, so its defaults stay.
        if (kept.isEmpty()) continue;
        // The guest's own choices replace the defaults and are not added to them: default A with
        // earlier B and C ends as B and C.
        for (const MenuModifier &m : g.modifiers) selected_.remove(m.id);
        // A group that is a single choice in the new size keeps just the first match in menu
        // order.
        if (maxIsOne(g)) kept.resize(1);
        for (const QString &id : kept) selected_.insert(id);
    }
}

std::optional<QString> DishChoice::slotChoice(const QString &slotId) const {
    for (const ComboComponent &c : slotChoices_) {
        if (c.slotId == slotId) return c.productVariantId;
    }
    return std::nullopt;
}

const ChoiceGroup *DishChoice::groupOf(const QString &modifierId) const {
    for (const ChoiceGroup &g : choiceGroups()) {
        if (g.holds(modifierId)) return &g;
    }
    return nullptr;
}

qsizetype DishChoice::selectedIn(const ChoiceGroup &group) const {
    return std::count_if(group.modifiers.cbegin(), group.modifiers.cend(),
                         [&](const MenuModifier &m) { return selected_.contains(m.id); });
}

void DishChoice::toggle(const MenuModifier &modifier) {
    if (modifier.stopListed) return;
    const ChoiceGroup *g = groupOf(modifier.id);
    const std::optional<ModifierGroup> group = g ? g->group : std::nullopt;
    if (selected_.contains(modifier.id)) {
        // the one required choice cannot be cleared, only replaced
        if (group && group->maxSelect == 1 && group->minSelect >= 1) return;
        selected_.remove(modifier.id);
        return;
    }
    // A single choice acts like radio buttons: the old one is dropped before the new one is added.
    if (group && group->maxSelect == 1) {
        for (const MenuModifier &m : g->modifiers) selected_.remove(m.id);
    }
    // The test is "at least", not "equal", because reset may leave more defaults than the maximum.
    // A group without a maximum never fills up.
    if (group && group->maxSelect > 1 && selectedIn(*g) >= *group->maxSelect) return;  // full
    selected_.insert(modifier.id);
}

void DishChoice::choose(const MenuSlot &slot, const SlotOption &option) {
    if (!option.sellable) return;
    // Replacing in place keeps the slots in their order.
    for (ComboComponent &c : slotChoices_) {
        if (c.slotId == slot.id) {
            c.productVariantId = option.productVariantId;
            return;
        }
    }
    slotChoices_.append({slot.id, option.productVariantId});
}

// Optional groups do not count, as the dish can be sold without touching them; a slot counts once
// it has two sellable dishes.
bool DishChoice::needsChoice() const {
    const QList<ChoiceGroup> &groups = choiceGroups();
    if (std::any_of(groups.cbegin(), groups.cend(), [](const ChoiceGroup &g) { return g.asks(); })) return true;
    return std::any_of(variant_->slots.cbegin(), variant_->slots.cend(),
                       [](const MenuSlot &s) { return sellableOptions(s).size() > 1; });
}

QList<ChoiceGroup> DishChoice::shownGroups() const {
    QList<ChoiceGroup> out;
    for (const ChoiceGroup &g : choiceGroups()) {
        if (!g.forced()) out.append(g);
    }
    return out;
}

// Returns the message for the first problem in menu order, groups before slots, and nothing when
// the choice is complete.
std::optional<QString> DishChoice::missing(const Strings &strings) const {
    for (const ChoiceGroup &g : choiceGroups()) {
        if (!g.group) continue;
        const ModifierGroup &group = *g.group;
        const qsizetype count = selectedIn(g);
        const bool unmet = count < group.minSelect || (group.maxSelect && count > *group.maxSelect);
        if (!unmet) continue;
        // Tested first: when too few modifiers are left, asking the guest to choose more could not
        // help.
        if (availableCount(g) < group.minSelect) return strings.groupStopped(group.name);
        if (group.maxSelect == 1) return strings.chooseOneOf(group.name);
        if (!group.maxSelect) return strings.chooseAtLeast(group.name, group.minSelect);
        return strings.chooseFromTo(group.name, group.minSelect, *group.maxSelect);
    }
    for (const MenuSlot &slot : variant_->slots) {
        if (!slotChoice(slot.id)) return strings.chooseOneOf(slot.name);
    }
    return std::nullopt;
}

// The changes in price are added before multiplying, so they apply to each portion: (2 000 + 300)
// × 2 = 4 600. A variant without a price counts as zero.
Money DishChoice::hint() const {
    Money sum = variant_->price.value_or(Money::zero);
    for (const MenuModifier &m : variant_->modifiers) {
        if (selected_.contains(m.id)) sum = sum + m.priceDelta;
    }
    for (const MenuSlot &slot : variant_->slots) {
        const std::optional<QString> chosen = slotChoice(slot.id);
        if (!chosen) continue;
        for (const SlotOption &o : slot.options) {
            if (o.productVariantId == *chosen) sum = sum + o.priceDelta;
        }
    }
    return times(sum, quantity_);
}

QStringList DishChoice::chosenNames() const {
    QStringList names;
    for (const ChoiceGroup &g : choiceGroups()) {
        for (const MenuModifier &m : g.modifiers) {
            if (selected_.contains(m.id)) names.append(m.name);
        }
    }
    // a slot with one possible dish says nothing worth naming
    for (const MenuSlot &slot : variant_->slots) {
        if (sellableOptions(slot).size() <= 1) continue;
        const std::optional<QString> chosen = slotChoice(slot.id);
        for (const SlotOption &o : slot.options) {
            // An unset choice equals no option, so an empty slot adds no name.
            if (o.productVariantId == chosen) names.append(o.name);
        }
    }
    return names;
}

// Does not consult missing, so callers should do that first; an incomplete choice would still
// become a line.
CartLine DishChoice::toLine(const std::optional<QString> &stopListOverrideReason) const {
    CartLine line;
    line.productVariantId = variant_->id;
    line.quantity = quantity_;
    // group by group, so the kitchen reads them as the panel shows them
    for (const ChoiceGroup &g : choiceGroups()) {
        for (const MenuModifier &m : g.modifiers) {
            if (selected_.contains(m.id)) line.modifierIds.append(m.id);
        }
    }
    line.components = slotChoices_;
    // A comment of spaces alone counts as none, so it does not keep the line from merging in
    // sameChoice.
    const QString comment = comment_.trimmed();
    if (!comment.isEmpty()) line.comment = comment;
    line.stopListOverrideReason = stopListOverrideReason;
    return line;
}

// Collected by name in a set, so the order is not kept and two removals with one name appear once.
QSet<QString> DishChoice::removals() const {
    QSet<QString> names;
    for (const MenuModifier &m : variant_->modifiers) {
        if (m.kind == u"EXCLUDE" && selected_.contains(m.id)) names.insert(m.name);
    }
    return names;
}

}  // namespace tolvu
