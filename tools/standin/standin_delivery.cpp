// The demo branch's delivery: its point, three zones around it, the zone of a point, a small
// address book for suggestions, the regular guest's saved addresses, and map tiles drawn here
// (plain generated PNGs, so the map works without the internet).

#include "tools/standin/standin_network.h"
#include "tools/standin/standin_server.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tolvu::standin {

namespace {

// Answers delivery questions from constant tables of zones and addresses around one fixed branch
// point. Zones are boxes tried from the smallest outwards, and the same lookup serves the map, the
// suggestions and the orders. An order keeps its address in fields and its zone, with the source
// of that zone, in deliveryZone; the take methods check a request's values before storing them,
// and deliveryFee later reads the result. A zone chosen by hand stays through address changes
// until it is cleared. Map tiles are drawn on request and kept in memory by path.
struct DemoZone {
    const char *id;
    const char *name;
    const char *color;
    Tiyn fee;
    double halfLat;  // the zone is a box around the branch, this far north and south
    double halfLng;
};

// nearest first: a point in several boxes lies in the nearest
constexpr DemoZone kZones[] = {
    {"zone-near", "Центр", "#2e7d32", 50000, 0.012, 0.016},
    {"zone-mid", "Ближняя", "#f9a825", 90000, 0.03, 0.04},
    {"zone-far", "Дальняя", "#c62828", 150000, 0.06, 0.08},
};

// Every zone box is centred here, and the map opens here. Moving this point moves all the zones,
// while the addresses in the book and in savedAddresses stay where they are.
constexpr double kBranchLat = 43.2380;
constexpr double kBranchLng = 76.9090;

// Street and house are UTF-16 literals and are read with fromUtf16, while source is a narrow
// string.
struct DemoAddress {
    const char16_t *street;
    const char16_t *house;
    const char *source;
    int marks;  // 0: none given
    double lat;  // 0: no single point
    double lng;
};

// The entries cover different outcomes of zoneAt: the first lies in zone-near, the second in
// zone-mid, the third in zone-far and the fourth outside all of them. The last has no point, so it
// gets neither a point nor a zone.
constexpr DemoAddress kAddresses[] = {
    {u"пр. Абая", u"52", "ADDRESS_BASE", 12, 43.2391, 76.9102},
    {u"ул. Байтурсынова", u"80", "OSM_HOUSE", 0, 43.2575, 76.9260},
    {u"ул. Жандосова", u"58", "DEMO", 0, 43.2060, 76.8640},
    {u"пр. Аль-Фараби", u"77", "DEMO", 0, 43.1500, 76.9900},
    {u"ул. Сатпаева", u"30", "PHOTON", 0, 0, 0},  // found in two places
};

// The code repeats the id. The fee goes out as text, which deliveryFee reads back with amountOf.
QJsonObject zoneJson(const DemoZone &z) {
    return QJsonObject{{"id", z.id}, {"code", z.id}, {"name", QString::fromUtf8(z.name)},
                       {"color", z.color}, {"fee", amountText(z.fee)}};
}

// Edges count as inside. For latitude 43.2575 and longitude 76.9260 the distances are 0.0195 and
// 0.0170: too far for zone-near with 0.012 and 0.016, but within zone-mid with 0.03 and 0.04.
// Since the first match is returned, kZones must stay ordered from the smallest box to the
// largest.
const DemoZone *zoneAt(double lat, double lng) {
    for (const DemoZone &z : kZones)
        if (std::abs(lat - kBranchLat) <= z.halfLat && std::abs(lng - kBranchLng) <= z.halfLng) return &z;
    return nullptr;
}

QJsonObject point(double lat, double lng) { return QJsonObject{{"lat", lat}, {"lng", lng}}; }

// The parts of an address an order keeps, as the till's delivery dialog writes them.
constexpr const char *kAddressParts[] = {"street",   "house",     "apartment",   "entrance",      "floor",
                                         "comment",  "latitude",  "longitude",   "pointSource",   "intercomStatus"};

// The match is exact and case-sensitive. The key text is not in the list, so a client cannot send
// its own address line.
bool isAddressPart(const QString &key) {
    for (const char *part : kAddressParts)
        if (key == QLatin1StringView(part)) return true;
    return false;
}

// A coordinate written as a decimal text, within ±limit.
std::optional<double> coordinate(const QJsonValue &value, double limit) {
    // Only plain decimals pass: no plus sign, exponent or spaces, and at most ten digits after the
    // point. A JSON number is refused as well, since the value must be a string. "43.239100" is
    // accepted, while "91" with a limit of 90 is not.
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,3}(\\.[0-9]{1,10})?$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch()) return std::nullopt;
    const double number = value.toString().toDouble();
    if (std::abs(number) > limit) return std::nullopt;
    return number;
}

// The one line the order gives for its address: street and house, then flat, entrance and floor.
QString addressLine(const QJsonObject &a) {
    // Empty parts are skipped. The first saved address gives "пр. Абая, 52, кв. 14, подъезд 2,
    // этаж 4"; the comment and the intercom status are not part of the line.
    QStringList parts{a.value(u"street").toString() + QStringLiteral(", ") + a.value(u"house").toString()};
    const auto add = [&a, &parts](const char *key, const char *word) {
        const QString value = a.value(QLatin1StringView(key)).toString();
        if (!value.isEmpty()) parts << QString::fromUtf8(word) + value;
    };
    add("apartment", "кв. ");
    add("entrance", "подъезд ");
    add("floor", "этаж ");
    return parts.join(QStringLiteral(", "));
}

// The pointer leads into the constant table, so it stays valid for the whole run; an unknown id
// gives null.
const DemoZone *zoneById(const QString &id) {
    for (const DemoZone &z : kZones)
        if (id == QLatin1StringView(z.id)) return &z;
    return nullptr;
}

// The zone of a kept address: by its point, else by the address book; nothing outside every zone
// or for an address the book does not know.
const DemoZone *zoneOfAddress(const QJsonObject &a) {
    // Once a point is present it alone decides. If it lies outside every zone the result is null,
    // and the address book is not tried.
    if (a.contains(u"latitude"))
        return zoneAt(a.value(u"latitude").toString().toDouble(), a.value(u"longitude").toString().toDouble());
    // Street and house must each match in full, ignoring case: "пр. абая" with "52" finds the
    // first entry. Entries without a point are skipped, because their zeros are not coordinates.
    for (const DemoAddress &known : kAddresses)
        if (known.lat != 0 &&
            a.value(u"street").toString().compare(QString::fromUtf16(known.street), Qt::CaseInsensitive) == 0 &&
            a.value(u"house").toString().compare(QString::fromUtf16(known.house), Qt::CaseInsensitive) == 0)
            return zoneAt(known.lat, known.lng);
    return nullptr;
}

// The source stored inside deliveryZone is what tells a hand-picked zone from one found by
// address.
bool manualZone(const OrderRec &order) { return order.deliveryZone.value(u"source").toString() == u"MANUAL_ZONE"; }

// Works out the zone again from the order's current address, so it must run after that address is
// stored or removed. A hand-picked zone is left as it is. If no zone is found, the old one is
// replaced by an empty object, so its fee does not linger.
void locate(OrderRec &order) {
    if (manualZone(order)) return;
    const DemoZone *z = zoneOfAddress(order.fields.value(u"deliveryAddress").toObject());
    order.deliveryZone = z ? zoneJson(*z) : QJsonObject();
    if (z) order.deliveryZone.insert(QStringLiteral("source"), QStringLiteral("ADDRESS"));
}

// A tile of the made-up town: a block grid whose streets follow the tile's place in the world.
QByteArray drawTile(int z, int x, int y) {
    QImage image(256, 256, QImage::Format_RGB32);
    // Neighbouring tiles differ in parity, which gives the background a faint chessboard pattern.
    const bool odd = (x + y) % 2;
    image.fill(odd ? QColor(0xee, 0xec, 0xe4) : QColor(0xf2, 0xf0, 0xe9));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The number of blocks per side doubles with each zoom level above 10 and stops at 8: one up
    // to zoom 10, then 2, 4 and 8 at zooms 11, 12 and 13. At 8 blocks a step is 256 / 8 = 32
    // pixels.
    const int blocks = std::clamp(1 << std::max(0, z - 10), 1, 8);
    const double step = 256.0 / blocks;
    // Streets widen with zoom, from 1 pixel up to zoom 10 to 6 pixels from zoom 15 on.
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), std::clamp(z - 9, 1, 6)));
    // The loop includes both ends, so streets also run along the tile's edges and meet those of
    // its neighbours.
    for (int i = 0; i <= blocks; ++i) {
        p.drawLine(QPointF(i * step, 0), QPointF(i * step, 256));
        p.drawLine(QPointF(0, i * step), QPointF(256, i * step));
    }
    // a park now and then, where the tile's numbers say
    if ((x * 7 + y * 13 + z) % 5 == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xcd, 0xe6, 0xc4));
        p.drawRoundedRect(QRectF(step * 0.2, step * 0.2, step * 0.6, step * 0.6), 6, 6);
    }
    p.setPen(QPen(QColor(0xdc, 0xd8, 0xcc), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset puts the one-pixel frame on pixel centres.
    p.drawRect(QRectF(0.5, 0.5, 255, 255));
    // Painting is finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

Reply Network::deliveryZones(Call &) {
    QJsonArray items;
    for (const DemoZone &z : kZones) items.append(zoneJson(z));
    // The minimum order is 300000 Tiyn, which is 3000 tenge, and is the same for all zones.
    return ok(QJsonObject{{"minOrder", amountText(300000)}, {"items", items}});
}

Reply Network::deliveryMap(Call &c) {
    if (!branch(c.arg(0))) return notFound(QStringLiteral("филиал"));
    QJsonArray zones;
    QJsonArray areas;
    for (const DemoZone &z : kZones) {
        zones.append(zoneJson(z));
        // For zone-near this gives latitudes 43.226 to 43.250 and longitudes 76.893 to 76.925, the
        // same box that zoneAt tests.
        const double n = kBranchLat + z.halfLat, s = kBranchLat - z.halfLat;
        const double e = kBranchLng + z.halfLng, w = kBranchLng - z.halfLng;
        // Corners are pairs of latitude and longitude, going north-west, north-east, south-east,
        // south-west. The first corner is not repeated at the end.
        areas.append(QJsonObject{{"zoneId", z.id},
                                 {"polygon", QJsonArray{QJsonArray{n, w}, QJsonArray{n, e}, QJsonArray{s, e},
                                                        QJsonArray{s, w}}}});
    }
    // The map client fills in z, x and y. The path after tileOrigin has to keep the form that
    // tile() parses, or no tile will be found.
    const QJsonObject tiles{{"urlTemplate", tileOrigin + QStringLiteral("/tiles/{z}/{x}/{y}.png")},
                            {"subdomains", QJsonArray{}},
                            {"attribution", QStringLiteral("Демо-карта Tolvu")},
                            {"crs", "EPSG:3857"}};
    return ok(QJsonObject{{"center", point(kBranchLat, kBranchLng)},
                          {"tiles", tiles},
                          {"geoProvider", "DEMO"},
                          {"zones", zones},
                          {"areas", areas}});
}

Reply Network::geoLocate(Call &c) {
    bool latOk = false, lngOk = false;
    const double lat = c.queryValue("lat").toDouble(&latOk);
    const double lng = c.queryValue("lng").toDouble(&lngOk);
    // A missing or unreadable value of either coordinate is reported under the field lat.
    if (!latOk || !lngOk) return invalidField("lat", "isLatLong", QStringLiteral("Неверная точка"));
    const DemoZone *z = zoneAt(lat, lng);
    // A point outside every zone is a normal answer with a null zone, not an error.
    return ok(QJsonObject{{"zone", z ? QJsonValue(zoneJson(*z)) : QJsonValue(QJsonValue::Null)}});
}

Reply Network::geoSuggest(Call &c) {
    // Splitting on spaces, commas and dots makes "Абая, 52" and "абая 52" the same two words.
    const QStringList words = c.queryValue("q").toLower().split(QRegularExpression(QStringLiteral("[\\s,.]+")),
                                                                 Qt::SkipEmptyParts);
    QJsonArray items;
    for (const DemoAddress &a : kAddresses) {
        const QString street = QString::fromUtf16(a.street), house = QString::fromUtf16(a.house);
        const QString text = street + QStringLiteral(", ") + house;
        // Every word must occur somewhere in the street and house, in any order and also as part
        // of a longer word: "5" fits both 52 and 58. A query without words suggests nothing.
        bool fits = !words.isEmpty();
        for (const QString &w : words) fits = fits && text.toLower().contains(w);
        if (!fits) continue;
        QJsonObject item{{"text", QStringLiteral("Алматы, ") + text}, {"street", street}, {"house", house},
                         {"source", a.source}};
        if (a.marks) item.insert(QStringLiteral("marks"), a.marks);
        // An entry with a point gets its zone too, unless it lies outside all of them. An entry
        // without one offers two candidate points instead, for the user to choose from.
        if (a.lat != 0) {
            item.insert(QStringLiteral("point"), point(a.lat, a.lng));
            if (const DemoZone *z = zoneAt(a.lat, a.lng)) item.insert(QStringLiteral("zone"), zoneJson(*z));
        } else {
            item.insert(QStringLiteral("confirm"),
                        QJsonObject{{"candidates", QJsonArray{point(43.2330, 76.9200), point(43.2460, 76.8830)}}});
        }
        items.append(item);
    }
    return ok(QJsonObject{{"items", items}});
}

// Guests other than cu-regular have no saved addresses. Coordinates are texts here, in the form
// takeDeliveryAddress accepts, so a saved address can be sent back as it is. They equal the points
// of the same addresses in the book.
QJsonArray Network::savedAddresses(const QString &customerId) const {
    if (customerId != u"cu-regular") return {};
    return QJsonArray{
        QJsonObject{{"street", "пр. Абая"}, {"house", "52"}, {"apartment", "14"}, {"entrance", "2"},
                    {"floor", "4"}, {"latitude", "43.239100"}, {"longitude", "76.910200"},
                    {"pointSource", "MANUAL"}, {"intercomStatus", "WORKS"}},
        QJsonObject{{"street", "ул. Байтурсынова"}, {"house", "80"}, {"floor", "3"}, {"latitude", "43.257500"},
                    {"longitude", "76.926000"}, {"pointSource", "SUGGEST"}},
    };
}

// ---- the delivery data an order keeps ----

std::optional<Reply> Network::takeDeliveryAddress(OrderRec &order, const QJsonValue &given) {
    // No value returned means the change was accepted; a Reply is the refusal to send. A null
    // address removes the stored one and, unless the zone was picked by hand, its zone as well.
    if (given.isNull()) {
        order.fields.remove(QStringLiteral("deliveryAddress"));
        locate(order);
        return std::nullopt;
    }
    if (!given.isObject()) return invalidField("deliveryAddress", "isObject", "Адрес доставки не прочитан");
    const QJsonObject sent = given.toObject();
    // The address is gathered in a separate object, so a refusal at any step below leaves the
    // order's previous address and zone untouched.
    QJsonObject kept;
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it) {
        const QString field = QStringLiteral("deliveryAddress.") + it.key();
        if (!isAddressPart(it.key())) return invalidField(field, "whitelistValidation", "Такого поля в адресе нет");
        if (!it.value().isString()) return invalidField(field, "isString", "Ожидается текст");
        const QString text = it.value().toString().trimmed();
        // Blank parts are dropped, so a street made of spaces fails the check below just like a
        // missing one, and a blank optional part is simply not stored.
        if (!text.isEmpty()) kept.insert(it.key(), text);
    }
    if (!kept.contains(u"street")) return invalidField("deliveryAddress.street", "isNotEmpty", "Укажите улицу");
    if (!kept.contains(u"house")) return invalidField("deliveryAddress.house", "isNotEmpty", "Укажите дом");
    // The two coordinates must come together or not at all. Latitude may reach 90 and longitude
    // 180 either way.
    if (kept.contains(u"latitude") != kept.contains(u"longitude") ||
        (kept.contains(u"latitude") &&
         (!coordinate(kept.value(u"latitude"), 90) || !coordinate(kept.value(u"longitude"), 180))))
        return invalidField("deliveryAddress.latitude", "isLatLong", "Неверная точка на карте");
    const QString intercom = kept.value(u"intercomStatus").toString();
    if (!intercom.isEmpty() && intercom != u"WORKS" && intercom != u"BROKEN" && intercom != u"NONE")
        return invalidField("deliveryAddress.intercomStatus", "isIn", "Домофон: WORKS, BROKEN или NONE");
    kept.insert(QStringLiteral("text"), addressLine(kept));
    order.fields.insert(QStringLiteral("deliveryAddress"), kept);
    // Must follow the insert, since locate reads the address from the order's fields.
    locate(order);
    return std::nullopt;
}

std::optional<Reply> Network::takeDeliveryZone(OrderRec &order, const QJsonValue &zoneId, const QJsonValue &reason) {
    if (zoneId.isNull()) {
        // back to the zone of the address
        if (manualZone(order)) order.deliveryZone = QJsonObject();
        locate(order);
        return std::nullopt;
    }
    const DemoZone *z = zoneId.isString() ? zoneById(zoneId.toString()) : nullptr;
    if (!z) return invalidField("deliveryZoneId", "isIn", "Нет такой зоны доставки");
    const QString why = reason.toString().trimmed();
    if (why.isEmpty()) return invalidField("deliveryZoneReason", "isNotEmpty", "Укажите, почему зона выбрана вручную");
    // The whole zone is replaced, fee included, so deliveryFee charges the chosen zone's price.
    // The MANUAL_ZONE source then keeps later address changes from overwriting it.
    order.deliveryZone = zoneJson(*z);
    order.deliveryZone.insert(QStringLiteral("source"), QStringLiteral("MANUAL_ZONE"));
    order.deliveryZone.insert(QStringLiteral("reason"), why);
    return std::nullopt;
}

std::optional<Reply> Network::takeManualFee(OrderRec &order, const QJsonValue &fee, const QJsonValue &reason) {
    // Null drops both the fee and its reason, and the price comes from the zone again.
    if (fee.isNull()) {
        order.manualFee.reset();
        order.manualFeeReason.clear();
        return std::nullopt;
    }
    const std::optional<Tiyn> amount = amountOf(fee);
    // Zero is accepted and means free delivery; only negative or unreadable amounts are refused.
    if (!amount || *amount < 0) return invalidField("deliveryFeeManual", "isNumberString", "Укажите цену доставки");
    const QString why = reason.toString().trimmed();
    if (why.isEmpty()) return invalidField("deliveryFeeReason", "isNotEmpty", "Укажите причину своей цены доставки");
    order.manualFee = amount;
    order.manualFeeReason = why;
    return std::nullopt;
}

// A manual fee goes before the zone's. In zone-mid an order costs 90000 Tiyn, but a manual fee of
// 0 makes it 0, because the test is whether a fee was set and not its size. Without a manual fee
// or a zone the result is 0.
Tiyn Network::deliveryFee(const OrderRec &order) const {
    // the aggregator's courier is the aggregator's business
    if (order.orderType != u"DELIVERY" || order.source == u"AGGREGATOR") return 0;
    if (order.manualFee) return *order.manualFee;
    return amountOf(order.deliveryZone.value(u"fee")).value_or(0);
}

std::optional<QByteArray> Network::tile(const QString &path) {
    static const QRegularExpression form(QStringLiteral("^/tiles/([0-9]{1,2})/([0-9]{1,7})/([0-9]{1,7})\\.png$"));
    const QRegularExpressionMatch m = form.match(path);
    if (!m.hasMatch()) return std::nullopt;
    // The pattern allows at most seven digits, so the conversions stay within int.
    const int z = m.captured(1).toInt(), x = m.captured(2).toInt(), y = m.captured(3).toInt();
    // At zoom z the world has 2^z tiles each way, so zoom 0 has only tile 0/0. The zoom is tested
    // first, which keeps the shifts at 22 or less.
    if (z > 22 || x >= (1 << z) || y >= (1 << z)) return std::nullopt;
    const QString key = path;
    if (const auto kept = tiles.constFind(key); kept != tiles.cend()) return *kept;
    // Bounds the memory: once more than 4096 tiles are held, the next new one empties the cache.
    // Nothing is lost, since a tile depends only on its numbers and is drawn the same again.
    if (tiles.size() > 4096) tiles.clear();
    const QByteArray bytes = drawTile(z, x, y);
    tiles.insert(key, bytes);
    return bytes;
}

}  // namespace tolvu::standin
