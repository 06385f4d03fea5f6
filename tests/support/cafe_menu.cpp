/*
 * Builds a small fixed menu of three categories, with readable ids and prices written out by hand.
 * Small helpers make the JSON objects from the inside out: variants first, then the products that
 * hold them, and the final function groups those into categories. Among the plain dishes are a
 * stopped one, one with a later serving time and several sold in more than one size.
 */
#include "tests/support/cafe_menu.h"

#include <QJsonArray>

namespace tolvu::test {

namespace {

// One flag sets both `sellable` and `availability`, so the two can't disagree. Size and reason are
// left out when empty, so a reader meets a missing key rather than an empty string.
QJsonObject variant(const QString &id, const QString &name, const QString &price, const QString &size = {},
                    bool stopped = false, const QString &reason = {}) {
    QJsonObject v{{"id", id},
                  {"name", name},
                  {"price", price},
                  {"sellable", !stopped},
                  {"availability", stopped ? "STOP_LIST" : "ACTIVE"}};
    if (!size.isEmpty()) v.insert("sizeLabel", size);
    if (!reason.isEmpty()) v.insert("stopReason", reason);
    return v;
}

// `later` only adds a text to the product; it leaves the variants as they are, so a dish with such
// a text can still have sellable variants.
QJsonObject product(const QString &id, const QString &name, QJsonArray variants, const QString &later = {}) {
    QJsonObject p{{"id", id}, {"name", name}, {"variants", variants}};
    if (!later.isEmpty()) p.insert("availableFromText", later);
    return p;
}

// Takes the smallest size's price in whole units and adds 300 per step: 1100 for the latte gives
// latte-s at 1100.00, latte-m at 1400.00 and latte-l at 1700.00.
QJsonArray sizes(const QString &id, const QString &name, int small) {
    return {variant(id + "-s", name, QString::number(small) + ".00", QStringLiteral("0,3 л")),
            variant(id + "-m", name, QString::number(small + 300) + ".00", QStringLiteral("0,4 л")),
            variant(id + "-l", name, QString::number(small + 600) + ".00", QStringLiteral("0,5 л"))};
}

}  // namespace

// Cocoa is the only stopped item and passes an empty size just to reach the later arguments.
// Lagman alone has a later time, yet its variant stays ACTIVE. Manty has two variants told apart
// by piece count, with ids that follow the count.
QJsonObject cafeMenuJson() {
    const QJsonArray coffee{
        product("latte", "Латте", sizes("latte", "Латте", 1100)),
        product("cappuccino", "Капучино", sizes("cappuccino", "Капучино", 1000)),
        product("americano", "Американо", sizes("americano", "Американо", 800)),
        product("raf", "Раф лавандовый", sizes("raf", "Раф лавандовый", 1400)),
        product("espresso", "Эспрессо", {variant("espresso-1", "Эспрессо", "700.00")}),
        product("cocoa", "Какао с маршмеллоу",
                {variant("cocoa-1", "Какао с маршмеллоу", "1200.00", {}, true, "Нет маршмеллоу")}),
    };
    const QJsonArray food{
        product("syrniki", "Сырники со сметаной", {variant("syrniki-1", "Сырники со сметаной", "1800.00")}),
        product("omelette", "Омлет с сыром и зеленью", {variant("omelette-1", "Омлет с сыром и зеленью", "1650.00")}),
        product("croissant", "Круассан", {variant("croissant-1", "Круассан", "900.00")}),
        product("lagman", "Лагман по-домашнему", {variant("lagman-1", "Лагман по-домашнему", "2400.00")}, "с 12:00"),
        product("beshbarmak", "Бешбармак из конины с домашней лапшой",
                {variant("beshbarmak-1", "Бешбармак из конины с домашней лапшой", "3900.00")}),
        product("manty", "Манты", {variant("manty-4", "Манты", "2000.00", QStringLiteral("4 шт")),
                                   variant("manty-6", "Манты", "2800.00", QStringLiteral("6 шт"))}),
    };
    const QJsonArray desserts{
        product("cheesecake", "Чизкейк Нью-Йорк", {variant("cheesecake-1", "Чизкейк Нью-Йорк", "1500.00")}),
        product("baursak", "Баурсаки с мёдом", {variant("baursak-1", "Баурсаки с мёдом", "800.00")}),
    };
    // Arrays keep their order, so categories and products come out in the sequence written here.
    return QJsonObject{{"outOfSchedule", "SHOW"},
                       {"categories", QJsonArray{QJsonObject{{"id", "coffee"}, {"name", "Кофе"}, {"products", coffee}},
                                                 QJsonObject{{"id", "food"}, {"name", "Завтраки и горячее"},
                                                             {"products", food}},
                                                 QJsonObject{{"id", "desserts"}, {"name", "Десерты"},
                                                             {"products", desserts}}}}};
}

}  // namespace tolvu::test
