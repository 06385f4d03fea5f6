// The menu: what is sold here, which categories stay, the records' defaults and failures, the
// aggregator's view over the till menu, and the derived lists.

#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/core/slices.h"
#include "till/models/menu.h"
#include "till/models/menu_search.h"

#include "tests/support/json_mutation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <optional>

using namespace tolvu;

namespace {

// One category "c" with one product "p" holding the given variant objects.
QJsonObject menuWithVariants(const QByteArray &variants) {
    return test::jsonObject(
        R"({"categories":[{"id":"c","name":"Супы","products":[{"id":"p","name":"Борщ","variants":)" + variants +
        "}]}]}");
}

// "category:product,product category:..." — what a menu holds, in order.
QString shape(const Menu &menu) {
    QStringList categories;
    for (const MenuCategory &c : menu.categories()) {
        QStringList products;
        for (const MenuProductRef &p : c.products) products.append(p->id);
        categories.append(c.id + u':' + products.join(u','));
    }
    return categories.join(u' ');
}

QString orNone(const std::optional<QString> &v) { return v ? *v : QStringLiteral("<none>"); }

const MenuVariant &firstVariant(const Menu &menu) { return menu.categories().at(0).products.at(0)->variants.at(0); }

// A till menu of one product "p" with three variants, overlaid by the aggregator's entry for "v"
// (or nothing); "v" has a till price of 1000 and two modifiers.
const char *const kTillVariants = R"([
    {"id":"v","name":"Борщ","price":"1000.00","sellable":true,"availability":"ACTIVE",
     "stopReason":"нет свёклы","stopKind":"MANUAL",
     "modifiers":[{"id":"m1","name":"Сметана"},{"id":"m2","name":"Хлеб"}],
     "slots":[{"id":"s","name":"Напиток","options":[{"productVariantId":"x","name":"Морс"}]}]}])";

// Everything a read menu holds that its text decides, as a text: categories, products, variants
// with their prices, states and modifiers, the groups in order, and the search names.
QString digest(const Menu &menu) {
    QStringList out;
    for (const MenuCategory &c : menu.categories()) {
        out << QStringLiteral("C ") + c.id + u' ' + c.name;
        for (const MenuProductRef &p : c.products) {
            out << QStringLiteral(" P ") + p->id + u' ' + p->name + u' ' + orNone(p->nameKk) + u' ' +
                       orNone(p->availableFromText);
            for (const MenuVariant &v : p->variants) {
                out << QStringLiteral("  V %1 %2 %3 %4 %5 %6")
                           .arg(v.id, v.title(), v.price ? QString::number(v.price->tiyn()) : QStringLiteral("-"),
                                v.availability, QString::number(v.sellable), v.kind);
                for (const MenuModifier &m : v.modifiers)
                    out << QStringLiteral("   M %1 %2 %3 %4 %5 %6 %7")
                               .arg(m.id, orNone(m.groupId), m.name, m.kind, QString::number(m.priceDelta.tiyn()),
                                    QString::number(m.isDefault), QString::number(m.stopListed));
            }
        }
    }
    for (const ModifierGroup &g : menu.modifierGroups())
        out << QStringLiteral("G %1 %2 %3 %4").arg(g.id, g.name).arg(g.minSelect).arg(g.maxSelect.value_or(-1));
    out << menu.searchIndex().text();
    return out.join(u'\n');
}

// A menu of some thousand dishes, big enough to be read in slices: stop lists, a category the
// rules empty, dishes out of schedule, sizes sharing modifiers and groups sent twice.
QByteArray bigMenuText() {
    QJsonArray categories, groups;
    for (int c = 0; c < 40; ++c) {
        QJsonArray products;
        for (int i = 0; i < 30; ++i) {
            const int p = c * 30 + i;
            const QString group = QStringLiteral("g-%1").arg(p % 50);
            QJsonArray modifiers;
            for (int m = 0; m < 4; ++m)
                modifiers.append(QJsonObject{{"id", QStringLiteral("m-%1-%2").arg(p).arg(m)},
                                             {"groupId", group},
                                             {"name", QStringLiteral("Добавка %1").arg(m)},
                                             {"priceDelta", QStringLiteral("%1.00").arg(25 * m)},
                                             {"isDefault", m == 0},
                                             {"kind", m == 3 ? "EXCLUDE" : "ADD"}});
            QJsonArray variants;
            for (int v = 0; v < 3; ++v) {
                QJsonArray own = modifiers;
                // the last size of every seventh dish differs in one flag only
                if (v == 2 && p % 7 == 0) {
                    QJsonObject differs = own[1].toObject();
                    differs["isDefault"] = true;
                    own[1] = differs;
                }
                variants.append(QJsonObject{{"id", QStringLiteral("v-%1-%2").arg(p).arg(v)},
                                            {"name", QStringLiteral("Блюдо %1").arg(p % 90)},
                                            {"sizeLabel", QStringLiteral("%1 г").arg(200 + 100 * v)},
                                            {"price", QStringLiteral("%1.00").arg(900 + 10 * p + v)},
                                            {"availability", c == 13       ? "INACTIVE"
                                                             : p % 11 == 0 ? "STOP_LIST"
                                                                           : "ACTIVE"},
                                            {"sellable", p % 11 != 0},
                                            {"modifiers", own}});
            }
            QJsonObject product{{"id", QStringLiteral("p-%1").arg(p)},
                                {"name", QStringLiteral("Блюдо %1").arg(p % 90)},
                                {"nameKk", QStringLiteral("Тағам %1").arg(p)},
                                {"description", QString(QStringLiteral("Описание ")).repeated(20)},
                                {"variants", variants}};
            if (p % 17 == 0) product["availableFromText"] = "с 12:00";
            products.append(product);
        }
        categories.append(QJsonObject{{"id", QStringLiteral("c-%1").arg(c)},
                                      {"name", QStringLiteral("Раздел %1").arg(c)},
                                      {"products", products}});
    }
    for (int g = 0; g < 60; ++g)
        groups.append(QJsonObject{{"id", QStringLiteral("g-%1").arg(g % 50)},
                                  {"name", QStringLiteral("Группа %1").arg(g)},
                                  {"minSelect", g % 2}});
    return QJsonDocument(QJsonObject{{"categories", categories}, {"modifierGroups", groups}})
        .toJson(QJsonDocument::Compact);
}

// What reading the menu text gave: its digest, or the failure's key.
QString readOutcome(const QByteArray &text) {
    try {
        return digest(Menu::fromJson(json::answerObject(json::parse(text, QStringLiteral("menu")), "menu")));
    } catch (const JsonReadError &e) {
        return QStringLiteral("FAIL ") + e.key();
    }
}

}  // namespace

class TestMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsOnlyVariantsSoldHere_data();
    void keepsOnlyVariantsSoldHere();
    void dropsEmptiedCategoriesAndOutOfSchedule_data();
    void dropsEmptiedCategoriesAndOutOfSchedule();
    void readsRecordsWithTheirDefaults();
    void readsModifierGroupsInFirstAppearanceOrder();
    void failsTheWholeReadOnBadValues_data();
    void failsTheWholeReadOnBadValues();
    void readsEachModifierByItsOwnMembers_data();
    void readsEachModifierByItsOwnMembers();
    void titleJoinsNameAndSize_data();
    void titleJoinsNameAndSize();
    void aggregatorOverlaysEachVariant_data();
    void aggregatorOverlaysEachVariant();
    void aggregatorViewKeepsTheTillMenuAndItsShape();
    void aggregatorFailureLeavesNoView();
    void listsVariantsAndModifiers();
    void variantHandleOutlivesItsMenu();
    void sizesWrittenAlikeShareTheirModifiers();
    void bigMenuReadsInSlicesAsInOne_data();
    void bigMenuReadsInSlicesAsInOne();
    void bigMenuFreedInSlicesKeepsCopiesAndHandles();
};

void TestMenu::keepsOnlyVariantsSoldHere_data() {
    QTest::addColumn<QByteArray>("variant");
    QTest::addColumn<QString>("price");  // tiyn of the kept variant, or "absent"

    QTest::newRow("active with price") << QByteArray(R"({"id":"v","name":"n","price":"450.50"})") << "45050";
    QTest::newRow("no availability") << QByteArray(R"({"id":"v","name":"n","price":"1"})") << "100";
    QTest::newRow("stop list stays") << QByteArray(R"({"id":"v","name":"n","price":"1","availability":"STOP_LIST"})")
                                     << "100";
    QTest::newRow("empty price text is zero") << QByteArray(R"({"id":"v","name":"n","price":""})") << "0";
    QTest::newRow("inactive") << QByteArray(R"({"id":"v","name":"n","price":"1","availability":"INACTIVE"})")
                              << "absent";
    QTest::newRow("no price") << QByteArray(R"({"id":"v","name":"n"})") << "absent";
    QTest::newRow("null price") << QByteArray(R"({"id":"v","name":"n","price":null})") << "absent";
    // dropped before it is read: malformed keys do not matter
    QTest::newRow("dropped is not read")
        << QByteArray(R"({"name":5,"sellable":"yes","modifiers":7,"availability":"INACTIVE","price":"x"})") << "absent";
    QTest::newRow("unpriced is not read") << QByteArray(R"({"id":null,"slots":{}})") << "absent";
}

void TestMenu::keepsOnlyVariantsSoldHere() {
    QFETCH(QByteArray, variant);
    QFETCH(QString, price);
    // a second, plain variant keeps the product (and the category) in the menu
    const Menu menu = Menu::fromJson(menuWithVariants("[" + variant + R"(,{"id":"w","name":"w","price":"9"}])"));
    QCOMPARE(menu.categories().size(), 1);
    const auto &variants = menu.categories()[0].products.at(0)->variants;
    QStringList ids;
    for (const MenuVariant &v : variants) ids.append(v.id);
    if (price == u"absent") {
        QCOMPARE(ids, QStringList{"w"});
    } else {
        QCOMPARE(ids, (QStringList{"v", "w"}));
        QCOMPARE(QString::number(variants[0].price->tiyn()), price);
    }
}

void TestMenu::dropsEmptiedCategoriesAndOutOfSchedule_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("shape");

    const QByteArray sold = R"("variants":[{"id":"v","name":"n","price":"1"}])";
    const QByteArray unsold = R"("variants":[{"id":"u","name":"n","availability":"INACTIVE","price":"1"}])";
    const QByteArray later = R"("availableFromText":"с 12:00",)";
    auto product = [](const char *id, const QByteArray &extra, const QByteArray &variants) {
        return R"({"id":")" + QByteArray(id) + R"(","name":"n",)" + extra + variants + "}";
    };
    auto menu = [](const QByteArray &categories, const QByteArray &schedule = {}) {
        return R"({"categories":[)" + categories + "]" + schedule + "}";
    };
    auto category = [](const char *id, const QByteArray &products) {
        return R"({"id":")" + QByteArray(id) + R"(","name":"n","products":[)" + products + "]}";
    };

    QTest::newRow("product without sold variants goes")
        << menu(category("a", product("p1", {}, unsold) + "," + product("p2", {}, sold))) << "a:p2";
    QTest::newRow("product without any variants goes")
        << menu(category("a", product("p1", {}, "\"variants\":[]") + "," + product("p2", {}, sold))) << "a:p2";
    QTest::newRow("category emptied by the rules goes")
        << menu(category("a", product("p1", {}, unsold)) + "," + category("b", product("p2", {}, sold))) << "b:p2";
    QTest::newRow("category sent empty stays")
        << menu(R"({"id":"a","name":"n","products":[]},{"id":"b","name":"n"},{"id":"c","name":"n","products":null})")
        << "a: b: c:";
    QTest::newRow("scheduled-later product hidden")
        << menu(category("a", product("p1", later, sold) + "," + product("p2", {}, sold))) << "a:p2";
    QTest::newRow("every product scheduled later: category goes")
        << menu(category("a", product("p1", later, sold) + "," + product("p2", later, sold)) + "," +
                category("b", product("p3", {}, sold)))
        << "b:p3";
    QTest::newRow("SHOW keeps them") << menu(category("a", product("p1", later, sold) + "," + product("p2", {}, sold)),
                                             R"(,"outOfSchedule":"SHOW")")
                                     << "a:p1,p2";
    QTest::newRow("any other value hides")
        << menu(category("a", product("p1", later, sold) + "," + product("p2", {}, sold)), R"(,"outOfSchedule":"show")")
        << "a:p2";
    QTest::newRow("reply order kept") << menu(category("z", product("p9", {}, sold) + "," + product("p1", {}, sold)) +
                                              "," + category("a", product("p5", {}, sold)))
                                      << "z:p9,p1 a:p5";
    QTest::newRow("no categories") << QByteArray("{}") << "";
}

void TestMenu::dropsEmptiedCategoriesAndOutOfSchedule() {
    QFETCH(QByteArray, json);
    QFETCH(QString, shape);
    QCOMPARE(::shape(Menu::fromJson(test::jsonObject(json))), shape);
}

void TestMenu::readsRecordsWithTheirDefaults() {
    const Menu menu = Menu::fromJson(test::jsonObject(R"({"categories":[{"id":"c","name":"Пицца","products":[
        {"id":"p","name":"Маргарита","nameKk":"Маргарита kk","description":"томаты","variants":[
          {"id":"v1","name":"Маргарита","price":"2500.00","sizeLabel":"30 см","stopReason":"нет теста",
           "modifiers":[{"id":"m1","name":"Сыр","groupId":"g","priceDelta":"150.00","isDefault":true,
                         "availability":"STOP_LIST","kind":"EXCLUDE"},
                        {"id":"m2","name":"Базилик","priceDelta":""}],
           "slots":[{"id":"s1","name":"Соус","quantity":2.7,
                     "options":[{"productVariantId":"o1","name":"Кетчуп","priceDelta":"50","isDefault":true,"sellable":true},
                                {"productVariantId":"o2","name":"Сырный"}]},
                    {"id":"s2","name":"Напиток"}]},
          {"id":"v2","name":"Маргарита","price":"1.00","kind":"COMBO","availability":"STOP_LIST","sellable":true,
           "stopKind":"MANUAL"}]}]}]})"));

    const MenuProduct &p = *menu.categories().at(0).products.at(0);
    QCOMPARE(p.nameKk, std::optional<QString>("Маргарита kk"));
    QCOMPARE(p.description, std::optional<QString>("томаты"));
    QCOMPARE(p.availableFromText, std::nullopt);
    QCOMPARE(p.variants.size(), size_t(2));

    const MenuVariant &v1 = p.variants[0];
    QCOMPARE(&v1.product(), &p);
    QCOMPARE(v1.kind, "SIMPLE");
    QCOMPARE(v1.availability, "ACTIVE");
    QVERIFY(!v1.sellable);
    QVERIFY(!v1.stopListed());
    QVERIFY(!v1.manuallyStopped());
    QCOMPARE(v1.stopReason, std::optional<QString>("нет теста"));
    QVERIFY(!v1.priceMissing);
    QCOMPARE(v1.notListedAt, std::nullopt);

    const MenuModifier &m1 = v1.modifiers.at(0);
    QCOMPARE(m1.groupId, std::optional<QString>("g"));
    QCOMPARE(m1.kind, "EXCLUDE");
    QCOMPARE(m1.priceDelta, Money(15000));
    QVERIFY(m1.isDefault);
    QVERIFY(m1.stopListed);
    const MenuModifier &m2 = v1.modifiers.at(1);
    QCOMPARE(m2.groupId, std::nullopt);
    QCOMPARE(m2.kind, "ADD");
    QCOMPARE(m2.priceDelta, Money::zero);
    QVERIFY(!m2.isDefault);
    QVERIFY(!m2.stopListed);

    const MenuSlot &s1 = v1.slots.at(0);
    QCOMPARE(s1.quantity, 2);  // cut toward zero
    QCOMPARE(s1.options.size(), 2);
    QCOMPARE(s1.options[0].priceDelta, Money(5000));
    QVERIFY(s1.options[0].isDefault && s1.options[0].sellable);
    QCOMPARE(s1.options[1].priceDelta, Money::zero);
    QVERIFY(!s1.options[1].isDefault && !s1.options[1].sellable);
    QCOMPARE(v1.slots.at(1).quantity, 1);
    QVERIFY(v1.slots.at(1).options.isEmpty());

    const MenuVariant &v2 = p.variants[1];
    QCOMPARE(&v2.product(), &p);
    QCOMPARE(v2.kind, "COMBO");
    QVERIFY(v2.stopListed());
    QVERIFY(v2.manuallyStopped());
    QVERIFY(v2.sellable);
    QVERIFY(v2.modifiers.isEmpty() && v2.slots.isEmpty());
}

void TestMenu::readsModifierGroupsInFirstAppearanceOrder() {
    const Menu menu = Menu::fromJson(test::jsonObject(R"({"modifierGroups":[
        {"id":"b","name":"Соус","minSelect":1,"maxSelect":2},
        {"id":"a","name":"Добавки"},
        {"id":"b","name":"Соус II","minSelect":null,"maxSelect":null}]})"));
    QStringList order;
    for (const ModifierGroup &g : menu.modifierGroups()) order.append(g.id + u'=' + g.name);
    QCOMPARE(order, (QStringList{"b=Соус II", "a=Добавки"}));  // replaced in place
    const ModifierGroup *a = menu.modifierGroups().find("a");
    QVERIFY(a);
    QCOMPARE(a->minSelect, 0);
    QCOMPARE(a->maxSelect, std::nullopt);
    QCOMPARE(menu.modifierGroups().find("b")->minSelect, 0);
    QVERIFY(!menu.modifierGroups().find("zzz"));
}

void TestMenu::failsTheWholeReadOnBadValues_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("problem");  // a part of the failure's text

    const QByteArray pv = R"({"categories":[{"id":"c","name":"n","products":[{"id":"p","name":"n","variants":[)";
    const QByteArray end = "]}]}]}";
    const QString at = QStringLiteral("categories[0].products[0].variants[0].");

    QTest::newRow("category without name") << QByteArray(R"({"categories":[{"id":"c"}]})") << "categories[0].name"
                                           << "missing";
    QTest::newRow("categories not an array") << QByteArray(R"({"categories":{}})") << "categories"
                                             << "array";
    QTest::newRow("product id a number") << QByteArray(
                                                R"({"categories":[{"id":"c","name":"n","products":[{"id":1}]}]})")
                                         << "categories[0].products[0].id"
                                         << "text";
    QTest::newRow("dropped variant still an object") << pv + "7" + end << "categories[0].products[0].variants[0]"
                                                     << "object";
    QTest::newRow("sold variant without id") << pv + R"({"name":"n","price":"1"})" + end << at + "id"
                                             << "missing";
    QTest::newRow("price a number") << pv + R"({"id":"v","name":"n","price":100})" + end << at + "price"
                                    << "text";
    QTest::newRow("price not an amount") << pv + R"({"id":"v","name":"n","price":"1,5"})" + end << at + "price"
                                         << "Not an amount: 1,5";
    QTest::newRow("price past the read limit")
        << pv + R"({"id":"v","name":"n","price":"46116860184273879.04"})" + end << at + "price"
        << "Amount out of range: 46116860184273879.04";
    QTest::newRow("modifier priceDelta past the read limit")
        << pv + R"({"id":"v","name":"n","price":"1","modifiers":[{"id":"m","name":"n","priceDelta":"-1000000000000.01"}]})" +
               end
        << at + "modifiers[0].priceDelta"
        << "Amount out of range";
    QTest::newRow("sellable a text") << pv + R"({"id":"v","name":"n","price":"1","sellable":"true"})" + end
                                     << at + "sellable"
                                     << "boolean";
    QTest::newRow("modifiers an object") << pv + R"({"id":"v","name":"n","price":"1","modifiers":{}})" + end
                                         << at + "modifiers"
                                         << "array";
    QTest::newRow("modifier not an object")
        << pv + R"({"id":"v","name":"n","price":"1","modifiers":[{"id":"m","name":"n"},1]})" + end
        << at + "modifiers[1]"
        << "object";
    QTest::newRow("modifier priceDelta bad")
        << pv + R"({"id":"v","name":"n","price":"1","modifiers":[{"id":"m","name":"n","priceDelta":"x"}]})" + end
        << at + "modifiers[0].priceDelta"
        << "Not an amount: x";
    QTest::newRow("isDefault a number")
        << pv + R"({"id":"v","name":"n","price":"1","modifiers":[{"id":"m","name":"n","isDefault":1}]})" + end
        << at + "modifiers[0].isDefault"
        << "boolean";
    QTest::newRow("slot quantity a text")
        << pv + R"({"id":"v","name":"n","price":"1","slots":[{"id":"s","name":"n","quantity":"2"}]})" + end
        << at + "slots[0].quantity"
        << "number";
    QTest::newRow("option without variant id")
        << pv + R"({"id":"v","name":"n","price":"1","slots":[{"id":"s","name":"n","options":[{"name":"o"}]}]})" + end
        << at + "slots[0].options[0].productVariantId"
        << "missing";
    QTest::newRow("minSelect with a fraction")
        << QByteArray(R"({"modifierGroups":[{"id":"g","name":"n","minSelect":1.5}]})") << "modifierGroups[0].minSelect"
        << "integer";
    QTest::newRow("maxSelect a text") << QByteArray(R"({"modifierGroups":[{"id":"g","name":"n","maxSelect":"2"}]})")
                                      << "modifierGroups[0].maxSelect"
                                      << "integer";
}

void TestMenu::failsTheWholeReadOnBadValues() {
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(QString, problem);
    try {
        Menu::fromJson(test::jsonObject(json));
        QFAIL("the read did not fail");
    } catch (const JsonReadError &e) {
        QCOMPARE(e.key(), key);
        QVERIFY2(e.problem().contains(problem), qPrintable(e.problem()));
    }
}

// The modifiers of a variant read one after another: each by its own members (a group id, kind
// or repeated name of the modifier before does not carry over), with the failure named in place.
void TestMenu::readsEachModifierByItsOwnMembers_data() {
    QTest::addColumn<QByteArray>("modifiers");  // the variant's "modifiers"
    QTest::addColumn<QString>("read");          // id group name kind delta default stop, one line each
    QTest::addColumn<QString>("fails");         // the key named, "" for a read that succeeds

    QTest::newRow("group ids repeat, stop and change")
        << QByteArray(R"([{"id":"a","groupId":"g1","name":"x"},{"id":"b","groupId":"g1","name":"y"},
                          {"id":"c","name":"z"},{"id":"d","groupId":null,"name":"z"},
                          {"id":"e","groupId":"g2","name":"w"},{"id":"f","groupId":"g1","name":"w"}])")
        << "a g1 x ADD 0 0 0\nb g1 y ADD 0 0 0\nc <none> z ADD 0 0 0\nd <none> z ADD 0 0 0\n"
           "e g2 w ADD 0 0 0\nf g1 w ADD 0 0 0"
        << "";
    QTest::newRow("kinds known, unknown and null")
        << QByteArray(R"([{"id":"a","name":"n","kind":"EXCLUDE"},{"id":"b","name":"n","kind":"ADD"},
                          {"id":"c","name":"n","kind":"SWAP"},{"id":"d","name":"n","kind":null},
                          {"id":"e","name":"n","kind":"exclude"}])")
        << "a <none> n EXCLUDE 0 0 0\nb <none> n ADD 0 0 0\nc <none> n SWAP 0 0 0\nd <none> n ADD 0 0 0\n"
           "e <none> n exclude 0 0 0"
        << "";
    QTest::newRow("a repeated name gives its last value")
        << QByteArray(R"([{"id":"a","name":"first","kind":"EXCLUDE","name":"last","kind":"ADD","id":"z",
                           "priceDelta":"1.00","priceDelta":"2.50","isDefault":false,"isDefault":true}])")
        << "z <none> last ADD 250 1 0"
        << "";
    QTest::newRow("stop-listed only when STOP_LIST")
        << QByteArray(R"([{"id":"a","name":"n","availability":"STOP_LIST"},{"id":"b","name":"n","availability":"ACTIVE"},
                          {"id":"c","name":"n","availability":"STOP_LISTED"},{"id":"d","name":"n","availability":1}])")
        << "a <none> n ADD 0 0 1\nb <none> n ADD 0 0 0\nc <none> n ADD 0 0 0\nd <none> n ADD 0 0 0"
        << "";
    QTest::newRow("members it does not know are passed over")
        << QByteArray(R"([{"ids":"x","id":"a","nameKk":1,"name":"n","kinds":[],"group":"g","groupIdx":"g"}])")
        << "a <none> n ADD 0 0 0"
        << "";
    const QString at = QStringLiteral("categories[0].products[0].variants[0].modifiers[%1].%2");
    QTest::newRow("id missing") << QByteArray(R"([{"name":"n"}])") << "" << at.arg(0).arg("id");
    QTest::newRow("id null") << QByteArray(R"([{"id":null,"name":"n"}])") << "" << at.arg(0).arg("id");
    QTest::newRow("id a number") << QByteArray(R"([{"id":"a","name":"n"},{"id":7,"name":"n"}])") << ""
                                 << at.arg(1).arg("id");
    QTest::newRow("name null") << QByteArray(R"([{"id":"a","name":null}])") << "" << at.arg(0).arg("name");
    QTest::newRow("group id a number after a repeat")
        << QByteArray(R"([{"id":"a","groupId":"g","name":"n"},{"id":"b","groupId":"g","name":"n"},
                          {"id":"c","groupId":5,"name":"n"}])")
        << "" << at.arg(2).arg("groupId");
    QTest::newRow("kind an array") << QByteArray(R"([{"id":"a","name":"n","kind":["ADD"]}])") << ""
                                   << at.arg(0).arg("kind");
}

void TestMenu::readsEachModifierByItsOwnMembers() {
    QFETCH(QByteArray, modifiers);
    QFETCH(QString, read);
    QFETCH(QString, fails);
    // read from the text as it arrives, repeated names and all
    const QByteArray text = R"({"categories":[{"id":"c","name":"n","products":[{"id":"p","name":"n","variants":[)"
                            R"({"id":"v","name":"n","price":"1","modifiers":)" +
                            modifiers + "}]}]}]}";
    std::optional<Menu> menu;
    try {
        menu = Menu::fromJson(json::answerObject(json::parse(text, "menu"), "menu"));
    } catch (const JsonReadError &e) {
        QCOMPARE(e.key(), fails);
        return;
    }
    QVERIFY2(fails.isEmpty(), "the read did not fail");
    QStringList out;
    for (const MenuModifier &m : firstVariant(*menu).modifiers)
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                   .arg(m.id, orNone(m.groupId), m.name, m.kind, QString::number(m.priceDelta.tiyn()),
                        QString::number(m.isDefault), QString::number(m.stopListed));
    QCOMPARE(out.join(u'\n'), read);
}

void TestMenu::titleJoinsNameAndSize_data() {
    QTest::addColumn<QByteArray>("variant");
    QTest::addColumn<QString>("title");
    QTest::newRow("no size") << QByteArray(R"({"id":"v","name":"Латте","price":"1"})") << "Латте";
    QTest::newRow("size after a blank") << QByteArray(R"({"id":"v","name":"Латте","sizeLabel":"0,4 л","price":"1"})")
                                        << "Латте 0,4 л";
    QTest::newRow("name holds the size") << QByteArray(
                                                R"({"id":"v","name":"Латте 0,4 л","sizeLabel":"0,4 л","price":"1"})")
                                         << "Латте 0,4 л";
    QTest::newRow("case counts") << QByteArray(R"({"id":"v","name":"Пицца XL","sizeLabel":"xl","price":"1"})")
                                 << "Пицца XL xl";
}

void TestMenu::titleJoinsNameAndSize() {
    QFETCH(QByteArray, variant);
    QFETCH(QString, title);
    QCOMPARE(firstVariant(Menu::fromJson(menuWithVariants("[" + variant + "]"))).title(), title);
}

void TestMenu::aggregatorOverlaysEachVariant_data() {
    QTest::addColumn<QByteArray>("entry");  // the aggregator's object for "v"; empty: not in the reply
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("sellable");
    QTest::addColumn<bool>("priceMissing");
    QTest::addColumn<bool>("noted");
    QTest::addColumn<QString>("availability");
    QTest::addColumn<QString>("stop");       // stopReason/stopKind
    QTest::addColumn<QString>("modifiers");  // ids

    QTest::newRow("not in the reply") << QByteArray() << "1000.00" << false << false << true << "ACTIVE"
                                      << "нет свёклы/MANUAL"
                                      << "m1,m2";
    QTest::newRow("inactive there, with a price")
        << QByteArray(R"({"id":"v","availability":"INACTIVE","price":"1200.00","sellable":true,"modifiers":[]})")
        << "1200.00" << false << false << true << "ACTIVE"
        << "нет свёклы/MANUAL"
        << "m1,m2";
    QTest::newRow("own price") << QByteArray(R"({"id":"v","price":"1300.00","aggregatorPrice":true,"sellable":false,
                                                  "availability":"STOP_LIST","modifiers":[{"id":"a1","name":"Соус"}]})")
                               << "1300.00" << false << false << false << "STOP_LIST"
                               << "<none>/<none>"
                               << "a1";
    QTest::newRow("price without the own-price mark")
        << QByteArray(R"({"id":"v","price":"1300.00","sellable":false,"modifiers":[{"id":"a1","name":"Соус"}]})")
        << "1300.00" << false << true << false << "ACTIVE"
        << "<none>/<none>"
        << "a1";
    QTest::newRow("own-price mark not exactly true")
        << QByteArray(R"({"id":"v","price":"1300.00","aggregatorPrice":"true","stopReason":"нет","modifiers":[]})")
        << "1300.00" << true << true << false << "ACTIVE"
        << "нет/<none>"
        << "";
    QTest::newRow("listed without a price keeps the till's")
        << QByteArray(R"({"id":"v","sellable":false,"aggregatorPrice":true})") << "1000.00" << true << true << false
        << "ACTIVE"
        << "<none>/<none>"
        << "";
    QTest::newRow("null price is no price")
        << QByteArray(R"({"id":"v","price":null,"modifiers":[{"id":"a1","name":"x"}]})") << "1000.00" << true << true
        << false << "ACTIVE"
        << "<none>/<none>"
        << "a1";
}

void TestMenu::aggregatorOverlaysEachVariant() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, price);
    QFETCH(bool, sellable);
    QFETCH(bool, priceMissing);
    QFETCH(bool, noted);
    QFETCH(QString, availability);
    QFETCH(QString, stop);
    QFETCH(QString, modifiers);

    const Menu till = Menu::fromJson(menuWithVariants(kTillVariants));
    // the aggregator's own shape does not matter: its entry sits in another category and product
    const QByteArray reply =
        entry.isEmpty() ? QByteArray(R"({"categories":[{"products":[{"variants":[{"id":"other"}]}]}]})")
                        : R"({"categories":[{"id":"x"},{"products":[{"id":"q","variants":[{"id":"v","price":"1.00"},)" +
                              entry + "]}]}]}";
    const Menu view = till.forAggregator(test::jsonObject(reply), "Скрыто у Яндекс Еды");
    const MenuVariant &v = firstVariant(view);

    QCOMPARE(v.price->toApi(), price);
    QCOMPARE(v.sellable, sellable);
    QCOMPARE(v.priceMissing, priceMissing);
    QCOMPARE(v.notListedAt, noted ? std::optional<QString>("Скрыто у Яндекс Еды") : std::nullopt);
    QCOMPARE(v.availability, availability);
    QCOMPARE(orNone(v.stopReason) + u'/' + orNone(v.stopKind), stop);
    QStringList ids;
    for (const MenuModifier &m : v.modifiers) ids.append(m.id);
    QCOMPARE(ids.join(u','), modifiers);
    // what the overlay never changes
    QCOMPARE(v.id, "v");
    QCOMPARE(v.name, "Борщ");
    QCOMPARE(v.slots.size(), 1);
    QCOMPARE(v.slots[0].options[0].name, "Морс");
}

void TestMenu::aggregatorViewKeepsTheTillMenuAndItsShape() {
    const Menu till = Menu::fromJson(test::jsonObject(R"({"categories":[
        {"id":"a","name":"Супы","products":[{"id":"p","name":"Борщ","nameKk":"Борщ kk","availableFromText":"с 12",
           "variants":[{"id":"v","name":"Борщ","price":"1000.00","sellable":true,"modifiers":[{"id":"m","name":"Хлеб"}]},
                       {"id":"w","name":"Борщ","sizeLabel":"большой","price":"1500.00","sellable":true}]}]},
        {"id":"b","name":"Пусто","products":[]}],
        "outOfSchedule":"SHOW",
        "modifierGroups":[{"id":"g","name":"Хлеб","minSelect":1}]})"));
    const Menu view = till.forAggregator(test::jsonObject(R"({"categories":[{"products":[{"variants":[
        {"id":"w","price":"1600.00","aggregatorPrice":true,"sellable":true}]}]}]})"),
                                         "нет");

    QCOMPARE(shape(view), "a:p b:");
    const MenuProduct &p = *view.categories()[0].products[0];
    const MenuProduct &tillP = *till.categories()[0].products[0];
    QVERIFY(&p != &tillP);
    QCOMPARE(p.name, "Борщ");
    QCOMPARE(p.nameKk, std::optional<QString>("Борщ kk"));
    QCOMPARE(p.availableFromText, std::optional<QString>("с 12"));
    QCOMPARE(p.variants.size(), size_t(2));
    for (const MenuVariant &v : p.variants) QCOMPARE(&v.product(), &p);
    QCOMPARE(p.variants[1].title(), "Борщ большой");
    QCOMPARE(p.variants[0].notListedAt, std::optional<QString>("нет"));
    QCOMPARE(p.variants[0].modifiers.size(), 1);  // the till's, not listed there
    QCOMPARE(p.variants[1].price, Money(160000));
    QVERIFY(p.variants[1].sellable);
    QCOMPARE(view.modifierGroups().find("g")->minSelect, 1);
    QCOMPARE(view.categories()[0].name, "Супы");

    // the till menu is as read
    QCOMPARE(tillP.variants[1].price, Money(150000));
    QVERIFY(tillP.variants[0].sellable);
    QCOMPARE(tillP.variants[0].notListedAt, std::nullopt);
    QCOMPARE(&tillP.variants[0].product(), &tillP);
}

void TestMenu::aggregatorFailureLeavesNoView() {
    const Menu till = Menu::fromJson(menuWithVariants(kTillVariants));
    const struct {
        const char *reply;
        const char *key;
    } cases[] = {
        {R"({"categories":[{"products":[{"variants":[{"price":"1.00"}]}]}]})",
         "categories[0].products[0].variants[0].id"},
        {R"({"categories":[{"products":[{},{"variants":[{"id":"v","price":1200}]}]}]})",
         "categories[0].products[1].variants[0].price"},
        {R"({"categories":[{"products":[{"variants":[{"id":"v","price":"1.00","sellable":"yes"}]}]}]})",
         "categories[0].products[0].variants[0].sellable"},
        {R"({"categories":[{"products":[{"variants":[{"id":"v","modifiers":[{"id":"m"}]}]}]}]})",
         "categories[0].products[0].variants[0].modifiers[0].name"},
        {R"({"categories":[{"products":{}}]})", "categories[0].products"},
        {R"({"categories":[{"products":[{"variants":[1]}]}]})", "categories[0].products[0].variants[0]"},
    };
    const auto view = [&](const QJsonObject &reply) { till.forAggregator(reply, "нет"); };
    for (const auto &c : cases) QCOMPARE(test::failedKey(view, test::jsonObject(c.reply)), QString::fromLatin1(c.key));
    QCOMPARE(firstVariant(till).price, Money(100000));
}

void TestMenu::listsVariantsAndModifiers() {
    const QByteArray soup = R"({"id":"p","name":"Борщ","variants":[
        {"id":"v1","name":"Борщ","price":"1","modifiers":[{"id":"m3","name":"хлеб"},{"id":"m1","name":"Сметана"}]},
        {"id":"v2","name":"Борщ","price":"1","modifiers":[{"id":"m1","name":"Сметана другая"},{"id":"m4","name":"Zest"},
                                                          {"id":"m2","name":"Сметана"}]}]})";
    const Menu menu = Menu::fromJson(test::jsonObject(
        R"({"categories":[{"id":"a","name":"Супы","products":[)" + soup + R"(]},{"id":"b","name":"Хиты","products":[)" +
        soup + R"(,{"id":"q","name":"Чай","variants":[{"id":"t","name":"Чай","price":"1"}]}]}]})"));
    QStringList variants;
    for (const MenuVariantRef &v : menu.variants()) variants.append(v->product().id + u'/' + v->id);
    QCOMPARE(variants, (QStringList{"p/v1", "p/v2", "p/v1", "p/v2", "q/t"}));

    QStringList modifiers;
    for (const MenuModifier &m : menu.modifiers()) modifiers.append(m.id + u'=' + m.name);
    // code-unit order: Latin before Cyrillic, capitals before small letters; equal names keep first-met order
    QCOMPARE(modifiers, (QStringList{"m4=Zest", "m1=Сметана", "m2=Сметана", "m3=хлеб"}));
}

void TestMenu::variantHandleOutlivesItsMenu() {
    MenuVariantRef kept;
    {
        const Menu menu = Menu::fromJson(menuWithVariants(kTillVariants));
        kept = firstVariant(menu).ref();
        const Menu view = menu.forAggregator(QJsonObject{}, "нет");
        kept = firstVariant(view).ref();
    }
    QCOMPARE(kept->product().name, "Борщ");
    QCOMPARE(kept->product().variants.front().id, kept->id);
    QCOMPARE(kept->modifiers.size(), 2);
    QCOMPARE(kept->slots.at(0).options.at(0).name, "Морс");
}

// The sizes of a dish mostly carry the same modifiers: those written alike are read once and
// shared, and one that differs in a single flag, or in order, is read as written.
void TestMenu::sizesWrittenAlikeShareTheirModifiers() {
    const Menu menu = Menu::fromJson(menuWithVariants(R"([
        {"id":"a","name":"Борщ","price":"1000.00","modifiers":[{"id":"m1","name":"Сметана","isDefault":true},{"id":"m2","name":"Хлеб"}]},
        {"id":"b","name":"Борщ","price":"1200.00","modifiers":[{"id":"m1","name":"Сметана","isDefault":true},{"id":"m2","name":"Хлеб"}]},
        {"id":"c","name":"Борщ","price":"1400.00","modifiers":[{"id":"m1","name":"Сметана","isDefault":false},{"id":"m2","name":"Хлеб"}]},
        {"id":"d","name":"Борщ","price":"1600.00","modifiers":[{"id":"m2","name":"Хлеб"},{"id":"m1","name":"Сметана","isDefault":true}]}])"));
    const std::vector<MenuVariant> &v = menu.categories().at(0).products.at(0)->variants;
    QCOMPARE(v.size(), std::size_t(4));
    const auto modifiers = [](const MenuVariant &variant) {
        QStringList out;
        for (const MenuModifier &m : variant.modifiers) out << m.id + QLatin1StringView(m.isDefault ? "*" : "");
        return out.join(u',');
    };
    QCOMPARE(modifiers(v[0]), "m1*,m2");
    QCOMPARE(modifiers(v[1]), "m1*,m2");
    QCOMPARE(modifiers(v[2]), "m1,m2");
    QCOMPARE(modifiers(v[3]), "m2,m1*");
    QCOMPARE(v[1].modifiers.constData(), v[0].modifiers.constData());  // one list for both
}

// A big menu is read in slices on several threads; that gives what one read in order gives,
// down to the order of the groups and the search names, and the same failure.
void TestMenu::bigMenuReadsInSlicesAsInOne_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("failure");  // "" for a menu that reads
    const QByteArray text = bigMenuText();
    QTest::newRow("whole") << text << QString();
    // a price that is a number: the first size of the first dish of a late category, then of an
    // early one too
    QByteArray late = text;
    late.replace("\"price\":\"11400.00\"", "\"price\":11400");
    QTest::newRow("a late category fails") << late << "categories[35].products[0].variants[0].price";
    QByteArray early = late;
    early.replace("\"price\":\"1500.00\"", "\"price\":1500");
    QTest::newRow("an early one fails first") << early << "categories[2].products[0].variants[0].price";
}

void TestMenu::bigMenuReadsInSlicesAsInOne() {
    QFETCH(QByteArray, text);
    QFETCH(QString, failure);
    if (QThread::idealThreadCount() > 1) QVERIFY(sliceCount(std::size_t(text.size()), 40) > 1);
    const QString inSlices = readOutcome(text);
    QString inOne;
    runUnsliced([&] { inOne = readOutcome(text); });
    QCOMPARE(inSlices, inOne);
    if (failure.isEmpty()) {
        QVERIFY2(!inSlices.startsWith(u"FAIL"), qPrintable(inSlices.left(100)));
        QVERIFY(inSlices.contains(u"  V v-1199-2 "));  // the last dish, read to its last size
    } else {
        QCOMPARE(inSlices, QStringLiteral("FAIL ") + failure);
    }
}

// The last copy of a big menu leaves it to be freed on another thread: until then a copy reads as
// the menu did, and a dish's handle keeps its dish after the free.
void TestMenu::bigMenuFreedInSlicesKeepsCopiesAndHandles() {
    std::optional<Menu> menu = Menu::fromJson(json::answerObject(json::parse(bigMenuText(), "menu"), "menu"));
    const QString whole = digest(*menu);
    std::optional<Menu> copy = *menu;
    const MenuVariantRef kept = menu->categories().last().products.last()->variants.back().ref();
    menu.reset();
    QCOMPARE(digest(*copy), whole);
    copy.reset();
    waitForLater();
    QCOMPARE(kept->title(), "Блюдо 29 400 г");
    QCOMPARE(kept->product().variants.back().id, "v-1199-2");
    QCOMPARE(kept->modifiers.size(), 4);
}

QTEST_GUILESS_MAIN(TestMenu)
#include "test_menu.moc"
