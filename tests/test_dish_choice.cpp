// Building one dish: defaults and forced groups, taps within a group's limits, combo slots,
// switching sizes, what is missing, the price and the names of the choice, and its cart line.

#include "till/i18n/strings.h"
#include "till/models/dish_choice.h"
#include "till/models/menu.h"

#include <QJsonArray>
#include <QTest>

#include <algorithm>

using namespace tolvu;

namespace {

// Modifiers written as "a b* c! d-": * default, ! stop-listed, - an "EXCLUDE" modifier; each
// costs 10 ₸ more than the one before it (a 10, b 20, ...).
QJsonArray modifiers(const QString &shape, const QString &group) {
    // Each word becomes one modifier. Its marks are turned into fields first and then stripped, so
    // "b*!" gives the id b, the name "Мод b", and both isDefault and STOP_LIST.
    QJsonArray out;
    int price = 0;
    for (QString word : shape.split(u' ', Qt::SkipEmptyParts)) {
        // The price goes up for every word, marked or not: in "a b- c-" the modifier c costs 30.
        // Each call starts again at 10.
        QJsonObject m{{"priceDelta", QString::number(price += 10)}};
        // An empty group leaves groupId out altogether, which makes the modifier a loose one.
        if (!group.isEmpty()) m.insert("groupId", group);
        // The optional fields are written only when their mark is present, so an unmarked modifier
        // also tests what Menu::fromJson takes for a missing key.
        if (word.contains(u'*')) m.insert("isDefault", true);
        if (word.contains(u'!')) m.insert("availability", "STOP_LIST");
        if (word.contains(u'-')) m.insert("kind", "EXCLUDE");
        word.remove(u'*').remove(u'!').remove(u'-');
        m.insert("id", word);
        m.insert("name", QStringLiteral("Мод ") + word);
        out.append(m);
    }
    return out;
}

// Joins the elements of both lists. QJsonArray's own + takes a single value and would add b as one
// nested array, so this exact match has to stay for the calls that chain modifiers().
QJsonArray operator+(QJsonArray a, const QJsonArray &b) {
    for (const QJsonValue &v : b) a.append(v);
    return a;
}

// Without max the key maxSelect is left out, which is how the menu says that a group has no upper
// limit.
QJsonObject group(const char *id, int min, std::optional<int> max) {
    QJsonObject g{{"id", id}, {"name", QStringLiteral("Группа ") + QLatin1StringView(id)}, {"minSelect", min}};
    if (max) g.insert("maxSelect", *max);
    return g;
}

// Options written as "o1 o2* o3!": * default, ! not sellable; each costs 5 ₸ more than the one before.
QJsonObject slot(const char *id, const QString &shape) {
    // Unlike modifiers(), this writes isDefault and sellable for every option, as true or false.
    // The prices run 5, 10, 15, counting options that cannot be sold.
    QJsonArray options;
    int price = 0;
    for (QString word : shape.split(u' ', Qt::SkipEmptyParts)) {
        QJsonObject o{{"priceDelta", QString::number(price += 5)},
                      {"isDefault", word.contains(u'*')},
                      {"sellable", !word.contains(u'!')}};
        word.remove(u'*').remove(u'!');
        o.insert("productVariantId", word);
        o.insert("name", QStringLiteral("Блюдо ") + word);
        options.append(o);
    }
    return QJsonObject{{"id", id}, {"name", QStringLiteral("Слот ") + QLatin1StringView(id)}, {"options", options}};
}

QJsonObject variant(const char *id, const QJsonArray &mods, const QJsonArray &slots = {},
                    std::optional<QString> price = QStringLiteral("300.00"), bool sellable = true) {
    QJsonObject v{{"id", id}, {"name", "Бургер"}, {"modifiers", mods}, {"slots", slots}, {"sellable", sellable}};
    // No price is sent as an empty text, not as a missing key; pricesAndNamesTheChoice relies on
    // that form.
    v.insert("price", price ? QJsonValue(*price) : QJsonValue(""));
    return v;
}

// Wraps the variants in one category with one product, the only place variantOf looks.
Menu menuOf(const QJsonArray &variants, const QJsonArray &groups) {
    return Menu::fromJson(QJsonObject{
        {"categories",
         QJsonArray{QJsonObject{
             {"id", "c"},
             {"name", "Бургеры"},
             {"products", QJsonArray{QJsonObject{{"id", "p"}, {"name", "Бургер"}, {"variants", variants}}}}}}},
        {"modifierGroups", groups}});
}

// Returns a reference into the menu's data, so the tests keep every Menu in a local variable for
// as long as they use its variants.
const MenuVariant &variantOf(const Menu &menu, qsizetype index = 0) {
    return menu.categories().at(0).products.at(0)->variants.at(size_t(index));
}

// A QSet has no fixed order, so the ids are sorted to give one text per selection, such as "a,b".
// An empty set gives an empty text.
QString sorted(const QSet<QString> &ids) {
    QStringList list(ids.cbegin(), ids.cend());
    list.sort();
    return list.join(u',');
}

// Not sorted, since the order of the slots is itself under test. A slot that nothing fills has no
// entry and is simply absent from the text.
QString slotsOf(const DishChoice &choice) {
    QStringList out;
    for (const ComboComponent &c : choice.slotChoices()) out.append(c.slotId + u'=' + c.productVariantId);
    return out.join(u',');
}

// Searches the variant the choice holds now, so after setVariant an id means the new variant's
// modifier. A reference cannot say "not found", so a mistyped id stops the whole run.
const MenuModifier &modifierOf(const DishChoice &choice, const QString &id) {
    const auto &mods = choice.variant().modifiers;
    const auto it = std::find_if(mods.cbegin(), mods.cend(), [&](const MenuModifier &m) { return m.id == id; });
    if (it == mods.cend()) qFatal("no modifier %s", qPrintable(id));
    return *it;
}

// The language is fixed, so the expected texts do not depend on the one the program is set to.
const Strings &ru() { return stringsFor(u"ru"); }

}  // namespace

class TestDishChoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appliesDefaultsAndForcedGroups_data();
    void appliesDefaultsAndForcedGroups();
    void togglesWithinGroupLimits_data();
    void togglesWithinGroupLimits();
    void groupsFollowTheMenuOrderLooseLast();
    void fillsComboSlots();
    void switchingSizeCarriesModifiersOver();
    void missingTextsInBothLanguages();
    void pricesAndNamesTheChoice();
    void defaultVariantIsTheFirstSellable();
    void makesTheCartLine();
};

void TestDishChoice::appliesDefaultsAndForcedGroups_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");  // -1: no upper limit
    QTest::addColumn<QString>("mods");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("needsChoice");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("missing");

    const QString g = QStringLiteral("Группа g");
    // needsChoice and missing answer different questions: b already satisfies the group, so
    // nothing is missing, yet the group still asks because three modifiers compete for one place.
    QTest::newRow("one of three, one default") << 1 << 1 << "a b* c"
                                               << "b" << true << true << QString();
    // With a and b stopped, one modifier remains for a minimum of one. It is chosen without asking
    // and the group is not shown.
    QTest::newRow("last available one is forced") << 1 << 1 << "a! b! c"
                                                  << "c" << false << false << QString();
    // Nothing can be chosen, so the group asks nothing, but it is shown and missing() says that it
    // is stopped. The default mark on b does not help a stop-listed modifier.
    QTest::newRow("all stop-listed") << 1 << 1 << "a! b*! c!"
                                     << "" << false << true << ru().groupStopped(g);
    // Two modifiers remain for one place, so neither is forced and the cashier has to pick.
    QTest::newRow("stop-listed default is not chosen") << 1 << 1 << "a*! b c"
                                                       << "" << true << true << ru().chooseOneOf(g);
    QTest::newRow("single choice keeps the first default") << 0 << 1 << "a b* c*"
                                                           << "b" << false << true << QString();
    // Defaults are cut to the first one only when the maximum is 1. Here all three stay although
    // the maximum is 2, and missing() reports the range even though an optional group does not
    // ask.
    QTest::newRow("more defaults than a maximum above 1") << 0 << 2 << "a* b* c*"
                                                          << "a,b,c" << false << true << ru().chooseFromTo(g, 0, 2);
    QTest::newRow("fewer defaults than the minimum") << 2 << -1 << "a* b c"
                                                     << "a" << true << true << ru().chooseAtLeast(g, 2);
    // Forcing compares what is available with the minimum, not the maximum: a and b are exactly
    // the two required, so both are taken, though up to three would be allowed.
    QTest::newRow("forced with a minimum of two") << 2 << 3 << "a b c!"
                                                  << "a,b" << false << false << QString();
    // Four are available where two are required, so nothing is chosen in advance. With both limits
    // set the text names the range; with no maximum, as two rows above, it says "at least".
    QTest::newRow("short of a two-to-three group") << 2 << 3 << "a b c d"
                                                   << "" << true << true << ru().chooseFromTo(g, 2, 3);
    QTest::newRow("optional group never asks") << 0 << -1 << "a b c"
                                               << "" << false << true << QString();
}

void TestDishChoice::appliesDefaultsAndForcedGroups() {
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, mods);
    QFETCH(QString, selected);
    QFETCH(bool, needsChoice);
    QFETCH(bool, shown);
    QFETCH(QString, missing);

    // The table uses -1 for no limit because its column is a plain int; here it becomes nullopt,
    // so that maxSelect is left out of the menu.
    const Menu menu = menuOf({variant("v", modifiers(mods, "g"))},
                             {group("g", min, max < 0 ? std::nullopt : std::optional<int>(max))});
    const DishChoice choice(variantOf(menu), menu.modifierGroups());
    QCOMPARE(sorted(choice.selected()), selected);
    QCOMPARE(choice.needsChoice(), needsChoice);
    QCOMPARE(choice.choiceGroups().size(), 1);
    QCOMPARE(choice.shownGroups().size(), shown ? 1 : 0);
    // The group's own answer equals the answer for the whole dish only because this variant has
    // one group and no slots.
    QCOMPARE(choice.choiceGroups()[0].asks(), needsChoice);
    // An empty text in the table stands for nullopt, meaning that nothing is missing.
    QCOMPARE(choice.missing(ru()).value_or(QString()), missing);
    QCOMPARE(choice.quantity(), 1);
    QCOMPARE(choice.comment(), QString());
}

void TestDishChoice::togglesWithinGroupLimits_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("mods");
    QTest::addColumn<QString>("taps");
    QTest::addColumn<QString>("after");  // the selection after each tap, "|"-separated

    // Starts from the default b: tapping b again leaves it, c takes its place, a second tap on c
    // changes nothing, and a takes over. The group is never left empty.
    QTest::newRow("required single choice moves, never clears") << 1 << 1 << "a b* c"
                                                                << "b c c a"
                                                                << "b|c|c|a";
    // With a minimum of 0, tapping the chosen a clears it, hence the empty state before the first
    // bar. Tapping a while b is chosen still swaps them in one step.
    QTest::newRow("optional single choice clears") << 0 << 1 << "a* b"
                                                   << "a b a"
                                                   << "|b|a";
    // Starts full with a and b, so c is ignored and nothing is pushed out for it. Once a is tapped
    // off there is room for c, and the last tap takes c off again.
    QTest::newRow("full group takes no more") << 0 << 2 << "a* b* c"
                                              << "c a c c"
                                              << "a,b|b|b,c|b";
    QTest::newRow("no maximum") << 1 << -1 << "a b c"
                                << "a b c b"
                                << "a|a,b|a,b,c|a,c";
    // The tap on b leaves the selection as it was, both while it is empty and after a has been
    // chosen.
    QTest::newRow("stop-listed does nothing") << 0 << -1 << "a b! c"
                                              << "b a b"
                                              << "|a|a";
}

void TestDishChoice::togglesWithinGroupLimits() {
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, mods);
    QFETCH(QString, taps);
    QFETCH(QString, after);

    const Menu menu = menuOf({variant("v", modifiers(mods, "g"))},
                             {group("g", min, max < 0 ? std::nullopt : std::optional<int>(max))});
    DishChoice choice(variantOf(menu), menu.modifierGroups());
    QStringList states;
    // The state is recorded after every tap, also when it is empty, so the joined text has one
    // part per tap and a wrong step can be told by its position.
    for (const QString &tap : taps.split(u' ')) {
        choice.toggle(modifierOf(choice, tap));
        states.append(sorted(choice.selected()));
    }
    QCOMPARE(states.join(u'|'), after);
}

void TestDishChoice::groupsFollowTheMenuOrderLooseLast() {
    // The groups are mixed on purpose: x1 and x3 of g2 are apart, g2 comes before g1, and z1 names
    // a group the menu does not list.
    const QJsonArray mods = modifiers("x1", "g2") + modifiers("y1", "") + modifiers("x2", "g1") +
                            modifiers("z1", "unknown") + modifiers("x3*", "g2");
    const Menu menu = menuOf({variant("v", mods)}, {group("g1", 0, 1), group("g2", 1, 1)});
    DishChoice choice(variantOf(menu), menu.modifierGroups());

    QStringList layout;
    for (const ChoiceGroup &g : choice.choiceGroups()) {
        QStringList ids;
        for (const MenuModifier &m : g.modifiers) ids.append(m.id);
        // A null group marks the loose modifiers, written here as "-".
        layout.append((g.group ? g.group->id : QStringLiteral("-")) + u':' + ids.join(u','));
    }
    // The groups follow the menu's list and the modifiers inside them the variant's. z1 joins y1
    // because its group is unknown, so a modifier is not lost over a missing group.
    QCOMPARE(layout, (QStringList{"g1:x2", "g2:x1,x3", "-:y1,z1"}));
    QCOMPARE(choice.shownGroups().size(), 3);  // the loose group is always shown

    // loose modifiers have no limits and are never missing
    choice.toggle(modifierOf(choice, "y1"));
    choice.toggle(modifierOf(choice, "z1"));
    // x3 is there from the start as the default of g2, which requires one; that is why nothing is
    // missing below.
    QCOMPARE(sorted(choice.selected()), "x3,y1,z1");
    QCOMPARE(choice.missing(ru()), std::nullopt);
    choice.toggle(modifierOf(choice, "z1"));
    QCOMPARE(sorted(choice.selected()), "x3,y1");
}

void TestDishChoice::fillsComboSlots() {
    // The four slots cover the cases: s1 has a default that cannot be sold and one other dish, s2
    // a usable default, s3 no default and an unsellable first dish, and s4 nothing to sell.
    const Menu menu = menuOf(
        {variant("v", {},
                 {slot("s1", "o1*! o2"), slot("s2", "d1 d2* d3"), slot("s3", "e1! e2 e3"), slot("s4", "f1! f2!")})},
        {});
    DishChoice choice(variantOf(menu), menu.modifierGroups());
    // one sellable dish fills its slot; the default, else the first sellable one; none: no entry
    QCOMPARE(slotsOf(choice), "s1=o2,s2=d2,s3=e2");
    QVERIFY(choice.needsChoice());
    // The empty s4 keeps the dish from being complete. The other three slots are filled already,
    // so it is the one named.
    QCOMPARE(choice.missing(ru()), ru().chooseOneOf("Слот s4"));
    // only slots that offered a choice are named
    QCOMPARE(choice.chosenNames(), (QStringList{"Блюдо d2", "Блюдо e2"}));

    // These references point into the variant the choice holds, so they serve only as long as the
    // variant is not switched.
    const MenuSlot &s2 = choice.variant().slots[1];
    const MenuSlot &s3 = choice.variant().slots[2];
    choice.choose(s3, s3.options[0]);  // not sellable
    QCOMPARE(slotsOf(choice), "s1=o2,s2=d2,s3=e2");
    // s3 is chosen before s2, so the result would come out in another order if it followed the
    // taps.
    choice.choose(s3, s3.options[2]);
    choice.choose(s2, s2.options[0]);
    QCOMPARE(slotsOf(choice), "s1=o2,s2=d1,s3=e3");  // each slot keeps its place

    // a slot of one sellable dish asks nothing
    const Menu plain = menuOf({variant("v", {}, {slot("s1", "o1 o2!")})}, {});
    const DishChoice simple(variantOf(plain), plain.modifierGroups());
    QVERIFY(!simple.needsChoice());
    QCOMPARE(simple.missing(ru()), std::nullopt);
    QVERIFY(simple.chosenNames().isEmpty());
}

void TestDishChoice::switchingSizeCarriesModifiersOver() {
    // The sizes share groups g and h and slot k, but only s1 is offered in both; group b exists
    // for the large size alone.
    const Menu menu =
        menuOf({variant("small", modifiers("s1 s2*", "g") + modifiers("h1 h2*", "h"), {slot("k", "o1* o2")}),
                variant("large", modifiers("s1 s3*", "g") + modifiers("h3*", "h") + modifiers("b1*", "b"),
                        {slot("k", "o1* o2")})},
               {group("g", 0, 1), group("h", 0, std::nullopt), group("b", 0, 2)});
    DishChoice choice(variantOf(menu, 0), menu.modifierGroups());
    // In g, with a maximum of 1, s1 replaces the default s2; in h, with no maximum, h1 joins h2.
    // That leaves h1, h2 and s1 to carry over.
    choice.toggle(modifierOf(choice, "s1"));
    choice.toggle(modifierOf(choice, "h1"));
    choice.choose(choice.variant().slots[0], choice.variant().slots[0].options[1]);
    choice.setQuantity(3);
    choice.setComment("без лука");
    QCOMPARE(sorted(choice.selected()), "h1,h2,s1");
    QCOMPARE(choice.choiceGroups().size(), 2);

    choice.setVariant(variantOf(menu, 1));
    QCOMPARE(choice.variant().id, "large");
    // g keeps s1 (offered again) over its default; h offers none of h1, h2: its default; b: defaults
    QCOMPARE(sorted(choice.selected()), "b1,h3,s1");
    // Slots are not carried over: o2 was chosen and the large size offers it too, yet k is back at
    // its default o1.
    QCOMPARE(slotsOf(choice), "k=o1");
    QCOMPARE(choice.quantity(), 3);
    QCOMPARE(choice.comment(), "без лука");
    QCOMPARE(choice.choiceGroups().size(), 3);  // worked out again for the new variant

    // the same variant id, also from a menu read again, changes nothing
    choice.toggle(modifierOf(choice, "b1"));
    // This menu has the same variant id but only s3 and no group h. Had the choice taken it over,
    // h3 and s1 would be gone and one modifier would remain instead of four.
    const Menu reloaded = menuOf({variant("large", modifiers("s3*", "g"))}, {group("g", 0, 1)});
    choice.setVariant(variantOf(reloaded));
    // b1 stays off as well, so the defaults are not applied a second time for a variant that is
    // already chosen.
    QCOMPARE(sorted(choice.selected()), "h3,s1");
    QCOMPARE(choice.variant().modifiers.size(), 4);
}

void TestDishChoice::missingTextsInBothLanguages() {
    // Three things are missing at once: two modifiers in g, one in h, and a dish for k. missing()
    // names one at a time, groups in the menu's order first and then slots.
    const Menu menu = menuOf({variant("v", modifiers("a b c", "g") + modifiers("d e", "h"), {slot("k", "o1! o2!")})},
                             {group("g", 2, 3), group("h", 1, 1)});
    DishChoice choice(variantOf(menu), menu.modifierGroups());
    const Strings &kk = stringsFor(u"kk");
    QCOMPARE(*choice.missing(ru()), "«Группа g»: выберите от 2 до 3");
    // The word joiner U+2060 after each hyphen keeps a number and its Kazakh ending on one line.
    // It cannot be seen but is part of the compared text.
    QCOMPARE(*choice.missing(kk), "«Группа g»: 2-\u2060ден 3-\u2060ке дейін таңдаңыз");
    // a and b reach the minimum of two, so g is done and h is the next to be named.
    choice.toggle(modifierOf(choice, "a"));
    choice.toggle(modifierOf(choice, "b"));
    QCOMPARE(*choice.missing(ru()), "Выберите «Группа h»: без этого в заказ не добавить");
    QCOMPARE(*choice.missing(kk), "«Группа h» таңдаңыз: онсыз тапсырысқа қосылмайды");
    choice.toggle(modifierOf(choice, "e"));
    // Neither dish of k can be sold, so no further tap could clear this last text.
    QCOMPARE(*choice.missing(ru()), "Выберите «Слот k»: без этого в заказ не добавить");
}

void TestDishChoice::pricesAndNamesTheChoice() {
    // 300 + b (20) + slot option o2 (10), twice = 660; a and the unchosen o1 add nothing
    const Menu menu = menuOf({variant("v", modifiers("a b- c-", "g"), {slot("k", "o1 o2*")}),
                              variant("free", modifiers("a*", ""), {}, std::nullopt)},
                             {group("g", 0, std::nullopt)});
    DishChoice choice(variantOf(menu), menu.modifierGroups());
    choice.toggle(modifierOf(choice, "b"));
    choice.setQuantity(2);
    // Money counts in hundredths: (300 + 20 + 10) × 2 is 660 ₸, or 66000. The quantity multiplies
    // the modifiers and the slot option too, not just the base price.
    QCOMPARE(choice.hint(), Money(66000));
    // Modifiers come first and slot dishes after them. o2 is named although it was a default,
    // since its slot offered two dishes.
    QCOMPARE(choice.chosenNames(), (QStringList{"Мод b", "Блюдо o2"}));
    // removals() lists the chosen modifiers of kind EXCLUDE. They still appear among the chosen
    // names and still add their price.
    QCOMPARE(sorted(choice.removals()), "Мод b");
    choice.toggle(modifierOf(choice, "c"));
    QCOMPARE(sorted(choice.removals()), "Мод b,Мод c");

    // a variant sent with an empty price text counts from zero
    const DishChoice free(variantOf(menu, 1), menu.modifierGroups());
    // Only the default modifier a counts here: 0 + 10 ₸ = 1000 hundredths.
    QCOMPARE(free.hint(), Money(1000));
    QVERIFY(free.removals().isEmpty());
}

void TestDishChoice::defaultVariantIsTheFirstSellable() {
    const Menu menu =
        menuOf({variant("a", {}, {}, QStringLiteral("1"), false), variant("b", {}, {}, QStringLiteral("1"), true),
                variant("c", {}, {}, QStringLiteral("1"), true)},
               {});
    QCOMPARE(defaultVariant(*menu.categories()[0].products[0]).id, "b");
    const Menu none = menuOf(
        {variant("a", {}, {}, QStringLiteral("1"), false), variant("b", {}, {}, QStringLiteral("1"), false)}, {});
    // When nothing can be sold the first variant is still returned, so the caller gets a variant
    // either way.
    QCOMPARE(defaultVariant(*none.categories()[0].products[0]).id, "a");
}

void TestDishChoice::makesTheCartLine() {
    // The modifiers are mixed as in groupsFollowTheMenuOrderLooseLast, and k2 stands before k1 so
    // that sorting the slots by id would show up in the line.
    const QJsonArray mods = modifiers("x1", "g2") + modifiers("y1", "") + modifiers("x2", "g1") +
                            modifiers("z1", "unknown") + modifiers("x3*", "g2");
    const Menu menu = menuOf({variant("v", mods, {slot("k2", "b1 b2*"), slot("k1", "a1*")}), variant("bare", {})},
                             {group("g1", 0, 1), group("g2", 1, 1)});
    DishChoice choice(variantOf(menu), menu.modifierGroups());
    // Tapped in the reverse of the expected order: z1, y1, then x2, with x3 already in as a
    // default.
    choice.toggle(modifierOf(choice, "z1"));
    choice.toggle(modifierOf(choice, "y1"));
    choice.toggle(modifierOf(choice, "x2"));
    choice.setQuantity(4);
    // Blanks at both ends, one of them a no-break space, must be gone from the line's comment; the
    // blank between the words stays.
    choice.setComment(QStringLiteral("  без лука\u00A0"));

    const CartLine line = choice.toLine(QStringLiteral("гость согласен"));
    QCOMPARE(line.productVariantId, "v");
    QCOMPARE(line.quantity, 4);
    // groups in the menu's order, each in the variant's order, whatever order they were tapped in
    QCOMPARE(line.modifierIds, (QStringList{"x2", "x3", "y1", "z1"}));
    // Components keep the variant's slot order, and k1 is sent although its single dish left
    // nothing to choose.
    QCOMPARE(line.components, (QList<ComboComponent>{{"k2", "b2"}, {"k1", "a1"}}));
    QCOMPARE(line.comment, std::optional<QString>("без лука"));
    QCOMPARE(line.stopListOverrideReason, std::optional<QString>("гость согласен"));

    // a modifier of another variant never reaches the line
    const Menu other = menuOf({variant("w", modifiers("q1", ""))}, {});
    // q1 belongs to variant w, and the line is built from the modifiers of v, so the tap leaves
    // the four ids as they were.
    choice.toggle(variantOf(other).modifiers[0]);
    QCOMPARE(choice.toLine(std::nullopt).modifierIds, (QStringList{"x2", "x3", "y1", "z1"}));

    DishChoice bare(variantOf(menu, 1), menu.modifierGroups());
    // A comment of blanks alone becomes nullopt, the same as no comment, and not an empty text.
    bare.setComment(" \t ");
    const CartLine plain = bare.toLine(std::nullopt);
    QVERIFY(plain.modifierIds.isEmpty());
    QVERIFY(plain.components.isEmpty());
    QCOMPARE(plain.comment, std::nullopt);
    QCOMPARE(plain.stopListOverrideReason, std::nullopt);
    QCOMPARE(plain.quantity, 1);
}

// Only models and texts are tested here, with no widgets, so a QCoreApplication is enough and no
// display platform is needed.
QTEST_GUILESS_MAIN(TestDishChoice)
#include "test_dish_choice.moc"
