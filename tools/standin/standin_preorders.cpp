// Preorders, the reasons for delivering outside the zones, the kitchen's ready-time settings,
// and the couriers of the shift with the deliveries they carry.

#include "tools/standin/standin_network.h"

#include <QTimeZone>

namespace tolvu::standin {

namespace {

// The demo keeps one fixed zone for all branches. Calendar days are counted in it while instants
// are stored in UTC, and as this zone runs ahead of UTC, a promise late in the UTC evening already
// belongs to the next branch day.
QTimeZone branchZone() { return QTimeZone(QByteArrayLiteral("Asia/Almaty")); }

// The couriers of the demo branch: one free, one out with a delivery, one gone home.
struct DemoCourier {
    // The key that assignDelivery looks up; the name is copied into the delivery beside it.
    const char *userId;
    const char *name;
    const char *status;
};
// The table is constant, so a courier's status stays as written here for the whole run: assigning
// a delivery does not change what dispatchBoard shows.
constexpr DemoCourier kCouriers[] = {{"u-courier-1", "Данияр", "AVAILABLE"},
                                     {"u-courier-2", "Марат", "BUSY"},
                                     {"u-courier-3", "Ержан", "OFFLINE"}};

// The pointer leads into the static table and stays valid for the whole run. An unknown id gives
// nullptr, which the caller has to test before use.
const DemoCourier *courier(const QString &userId) {
    for (const DemoCourier &c : kCouriers)
        if (userId == QLatin1StringView(c.userId)) return &c;
    return nullptr;
}

// Flattens each modifier object to its name for the preorder row. A modifier without a name still
// takes its place in the list, as an empty string.
QJsonArray itemsOf(const OrderRec &o) {
    QJsonArray items;
    for (const ItemRec &i : o.items) {
        QJsonArray modifiers;
        for (const QJsonValue &m : i.modifiers) modifiers.append(m.toObject().value(u"name").toString());
        items.append(QJsonObject{{"name", i.name}, {"qty", i.quantity}, {"modifiers", modifiers}});
    }
    return items;
}

}  // namespace

void Network::seedPreorders(const QString &restaurantId) {
    // in fifty minutes, at noon of the day after that one and in the evening of the next, as the
    // branch counts days: three days late in the evening too, when the first falls after midnight
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Taken from the first promise and not from now. At 23:30 on the 10th that promise falls at
    // 00:20 on the 11th, so the others land at noon on the 12th and 19:30 on the 13th; counted
    // from the 10th, noon would share a day with the first.
    const QDate today = now.addSecs(50 * 60).toTimeZone(branchZone()).date();
    // Each instant stands beside the order body, because it goes into the record after addOrder
    // has made it. The second order has no customer and the third a phone without a name, so the
    // optional customer keys of preorderRows get exercised too.
    const QList<std::pair<QDateTime, QJsonObject>> planned{
        {now.addSecs(50 * 60),
         {{"items", QJsonArray{QJsonObject{{"productVariantId", "v-espresso"}, {"quantity", 2}}}},
          {"customer", QJsonObject{{"phone", "+77015550101"}, {"name", "Айгерим"}}},
          {"source", "WEB"}}},
        {QDateTime(today.addDays(1), QTime(12, 0), branchZone()),
         {{"items", QJsonArray{QJsonObject{{"productVariantId", "v-croissant"}, {"quantity", 6}}}},
          {"orderType", "DELIVERY"}}},
        {QDateTime(today.addDays(2), QTime(19, 30), branchZone()),
         {{"items", QJsonArray{QJsonObject{{"productVariantId", "v-espresso"}, {"quantity", 1}},
                               QJsonObject{{"productVariantId", "v-croissant"}, {"quantity", 1}}}},
          {"customer", QJsonObject{{"phone", "+77075550202"}}},
          {"source", "APP"}}}};
    for (const auto &[at, given] : planned) {
        QJsonObject order = given;
        // preorderRows lists SCHEDULED and ACCEPTED orders, so the status has to be in the body
        // for the seeds to appear there.
        order.insert(QStringLiteral("status"), QStringLiteral("SCHEDULED"));
        const QString id = addOrder(restaurantId, order);
        // An empty id means no order was made. Going on would let orders[id] insert a blank record
        // under the empty key.
        if (id.isEmpty()) continue;
        OrderRec &rec = orders[id];
        rec.timing = QStringLiteral("PREORDER");
        rec.promisedAt = at.toUTC();
    }
}

// Gathers pointers to the matching orders, sorts them by promise and builds a row from each. The
// pointers lead into orders, so nothing may be added to or removed from it before the last row is
// done.
Reply Network::preorderRows(Call &c) {
    const QString restaurantId = c.queryValue("restaurantId");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<const OrderRec *> list;
    // The promisedAt test also guards the code below: the sort and the rows dereference it without
    // asking again.
    for (const OrderRec &o : orders)
        if (o.restaurantId == restaurantId && o.promisedAt && (o.status == u"SCHEDULED" || o.status == u"ACCEPTED"))
            list.append(&o);
    std::sort(list.begin(), list.end(), [](const OrderRec *a, const OrderRec *b) { return *a->promisedAt < *b->promisedAt; });
    QJsonArray items;
    for (const OrderRec *o : list) {
        const QDateTime promised = *o->promisedAt;
        // the kitchen starts half an hour ahead, a pickup is ready ten minutes before the guest
        const QDateTime release = promised.addSecs(-30 * 60);
        // Whole minutes until the kitchen starts, negative once that moment has passed. An order
        // promised in 50 minutes is released in 20, so toStart is 20 and the row is marked as
        // starting soon.
        const qint64 toStart = now.secsTo(release) / 60;
        const QJsonObject customer = o->fields.value(u"customer").toObject();
        // The day is the branch's date, not the UTC one, so that rows group as the staff count
        // days. An order already past its release still counts as starting soon while it is
        // SCHEDULED; an ACCEPTED one does not.
        QJsonObject row{{"orderId", o->id},
                        {"number", o->number},
                        {"orderType", o->orderType},
                        {"status", o->status},
                        {"promisedAt", instantText(promised)},
                        {"targetReadyAt", instantText(promised.addSecs(o->orderType == u"DELIVERY" ? -40 * 60 : -10 * 60))},
                        {"releaseAt", instantText(release)},
                        {"late", false},
                        {"training", false},
                        {"paymentTiming", o->paymentTiming},
                        {"due", amountText(dueOf(*o))},
                        {"total", amountText(total(*o))},
                        {"day", promised.toTimeZone(branchZone()).date().toString(Qt::ISODate)},
                        {"source", o->source},
                        {"items", itemsOf(*o)},
                        {"startsSoon", o->status == u"SCHEDULED" && toStart <= 30}};
        if (o->kitchenTicketAt) row.insert(QStringLiteral("releasedAt"), instantText(*o->kitchenTicketAt));
        // Same condition as startsSoon, so the two keys agree. With the promise 20 minutes away
        // toStart is -10, and the row says 0 instead of a negative wait.
        if (o->status == u"SCHEDULED" && toStart <= 30) row.insert(QStringLiteral("startsInMinutes"), std::max<qint64>(0, toStart));
        // An order without a customer yields an empty object here, so both keys are left out
        // rather than sent empty.
        if (customer.contains(u"name")) row.insert(QStringLiteral("customerName"), customer.value(u"name"));
        if (customer.contains(u"phone")) row.insert(QStringLiteral("customerPhone"), customer.value(u"phone"));
        items.append(row);
    }
    return ok(QJsonObject{{"items", items}});
}

Reply Network::deliveryReasons(Call &) {
    // The last reason has no Kazakh name, so a reader of this list has to cope with nameKk being
    // absent.
    const QJsonArray items{
        QJsonObject{{"id", "dr-regular"}, {"name", "Постоянный гость"}, {"nameKk", "Тұрақты қонақ"}},
        QJsonObject{{"id", "dr-near"}, {"name", "Рядом с границей зоны"}, {"nameKk", "Аймақ шекарасына жақын"}},
        QJsonObject{{"id", "dr-manager"}, {"name", "Согласовано с управляющим"}}};
    return ok(QJsonObject{{"items", items}});
}

Reply Network::ertSettings(Call &c) {
    if (!branch(c.arg(0))) return notFound(QStringLiteral("филиал"));
    // The values deliberately differ in form: whole numbers, a fraction and a number sent as a
    // string. A client has to read all three; the branch in the path is checked but does not alter
    // them.
    return ok(QJsonObject{{"packingBufferMinutes", 3},
                          {"pickupBufferMinutes", 5},
                          {"deliveryMinutes", 35},
                          {"safetyBufferMinutes", 7.5},
                          {"problemDelayMinutes", "10"},
                          {"lateToleranceMinutes", 5}});
}

Reply Network::ertNorms(Call &) {
    // One norm is whole and one fractional, and each names a different source, so both kinds can
    // be shown.
    const QJsonArray items{QJsonObject{{"productVariantId", "v-espresso"},
                                       {"variantName", "Эспрессо"},
                                       {"stationName", "Бар"},
                                       {"source", "BRANCH_NORM"},
                                       {"effectiveMinutes", 2}},
                           QJsonObject{{"productVariantId", "v-croissant"},
                                       {"variantName", "Круассан"},
                                       {"stationName", "Выпечка"},
                                       {"source", "HISTORY"},
                                       {"effectiveMinutes", 12.9}}};
    return ok(QJsonObject{{"items", items}});
}

Reply Network::dispatchBoard(Call &) {
    QJsonArray couriers;
    for (const DemoCourier &k : kCouriers)
        couriers.append(QJsonObject{{"userId", k.userId}, {"name", k.name}, {"status", k.status}});
    return ok(QJsonObject{{"couriers", couriers}});
}

// An unknown order, a draft or an order that is not a delivery gives an empty list, not an error.
Reply Network::orderDeliveries(Call &c) {
    QJsonArray items;
    const auto order = orders.constFind(c.queryValue("orderId"));
    // The record is made on the first query and kept. The contains test below stops later queries
    // from resetting it, so the status and courier set by assignDelivery and markDelivery come
    // back here.
    if (order != orders.constEnd() && order->orderType == u"DELIVERY" && order->status != u"DRAFT") {
        // a placed delivery waits for a courier until someone takes it
        if (!deliveries.contains(order->id))
            deliveries.insert(order->id, QJsonObject{{"id", QStringLiteral("dl-") + order->id},
                                                     {"orderId", order->id},
                                                     {"status", "PENDING"}});
        // A copy: payment is worked out afresh from what is still due for each answer and is not
        // written into the stored delivery.
        QJsonObject d = deliveries.value(order->id);
        d.insert(QStringLiteral("payment"), QJsonObject{{"status", dueOf(*order) <= 0 ? "PAID" : "UNPAID"}});
        items.append(d);
    }
    return ok(QJsonObject{{"items", items}});
}

// deliveries is keyed by order id while the calls carry the delivery's own id, hence the search by
// value. The pointer lets callers edit the record in place and holds only until deliveries is next
// changed.
QJsonObject *Network::deliveryById(const QString &id) {
    for (QJsonObject &d : deliveries)
        if (d.value(u"id").toString() == id) return &d;
    return nullptr;
}

Reply Network::assignDelivery(Call &c) {
    QJsonObject *d = deliveryById(c.arg(0));
    if (!d) return notFound(QStringLiteral("доставка"));
    const DemoCourier *k = courier(c.text("courierUserId"));
    if (!k) return invalidField("courierUserId", "isIn", "Нет такого курьера");
    d->insert(QStringLiteral("status"), QStringLiteral("ASSIGNED"));
    // A repeated call replaces the earlier courier. markDelivery takes the presence of this key as
    // proof that someone carries the order.
    d->insert(QStringLiteral("courier"), QJsonObject{{"userId", k->userId}, {"name", k->name}});
    return ok(*d);
}

Reply Network::markDelivery(Call &c) {
    QJsonObject *d = deliveryById(c.arg(0));
    if (!d) return notFound(QStringLiteral("доставка"));
    const QString status = c.text("status");
    if (status != u"ON_THE_WAY" && status != u"DELIVERED") return invalidField("status", "isIn", "ON_THE_WAY или DELIVERED");
    // Counted after trimming, so two letters padded with spaces are still refused.
    if (c.text("reason").trimmed().size() < 3) return invalidField("reason", "minLength", "Не короче 3 символов");
    // Checked last, once the request itself is valid. A delivery still PENDING has no courier key
    // and gets 409 until assignDelivery has run.
    if (!d->contains(u"courier")) return ruleFailure(409, QStringLiteral("NO_COURIER"), QStringLiteral("Курьер не назначен"));
    d->insert(QStringLiteral("status"), status);
    return ok(*d);
}

}  // namespace tolvu::standin
