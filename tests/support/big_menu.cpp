/*
 * Builds a large menu as JSON with nested loops: categories hold products, and products hold
 * variants with their modifiers. Modifier groups go into one flat list beside the categories, and
 * each modifier points to its group by id. Ids, prices and stop marks are computed from the loop
 * counters, while names are drawn from a generator with a fixed seed.
 */
#include "tests/support/big_menu.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStringList>

namespace tolvu::test {

namespace {
constexpr int kProducts = kBigMenuProducts;
// Must divide the product count exactly: the loops use the integer quotient, so a remainder would
// silently be dropped.
constexpr int kCategories = kBigMenuCategories;

// With 18 first words and 13 second ones there are at most 234 names, so many products share a
// name and only ids tell them apart.
const QStringList kFirst{"Суп",    "Салат", "Плов", "Лагман", "Манты", "Бешбармак", "Пицца",   "Бургер",  "Ролл",
                         "Шашлык", "Чай",   "Кофе", "Морс",   "Пирог", "Блины",     "Сырники", "Котлета", "Паста"};
const QStringList kSecond{"домашний",  "грибной", "«Цезарь»",    "с курицей", "острый",      "по-узбекски", "сырный",
                          "фирменный", "летний",  "из говядины", "с сёмгой",  "облепиховый", "классический"};

// `first` keeps ids apart within a product: 0 gives m-7-0 to m-7-2 for product 7, and 3 gives
// m-7-3 to m-7-5.
QJsonArray modifiers(int p, const QString &group, int first) {
    QJsonArray out;
    for (int m = 0; m < 3; ++m) {
        out.append(QJsonObject{{"id", QStringLiteral("m-%1-%2").arg(p).arg(first + m)},
                               {"groupId", group},
                               {"name", QStringLiteral("Добавка %1").arg(first + m)},
                               {"priceDelta", QStringLiteral("%1.00").arg(50 * m)},
                               {"isDefault", m == 0},
                               {"kind", m == 2 ? "EXCLUDE" : "ADD"}});
    }
    return out;
}

}  // namespace

QJsonObject bigMenuJson() {
    // The fixed seed repeats the same draws on every run, so runs can be compared.
    QRandomGenerator rng(11);
    QJsonArray categories;
    QJsonArray groups;
    for (int c = 0; c < kCategories; ++c) {
        QJsonArray products;
        for (int i = 0; i < kProducts / kCategories; ++i) {
            // Numbers products across the whole menu: category 2, position 5 gives 2 * 100 + 5 =
            // 205.
            const int p = c * (kProducts / kCategories) + i;
            const QString name =
                kFirst[rng.bounded(int(kFirst.size()))] + u' ' + kSecond[rng.bounded(int(kSecond.size()))];
            const QString g1 = QStringLiteral("g-%1-a").arg(p), g2 = QStringLiteral("g-%1-b").arg(p);
            groups.append(QJsonObject{{"id", g1}, {"name", "Соус"}, {"minSelect", 1}, {"maxSelect", 1}});
            groups.append(QJsonObject{{"id", g2}, {"name", "Добавки"}, {"minSelect", 0}});
            QJsonArray variants;
            const char *sizes[] = {"0,3 л", "0,5 л", "1 л"};
            for (int v = 0; v < 3; ++v) {
                QJsonArray mods = modifiers(p, g1, 0);
                // Appended one by one, since appending the array itself would nest it. All three
                // variants of a product repeat the same six modifier ids.
                for (const QJsonValue &m : modifiers(p, g2, 3)) mods.append(m);
                // Product 8 in the largest size costs 900 + 600 + 50 = 1550.00. Products 0, 97,
                // 194 and so on are stopped in every size.
                variants.append(QJsonObject{{"id", QStringLiteral("v-%1-%2").arg(p).arg(v)},
                                            {"name", name},
                                            {"sizeLabel", sizes[v]},
                                            {"price", QStringLiteral("%1.00").arg(900 + 300 * v + p % 7 * 50)},
                                            {"availability", p % 97 == 0 ? "STOP_LIST" : "ACTIVE"},
                                            {"sellable", p % 97 != 0},
                                            {"kind", "SIMPLE"},
                                            {"modifiers", mods}});
            }
            products.append(QJsonObject{{"id", QStringLiteral("p-%1").arg(p)},
                                        {"name", name},
                                        {"nameKk", name + QStringLiteral(" (kk)")},
                                        {"description", "Описание блюда"},
                                        {"variants", variants}});
        }
        categories.append(QJsonObject{{"id", QStringLiteral("c-%1").arg(c)},
                                      {"name", QStringLiteral("Раздел %1").arg(c)},
                                      {"products", products}});
    }
    const QJsonObject menu{{"categories", categories}, {"modifierGroups", groups}};
    // through text and back, as a reply arrives
    return QJsonDocument::fromJson(QJsonDocument(menu).toJson(QJsonDocument::Compact)).object();
}


}  // namespace tolvu::test
