// The demo shift of the orders board: orders of every source, type and status it shows, so that
// each of its tabs and filters has rows in a run against the stand-in.

#include "tools/standin/standin_network.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tolvu::standin {

namespace {

// Builds a fixed list of orders as JSON objects and hands them to addOrder one by one for the
// given branch. Small helpers shape the nested parts: item rows, moments counted from now and
// guest details. A key that an entry leaves out stays absent from its object, so what its absence
// means is settled in addOrder. In the item rows the second variant, when given, has quantity 1
// whatever the quantity of the first.
QJsonArray lines(const char *variant, int quantity, const char *second = nullptr) {
    QJsonArray items{QJsonObject{{"productVariantId", variant}, {"quantity", quantity}}};
    if (second) items.append(QJsonObject{{"productVariantId", second}, {"quantity", 1}});
    return items;
}

// Negative minutes give a past moment: inMinutes(-12) is 720 seconds ago. The clock is read in UTC
// at each call, so the shift looks fresh whenever it is placed.
QString inMinutes(int minutes) { return instantText(QDateTime::currentDateTimeUtc().addSecs(60 * minutes)); }

// Without a name the key is left out rather than sent empty, so the list also has guests known by
// phone alone.
QJsonObject guest(const char *phone, const char *name = nullptr) {
    QJsonObject customer{{"phone", phone}};
    if (name) customer.insert("name", name);
    return customer;
}

}  // namespace

void Network::placeShiftOrders(const QString &restaurantId) {
    // Relative times keep the entries meaningful on any day: the dine-in order placed 30 minutes
    // ago was due 12 minutes ago and is still cooking, so it is late. The preorders are promised
    // in 26 * 60 = 1560 minutes, or 26 hours, and in 3 * 24 * 60 = 4320 minutes, or three days.
    // Where one entry gives the same moment twice, as placedMinutesAgo 3 and awaitingAcceptSince
    // inMinutes(-3) do, change both together.
    const QList<QJsonObject> shift{
        {{"items", lines("v-latte-350", 2, "v-croissant")}, {"placedMinutesAgo", 4}, {"dueAt", inMinutes(14)}},
        {{"items", lines("v-americano-250", 1)}, {"placedMinutesAgo", 9}, {"paid", true}, {"dueAt", inMinutes(6)}},
        {{"items", lines("v-cappuccino-350", 2, "v-croissant")},
         {"orderType", "DINE_IN"},
         {"status", "COOKING"},
         {"paid", true},
         {"placedMinutesAgo", 30},
         {"dueAt", inMinutes(-12)}},
        {{"items", lines("v-latte-450", 1, "v-croissant")},
         {"source", "WEB"},
         {"status", "ACCEPTED"},
         {"placedMinutesAgo", 3},
         {"awaitingAcceptSince", inMinutes(-3)},
         {"customer", guest("+77011234567", "Ерлан")},
         {"comment", "Без сахара"}},
        {{"items", lines("v-americano-350", 3)},
         {"source", "APP"},
         {"orderType", "DELIVERY"},
         {"status", "SENT_TO_PRODUCTION"},
         {"placedMinutesAgo", 18},
         {"dueAt", inMinutes(25)},
         {"intendedPaymentMethod", "CASH"},
         {"cashChangeFrom", "10000"},
         {"customer", guest("+77007019988")},
         {"deliveryAddress", QJsonObject{{"text", "ул. Кабанбай батыра, 11, кв. 42"}, {"intercomStatus", "BROKEN"}}}},
        {{"items", lines("v-espresso", 2)},
         {"source", "AGGREGATOR"},
         {"orderType", "DELIVERY"},
         {"status", "COOKING"},
         {"paid", true},
         {"placedMinutesAgo", 22},
         {"dueAt", inMinutes(3)}},
        {{"items", lines("v-cappuccino-250", 1)},
         {"source", "OPERATOR"},
         {"status", "ACCEPTED"},
         {"placedMinutesAgo", 7},
         {"customer", guest("+77025550101", "Сауле")}},
        {{"items", lines("v-latte-350", 1)},
         {"status", "READY_FOR_PICKUP"},
         {"paid", true},
         {"placedMinutesAgo", 26},
         {"customer", guest("+77015551212", "Алия")}},
        {{"items", lines("v-americano-250", 2)},
         {"source", "WEB"},
         {"orderType", "DELIVERY"},
         {"status", "READY_FOR_PICKUP"},
         {"paid", true},
         {"placedMinutesAgo", 35}},
        {{"items", lines("v-espresso", 1, "v-croissant")}, {"status", "COMPLETED"}, {"paid", true}, {"placedMinutesAgo", 80}},
        {{"items", lines("v-latte-450", 2)},
         {"source", "APP"},
         {"orderType", "DELIVERY"},
         {"status", "DELIVERED"},
         {"paid", true},
         {"placedMinutesAgo", 95}},
        {{"items", lines("v-cappuccino-350", 1)}, {"orderType", "DINE_IN"}, {"status", "CANCELLED"}, {"placedMinutesAgo", 60}},
        {{"items", lines("v-latte-350", 4, "v-croissant")},
         {"source", "WEB"},
         {"status", "SCHEDULED"},
         {"timing", "PREORDER"},
         {"promisedAt", inMinutes(26 * 60)},
         {"placedMinutesAgo", 40},
         {"customer", guest("+77017770000", "Асель")}},
        {{"items", lines("v-americano-350", 2)},
         {"source", "OPERATOR"},
         {"orderType", "DELIVERY"},
         {"status", "SCHEDULED"},
         {"timing", "PREORDER"},
         {"promisedAt", inMinutes(3 * 24 * 60)},
         {"placedMinutesAgo", 50},
         {"customer", guest("+77028880000")}},
    };
    // Each entry goes to the same branch, in list order.
    for (const QJsonObject &order : shift) addOrder(restaurantId, order);
}

}  // namespace tolvu::standin
